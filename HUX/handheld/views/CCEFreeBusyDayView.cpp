// The free/busy page: the view date and its week, the grid's two forms and working hours, the
// replies' appointments, the slot tip and the layout.
#include "CCEFreeBusyDayView.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "LUM_CError.h"
#include "NEB_CCalendarCtrl.h"
#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"
#include "win32_locale.h"

#include <algorithm>
#include <memory>

namespace {

// Shows users' busy times in a calendar grid around one view date, with buttons to move the date
// and a second form that offers free slots. The user's date changes run through setViewDate, which
// empties the grid and posts WM_CAL_NEWWEEKRANGE to the parent; addAppointment puts records into
// the grid. The form is held in the grid's style bits alone, and applyWorkingHours works out the
// hours from that style, the check box and m_savedHours, so the style or box must change before it
// is called. Slot clicks either go to the parent as messages or open the tip here.
const UINT kDayDateId = 1230;
const UINT kDayTodayId = 1231;
const UINT kDayBackId = 1232;
const UINT kDayForwardId = 1233;
const UINT kDayGridId = 1246;
const UINT kDayAllHoursId = 1270;
const UINT kDayRefreshId = 1273;
const UINT kDayTipId = 1045;
const int kDayMargin = 5;
const int kDayRow = 18;
const int kDayDateWidth = 95;
// Equals one margin plus one row, 5 + 18, so the grid starts where the top row of buttons ends.
const int kDayGridInset = 23;
const int kWeekDays = 7;
// the grid's cell-size code of one slot per hour, and its picker step code
const int kOneSlotPerHour = 5;
const int kPickerStep = 3;

SYSTEMTIME dayViewToday() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // The third field is the weekday, given as 0 before normalizeSystemTime runs. The time parts are
  // zero, so the value stands for the day as a whole.
  SYSTEMTIME day{now.wYear, now.wMonth, 0, now.wDay, 0, 0, 0, 0};
  normalizeSystemTime(&day);
  return day;
}

// Weekday and time of day are left out, so a date that carries a time still matches the view date.
bool sameViewDay(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// A status without a text of its own gives 0, which describeSlot takes as a record to leave out.
UINT dayViewStatusText(int kind) {
  switch (kind) {
  case NEB_PDS_EAppointmentStatus_TENTATIVE: return IDS_CE_FREEBUSY_TENTATIVE;
  case NEB_PDS_EAppointmentStatus_BUSY: return IDS_CE_FREEBUSY_BUSY;
  case NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE: return IDS_CE_FREEBUSY_OUT_OF_OFFICE;
  default: return 0;
  }
}

void traceRefusedBusyTime(unsigned int hUser) {
  if (LUM_CError::m_pcErrorHandlerGlb == nullptr) return;
  CString text;
  text.Format(TEXT("a busy time of user %u names no real moment and is left out"), hUser);
  LUM_CError::m_pcErrorHandlerGlb->trace(0x20, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__,
                                         TEXT("CCEFreeBusyDayView"), TEXT("addAppointment"), text);
}

} // namespace

// Only window messages are mapped here; button commands, grid notifications and colour requests
// come in through the overridden OnCommand, OnNotify and WindowProc.
BEGIN_MESSAGE_MAP(CCEFreeBusyDayView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCEFreeBusyDayView::CCEFreeBusyDayView() {
  // LOCALE_ILDATE gives "2" for locales that write the year first. Any other answer, and an empty
  // buffer after a failed call, puts the month first.
  TCHAR order[8] = {};
  ::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ILDATE, order, 8);
  m_strDateFormat = order[0] == TEXT('2') ? TEXT("yyyy MMMM") : TEXT("MMMM yyyy");
}

CCEFreeBusyDayView::~CCEFreeBusyDayView() {
  // The window must go while the object is still of this class, so that its own OnDestroy runs; in
  // the base class's destructor that override could no longer be reached.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEFreeBusyDayView::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // Messages can arrive while CWnd::Create is still running, and their handlers read m_pParent, so
  // it is set first.
  m_pParent = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  // WS_POPUP cannot be combined with WS_CHILD and is therefore removed. WS_CLIPCHILDREN keeps the
  // background fill off the controls.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCEFreeBusyDayView::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The order matters: the hours are read from the grid, so the grid must exist; the date is set
  // before it is shown; and the grid scrolls last, once layout has given it a size.
  createControls();
  takeWorkingHours();
  setEntryCount(1);
  m_viewDate = dayViewToday();
  showViewDate();
  layout();
  m_grid.scrollToWorkStart();
  return 0;
}

void CCEFreeBusyDayView::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  // The controls are made with empty rectangles and get their places from layout.
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnDate.Create(TEXT(""), child | WS_BORDER, none, this, kDayDateId);
  m_btnToday.Create(LoadedString(IDS_CE_FREEBUSY_TODAY), child | WS_BORDER, none, this, kDayTodayId);
  m_btnBack.Create(LoadedString(IDS_CE_FREEBUSY_BACK), child | WS_BORDER, none, this, kDayBackId);
  m_btnForward.Create(LoadedString(IDS_CE_FREEBUSY_FORWARD), child | WS_BORDER, none, this, kDayForwardId);
  m_grid.Create(0, child | FBS_WEEKGRID, none, this, kDayGridId);
  m_grid.SendMessage(WM_SETFONT, WPARAM(context.m_hFontSmall), FALSE);
  // Made without WS_VISIBLE, since the grid starts in its week form; enterAvailableSlots shows the
  // box and enterGrid hides it.
  m_chkAllHours.Create(TEXT("BUTTON"), LoadedString(IDS_CE_FREEBUSY_ALL_HOURS), WS_CHILD | BS_AUTOCHECKBOX, none, this,
                       kDayAllHoursId);
  m_btnRefresh.Create(LoadedString(IDS_CE_BROWSER_REFRESH), child | WS_BORDER, none, this, kDayRefreshId);
  m_btnRefresh.setIcons(12, 12, IDI_CE_REFRESH, IDI_CE_REFRESH);
  m_tip.Create(0, WS_POPUP | NEB_ITS_CENTREX | NEB_ITS_CENTREY, this, kDayTipId);
  m_tip.setFont(context.m_hFontText);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnDate), static_cast<CWnd *>(&m_btnToday),
                        static_cast<CWnd *>(&m_btnBack), static_cast<CWnd *>(&m_btnForward),
                        static_cast<CWnd *>(&m_chkAllHours), static_cast<CWnd *>(&m_btnRefresh)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

// One slot per hour; the hours as the grid then holds them are what every mode change and
// reset go back to.
void CCEFreeBusyDayView::takeWorkingHours() {
  // The hours are read, changed in two fields and written back whole, so the remaining fields keep
  // the grid's own values. The second read stores what the grid made of them.
  FB_WORKINGHOURS hours{};
  m_grid.getWorkingHours(&hours);
  hours.cellSize = kOneSlotPerHour;
  hours.pickerStep = kPickerStep;
  m_grid.setWorkingHours(hours);
  m_grid.getWorkingHours(&m_savedHours);
}

void CCEFreeBusyDayView::OnDestroy() {
  for (CWnd *control : {static_cast<CWnd *>(&m_btnDate), static_cast<CWnd *>(&m_btnToday),
                        static_cast<CWnd *>(&m_btnBack), static_cast<CWnd *>(&m_btnForward),
                        static_cast<CWnd *>(&m_grid), static_cast<CWnd *>(&m_chkAllHours),
                        static_cast<CWnd *>(&m_btnRefresh), static_cast<CWnd *>(&m_tip)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- what the pane asks

void CCEFreeBusyDayView::reset() {
  // The saved hours are set directly because clearing the box from code raises no click. The date
  // is also set without setViewDate, so no WM_CAL_NEWWEEKRANGE is posted, and the form stays as it
  // is.
  m_grid.setWorkingHours(m_savedHours);
  m_grid.removeAll();
  m_viewDate = dayViewToday();
  showViewDate();
  m_grid.scrollToWorkStart();
  m_chkAllHours.SetCheck(BST_UNCHECKED);
}

void CCEFreeBusyDayView::enterAvailableSlots() {
  // The style changes first, because applyWorkingHours reads the form from it.
  m_grid.ModifyStyle(FBS_WEEKGRID, FBS_FREESLOTS);
  m_chkAllHours.ShowWindow(SW_SHOW);
  applyWorkingHours();
  layout();
}

void CCEFreeBusyDayView::enterGrid() {
  // Read before the style changes. Entering the week form again while it is already shown then
  // leaves the scroll position alone.
  const bool wasGrid = (m_grid.GetStyle() & FBS_WEEKGRID) != 0;
  m_grid.ModifyStyle(FBS_FREESLOTS, FBS_WEEKGRID);
  m_chkAllHours.ShowWindow(SW_HIDE);
  applyWorkingHours();
  if (!wasGrid) m_grid.scrollToWorkStart();
  layout();
}

void CCEFreeBusyDayView::getRange(SYSTEMTIME *start, SYSTEMTIME *end) const {
  m_grid.getDisplayedRange(start, end, 1);
}

bool CCEFreeBusyDayView::getSelection(SYSTEMTIME *start, SYSTEMTIME *end) const {
  return m_grid.getSelection(start, end, 0) != 0;
}

bool CCEFreeBusyDayView::addAppointment(unsigned int hUser, const NEB_PDS_TAppInfo &appointment) {
  FB_FREEBUSYINFO info{};
  // The user's handle is the record's key: removeUser takes a user's records out by it, and
  // describeSlot turns it back into a name.
  info.key = int(hUser);
  info.state = int(appointment.status);
  info.start = appointment.starts;
  info.end = appointment.ends;
  if (m_grid.addFreeBusyInfo(info)) return true;
  // A refused record is traced and reported as false, and nothing of it is kept here.
  traceRefusedBusyTime(hUser);
  return false;
}

void CCEFreeBusyDayView::removeUser(unsigned int hUser) { m_grid.removeFreeBusyInfo(int(hUser)); }

void CCEFreeBusyDayView::setEntryCount(int count) {
  // A count of 0 or 1 gives the title for a single entry; from 2 on it is the group's.
  m_nEntryCount = count;
  updateTitles();
}

void CCEFreeBusyDayView::updateTitles() {
  m_grid.setTitles(LoadedString(IDS_CE_FREEBUSY_AVAILABLE),
                   LoadedString(m_nEntryCount < 2 ? IDS_CE_FREEBUSY_HOUR_SLOTS : IDS_CE_FREEBUSY_HOUR_SLOTS_GROUP));
}

// -- the view date

void CCEFreeBusyDayView::showDate(const SYSTEMTIME &date) { setViewDate(date); }

// A date that names the view date's day changes nothing; any other clears the grid and asks the
// pane for the replies again, also within the same week.
void CCEFreeBusyDayView::setViewDate(const SYSTEMTIME &date) {
  if (sameViewDay(date, m_viewDate)) return;
  // Built anew from year, month and day, which drops any time of day that came with the date.
  m_viewDate = SYSTEMTIME{date.wYear, date.wMonth, 0, date.wDay, 0, 0, 0, 0};
  normalizeSystemTime(&m_viewDate);
  showViewDate();
  m_grid.removeAll();
  // Comes after showViewDate has given the grid the new date, so a parent that answers by calling
  // getRange reads the new range.
  postToParent(WM_CAL_NEWWEEKRANGE);
}

void CCEFreeBusyDayView::showViewDate() {
  // The buffer starts as zeros and one character less than its size is offered, so the text stays
  // terminated; if formatting fails the button is blank.
  TCHAR text[128] = {};
  ::GetDateFormat(LOCALE_USER_DEFAULT, 0, &m_viewDate, m_strDateFormat, text, 127);
  m_btnDate.SetWindowText(text);
  m_btnDate.layoutContents();
  m_btnDate.redraw();
  m_grid.setViewDate(m_viewDate.wYear, m_viewDate.wMonth, m_viewDate.wDay);
}

void CCEFreeBusyDayView::moveWeek(int days) {
  // The shift is made on a copy, since setViewDate compares its argument with m_viewDate and would
  // see no change if that had moved already. Seven days back from 3 May is 26 April.
  SYSTEMTIME date = m_viewDate;
  addToSystemTime(&date, days, 0, 0, 0);
  setViewDate(date);
}

void CCEFreeBusyDayView::pickDate() {
  CRect button;
  m_btnDate.GetWindowRect(&button);
  CC_POPUPINFO info{};
  info.date = m_viewDate;
  info.font = CCEUIContext::instance().m_hFontText;
  info.style = WS_POPUP | WS_BORDER;
  info.x = button.left;
  info.y = button.bottom;
  info.owner = m_hWnd;
  NEB_CCalendarCtrl calendar(info);
  // The page may have been destroyed while the calendar was open, so its window is tested before
  // the picked date is used.
  if (calendar.createControl() != 1 || !::IsWindow(m_hWnd)) return;
  SYSTEMTIME picked{};
  calendar.getSelection(&picked);
  setViewDate(picked);
}

void CCEFreeBusyDayView::refresh() {
  // Emptied before the parent is asked again, so that old records do not stand beside the new
  // ones. The date and the hours stay.
  m_grid.removeAll();
  postToParent(WM_CAL_NEWWEEKRANGE);
}

// All hours of every day only in the free-slot form with the box ticked; else the saved hours.
void CCEFreeBusyDayView::applyWorkingHours() {
  // The changes are made to a copy, so unticking the box or leaving the free-slot form gets the
  // saved hours back. With the box ticked a day runs from 0:00 to 23:59, weekends included.
  FB_WORKINGHOURS hours = m_savedHours;
  const bool freeSlots = (m_grid.GetStyle() & FBS_FREESLOTS) != 0;
  if (freeSlots && m_chkAllHours.GetCheck() == BST_CHECKED) {
    hours.startHour = hours.startMinute = 0;
    hours.endHour = 23;
    hours.endMinute = 59;
    hours.saturdayWorking = hours.sundayWorking = hours.showSaturday = hours.showSunday = 1;
  }
  m_grid.setWorkingHours(hours);
}

void CCEFreeBusyDayView::postToParent(UINT message) {
  // Posting lets the current handler finish before the parent reacts. Without a living parent
  // window the message is dropped.
  if (m_pParent != nullptr && ::IsWindow(m_pParent->m_hWnd)) m_pParent->PostMessage(message, 0, 0);
}

// -- the slot tip

// Who is not free in the slot, in the grid's order: name and status in bold, then the time.
// Names come from peers and are shown as text.
CString CCEFreeBusyDayView::describeSlot(const SYSTEMTIME &startUtc, const SYSTEMTIME &endUtc) const {
  FB_FREEBUSYINFO *records = nullptr;
  const int count = m_grid.getFreeBusyInfoInRange(startUtc, endUtc, &records, 1);
  // Takes over the array at once, so that it is deleted however the method ends; the loop also
  // copes with a null array.
  std::unique_ptr<FB_FREEBUSYINFO[]> owned(records);
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  const CString separator = LoadedString(IDS_CE_TIME_SEPARATOR);
  CString text;
  for (int i = 0; i < count && records != nullptr; ++i) {
    const FB_FREEBUSYINFO &record = records[i];
    const UINT status = dayViewStatusText(record.state);
    if (status == 0) continue;
    // Tests the text and not the counter: if the first record is skipped, the next must not begin
    // with blank lines.
    if (!text.IsEmpty()) text += TEXT("\n\n");
    text += TEXT("^b") + toMarkupText(directory.getDisplayName(unsigned(record.key)), 0) + TEXT("^b") +
            LoadedString(status) + TEXT("\n^B") + FormatTimeRange(record.start, record.end, separator) + TEXT("^B");
  }
  return text;
}

void CCEFreeBusyDayView::showSlotTip(const FB_NMREGION &region) {
  m_strSlotText = describeSlot(region.hourStart, region.hourEnd);
  // A slot with no record worth naming opens no tip.
  if (m_strSlotText.IsEmpty()) return;
  m_tip.setContent(m_strSlotText, nullptr, CSize(16, 16));
  CRect grid;
  m_grid.GetWindowRect(&grid);
  m_tip.showAt(TRUE, grid.CenterPoint());
}

// -- messages

BOOL CCEFreeBusyDayView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
  case kDayTodayId: setViewDate(dayViewToday()); return TRUE;
  case kDayBackId: moveWeek(-kWeekDays); return TRUE;
  case kDayForwardId: moveWeek(kWeekDays); return TRUE;
  case kDayDateId: pickDate(); return TRUE;
  case kDayRefreshId: refresh(); return TRUE;
  case kDayAllHoursId:
    // An automatic check box has already changed its tick when this command arrives, so the new
    // state is what gets read.
    applyWorkingHours();
    return TRUE;
  default: return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CCEFreeBusyDayView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header == nullptr || header->idFrom != kDayGridId) return CWnd::OnNotify(wParam, lParam, result);
  // The posted messages carry no slot, so the receiver has to ask for it with getSelection. Only a
  // click on a busy slot is answered here, with the region the notification brings.
  if (header->code == NEB_FBN_SELCHANGED || header->code == NEB_FBN_DURATIONCHANGED)
    postToParent(WM_CAL_NEWSELECTION);
  else if (header->code == NEB_FBN_ACTIVATE)
    postToParent(WM_CAL_DBLCLICKSLOT);
  else if (header->code == NEB_FBN_BUSYCLICK)
    showSlotTip(*reinterpret_cast<const FB_NMREGION *>(lParam));
  *result = 0;
  return TRUE;
}

LRESULT CCEFreeBusyDayView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP_CANCELALLFLOATERS) {
    if (m_tip.isShown()) m_tip.showAt(FALSE, CPoint(0, 0));
    return 0;
  }
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    // Sent rather than posted because the parent's answer is the brush to paint with. The controls
    // thus get the same background as the pane.
    if (m_pParent != nullptr && ::IsWindow(m_pParent->m_hWnd)) return m_pParent->SendMessage(message, wParam, lParam);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

BOOL CCEFreeBusyDayView::OnEraseBkgnd(CDC *dc) {
  CRect client;
  GetClientRect(&client);
  // Asks the parent for the brush it gives dialogs, so the page blends with it; if there is no
  // parent or no brush, the system window colour is used.
  HBRUSH brush = m_pParent != nullptr && ::IsWindow(m_pParent->m_hWnd)
                     ? HBRUSH(m_pParent->SendMessage(WM_CTLCOLORDLG, WPARAM(dc->GetSafeHdc()), LPARAM(m_hWnd)))
                     : nullptr;
  ::FillRect(dc->GetSafeHdc(), &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_WINDOW));
  return TRUE;
}

void CCEFreeBusyDayView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

void CCEFreeBusyDayView::layout() {
  // A size message can come before the controls exist. The refresh button is made after all the
  // others placed here, so its window shows that they exist too.
  if (!::IsWindow(m_btnRefresh.m_hWnd)) return;
  CRect view;
  GetClientRect(&view);
  CRect client = view;
  client.DeflateRect(kDayMargin, kDayMargin);
  // Today, << and >> right-aligned, each as wide as its caption wants
  int right = client.right;
  // Runs from right to left. With right at 235 and a preferred width of 20, the button is 24 wide
  // and spans 211 to 235, and the next one ends at 209.
  for (NEB_CButton *button : {&m_btnForward, &m_btnBack, &m_btnToday}) {
    button->layoutContents();
    const int width = int(button->getPreferredSize().cx) + 4;
    button->MoveWindow(right - width, client.top, width, kDayRow);
    right -= width + 2;
  }
  m_btnDate.MoveWindow(client.left, client.top, kDayDateWidth, kDayRow);
  const int bottomRow = client.bottom - kDayRow;
  m_btnRefresh.layoutContents();
  const int refreshWidth = int(m_btnRefresh.getPreferredSize().cx) + 4;
  m_btnRefresh.MoveWindow(client.right - refreshWidth, bottomRow, refreshWidth, kDayRow);
  m_chkAllHours.MoveWindow(client.left, bottomRow, std::max(0, client.Width() - refreshWidth - kDayMargin), kDayRow);
  // The inset is taken off at both ends. In a view 200 high the grid runs from 23 to 177, exactly
  // where the bottom row begins (195 - 18). A view too small for both rows gives height 0, not a
  // negative one.
  m_grid.MoveWindow(client.left, kDayGridInset, client.Width(), std::max(0, int(view.bottom) - 2 * kDayGridInset));
  Invalidate(TRUE);
}
