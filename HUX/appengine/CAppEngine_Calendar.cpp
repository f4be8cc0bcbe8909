// The calendar: the service's answers handed to the calendar manager, the action that opens
// the shared calendar, the calendar window's operations, and a contact dropped on users sent
// to them as a vCard file.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CCalendarManager.h"
#include "CUserAction.h"
#include "CfrmMain.h"
#include "GSI_Records.h"
#include "GSI_Text.h"
#include "resource.h"

#include <memory>
#include <new>

namespace {
// Passes calendar answers and requests on to the calendar manager, and turns a dropped contact
// into a file-sending action. Notification records belong to the handler that receives them and
// are freed on return, whether or not a manager exists. A contact drop takes two steps:
// transferVCardFromContact stores the target users under a drop number, and onVCardTransfer later
// uses that number to find them again. The calendar window's position and size are read from the
// preferences on opening and written back on closing.
CString address(const void *pointer) { return engineNumber(static_cast<long long>(reinterpret_cast<uintptr_t>(pointer))); }
} // namespace

void CAppEngine::OnNotifyPDSQueryReply(CPDSQueryReplyRecord *record) {
  engineTrace("OnNotifyPDSQueryReply",
              "OnNotifyPDSQueryReply() Called. m_CalendarMgr = " + address(m_pCalendarMgr) + " and pQueryReply =" +
                  address(record),
              0x800);
  if (record == nullptr)
    return;
  // Ownership is taken only after the null test, and the record lives until the method returns, so
  // its appointments are valid throughout the manager's call.
  std::unique_ptr<CPDSQueryReplyRecord> owned(record);
  if (m_pCalendarMgr != nullptr)
    m_pCalendarMgr->onQueryReply(record->m_hPeer, record->m_appointments);
}

// Peer and reason arrive by value, so unlike the other notifications there is no record to free
// here.
void CAppEngine::OnNotifyPDSRequestFailed(UINT peer, int reason) {
  engineTrace("OnNotifyPDSRequestFailed",
              "OnNotifyPDSRequestFailed() Called. m_CalendarMgr = " + address(m_pCalendarMgr), 0x800);
  if (m_pCalendarMgr != nullptr)
    m_pCalendarMgr->onRequestFailed(peer, reason);
}

void CAppEngine::OnNotifyPDSMeetingRequest(CPDSMeetingRecord *record) {
  engineTrace("OnNotifyPDSMeetingRequest",
              "OnNotifyPDSMeetingRequest() Called. m_CalendarMgr = " + address(m_pCalendarMgr) + " and pMeetingReq =" +
                  address(record),
              0x800);
  // A null record may be owned as well, since deleting null does nothing; the test below only
  // guards the field reads.
  std::unique_ptr<CPDSMeetingRecord> owned(record);
  if (record != nullptr && m_pCalendarMgr != nullptr)
    m_pCalendarMgr->onMeetingRequest(record->m_hPeer, record->m_hAppIDOrReply, record->m_request);
}

void CAppEngine::OnNotifyPDSMeetingReply(CPDSMeetingRecord *record) {
  engineTrace("OnNotifyPDSMeetingReply",
              "OnNotifyPDSMeetingReply() Called. m_CalendarMgr = " + address(m_pCalendarMgr) + " and pMeetingReply =" +
                  address(record),
              0x800);
  std::unique_ptr<CPDSMeetingRecord> owned(record);
  if (record != nullptr && m_pCalendarMgr != nullptr)
    m_pCalendarMgr->onMeetingReply(record->m_hPeer, record->m_hAppIDOrReply, record->m_request);
}

// Copies the user ids to the heap because the answer comes back through onVCardTransfer, which
// knows only the drop number.
void CAppEngine::transferVCardFromContact(unsigned char *data, unsigned int length, const CUIntArray &userIds) {
  if (m_pGSI == nullptr)
    return;
  auto *ids = new (std::nothrow) CUIntArray;
  if (ids == nullptr)
    return;
  ids->Copy(userIds);
  // Numbers run upwards and skip 0 on wrap-around: after 4294967295 the counter becomes 0 and is
  // set to 1.
  UINT drop = m_uNextVCardDrop++;
  if (m_uNextVCardDrop == 0)
    m_uNextVCardDrop = 1;
  // Stored before the request goes out, so that the answer finds its users however soon it comes.
  m_vcardDrops.SetAt(drop, ids);
  m_pGSI->transferVCardFromContact(data, length, drop);
}

void CAppEngine::onVCardTransfer(CPDSVCardRecord *record) {
  std::unique_ptr<CPDSVCardRecord> owned(record);
  if (record == nullptr)
    return;
  // Only a number this engine handed out names a drop; anything else is not ours to act on.
  CUIntArray *found = nullptr;
  if (!m_vcardDrops.Lookup(record->m_hFileTransfer, found))
    return;
  // Taking the entry out makes the drop single-use: a second answer with the same number fails the
  // lookup above. From here on this method owns the id array.
  m_vcardDrops.RemoveKey(record->m_hFileTransfer);
  std::unique_ptr<CUIntArray> ids(found);
  switch (int(record->m_eResult)) {
  case 0: { // SUCCESS
    auto *action = new (std::nothrow) CUserAction;
    if (action == nullptr)
      return;
    // Type 7 is the send-files command in dispatchUserAction, with the vCard as its only file.
    action->m_nType = 7;
    action->m_files.Add(GSI_narrow(record->m_wszFileName));
    for (INT_PTR i = 0; i < ids->GetSize(); ++i) {
      UINT id = ids->GetAt(i);
      LUM_MMS_TUserInfo info{};
      if (m_pGSI == nullptr || !m_pGSI->getRemoteUserInfo(id, info))
        continue;
      // Only online and idle users get the file. Dropped on three users of whom one is away, it
      // goes to the other two.
      if (info.eStatus != LUM_MMS_EUserStatus_ONLINE && info.eStatus != LUM_MMS_EUserStatus_IDLE)
        continue;
      CUserInfo user;
      user.m_nUserId = int(ids->GetAt(i));
      user.m_strName = getUserDisplayName(user.m_nUserId);
      selectUserIcons(info.eStatus, info.eDeviceType, info.eSecurityStatus, user.m_nDeviceImage,
                      user.m_nStatusOverlayImage, user.m_nThirdImage, user.m_nFourthImage, user.m_nFlags);
      action->m_users.AddTail(user);
    }
    // With nobody left the action is freed here; otherwise performUserAction takes it over, and it
    // must not be touched after that call.
    if (action->m_users.IsEmpty())
      delete action;
    else
      performUserAction(action);
    return;
  }
  case 7: // CONTACT_LOOKUP_FAILED
    showEngineBox(m_pMainWnd, engineString(IDS_VCARD_NO_CONTACT), engineString(IDS_VCARD_ERROR_CAPTION),
                  MB_OK | MB_ICONWARNING);
    return;
  case 5: // INVALID_RAW_CONTACT_DATA
    showEngineBox(m_pMainWnd, engineString(IDS_VCARD_UNSUPPORTED), engineString(IDS_VCARD_UNSUPPORTED_CAPTION),
                  MB_OK | MB_ICONWARNING);
    return;
  default:
    showEngineBox(m_pMainWnd, engineString(IDS_VCARD_FAILED), engineString(IDS_VCARD_ERROR_CAPTION),
                  MB_OK | MB_ICONWARNING);
    return;
  }
}

void CAppEngine::openCalendar(const CUserInfoList &users) {
  // These defaults stand only when there are no preferences to read from.
  int x = 0, y = 0, width = 400, height = 300;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getCALWndPos(x, y);
    m_pPreferences->getCALWndSize(width, height);
  }
  CList<UINT, UINT> ids;
  userIdsFromList(users, ids);
  if (m_pCalendarMgr == nullptr)
    return;
  // A null window means nothing was opened, so nothing is entered in the open-window list that
  // closeCalendarWindow later clears.
  CWnd *window = m_pCalendarMgr->openCalendar(users, ids, x, y, width, height);
  if (window != nullptr)
    addOpenWindow(engineString(IDS_WINDOW_CALENDAR), window->GetSafeHwnd());
}

bool CAppEngine::isCalendarInstalled() { return m_pGSI != nullptr && m_pGSI->isCalendarInstalled(); }

void CAppEngine::closeCalendarWindow(HWND window, int x, int y, int width, int height) {
  removeOpenWindow(window);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setCALWndPos(x, y);
    m_pPreferences->setCALWndSize(width, height);
  }
}

void CAppEngine::addUsersToCalendarSession(const CUserInfoList &users) {
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  userIdsFromList(users, ids);
  m_pGSI->addUsersToCalendarSession(ids);
}

void CAppEngine::showFreeBusy(const SYSTEMTIME &start, const SYSTEMTIME &end, int flag) {
  if (m_pCalendarMgr != nullptr)
    m_pCalendarMgr->forwardToCalendar(start, end, flag);
}
