// The dispatcher's rows of notes, chat, whiteboard, transfers, printing and calendar, and the
// two plain messages the engine window takes for them.
#include "CAppEngine.h"

#include "CPagerManager.h"
#include "CfrmShareFolder.h"
#include "CfrmSharedPrinterList.h"
#include "GSI_Records.h"

#include <memory>

// True when the row is one of these; the handler then owns and frees the record.
bool CAppEngine::dispatchConversation(int row, WPARAM wParam, LPARAM lParam) {
  // wParam is cast to the record type that belongs to the row, so sender and case must agree on
  // the type: a wrong pair would read and free the wrong kind of object.
  switch (row) {
  case EEngineMessage_IMS_UPDATE:
    // This row passes on neither parameter, so the handler learns only that something changed.
    onIMSUpdate();
    return true;
  case EEngineMessage_CHS_INVITE:
    onChatInvite(reinterpret_cast<CChatInviteRecord *>(wParam));
    return true;
  case EEngineMessage_CHS_USERSTATUS:
    onChatUserStatus(reinterpret_cast<CChatUserStatusRecord *>(wParam));
    return true;
  case EEngineMessage_CHS_MESSAGE:
    onChatMessage(reinterpret_cast<CChatMessageRecord *>(wParam));
    return true;
  case EEngineMessage_CHS_IMAGE:
    onChatImage(reinterpret_cast<CChatImageRecord *>(wParam));
    return true;
  case EEngineMessage_CHS_TOOL_ADDED:
    onChatToolAdded(reinterpret_cast<CChatToolRecord *>(wParam));
    return true;
  case EEngineMessage_CHS_SUBJECT_UPDATE:
    onChatSubjectUpdate(reinterpret_cast<CChatSubjectRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_UPDATE:
    onFTSUpdate(reinterpret_cast<CFTSUpdateRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_QUERY:
    onFTSQuery(reinterpret_cast<CFTSQueryRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_SHAREDFILES_UPDATE:
    onSharedFilesUpdate(reinterpret_cast<CSharedFileListRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_SHAREDFILES_START:
    onSharedFilesStart(reinterpret_cast<CSharedFileStartRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_SHAREDFILES_ERROR:
    onSharedFilesError(reinterpret_cast<CSharedFileErrorRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_SHAREDFILES_PUT:
    onSharedFilesPut(reinterpret_cast<CSharedFolderPutRecord *>(wParam));
    return true;
  case EEngineMessage_FTS_SHAREDFILELISTPROGRESS:
    // Both parameters are plain values here, so there is no record to free.
    onSharedFileListProgress(UINT(wParam), lParam);
    return true;
  case EEngineMessage_PSS_REQUEST:
    onPSSRequest(reinterpret_cast<CPSSRequestRecord *>(wParam));
    return true;
  case EEngineMessage_PSS_STATUS:
    onPSSStatus(reinterpret_cast<CPSSStatusRecord *>(wParam));
    return true;
  case EEngineMessage_PDS_QUERY_REPLY:
    OnNotifyPDSQueryReply(reinterpret_cast<CPDSQueryReplyRecord *>(wParam));
    return true;
  case EEngineMessage_PDS_REQUEST_FAILED:
    // Two numbers and no record, unlike the other PDS rows.
    OnNotifyPDSRequestFailed(UINT(wParam), int(lParam));
    return true;
  // Requests and replies share one record type; only the row tells them apart.
  case EEngineMessage_PDS_MEETING_REQUEST:
    OnNotifyPDSMeetingRequest(reinterpret_cast<CPDSMeetingRecord *>(wParam));
    return true;
  case EEngineMessage_PDS_MEETING_REPLY:
    OnNotifyPDSMeetingReply(reinterpret_cast<CPDSMeetingRecord *>(wParam));
    return true;
  case EEngineMessage_PDS_VCARD_TRANSFER:
    onVCardTransfer(reinterpret_cast<CPDSVCardRecord *>(wParam));
    return true;
  case EEngineMessage_WBS_EVENT:
    onWBSEvent(reinterpret_cast<CWBSEventRecord *>(wParam));
    return true;
  default:
    return false;
  }
}

void CAppEngine::onSettingChange(WPARAM action) {
  // Windows sends this action when the usable desktop area changes, for example when the taskbar
  // is moved or resized. Other setting changes do not concern the pagers.
  if (action == SPI_SETWORKAREA && m_pPagerManager != nullptr)
    m_pPagerManager->onWorkAreaChanged();
}

void CAppEngine::onShareRequestStatus(CShareRequestStatusRecord *record) {
  // Owned here for the whole call. The windows below get a reference, which ends with this
  // function, so they must copy what they want to keep.
  std::unique_ptr<CShareRequestStatusRecord> owned(record);
  if (record == nullptr)
    return;
  // Share type 1 goes to the printer list and 0 to the shared folder window. A status for a closed
  // window, or of another type, is dropped, and isOpen is asked before the instance is fetched.
  if (int(record->m_eShareType) == 1 && CfrmSharedPrinterList::isOpen())
    CfrmSharedPrinterList::getInstance()->onShareRequestStatus(*record);
  else if (int(record->m_eShareType) == 0 && CfrmShareFolder::isOpen())
    CfrmShareFolder::getInstance()->onShareRequestStatus(*record);
}
