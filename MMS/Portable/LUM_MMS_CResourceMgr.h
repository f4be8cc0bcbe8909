// The resource manager: the local list of web pages and network shares (kept in
// "Shared Resources/Rsc.txt", shares of config.xml added at start), the lists peers publish,
// and the listeners that hear of them. One per membership service object, which creates it,
// hands it out and shuts it down before it goes.
//
// Lock order: the manager's lock before the membership service's. The list worker reads the
// sender's record from the service before it takes the manager's lock, and the service posts
// to the worker only outside its own lock.
#pragma once

#include "atlcom.h"

#include "LUM_CPreferences.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "MMS_CResourceDocument.h"
#include "NEB_CConfigFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LUM_CMessage;
class LUM_MMS_CService;
class MMS_CResourceListThread;
class MMS_CResourceRequestThread;

class ATL_NO_VTABLE LUM_MMS_CResourceMgr : public CComObjectRootEx<CComMultiThreadModel>,
                                           public LUM_MMS_IResourceMgr {
public:
  // The shares config.xml defines; tests put their own in its place.
  typedef std::function<void(std::vector<NEB_CConfigFile::TSharedResource> &)> ShareSource;

  BEGIN_COM_MAP(LUM_MMS_CResourceMgr)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgr)
  END_COM_MAP()

  LUM_MMS_CResourceMgr();
  ~LUM_MMS_CResourceMgr();
  void FinalRelease();

  static void setShareSource(ShareSource source);

  // Starts the workers and loads the local list; start-up errors reach the service as
  // pending detailed errors.
  void initialize(LUM_MMS_CService *service);
  // Stops the workers and forgets the service; the object may outlive it in a client's hands.
  void shutdown();

  // ---- what the service and the list worker call ----
  void post(LUM_CMessage *command);
  void onResourceMessage(LUM_VREN_HUid huid, LUM_CMessage &body);
  void onPeerGone(LUM_VREN_HUid huid);
  void sendResourceList(LUM_VREN_HUid huid);
  size_t pendingShareRequests();
  LUM_CString getResourcesFileName();

  // ---- LUM_MMS_IResourceMgr ----
  STDMETHOD(getResourceInfo)(unsigned int hResource, LUM_MMS_TSharedResource *pResource) override;
  STDMETHOD(getPeerResourceInfo)(unsigned int hPeer, unsigned int hResource, LUM_MMS_TSharedResource *pResource) override;
  STDMETHOD(getConnectedResourceInfo)(unsigned int hPeer, unsigned int hResource,
                                      LUM_MMS_TConnectedResource *pInfo) override;
  STDMETHOD(getResourceList)(LUM_MMS_EResourceType eType, int *pResourceCount,
                             LUM_MMS_TSharedResource **pResourceList) override;
  STDMETHOD(updateResourceList)(LUM_MMS_EResourceType eType, int nResourceCount,
                                LUM_MMS_TSharedResource *pResourceList) override;
  STDMETHOD(shareFolder)(LPWSTR, LPWSTR, LUM_MMS_EResourcePermissions, LPWSTR, unsigned int *) override {
    return E_NOTIMPL;
  }
  STDMETHOD(sharePrinter)(LPWSTR, LPWSTR, unsigned int *) override { return E_NOTIMPL; }
  STDMETHOD(unshareResource)(unsigned int hResource, char *pUnshared, unsigned int *pTransaction) override;
  STDMETHOD(modifySharedFolder)(unsigned int, LUM_MMS_EResourcePermissions, LPWSTR, unsigned int *) override {
    return E_NOTIMPL;
  }
  STDMETHOD(getCfsShareWithEveryone)(char *pValue) override;
  STDMETHOD(setCfsShareWithEveryone)(char bValue) override;
  STDMETHOD(getCfsAcl)(int *nEntries, LUM_MMS_TACLEntry **pEntries) override;
  STDMETHOD(setCfsAcl)(int nEntries, LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(getLocalPrinters)(int *, LUM_MMS_TPrinterInfo **) override { return E_NOTIMPL; }
  STDMETHOD(getPeerResourceList)(unsigned int hPeer, LUM_MMS_EResourceType eType, int *pResourceCount,
                                 LUM_MMS_TSharedResource **pResourceList) override;
  STDMETHOD(getPeerNetShareList)(unsigned int hPeer, LUM_MMS_ENetworkShareType eType, int *pResourceCount,
                                 LUM_MMS_TSharedResource **pResourceList) override;
  STDMETHOD(isPeerSharingResourceType)(unsigned int hPeer, LUM_MMS_EResourceType eType, char *pSharing) override;
  STDMETHOD(isPeerSharingNetshareType)(unsigned int hPeer, LUM_MMS_ENetworkShareType eShareType,
                                       char *pSharing) override;
  STDMETHOD(addListener)(LUM_MMS_IResourceMgrListener *pListener) override;
  STDMETHOD(removeListener)(LUM_MMS_IResourceMgrListener *pListener) override;
  STDMETHOD(getNewResourceHandle)(unsigned int *pResourceHandle) override;
  STDMETHOD(connectToResource)(unsigned int, unsigned int, char *, unsigned int *) override { return E_NOTIMPL; }
  STDMETHOD(notifyShuttingDown)() override { return S_OK; }
  STDMETHOD(isFolderSharingEnabled)(char *pEnabled) override;
  STDMETHOD(isPrinterSharingEnabled)(char *pEnabled) override;
  STDMETHOD(getDriveNames)(LPWSTR *) override { return E_NOTIMPL; }
  STDMETHOD(getNextDriveMapping)(LPWSTR *) override { return E_NOTIMPL; }
  STDMETHOD(checkNetShareNameInUse)(LPWSTR, LPWSTR, char *) override { return E_NOTIMPL; }

private:
  struct PeerList {
    LUM_VREN_HUid huid;
    std::vector<MMS_TResource> resources;
  };

  void addConfigShares();
  void loadResourcesFile();
  void insert(const MMS_TResource &resource);
  int saveResources();
  int broadcastResourceList(LUM_MMS_EResourceType type);
  void buildMessage(const LUM_CString &typeName, LUM_CMessage &message);
  void storePeerResourceList(LUM_VREN_HUid huid, const LUM_CString &address, NEB_CTextStore &document);
  PeerList *findPeer(LUM_VREN_HUid huid);
  bool passesPeerFilter(const MMS_TResource &resource, LUM_MMS_EResourceType type) const;
  HRESULT peerList(unsigned int hPeer, LUM_MMS_EResourceType type, const LUM_MMS_ENetworkShareType *shareType,
                   int *pResourceCount, LUM_MMS_TSharedResource **pResourceList);
  void notifyListUpdate(LUM_VREN_HUid huid, LUM_MMS_EResourceType type);

  LUM_MMS_CService *m_pService = nullptr;
  std::unique_ptr<LUM_CPreferences> m_pPrefs;
  // The workers are taken out under m_workerLock at shutdown, while socket and client threads
  // may still post to them.
  std::mutex m_workerLock;
  std::unique_ptr<MMS_CResourceListThread> m_pListThread;
  std::unique_ptr<MMS_CResourceRequestThread> m_pRequestThread;
  std::vector<MMS_TResource> m_local;
  std::vector<PeerList> m_peers;
  std::vector<CComPtr<LUM_MMS_IResourceMgrListener>> m_listeners;
  // From 1: to the client a handle of 0 is none, and an entry holding it could not be added.
  std::atomic<unsigned int> m_nextHandle{1};
  std::atomic<unsigned int> m_nextTransaction{0};
  bool m_bFolderSharing = false;
  bool m_bPrinterSharing = false;
  LUM_CString m_cFileName;
};
