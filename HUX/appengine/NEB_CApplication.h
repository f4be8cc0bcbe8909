// The automation object: the one object of its class, made when the automation thread registers
// the class and kept until that thread ends. Tools post commands to the main window, read the
// present users, register under a name with a listener, and exchange messages and files with the
// tool of the same name on a peer's client through the automation sink.
#pragma once

#include "atlbase.h"
#include "atlcom.h"

#include "LUM_MMS_IService.h"
#include "NEB_APP_Interfaces.h"
#include "NEB_CMutex.h"

#include <map>
#include <string>
#include <vector>

class NEB_CAppEventSink;

class ATL_NO_VTABLE NEB_CApplication : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<NEB_CApplication, &CLSID_NEB_CApplication>,
                                       public IConnectionPointContainerImpl<NEB_CApplication>,
                                       public IConnectionPointImpl<NEB_CApplication, &IID__NEB_IApplicationEvents>,
                                       public NEB_IApplication {
public:
  NEB_CApplication();
  DECLARE_CLASSFACTORY_SERVICE(NEB_CApplication)
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(NEB_CApplication)
  COM_INTERFACE_ENTRY(NEB_IApplication)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(NEB_CApplication)
  CONNECTION_POINT_ENTRY(IID__NEB_IApplicationEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The tools registered in this process; the exit question counts them.
  static int getToolCount();

  STDMETHODIMP getVersion(int *pMajor, int *pMinor) override;
  STDMETHODIMP postCommand(int nCommand, int nValues, int *pValues) override;
  STDMETHODIMP getMembers(int *pCount, LUM_MMS_TUserInfo **ppMembers) override;
  STDMETHODIMP registerTool(LPWSTR pName, NEB_IApplicationListener *pListener, int nFirst, int nSecond,
                            int *pToolId) override;
  STDMETHODIMP unregisterTool(int nToolId) override;
  STDMETHODIMP sendMessage(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, int nSize,
                           unsigned char *pData) override;
  STDMETHODIMP sendFiles(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, LPWSTR pFilePath, int nSize,
                         unsigned char *pData, unsigned int *phTransfer) override;
  STDMETHODIMP fileControl(int nToolId, unsigned int hTransfer, unsigned int hSecond, LUM_VREN_EFtControlCodes eCode,
                           int *pResult) override;

  // ---- called by the sink's worker ----
  void fireMemberUpdate(LUM_MMS_TUserInfo &member);
  void fireMessage(unsigned int peer, unsigned char local, const std::u16string &source, const std::u16string &target,
                   const std::vector<unsigned char> &data);
  void fireFiles(unsigned int peer, char flag, const std::u16string &source, const std::u16string &target,
                 unsigned int transfer, const std::u16string &fileName, unsigned int fileSize,
                 const std::vector<unsigned char> &data);
  void fireFileControl(unsigned int transfer, unsigned int peer, char flag, const std::u16string &first,
                       const std::u16string &second, LUM_VREN_EFtStatus status, float fraction);

  // For tests: the transfers the object follows.
  size_t transferCount();

private:
  struct Tool {
    std::u16string name;
    NEB_IApplicationListener *listener = nullptr;
    int first = 0, second = 0, id = 0;
  };
  // Under the mutex.
  void removeTool(int id);
  Tool *findTool(int id);
  // Take the mutex themselves: the ids of the tools of a name (all when null), and a still
  // registered tool's listener with a reference the caller releases (null when it is gone).
  std::vector<int> toolIds(const std::u16string *name);
  NEB_IApplicationListener *holdListener(int id);

  UINT m_uLaunchCommand;
  NEB_CAppEventSink *m_pSink = nullptr;
  LUM_MMS_IService *m_pMembership = nullptr;
  std::map<int, Tool> m_tools;
  std::map<unsigned int, int> m_transfers;
  NEB_CMutex m_mutex;
  int m_nNextToolId = 0;
};
