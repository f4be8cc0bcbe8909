// NEB_CFreeBusyCtrl: the week, the busy map and its records, the operations and the
// window's life. Bars, slots and selection are in NEB_CFreeBusyCtrl_Slots.cpp, layout and
// painting in NEB_CFreeBusyCtrl_Layout.cpp, input in NEB_CFreeBusyCtrl_Input.cpp.
#include "NEB_CFreeBusyCtrl.h"

#include "NEB_TimeFunctions.h"
#include "win32_locale.h"

#include <algorithm>
#include <ctime>

// Holds busy records in UTC, merges them into a map of one state per minute for a single week, and
// routes the window's messages to layout, painting and input. A change of date or hours recomputes
// the week, lays out the grid, refills the map and repaints, in that order. A new record marks the
// map at once but only flags the bars or slots as stale; settle() remakes them before the next
// message is handled or the next read that needs them. A small child window holds the keyboard
// focus for the week grid and sends keys and focus changes back here.
BEGIN_MESSAGE_MAP(__FocusWnd, CWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(NEB_CFreeBusyCtrl, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kFreeBusyClass[] = TEXT("NEB_CFreeBusyCtrl");
const TCHAR kFocusClass[] = TEXT("__FocusWnd");
const UINT kFocusGained = WM_USER + 10, kFocusLost = WM_USER + 11;
const UINT kScrollBarId = 1000, kPickerId = 1001, kFocusWndId = 1002;

bool validTime(const SYSTEMTIME &st) { return systemTimeToUInt64(&st) != 0; }

// A record's owner, state and times mixed so that every bit of them reaches the index's slot.
size_t recordHash(int key, int state, ULONGLONG start, ULONGLONG end) {
  // Each step can be undone, so different inputs never merge here. The index uses just the low
  // bits of the hash, so the high bits have to be folded down into them.
  auto mix = [](ULONGLONG x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  };
  // The owner's key sits above the state's eight bits: key 5 with state 2 gives 0x502. Nesting the
  // calls makes the order count, so swapping start and end gives another hash.
  return size_t(mix(mix(mix(start) ^ end) ^ (ULONGLONG(unsigned(key)) << 8 | unsigned(state & 0xFF))));
}

SYSTEMTIME weekRecord(ULONGLONG t) {
  SYSTEMTIME st{};
  FileTimePartsToSystemTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), &st);
  return st;
}

// The weekday is passed as 0 and left to normalizeSystemTime; recomputeWeek() reads wDayOfWeek
// from the result.
SYSTEMTIME dateRecord(int year, int month, int day) {
  SYSTEMTIME st{WORD(year), WORD(month), 0, WORD(day), 0, 0, 0, 0};
  normalizeSystemTime(&st);
  return st;
}

} // namespace

// ---- __FocusWnd ------------------------------------------------------------------------------

__FocusWnd::~__FocusWnd() = default;

BOOL __FocusWnd::Create(CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kFocusClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  // The empty rectangle is enough, since the window exists to own the focus and draws nothing of
  // its own.
  return CreateEx(0, kFocusClass, TEXT(""), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{}, parent, id);
}

LRESULT __FocusWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = ::GetParent(m_hWnd);
  switch (message) {
  // Focus changes travel as private messages. WM_SETFOCUS itself, sent to the parent, would make
  // the parent set the focus here again.
  case WM_SETFOCUS:
    return parent ? ::SendMessage(parent, kFocusGained, wParam, lParam) : 0;
  case WM_KILLFOCUS:
    return parent ? ::SendMessage(parent, kFocusLost, wParam, lParam) : 0;
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_CHAR:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP:
  case WM_SYSCHAR:
    return parent ? ::SendMessage(parent, message, wParam, lParam) : 0;
  // Without these flags a dialog would use the arrow keys to move between controls, and the grid
  // would not see them.
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_DEFPUSHBUTTON | DLGC_WANTCHARS;
  default:
    return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// ---- construction and operations -------------------------------------------------------------

NEB_CFreeBusyCtrl::NEB_CFreeBusyCtrl() : m_slotFormat(TEXT("%s - %s")) {
  SYSTEMTIME today;
  GetLocalTime(&today);
  m_year = today.wYear;
  m_month = today.wMonth;
  m_day = today.wDay;
  TCHAR first[8] = {};
  // "0" (Monday) becomes 1 and "6" (Sunday) becomes 7 % 7 = 0. If the call fails, the buffer stays
  // empty and Monday is taken.
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, first, 8);
  // the locale counts from Monday = 0, the week's days from Sunday = 0
  m_firstDayOfWeek = (first[0] >= '0' && first[0] <= '6' ? first[0] - '0' + 1 : 1) % 7;
  m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // Cells of 30 minutes, a picker step of 15, work from 08:00 to 17:00, and a weekend that is
  // shown but not worked.
  m_hours = FB_WORKINGHOURS{4, 3, 8, 0, 17, 0, 0, 0, 1, 1};
}

// The window goes first, while this object's DefWindowProc can still receive WM_DESTROY. The fonts
// are deleted here because WM_DESTROY leaves them alone.
NEB_CFreeBusyCtrl::~NEB_CFreeBusyCtrl() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  deleteFonts();
  freeBackBuffer();
}

BOOL NEB_CFreeBusyCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kFreeBusyClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  // The control makes its own scroll bar child, so the window's built-in ones are taken out of the
  // style.
  style &= ~(WS_HSCROLL | WS_VSCROLL);
  // A view is needed: with neither flag the week grid is chosen. With both, freeSlotView() makes
  // the free-slot list win.
  if (!(style & (FBS_WEEKGRID | FBS_FREESLOTS))) style |= FBS_WEEKGRID;
  return CreateEx(exStyle, kFreeBusyClass, TEXT(""), style, rect, parent, id);
}

// Refused hours return 0 and leave the old ones in force. Accepted ones drop the selection through
// recomputeWeek(), since cell numbers depend on the cell size.
int NEB_CFreeBusyCtrl::setWorkingHours(const FB_WORKINGHOURS &hours) {
  // a cell size outside 0-5 would leave the cells per hour undefined
  if (hours.cellSize < 0 || hours.cellSize > 5) return 0;
  // The end hour stops at 23, so a working day can end at 23:59 at the latest; 24:00 is refused.
  if (hours.startHour < 0 || hours.startHour > 23 || hours.endHour < 0 || hours.endHour > 23) return 0;
  if (hours.startMinute < 0 || hours.startMinute > 59 || hours.endMinute < 0 || hours.endMinute > 59) return 0;
  // a working day that ends before it starts would give free slots that end before they start
  if (hours.endHour * 60 + hours.endMinute <= hours.startHour * 60 + hours.startMinute) return 0;
  m_hours = hours;
  applyPickerStep();
  recomputeWeek();
  // Bars are kept in content coordinates, so the grid is laid out before rebuild() makes them.
  layout();
  rebuild();
  redraw();
  return 1;
}

void NEB_CFreeBusyCtrl::getWorkingHours(FB_WORKINGHOURS *hours) const { *hours = m_hours; }

// mktime carries days and months that are out of range, so 30 February 2023 shows the week of 2
// March. A date it cannot represent returns 0 and keeps the old view.
int NEB_CFreeBusyCtrl::setViewDate(int year, int month, int day) {
  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = 0;
  if (mktime(&t) == time_t(-1)) return 0;
  m_year = t.tm_year + 1900;
  m_month = t.tm_mon + 1;
  m_day = t.tm_mday;
  recomputeWeek();
  layout();
  rebuild();
  redraw();
  return 1;
}

void NEB_CFreeBusyCtrl::setTitles(LPCTSTR before, LPCTSTR after) {
  m_titleBefore = before ? before : TEXT("");
  m_titleAfter = after ? after : TEXT("");
  if (m_hWnd && freeSlotView()) {
    layout();
    redraw();
  }
}

// Stale slots are remade first, so that the slot index is not judged against an outdated list. The
// style is asked for only when there is a window.
int NEB_CFreeBusyCtrl::hasSelection() const {
  settle();
  if (m_hWnd && freeSlotView()) return m_selectedSlot >= 0;
  return m_firstCell >= 0 && m_lastCell >= 0;
}

// Counts calendar days from the first day of the week, in local time. Day 7 is allowed and gives
// the midnight that ends the week.
SYSTEMTIME NEB_CFreeBusyCtrl::localDayMidnight(int day) const {
  SYSTEMTIME st = dateRecord(m_firstYear, m_firstMonth, m_firstDay);
  addToSystemTime(&st, day, 0, 0, 0);
  return st;
}

// Form 1 gives UTC, other values local wall-clock time. The end is exclusive, and with no
// selection both outputs are left untouched.
int NEB_CFreeBusyCtrl::getSelection(SYSTEMTIME *start, SYSTEMTIME *end, int form) const {
  if (!hasSelection()) return 0;
  auto base = [&](int day) {
    if (form == 1) return m_dayStarts[day];
    SYSTEMTIME st = localDayMidnight(day);
    return systemTimeToUInt64(&st);
  };
  ULONGLONG s, e;
  if (m_hWnd && freeSlotView()) {
    const _FB_FREESLOT &slot = m_slots[size_t(m_selectedSlot)];
    s = base(slot.day) + ULONGLONG(slot.first) * NEB_TIME_MINUTE;
    // The last free minute is inclusive, hence the + 1: a slot from minute 540 to 599 ends at 600,
    // which is 10:00.
    e = base(slot.day) + ULONGLONG(slot.last + 1) * NEB_TIME_MINUTE;
  } else {
    // Cells are numbered day after day. With 30-minute cells a day has 48, so cells 66 to 67 are
    // day 1, rows 18 and 19: 540 to 600 minutes, or 09:00 to 10:00.
    const int perDay = m_cellsPerHour * 24;
    const int d1 = m_firstCell / perDay, r1 = m_firstCell % perDay;
    const int d2 = m_lastCell / perDay, r2 = m_lastCell % perDay;
    s = base(d1) + ULONGLONG(r1 * m_minutesPerCell) * NEB_TIME_MINUTE;
    e = base(d2) + ULONGLONG((r2 + 1) * m_minutesPerCell) * NEB_TIME_MINUTE;
  }
  *start = weekRecord(s);
  *end = weekRecord(e);
  return 1;
}

// The focus cell and focused slot survive; only the selection and a running drag end. Callers use
// the result to decide whether the parent must be told.
bool NEB_CFreeBusyCtrl::dropSelection() {
  const bool had = m_firstCell >= 0 || m_lastCell >= 0 || m_selectedSlot >= 0;
  m_firstCell = m_lastCell = m_anchorCell = -1;
  m_selectedSlot = -1;
  // Releasing the capture sends WM_CAPTURECHANGED back to this window at once, so the selection is
  // already cleared by then. A capture held by another window is left alone.
  if (m_captured && m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_captured = FALSE;
  return had;
}

void NEB_CFreeBusyCtrl::clearSelection() {
  const bool had = dropSelection();
  if (had && m_hWnd) {
    redraw();
    notify(NEB_FBN_SELCHANGED);
  }
}

void NEB_CFreeBusyCtrl::getDisplayedRange(SYSTEMTIME *start, SYSTEMTIME *end, int form) const {
  // The end is exclusive in both forms, unlike m_weekEnd, which is the last second of the week.
  if (form == 1) {
    *start = weekRecord(m_dayStarts[0]);
    *end = weekRecord(m_dayStarts[6] + ULONGLONG(NEB_TIME_DAY));
    return;
  }
  *start = localDayMidnight(0);
  *end = localDayMidnight(7);
}

void NEB_CFreeBusyCtrl::removeAll() {
  m_records.clear();
  // The index holds places in m_records, so the two are emptied together. An index of size 0 makes
  // the next holdRecord() build a new one.
  m_recordIndex.clear();
  m_bars.clear();
  m_slots.clear();
  m_selectedSlot = m_focusedSlot = -1;
  std::fill(std::begin(m_busy), std::end(m_busy), uint8_t(0));
  layout();
  redraw();
}

// Returns 0 only for a refused record; a duplicate counts as success because its content is
// already held. The map is marked straight away, so busyState() is right even before settle()
// runs.
int NEB_CFreeBusyCtrl::addFreeBusyInfo(const FB_FREEBUSYINFO &info) {
  // peers supply these times: a record that names no real moment is refused
  if (!validTime(info.start) || !validTime(info.end)) return 0;
  const ULONGLONG s = systemTimeToUInt64(&info.start), e = systemTimeToUInt64(&info.end);
  if (s > e) return 0;
  if (!holdRecord(info, s, e)) return 1;
  markRecord(m_records.back());
  // A record outside the week, or added before the window exists, is still held; rebuild() marks
  // it when its week is shown.
  if (s > m_weekEnd || e < m_weekStart || !m_hWnd) return 1;
  // owners add records one by one: the bars or slots are made, and painted, once for all of them
  if (!m_stale) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  m_stale = true;
  return 1;
}

bool NEB_CFreeBusyCtrl::holdRecord(const FB_FREEBUSYINFO &info, ULONGLONG start, ULONGLONG end) {
  // Growth keeps the index at most half full: 64 slots take 32 records, and the 33rd doubles them
  // to 128. The search below ends at a free slot, so a full index would make it run forever.
  if ((m_records.size() + 1) * 2 > m_recordIndex.size()) reindex(std::max<size_t>(64, m_recordIndex.size() * 2));
  const size_t mask = m_recordIndex.size() - 1;
  // The slot count is a power of two, so the mask replaces a division and also wraps the search:
  // after slot 63 of 64 comes slot 0.
  for (size_t slot = recordHash(info.key, info.state, start, end) & mask;; slot = (slot + 1) & mask) {
    const uint32_t place = m_recordIndex[slot];
    if (place == 0) {
      m_records.push_back(Held{info, start, end});
      m_recordIndex[slot] = uint32_t(m_records.size());
      return true;
    }
    const Held &held = m_records[place - 1];
    // Different records can land on the same slot, so all four values are compared before calling
    // it a duplicate.
    if (held.info.key == info.key && held.info.state == info.state && held.start == start && held.end == end)
      return false;
  }
}

// Places records without comparing them, because those held are already distinct. There must be
// more slots than records, or the search for a free one would not end.
void NEB_CFreeBusyCtrl::reindex(size_t slots) {
  m_recordIndex.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t place = 0; place < m_records.size(); ++place) {
    const Held &held = m_records[place];
    size_t slot = recordHash(held.info.key, held.info.state, held.start, held.end) & mask;
    while (m_recordIndex[slot] != 0) slot = (slot + 1) & mask;
    m_recordIndex[slot] = uint32_t(place + 1);
  }
}

// The map already has the new records, so only the bars, or the layout with its slots, are made
// again.
void NEB_CFreeBusyCtrl::settle() const {
  if (!m_stale) return;
  // what the records changed is remade here, whoever asks first
  auto *self = const_cast<NEB_CFreeBusyCtrl *>(this);
  // Cleared before the work starts, so that a message arriving during the layout does not start it
  // again.
  self->m_stale = false;
  if (freeSlotView()) self->layout();
  else self->buildBars();
}

// A result of 1 means that records went and the window is visible; 0 can also follow a successful
// removal. The map keeps just the strongest state of a minute, so one owner's share cannot be
// subtracted and the map is refilled.
int NEB_CFreeBusyCtrl::removeFreeBusyInfo(int key) {
  const size_t before = m_records.size();
  m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [key](const Held &r) { return r.info.key == key; }),
                  m_records.end());
  if (m_records.size() == before) return 0;
  // Erasing shifts the records behind it, which makes the stored places wrong.
  reindex(m_recordIndex.size());
  rebuild();
  if (!m_hWnd) return 0;
  redraw();
  return ::IsWindowVisible(m_hWnd) ? 1 : 0;
}

// Searches all records held, not just the displayed week. With a null `records` it only counts;
// otherwise the pointer is set to null when nothing matches.
int NEB_CFreeBusyCtrl::getFreeBusyInfoInRange(const SYSTEMTIME &start, const SYSTEMTIME &end,
                                              FB_FREEBUSYINFO **records, int convert) const {
  const ULONGLONG s = systemTimeToUInt64(&start), e = systemTimeToUInt64(&end);
  // Touching is not overlapping: for a range of 09:00 to 10:00, a record that ends at 09:00 is
  // left out.
  const auto inRange = [s, e](const Held &r) { return r.end > s && r.start < e; };
  const size_t count = size_t(std::count_if(m_records.begin(), m_records.end(), inRange));
  if (records) *records = nullptr;
  if (count == 0 || !records) return int(count);
  *records = new FB_FREEBUSYINFO[count];
  FB_FREEBUSYINFO *out = *records;
  for (const Held &r : m_records) {
    if (!inRange(r)) continue;
    *out = r.info;
    if (convert == 1) {
      utcToLocalSystemTime(&out->start);
      utcToLocalSystemTime(&out->end);
    }
    ++out;
  }
  return int(count);
}

int NEB_CFreeBusyCtrl::busyState(int day, int minute) const {
  if (day < 0 || day > 6 || minute < 0 || minute >= 1440) return 0;
  // A byte holds four minutes of one day, two bits each, and the seven days lie side by side. Day
  // 2, minute 541 is byte 2 + 7 * 135 = 947, shifted by 2 * 1 bits.
  return (m_busy[day + 7 * (minute / 4)] >> (2 * (minute % 4))) & 3;
}

int NEB_CFreeBusyCtrl::firstBusyMinute() const {
  // Minutes form the outer loop, so the earliest one across the shown days is found, not the first
  // on the first day.
  for (int minute = 0; minute < 1440; ++minute)
    for (int day : m_shownDays)
      if (busyState(day, minute) != 0) return minute;
  return -1;
}

int NEB_CFreeBusyCtrl::topMinute() const {
  if (m_rowHeight <= 0) return 0;
  // A row scrolled partly out still counts as the top one: offset 190 with rows of 20 is row 9,
  // which is minute 270 with 30-minute cells.
  return m_scrollY / m_rowHeight * m_minutesPerCell;
}

// ---- the week and the busy map ---------------------------------------------------------------

void NEB_CFreeBusyCtrl::setState(int day, int minute, int state) {
  if (day < 0 || day > 6 || minute < 0 || minute >= 1440) return;
  uint8_t &b = m_busy[day + 7 * (minute / 4)];
  const int shift = 2 * (minute % 4);
  // Clears the minute's two bits before setting them, leaving the other three minutes in the byte
  // as they were.
  b = uint8_t((b & ~(3 << shift)) | ((state & 3) << shift));
}

void NEB_CFreeBusyCtrl::recomputeWeek() {
  // Cell and slot numbers count from the old week's first day, so a selection would point to other
  // dates afterwards.
  clearSelection();
  SYSTEMTIME requested = dateRecord(m_year, m_month, m_day);
  // The + 7 is needed because % keeps the sign. With weeks starting on Monday (1), a Sunday (0)
  // gives -1, then 6 days back; a Wednesday gives 2.
  const int back = ((requested.wDayOfWeek - m_firstDayOfWeek) % 7 + 7) % 7;
  SYSTEMTIME first = requested;
  addToSystemTime(&first, -back, 0, 0, 0);
  m_firstYear = first.wYear;
  m_firstMonth = first.wMonth;
  m_firstDay = first.wDay;
  for (int i = 0; i < 7; ++i) {
    SYSTEMTIME day = first;
    addToSystemTime(&day, i, 0, 0, 0);
    m_weekdays[i] = day.wDayOfWeek;
    SYSTEMTIME utc = day;
    // Each day is converted by itself, because the distance to UTC can change in the middle of a
    // week.
    localToUtcSystemTime(&utc);
    ULONGLONG start = systemTimeToUInt64(&utc);
    // on a change day, times after the change keep their wall-clock place
    int change = 0;
    if (getDaylightChangeOnDate(&day, &change)) addToTime64(&start, 0, 0, change, 0);
    // After a daylight shift this is not the real midnight, so neighbouring days may overlap or
    // leave a gap in UTC; locate() takes the first day that fits.
    m_dayStarts[i] = start;
  }
  m_weekStart = m_dayStarts[0];
  m_weekEnd = m_dayStarts[6];
  addToTime64(&m_weekEnd, 0, 23, 59, 59);
}

// The day's last second is the inclusive limit, so the minute stays within 0 to 1439. When no day
// fits, the outputs are not written.
bool NEB_CFreeBusyCtrl::locate(ULONGLONG t, int *day, int *minute) const {
  const ULONGLONG span = ULONGLONG(NEB_TIME_DAY - NEB_TIME_SECOND);
  for (int i = 0; i < 7; ++i) {
    if (t < m_dayStarts[i] || t > m_dayStarts[i] + span) continue;
    *day = i;
    *minute = int((t - m_dayStarts[i]) / ULONGLONG(NEB_TIME_MINUTE));
    return true;
  }
  return false;
}

void NEB_CFreeBusyCtrl::markRecord(const Held &record) {
  // Free records (state 0) leave here too: they stay in the store but put nothing on the map.
  const FB_FREEBUSYINFO &info = record.info;
  // states beyond out of office mean nothing and would not fit the map's two bits
  if (info.state < 1 || info.state > 3) return;
  const ULONGLONG s = record.start, e = record.end;
  if (s > m_weekEnd || e < m_weekStart) return;
  // A record that began before the week is cut to day 0, minute 0, and one that runs past it to
  // day 6, minute 1440.
  int sd = 0, sm = 0, ed = 6, em = 1440;
  if (!locate(s, &sd, &sm)) sd = sm = 0;
  if (!locate(e, &ed, &em)) {
    ed = 6;
    em = 1440;
  }
  for (int d = sd; d <= ed; ++d) {
    // The end minute is exclusive. A record from 22:00 on day 1 to 02:00 on day 2 marks minutes
    // 1320 to 1439, then 0 to 119.
    const int from = d == sd ? sm : 0, to = d == ed ? em : 1440;
    // The higher state wins, so the result does not depend on the order in which records arrive.
    for (int m = from; m < to; ++m)
      if (busyState(d, m) < info.state) setState(d, m, info.state);
  }
}

// Without a window only the map is filled; onCreate() calls this again to make the bars or slots.
void NEB_CFreeBusyCtrl::rebuild() {
  std::fill(std::begin(m_busy), std::end(m_busy), uint8_t(0));
  for (const Held &r : m_records) markRecord(r);
  if (!m_hWnd) return;
  if (freeSlotView()) layout();
  else buildBars();
}

bool NEB_CFreeBusyCtrl::isWorkingDay(int day) const {
  // `day` is a place in the displayed week, not a weekday: in a week starting on Monday, day 5 is
  // Saturday (6).
  const int w = m_weekdays[day];
  if (w == 6 && !m_hours.saturdayWorking) return false;
  if (w == 0 && !m_hours.sundayWorking) return false;
  return true;
}

// ---- window ----------------------------------------------------------------------------------

void NEB_CFreeBusyCtrl::notify(UINT code) {
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (!parent) return;
  // The message is sent, not posted, so the parent may call back into this control before it
  // returns. The control's state should be consistent before this is called.
  NMHDR nm{m_hWnd, UINT_PTR(GetDlgCtrlID()), code};
  ::SendMessage(parent, WM_NOTIFY, WPARAM(nm.idFrom), LPARAM(&nm));
}

void NEB_CFreeBusyCtrl::redraw() {
  if (m_hWnd) {
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
  }
}

void NEB_CFreeBusyCtrl::applyPickerStep() {
  const int step = m_hours.pickerStep;
  // The picker counts its steps from 1 and uses 0 for a free choice, so step 3 is passed as 4 and
  // a value outside 0 to 5 as 0.
  if (m_picker.m_hWnd) m_picker.setMinuteStep(step >= 0 && step <= 5 ? step + 1 : 0);
}

// m_font is not deleted: it is a stock font or belongs to whoever sent WM_SETFONT. Resetting the
// handles lets this run repeatedly.
void NEB_CFreeBusyCtrl::deleteFonts() {
  for (HFONT *f : {&m_titleFont, &m_boldFont, &m_largeFont})
    if (*f) {
      DeleteObject(*f);
      *f = nullptr;
    }
}

void NEB_CFreeBusyCtrl::makeFonts() {
  deleteFonts();
  LOGFONT lf{};
  GetObject(m_font, sizeof lf, &lf);
  LOGFONT title = lf;
  // A positive height measures the cell and a negative one the characters, so the minimum of 13 is
  // applied to each sign: -11 becomes -13.
  if (title.lfHeight >= 0 && title.lfHeight < 13) title.lfHeight = 13;
  else if (title.lfHeight < 0 && title.lfHeight > -13) title.lfHeight = -13;
  m_titleFont = CreateFontIndirect(&title);
  LOGFONT bold = lf;
  bold.lfWeight = FW_BOLD;
  m_boldFont = CreateFontIndirect(&bold);
  LOGFONT large = lf;
  large.lfWidth *= 2;
  large.lfHeight *= 2;
  m_largeFont = CreateFontIndirect(&large);
}

void NEB_CFreeBusyCtrl::resetLayout() {
  m_hourLabels.clear();
  m_minuteLabels.clear();
  m_dayRow1.clear();
  m_dayRow2.clear();
  m_rcHourLabels.clear();
  m_rcMinuteLabels.clear();
  m_rcDayRow1.clear();
  m_rcDayRow2.clear();
  m_dayCaptions.clear();
  m_rcDayCaptions.clear();
  m_shownDays.clear();
  m_shownDayCount = 0;
  m_columnLefts.clear();
  m_rowTops.clear();
  m_rcHeader = m_rcTitleBefore = m_rcTitleAfter = m_rcGrid = m_rcScrollBar = m_rcPicker = m_rcContent =
      m_rcHourColumn = RECT{};
  m_columnWidth = m_rowHeight = 0;
}

LRESULT NEB_CFreeBusyCtrl::onCreate(WPARAM wParam, LPARAM lParam) {
  if (CWnd::DefWindowProc(WM_CREATE, wParam, lParam) == -1) return -1;
  makeBackBuffer();
  m_scrollBar.CreateEx(0, TEXT("SCROLLBAR"), TEXT(""), WS_CHILD | WS_VISIBLE | SBS_VERT, RECT{}, this, kScrollBarId);
  m_picker.Create(WS_EX_CLIENTEDGE, WS_CHILD, RECT{}, this, kPickerId);
  m_focusWnd.Create(this, kFocusWndId);
  m_hasFocus = m_pickerHasFocus = FALSE;
#ifdef MARVANE_HANDHELD
  // checkerboards of yellow and white (working time) or grey (other time)
  auto checker = [](COLORREF other) {
    uint32_t bits[64];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) bits[y * 8 + x] = (x + y) % 2 ? 0x00FFFF00u : uint32_t(other);
    HBITMAP bmp = CreateBitmap(8, 8, 1, 32, bits);
    HBRUSH brush = CreatePatternBrush(bmp);
    // The brush keeps its own copy of the pattern, so the bitmap can go now.
    DeleteObject(bmp);
    return brush;
  };
  m_workingBrush = checker(0x00FFFFFFu);
  m_nonWorkingBrush = checker(0x00808080u);
#else
  m_nonWorkingBrush = CreateSolidBrush(RGB(255, 244, 188));
  m_workingBrush = CreateSolidBrush(RGB(255, 255, 213));
#endif
  makeFonts();
  // The picker borrows the title font, so makeFonts() has to run first.
  m_picker.SendMessage(WM_SETFONT, WPARAM(m_titleFont), 0);
  // Titles, hours and slot length set before the window was created are replaced by defaults from
  // here on, so owners set them after Create(). Records added earlier are kept and marked by
  // rebuild().
  m_titleBefore.Empty();
  m_titleAfter.Empty();
  m_firstCell = m_lastCell = m_anchorCell = m_focusCell = -1;
  m_slots.clear();
  m_selectedSlot = m_focusedSlot = -1;
  m_scrollX = m_scrollY = 0;
  m_captured = FALSE;
  m_slotLength = 60;
  resetLayout();
  m_hours = FB_WORKINGHOURS{4, 3, 8, 0, 17, 0, 0, 0, 1, 1};
  applyPickerStep();
  recomputeWeek();
  layout();
  rebuild();
  redraw();
  return 0;
}

LRESULT NEB_CFreeBusyCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // paints, clicks and keys all work on the bars and slots of every record held
  if (message != WM_CREATE && message != WM_DESTROY && message != WM_NCDESTROY) settle();
  switch (message) {
  case WM_CREATE:
    return onCreate(wParam, lParam);
  case WM_DESTROY:
    // The records end with the window, so a control created again starts empty.
    m_records.clear();
    m_recordIndex.clear();
    freeBackBuffer();
    for (HBRUSH *b : {&m_workingBrush, &m_nonWorkingBrush})
      if (*b) {
        DeleteObject(*b);
        *b = nullptr;
      }
    break;
  case WM_SIZE:
    makeBackBuffer();
    layout();
    redraw();
    return 0;
  case WM_SETFONT:
    m_font = wParam ? HFONT(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    makeFonts();
    // the slot length picker drew with the title font just deleted
    m_picker.SendMessage(WM_SETFONT, WPARAM(m_titleFont), 0);
    layout();
    // The low word of lParam tells whether the sender wants an immediate repaint.
    if (LOWORD(lParam)) redraw();
    return 0;
  case WM_GETFONT:
    return LRESULT(m_font);
  case WM_STYLECHANGED:
    if (wParam == WPARAM(GWL_STYLE)) {
      auto *ss = reinterpret_cast<STYLESTRUCT *>(lParam);
      // The exclusive or leaves the bits that changed, so other style changes do not reset the
      // scroll position or the selection.
      if ((ss->styleOld ^ ss->styleNew) & (FBS_WEEKGRID | FBS_FREESLOTS)) {
        m_scrollX = m_scrollY = 0;
        // the old view's layout does not fit the new one: nothing repaints before it is laid out
        const bool had = dropSelection();
        layout();
        redraw();
        // Sent last, because the parent may read the control from its handler and should find the
        // new view laid out.
        if (had) notify(NEB_FBN_SELCHANGED);
      }
    }
    break;
#ifndef MARVANE_HANDHELD
  case WM_TIMECHANGE:
    // A new time zone moves the UTC start of each day. The records are in UTC and stay as they
    // are; only their places on the map change.
    recomputeWeek();
    rebuild();
    redraw();
    return 0;
#endif
  case WM_PAINT:
    paint();
    return 0;
  case WM_ERASEBKGND:
    // Claims the background is erased, which avoids a flash before WM_PAINT draws.
    return 1;
  case WM_NOTIFY: {
    auto *nm = reinterpret_cast<NMHDR *>(lParam);
    if (nm->hwndFrom != m_picker.m_hWnd) break;
    if (nm->code == NM_SETFOCUS) m_pickerHasFocus = TRUE;
    else if (nm->code == NM_KILLFOCUS) m_pickerHasFocus = FALSE;
    else if (nm->code == NEB_TSN_CHANGED) {
      int h = 0, m = 0;
      m_picker.getDuration(&h, &m);
      // One hour and 30 minutes become 90. The length is stored before the notice goes out, so
      // getSlotLength() already returns it to the parent.
      m_slotLength = h * 60 + m;
      notify(NEB_FBN_DURATIONCHANGED);
      if (freeSlotView()) {
        layout();
        redraw();
      }
    }
    return 0;
  }
  case kFocusGained:
    focusGained();
    return 0;
  case kFocusLost:
    focusLost();
    return 0;
  case WM_SETFOCUS:
    // The control passes the focus on to a child instead of keeping it: the picker for the list,
    // the focus window for the grid.
    if (freeSlotView()) m_picker.SetFocus();
    else m_focusWnd.SetFocus();
    return 0;
  case WM_GETDLGCODE:
    return CWnd::DefWindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_DEFPUSHBUTTON | DLGC_WANTCHARS;
  case WM_KEYDOWN:
    onKeyDown(UINT(wParam));
    return 0;
  case WM_LBUTTONDOWN:
    // The casts to short keep the sign. During a captured drag the pointer can be left of or above
    // the window, where 0xFFFB means -5, not 65531.
    onLButtonDown(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
    return 0;
  case WM_MOUSEMOVE:
    onMouseMove(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
    return 0;
  case WM_LBUTTONUP:
    if (m_captured && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    return 0;
  case WM_CAPTURECHANGED:
    // Also reached when another window takes the capture, so a drag cannot go on without its
    // button-up.
    m_captured = FALSE;
    return 0;
  case WM_LBUTTONDBLCLK:
    onDoubleClick(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
    return 0;
#ifndef MARVANE_HANDHELD
  case WM_RBUTTONDOWN:
    notify(NM_RCLICK);
    return 0;
  case WM_MOUSEWHEEL: // three rows a notch, as the lists scroll; up for a positive distance
    for (int i = 0; i < 3; ++i) scroll(short(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0, false);
    ::UpdateWindow(m_hWnd);
    return 1;
#endif
  case WM_VSCROLL:
    // Only the control's own scroll bar counts; other senders go to the default handling.
    if (HWND(lParam) == m_scrollBar.m_hWnd) {
      scroll(LOWORD(wParam), short(HIWORD(wParam)), true);
      return 0;
    }
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
