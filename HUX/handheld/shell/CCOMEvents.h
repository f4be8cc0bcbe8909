// The one object through which the handheld client hears its services: each event becomes a
// heap record posted to the main frame, which handles it on the user-interface thread. Events
// run on the services' threads; the sink touches only its window and membership pointer, both
// stored by the frame before the first connection, and the event's own arguments.
#pragma once

#include "CEEventRecords.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IResourceMgr.h"

#include "atlbase.h"
#include "atlcom.h"

#include <atomic>

// Receives the callbacks of six service event interfaces and of the resource manager's listener in
// one COM object. An override that passes its event on copies the arguments into a record from
// CEEventRecords.h, and postRecord gives that record to the window; the overrides with inline
// bodies only answer S_OK. ATL_NO_VTABLE leaves the virtual table unset while this class is being
// constructed, so no virtual method may be called from a constructor here. The setters store plain
// pointers without taking a reference, so their owner must keep the services alive for as long as
// events can arrive.
class ATL_NO_VTABLE CCOMEvents : public CComObjectRootEx<CComMultiThreadModel>,
                                 public _LUM_MMS_IServiceEvents,
                                 public _LUM_FTS_IServiceEvents,
                                 public _LUM_CHS_IServiceEvents,
                                 public _LUM_IMS_IServiceEvents,
                                 public _NEB_PSS_IServiceEvents,
                                 public _NEB_PDS_IServiceEvents,
                                 public LUM_MMS_IResourceMgrListener {
public:
  // QueryInterface answers from this table alone, and its first entry also serves as the object's
  // IUnknown. An event interface added to the base list needs a line here too: a connection point
  // asks the sink for its interface and refuses the connection when it gets none.
  BEGIN_COM_MAP(CCOMEvents)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  COM_INTERFACE_ENTRY(_LUM_FTS_IServiceEvents)
  COM_INTERFACE_ENTRY(_LUM_CHS_IServiceEvents)
  COM_INTERFACE_ENTRY(_LUM_IMS_IServiceEvents)
  COM_INTERFACE_ENTRY(_NEB_PSS_IServiceEvents)
  COM_INTERFACE_ENTRY(_NEB_PDS_IServiceEvents)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgrListener)
  END_COM_MAP()

  // Stored once, before the sink is connected; until the window is set every event is dropped.
  void setTargetWindow(HWND window) { m_hWndTarget.store(window, std::memory_order_release); }
  // The release store makes everything written before it visible to a thread that reads the
  // pointer with acquire.
  void setMembershipService(LUM_MMS_IService *service) { m_pMembership.store(service, std::memory_order_release); }
  // Unlike the other two this is a plain pointer with no ordering of its own, so it has to be set
  // before another thread can come to read it.
  void setResourceManager(LUM_MMS_IResourceMgr *manager) { m_pResourceMgr = manager; }
  // Pairs with the release store in setTargetWindow. A handler should read the window once, test
  // it for null and pass that same value to postRecord.
  HWND targetWindow() const { return m_hWndTarget.load(std::memory_order_acquire); }

  // membership
  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) override;
  // Acknowledged and dropped: no record is made, so the frame does not learn of attribute changes
  // this way.
  STDMETHODIMP onUserAttributeUpdate(unsigned int, LPWSTR, LPWSTR, LPWSTR) override { return S_OK; }
  STDMETHODIMP onError(LUM_MMS_EErrorCode eErrorCode) override;
  STDMETHODIMP onAuthenticationRequest(unsigned int hUser, unsigned int hTransaction, int nTimeoutSeconds) override;
  // The arguments name the peer by hUser only, while CEAuthStatusRecord also has a userInfo field,
  // which therefore has to be looked up at the time of the event.
  STDMETHODIMP onAuthenticationStatus(unsigned int hUser, unsigned int hTransaction, char bRoleIsInitiator,
                                      LUM_MMS_EAuthStatuses eAuthStatus) override;
  STDMETHODIMP onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) override { return S_OK; }
  STDMETHODIMP onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) override {
    return S_OK;
  }
  STDMETHODIMP onNetworkChanged(LPWSTR newNetworkName) override;
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType, unsigned long, int, LPWSTR *) override { return S_OK; }

  // file transfer
  STDMETHODIMP onFTSTransactionUpdate(unsigned int hTransaction, unsigned int hUser, char bRoleIsReceiver,
                                      int nRequestIndex, LPWSTR wszOrigFileName, LPWSTR wszCurrentFilePath,
                                      LUM_FTS_EStatus eStatus, unsigned int uPercentDone) override;
  // The record keeps the request items in a vector next to their count, so that the frame reads no
  // array belonging to the service.
  STDMETHODIMP onFTSTransactionQuery(unsigned int hTransaction, unsigned int hSender, char bSenderAuthenticated,
                                     short nRequestItems, LUM_FTS_TRequestInfo *pRequestInfos,
                                     char bUsingCompression, int nTimeoutSeconds, LPWSTR pMessage) override;
  STDMETHODIMP onSharedFileListUpdate(unsigned int hUID, int nSize, LUM_FTS_TFileShareInfo *fileShareInfo,
                                      LUM_FTS_EFileShareStatus eFileShareStatus, LPWSTR pSharedFolderPath,
                                      char bIsWriteable) override;
  STDMETHODIMP onSharedFileTransactionStart(unsigned int hTransaction, unsigned int hSender, short nFiles,
                                            LUM_FTS_TRequestInfo *pFileInfos) override;
  // fileNames is an array of pointers to texts, so each name needs its own CERecordText; copying
  // the array alone would keep pointers into the service's memory.
  STDMETHODIMP onSharedFileTransactionError(LUM_FTS_EFileShareStatus eFileShareStatus, unsigned int hUID,
                                            short nFiles, LPWSTR *fileNames, char bIsNormalFileTransfer) override;
  STDMETHODIMP onSharedFolderPutQuery(unsigned int, unsigned int, short, LUM_FTS_TRequestInfo *, char, int, LPWSTR,
                                      LPWSTR) override {
    return S_OK;
  }
  STDMETHODIMP onSharedFileListProgress(unsigned int, int) override { return S_OK; }

  // chat
  STDMETHODIMP onChatInvitation(unsigned int hSession, unsigned int hSender, LPWSTR pwszSubject,
                                unsigned int nSecTimeout, char bMultiParticipants) override;
  STDMETHODIMP onChatUserStatus(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses eStatus) override;
  // This event, onStatusMsgArrived and onSubjectUpdate have the same arguments and one record
  // type, so only the message number tells the receiver which of them it was.
  STDMETHODIMP onMessageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszMessageText) override;
  STDMETHODIMP onStatusMsgArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszStatusMsg) override;
  STDMETHODIMP onImageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszImageFile,
                              LPWSTR pwszMessageText) override;
  STDMETHODIMP onToolAdded(unsigned int, unsigned int, _LUM_CHS_EToolIds) override { return S_OK; }
  STDMETHODIMP onSubjectUpdate(unsigned int hSession, unsigned int hUser, LPWSTR pwszSubject) override;

  // sticky notes
  STDMETHODIMP onInstantMsgArrived() override;

  // printer sharing
  STDMETHODIMP onPrintingRequest(unsigned int, unsigned int, int, int, NEB_PSS_TFileInfo *) override { return S_OK; }
  STDMETHODIMP onPrintingStatus(unsigned int hTransaction, NEB_PSS_EPrintingStatus eStatus, LPWSTR pwszFileName,
                                int nFileIndex, unsigned int nPercentDone) override;

  // calendar
  STDMETHODIMP onStartSessionResult(NEB_PDS_EStartSessionResult eResult) override;
  STDMETHODIMP onQueryReply(unsigned int hPeer, int nAppts, NEB_PDS_TAppInfo *pAppts) override;
  STDMETHODIMP onRequestFailed(unsigned int hPeer, NEB_PDS_ERequestFailedReason eReason) override;
  // Shares its record type with the reply below. This call has no eReply to give and that one no
  // hAppID, so a receiver must go by the message number before reading either field.
  STDMETHODIMP onMeetingRequest(unsigned int hPeer, NEB_PDS_TMeetingRequest *pRequest, unsigned int hAppID) override;
  STDMETHODIMP onMeetingRequestReply(unsigned int hPeer, NEB_PDS_EMeetingRequestReply eReply,
                                     NEB_PDS_TMeetingRequest *pRequest) override;
  STDMETHODIMP onTransferVCard(NEB_PDS_ERequestFailedReason, LPWSTR, unsigned int) override { return S_OK; }

  // resource manager
  STDMETHODIMP onResourceListUpdate(unsigned int hPeer, LUM_MMS_EResourceType eType) override;
  // Connection and share request progress is acknowledged without a record, like the other events
  // with inline bodies.
  STDMETHODIMP onConnectStatus(unsigned int, unsigned int, unsigned int, LUM_MMS_EResourceConnStatus) override {
    return S_OK;
  }
  STDMETHODIMP onShareRequestStatus(unsigned int, unsigned int, LUM_MMS_ENetworkShareType, LUM_MMS_EShareRequestType,
                                    LUM_MMS_EShareRequestStatus) override {
    return S_OK;
  }

private:
  // Posts the record to the frame, which hands it on; when the post fails nobody would delete
  // it, so it is deleted here.
  template <class Record> void postRecord(HWND target, UINT message, Record *record) const {
    // The target must not be null: PostMessageW would then post to the calling thread's own queue
    // and report success, and nobody would delete the record. The pointer travels as WPARAM
    // without its type, so the receiver must cast it back to the Record type that belongs to this
    // message number.
    if (!PostMessageW(target, message, reinterpret_cast<WPARAM>(record), 0))
      delete record;
  }

  std::atomic<HWND> m_hWndTarget{nullptr};
  std::atomic<LUM_MMS_IService *> m_pMembership{nullptr};
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr;
};
