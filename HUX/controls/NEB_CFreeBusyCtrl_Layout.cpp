// NEB_CFreeBusyCtrl: layout of both views, the scroll bar and painting through the back buffer.
#include "NEB_CFreeBusyCtrl.h"

#include "NEB_TimeFunctions.h"
#include "win32_locale.h"

#include <algorithm>

namespace {

const int kCellsPerHour[] = {12, 10, 6, 4, 2, 1};

SIZE measure(HDC dc, HFONT font, const CString &text) {
  SIZE sz{0, 0};
  if (text.GetLength() == 0) return sz;
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32(dc, text, text.GetLength(), &sz);
  SelectObject(dc, old);
  return sz;
}

CString timeText(const SYSTEMTIME &st, DWORD flags, LPCTSTR picture = nullptr) {
  TCHAR buf[64] = {};
  GetTimeFormat(LOCALE_USER_DEFAULT, flags, &st, picture, buf, 64);
  CString s(buf);
  s.Trim();
  return s;
}

CString dateText(const SYSTEMTIME &st, LPCTSTR picture) {
  TCHAR buf[128] = {};
  GetDateFormat(LOCALE_USER_DEFAULT, 0, &st, picture, buf, 128);
  return CString(buf);
}

CString localeText(LCTYPE type) {
  TCHAR buf[81] = {};
  GetLocaleInfo(LOCALE_USER_DEFAULT, type, buf, 81);
  return CString(buf);
}

RECT at(int x, int y, SIZE sz) { return RECT{x, y, x + sz.cx, y + sz.cy}; }

void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void frame3d(HDC dc, const RECT &r) {
  line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
  line(dc, r.left, r.top, r.right - 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
  line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
  line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
}

void text(HDC dc, HFONT font, const CString &s, const RECT &r, UINT options) {
  HGDIOBJ old = SelectObject(dc, font);
  ExtTextOut(dc, r.left, r.top, options, &r, s, UINT(s.GetLength()), nullptr);
  SelectObject(dc, old);
}

bool boxesMeet(const RECT &a, const RECT &b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != FALSE;
}

} // namespace

// ---- layout ----------------------------------------------------------------------------------

void NEB_CFreeBusyCtrl::layout() {
  if (!m_hWnd) return;
  m_stale = false;
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_shortDate, 81);
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, m_longDate, 81);
  resetLayout();
  if (freeSlotView()) layoutFreeSlots();
  else layoutWeekGrid();
  updateScrollBar();
}

void NEB_CFreeBusyCtrl::layoutWeekGrid() {
  HDC dc = ::GetDC(m_hWnd);
  const bool twelveHour = localeText(LOCALE_ITIME) == CString(TEXT("0"));
  const int cellSize = std::clamp(m_hours.cellSize, 0, 5);
  m_cellsPerHour = kCellsPerHour[cellSize];
  m_minutesPerCell = 60 / m_cellsPerHour;
  const bool hourCells = m_cellsPerHour == 1;
  // cells kept from a finer cell size would name days past the week's seven
  const int lastCell = 7 * 24 * m_cellsPerHour - 1;
  for (int *cell : {&m_focusCell, &m_anchorCell, &m_firstCell, &m_lastCell}) *cell = std::min(*cell, lastCell);

  // hour and minute labels
  SIZE maxHour{0, 0}, maxMinute{0, 0};
  std::vector<SIZE> hourSizes, minuteSizes;
  CString previousMarker;
  SYSTEMTIME st = localDayMidnight(0);
  for (int h = 0; h < 24; ++h) {
    st.wHour = WORD(h);
    st.wMinute = st.wSecond = st.wMilliseconds = 0;
    CString label = hourCells ? timeText(st, twelveHour ? TIME_NOSECONDS : TIME_NOSECONDS | TIME_NOTIMEMARKER)
                              : timeText(st, TIME_NOMINUTESORSECONDS | TIME_NOTIMEMARKER);
    const SIZE sz = measure(dc, hourCells ? m_font : m_largeFont, label);
    m_hourLabels.push_back(label);
    hourSizes.push_back(sz);
    maxHour.cx = std::max(maxHour.cx, sz.cx);
    maxHour.cy = std::max(maxHour.cy, sz.cy);
    if (hourCells) continue;
    CString minute;
    if (twelveHour) {
      CString marker = timeText(st, 0, TEXT("tt"));
      marker.MakeLower();
      minute = marker != previousMarker ? marker : timeText(st, 0, TEXT("mm"));
      previousMarker = marker;
    } else {
      minute = timeText(st, 0, TEXT("mm"));
    }
    const SIZE msz = measure(dc, m_font, minute);
    m_minuteLabels.push_back(minute);
    minuteSizes.push_back(msz);
    maxMinute.cx = std::max(maxMinute.cx, msz.cx);
    maxMinute.cy = std::max(maxMinute.cy, msz.cy);
  }
  int hourColumn = hourCells ? maxHour.cx + 2 : maxHour.cx + maxMinute.cx + 4;
  m_rowHeight = hourCells ? maxHour.cy + 5 : maxMinute.cy + 2;

  // day headers
  const CString sep = localeText(LOCALE_SDATE);
  const CString numeric = localeText(LOCALE_IDATE) == CString(TEXT("1")) ? CString(TEXT("d")) + sep + TEXT("M")
                                                                       : CString(TEXT("M")) + sep + TEXT("d");
  const LPCTSTR pictures[6] = {TEXT("dddd"), TEXT("ddd"), nullptr, TEXT("MMM d"), numeric, TEXT("d")};
  std::vector<CString> texts[6];
  std::vector<SIZE> sizes[6];
  SIZE widest[6] = {};
  for (int i = 0; i < 7; ++i) {
    const SYSTEMTIME day = localDayMidnight(i);
    m_weekdays[i] = day.wDayOfWeek;
    if ((day.wDayOfWeek == 6 && !m_hours.showSaturday) || (day.wDayOfWeek == 0 && !m_hours.showSunday)) continue;
    for (int k = 0; k < 6; ++k) {
      CString t = k == 2 ? dateText(day, TEXT("ddd")).Left(1) : dateText(day, pictures[k]);
      const SIZE sz = measure(dc, m_font, t);
      texts[k].push_back(t);
      sizes[k].push_back(sz);
      widest[k].cx = std::max(widest[k].cx, sz.cx);
      widest[k].cy = std::max(widest[k].cy, sz.cy);
    }
    m_shownDays.push_back(i);
    ++m_shownDayCount;
  }
  for (SIZE &w : widest) w.cx += 3;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL), shown = std::max(m_shownDayCount, 1);
  m_columnWidth = (client.right - client.left - bar - hourColumn - m_shownDayCount) / shown;
  int row1 = 2, row2 = 5; // indexes into the six sets
  if (m_compactHeaders) {
    row1 = 2;
    row2 = 5;
  } else {
    row1 = widest[0].cx < m_columnWidth ? 0 : widest[1].cx < m_columnWidth ? 1 : 2;
    row2 = widest[3].cx < m_columnWidth ? 3 : widest[4].cx < m_columnWidth ? 4 : 5;
  }
  if (row1 == 2) m_columnWidth = std::max(m_columnWidth, int(widest[2].cx));
  if (row2 == 5) m_columnWidth = std::max(m_columnWidth, int(widest[5].cx));
  m_dayRow1 = texts[row1];
  m_dayRow2 = texts[row2];
  const int row1Height = widest[row1].cy, row2Height = widest[row2].cy;
  const int leftover = client.right - client.left - (m_columnWidth + 1) * m_shownDayCount - bar;
  if (leftover > hourColumn) hourColumn = leftover;

  // rows and their labels
  int y = 0;
  for (int h = 0; h < 24; ++h) {
    m_rowTops.push_back(y);
    const SIZE hs = hourSizes[size_t(h)];
    if (hourCells) {
      m_rcHourLabels.push_back(at(hourColumn - 1 - hs.cx, y, hs));
    } else {
      const SIZE ms = minuteSizes[size_t(h)];
      const RECT minute = at(hourColumn - 1 - ms.cx, y, ms);
      m_rcMinuteLabels.push_back(minute);
      m_rcHourLabels.push_back(at(minute.left - 2 - hs.cx, y, hs));
    }
    for (int c = 1; c < m_cellsPerHour; ++c) m_rowTops.push_back(y + c * m_rowHeight);
    y += m_cellsPerHour * m_rowHeight;
  }
  m_rowTops.push_back(y);

  // columns and their headers
  int x = client.left + hourColumn;
  for (size_t i = 0; i < m_shownDays.size(); ++i) {
    m_columnLefts.push_back(x);
    const SIZE s1 = sizes[row1][i], s2 = sizes[row2][i];
    m_rcDayRow1.push_back(at((m_columnWidth - s1.cx) / 2 + x + 2, client.top + 1, s1));
    m_rcDayRow2.push_back(at((m_columnWidth - s2.cx) / 2 + x + 2, client.top + 1 + s1.cy, s2));
    x += m_columnWidth + 1;
  }
  m_rcHeader = RECT{client.left, client.top, x, client.top + row1Height + row2Height + 3};
  m_rcGrid = RECT{client.left, m_rcHeader.bottom, x, client.bottom};
  m_rcContent = RECT{0, 0, x, y + 1};
  m_rcHourColumn = RECT{0, 0, hourColumn, y + 1};
  if (!IsRectEmpty(&client)) {
    const int bottom = std::min(int(client.bottom), int(m_rcGrid.top + (m_rcContent.bottom - m_rcContent.top)));
    m_rcScrollBar = RECT{x, m_rcHeader.bottom, x + bar, bottom};
    m_scrollBar.MoveWindow(&m_rcScrollBar, TRUE);
  }
  ::ReleaseDC(m_hWnd, dc);
  if (m_pickerHasFocus) m_focusWnd.SetFocus();
  m_picker.ShowWindow(SW_HIDE);
  buildBars();
}

void NEB_CFreeBusyCtrl::layoutFreeSlots() {
  HDC dc = ::GetDC(m_hWnd);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const SIZE picker = m_picker.getIdealSize();
  const SIZE before = measure(dc, m_titleFont, m_titleBefore), after = measure(dc, m_titleFont, m_titleAfter);

  std::vector<CString> longCaptions, shortCaptions;
  std::vector<SIZE> longSizes, shortSizes;
  int widestLong = 0;
  for (int i = 0; i < 7; ++i) {
    const SYSTEMTIME day = localDayMidnight(i);
    m_weekdays[i] = day.wDayOfWeek;
    m_shownDays.push_back(i);
    longCaptions.push_back(dateText(day, m_longDate));
    shortCaptions.push_back(dateText(day, m_shortDate));
    longSizes.push_back(measure(dc, m_boldFont, longCaptions.back()));
    shortSizes.push_back(measure(dc, m_boldFont, shortCaptions.back()));
    widestLong = std::max(widestLong, int(longSizes.back().cx));
  }
  m_shownDayCount = 7;
  const bool useShort = client.right - client.left - bar < widestLong;
  m_dayCaptions = useShort ? shortCaptions : longCaptions;
  const std::vector<SIZE> &captionSizes = useShort ? shortSizes : longSizes;

  m_minutesPerCell = 1;
  findFreeSlots();

  int y = 5, rowHeight = 0;
  int lastDay = -1;
  m_rcDayCaptions.assign(7, RECT{});
  for (_FB_FREESLOT &slot : m_slots) {
    if (slot.day != lastDay) {
      const SIZE cs = captionSizes[size_t(slot.day)];
      m_rcDayCaptions[size_t(slot.day)] = at(5, y + 2, cs);
      y += cs.cy + 4;
      rowHeight = std::max(rowHeight, int(cs.cy));
      lastDay = slot.day;
    }
    const SIZE ls = measure(dc, m_font, slot.label);
    slot.rcText = at(5, y + 2, ls);
    slot.rcRow = RECT{0, y, client.right - client.left - bar, y + ls.cy + 4};
    y += ls.cy + 4;
    rowHeight = std::max(rowHeight, int(ls.cy) + 4);
  }
  m_rowHeight = rowHeight;
  ::ReleaseDC(m_hWnd, dc);

  const int tallest = std::max({int(before.cy), int(after.cy), int(picker.cy)});
  m_rcHeader = RECT{client.left, client.top, client.right - bar + 1, client.top + 10 + tallest};
  const int headerWidth = m_rcHeader.right - m_rcHeader.left, headerHeight = m_rcHeader.bottom - m_rcHeader.top;
  int x = m_rcHeader.left + (headerWidth - picker.cx - before.cx - after.cx - 1) / 2;
  if (before.cx) {
    m_rcTitleBefore = at(x, m_rcHeader.top + (headerHeight - before.cy) / 2, before);
    x += before.cx;
  }
  m_rcPicker = at(x, m_rcHeader.top + (headerHeight - picker.cy) / 2, picker);
  x += picker.cx + 1;
  if (after.cx) m_rcTitleAfter = at(x, m_rcHeader.top + (headerHeight - after.cy) / 2, after);

  m_rcGrid = RECT{client.left, m_rcHeader.bottom, client.right - bar, client.bottom};
  m_rcContent = RECT{0, 0, client.right - client.left - bar, y};
  m_picker.MoveWindow(&m_rcPicker, TRUE);
  m_picker.ShowWindow(SW_SHOW);
  m_rcScrollBar = RECT{client.right - bar, m_rcHeader.bottom, client.right, client.bottom};
  m_scrollBar.MoveWindow(&m_rcScrollBar, TRUE);
}

// ---- scrolling -------------------------------------------------------------------------------

void NEB_CFreeBusyCtrl::updateScrollBar() {
  if (!m_scrollBar.m_hWnd) return;
  const int content = m_rcContent.bottom - m_rcContent.top, grid = m_rcGrid.bottom - m_rcGrid.top;
  m_scrollY = std::clamp(m_scrollY, 0, std::max(0, content - grid));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = content > 1 ? content - 1 : 0;
  si.nPage = UINT(std::max(grid, 0));
  si.nPos = m_scrollY;
  m_scrollBar.SetScrollInfo(&si, TRUE);
  const bool scrollable = grid < content;
  m_scrollBar.EnableWindow(scrollable);
  if (!scrollable) m_scrollY = 0;
}

int NEB_CFreeBusyCtrl::scroll(int code, int position, bool updateNow) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  if (!m_scrollBar.GetScrollInfo(&si, SIF_RANGE | SIF_PAGE | SIF_POS)) return 0;
  if (int(si.nPage) >= si.nMax - si.nMin + 1) return 0;
  const int largest = si.nMax - int(si.nPage) + 1;
  int next = m_scrollY;
  switch (code) {
  case SB_LINEUP: next = m_scrollY - m_rowHeight; break;
  case SB_LINEDOWN: next = m_scrollY + m_rowHeight; break;
  case SB_PAGEUP: next = m_scrollY - int(si.nPage); break;
  case SB_PAGEDOWN: next = m_scrollY + int(si.nPage); break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: next = position; break;
  case SB_TOP: next = si.nMin; break;
  case SB_BOTTOM: next = largest; break;
  default: break;
  }
  next = std::max(std::min(next, largest), si.nMin);
  if (next == m_scrollY) return 0;
  ::ScrollWindow(m_hWnd, 0, m_scrollY - next, &m_rcGrid, &m_rcGrid);
  m_scrollY = next;
  m_scrollBar.SetScrollPos(next, TRUE);
  if (m_selectedSlot >= 0) invalidateContent(m_slots[size_t(m_selectedSlot)].rcRow);
  if (updateNow) ::UpdateWindow(m_hWnd);
  return 1;
}

void NEB_CFreeBusyCtrl::scrollIntoView(const RECT &content) {
  const int top = content.top + m_rcGrid.top - m_scrollY, bottom = content.bottom + m_rcGrid.top - m_scrollY;
  if (bottom > m_rcGrid.bottom) scroll(SB_THUMBPOSITION, m_scrollY + bottom - m_rcGrid.bottom, true);
  else if (top < m_rcGrid.top) scroll(SB_THUMBPOSITION, m_scrollY - (m_rcGrid.top - top), true);
}

// The working day's start, or the first meeting of the week when one begins earlier: a meeting
// at 4:00 shows without paging up.
void NEB_CFreeBusyCtrl::scrollToWorkStart() {
  if (!m_hWnd || freeSlotView()) return;
  if (m_rcContent.bottom - m_rcContent.top <= m_rcGrid.bottom - m_rcGrid.top) return;
  const int busy = firstBusyMinute();
  scroll(SB_THUMBPOSITION,
         busy >= 0 && busy < workStart() ? busy / m_minutesPerCell * m_rowHeight
                                         : workStart() * m_rowHeight * m_cellsPerHour / 60,
         true);
  invalidateContent(cellRect(m_focusCell));
  m_focusCell = -1;
  takeInitialFocusCell();
  invalidateContent(cellRect(m_focusCell));
  ::UpdateWindow(m_hWnd);
}

// ---- painting --------------------------------------------------------------------------------

void NEB_CFreeBusyCtrl::freeBackBuffer() {
  if (m_memDC) {
    if (m_oldBitmap) SelectObject(m_memDC, m_oldBitmap);
    DeleteDC(m_memDC);
  }
  if (m_backBuffer) DeleteObject(m_backBuffer);
  m_memDC = nullptr;
  m_backBuffer = nullptr;
  m_oldBitmap = nullptr;
}

void NEB_CFreeBusyCtrl::makeBackBuffer() {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  HDC screen = ::GetDC(m_hWnd);
  if (!m_memDC) m_memDC = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1, int(client.right)), std::max(1, int(client.bottom)));
  ::ReleaseDC(m_hWnd, screen);
  HGDIOBJ previous = SelectObject(m_memDC, bitmap);
  if (!m_oldBitmap) m_oldBitmap = previous;
  if (m_backBuffer) DeleteObject(m_backBuffer);
  m_backBuffer = bitmap;
}

void NEB_CFreeBusyCtrl::paint() {
  PAINTSTRUCT ps;
  RECT box{};
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  if (::GetUpdateRgn(m_hWnd, update, FALSE) != NULLREGION) GetRgnBox(update, &box);
  DeleteObject(update);
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (IsRectEmpty(&box)) ::GetClientRect(m_hWnd, &box);
  HRGN clip = CreateRectRgnIndirect(&box);
  SelectClipRgn(m_memDC, clip);
  DeleteObject(clip);
  ExcludeClipRect(dc, m_rcScrollBar.left, m_rcScrollBar.top, m_rcScrollBar.right, m_rcScrollBar.bottom);
  if (m_picker.m_hWnd && m_picker.IsWindowVisible())
    ExcludeClipRect(dc, m_rcPicker.left, m_rcPicker.top, m_rcPicker.right, m_rcPicker.bottom);
  HWND parent = ::GetParent(m_hWnd);
  HBRUSH back = parent ? HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, WPARAM(m_memDC), LPARAM(m_hWnd))) : nullptr;
  if (!freeSlotView()) {
    // the week grid covers its header and content whole: the background shows only around them
    RECT content = m_rcContent;
    OffsetRect(&content, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    IntersectRect(&content, &content, &m_rcGrid);
    ExcludeClipRect(m_memDC, m_rcHeader.left, m_rcHeader.top, m_rcHeader.right, m_rcHeader.bottom);
    ExcludeClipRect(m_memDC, content.left, content.top, content.right, content.bottom);
  }
  FillRect(m_memDC, &box, back ? back : GetSysColorBrush(COLOR_BTNFACE));
  clip = CreateRectRgnIndirect(&box);
  SelectClipRgn(m_memDC, clip);
  DeleteObject(clip);
  if (freeSlotView()) paintFreeSlots(m_memDC, box);
  else paintWeekGrid(m_memDC, box);
  BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, m_memDC, box.left, box.top, SRCCOPY);
  SelectClipRgn(m_memDC, nullptr);
  ::EndPaint(m_hWnd, &ps);
}

void NEB_CFreeBusyCtrl::paintFreeSlots(HDC dc, const RECT &box) {
  if (boxesMeet(m_rcHeader, box)) {
    FillRect(dc, &m_rcHeader, GetSysColorBrush(COLOR_BTNFACE));
    frame3d(dc, m_rcHeader);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    text(dc, m_titleFont, m_titleBefore, m_rcTitleBefore, ETO_OPAQUE | ETO_CLIPPED);
    text(dc, m_titleFont, m_titleAfter, m_rcTitleAfter, ETO_OPAQUE | ETO_CLIPPED);
    ExcludeClipRect(dc, m_rcHeader.left, m_rcHeader.top, m_rcHeader.right, m_rcHeader.bottom);
  }
  if (!boxesMeet(m_rcGrid, box)) return;
  FillRect(dc, &m_rcGrid, GetSysColorBrush(COLOR_WINDOW));
  auto shown = [&](RECT r) {
    OffsetRect(&r, m_rcGrid.left - m_scrollX, m_rcGrid.top - m_scrollY);
    return r;
  };
  IntersectClipRect(dc, m_rcGrid.left, m_rcGrid.top, m_rcGrid.right, m_rcGrid.bottom);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  for (size_t d = 0; d < m_rcDayCaptions.size(); ++d)
    if (!IsRectEmpty(&m_rcDayCaptions[d])) text(dc, m_boldFont, m_dayCaptions[d], shown(m_rcDayCaptions[d]), ETO_OPAQUE);
  for (size_t i = 0; i < m_slots.size(); ++i) {
    const bool selected = int(i) == m_selectedSlot;
    const RECT row = shown(m_slots[i].rcRow);
    if (selected) {
      FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    } else {
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    }
    text(dc, m_font, m_slots[i].label, shown(m_slots[i].rcText), ETO_OPAQUE);
    if (m_hasFocus && int(i) == m_focusedSlot) DrawFocusRect(dc, &row);
  }
}

void NEB_CFreeBusyCtrl::paintWeekGrid(HDC dc, const RECT &box) {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const RECT above{client.left, client.top, client.right, m_rcHeader.bottom};
  if (boxesMeet(above, box)) {
    FillRect(dc, &m_rcHeader, GetSysColorBrush(COLOR_BTNFACE));
    frame3d(dc, RECT{m_rcHeader.left, m_rcHeader.top, m_rcGrid.right + 1, m_rcHeader.bottom});
    for (int x : m_columnLefts) {
      line(dc, x, m_rcHeader.top + 2, x, m_rcHeader.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
      line(dc, x + 1, m_rcHeader.top + 2, x + 1, m_rcHeader.bottom - 2, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    for (size_t i = 0; i < m_dayRow1.size(); ++i) {
      text(dc, m_font, m_dayRow1[i], m_rcDayRow1[i], ETO_OPAQUE | ETO_CLIPPED);
      text(dc, m_font, m_dayRow2[i], m_rcDayRow2[i], ETO_OPAQUE | ETO_CLIPPED);
    }
    ExcludeClipRect(dc, above.left, above.top, above.right, above.bottom);
  }
  const int ox = m_rcGrid.left - m_scrollX, oy = m_rcGrid.top - m_scrollY;
  auto shown = [&](RECT r) {
    OffsetRect(&r, ox, oy);
    return r;
  };
  SetBkMode(dc, TRANSPARENT);
  // 1. working and other time, each pixel filled once
  SetBrushOrgEx(dc, ox, oy, nullptr);
  RECT hours = shown(m_rcHourColumn);
  FillRect(dc, &hours, GetSysColorBrush(COLOR_BTNFACE));
  const int px = m_rowHeight * m_cellsPerHour, S = workStart(), E = workEnd();
  const int dayBottom = px * 1440 / 60;
  for (size_t i = 0; i < m_shownDays.size(); ++i) {
    const int left = m_columnLefts[i], right = left + 1 + m_columnWidth;
    auto band = [&](int top, int bottom, HBRUSH brush) {
      RECT r = shown(RECT{left, top, right, bottom});
      if (r.bottom > r.top && r.bottom >= box.top && r.top <= box.bottom) FillRect(dc, &r, brush);
    };
    if (!isWorkingDay(m_shownDays[i])) {
      band(m_rcContent.top, m_rcContent.bottom, m_nonWorkingBrush);
      continue;
    }
    const int workTop = S > 0 ? px * S / 60 : 0, workBottom = E < 1440 ? px * E / 60 : dayBottom;
    band(m_rcContent.top, workTop, m_nonWorkingBrush);
    band(workTop, workBottom, m_workingBrush);
    band(workBottom, m_rcContent.bottom, m_nonWorkingBrush);
  }
  // 2. the selection
  for (const RECT &r : rangeRects(m_firstCell, m_lastCell)) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  // 3. row lines, 4. column lines: a few pens made once per paint
  const COLORREF shadowColour = GetSysColor(COLOR_BTNSHADOW);
#ifdef MARVANE_HANDHELD
  const COLORREF lineColours[4] = {shadowColour, shadowColour, shadowColour, shadowColour};
  const COLORREF columnColour = shadowColour;
#else
  const COLORREF lineColours[4] = {RGB(246, 219, 162), RGB(234, 208, 152), RGB(255, 239, 199), RGB(243, 228, 177)};
  const COLORREF columnColour = RGB(0, 0, 0);
#endif
  HPEN linePens[4];
  for (int i = 0; i < 4; ++i) linePens[i] = CreatePen(PS_SOLID, 1, lineColours[i]);
  HPEN shadowPen = CreatePen(PS_SOLID, 1, shadowColour), columnPen = CreatePen(PS_SOLID, 1, columnColour);
  HGDIOBJ oldPen = SelectObject(dc, shadowPen);
  const int firstVisible = std::max(0, int(box.top) - oy - 1), lastVisible = int(box.bottom) - oy + 1;
  for (size_t k = 0; k < m_rowTops.size(); ++k) {
    const int y = m_rowTops[k];
    if (y < firstVisible || y > lastVisible) continue; // the clip would drop it anyway
    const bool hourLine = k % size_t(m_cellsPerHour) == 0;
    if (hourLine && !m_columnLefts.empty()) {
      SelectObject(dc, shadowPen);
      MoveToEx(dc, ox + (k == 0 ? 0 : 4), oy + y, nullptr);
      LineTo(dc, ox + m_columnLefts[0], oy + y);
    }
    for (size_t i = 0; i < m_shownDays.size(); ++i) {
      const int left = m_columnLefts[i] + 1;
      const bool working = isWorkingDay(m_shownDays[i]) && S * px / 60 < y && y <= E * px / 60;
      SelectObject(dc, linePens[(hourLine ? 0 : 2) + (working ? 0 : 1)]);
      MoveToEx(dc, ox + left, oy + y, nullptr);
      LineTo(dc, ox + left + m_columnWidth, oy + y);
    }
  }
  SelectObject(dc, columnPen);
  for (int x : m_columnLefts) {
    MoveToEx(dc, ox + x, oy + m_rcContent.top, nullptr);
    LineTo(dc, ox + x, oy + m_rcContent.bottom);
  }
  SelectObject(dc, oldPen);
  for (HPEN p : linePens) DeleteObject(p);
  DeleteObject(shadowPen);
  DeleteObject(columnPen);
  // 5. labels
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const HFONT hourFont = m_cellsPerHour == 1 ? m_font : m_largeFont;
  for (size_t h = 0; h < m_hourLabels.size() && h < m_rcHourLabels.size(); ++h)
    text(dc, hourFont, m_hourLabels[h], shown(m_rcHourLabels[h]), 0);
  for (size_t h = 0; h < m_minuteLabels.size() && h < m_rcMinuteLabels.size(); ++h)
    text(dc, m_font, m_minuteLabels[h], shown(m_rcMinuteLabels[h]), 0);
  // 6. the focus cell
  if (m_hasFocus && m_focusCell >= 0) {
    const bool inside = m_focusCell >= m_firstCell && m_focusCell <= m_lastCell && m_firstCell >= 0;
    SetTextColor(dc, inside ? GetSysColor(COLOR_BTNTEXT) : RGB(255, 255, 0));
    SetBkColor(dc, inside ? GetSysColor(COLOR_WINDOW) : RGB(128, 128, 128));
    RECT r = shown(cellRect(m_focusCell));
    DrawFocusRect(dc, &r);
  }
  // 7. busy bars
  static const COLORREF kBarColours[] = {0, RGB(166, 202, 240), RGB(0, 0, 255), RGB(128, 0, 128)};
  HBRUSH barBrushes[4] = {nullptr, CreateSolidBrush(kBarColours[1]), CreateSolidBrush(kBarColours[2]),
                          CreateSolidBrush(kBarColours[3])};
  for (const _FB_FREEBUSYREGION &b : m_bars) {
    RECT r = shown(b.rc);
    if (b.state >= 1 && b.state <= 3 && r.bottom >= box.top && r.top <= box.bottom) FillRect(dc, &r, barBrushes[b.state]);
  }
  for (HBRUSH b : barBrushes)
    if (b) DeleteObject(b);
  SetBkMode(dc, OPAQUE);
}
