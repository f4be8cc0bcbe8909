// Save or Send of the new appointment page: the reminder question for a past start, the
// request built from copies of the page's times (a failed send leaves the page as it was, so a
// retry of an all-day appointment does not move its end again), the calendar service's call and
// the boxes that report it.
#include "CCENewAppointmentDlg.h"

#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"
#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"

#include <objbase.h>

#include <algorithm>

namespace {

// The text in a fixed field of the request: as many UTF-16 units as fit before its terminator,
// never half of a surrogate pair.
template <size_t N> void apptCopyField(WCHAR (&field)[N], const CString &text) {
  int units = std::min(text.GetLength(), int(N) - 1);
  if (units > 0 && units < text.GetLength() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  std::copy(static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(text) + units, field);
  field[units] = 0;
}

void apptStartOfDay(SYSTEMTIME &time) { time.wHour = time.wMinute = time.wSecond = time.wMilliseconds = 0; }

} // namespace

int CCENewAppointmentDlg::selectedValue(const CComboBox &list) const {
  const int index = list.GetCurSel();
  return index >= 0 ? int(list.GetItemData(index)) : 0;
}

void CCENewAppointmentDlg::send() {
  if (!confirmPastReminder()) return;
  NEB_PDS_TMeetingRequest request{};
  CString note;
  fillRequest(request, note);
  if (FAILED(deliver(request))) {
    ShowMessageBox(this, LoadedString(IDS_CE_APPT_FAILED), LoadedString(IDS_CE_APPT_STATUS), MB_OK | MB_ICONERROR);
    return;
  }
  reportSent(request);
}

// A start in the past cannot be reminded of: the user may go on without the reminder or stop.
bool CCENewAppointmentDlg::confirmPastReminder() {
  const SYSTEMTIME now = localNow();
  if (!isChecked(m_chkReminder) || systemTimeToUInt64(&m_start) >= systemTimeToUInt64(&now)) return true;
  CString subject;
  m_subject.GetWindowText(subject);
  // the subject is the user's text, shown as it was typed
  const CString question = FormattedString(IDS_CE_APPT_PAST_REMINDER, toMarkupText(subject, 0));
  return ShowMessageBox(this, question, LoadedString(IDS_CE_APPT_STATUS), MB_YESNO | MB_ICONEXCLAMATION) != IDNO;
}

void CCENewAppointmentDlg::fillRequest(NEB_PDS_TMeetingRequest &request, CString &note) {
  CString text;
  m_subject.GetWindowText(text);
  apptCopyField(request.wszSubject, text);
  m_location.GetWindowText(text);
  apptCopyField(request.wszLocation, text);
  request.stStarts = m_start;
  request.stEnds = m_end;
  request.eAppType = NEB_PDS_EAppointmentType_NORMAL;
  if (isChecked(m_chkAllDay)) {
    request.eAppType = NEB_PDS_EAppointmentType_ALLDAY;
    apptStartOfDay(request.stStarts);
    apptStartOfDay(request.stEnds);
    addToSystemTime(&request.stEnds, 1, 0, 0, 0);
  }
  // each with the zone's bias of its own date (daylight or standard)
  localToUtcSystemTime(&request.stStarts);
  localToUtcSystemTime(&request.stEnds);
  request.bReminderOn = isChecked(m_chkReminder) ? 1 : 0;
  request.lLeadTimeMins = selectedValue(m_reminder);
  request.eAppStatus = NEB_PDS_EAppointmentStatus(selectedValue(m_showAs));
  request.nAttendees = 0;
  request.pAttendees = nullptr;
  note = m_strComment;
  request.wszNote = note.GetBuffer();
}

HRESULT CCENewAppointmentDlg::deliver(NEB_PDS_TMeetingRequest &request) {
  if (m_pCalendar == nullptr) return E_POINTER;
  short doNotDisturbCount = 0;
  unsigned int *doNotDisturb = nullptr;
  const HRESULT result = m_pCalendar->sendMeetingRequest(&request, &doNotDisturbCount, &doNotDisturb);
  if (doNotDisturb != nullptr) ::CoTaskMemFree(doNotDisturb);
  return result;
}

// The box first, then the pane hears of the appointment (and resets the page).
void CCENewAppointmentDlg::reportSent(const NEB_PDS_TMeetingRequest &request) {
  const UINT text = m_nEntryCount < 2 ? IDS_CE_APPT_SAVED : IDS_CE_APPT_SENT;
  ShowMessageBox(this, LoadedString(text), LoadedString(IDS_CE_APPT_STATUS), MB_OK | MB_ICONINFORMATION);
  CWnd *pane = GetParent();
  if (pane == nullptr || !::IsWindow(pane->m_hWnd)) return;
  auto *sent = new NEB_PDS_TAppInfo{request.stStarts, request.stEnds, request.eAppStatus};
  if (!pane->PostMessage(WM_CAL_APPTREQUESTSENT, WPARAM(sent), 0)) delete sent;
}
