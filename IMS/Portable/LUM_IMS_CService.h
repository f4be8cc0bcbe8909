// The sticky-note service: the one object of LUM_IMS, both the COM class of LUM_IMS_IService
// with its event and the middleware service with id 8 (version 2.0: this device takes enhanced
// notes). Plain notes travel as one string; enhanced notes as a file offer whose text is the
// note. Received notes wait in the queue until the client takes them.
//
// The object lock is the service lock: it guards the queue, the pending transfers and the
// deletion list. Events are fired after it was released.
#pragma once

#include "atlservice.h"

#include "IMS_CNoteQueue.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"

#include <memory>
#include <vector>

// One enhanced note whose files are being sent or received.
struct LUM_IMS_TPendingTransfer {
  char bOutgoing = 0;
  unsigned int uTransferHandle = 0;
  unsigned int uPeer = 0;
  char bSenderAuthenticated = 0;
  LUM_CString cText;
  std::vector<unsigned char> kinds;
  std::vector<LUM_CString> extensions;
  // Outgoing: the picture and thumbnail paths; incoming: each received file at its index.
  std::vector<LUM_CString> files;
};

class ATL_NO_VTABLE LUM_IMS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<LUM_IMS_CService, &CLSID_LUM_IMS_CService>,
                                       public IConnectionPointContainerImpl<LUM_IMS_CService>,
                                       public IConnectionPointImpl<LUM_IMS_CService, &IID__LUM_IMS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_LUM_IMS_IService>,
                                       public LUM_IMS_IService,
                                       public LUM_VREN_CService {
public:
  static const int MAJOR_VERSION = 2;
  static const int MINOR_VERSION = 0;

  DECLARE_CLASSFACTORY_SERVICE(LUM_IMS_CService)
  DECLARE_SERVICE_REGISTRY("LUM_IMS", "LUM_IMS_CService", CLSID_LUM_IMS_CService, LIBID_LUM_IMSLib)

  BEGIN_COM_MAP(LUM_IMS_CService)
  COM_INTERFACE_ENTRY(LUM_IMS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(LUM_IMS_CService)
  CONNECTION_POINT_ENTRY(IID__LUM_IMS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~LUM_IMS_CService() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- LUM_IMS_IService ----
  STDMETHOD(isMessageInQueue)(char *bMessageInQueue) override;
  STDMETHOD(getNextMessage)(LUM_IMS_TMessage *pMessage, unsigned int *hSender, char *bMoreMessages) override;
  STDMETHOD(peekNextMessage)(LUM_IMS_TMessage *pMessage, unsigned int *hSender) override;
  STDMETHOD(sendInstantMsg)(short nUsers, unsigned int *pUsers, LPWSTR pwszText, LPWSTR pwszImage,
                            LPWSTR pwszThumbnail) override;
  STDMETHOD(userCanViewEnhancedMsgs)(unsigned int hRemoteUser, char *pbEnhancedMsgs) override;

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                             int tag, LUM_CMessage &attachedMessage) override;
  void onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder, LUM_VREN_EFtStatus status,
                            float fraction, int &answer) override;

  void Fire_onInstantMsgArrived();

protected:
  // The membership service this one uses; tests make one without the registry.
  virtual HRESULT createMembership(LUM_MMS_IService **service);

private:
  enum EDirection { SENT, RECEIVED };

  bool logging();
  LUM_CString pictureFolderOfToday();
  void record(EDirection direction, const std::vector<unsigned int> &peers, const LUM_CString &text,
              const LUM_CString &picture);
  LUM_CString preferredName(unsigned int huid);
  bool queue(std::unique_ptr<LUM_IMS_CQueuedMessage> note);
  // Whether a note from a peer could still be queued.
  bool roomForNote();
  void removeOwnedFile(const LUM_CString &path);
  // Called with the lock held; true when a note was queued.
  bool completeIncoming(LUM_IMS_TPendingTransfer &transfer);
  void fileFinished(LUM_IMS_TPendingTransfer &transfer, int item, const LUM_CString &name, const LUM_CString &path);

  IUnknown *m_pUnkMarshaler = nullptr;
  IMS_CNoteQueue m_cQueue;
  std::vector<std::unique_ptr<LUM_IMS_TPendingTransfer>> m_pending;
  std::vector<LUM_CString> m_deletions;
  CComPtr<LUM_MMS_IService> m_pMembership;
  CComPtr<LUM_MMS_ITransactionLogger> m_pLogger;
  bool m_bRegistered = false;
};
