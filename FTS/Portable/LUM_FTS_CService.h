// The file transfer service: the one object of LUM_FTS, both the COM class of LUM_FTS_IService
// with its events and the middleware service with id 3 (version 2.0). It sends files to peers,
// answers their offers, places received files, serves the shared folder (listings, fetches,
// puts) and hands files a peer wants by e-mail to its e-mail queue.
//
// The object lock is the service lock (recursive): every method and callback holds it for its
// whole run, and events are fired with it held. It is taken before the e-mail queue's lock.
#pragma once

#include "atlservice.h"

#include "FTS_Listing.h"
#include "FTS_Messages.h"
#include "LUM_CPreferences.h"
#include "LUM_FTS_CEmailQueue.h"
#include "LUM_FTS_IService.h"
#include "LUM_FTS_TTransaction.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"

#include <memory>
#include <utility>
#include <vector>

class ATL_NO_VTABLE LUM_FTS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<LUM_FTS_CService, &CLSID_LUM_FTS_CService>,
                                       public IConnectionPointContainerImpl<LUM_FTS_CService>,
                                       public IConnectionPointImpl<LUM_FTS_CService, &IID__LUM_FTS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_LUM_FTS_IService>,
                                       public LUM_FTS_IService,
                                       public LUM_VREN_CService {
public:
  static const int MAJOR_VERSION = 2;
  static const int MINOR_VERSION = 0;
  static const int GET_FILES_TIMEOUT = 0xFFFF;
  // Bytes of a listing message after which it is sent and the next one begun.
  static const unsigned int LISTING_CHUNK = 8192;
  // Entries of one peer's listing this device keeps; the rest of a longer one is left out.
  static const size_t MAX_LISTING_ENTRIES = 10000;

  DECLARE_CLASSFACTORY_SERVICE(LUM_FTS_CService)
  DECLARE_SERVICE_REGISTRY("LUM_FTS", "LUM_FTS_Service", CLSID_LUM_FTS_CService, LIBID_LUM_FTSLib)

  BEGIN_COM_MAP(LUM_FTS_CService)
  COM_INTERFACE_ENTRY(LUM_FTS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(LUM_FTS_CService)
  CONNECTION_POINT_ENTRY(IID__LUM_FTS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~LUM_FTS_CService() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- LUM_FTS_IService ----
  STDMETHOD(startTransaction)(short nUsers, unsigned int *pUsers, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage,
                              unsigned int *hTransaction) override;
  STDMETHOD(cancelTransaction)(unsigned int hTransaction) override;
  STDMETHOD(cancelTransactionWith)(unsigned int hTransaction, unsigned int hUser) override;
  STDMETHOD(getReceiveFolder)(short nMaxSize, short *pFolderPath) override;
  STDMETHOD(setReceiveFolder)(LPWSTR pFolderPath) override;
  STDMETHOD(getCompression)(char *pbActive) override;
  STDMETHOD(setCompression)(char bActive) override;
  STDMETHOD(getQueryTimeout)(unsigned int *pnSeconds) override;
  STDMETHOD(setQueryTimeout)(unsigned int nSeconds) override;
  STDMETHOD(replyTransaction)(unsigned int hTransaction, LUM_FTS_EUserReply eReply, LPWSTR pwszReceiveFolder) override;
  STDMETHOD(handleFileOverwrite)(unsigned int hTransaction, LUM_FTS_EFileOverwriteOptions eOption) override;
  STDMETHOD(handleFileSaveAs)(unsigned int hTransaction, LPWSTR pwszNewFileName) override;
  STDMETHOD(getSharedFolder)(short nMaxSize, short *pFolderPath) override;
  STDMETHOD(setSharedFolder)(LPWSTR pFolderPath) override;
  STDMETHOD(getSharedFileList)(unsigned int hUser, LPWSTR pSharedFolderName, char bFolderOnly) override;
  STDMETHOD(getSharedFiles)(unsigned int nMemberId, short nFiles, short **ppFiles) override;
  STDMETHOD(isFolderSharingEnabled)(char *pFolderSharingEnabled) override;
  STDMETHOD(setFolderSharingEnabled)(char bFolderSharingEnabled) override;
  STDMETHOD(isFolderSharedWithEveryone)(char *pbValue) override;
  STDMETHOD(setFolderSharedWithEveryone)(char bValue) override;
  STDMETHOD(isSharedFolderWriteable)(char *pbValue) override;
  STDMETHOD(setSharedFolderWriteable)(char bValue) override;
  STDMETHOD(getSharedFolderACL)(int *nEntries, LUM_MMS_TACLEntry **pEntries) override;
  STDMETHOD(setSharedFolderACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(checkTransferInProgress)(char *pbValue) override;
  STDMETHOD(startSharedFolderPut)(unsigned int hUID, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage,
                                  LPWSTR destination, unsigned int *hTransaction) override;
  STDMETHOD(getActiveTransactions)(int *nEntries, LUM_FTS_TActiveTransaction **pEntries) override;
  STDMETHOD(getEmailOptionEnabled)(char *pbEmailOptionEnabled) override;
  STDMETHOD(setEmailOptionEnabled)(char bValue) override;
  STDMETHOD(isEmailAvailable)(char *bAvailable) override;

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

  // The e-mail queue's report on a request (0 started, 1 finished, 2 or 3 failed).
  void onEmailStatus(unsigned int requestId, int code);
  // Where every complete listing of a peer passes before the client sees it; it leaves the
  // listing as the sender made it.
  void updateListingCache(unsigned int hUser, unsigned char listed, FTS_Listing &listing);

  // ---- the memory cache of peers' listings (run with the service lock held) ----
  // Searches go from the last element to the first. -1 when there is none.
  int findCachedPeer(unsigned int huid);
  int findCachedFolder(int peerIndex, const LUM_CString &folder);
  // Peer index -1 adds a node for the peer; otherwise the listing is added to that node.
  void updateMemoryCache(unsigned int huid, int peerIndex, const FTS_Listing &listing);
  // Marks each incoming entry NOCHANGE or MODIFIED against the cached listing of its folder
  // (unmatched ones keep their status), drops cached folders that have gone, and keeps the
  // incoming listing as the folder's cached one.
  void compareMemoryCachewithIncomingList(int peerIndex, int folderIndex, FTS_Listing &incoming);
  // Every cached listing of the peer whose folder begins with the name.
  void deleteFolderAndSubfolderInMemory(unsigned int huid, const LUM_CString &name);
  static bool isSameTime(const SYSTEMTIME &first, const SYSTEMTIME &second);
  static bool isFolderOrSubfolder(const LUM_CString &cachedFolder, const LUM_CString &name);
  static int findIncomingEntry(const LUM_CString &name, const FTS_Listing &listing);

protected:
  // The membership service this one uses; tests make one without the registry.
  virtual HRESULT createMembership(LUM_MMS_IService **service);

private:
  // Shared so a callback can hold its transaction while a sink, answering an event inside
  // it, ends or removes the transaction.
  typedef std::shared_ptr<LUM_FTS_TTransaction> TransactionPtr;

  // ---- settings ----
  LUM_CString defaultReceiveFolder();
  void loadPreferences();
  void savePreferences();
  void setReceiveFolderText(const LUM_CString &folder);

  // ---- transactions ----
  LUM_FTS_TTransaction *findTransaction(unsigned int handle);
  TransactionPtr findByTransferHandle(unsigned int transferHandle);
  TransactionPtr holdTransaction(const LUM_FTS_TTransaction *transaction);
  // Still in the list and not finished: what is left of a callback may go on with it.
  bool isCurrent(const LUM_FTS_TTransaction *transaction);
  LUM_FTS_TPeerTransfer *findPeer(LUM_FTS_TTransaction &transaction, unsigned int huid);
  void removeTransaction(LUM_FTS_TTransaction *transaction);
  HRESULT startTransfer(const std::vector<unsigned int> &peers, const std::vector<LUM_CString> &files,
                        const LUM_CString &message, int timeout, unsigned int *hTransaction);
  void checkCompletion(LUM_FTS_TTransaction *transaction);
  int placeReceivedFile(LUM_FTS_TTransaction &transaction, LUM_FTS_TPeerTransfer &peer, int item,
                        const LUM_CString &name, const LUM_CString &path, bool isFolder);
  void emailAccepted(LUM_FTS_TTransaction &transaction, LUM_FTS_TPeerTransfer &peer);
  void recordHistory(const LUM_FTS_TTransaction &transaction, unsigned int huid);
  void control(const LUM_FTS_TTransaction &transaction, unsigned int huid, LUM_VREN_EFtControlCodes code);
  bool takeOutstandingGet(unsigned int huid, LUM_CArray<LUM_VREN_TFtFileInfo> &items);

  // ---- shared folder ----
  LUM_FTS_EFileShareStatus checkAccess(unsigned int huid);
  bool partialListingsAllowed(unsigned int huid);
  void answerListRequest(unsigned int huid, LUM_VREN_EServiceIds source, LUM_CMessage &message);
  void answerGetFiles(unsigned int huid, LUM_VREN_EServiceIds source, LUM_CMessage &message);
  void receiveListing(unsigned int huid, int type, LUM_CMessage &message);
  void receiveShareError(unsigned int huid, LUM_CMessage &message);
  void receivePutRefused(unsigned int huid, LUM_CMessage &message);
  void receivePutOffer(unsigned int transferHandle, unsigned int huid, const LUM_CString &offerText,
                       LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int timeout,
                       const LUM_CString &destination, unsigned int senderHandle);
  bool takeListingRequest(unsigned int huid, int type, const FTS_TListHeader &header);
  // Tells the client that a listing it asked the peer for will not come.
  void fireListingLost(unsigned int huid);
  std::unique_ptr<FTS_Listing> takePartial(unsigned int huid);
  void dropPartials(unsigned int huid);

  // ---- events ----
  void fireUpdate(const LUM_FTS_TTransaction &transaction, unsigned int huid, int index, const LUM_CString &name,
                  const LUM_CString &path, LUM_FTS_EStatus status, unsigned int percent);
  void fireFinish(const LUM_FTS_TTransaction &transaction);

  IUnknown *m_pUnkMarshaler = nullptr;
  bool m_bRegistered = false;
  unsigned int m_uNextHandle = 1;
  LUM_CString m_cReceiveFolder;
  char m_bCompression = 0;
  unsigned int m_uQueryTimeout = 30;
  char m_bEmailOption = 0;
  char m_bSharedWithEveryone = 1;
  char m_bWriteable = 0;
  LUM_CString m_cSharedFolder;
  LUM_CString m_cMailProgram;
  std::unique_ptr<LUM_CPreferences> m_pPrefs;
  LUM_FTS_CEmailQueue m_cEmailQueue;
  std::vector<TransactionPtr> m_transactions;
  std::vector<std::pair<unsigned int, std::unique_ptr<FTS_Listing>>> m_partials;
  std::vector<FTS_PeerCache> m_peerCache;
  // One entry per listing this device asked a peer for, until the peer's LIST_REPLY.
  std::vector<unsigned int> m_listRequests;
  // Files this device asked a peer for (by name), until the peer's offer of them arrives.
  std::vector<std::pair<unsigned int, std::vector<LUM_CString>>> m_outstandingGets;
  CComPtr<LUM_MMS_IService> m_pMembership;
  CComPtr<LUM_MMS_ITransactionLogger> m_pLogger;
};
