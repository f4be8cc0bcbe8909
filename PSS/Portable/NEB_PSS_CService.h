// The printer sharing service: the one object of NEB_PSS, both the COM class of
// NEB_PSS_IService with its events and the middleware service with id 9. It sends print jobs
// to a peer's printer (both builds) and, in the desktop build, prints the jobs peers send: it
// answers their requests, receives their files and hands them to the print server.
//
// The object lock is the service lock (recursive): every method, message and transfer status
// holds it, and events are fired with it held. After every event a job is looked up again by
// its id, because a sink may have ended it. The print server is only reached from the print
// worker's thread, never under the lock.
#pragma once

#include "atlservice.h"

#include "LUM_CPreferences.h"
#include "LUM_FTS_IService.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"
#include "NEB_PSS_CPrintJob.h"
#include "NEB_PSS_CPrintingJob.h"
#include "NEB_PSS_IService.h"
#include "PSS_CPrintWorker.h"
#include "PSS_IPrintServer.h"
#include "PSS_Messages.h"

#include <memory>
#include <vector>

class ATL_NO_VTABLE NEB_PSS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<NEB_PSS_CService, &CLSID_NEB_PSS_CService>,
                                       public IConnectionPointContainerImpl<NEB_PSS_CService>,
                                       public IConnectionPointImpl<NEB_PSS_CService, &IID__NEB_PSS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_NEB_PSS_IService>,
                                       public NEB_PSS_IService,
                                       public LUM_VREN_CService,
                                       private PSS_CPrintWorker::Listener {
public:
  // The file types a job may hold, in the order getSupportedFileTypes gives them.
  static const int SUPPORTED_TYPES = 9;
  static const TCHAR *const kSupportedTypes[SUPPORTED_TYPES];
  static const TCHAR *const kACLName;
  // Requests waiting for the user's answer, from one peer and from all; later ones are
  // refused at once as though the user had denied them.
  static const size_t MAX_WAITING_PER_PEER = 4;
  static const size_t MAX_WAITING = 32;

  DECLARE_CLASSFACTORY_SERVICE(NEB_PSS_CService)
  DECLARE_SERVICE_REGISTRY("NEB_PSS", "NEB_PSS_CService", CLSID_NEB_PSS_CService, LIBID_NEB_PSSLib)

  BEGIN_COM_MAP(NEB_PSS_CService)
  COM_INTERFACE_ENTRY(NEB_PSS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_PSS_CService)
  CONNECTION_POINT_ENTRY(IID__NEB_PSS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~NEB_PSS_CService() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- NEB_PSS_IService ----
  STDMETHOD(enableWith)(LPWSTR pwszDefaultPrinter) override;
  STDMETHOD(disableSharing)() override;
  STDMETHOD(isEnabled)(char *pbEnabled) override;
  STDMETHOD(setDefaultPrinter)(LPWSTR pwszPrinter) override;
  STDMETHOD(getDefaultPrinter)(LPWSTR *ppwszPrinter) override;
  STDMETHOD(getPrinters)(int *pSize, NEB_PSS_TPrinter **ppPrinters) override;
  STDMETHOD(getTimeoutValue)(int *pnValue) override;
  STDMETHOD(setTimeoutValue)(int nValue) override;
  STDMETHOD(getShareWithEveryone)(char *pbValue) override;
  STDMETHOD(setShareWithEveryone)(char bValue) override;
  STDMETHOD(getACL)(int *nEntries, LUM_MMS_TACLEntry **pEntries) override;
  STDMETHOD(setACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(getSupportedFileTypes)(int *pNumOfFileTypes, LPWSTR **pppwszFileTypes) override;
  STDMETHOD(sendRequest)(unsigned int nPeer, int nNumOfFiles, LPWSTR *ppwszFiles,
                         unsigned int *pnTransactionId) override;
  STDMETHOD(replyRequest)(unsigned int nTransactionId, NEB_PSS_EUserReply eReply) override;
  STDMETHOD(cancel)(unsigned int nTransactionId) override;

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override;
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                             int tag, LUM_CMessage &attachedMessage) override;
  void onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder, LUM_VREN_EFtStatus status,
                            float fraction, int &answer) override;

  // Whether a file's type is one a job may hold (by its extension, without regard to case).
  static bool isSupportedType(const LUM_CString &path);

protected:
  // The services this one uses and the print server; tests make them without the registry.
  virtual HRESULT createMembership(LUM_MMS_IService **service);
  virtual HRESULT createFileTransfer(LUM_FTS_IService **service);
  virtual std::unique_ptr<PSS_IPrintServer> createPrintServer();

private:
  typedef std::unique_ptr<NEB_PSS_CPrintJob> JobPtr;
  typedef std::unique_ptr<NEB_PSS_CPrintingJob> PrintingJobPtr;

  void loadPreferences();
  void savePreferences();
  int send(LUM_VREN_HUid huid, const LUM_CMessage &message);
  void fireStatus(unsigned int transaction, NEB_PSS_EPrintingStatus status, const LUM_CString &name, int index,
                  unsigned int percent);
  void fireEnd(unsigned int transaction, bool errors);

  // ---- sending ----
  NEB_PSS_CPrintJob *findJob(unsigned int transaction);
  NEB_PSS_CPrintJob *findJobOfPeer(unsigned int transaction, LUM_VREN_HUid peer);
  NEB_PSS_CPrintJob *findJobByTransfer(unsigned int transferHandle);
  JobPtr takeJob(unsigned int transaction);
  void receiveFromPrinter(LUM_VREN_HUid huid, int type, LUM_CMessage &message);
  void receiveReply(LUM_VREN_HUid huid, LUM_CMessage &message);
  bool receivePeerCancel(LUM_VREN_HUid huid, unsigned int peerTransaction);
  void endJob(unsigned int transaction, NEB_PSS_EPrintingStatus status, int index, unsigned int percent);
  void stepToNextFile(unsigned int transaction);
  bool sendNextFile(unsigned int transaction);
  void sendingTransferStatus(unsigned int transferHandle, const LUM_CString &name, LUM_VREN_EFtStatus status,
                             float fraction);
  void sendingPeerGone(LUM_VREN_HUid huid);
  HRESULT cancelSending(unsigned int transaction);

  // ---- printing (desktop build) ----
  NEB_PSS_CPrintingJob *findPrintingJob(unsigned int transaction);
  PrintingJobPtr takePrintingJob(unsigned int transaction);
  void receiveFromRequester(LUM_VREN_HUid huid, int type, LUM_CMessage &message);
  void receiveRequest(LUM_VREN_HUid huid, LUM_CMessage &message);
  bool admitted(LUM_VREN_HUid huid);
  bool receiveRequesterCancel(LUM_VREN_HUid huid, unsigned int requesterTransaction);
  void receivingTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, const LUM_CString &path,
                               LUM_VREN_EFtStatus status, float fraction, int &answer);
  void endPrintingJob(unsigned int transaction, NEB_PSS_EPrintingStatus status, int index, unsigned int percent,
                      bool errors);
  void printingPeerGone(LUM_VREN_HUid huid);
  HRESULT cancelPrinting(unsigned int transaction);
  void onPrintQueued(unsigned int job, int index, bool queued) override;
  void onPrintEnded(unsigned int job, int index, bool completed) override;
  bool onTick() override;

  IUnknown *m_pUnkMarshaler = nullptr;
  bool m_bRegistered = false;
  std::unique_ptr<LUM_CPreferences> m_pPrefs;
  int m_nTimeout = 30;
  // One counter for the jobs this device sends and those it prints, so that an id names one
  // job of this device whichever side it is on.
  unsigned int m_uNextTransaction = 0;
  char m_bSharingEnabled = 0;
  LUM_CString m_cPrinter;
  char m_bShareWithEveryone = 1;
  CComPtr<LUM_FTS_IService> m_pFileTransfer;
  CComPtr<LUM_MMS_IService> m_pMembership;
  std::vector<JobPtr> m_jobs;
  std::vector<PrintingJobPtr> m_printingJobs;
  std::unique_ptr<PSS_IPrintServer> m_pPrintServer;
  PSS_CPrintWorker m_cWorker;
};
