/*
 * Turns the services' event callbacks into window messages. Each handler asks for the target
 * window first and drops the event with S_OK if there is none. Otherwise it packs the arguments
 * into a new record and passes that to postRecord, or, when the data fits the message parameters,
 * posts it directly. Structures passed by pointer are copied, since the window reads them after
 * the callback has returned. Most handlers also hold an EventTrace, which logs the start and end
 * of their work.
 */
#include "CCOMEvents.h"

#include "CEMessages.h"
#include "LUM_CError.h"

#include <cstring>

namespace {

constexpr unsigned int kEventTraceBit = 0x20;

// Both conditions are needed: the trace bit must be set and an error handler must exist. The mask
// is read first, so the handler pointer is looked at only when the bit is on.
bool tracing() { return (LUM_CError::getCumulativeTraceMask() & kEventTraceBit) != 0 && LUM_CError::m_pcErrorHandlerGlb; }

// Uses the global handler without testing it, so call this only after tracing() has returned true.
void traceLine(const TCHAR *method, const CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->trace(kEventTraceBit, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__,
                                          TEXT("CCOMEvents"), method, text);
}

// The two trace lines around one event's work; the label is built only while tracing.
class EventTrace {
public:
  // The decision is taken once, here. A trace bit switched on or off during the event therefore
  // cannot leave a start line without its finish line, or the reverse.
  EventTrace(const TCHAR *method, const CString &label) : m_method(method), m_label(label), m_on(tracing()) {
    if (m_on) traceLine(m_method, CString(TEXT("GUI: CComEvents started processing ")) + m_label);
  }
  EventTrace(const TCHAR *method, const TCHAR *label) : EventTrace(method, CString(label)) {}
  // Runs on every way out of the handler's scope. Handlers create the trace after their target
  // check, so a dropped event logs nothing.
  ~EventTrace() {
    if (m_on) traceLine(m_method, CString(TEXT("GUI: CComEvents finished processing ")) + m_label);
  }
  // A copy would log the finish line a second time when it is destroyed.
  EventTrace(const EventTrace &) = delete;
  EventTrace &operator=(const EventTrace &) = delete;

private:
  // Only the pointer is kept, so the text must outlive the trace; the handlers pass literals.
  const TCHAR *m_method;
  CString m_label;
  bool m_on;
};

CString userUpdateLabel(const LUM_MMS_TUserInfo &user) {
  // Indexed by the numeric status, so the order must follow the enum's values from 0 to 4.
  static const TCHAR *const kStatus[] = {TEXT("IDLE"), TEXT("DND"), TEXT("OFFLINE"), TEXT("ONLINE"), TEXT("AWAY")};
  // Made unsigned so that one comparison covers both ends: a status of -1 becomes a huge number,
  // fails the test against 5 and gives an empty text instead of a read before the table.
  const unsigned status = unsigned(user.eStatus);
  CString label;
  label.Format(TEXT("MMS Event for User HUID=%u Custom Name=%s Status=%s"), user.nId, user.wszFriendlyName,
               status < 5 ? kStatus[status] : TEXT(""));
  return label;
}

// Copies whole entries by value. A null array or a count of zero or less gives an empty vector, so
// callers pass on what the service gave them without checks of their own.
template <class Entry> std::vector<Entry> copyArray(const Entry *entries, int count) {
  if (entries == nullptr || count <= 0) return {};
  return std::vector<Entry>(entries, entries + count);
}

// Listing entries: the fields a receiver reads, on a zeroed entry.
std::vector<LUM_FTS_TFileShareInfo> copyShareInfos(const LUM_FTS_TFileShareInfo *entries, int count) {
  std::vector<LUM_FTS_TFileShareInfo> copies;
  for (int i = 0; entries != nullptr && i < count; ++i) {
    LUM_FTS_TFileShareInfo copy;
    // Clears the padding and the fields not copied below, so the receiver finds zeros there and
    // not stack contents.
    std::memset(&copy, 0, sizeof copy);
    copy.isDir = entries[i].isDir;
    copy.hasSubFolder = entries[i].hasSubFolder;
    copy.lFileSize = entries[i].lFileSize;
    std::memcpy(copy.wszFileName, entries[i].wszFileName, sizeof copy.wszFileName);
    // The name buffer is copied whole, whatever it holds, so the end is forced here. A name that
    // fills the buffer loses its last character; a shorter one is unchanged.
    copy.wszFileName[LUM_FTS_NAME_CHARS - 1] = 0;
    copy.sLastAccessTime = entries[i].sLastAccessTime;
    copy.status = entries[i].status;
    copies.push_back(copy);
  }
  return copies;
}

// Carries over only the size and the name; the other fields reach the receiver as zero. A handler
// that needs them must use copyArray, as onFTSTransactionQuery does.
std::vector<LUM_FTS_TRequestInfo> copyFileInfos(const LUM_FTS_TRequestInfo *entries, int count) {
  std::vector<LUM_FTS_TRequestInfo> copies;
  for (int i = 0; entries != nullptr && i < count; ++i) {
    LUM_FTS_TRequestInfo copy;
    std::memset(&copy, 0, sizeof copy);
    copy.lFileSize = entries[i].lFileSize;
    std::memcpy(copy.wszFileName, entries[i].wszFileName, sizeof copy.wszFileName);
    copy.wszFileName[LUM_FTS_NAME_CHARS - 1] = 0;
    copies.push_back(copy);
  }
  return copies;
}

// Copies a meeting request without the data it points to. A null request gives a zeroed copy, so
// the record can be built either way.
NEB_PDS_TMeetingRequest fixedPart(const NEB_PDS_TMeetingRequest *request) {
  NEB_PDS_TMeetingRequest copy{};
  if (request == nullptr) return copy;
  copy = *request;
  // These two point into the caller's memory, which may be gone by the time the window reads the
  // record. They are cleared, so the receiver gets neither attendees nor note.
  copy.pAttendees = nullptr;
  copy.wszNote = nullptr;
  return copy;
}

} // namespace

// -- membership

STDMETHODIMP CCOMEvents::onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char) {
  const HWND target = targetWindow();
  // Besides a missing window or record, an nId with all bits set is dropped here and never reaches
  // the window.
  if (target == nullptr || userInfo == nullptr || userInfo->nId == 0xFFFFFFFFu) return S_OK;
  // Formatting the label costs time on each update, so it is done only while tracing.
  EventTrace trace(TEXT("onRemoteUserUpdate"), tracing() ? userUpdateLabel(*userInfo) : CString());
  // The caller's structure is copied into a new one. After postRecord the handler does not touch
  // it again, and the same holds for the records below.
  postRecord(target, WM_MMS_EVENT, new LUM_MMS_TUserInfo(*userInfo));
  return S_OK;
}

STDMETHODIMP CCOMEvents::onError(LUM_MMS_EErrorCode eErrorCode) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onError"), TEXT("MMS Error"));
  // The code fits in WPARAM, so there is no record for the receiver to release.
  PostMessageW(target, WM_MMS_ERROR, WPARAM(eErrorCode), 0);
  return S_OK;
}

STDMETHODIMP CCOMEvents::onAuthenticationRequest(unsigned int hUser, unsigned int hTransaction, int nTimeoutSeconds) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onAuthenticationRequest"), TEXT("SEC Query"));
  // The values fill the record in the order of its fields. The two handles have the same type, so
  // swapping them would still compile.
  postRecord(target, WM_SEC_AUTHREQUEST, new CEAuthRequestRecord{hUser, hTransaction, nTimeoutSeconds});
  return S_OK;
}

// The membership service fires this event without holding a lock of its own, so asking it for
// the peer's record here cannot wait on the thread that fired it.
STDMETHODIMP CCOMEvents::onAuthenticationStatus(unsigned int hUser, unsigned int hTransaction, char bRoleIsInitiator,
                                                LUM_MMS_EAuthStatuses eAuthStatus) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onAuthenticationStatus"), TEXT("SEC Auth Status"));
  auto *record = new CEAuthStatusRecord{hUser, hTransaction, bRoleIsInitiator, eAuthStatus, {}};
  // Without a membership service the peer's record goes out as zeros, so the receiver must be
  // ready for an empty one.
  std::memset(&record->userInfo, 0, sizeof record->userInfo);
  // The pointer is loaded once into a local. The test and the call then use the same value even if
  // the member changes in between.
  if (LUM_MMS_IService *membership = m_pMembership.load(std::memory_order_acquire))
    membership->getRemoteUserInfo(hUser, &record->userInfo);
  postRecord(target, WM_SEC_AUTHSTATUS, record);
  return S_OK;
}

STDMETHODIMP CCOMEvents::onNetworkChanged(LPWSTR newNetworkName) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  auto *record = new CENetChangeRecord{CERecordText(newNetworkName)};
  // Logs a single line instead of a start and finish pair. A null name is logged as empty text.
  if (tracing())
    traceLine(TEXT("onNetworkChanged"), CString(TEXT("GUI: Changed Networks to ")) +
                                            (newNetworkName != nullptr ? CString(newNetworkName) : CString()));
  postRecord(target, WM_MMS_NETCHANGE, record);
  return S_OK;
}

// -- file transfer

STDMETHODIMP CCOMEvents::onFTSTransactionUpdate(unsigned int hTransaction, unsigned int hUser, char bRoleIsReceiver,
                                                int nRequestIndex, LPWSTR wszOrigFileName, LPWSTR wszCurrentFilePath,
                                                LUM_FTS_EStatus eStatus, unsigned int uPercentDone) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onFTSTransactionUpdate"), TEXT("FTS Event"));
  // Here the record is filled by position as well: transaction before user, original name before
  // current path. Keep this order in step with CEFtsStatusRecord.
  postRecord(target, WM_FTS_STATUS,
             new CEFtsStatusRecord{hTransaction, hUser, bRoleIsReceiver, nRequestIndex, CERecordText(wszOrigFileName),
                                   CERecordText(wszCurrentFilePath), eStatus, uPercentDone});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onFTSTransactionQuery(unsigned int hTransaction, unsigned int hSender,
                                               char bSenderAuthenticated, short nRequestItems,
                                               LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression,
                                               int nTimeoutSeconds, LPWSTR pMessage) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onFTSTransactionQuery"), TEXT("FTS Query"));
  // The record holds both the count as received and the copied entries. If the service reports 3
  // items with a null array, the count is 3 and the vector is empty, so the vector's own size is
  // the one to loop over.
  postRecord(target, WM_FTS_QUERY,
             new CEFtsQueryRecord{hTransaction, hSender, bSenderAuthenticated, nRequestItems,
                                  copyArray(pRequestInfos, nRequestItems), bUsingCompression, nTimeoutSeconds,
                                  CERecordText(pMessage)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onSharedFileListUpdate(unsigned int hUID, int nSize, LUM_FTS_TFileShareInfo *fileShareInfo,
                                                LUM_FTS_EFileShareStatus eFileShareStatus, LPWSTR pSharedFolderPath,
                                                char bIsWriteable) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onSharedFileListUpdate"), TEXT("FTS Shared File List Update"));
  // The entries go through copyShareInfos, so a field added to the listing has to be copied there
  // too before a receiver can see it.
  postRecord(target, WM_FTS_SHAREDFILE_LIST,
             new CEFtsSharedFileListRecord{hUID, nSize, copyShareInfos(fileShareInfo, nSize), eFileShareStatus,
                                           CERecordText(pSharedFolderPath), bIsWriteable});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onSharedFileTransactionStart(unsigned int hTransaction, unsigned int hSender, short nFiles,
                                                      LUM_FTS_TRequestInfo *pFileInfos) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onSharedFileTransactionStart"), TEXT("FTS Shared File Transaction start"));
  // Uses copyFileInfos, so the receiver gets names and sizes only, unlike the query above, which
  // passes complete entries.
  postRecord(target, WM_FTS_SHAREDFILE_TRANS_START,
             new CEFtsSharedTransStartRecord{hTransaction, hSender, nFiles, copyFileInfos(pFileInfos, nFiles)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onSharedFileTransactionError(LUM_FTS_EFileShareStatus eFileShareStatus, unsigned int hUID,
                                                      short nFiles, LPWSTR *fileNames, char bIsNormalFileTransfer) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onSharedFileTransactionError"), TEXT("FTS Shared File Transaction error"));
  // The list of names starts empty and is filled below. With a null array it stays empty while
  // nFiles keeps the reported count.
  auto *record = new CEFtsSharedErrorRecord{eFileShareStatus, hUID, nFiles, {}, bIsNormalFileTransfer};
  for (int i = 0; fileNames != nullptr && i < nFiles; ++i)
    record->fileNames.emplace_back(fileNames[i]);
  postRecord(target, WM_FTS_SHAREDFILE_ERROR, record);
  return S_OK;
}

// -- chat

STDMETHODIMP CCOMEvents::onChatInvitation(unsigned int hSession, unsigned int hSender, LPWSTR pwszSubject,
                                          unsigned int nSecTimeout, char bMultiParticipants) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onChatInvitation"), TEXT("CHS Invitation"));
  postRecord(target, WM_CHS_INVITATION,
             new CEChsInvitationRecord{hSession, hSender, CERecordText(pwszSubject), nSecTimeout, bMultiParticipants});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onChatUserStatus(unsigned int hSession, unsigned int hUser,
                                          LUM_CHS_EChatUserStatuses eStatus) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onChatUserStatus"), TEXT("CHS User Status"));
  postRecord(target, WM_CHS_USERSTATUS, new CEChsUserStatusRecord{hSession, hUser, eStatus});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onMessageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszMessageText) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onMessageArrived"), TEXT("CHS Incoming Message"));
  // Chat messages, status messages and subject updates share CEChsTextRecord. Only the message id
  // tells the receiver what the text means, so the id and the handler must stay paired.
  postRecord(target, WM_CHS_MESSAGEARRIVED, new CEChsTextRecord{hSession, hUser, CERecordText(pwszMessageText)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onStatusMsgArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszStatusMsg) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onStatusMsgArrived"), TEXT("CHS General Status"));
  postRecord(target, WM_CHS_STATUSMESSAGE, new CEChsTextRecord{hSession, hUser, CERecordText(pwszStatusMsg)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onImageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszImageFile,
                                        LPWSTR pwszMessageText) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onImageArrived"), TEXT("CHS Incoming Image"));
  postRecord(target, WM_CHS_IMAGEARRIVED,
             new CEChsImageRecord{hSession, hUser, CERecordText(pwszImageFile), CERecordText(pwszMessageText)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onSubjectUpdate(unsigned int hSession, unsigned int hUser, LPWSTR pwszSubject) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onSubjectUpdate"), TEXT("CHS Subject Update"));
  // For this id the record's text is the new subject of the session, and hUser is passed on as the
  // service gave it.
  postRecord(target, WM_CHS_SUBJECTUPDATE, new CEChsTextRecord{hSession, hUser, CERecordText(pwszSubject)});
  return S_OK;
}

// -- sticky notes: the frame fetches the notes from the service

STDMETHODIMP CCOMEvents::onInstantMsgArrived() {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onInstantMsgArrived"), TEXT("IMS Incoming Message"));
  // PostMessageW returns without waiting for the window, so the service's thread is not held up
  // while the frame does its work.
  PostMessageW(target, WM_IMS_MESSAGEARRIVED, 0, 0);
  return S_OK;
}

// -- printer sharing

STDMETHODIMP CCOMEvents::onPrintingStatus(unsigned int hTransaction, NEB_PSS_EPrintingStatus eStatus,
                                          LPWSTR pwszFileName, int nFileIndex, unsigned int nPercentDone) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onPrintingStatus"), TEXT("PSS Printing Status Message"));
  postRecord(target, WM_PSS_PRINTINGSTATUS,
             new CEPssPrintingStatusRecord{hTransaction, eStatus, CERecordText(pwszFileName), nFileIndex, nPercentDone});
  return S_OK;
}

// -- calendar

STDMETHODIMP CCOMEvents::onStartSessionResult(NEB_PDS_EStartSessionResult eResult) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onStartSessionResult"), TEXT("PDS StartSessionResult"));
  // Even this single value travels in a record, unlike the code in onError, so the receiver has to
  // take it from there and not from a parameter.
  postRecord(target, WM_PDS_STARTSESSIONRESULT, new CEPdsStartSessionRecord{eResult});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onQueryReply(unsigned int hPeer, int nAppts, NEB_PDS_TAppInfo *pAppts) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onQueryReply"), TEXT("PDS QueryReply"));
  // Each appointment is copied by value. A reply with no appointments is still posted, with an
  // empty vector, so the receiver learns that the peer has answered.
  postRecord(target, WM_PDS_QUERYREPLY, new CEPdsQueryReplyRecord{hPeer, nAppts, copyArray(pAppts, nAppts)});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onRequestFailed(unsigned int hPeer, NEB_PDS_ERequestFailedReason eReason) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onRequestFailed"), TEXT("PDS RequestFailed"));
  postRecord(target, WM_PDS_REQUESTFAILED, new CEPdsRequestFailedRecord{hPeer, eReason});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onMeetingRequest(unsigned int hPeer, NEB_PDS_TMeetingRequest *pRequest, unsigned int hAppID) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onMeetingRequest"), TEXT("PDS MeetingRequest"));
  // Requests and replies share one record type. A request has no answer yet, so its reply field is
  // just the zero value and must not be read as a decision.
  postRecord(target, WM_PDS_MEETINGREQUEST,
             new CEPdsMeetingRequestRecord{hPeer, NEB_PDS_EMeetingRequestReply{}, fixedPart(pRequest), hAppID});
  return S_OK;
}

STDMETHODIMP CCOMEvents::onMeetingRequestReply(unsigned int hPeer, NEB_PDS_EMeetingRequestReply eReply,
                                               NEB_PDS_TMeetingRequest *pRequest) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  EventTrace trace(TEXT("onMeetingRequestReply"), TEXT("PDS MeetingRequestReply"));
  // The counterpart of onMeetingRequest: the reply is real here, and hAppID is 0 because this
  // event brings none.
  postRecord(target, WM_PDS_MEETINGREQUESTREPLY, new CEPdsMeetingRequestRecord{hPeer, eReply, fixedPart(pRequest), 0});
  return S_OK;
}

// -- resource manager: no record, the peer and the resource type travel in the parameters

STDMETHODIMP CCOMEvents::onResourceListUpdate(unsigned int hPeer, LUM_MMS_EResourceType eType) {
  const HWND target = targetWindow();
  if (target == nullptr) return S_OK;
  // Two small values fit the parameters: the peer in WPARAM, the type in LPARAM. The receiver must
  // not treat either as a pointer to release.
  PostMessageW(target, WM_RM_EVENT, WPARAM(hPeer), LPARAM(eType));
  return S_OK;
}
