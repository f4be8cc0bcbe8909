// NEB_CFreeBusyCtrl: busy bars, free slots, the cell and slot selection and hit testing.
#include "NEB_CFreeBusyCtrl.h"

#include "NEB_TimeFunctions.h"
#include "win32_locale.h"

#include <algorithm>

namespace {

SYSTEMTIME recordOf(ULONGLONG t) {
  SYSTEMTIME st{};
  FileTimePartsToSystemTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), &st);
  return st;
}

bool meets(const RECT &a, const RECT &b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != FALSE;
}

// Trimmed and lower-cased, so "3:00 PM" becomes "3:00 pm". The zeroed buffer gives an empty label
// if formatting fails.
CString timeLabel(const SYSTEMTIME &st) {
  TCHAR buf[64] = {};
  GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, buf, 64);
  CString s(buf);
  s.Trim();
  s.MakeLower();
  return s;
}

} // namespace

// Maps a day index to its shown column; -1 means the day is hidden, which cellRect turns into an
// empty rectangle.
int NEB_CFreeBusyCtrl::columnOfDay(int day) const {
  for (size_t i = 0; i < m_shownDays.size(); ++i)
    if (m_shownDays[i] == day) return int(i);
  return -1;
}

// Merges neighbouring minutes of equal, nonzero state into one bar. A run is half open: busy
// minutes 540 to 599 give a = 540 and b = 600. A change of state without a gap starts a new bar.
void NEB_CFreeBusyCtrl::buildBars() {
  m_stale = false;
  m_bars.clear();
  const int px = m_rowHeight * m_cellsPerHour;
  for (size_t i = 0; i < m_shownDays.size() && i < m_columnLefts.size(); ++i) {
    const int d = m_shownDays[i];
    for (int a = 0; a < 1440;) {
      const int state = busyState(d, a);
      if (!state) {
        ++a;
        continue;
      }
      int b = a + 1;
      while (b < 1440 && busyState(d, b) == state) ++b;
      _FB_FREEBUSYREGION bar{};
      bar.state = state;
      bar.start = recordOf(m_dayStarts[d] + ULONGLONG(a) * NEB_TIME_MINUTE);
      bar.end = recordOf(m_dayStarts[d] + ULONGLONG(b) * NEB_TIME_MINUTE);
      const int left = m_columnLefts[i] + 1, narrow = m_columnWidth / 10;
      // Content coordinates, before scrolling. Multiplying before dividing keeps part-hour
      // positions: at 40 pixels an hour, minute 555 starts at 40 * 555 / 60 = 370.
      bar.rc = RECT{left + narrow, px * a / 60, left + m_columnWidth - narrow, px * (b + 1) / 60};
      m_bars.push_back(bar);
      a = b;
    }
  }
}

// Rebuilds m_slots and tries to carry the selection over. The selection is an index into m_slots,
// so the old slot is copied before the list is cleared.
void NEB_CFreeBusyCtrl::findFreeSlots() {
  const bool hadSelection = m_selectedSlot >= 0;
  _FB_FREESLOT old{};
  if (hadSelection) old = m_slots[size_t(m_selectedSlot)];
  m_selectedSlot = m_focusedSlot = -1;
  m_slots.clear();
  const int S = workStart(), E = workEnd();
  for (int d : m_shownDays) {
    const int w = m_weekdays[d];
    if (w == 0 && (!m_hours.showSunday || !m_hours.sundayWorking)) continue;
    if (w == 6 && (!m_hours.showSaturday || !m_hours.saturdayWorking)) continue;
    for (int a = 0; a < 1440;) {
      if (busyState(d, a)) {
        ++a;
        continue;
      }
      int b = a;
      while (b + 1 < 1440 && !busyState(d, b + 1)) ++b;
      const int next = b + 1;
      if (a < E && S < b) {
        // Clips the free run to working time, both ends inclusive. A run 480..1439 with work from
        // 540 to 1020 gives 540..1019, or 480 minutes; the end label adds the last minute and
        // shows 17:00.
        const int first = std::max(a, S), last = std::min(b, E - 1);
        if (last - first + 1 >= m_slotLength || m_slotLength == 0) {
          _FB_FREESLOT slot{};
          slot.day = d;
          slot.first = first;
          slot.last = last;
          SYSTEMTIME from = localDayMidnight(d);
          addToSystemTime(&from, 0, 0, first, 0);
          SYSTEMTIME to = from;
          addToSystemTime(&to, 0, 0, last - first + 1, 0);
          slot.label.Format(m_slotFormat, LPCTSTR(timeLabel(from)), LPCTSTR(timeLabel(to)));
          m_slots.push_back(slot);
          // The first new slot that overlaps the old one on the same day inherits the selection,
          // as 570..659 does from 540..599.
          if (hadSelection && m_selectedSlot < 0 && d == old.day && old.first < last && first < old.last)
            m_selectedSlot = m_focusedSlot = int(m_slots.size()) - 1;
        }
      }
      a = next;
    }
  }
  // The parent is told only if a slot had been selected and its exact range is no longer the
  // selected one. With no overlapping slot, the first one gets the focus but stays unselected.
  if (!hadSelection) return;
  if (m_selectedSlot >= 0) {
    const _FB_FREESLOT &now = m_slots[size_t(m_selectedSlot)];
    if (now.day == old.day && now.first == old.first && now.last == old.last) return;
  } else if (!m_slots.empty()) {
    m_focusedSlot = 0;
  }
  notify(NEB_FBN_SELCHANGED);
}

// ---- cells -----------------------------------------------------------------------------------

RECT NEB_CFreeBusyCtrl::cellRect(int cell) const {
  // A cell number is day * perDay + row. With two cells an hour perDay is 48, so cell 67 is day 1,
  // row 19, which starts at 9:30.
  const int perDay = m_cellsPerHour * 24;
  if (cell < 0 || perDay == 0) return RECT{};
  const int column = columnOfDay(cell / perDay), row = cell % perDay;
  if (column < 0 || column >= int(m_columnLefts.size())) return RECT{};
  const int left = m_columnLefts[size_t(column)] + 1;
  return RECT{left, row * m_rowHeight + 1, left + m_columnWidth, (row + 1) * m_rowHeight};
}

void NEB_CFreeBusyCtrl::invalidateContent(const RECT &content) {
  // InvalidateRect with a null window would repaint every window, hence the check. The empty
  // rectangle cellRect gives for cell -1 also ends here.
  if (!m_hWnd || IsRectEmpty(&content)) return;
  RECT r = content;
  OffsetRect(&r, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
  ::InvalidateRect(m_hWnd, &r, FALSE);
}

// Splits a cell range at day borders into client rectangles, cut to the grid's top and bottom.
// With 48 cells a day, 40..60 gives rows 40 to 47 of day 0 and 0 to 12 of day 1.
std::vector<RECT> NEB_CFreeBusyCtrl::rangeRects(int first, int last) const {
  std::vector<RECT> out;
  const int perDay = m_cellsPerHour * 24;
  if (first < 0 || last < 0 || perDay == 0) return out;
  for (size_t i = 0; i < m_shownDays.size() && i < m_columnLefts.size(); ++i) {
    const int d = m_shownDays[i];
    const int a = std::max(first, d * perDay), b = std::min(last, d * perDay + perDay - 1);
    if (a > b) continue;
    RECT r{m_columnLefts[i] + 1, (a - d * perDay) * m_rowHeight, m_columnLefts[i] + 1 + m_columnWidth,
           (b - d * perDay + 1) * m_rowHeight};
    OffsetRect(&r, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    if (!meets(r, m_rcGrid)) continue;
    r.top = std::max(r.top, m_rcGrid.top);
    r.bottom = std::min(r.bottom, m_rcGrid.bottom);
    out.push_back(r);
  }
  return out;
}

const std::vector<RECT> &NEB_CFreeBusyCtrl::selectionRects() const {
  m_selectionRects = rangeRects(m_firstCell, m_lastCell);
  return m_selectionRects;
}

// Stretches the selection from a fixed anchor unless a new one starts. With anchor 10, cell 7
// selects 7..10 and a later cell 12 selects 10..12.
void NEB_CFreeBusyCtrl::setFocusCell(int cell, bool startNew) {
  invalidateContent(cellRect(m_focusCell));
  invalidateContent(cellRect(cell));
  m_focusCell = cell;
  const int oldFirst = m_firstCell, oldLast = m_lastCell;
  if (startNew || m_firstCell < 0 || m_lastCell < 0) {
    m_firstCell = m_lastCell = m_anchorCell = cell;
  } else {
    m_firstCell = std::min(m_anchorCell, cell);
    m_lastCell = std::max(m_anchorCell, cell);
  }
  if (oldFirst != m_firstCell || oldLast != m_lastCell) {
    for (const RECT &r : rangeRects(oldFirst, oldLast)) ::InvalidateRect(m_hWnd, &r, FALSE);
    for (const RECT &r : rangeRects(m_firstCell, m_lastCell)) ::InvalidateRect(m_hWnd, &r, FALSE);
    notify(NEB_FBN_SELCHANGED);
  }
  ::UpdateWindow(m_hWnd);
}

// Probes just inside the grid's top edge, so a scrolled grid gives its top visible row, not row 0.
// The selection is left alone and the parent is not told.
void NEB_CFreeBusyCtrl::takeInitialFocusCell() {
  if (m_focusCell >= 0 || m_columnLefts.empty()) return;
  const POINT pt{m_rcGrid.left + m_columnLefts[0] + 1, m_rcGrid.top + 1};
  m_focusCell = cellFromPoint(pt);
}

int NEB_CFreeBusyCtrl::cellFromPoint(POINT pt) const {
  if (!PtInRect(&m_rcGrid, pt) || m_rowHeight == 0) return -1;
  const int perDay = m_cellsPerHour * 24;
  for (size_t i = 0; i < m_shownDays.size() && i < m_columnLefts.size(); ++i) {
    RECT area{m_columnLefts[i] + 1, m_rcContent.top, m_columnLefts[i] + m_columnWidth + 1, m_rcContent.bottom - 1};
    OffsetRect(&area, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    if (!PtInRect(&area, pt)) continue;
    // area.top already includes the scroll offset, so this is the row within the whole day, not
    // within the visible part.
    const int row = (pt.y - area.top) / m_rowHeight;
    if (row >= perDay) return -1;
    return row + m_shownDays[i] * perDay;
  }
  return -1;
}

// ---- slots and bars under a point ------------------------------------------------------------

int NEB_CFreeBusyCtrl::slotFromPoint(POINT pt) const {
  if (!PtInRect(&m_rcGrid, pt)) return -1;
  for (size_t i = 0; i < m_slots.size(); ++i) {
    RECT r = m_slots[i].rcRow;
    OffsetRect(&r, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    if (PtInRect(&r, pt)) return int(i);
  }
  return -1;
}

int NEB_CFreeBusyCtrl::barFromPoint(POINT pt) const {
  if (!PtInRect(&m_rcGrid, pt)) return -1;
  for (size_t i = 0; i < m_bars.size(); ++i) {
    RECT r = m_bars[i].rc;
    OffsetRect(&r, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    if (PtInRect(&r, pt)) return int(i);
  }
  return -1;
}

// Needs both a bar and a cell under the point. A valid cell also means m_cellsPerHour is not zero,
// so the divisions below hold.
void NEB_CFreeBusyCtrl::barClick(POINT pt, UINT code) {
  const int bar = barFromPoint(pt), cell = cellFromPoint(pt);
  if (bar < 0 || cell < 0) return;
  const int perDay = m_cellsPerHour * 24;
  const int day = cell / perDay, row = cell % perDay;
  FB_NMREGION nm{};
  nm.hdr = NMHDR{m_hWnd, UINT_PTR(GetDlgCtrlID()), code};
  nm.state = m_bars[size_t(bar)].state;
  nm.start = m_bars[size_t(bar)].start;
  nm.end = m_bars[size_t(bar)].end;
  // Rounds the clicked row down to its full hour: row 19 at two cells an hour gives hour 9,
  // reported as 9:00 to 10:00.
  const ULONGLONG hour = m_dayStarts[day] + ULONGLONG(row / m_cellsPerHour) * NEB_TIME_HOUR;
  nm.hourStart = recordOf(hour);
  nm.hourEnd = recordOf(hour + NEB_TIME_HOUR);
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::SendMessage(parent, WM_NOTIFY, WPARAM(nm.hdr.idFrom), LPARAM(&nm));
}

void NEB_CFreeBusyCtrl::selectSlotAt(POINT pt) {
  const int slot = slotFromPoint(pt);
  if (slot < 0 || slot == m_selectedSlot) return;
  for (int old : {m_focusedSlot, m_selectedSlot})
    if (old >= 0) invalidateContent(m_slots[size_t(old)].rcRow);
  m_selectedSlot = m_focusedSlot = slot;
  invalidateContent(m_slots[size_t(slot)].rcRow);
  notify(NEB_FBN_SELCHANGED);
  ::UpdateWindow(m_hWnd);
}

// The index must be valid. The old rows are invalidated before the indexes change, or their
// highlight would stay on screen.
void NEB_CFreeBusyCtrl::takeSlot(int index) {
  for (int old : {m_focusedSlot, m_selectedSlot})
    if (old >= 0) invalidateContent(m_slots[size_t(old)].rcRow);
  m_selectedSlot = m_focusedSlot = index;
  invalidateContent(m_slots[size_t(index)].rcRow);
  ::UpdateWindow(m_hWnd);
  notify(NEB_FBN_SELCHANGED);
  scrollIntoView(m_slots[size_t(index)].rcRow);
}

// On the first slot the selection stays and the view scrolls to the top. With only a focus, as
// findFreeSlots may leave it, the focused slot itself is taken before any stepping starts.
void NEB_CFreeBusyCtrl::previousSlot() {
  if (m_slots.empty()) return;
  if (m_selectedSlot == 0) {
    scroll(SB_TOP, 0, true);
    return;
  }
  if (m_selectedSlot > 0) takeSlot(m_selectedSlot - 1);
  else takeSlot(m_focusedSlot >= 0 ? m_focusedSlot : int(m_slots.size()) - 1);
}

void NEB_CFreeBusyCtrl::nextSlot() {
  if (m_slots.empty()) return;
  if (m_selectedSlot == int(m_slots.size()) - 1) return;
  if (m_selectedSlot >= 0) takeSlot(m_selectedSlot + 1);
  else takeSlot(m_focusedSlot >= 0 ? m_focusedSlot : 0);
}
