// The new appointment page: its controls and their lists, the times with the end rule, the
// month calendar under the date buttons, All Day, the reminder, the comment and the layout.
// What Save or Send hands the calendar service is in CCENewAppointmentDlg_Send.cpp.
#include "CCENewAppointmentDlg.h"

#include "CCEAddCommentDlg.h"
#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEScrolling.h"
#include "CEResource.h"
#include "NEB_CCalendarCtrl.h"
#include "NEB_TimeFunctions.h"
#include "commctrl.h"
#include "sipapi.h"

#include <algorithm>

namespace {

const UINT kApptSubjectId = 1234, kApptLocationId = 1235, kApptStartDateId = 1236, kApptStartTimeId = 1237,
           kApptEndDateId = 1238, kApptEndTimeId = 1239, kApptAllDayId = 1240, kApptReminderId = 1241,
           kApptReminderListId = 1242, kApptShowAsId = 1243, kApptCommentId = 1247, kApptSendId = 1245;
const int kApptMargin = 5;
const int kApptRowHeight = 20;
const int kApptRowStep = 22;
const int kApptDropHeight = 110;
const int kApptLabelGap = 4;
// the fourth reminder (15 minutes) and the second show-time-as item (Busy)
const int kApptDefaultReminder = 3;
const int kApptDefaultShowAs = 1;

const UINT kApptLabelIds[] = {IDS_CE_APPT_SUBJECT, IDS_CE_APPT_LOCATION, IDS_CE_APPT_START_TIME,
                              IDS_CE_APPT_END_TIME, IDS_CE_APPT_SHOW_TIME_AS};
// Rows of the labels, in the order above; the show-time-as label stands in the sixth row.
const int kApptLabelRows[] = {0, 1, 2, 3, 6};
// Seven rows and the buttons below them.
const int kApptContentHeight = 2 * kApptMargin + 7 * kApptRowStep + kApptRowHeight;

CString apptLocaleText(LCTYPE type) {
  TCHAR text[96] = {};
  ::GetLocaleInfo(LOCALE_USER_DEFAULT, type, text, 95);
  return text;
}

bool apptIsPictureLetter(TCHAR c) { return (c >= TEXT('a') && c <= TEXT('z')) || (c >= TEXT('A') && c <= TEXT('Z')); }

CString apptNumberedText(UINT id, int number) {
  CString text;
  text.Format(LoadedString(id), number);
  return text;
}

} // namespace

CCENewAppointmentDlg::CCENewAppointmentDlg()
    : m_strDateFormat(apptLocaleText(LOCALE_SSHORTDATE)),
      m_strTimeFormat(withoutSeconds(apptLocaleText(LOCALE_STIMEFORMAT))) {
  for (UINT id : kApptLabelIds) m_labels.push_back(LoadedString(id));
}

CCENewAppointmentDlg::~CCENewAppointmentDlg() = default;

CString CCENewAppointmentDlg::withoutSeconds(const CString &picture) {
  CString kept;
  for (int i = 0; i < picture.GetLength(); ++i) {
    const TCHAR c = picture[i];
    const bool beforeSeconds = !apptIsPictureLetter(c) && i + 1 < picture.GetLength() && picture[i + 1] == TEXT('s');
    if (c == TEXT('s') || beforeSeconds) continue;
    kept += c;
  }
  return kept;
}

SYSTEMTIME CCENewAppointmentDlg::localNow() const {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return now;
}

BOOL CCENewAppointmentDlg::create(CWnd *pane, UINT id) {
  if (!CDialog::Create(IDD_CE_CALENDAR_NEW_APPOINTMENT, pane)) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWLP_ID, LONG_PTR(id));
  return TRUE;
}

BOOL CCENewAppointmentDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  createControls();
  reset();
  layout();
  return FALSE;
}

// -- controls

void CCENewAppointmentDlg::createControls() {
  ::InitCommonControls();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  m_subject.Create(TEXT("COMBOBOX"), TEXT(""), child | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                   RECT{0, 0, 100, kApptDropHeight}, this, kApptSubjectId);
  m_subject.SendMessage(CB_LIMITTEXT, WPARAM(kMaxFieldCharacters), 0);
  if (HWND field = ::GetWindow(m_subject.m_hWnd, GW_CHILD))
    ::SendMessage(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
  m_location.CreateEx(0, TEXT("EDIT"), TEXT(""), child | WS_BORDER | ES_AUTOHSCROLL, none, this, kApptLocationId);
  m_location.SendMessage(EM_LIMITTEXT, WPARAM(kMaxFieldCharacters), 0);
  m_btnStartDate.Create(TEXT(""), child | WS_BORDER, none, this, kApptStartDateId);
  m_btnEndDate.Create(TEXT(""), child | WS_BORDER, none, this, kApptEndDateId);
  for (NEB_CButton *button : {&m_btnStartDate, &m_btnEndDate}) button->setBackgroundColor(::GetSysColor(COLOR_WINDOW));
  const DWORD picker = child | WS_BORDER | DTS_TIMEFORMAT;
  m_startPicker.CreateEx(0, DATETIMEPICK_CLASS, TEXT(""), picker, none, this, kApptStartTimeId);
  m_endPicker.CreateEx(0, DATETIMEPICK_CLASS, TEXT(""), picker, none, this, kApptEndTimeId);
  for (CWnd *picker : {&m_startPicker, &m_endPicker})
    picker->SendMessage(DTM_SETFORMAT, 0, LPARAM(static_cast<LPCTSTR>(m_strTimeFormat)));
  m_chkAllDay.Create(TEXT("BUTTON"), LoadedString(IDS_CE_APPT_ALL_DAY), child | BS_CHECKBOX, none, this, kApptAllDayId);
  m_chkReminder.Create(TEXT("BUTTON"), LoadedString(IDS_CE_APPT_REMINDER), child | BS_CHECKBOX, none, this,
                       kApptReminderId);
  m_btnComment.Create(LoadedString(IDS_CE_APPT_ADD_COMMENT), child | WS_BORDER, none, this, kApptCommentId);
  m_btnSend.Create(LoadedString(IDS_CE_APPT_SAVE), child | WS_BORDER, none, this, kApptSendId);
  const RECT commentMargins{5, 3, 5, 3}, sendMargins{15, 3, 15, 3};
  m_btnComment.setMargins(&commentMargins);
  m_btnSend.setMargins(&sendMargins);
  createLists();
  const HFONT font = CCEUIContext::instance().m_hFontText;
  for (CWnd *control : {static_cast<CWnd *>(&m_subject), static_cast<CWnd *>(&m_location),
                        static_cast<CWnd *>(&m_btnStartDate), static_cast<CWnd *>(&m_startPicker),
                        static_cast<CWnd *>(&m_btnEndDate), static_cast<CWnd *>(&m_endPicker),
                        static_cast<CWnd *>(&m_chkAllDay), static_cast<CWnd *>(&m_chkReminder),
                        static_cast<CWnd *>(&m_reminder), static_cast<CWnd *>(&m_showAs),
                        static_cast<CWnd *>(&m_btnComment), static_cast<CWnd *>(&m_btnSend)})
    control->SendMessage(WM_SETFONT, WPARAM(font), FALSE);
  for (NEB_CButton *button : {&m_btnStartDate, &m_btnEndDate, &m_btnComment, &m_btnSend}) button->layoutContents();
}

void CCENewAppointmentDlg::createLists() {
  const DWORD list = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  m_reminder.Create(TEXT("COMBOBOX"), TEXT(""), list, RECT{0, 0, 100, kApptDropHeight}, this, kApptReminderListId);
  m_showAs.Create(TEXT("COMBOBOX"), TEXT(""), list, RECT{0, 0, 100, kApptDropHeight}, this, kApptShowAsId);
  fillSubjects();
  fillReminders();
  fillShowTimeAs();
}

void CCENewAppointmentDlg::fillSubjects() {
  const CString all = LoadedString(IDS_CE_APPT_SUBJECTS);
  int start = 0;
  while (start <= all.GetLength()) {
    int end = all.Find(TEXT(';'), start);
    if (end < 0) end = all.GetLength();
    if (end > start) m_subject.AddString(all.Mid(start, end - start));
    start = end + 1;
  }
}

// Each item's data is its lead time in minutes.
void CCENewAppointmentDlg::fillReminders() {
  auto add = [this](const CString &text, int minutes) {
    m_reminder.SetItemData(m_reminder.AddString(text), DWORD_PTR(minutes));
  };
  for (int minutes : {0, 5, 10, 15, 30}) add(apptNumberedText(IDS_CE_APPT_MINUTES, minutes), minutes);
  add(LoadedString(IDS_CE_APPT_ONE_HOUR), 60);
  for (int hours = 2; hours <= 12; ++hours) add(apptNumberedText(IDS_CE_APPT_HOURS, hours), hours * 60);
  add(LoadedString(IDS_CE_APPT_ONE_DAY), 1440);
  add(apptNumberedText(IDS_CE_APPT_DAYS, 2), 2880);
}

// Each item's data is the calendar service's appointment status; free is not offered.
void CCENewAppointmentDlg::fillShowTimeAs() {
  const std::pair<UINT, NEB_PDS_EAppointmentStatus> items[] = {
      {IDS_CE_APPT_TENTATIVE, NEB_PDS_EAppointmentStatus_TENTATIVE},
      {IDS_CE_APPT_BUSY, NEB_PDS_EAppointmentStatus_BUSY},
      {IDS_CE_APPT_OUT_OF_OFFICE, NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE}};
  for (const auto &[text, status] : items)
    m_showAs.SetItemData(m_showAs.AddString(LoadedString(text)), DWORD_PTR(status));
}

// -- the pane's calls

void CCENewAppointmentDlg::reset() {
  m_start = localNow();
  m_start.wSecond = m_start.wMilliseconds = 0;
  if (m_start.wMinute != 0) {
    m_start.wMinute = 0;
    addToSystemTime(&m_start, 0, 1, 0, 0);
  }
  normalizeSystemTime(&m_start);
  m_end = m_start;
  addToSystemTime(&m_end, 0, 1, 0, 0);
  m_strComment.Empty();
  if (m_subject.m_hWnd == nullptr) return;
  m_subject.SetWindowText(TEXT(""));
  m_location.SetWindowText(TEXT(""));
  m_chkAllDay.SetCheck(BST_UNCHECKED);
  m_chkReminder.SetCheck(BST_CHECKED);
  m_reminder.EnableWindow(TRUE);
  m_reminder.SetCurSel(kApptDefaultReminder);
  m_showAs.SetCurSel(kApptDefaultShowAs);
  showTimes();
}

void CCENewAppointmentDlg::setTimes(const SYSTEMTIME &start, const SYSTEMTIME &end) {
  m_start = start;
  m_end = end;
  if (m_subject.m_hWnd != nullptr) m_chkAllDay.SetCheck(BST_UNCHECKED);
  showTimes();
  applyEndRule();
}

void CCENewAppointmentDlg::setEntryCount(int count) {
  m_nEntryCount = count;
  updateSendCaption();
}

void CCENewAppointmentDlg::updateSendCaption() {
  if (m_btnSend.m_hWnd == nullptr) return;
  m_btnSend.SetWindowText(LoadedString(m_nEntryCount < 2 ? IDS_CE_APPT_SAVE : IDS_CE_APPT_SEND));
  m_btnSend.layoutContents();
  m_btnSend.redraw();
  layout();
}

// -- times

// Both pickers shown and set, both date buttons written.
void CCENewAppointmentDlg::showTimes() {
  if (m_startPicker.m_hWnd == nullptr) return;
  for (Edge edge : {Edge::Start, Edge::End}) {
    CWnd &picker = edge == Edge::Start ? m_startPicker : m_endPicker;
    picker.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&timeOf(edge)));
    picker.ShowWindow(SW_SHOW);
    showDate(edge);
  }
}

void CCENewAppointmentDlg::showDate(Edge edge) {
  NEB_CButton &button = edge == Edge::Start ? m_btnStartDate : m_btnEndDate;
  if (button.m_hWnd == nullptr) return;
  TCHAR text[96] = {};
  ::GetDateFormat(LOCALE_USER_DEFAULT, 0, &timeOf(edge), m_strDateFormat, text, 95);
  button.SetWindowText(text);
  button.layoutContents();
  button.redraw();
}

// An end that is not later than the start becomes start + 1 hour.
void CCENewAppointmentDlg::applyEndRule() {
  if (systemTimeToUInt64(&m_end) > systemTimeToUInt64(&m_start)) return;
  m_end = m_start;
  addToSystemTime(&m_end, 0, 1, 0, 0);
  if (m_endPicker.m_hWnd == nullptr) return;
  m_endPicker.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&m_end));
  showDate(Edge::End);
}

// The picked year, month and day replace the time's; its time of day stays.
void CCENewAppointmentDlg::pickDate(Edge edge) {
  NEB_CButton &button = edge == Edge::Start ? m_btnStartDate : m_btnEndDate;
  CRect under;
  button.GetWindowRect(&under);
  CC_POPUPINFO info{};
  info.date = timeOf(edge);
  info.font = CCEUIContext::instance().m_hFontText;
  info.style = WS_POPUP | WS_BORDER;
  info.x = under.left;
  info.y = under.bottom;
  info.owner = m_hWnd;
  NEB_CCalendarCtrl calendar(info);
  if (calendar.createControl() != 1 || !::IsWindow(m_hWnd)) return;
  SYSTEMTIME picked{};
  calendar.getSelection(&picked);
  SYSTEMTIME &time = timeOf(edge);
  time.wYear = picked.wYear;
  time.wMonth = picked.wMonth;
  time.wDay = picked.wDay;
  normalizeSystemTime(&time);
  showDate(edge);
  applyEndRule();
}

void CCENewAppointmentDlg::takePickedTime(Edge edge) {
  CWnd &picker = edge == Edge::Start ? m_startPicker : m_endPicker;
  SYSTEMTIME shown{};
  if (picker.SendMessage(DTM_GETSYSTEMTIME, 0, LPARAM(&shown)) != GDT_VALID) return;
  SYSTEMTIME &time = timeOf(edge);
  time.wHour = shown.wHour;
  time.wMinute = shown.wMinute;
  applyEndRule();
}

// -- the boxes and the comment

void CCENewAppointmentDlg::toggleAllDay() {
  const bool allDay = !isChecked(m_chkAllDay);
  m_chkAllDay.SetCheck(allDay ? BST_CHECKED : BST_UNCHECKED);
  for (CWnd *picker : {&m_startPicker, &m_endPicker}) picker->ShowWindow(allDay ? SW_HIDE : SW_SHOW);
}

void CCENewAppointmentDlg::toggleReminder() {
  const bool reminder = !isChecked(m_chkReminder);
  m_chkReminder.SetCheck(reminder ? BST_CHECKED : BST_UNCHECKED);
  m_reminder.EnableWindow(reminder);
}

void CCENewAppointmentDlg::editComment() {
  CCEAddCommentDlg dialog(this, m_strComment);
  if (dialog.DoModal() == IDOK) m_strComment = dialog.m_strComment;
}

// -- layout and painting

int CCENewAppointmentDlg::labelColumnWidth() const {
  CClientDC dc(const_cast<CCENewAppointmentDlg *>(this));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  int widest = 0;
  for (const CString &label : m_labels) {
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), label, label.GetLength(), &size);
    widest = std::max(widest, int(size.cx));
  }
  ::SelectObject(dc.GetSafeHdc(), old);
  return widest;
}

// The width a time field needs to show any time of day whole in its picture and font: the
// widest of the day's hours, the margins the field leaves on both sides of its text, its up and
// down arrows and its borders.
int CCENewAppointmentDlg::timeFieldWidth() const {
  CClientDC dc(const_cast<CCENewAppointmentDlg *>(this));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  TEXTMETRIC metrics{};
  ::GetTextMetrics(dc.GetSafeHdc(), &metrics);
  int widest = 0;
  for (WORD hour = 0; hour < 24; ++hour) {
    SYSTEMTIME time{2027, 1, 0, 1, hour, 58, 0, 0};
    TCHAR text[64] = {};
    ::GetTimeFormat(LOCALE_USER_DEFAULT, 0, &time, m_strTimeFormat, text, 64);
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), text, int(CString(text).GetLength()), &size);
    widest = std::max(widest, int(size.cx));
  }
  ::SelectObject(dc.GetSafeHdc(), old);
  const int margin = std::max(2, int(metrics.tmAveCharWidth / 2));
  return widest + 2 * margin + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXBORDER);
}

// The width a date button needs to show any date of this year and the next whole in the short
// date format: the widest such date's text and what the button adds around its text.
int CCENewAppointmentDlg::dateFieldWidth() const {
  CClientDC dc(const_cast<CCENewAppointmentDlg *>(this));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  auto extent = [&](const CString &text) {
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), text, text.GetLength(), &size);
    return int(size.cx);
  };
  int widest = 0;
  for (WORD year : {m_start.wYear, WORD(m_start.wYear + 1)})
    for (WORD month = 1; month <= 12; ++month) {
      SYSTEMTIME day{year, month, 0, 28, 0, 0, 0, 0};
      TCHAR text[96] = {};
      ::GetDateFormat(LOCALE_USER_DEFAULT, 0, &day, m_strDateFormat, text, 95);
      widest = std::max(widest, extent(text));
    }
  CString shown;
  m_btnStartDate.GetWindowText(shown);
  const int around = std::max(0, int(m_btnStartDate.getPreferredSize().cx) - extent(shown));
  ::SelectObject(dc.GetSafeHdc(), old);
  return widest + around + 2 * ::GetSystemMetrics(SM_CXBORDER);
}

// The widest of the start and end rows' own labels.
int CCENewAppointmentDlg::timeLabelsWidth() const {
  CClientDC dc(const_cast<CCENewAppointmentDlg *>(this));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  int widest = 0;
  for (size_t i = 0; i < m_labels.size(); ++i) {
    if (kApptLabelRows[i] != 2 && kApptLabelRows[i] != 3) continue;
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), m_labels[i], m_labels[i].GetLength(), &size);
    widest = std::max(widest, int(size.cx));
  }
  ::SelectObject(dc.GetSafeHdc(), old);
  return widest;
}

// The page's height decides whether its rows scroll: a page as tall as its rows shows them all,
// a shorter one (the input panel up) gets a vertical bar and keeps the field being typed in, and
// so the rest by scrolling, in sight.
void CCENewAppointmentDlg::layout() {
  if (m_btnSend.m_hWnd == nullptr || m_bLayingOut) return;
  m_bLayingOut = true;
  CRect window;
  GetWindowRect(&window);
  const int height = window.Height();
  const bool scrolls = height < kApptContentHeight;
  ::ShowScrollBar(m_hWnd, SB_VERT, scrolls ? TRUE : FALSE);
  m_nScrollTop = scrolls ? std::clamp(m_nScrollTop, 0, kApptContentHeight - height) : 0;
  SCROLLINFO bar{sizeof bar, SIF_ALL, 0, kApptContentHeight - 1, UINT(std::max(0, height)), m_nScrollTop, 0};
  if (scrolls) ::SetScrollInfo(m_hWnd, SB_VERT, &bar, TRUE);
  RECT client{};
  GetClientRect(&client);
  placeControls(client.right, client.bottom);
  m_bLayingOut = false;
}

// A label column, then one row each for subject, location, start, end, All Day, the reminder
// and show time as; Add Comment and Save or Send at the bottom.
void CCENewAppointmentDlg::placeControls(int clientWidth, int clientHeight) {
  RECT client{0, 0, clientWidth, clientHeight};
  const int left = kApptMargin + labelColumnWidth() + kApptLabelGap;
  const int right = client.right - kApptMargin;
  const int width = std::max(0, right - left);
  const int scrolled = m_nScrollTop;
  auto rowTop = [scrolled](int row) { return kApptMargin + row * kApptRowStep - scrolled; };
  m_subject.MoveWindow(left, rowTop(0), width, kApptDropHeight);
  m_location.MoveWindow(left, rowTop(1), width, kApptRowHeight);
  // the time fields get their share, or the width their AM/PM needs when the share is less; the
  // date buttons the rest, or what a date needs whole. A row too narrow for both (the scroll bar
  // of the page under the input panel takes its part of it) starts nearer its own label.
  const int timeNeeded = timeFieldWidth(), dateNeeded = dateFieldWidth();
  int timeWidth = std::max(width - width * 11 / 20 - kApptLabelGap, timeNeeded);
  int dateWidth = std::max(dateNeeded, width - timeWidth - kApptLabelGap);
  timeWidth = std::max(0, width - dateWidth - kApptLabelGap);
  int rowLeft = left;
  if (timeWidth < timeNeeded) {
    rowLeft = std::max(kApptMargin + timeLabelsWidth() + kApptLabelGap, right - dateNeeded - kApptLabelGap - timeNeeded);
    dateWidth = std::max(0, right - rowLeft - kApptLabelGap - timeNeeded);
    timeWidth = std::max(0, right - rowLeft - dateWidth - kApptLabelGap);
  }
  for (int row : {2, 3}) {
    NEB_CButton &date = row == 2 ? m_btnStartDate : m_btnEndDate;
    CWnd &picker = row == 2 ? m_startPicker : m_endPicker;
    date.MoveWindow(rowLeft, rowTop(row), dateWidth, kApptRowHeight);
    picker.MoveWindow(rowLeft + dateWidth + kApptLabelGap, rowTop(row), timeWidth, kApptRowHeight);
  }
  m_chkAllDay.MoveWindow(kApptMargin, rowTop(4), right - kApptMargin, kApptRowHeight);
  m_chkReminder.MoveWindow(kApptMargin, rowTop(5), left - kApptMargin, kApptRowHeight);
  m_reminder.MoveWindow(left, rowTop(5), width, kApptDropHeight);
  m_showAs.MoveWindow(left, rowTop(6), width, kApptDropHeight);
  const CSize comment = m_btnComment.getPreferredSize(), send = m_btnSend.getPreferredSize();
  const int buttonTop = std::max(rowTop(7), int(client.bottom) - kApptMargin - kApptRowHeight);
  m_btnComment.MoveWindow(kApptMargin, buttonTop, int(comment.cx), kApptRowHeight);
  m_btnSend.MoveWindow(right - int(send.cx), buttonTop, int(send.cx), kApptRowHeight);
}

void CCENewAppointmentDlg::scrollTo(int top) {
  CRect window;
  GetWindowRect(&window);
  top = std::clamp(top, 0, std::max(0, kApptContentHeight - window.Height()));
  if (top == m_nScrollTop) return;
  m_nScrollTop = top;
  layout();
  Invalidate();
}

void CCENewAppointmentDlg::onVScroll(UINT code, int thumb) {
  CRect client;
  GetClientRect(&client);
  const int top = cescrolling::requestedTop(code, thumb, m_nScrollTop, client.Height(), kApptRowStep, kApptContentHeight);
  if (top != m_nScrollTop) scrollTo(top);
}

// The page's control that holds the focus (a drop list's field stands for its list) is scrolled
// into sight whole.
void CCENewAppointmentDlg::keepFocusInView() {
  const HWND control = cescrolling::focusedChild(m_hWnd);
  if (control == nullptr) return;
  RECT place{};
  ::GetWindowRect(control, &place);
  const int height = std::min(int(place.bottom - place.top), kApptRowHeight); // a list's height counts its drop
  const int top = cescrolling::topShowing(m_hWnd, control, height, m_nScrollTop, kApptMargin);
  if (top != m_nScrollTop) scrollTo(top);
}

void CCENewAppointmentDlg::eraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  CWnd *pane = GetParent();
  HBRUSH brush = pane != nullptr ? HBRUSH(pane->SendMessage(WM_CTLCOLORDLG, WPARAM(dc), LPARAM(m_hWnd))) : nullptr;
  ::FillRect(dc, &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
}

void CCENewAppointmentDlg::paint() {
  PAINTSTRUCT ps{};
  const HDC dc = ::BeginPaint(m_hWnd, &ps);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = ::SelectObject(dc, CCEUIContext::instance().m_hFontText);
  for (size_t i = 0; i < m_labels.size(); ++i) {
    const int top = kApptMargin + kApptLabelRows[i] * kApptRowStep - m_nScrollTop;
    RECT row{kApptMargin, top, kApptMargin + 200, top + kApptRowHeight};
    ::DrawText(dc, m_labels[i], m_labels[i].GetLength(), &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  ::SelectObject(dc, old);
  ::EndPaint(m_hWnd, &ps);
}

// -- messages

BOOL CCENewAppointmentDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_SETFOCUS || (LOWORD(wParam) == kApptSubjectId && HIWORD(wParam) == CBN_SETFOCUS)) {
    keepFocusInView();
    return CDialog::OnCommand(wParam, lParam);
  }
  switch (LOWORD(wParam)) {
  case kApptStartDateId: pickDate(Edge::Start); return TRUE;
  case kApptEndDateId: pickDate(Edge::End); return TRUE;
  case kApptAllDayId: toggleAllDay(); return TRUE;
  case kApptReminderId: toggleReminder(); return TRUE;
  case kApptCommentId: editComment(); return TRUE;
  case kApptSendId: send(); return TRUE;
  // a dialog's Enter and Escape do not close a page
  case IDOK:
  case IDCANCEL: return TRUE;
  default: return CDialog::OnCommand(wParam, lParam);
  }
}

// A tap in the subject's field means to type, as one in the location does: the input panel
// rises for it.
BOOL CCENewAppointmentDlg::PreTranslateMessage(MSG *message) {
  if (message->message == WM_LBUTTONDOWN && m_subject.m_hWnd != nullptr &&
      ::GetParent(message->hwnd) == m_subject.m_hWnd)
    SipShowIM(SIPF_ON);
  return CDialog::PreTranslateMessage(message);
}

BOOL CCENewAppointmentDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->code == DTN_DATETIMECHANGE &&
      (header->idFrom == kApptStartTimeId || header->idFrom == kApptEndTimeId)) {
    takePickedTime(header->idFrom == kApptStartTimeId ? Edge::Start : Edge::End);
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CCENewAppointmentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMPTR_NOTIFY && message != 0) {
    if (wParam == 7) m_pCalendar = reinterpret_cast<NEB_PDS_IService *>(lParam);
    return 0;
  }
  switch (message) {
  case WM_PAINT: paint(); return 0;
  case WM_ERASEBKGND: eraseBackground(HDC(wParam)); return TRUE;
  case WM_SIZE:
    layout();
    keepFocusInView();
    break;
  case WM_VSCROLL: onVScroll(LOWORD(wParam), short(HIWORD(wParam))); return 0;
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
    // the reminder list keeps the system's colours (it greys when disabled)
    if (HWND(lParam) == m_reminder.m_hWnd) break;
    if (CWnd *pane = GetParent()) return pane->SendMessage(message, wParam, lParam);
    break;
  default: break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
