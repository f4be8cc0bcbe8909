// The appointment editor of the calendar window.
#include "CfrmNewAppointment.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CalendarText.h"
#include "CfrmCalendar.h"
#include "CTabCtrlEx.h"
#include "GSI_Text.h"
#include "NEB_CCalendarCtrl.h"
#include "NEB_TimeFunctions.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace {
// The inverse of ticksOf: the low 32 bits go in first and the high 32 bits second, the two halves
// of a FILETIME. keepDuration uses the pair to do plain integer arithmetic across day and month
// ends.
SYSTEMTIME fromTicks(ULONGLONG ticks) {
  SYSTEMTIME st{};
  FileTimePartsToSystemTime(DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32), &st);
  return st;
}

ULONGLONG ticksOf(const SYSTEMTIME &st) { return systemTimeToUInt64(&st); }

// The date of one record with the time of day of another.
SYSTEMTIME dateWithTime(const SYSTEMTIME &date, const SYSTEMTIME &time) {
  SYSTEMTIME out = date;
  out.wHour = time.wHour;
  out.wMinute = time.wMinute;
  out.wSecond = time.wSecond;
  out.wMilliseconds = time.wMilliseconds;
  normalizeSystemTime(&out);
  return out;
}

bool sameDate(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// The first `limit` characters of UTF-8 text; a character is never split.
CString firstCharacters(const CString &text, int limit) {
  const std::string bytes = static_cast<LPCTSTR>(text);
  int characters = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character, so only lead bytes are counted. With a
    // limit of 2, "aéb" is the bytes 61 C3 A9 62: the count reaches 2 at C3, A9 is skipped, and
    // the cut falls before 62, which leaves "aé" whole.
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
      continue;
    if (characters++ == limit)
      return CString(bytes.substr(0, i).c_str());
  }
  return text;
}

// Indexed by the selection of the show-as list, so the order must match the strings fillLists
// adds: tentative, busy, out of office.
const int kShowAsStatus[] = {NEB_PDS_EAppointmentStatus_TENTATIVE, NEB_PDS_EAppointmentStatus_BUSY,
                             NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE};
// Shared by fillLists and leadTimeOf, which keeps the first five entries and their minutes in
// step. A change in length also shifts the fixed index ranges in leadTimeOf.
const long kFirstLeadTimes[] = {0, 5, 10, 15, 30};
} // namespace

CfrmNewAppointment::CfrmNewAppointment(CfrmCalendar *calendar, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi)
    : m_pCalendar(calendar), m_pScheme(scheme), m_pEngine(engine), m_pGSI(gsi) {}

BOOL CfrmNewAppointment::create(CWnd *parent) { return CDialog::Create(IDD, parent); }

// Turns a position in the lead time list into minutes, and so relies on the order in which
// fillLists adds the entries. Index 5 gives 5 * 60 - 240 = 60, one hour, and index 16 gives 720,
// the half day. One day and two days follow at 17 and 18. No selection (-1) or an index past the
// end gives 0.
long CfrmNewAppointment::leadTimeOf(int index) {
  if (index >= 0 && index < 5)
    return kFirstLeadTimes[index];
  if (index >= 5 && index <= 16)
    return long(index) * 60 - 240;
  if (index == 17)
    return 1440;
  if (index == 18)
    return 2880;
  return 0;
}

CString CfrmNewAppointment::timePicture() {
  TCHAR clock[8] = {}, separator[8] = {};
  ::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ITIME, clock, 7);
  ::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 7);
  // An empty separator, also the result when the locale query fails, falls back to a colon.
  const CString sep = separator[0] != 0 ? CString(separator) : CString(TEXT(":"));
  // LOCALE_ITIME is "1" for a 24-hour clock, giving a picture such as H:mm. Other values get the
  // 12-hour picture with the AM/PM mark.
  return clock[0] == '1' ? TEXT("H") + sep + TEXT("mm") : TEXT("h") + sep + TEXT("mm tt");
}

BOOL CfrmNewAppointment::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(ID_SUBJECT, EM_LIMITTEXT, SUBJECT_LIMIT);
  SendDlgItemMessage(ID_LOCATION, EM_LIMITTEXT, SUBJECT_LIMIT);
  SendDlgItemMessage(ID_NOTE, EM_LIMITTEXT, NOTE_LIMIT);
  // The lists must be filled before resetForm runs, because it selects their default entries by
  // index.
  fillLists();
  const CString picture = timePicture();
  for (int id : {ID_START_TIME, ID_END_TIME})
    SendDlgItemMessage(id, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(picture)));
  replaceDateButton(m_startDateButton, ID_START_DATE_BUTTON);
  replaceDateButton(m_endDateButton, ID_END_DATE_BUTTON);
  resetForm();
  return TRUE;
}

void CfrmNewAppointment::fillLists() {
  // While this flag is set, OnCommand and OnNotify pass messages straight to the base class, so
  // filling a control does not count as an edit by the user and does not enable Save.
  m_bFilling = true;
  for (UINT id : {IDS_CAL_STATUS_TENTATIVE, IDS_CAL_STATUS_BUSY, IDS_CAL_STATUS_OUT_OF_OFFICE})
    SendDlgItemMessage(ID_SHOW_AS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(calendarText(id))));
  std::vector<CString> leads;
  for (long minutes : kFirstLeadTimes)
    leads.push_back(calendarFormat(IDS_CAL_MINUTES, {calendarNumber(minutes)}));
  leads.push_back(calendarText(IDS_CAL_ONE_HOUR));
  for (int hours = 2; hours <= 11; ++hours)
    leads.push_back(calendarFormat(IDS_CAL_HOURS, {calendarNumber(hours)}));
  for (UINT id : {IDS_CAL_HALF_DAY, IDS_CAL_ONE_DAY, IDS_CAL_TWO_DAYS})
    leads.push_back(calendarText(id));
  for (const CString &lead : leads)
    SendDlgItemMessage(ID_LEAD_TIME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(lead)));
  m_bFilling = false;
}

// Swaps the template's placeholder for an NEB_CXPButton with the same rectangle and control id, so
// the clicks still reach the cases in OnCommand. Without a placeholder no button is made.
void CfrmNewAppointment::replaceDateButton(NEB_CXPButton &button, int id) {
  CWnd *placeholder = GetDlgItem(id);
  if (placeholder == nullptr)
    return;
  CRect place;
  placeholder->GetWindowRect(&place);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(static_cast<RECT *>(&place)), 2);
  // The neighbour has to be read before the placeholder is destroyed. Dialog tab order follows the
  // sibling order, so the new button is put back behind the same control; if the placeholder was
  // first, there is no neighbour and the button stays where Create put it.
  HWND before = ::GetWindow(placeholder->GetSafeHwnd(), GW_HWNDPREV);
  placeholder->DestroyWindow();
  button.Create(TEXT(""), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON | BS_CENTER, place, this, UINT(id));
  if (before != nullptr)
    ::SetWindowPos(button.GetSafeHwnd(), before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (m_pScheme != nullptr)
    button.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("Calendar.ico"))));
}

// ---- the times ----

void CfrmNewAppointment::setDefaultTimes(const SYSTEMTIME &now) {
  // Minutes to the next half hour, never zero: 10:10 moves 20 to 10:30, 10:45 moves 15 to 11:00,
  // and 10:30 exactly moves a full 30 to 11:00.
  const int forward = now.wMinute < 30 ? 30 - now.wMinute : 60 - now.wMinute;
  SYSTEMTIME start = now;
  start.wMilliseconds = 0;
  addToSystemTime(&start, 0, 0, forward, 0);
  SYSTEMTIME end = start;
  addToSystemTime(&end, 0, 1, 0, 0);
  // Both members of a pair hold the same full date and time once a change is complete. They differ
  // only inside pickDate, where the date member is already new and the time member still holds the
  // old value.
  m_startTime = m_startDate = start;
  m_endTime = m_endDate = end;
  showTimes();
}

// Takes the times as given, without ordering them. Unlike setDefaultTimes it counts as an edit and
// enables Save.
void CfrmNewAppointment::setTimes(const SYSTEMTIME &start, const SYSTEMTIME &end) {
  m_startTime = m_startDate = start;
  m_endTime = m_endDate = end;
  showTimes();
  enableSave();
}

// The date combo box serves as a display: it is emptied and given the one formatted date, which is
// then selected. New dates come from pickDate.
void CfrmNewAppointment::showStart() {
  m_bFilling = true;
  SendDlgItemMessage(ID_START_DATE, CB_RESETCONTENT);
  const CString date = calendarShortDate(m_startDate);
  SendDlgItemMessage(ID_START_DATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(date)));
  SendDlgItemMessage(ID_START_DATE, CB_SETCURSEL, 0);
  SendDlgItemMessage(ID_START_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_startTime));
  m_bFilling = false;
}

void CfrmNewAppointment::showEnd() {
  m_bFilling = true;
  SendDlgItemMessage(ID_END_DATE, CB_RESETCONTENT);
  const CString date = calendarShortDate(m_endDate);
  SendDlgItemMessage(ID_END_DATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(date)));
  SendDlgItemMessage(ID_END_DATE, CB_SETCURSEL, 0);
  SendDlgItemMessage(ID_END_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_endTime));
  m_bFilling = false;
}

void CfrmNewAppointment::showTimes() {
  showStart();
  showEnd();
}

void CfrmNewAppointment::readControls(SYSTEMTIME &start, SYSTEMTIME &end) const {
  // The clocks start from the stored times, so a control that fills nothing in leaves the last
  // known time.
  SYSTEMTIME startClock = m_startTime, endClock = m_endTime;
  SendDlgItemMessage(ID_START_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&startClock));
  SendDlgItemMessage(ID_END_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&endClock));
  // The time controls supply only the time of day. Whatever date they carry is dropped in favour
  // of the stored date.
  start = dateWithTime(m_startDate, startClock);
  end = dateWithTime(m_endDate, endClock);
}

// The start moved: the end follows so that the appointment keeps its length.
void CfrmNewAppointment::keepDuration() {
  // Must be taken before the members are overwritten, as they still hold the old start and end. If
  // 10:00 to 11:00 has its start moved to 14:30, the one hour is added to the new start and the
  // end becomes 15:30. The end read from the controls is not used.
  const LONGLONG duration = LONGLONG(ticksOf(m_endTime)) - LONGLONG(ticksOf(m_startTime));
  SYSTEMTIME start{}, end{};
  readControls(start, end);
  m_startTime = m_startDate = start;
  m_endTime = m_endDate = fromTicks(ULONGLONG(LONGLONG(ticksOf(start)) + duration));
  showTimes();
}

// An end before the start on the start's date means the next day; on another date it pulls the
// start back to it.
void CfrmNewAppointment::adjustEnd() {
  SYSTEMTIME start{}, end{};
  readControls(start, end);
  if (sameDate(start, end)) {
    // With a start at 22:00, an end of 01:00 becomes 01:00 on the following day. An equal hour and
    // minute is left alone.
    if (end.wHour < start.wHour || (end.wHour == start.wHour && end.wMinute < start.wMinute))
      addToSystemTime(&end, 1, 0, 0, 0);
  } else if (ticksOf(end) < ticksOf(start)) {
    start = end;
  }
  m_startTime = m_startDate = start;
  m_endTime = m_endDate = end;
  showTimes();
}

void CfrmNewAppointment::pickDate(bool start) {
  CRect list;
  GetDlgItem(start ? ID_START_DATE : ID_END_DATE)->GetWindowRect(&list);
  CC_POPUPINFO info{};
  info.date = start ? m_startTime : m_endTime;
  info.font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  info.style = WS_POPUP | WS_BORDER;
  info.x = list.left;
  info.y = list.bottom;
  info.owner = m_hWnd;
  NEB_CCalendarCtrl picker(info);
  // A result other than 1 leaves the times as they were. The dialog window may also be gone when
  // the picker returns, so its handle is tested before any control is used.
  if (picker.createControl() != 1 || !::IsWindow(m_hWnd))
    return;
  SYSTEMTIME picked{};
  picker.getSelection(&picked);
  if (start) {
    // Only the date member changes here. m_startTime must keep the old start, since keepDuration
    // measures the length from it.
    m_startDate = dateWithTime(picked, m_startDate);
    keepDuration();
  } else {
    m_endDate = dateWithTime(picked, m_endDate);
    SYSTEMTIME from{}, to{};
    readControls(from, to);
    // There is no next-day rule for a picked date, unlike in adjustEnd. For Monday 22:00 to
    // Tuesday 01:00, picking Monday as the end puts both start and end at Monday 01:00.
    if (ticksOf(to) < ticksOf(from))
      from = to;
    m_startTime = m_startDate = from;
    m_endTime = m_endDate = to;
    showTimes();
  }
  enableSave();
}

// ---- the form ----

void CfrmNewAppointment::enableSave() {
  if (CWnd *save = GetDlgItem(ID_SAVE))
    save->EnableWindow(TRUE);
}

// Changes only the button's caption; save takes the same path in both cases.
void CfrmNewAppointment::setSingleUser(bool single) {
  SetDlgItemText(ID_SAVE, calendarText(single ? IDS_CAL_SAVE : IDS_CAL_SEND));
}

void CfrmNewAppointment::resetForm() {
  // Setting the text of an edit control can raise EN_CHANGE, which would enable Save on a form
  // nobody has touched.
  m_bFilling = true;
  SendDlgItemMessage(ID_SHOW_AS, CB_SETCURSEL, DEFAULT_SHOW_AS_INDEX);
  SendDlgItemMessage(ID_LEAD_TIME, CB_SETCURSEL, DEFAULT_LEAD_INDEX);
  ::CheckDlgButton(m_hWnd, ID_REMINDER, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, ID_ALL_DAY, BST_UNCHECKED);
  // Setting a check box from code sends no click, so what OnCommand does for the all-day and
  // reminder boxes is repeated here by hand.
  for (int id : {ID_START_TIME, ID_END_TIME})
    GetDlgItem(id)->ShowWindow(SW_SHOW);
  GetDlgItem(ID_LEAD_TIME)->EnableWindow(TRUE);
  for (int id : {ID_SUBJECT, ID_LOCATION, ID_NOTE})
    SetDlgItemText(id, TEXT(""));
  m_bFilling = false;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // This comes after the guarded part because showStart and showEnd set and clear m_bFilling
  // themselves; the flag does not nest.
  setDefaultTimes(now);
}

CString CfrmNewAppointment::controlText(int id, int limit) const {
  CString text;
  GetDlgItemText(id, text);
  // EM_LIMITTEXT restrains typing but not text set by code, so the limit is applied again here, in
  // whole characters.
  return firstCharacters(text, limit);
}

// ---- saving ----

bool CfrmNewAppointment::buildRequest(NEB_PDS_TMeetingRequest &request, SYSTEMTIME &start, SYSTEMTIME &end) {
  // On success start and end come back in UTC, the same values as in the request. On false the
  // request is only partly filled and the caller must drop it.
  request = NEB_PDS_TMeetingRequest{};
  const CString subject = controlText(ID_SUBJECT, SUBJECT_LIMIT);
  calendarCopyField(request.wszSubject, 266, subject);
  calendarCopyField(request.wszLocation, 266, controlText(ID_LOCATION, SUBJECT_LIMIT));
  const bool reminder = ::IsDlgButtonChecked(m_hWnd, ID_REMINDER) == BST_CHECKED;
  request.bReminderOn = reminder ? 1 : 0;
  request.lLeadTimeMins = reminder ? leadTimeOf(int(SendDlgItemMessage(ID_LEAD_TIME, CB_GETCURSEL))) : 0;
  const bool allDay = ::IsDlgButtonChecked(m_hWnd, ID_ALL_DAY) == BST_CHECKED;
  request.eAppType = allDay ? NEB_PDS_EAppointmentType_ALLDAY : NEB_PDS_EAppointmentType_NORMAL;
  const int shownAs = int(SendDlgItemMessage(ID_SHOW_AS, CB_GETCURSEL));
  // An empty selection gives -1 and falls to FREE, which has no entry of its own in the list.
  request.eAppStatus = shownAs >= 0 && shownAs < 3 ? NEB_PDS_EAppointmentStatus(kShowAsStatus[shownAs])
                                                   : NEB_PDS_EAppointmentStatus_FREE;
  readControls(start, end);
  // An all-day appointment runs from local midnight to the midnight after its last day: 5 May to 5
  // May is sent as 5 May 00:00 to 6 May 00:00. This must precede the UTC conversion, or the days
  // would be cut at UTC midnight.
  if (allDay) {
    for (SYSTEMTIME *day : {&start, &end})
      day->wHour = day->wMinute = day->wSecond = day->wMilliseconds = 0;
    addToSystemTime(&end, 1, 0, 0, 0);
  }
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // Both sides are local time here, so the test has to come before the conversion. An all-day
  // appointment for today starts at midnight and therefore also brings up the question.
  if (reminder && ticksOf(start) < ticksOf(now)) {
    // Any answer but Yes stops the save with the form intact and the focus on the lead time. Yes
    // goes on with the reminder turned off.
    if (MessageBox(calendarFormat(IDS_CAL_REMINDER_PASSED, {subject}), calendarAppName(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      GotoDlgCtrl(GetDlgItem(ID_LEAD_TIME));
      return false;
    }
    request.bReminderOn = 0;
    request.lLeadTimeMins = 0;
  }
  localToUtcSystemTime(&start);
  localToUtcSystemTime(&end);
  request.stStarts = start;
  request.stEnds = end;
  return true;
}

void CfrmNewAppointment::save() {
  NEB_PDS_TMeetingRequest request{};
  SYSTEMTIME start{}, end{};
  if (!buildRequest(request, start, end))
    return;
  // The note goes as a copy of its own, cut on a whole character, the terminator inside.
  const std::u16string note = GSI_wide(controlText(ID_NOTE, NOTE_LIMIT));
  std::vector<WCHAR> noteCopy(note.size() + 1, 0);
  GSI_copyShown(reinterpret_cast<const WCHAR *>(note.c_str()), noteCopy.data(), noteCopy.size());
  // The request holds a bare pointer into noteCopy, so the vector must live unchanged until
  // sendMeetingRequest returns.
  request.wszNote = noteCopy.data();
  CList<UINT, UINT> doNotDisturb;
  // Without a CGSI object the save counts as a failed send.
  const bool sent = m_pGSI != nullptr && m_pGSI->sendMeetingRequest(request, doNotDisturb);
  // A failed send keeps what the user typed and draws nothing that was not sent.
  if (sent) {
    if (m_pCalendar != nullptr)
      m_pCalendar->addMeetingToViews(start, end, request.eAppStatus, true);
    // Save goes grey until the next edit. resetForm does not turn it on again, since its changes
    // are made under m_bFilling and setDefaultTimes leaves the button alone.
    GetDlgItem(ID_SAVE)->EnableWindow(FALSE);
    resetForm();
  }
  tellOutcome(sent);
}

void CfrmNewAppointment::tellOutcome(bool sent) {
  if (!sent) {
    MessageBox(calendarText(IDS_CAL_SEND_FAILED), calendarAppName(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const bool several = m_pCalendar != nullptr && m_pCalendar->hasSeveralUsers();
  MessageBox(calendarText(several ? IDS_CAL_SENT_TO_ALL : IDS_CAL_SENT_TO_YOU), calendarAppName(), MB_OK);
}

// ---- messages ----

BOOL CfrmNewAppointment::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (m_bFilling)
    return CDialog::OnCommand(wParam, lParam);
  if (code == BN_CLICKED) {
    switch (id) {
    case ID_ALL_DAY: {
      // Only the time controls are hidden. Their values stay, so clearing the box brings the old
      // times back; buildRequest drops them while it is checked.
      const int show = ::IsDlgButtonChecked(m_hWnd, ID_ALL_DAY) == BST_CHECKED ? SW_HIDE : SW_SHOW;
      GetDlgItem(ID_START_TIME)->ShowWindow(show);
      GetDlgItem(ID_END_TIME)->ShowWindow(show);
      enableSave();
      return TRUE;
    }
    case ID_REMINDER:
      GetDlgItem(ID_LEAD_TIME)->EnableWindow(::IsDlgButtonChecked(m_hWnd, ID_REMINDER) == BST_CHECKED);
      enableSave();
      return TRUE;
    case ID_SAVE:
      save();
      return TRUE;
    case ID_START_DATE_BUTTON:
      pickDate(true);
      return TRUE;
    case ID_END_DATE_BUTTON:
      pickDate(false);
      return TRUE;
    default:
      break;
    }
  }
  // The date combo boxes are left out because they hold a single entry; date changes enable Save
  // through pickDate.
  const bool edited = (code == EN_CHANGE && (id == ID_SUBJECT || id == ID_LOCATION || id == ID_NOTE)) ||
                      (code == CBN_SELCHANGE && (id == ID_LEAD_TIME || id == ID_SHOW_AS));
  if (edited)
    enableSave();
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CfrmNewAppointment::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  // A notice caused by showStart or showEnd is ignored, otherwise writing the times back could
  // start another adjustment.
  if (header != nullptr && header->code == DTN_DATETIMECHANGE && !m_bFilling) {
    if (header->idFrom == ID_START_TIME)
      keepDuration();
    else if (header->idFrom == ID_END_TIME)
      adjustEnd();
    enableSave();
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CfrmNewAppointment::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // For this message wParam is the device context. The children must be excluded before the base
  // class erases the background through it.
  if (message == WM_ERASEBKGND)
    excludeVisibleChildren(m_hWnd, reinterpret_cast<HDC>(wParam));
  return CDialog::DefWindowProc(message, wParam, lParam);
}
