// The calendar pane's session with the calendar service: opening, the login's result, the
// free/busy query and its entries, the answers and refusals, the users the selection page adds
// and removes, a sent appointment, the status text and Close.
#include "CCECalendarSharingWnd.h"

#include "CCEUserDirectory.h"
#include "CEEventRecords.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"
#include "NEB_CTextFormat.h"

#include <algorithm>
#include <memory>

namespace {

const unsigned int kLocalCalendar = CCEUserDirectory::kLocalUser;
const UINT kCalendarCloseId = 1018;

UINT refusalText(NEB_PDS_ERequestFailedReason reason) {
  switch (reason) {
  case NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS: return IDS_CE_CALENDAR_NO_PERMISSION;
  case NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED: return IDS_CE_CALENDAR_DISABLED;
  case NEB_PDS_ERequestFailedReason_PIM_FAILED: return IDS_CE_CALENDAR_PIM_FAILED;
  default: return IDS_CE_CALENDAR_REQUEST_FAILED;
  }
}

} // namespace

// -- opening and closing

void CCECalendarSharingWnd::openForUsers(const CDWordArray &users, int mode) {
  m_userPage.setUsers(users);
  m_dayView.reset();
  m_appointmentPage.reset();
  applyMode(mode);
  startSession();
  updateStatus();
  updateEntryCount();
}

void CCECalendarSharingWnd::startSession() {
  endQuery();
  if (m_bStarted) return;
  m_bStarted = true;
  m_bLoggedIn = false;
  CDWordArray users;
  m_userPage.getUsers(users);
  std::vector<unsigned int> handles(users.GetData(), users.GetData() + users.GetSize());
  if (m_pCalendar != nullptr) m_pCalendar->startNewCalendarSession(short(handles.size()), handles.data());
}

void CCECalendarSharingWnd::closeSession() {
  endQuery();
  if (m_bStarted) {
    m_bLoggedIn = false;
    m_bStarted = false;
    if (m_pCalendar != nullptr) m_pCalendar->closeCalendarSession();
  }
  updateStatus();
}

void CCECalendarSharingWnd::onClose() {
  closeSession();
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(WM_CALENDARDIALOGREPLY, kCalendarCloseId, 0);
}

// A result that comes with no session open belongs to none the pane started: it changes nothing.
void CCECalendarSharingWnd::onStartSessionResult(WPARAM record) {
  std::unique_ptr<CEPdsStartSessionRecord> result(reinterpret_cast<CEPdsStartSessionRecord *>(record));
  if (!result || !m_bStarted) return;
  if (result->eResult == NEB_PDS_EStartSessionResult_LOGIN_FAILED) {
    m_bLoggedIn = false;
    updateStatus();
    ShowMessageBox(this, LoadedString(IDS_CE_CALENDAR_LOGIN_FAILED), LoadedString(IDS_CE_CALENDAR_SHARING),
                   MB_ICONEXCLAMATION);
    onClose();
    return;
  }
  // the calendar not found is no reason to stop: the peers can still answer
  m_bLoggedIn = true;
  runQuery();
}

// -- the query

void CCECalendarSharingWnd::endQuery() {
  m_bQueryActive = false;
  m_entries.clear();
}

// The shown week asked of every listed user and the local calendar; each of them pending until
// its answer comes.
void CCECalendarSharingWnd::runQuery() {
  endQuery();
  if (!m_bLoggedIn) return;
  SYSTEMTIME start{}, end{};
  m_dayView.getRange(&start, &end);
  if (m_pCalendar != nullptr) m_pCalendar->requestFreeBusyTime(start, end);
  CDWordArray users;
  m_userPage.getUsers(users);
  for (INT_PTR i = 0; i < users.GetSize(); ++i) {
    addEntry(unsigned(users[i]));
    m_userPage.setPending(unsigned(users[i]), CCECalendarUserSelectDlg::PendingSet);
  }
  addEntry(kLocalCalendar);
  m_bQueryActive = true;
  updateStatus();
  updateEntryCount();
}

CCECalendarQueryEntry *CCECalendarSharingWnd::findEntry(unsigned int hUser) {
  auto found = std::find_if(m_entries.begin(), m_entries.end(),
                            [hUser](const CCECalendarQueryEntry &entry) { return entry.hUser == hUser; });
  return found != m_entries.end() ? &*found : nullptr;
}

const CCECalendarQueryEntry *CCECalendarSharingWnd::findEntry(unsigned int hUser) const {
  return const_cast<CCECalendarSharingWnd *>(this)->findEntry(hUser);
}

void CCECalendarSharingWnd::addEntry(unsigned int hUser) { m_entries.push_back(CCECalendarQueryEntry{hUser, false}); }

// Only the answer of a calendar the running query asked for counts and shows: one that comes
// unasked, or after its user left the query, changes nothing.
void CCECalendarSharingWnd::onQueryReply(WPARAM record) {
  std::unique_ptr<CEPdsQueryReplyRecord> reply(reinterpret_cast<CEPdsQueryReplyRecord *>(record));
  if (!reply || !m_bQueryActive || findEntry(reply->hPeer) == nullptr) return;
  for (CCECalendarQueryEntry &entry : m_entries)
    if (entry.hUser == reply->hPeer) entry.bReplied = true;
  m_userPage.setPending(reply->hPeer, CCECalendarUserSelectDlg::PendingCleared);
  for (const NEB_PDS_TAppInfo &appointment : reply->pAppts) m_dayView.addAppointment(reply->hPeer, appointment);
  updateStatus();
}

// A refusal of a calendar the running query asked for is told, and its user leaves the
// selection; the failure to read a single appointment is the frame's notice, not the pane's.
void CCECalendarSharingWnd::onRequestFailed(WPARAM record) {
  std::unique_ptr<CEPdsRequestFailedRecord> refusal(reinterpret_cast<CEPdsRequestFailedRecord *>(record));
  if (!refusal || !m_bQueryActive || refusal->eReason == NEB_PDS_ERequestFailedReason_GETAPP_FAILED) return;
  if (findEntry(refusal->hPeer) == nullptr) return;
  const unsigned int hPeer = refusal->hPeer;
  CString text;
  text.Format(LoadedString(refusalText(refusal->eReason)),
              static_cast<LPCTSTR>(toMarkupText(CCEUserDirectory::instance().getDisplayName(hPeer), 0)));
  ShowMessageBox(this, text, LoadedString(IDS_CE_CALENDAR_SHARING), MB_ICONINFORMATION);
  if (::IsWindow(m_hWnd)) m_userPage.removeUser(hPeer);
}

// -- the selection page's users

void CCECalendarSharingWnd::onUserAdded(unsigned int hUser) {
  if (m_bStarted && m_pCalendar != nullptr) m_pCalendar->addUsersToCalendarSession(1, &hUser);
  if (!m_bQueryActive || findEntry(hUser) != nullptr) return;
  addEntry(hUser);
  m_userPage.setPending(hUser, CCECalendarUserSelectDlg::PendingSet);
  updateStatus();
  updateEntryCount();
}

void CCECalendarSharingWnd::onUserRemoved(unsigned int hUser) {
  m_dayView.removeUser(hUser);
  if (m_bStarted && m_pCalendar != nullptr) m_pCalendar->removeUsersFromCalendarSession(1, &hUser);
  if (m_bQueryActive)
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [hUser](const CCECalendarQueryEntry &entry) { return entry.hUser == hUser; }),
                    m_entries.end());
  updateStatus();
  updateEntryCount();
}

int CCECalendarSharingWnd::userStatus(unsigned int hUser) const {
  const CCECalendarQueryEntry *entry = findEntry(hUser);
  return m_bQueryActive && entry != nullptr && !entry->bReplied ? CCECalendarUserSelectDlg::PendingSet
                                                                 : CCECalendarUserSelectDlg::PendingCleared;
}

// -- the view and the appointment page

void CCECalendarSharingWnd::onNewSelection() {
  SYSTEMTIME start{}, end{};
  if (m_dayView.getSelection(&start, &end)) m_appointmentPage.setTimes(start, end);
}

// The sent appointment shows at once: in the local calendar with its status, for every peer
// it went to as tentative until that peer answers the next query; do-not-disturb users were
// left out of the request.
void CCECalendarSharingWnd::onAppointmentSent(WPARAM record) {
  std::unique_ptr<NEB_PDS_TAppInfo> sent(reinterpret_cast<NEB_PDS_TAppInfo *>(record));
  m_appointmentPage.reset();
  if (!sent) return;
  for (const CCECalendarQueryEntry &entry : m_entries) {
    if (entry.hUser == kLocalCalendar) {
      m_dayView.addAppointment(entry.hUser, *sent);
      continue;
    }
    LUM_MMS_TUserInfo info{};
    if (!CCEUserDirectory::instance().getUserInfo(entry.hUser, &info) || info.eStatus == LUM_MMS_EUserStatus_DND)
      continue;
    NEB_PDS_TAppInfo tentative = *sent;
    tentative.status = NEB_PDS_EAppointmentStatus_TENTATIVE;
    m_dayView.addAppointment(entry.hUser, tentative);
  }
}

// -- the status text and the entry count

CString CCECalendarSharingWnd::statusText() const {
  if (m_bStarted && !m_bLoggedIn) return LoadedString(IDS_CE_CALENDAR_LOGGING_IN);
  if (!m_bQueryActive) return CString();
  const auto replied = std::count_if(m_entries.begin(), m_entries.end(),
                                     [](const CCECalendarQueryEntry &entry) { return entry.bReplied; });
  CString text;
  text.Format(LoadedString(IDS_CE_CALENDAR_RECEIVED), int(replied), int(m_entries.size()));
  return text;
}

void CCECalendarSharingWnd::updateStatus() {
  if (::IsWindow(m_status.m_hWnd)) m_status.SetWindowText(statusText());
}

void CCECalendarSharingWnd::updateEntryCount() {
  const int count = int(m_entries.size());
  m_dayView.setEntryCount(count);
  m_appointmentPage.setEntryCount(count);
}

// -- the calendar's messages

bool CCECalendarSharingWnd::handleCalendarMessage(UINT message, WPARAM wParam, LPARAM, LRESULT &result) {
  result = 0;
  if (message == WM_PDS_STARTSESSIONRESULT) onStartSessionResult(wParam);
  else if (message == WM_PDS_QUERYREPLY) onQueryReply(wParam);
  else if (message == WM_PDS_REQUESTFAILED) onRequestFailed(wParam);
  else if (message == WM_CAL_NEWWEEKRANGE) runQuery();
  else if (message == WM_CAL_NEWSELECTION) onNewSelection();
  else if (message == WM_CAL_DBLCLICKSLOT) applyMode(EMode_Appointment);
  else if (message == WM_CAL_USERADDED) onUserAdded(unsigned(wParam));
  else if (message == WM_CAL_USERREMOVED) onUserRemoved(unsigned(wParam));
  else if (message == WM_CAL_USERSTATUS) result = userStatus(unsigned(wParam));
  else if (message == WM_CAL_APPTREQUESTSENT) onAppointmentSent(wParam);
  else return false;
  return true;
}
