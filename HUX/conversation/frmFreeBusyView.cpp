// The free/busy view of the calendar window.
#include "CfrmFreeBusyView.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CalendarText.h"
#include "CfrmCalendar.h"
#include "CTabCtrlEx.h"
#include "NEB_CCalendarCtrl.h"
#include "NEB_TimeFunctions.h"

#include <memory>

namespace {
constexpr int kWeekDays = 7;

// Compares the calendar day alone; the time of day is left out because the dates compared may
// carry different times.
bool sameDate(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

SYSTEMTIME today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // Clearing the time leaves the start of the local day.
  now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
  return now;
}

// Gives the text for statuses worth a tip. Free and unknown values yield 0, and hoverText skips
// such blocks.
UINT statusTextId(int status) {
  switch (status) {
  case NEB_PDS_EAppointmentStatus_TENTATIVE:
    return IDS_CAL_TIP_TENTATIVE;
  case NEB_PDS_EAppointmentStatus_BUSY:
    return IDS_CAL_TIP_BUSY;
  case NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE:
    return IDS_CAL_TIP_OUT_OF_OFFICE;
  default:
    return 0;
  }
}
} // namespace

CfrmFreeBusyView::CfrmFreeBusyView(CfrmCalendar *calendar, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi)
    : m_pCalendar(calendar), m_pScheme(scheme), m_pEngine(engine), m_pGSI(gsi) {}

BOOL CfrmFreeBusyView::create(CWnd *parent) { return CDialog::Create(IDD, parent); }

// Creates the controls that are not in the template and shows the current week. m_bInitialised
// stays false until the end, so size messages and refresh requests that come in earlier do not
// reach half-built controls.
BOOL CfrmFreeBusyView::OnInitDialog() {
  CDialog::OnInitDialog();
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  m_tip.Create(0, WS_POPUP | WS_BORDER, this, 0);
  if (font != nullptr)
    m_tip.setFont(font);
  m_grid.Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | FBS_FREESLOTS, CRect(0, 0, 10, 10), this,
                ID_GRID);
  if (font != nullptr)
    m_grid.SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  m_refresh.Create(TEXT(""), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON | BS_CENTER, CRect(0, 0, 23, 24), this,
                   ID_REFRESH);
  m_refresh.SendMessage(WM_SETFONT, SendMessage(WM_GETFONT), FALSE);
  if (m_pScheme != nullptr)
    m_refresh.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("refresh.ico"))));
  // Placed behind the All Hours box, which makes the refresh button follow it in the tab order.
  if (CWnd *allHours = GetDlgItem(ID_ALL_HOURS))
    m_refresh.SetWindowPos(allHours, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_refresh.ShowWindow(SW_SHOW);
  ::GetLocalTime(&m_viewDate);
  const SYSTEMTIME day = today();
  // The grid must have its date first, because requery reads the shown week back from it.
  m_grid.setViewDate(day.wYear, day.wMonth, day.wDay);
  // With m_bInitialised still false this sets the month text and marks the users pending, but
  // sends no request.
  requery();
  // The tooltip has to exist before layout, which registers the refresh button with it and does
  // nothing for it otherwise.
  m_tooltip.Create(this, TTS_ALWAYSTIP);
  layout();
  m_bInitialised = true;
  // A refresh asked for during creation is made up for here, once, however many there were.
  if (m_bQueryDeferred) {
    m_bQueryDeferred = false;
    requery();
  }
  return TRUE;
}

// ---- what the calendar window asks ----

void CfrmFreeBusyView::setMode(DWORD remove, DWORD add) {
  m_grid.ModifyStyle(remove, add);
  // The present hours are read first so that fields not set below, such as the weekend flags, keep
  // their values.
  FB_WORKINGHOURS hours{};
  m_grid.getWorkingHours(&hours);
  CWnd *allHours = GetDlgItem(ID_ALL_HOURS);
  if (add & FBS_WEEKGRID) {
    hours.startHour = 8;
    hours.startMinute = 0;
    hours.endHour = 17;
    hours.endMinute = 0;
    m_grid.setWorkingHours(hours);
    m_grid.scrollToWorkStart();
    if (allHours != nullptr)
      allHours->ShowWindow(SW_HIDE);
    return;
  }
  if (allHours != nullptr)
    allHours->ShowWindow(SW_SHOW);
  setShowAllHours(::IsDlgButtonChecked(m_hWnd, ID_ALL_HOURS) == BST_CHECKED);
}

void CfrmFreeBusyView::refresh() {
  if (!m_bInitialised) {
    m_bQueryDeferred = true;
    return;
  }
  requery();
}

// Adds one user's answer to the blocks already in the grid. The scroll position is looked at once,
// after the last block.
void CfrmFreeBusyView::addBusyTimes(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments) {
  for (POSITION at = appointments.GetHeadPosition(); at != nullptr;) {
    const CPDSAppInfo &busy = const_cast<CList<CPDSAppInfo, const CPDSAppInfo &> &>(appointments).GetNext(at);
    addBlock(peer, busy.m_starts, busy.m_ends, busy.m_eStatus);
  }
  showEarliestMeeting();
}

// A reply that brings a meeting above the rows shown scrolls the week grid up to it.
void CfrmFreeBusyView::showEarliestMeeting() {
  if (m_grid.GetSafeHwnd() == nullptr || (m_grid.GetStyle() & FBS_FREESLOTS))
    return;
  // A negative result means there is no busy block. With the top row at 480, a first meeting at
  // 420 scrolls the grid, while one at 600 leaves the user's position alone.
  const int first = m_grid.firstBusyMinute();
  if (first >= 0 && first < m_grid.topMinute())
    m_grid.scrollToWorkStart();
}

void CfrmFreeBusyView::addBlock(UINT owner, const SYSTEMTIME &start, const SYSTEMTIME &end, int status) {
  FB_FREEBUSYINFO info{};
  info.key = int(owner);
  // A status outside the known range is stored as free, so the grid gets only states from that
  // range and the hover tip leaves the block out.
  info.state = status >= NEB_PDS_EAppointmentStatus_FREE && status <= NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE
                   ? status
                   : NEB_PDS_EAppointmentStatus_FREE;
  info.start = start;
  info.end = end;
  m_grid.addFreeBusyInfo(info);
}

void CfrmFreeBusyView::removeUser(UINT owner) { m_grid.removeFreeBusyInfo(int(owner)); }

bool CfrmFreeBusyView::hasSelection() const { return m_grid.hasSelection() != 0; }

bool CfrmFreeBusyView::getSelection(SYSTEMTIME &start, SYSTEMTIME &end) const {
  if (!m_grid.getSelection(&start, &end, 0))
    return false;
  // In the slot view the end is worked out as the start plus one slot length, replacing the end
  // the grid gave: with 60-minute slots, 9:00 gives 10:00.
  if (m_grid.GetSafeHwnd() != nullptr && (m_grid.GetStyle() & FBS_FREESLOTS)) {
    end = start;
    addToSystemTime(&end, 0, 0, m_grid.getSlotLength(), 0);
  }
  return true;
}

void CfrmFreeBusyView::setReceivedCount(int answered, int total) {
  SetDlgItemText(ID_RECEIVED, calendarFormat(IDS_CAL_RECEIVED, {calendarNumber(answered), calendarNumber(total)}));
}

void CfrmFreeBusyView::setTitles(bool singleUser) {
  m_grid.setTitles(calendarText(IDS_CAL_AVAILABLE),
                   calendarText(singleUser ? IDS_CAL_HOUR_SLOTS : IDS_CAL_HOUR_SLOTS_GROUP));
}

// ---- the week shown ----

SYSTEMTIME CfrmFreeBusyView::firstShownDay() const {
  SYSTEMTIME start{}, end{};
  m_grid.getDisplayedRange(&start, &end, 0);
  return start;
}

// The month text, every user pending again, and the service asked for the week shown.
void CfrmFreeBusyView::requery() {
  // Holds the first day the grid shows, not the day that was asked for. moveWeek counts from it
  // and goToDate compares with it.
  m_viewDate = firstShownDay();
  // Zero-filled, so the text is empty if the date cannot be formatted.
  TCHAR month[128] = {};
  ::GetDateFormat(LOCALE_USER_DEFAULT, 0, &m_viewDate, TEXT("MMMM yyyy"), month, 127);
  SetDlgItemText(ID_MONTH, month);
  if (m_pCalendar != nullptr)
    m_pCalendar->markAllPending();
  if (m_bInitialised)
    sendQuery();
}

void CfrmFreeBusyView::sendQuery() {
  // The old blocks go before the request, as answers are only ever added and would otherwise mix
  // with those of the week before.
  m_grid.removeAll();
  SYSTEMTIME start{}, end{};
  m_grid.getDisplayedRange(&start, &end, 1);
  if (m_pGSI != nullptr)
    m_pGSI->requestFreeBusyTime(start, end);
}

// Moves by whole weeks from the first shown day, so that the result is again the start of a week:
// the 3rd plus 7 gives the 10th. The week always differs, hence the query without a comparison.
void CfrmFreeBusyView::moveWeek(int days) {
  SYSTEMTIME date = m_viewDate;
  addToSystemTime(&date, days, 0, 0, 0);
  m_grid.setViewDate(date.wYear, date.wMonth, date.wDay);
  requery();
}

// The grid takes the date first and then tells which day it starts on. If that is still
// m_viewDate, the week is already on screen and its blocks are kept without a new request.
void CfrmFreeBusyView::goToDate(const SYSTEMTIME &date) {
  m_grid.setViewDate(date.wYear, date.wMonth, date.wDay);
  if (!sameDate(firstShownDay(), m_viewDate))
    requery();
}

void CfrmFreeBusyView::goToToday() { goToDate(today()); }

void CfrmFreeBusyView::pickMonth() {
  CRect button;
  GetDlgItem(ID_MONTH)->GetWindowRect(&button);
  CC_POPUPINFO info{};
  info.date = firstShownDay();
  info.font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  info.style = WS_POPUP | WS_BORDER;
  // The button's rectangle is in screen coordinates, as a popup needs, so the calendar opens
  // directly below the Month button.
  info.x = button.left;
  info.y = button.bottom;
  info.owner = m_hWnd;
  NEB_CCalendarCtrl picker(info);
  // Anything but 1 is taken as no choice. The window is tested as well because it may have been
  // destroyed while the calendar was open.
  if (picker.createControl() != 1 || !::IsWindow(m_hWnd))
    return;
  SYSTEMTIME picked{};
  picker.getSelection(&picked);
  goToDate(picked);
}

// All hours means 0:00 to 23:59 with the weekend; otherwise it is 8:00 to 17:00 without it. Both
// the check box and setMode come through here, so the two agree.
void CfrmFreeBusyView::setShowAllHours(bool all) {
  FB_WORKINGHOURS hours{};
  m_grid.getWorkingHours(&hours);
  hours.saturdayWorking = hours.sundayWorking = all ? 1 : 0;
  hours.startHour = all ? 0 : 8;
  hours.startMinute = 0;
  hours.endHour = all ? 23 : 17;
  hours.endMinute = all ? 59 : 0;
  m_grid.setWorkingHours(hours);
}

// ---- the hover tip ----

CString CfrmFreeBusyView::hoverText(const SYSTEMTIME &start, const SYSTEMTIME &end) const {
  FB_FREEBUSYINFO *records = nullptr;
  const int count = m_grid.getFreeBusyInfoInRange(start, end, &records, 1);
  // The caller owns the array the grid hands out; the holder frees it with delete[] on return, and
  // a null pointer does no harm.
  std::unique_ptr<FB_FREEBUSYINFO[]> owned(records);
  CString text;
  for (int i = 0; i < count && records != nullptr; ++i) {
    const FB_FREEBUSYINFO &block = records[i];
    const UINT status = statusTextId(block.state);
    if (status == 0)
      continue;
    CString name;
    // The key says whose block it is: OWN_CALENDAR stands for the user, other values are user ids.
    // Without an engine the name stays empty but the status and times are still shown.
    if (m_pEngine != nullptr)
      name = UINT(block.key) == CfrmCalendar::OWN_CALENDAR ? m_pEngine->getMyDisplayName()
                                                           : m_pEngine->getUserDisplayName(block.key);
    CString when = calendarShortDate(block.start) + TEXT("  ") + calendarShortTime(block.start) +
                   calendarText(IDS_CAL_RANGE_SEPARATOR);
    // The end date is written only if the block runs into another day; a meeting from 9:00 to
    // 10:00 shows its date once.
    if (calendarShortDate(block.end) != calendarShortDate(block.start))
      when += calendarShortDate(block.end) + TEXT("  ");
    when += calendarShortTime(block.end);
    // A blank line separates two paragraphs and does not precede the first.
    if (!text.IsEmpty())
      text += TEXT("\n\n");
    text += TEXT("^b") + calendarLiteral(name) + TEXT("^b") + calendarText(status) + TEXT("\n^B") + when + TEXT("^B");
  }
  return text;
}

void CfrmFreeBusyView::showHoverTip(const FB_NMREGION &region) {
  const CString text = hoverText(region.start, region.end);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // A range without busy blocks hides a tip left from an earlier click.
  if (text.IsEmpty()) {
    m_tip.showAt(FALSE, cursor);
    return;
  }
  m_tip.setContent(text, nullptr, CSize(0, 0));
  // The offset of 10 pixels keeps the tip from opening right under the pointer.
  m_tip.showAt(TRUE, POINT{cursor.x + 10, cursor.y + 10});
}

// ---- messages ----

BOOL CfrmFreeBusyView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CDialog::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  case ID_TODAY:
    goToToday();
    return TRUE;
  case ID_BACK:
    moveWeek(-kWeekDays);
    return TRUE;
  case ID_FORWARD:
    moveWeek(kWeekDays);
    return TRUE;
  case ID_MONTH:
    pickMonth();
    return TRUE;
  case ID_ALL_HOURS:
    setShowAllHours(::IsDlgButtonChecked(m_hWnd, ID_ALL_HOURS) == BST_CHECKED);
    return TRUE;
  case ID_REFRESH:
    // The same steps as requery without the date and month text, since the week does not change.
    if (m_pCalendar != nullptr)
      m_pCalendar->markAllPending();
    if (m_bInitialised)
      sendQuery();
    return TRUE;
  default:
    return CDialog::OnCommand(wParam, lParam);
  }
}

BOOL CfrmFreeBusyView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == ID_GRID) {
    if (header->code == NEB_FBN_BUSYCLICK) {
      // The cast relies on this notification's data beginning with the NMHDR that was just
      // checked.
      showHoverTip(*reinterpret_cast<const FB_NMREGION *>(lParam));
      return TRUE;
    }
    if (header->code == NEB_FBN_ACTIVATE) {
      if (m_pCalendar != nullptr)
        m_pCalendar->showNewAppointment();
      return TRUE;
    }
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CfrmFreeBusyView::PreTranslateMessage(MSG *message) {
  // The tooltip gets the messages before they are dispatched, which is how it learns of mouse
  // movement over the button. PreTranslateMessage can run before the tooltip is created, hence the
  // test.
  if (m_tooltip.GetSafeHwnd() != nullptr)
    m_tooltip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
  return CDialog::PreTranslateMessage(message);
}

LRESULT CfrmFreeBusyView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SIZE: {
    // The base class handles the new size first; the controls are placed afterwards.
    LRESULT result = CDialog::DefWindowProc(message, wParam, lParam);
    if (m_bInitialised)
      layout();
    return result;
  }
  case WM_ERASEBKGND:
    // Taking the children out of the context first keeps the default erase from painting over
    // them, which would flicker.
    excludeVisibleChildren(m_hWnd, reinterpret_cast<HDC>(wParam));
    break;
  case WM_DESTROY:
    // The controls are member objects, so their windows are destroyed while the objects are still
    // attached; those not created are skipped.
    for (CWnd *child : {static_cast<CWnd *>(&m_tip), static_cast<CWnd *>(&m_refresh), static_cast<CWnd *>(&m_grid),
                        static_cast<CWnd *>(&m_tooltip)})
      if (child->GetSafeHwnd() != nullptr)
        child->DestroyWindow();
    break;
  default:
    break;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// ---- layout ----

void CfrmFreeBusyView::registerRefreshTip() {
  if (m_tooltip.GetSafeHwnd() == nullptr || m_refresh.GetSafeHwnd() == nullptr)
    return;
  m_tooltip.Activate(FALSE);
  TOOLINFO tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = m_hWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(m_refresh.GetSafeHwnd());
  m_tooltip.SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  const CString text = calendarText(IDS_CAL_REFRESH_TIP);
  // The string has to live until TTM_ADDTOOL returns; the tooltip keeps its own copy.
  tool.lpszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(text));
  m_tooltip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  m_tooltip.Activate(TRUE);
}

// Moves the controls without repainting and redraws the whole window once at the end. In a client
// area of 400 by 300 the grid gets 390 by 236 at (5, 34) and ends at 270, above the refresh button
// at 274.
void CfrmFreeBusyView::layout() {
  CRect c;
  GetClientRect(&c);
  // Controls missing from the template are skipped.
  auto place = [this](int id, int x, int y, int width, int height) {
    if (CWnd *control = GetDlgItem(id))
      control->MoveWindow(x, y, width, height, FALSE);
  };
  place(ID_FORWARD, c.right - 30, c.top + 5, 25, 24);
  place(ID_BACK, c.right - 60, c.top + 5, 25, 24);
  place(ID_TODAY, c.right - 130, c.top + 5, 65, 24);
  place(ID_MONTH, c.left + 5, c.top + 5, 100, 24);
  m_refresh.MoveWindow(c.right - 28, c.bottom - 26, 23, 24, FALSE);
  place(ID_ALL_HOURS, c.left + 5, c.bottom - 20, 100, 15);
  // The width stops 43 pixels short of the right edge, which leaves the refresh button, 28 pixels
  // from that edge, uncovered.
  place(ID_RECEIVED, c.left + 100, c.bottom - 20, c.Width() - 143, 15);
  m_grid.MoveWindow(c.left + 5, c.top + 34, c.Width() - 10, c.Height() - 64, FALSE);
  // The new height changes which rows fit, so the grid goes back to the start of the working hours
  // after a resize.
  m_grid.scrollToWorkStart();
  registerRefreshTip();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}
