// NEB_CCalendarCtrl: layout, month grid, painting and input of the month calendar.
#include "NEB_CCalendarCtrl.h"

#include "NEB_TimeFunctions.h"
#include "win32_locale.h"

#include <algorithm>

// Shows a month calendar in one of two modes: a modal pop-up that holds the mouse capture and ends
// with a result code, or a child window that notifies its parent. layout measures the fonts and
// sets the rectangles, then buildMonth fills the title, the weekday letters and the 42 dates;
// painting and hit testing read what those two left. Messages reach moveMonth, selectCell or
// moveSelection through DefWindowProc, and these change the shared month and selection and
// repaint. m_popupActive selects the mode and has to be set before the window is created.
BEGIN_MESSAGE_MAP(NEB_CCalendarCtrl, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kCalendarClass[] = TEXT("NEB_CCalendarCtrl");
// In pixels: arrows sit kArrowInset from the ends of the title, kArrowRoom is reserved between
// arrow and title text, and letters and numbers end kTextInset before the right edge of their
// column.
const int kArrowInset = 5, kArrowRoom = 20, kTitlePad = 2, kTextInset = 2;

// The weekday is passed as 0 and left to normalizeSystemTime; the grid code reads wDayOfWeek from
// the result.
SYSTEMTIME dayOf(int year, int month, int day) {
  SYSTEMTIME st{WORD(year), WORD(month), 0, WORD(day), 0, 0, 0, 0};
  normalizeSystemTime(&st);
  return st;
}

// The zeroed buffer turns a failed GetDateFormat into an empty string.
CString formatted(const SYSTEMTIME &st, LPCTSTR picture) {
  TCHAR buf[128] = {};
  GetDateFormat(LOCALE_USER_DEFAULT, 0, &st, picture, buf, 128);
  return CString(buf);
}

// Puts the previous font back, so one DC can be measured with several fonts and none stays
// selected when the DC is given back.
SIZE extent(HDC dc, HFONT font, const CString &s) {
  SIZE sz{0, 0};
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32(dc, s, s.GetLength(), &sz);
  SelectObject(dc, old);
  return sz;
}

// Compares the date alone: GetLocalTime also fills in the time of day, which no grid cell carries.
bool sameDay(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

NEB_CCalendarCtrl::NEB_CCalendarCtrl() {
  m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  GetLocalTime(&m_selected);
  m_selected = dayOf(m_selected.wYear, m_selected.wMonth, m_selected.wDay);
  m_year = m_selected.wYear;
  m_month = m_selected.wMonth;
  readFirstDayOfWeek();
}

// The caller's font is used without a copy, so it has to outlive the control.
NEB_CCalendarCtrl::NEB_CCalendarCtrl(const CC_POPUPINFO &info) : m_hasParams(TRUE), m_info(info) {
  m_selected = dayOf(info.date.wYear, info.date.wMonth, info.date.wDay);
  m_year = m_selected.wYear;
  m_month = m_selected.wMonth;
  m_font = info.font ? info.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  readFirstDayOfWeek();
}

NEB_CCalendarCtrl::~NEB_CCalendarCtrl() {
  // Destroyed here and not left to the base class, so that WM_DESTROY still reaches this class's
  // DefWindowProc.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  // Only the bold font belongs to the control; m_font is a stock font or the caller's and is not
  // deleted.
  if (m_boldFont) DeleteObject(m_boldFont);
}

void NEB_CCalendarCtrl::readFirstDayOfWeek() {
  TCHAR first[8] = {};
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, first, 8);
  // the locale counts from Monday = 0, the grid's weekdays from Sunday = 0
  m_firstDayOfWeek = (first[0] >= '0' && first[0] <= '6' ? first[0] - '0' + 1 : 1) % 7;
}

// Has to run again after each change of m_font and before layout, which makes the bold font only
// when there is none.
void NEB_CCalendarCtrl::makeBoldFont() {
  if (m_boldFont) DeleteObject(m_boldFont);
  LOGFONT lf{};
  GetObject(m_font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  m_boldFont = CreateFontIndirect(&lf);
}

int NEB_CCalendarCtrl::createControl() {
  if (!m_hasParams) return m_result;
  // 3 remains the result when the window cannot be created.
  m_result = 3;
  // The window's size depends on the measured month, so fonts and layout come before Create;
  // WM_CREATE skips both for a pop-up.
  makeBoldFont();
  layout();
  // The caller's WS_CHILD has to go, as it cannot be combined with WS_POPUP.
  DWORD style = m_info.style & ~(WS_POPUP | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  style |= WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const SIZE size = idealFor(style, m_info.exStyle);
  // Set before Create, because WM_CREATE reads it to decide whether to take the capture.
  m_popupActive = TRUE;
  const RECT rect{m_info.x, m_info.y, m_info.x + size.cx, m_info.y + size.cy};
  if (Create(m_info.exStyle, style, rect, CWnd::FromHandle(m_info.owner), 0)) {
    m_result = RunModalLoop(MLF_SHOWONIDLE);
    // The owner is activated while the pop-up still exists, so the system does not have to choose
    // the next active window itself.
    if (m_info.owner && ::IsWindow(m_info.owner)) ::SetActiveWindow(m_info.owner);
    DestroyWindow();
  }
  m_popupActive = FALSE;
  return m_result;
}

BOOL NEB_CCalendarCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // No background brush is given, since paint fills the whole client area.
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kCalendarClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, kCalendarClass, TEXT(""), style, rect, parent, id);
}

SIZE NEB_CCalendarCtrl::idealFor(DWORD style, DWORD exStyle) const {
  RECT r{0, 0, m_width, m_height};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Without a window the pop-up parameters supply the styles; with neither, the answer is 0 by 0.
// The size includes the frame and is meaningful only after layout has run.
SIZE NEB_CCalendarCtrl::getIdealSize() const {
  if (m_hWnd) return idealFor(GetStyle(), GetExStyle());
  if (m_hasParams) return idealFor(m_info.style, m_info.exStyle);
  return SIZE{0, 0};
}

// ---- layout and the month --------------------------------------------------------------------

void NEB_CCalendarCtrl::layout() {
  readFirstDayOfWeek();
  if (!m_boldFont) makeBoldFont();
  HDC dc = ::GetDC(nullptr);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // All twelve month names are measured, so the width stays the same when the user changes the
  // month.
  int tw = 0, th = 0;
  for (int m = 1; m <= 12; ++m) {
    const SIZE sz = extent(dc, m_font, formatted(dayOf(now.wYear, m, 1), TEXT("MMMM yyyy")));
    tw = std::max(tw, int(sz.cx));
    th = std::max(th, int(sz.cy));
  }
  SYSTEMTIME day = dayOf(now.wYear, 1, 1);
  addToSystemTime(&day, (m_firstDayOfWeek - day.wDayOfWeek + 7) % 7, 0, 0, 0);
  int widest = 0, tallest = 0;
  for (int i = 0; i < 7; ++i, addToSystemTime(&day, 1, 0, 0, 0)) {
    const SIZE sz = extent(dc, m_font, formatted(day, TEXT("dddd")).Left(1));
    widest = std::max(widest, int(sz.cx));
    tallest = std::max(tallest, int(sz.cy));
  }
  for (int n = 1; n <= 31; ++n) {
    CString s;
    s.Format(TEXT("%d"), n);
    // Numbers are measured in both fonts, so a cell is wide enough for the bold form too.
    for (HFONT f : {m_font, m_boldFont}) {
      const SIZE sz = extent(dc, f, s);
      widest = std::max(widest, int(sz.cx));
      tallest = std::max(tallest, int(sz.cy));
    }
  }
  ::ReleaseDC(nullptr, dc);
  m_cellWidth = m_headerWidth = widest + 4;
  m_headerHeight = tallest;
  m_cellHeight = tallest + 2;
  const int gw = 7 * m_cellWidth;
  // The arrow's height is two thirds of the text height, made even so that its half is exact. With
  // th = 16, a is 10 and the title 20 high; the left arrow then spans x 5 to 10 and y 5 to 15,
  // with its tip at y 10.
  int a = 2 * th / 3;
  if (a % 2) --a;
  const int title = std::max(a, th) + 2 * kTitlePad;
  // With seven cells of 20 and a title text of 110, gw is 140 and the title needs 110 + 2 * (5 +
  // 20 + 5) = 170, so the width is 170.
  m_width = std::max(gw, tw + 2 * (kArrowInset + kArrowRoom + a / 2));
  m_height = title + 1 + m_headerHeight + 1 + 6 * m_cellHeight;
  m_rcTitle = RECT{0, 0, m_width, title};
  const int top = (title - 4 - a) / 2 + 2, bottom = top + a, mid = top + (bottom - top) / 2;
  m_rcPrevious = RECT{kArrowInset, top, kArrowInset + a / 2, bottom};
  m_rcNext = RECT{m_width - kArrowInset - a / 2, top, m_width - kArrowInset, bottom};
  m_previousTriangle[0] = POINT{m_rcPrevious.right, top};
  m_previousTriangle[1] = POINT{m_rcPrevious.left, mid};
  m_previousTriangle[2] = POINT{m_rcPrevious.right, bottom};
  m_previousTriangle[3] = m_previousTriangle[0];
  m_nextTriangle[0] = POINT{m_rcNext.left, top};
  m_nextTriangle[1] = POINT{m_rcNext.right, mid};
  m_nextTriangle[2] = POINT{m_rcNext.left, bottom};
  m_nextTriangle[3] = m_nextTriangle[0];
  // Grown only after the triangles took their corners: the larger rectangles are the click
  // targets, the drawn arrows keep their size.
  InflateRect(&m_rcPrevious, 2, 2);
  InflateRect(&m_rcNext, 2, 2);
  const int left = (m_width - gw) / 2 + 1;
  // The two extra pixels match the two single ones in m_height, so the grid ends at the bottom of
  // the client area. buildMonth needs this rectangle and therefore comes last.
  m_rcGrid = RECT{left, title + m_headerHeight + 2, left + gw, title + m_headerHeight + 2 + 6 * m_cellHeight};
  buildMonth();
}

// Rebuilds all that depends on m_year and m_month; whoever changes either has to call it before
// gridDate or cellOf is used again.
void NEB_CCalendarCtrl::buildMonth() {
  const SYSTEMTIME first = dayOf(m_year, m_month, 1);
  TCHAR order[8] = {};
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ILDATE, order, 8);
  // '2' is the locale's year-month-day order, so the year leads in the title as well.
  m_title = formatted(first, order[0] == '2' ? TEXT("yyyy MMMM") : TEXT("MMMM yyyy"));
  HDC dc = ::GetDC(nullptr);
  const SIZE ts = extent(dc, m_font, m_title);
  const int tx = m_rcTitle.left + (m_rcTitle.right - m_rcTitle.left - ts.cx) / 2;
  const int ty = m_rcTitle.top + (m_rcTitle.bottom - m_rcTitle.top - ts.cy) / 2;
  m_rcTitleText = RECT{tx, ty, tx + ts.cx, ty + ts.cy};
  m_weekdayLabels.clear();
  m_rcWeekdayLabels.clear();
  SYSTEMTIME day = first;
  // Steps forward to the first column's weekday: with Monday (1) first and the 1st on a Wednesday
  // (3), (1 - 3 + 7) % 7 = 5 days lead to a Monday.
  addToSystemTime(&day, (m_firstDayOfWeek - day.wDayOfWeek + 7) % 7, 0, 0, 0);
  for (int c = 0; c < 7; ++c, addToSystemTime(&day, 1, 0, 0, 0)) {
    const CString label = formatted(day, TEXT("dddd")).Left(1);
    const SIZE sz = extent(dc, m_font, label);
    const int right = m_rcGrid.left + (c + 1) * m_headerWidth - kTextInset;
    const int top = m_rcTitle.bottom + (m_headerHeight - sz.cy) / 2;
    m_weekdayLabels.push_back(label);
    m_rcWeekdayLabels.push_back(RECT{right - sz.cx, top, right, top + sz.cy});
  }
  ::ReleaseDC(nullptr, dc);
  m_headerLineY = m_rcTitle.bottom + m_headerHeight;
  m_headerLineFrom = m_rcGrid.left;
  m_headerLineTo = m_rcGrid.right - 1;
  SYSTEMTIME cell = first;
  // Steps back to the first column: for a Wednesday the 1st and Monday first, (3 - 1 + 7) % 7 = 2
  // days back. At most 6 days precede the 1st, so even a month of 31 days needs 37 of the 42
  // cells.
  addToSystemTime(&cell, -((cell.wDayOfWeek - m_firstDayOfWeek + 7) % 7), 0, 0, 0);
  for (int i = 0; i < 42; ++i, addToSystemTime(&cell, 1, 0, 0, 0)) {
    m_grid[i][0] = cell.wYear;
    m_grid[i][1] = cell.wMonth;
    m_grid[i][2] = cell.wDay;
  }
}

// Rebuilds the weekday that m_grid does not store. A position outside the grid gives an all-zero
// date.
SYSTEMTIME NEB_CCalendarCtrl::gridDate(int column, int row) const {
  if (column < 0 || column > 6 || row < 0 || row > 5) return SYSTEMTIME{};
  const WORD *d = m_grid[row * 7 + column];
  return dayOf(d[0], d[1], d[2]);
}

RECT NEB_CCalendarCtrl::cellRect(int column, int row) const {
  if (column < 0 || column > 6 || row < 0 || row > 5) return RECT{};
  const int x = m_rcGrid.left + column * m_cellWidth, y = m_rcGrid.top + row * m_cellHeight;
  return RECT{x, y, x + m_cellWidth, y + m_cellHeight};
}

// The cells hold 42 consecutive days, so at most one matches. When none does, column and row are
// left untouched.
bool NEB_CCalendarCtrl::cellOf(const SYSTEMTIME &date, int *column, int *row) const {
  for (int i = 0; i < 42; ++i)
    if (m_grid[i][0] == date.wYear && m_grid[i][1] == date.wMonth && m_grid[i][2] == date.wDay) {
      *column = i % 7;
      *row = i / 7;
      return true;
    }
  return false;
}

// With the grid's left edge at 16 and cells 20 wide, x = 57 gives 41 / 20 = column 2. PtInRect
// leaves out the right and bottom edges, so the division stays within the grid.
bool NEB_CCalendarCtrl::cellAt(POINT pt, int *column, int *row) const {
  if (!PtInRect(&m_rcGrid, pt) || !m_cellWidth || !m_cellHeight) return false;
  *column = (pt.x - m_rcGrid.left) / m_cellWidth;
  *row = (pt.y - m_rcGrid.top) / m_cellHeight;
  return *column <= 6 && *row <= 5;
}

// Meant for steps of one month: leaving the year at either end lands on December or January,
// whatever the size of delta. The selection is not changed.
void NEB_CCalendarCtrl::moveMonth(int delta) {
  int month = m_month + delta, year = m_year;
  if (month < 1) {
    month = 12;
    --year;
  } else if (month > 12) {
    month = 1;
    ++year;
  }
  m_year = WORD(year);
  m_month = WORD(month);
  buildMonth();
  Invalidate(FALSE);
}

// A child window reports to its parent; the pop-up reports through createControl's result. The
// message carries no date, so the parent asks getSelection.
void NEB_CCalendarCtrl::notifySelection() {
  if (m_popupActive || !m_hWnd) return;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  NMHDR nm{m_hWnd, UINT_PTR(GetDlgCtrlID()), NEB_CCN_SELCHANGED};
  ::SendMessage(parent, WM_NOTIFY, WPARAM(nm.idFrom), LPARAM(&nm));
}

void NEB_CCalendarCtrl::selectCell(int column, int row) {
  const SYSTEMTIME date = gridDate(column, row);
  // In the pop-up a press on the day already selected must go on, because it starts the drag whose
  // release confirms the choice.
  if (sameDay(date, m_selected) && !m_popupActive) return;
  m_selected = date;
  // A child window follows a click on a neighbouring month's day. The pop-up keeps its month, so
  // the grid does not change under the pointer during a drag.
  if (!m_popupActive && (date.wMonth != m_month || date.wYear != m_year)) {
    m_year = date.wYear;
    m_month = date.wMonth;
    buildMonth();
  }
  Invalidate(FALSE);
  // Paints at once, so the new day is visible before the parent handles the notification.
  UpdateWindow();
  if (m_popupActive) m_dragging = TRUE;
  notifySelection();
}

void NEB_CCalendarCtrl::moveSelection(UINT key) {
  int column = 0, row = 0;
  // If the selected day is not in the shown grid, column and row stay 0 and the key selects the
  // top left cell.
  if (cellOf(m_selected, &column, &row)) {
    if (key == VK_LEFT) --column;
    else if (key == VK_RIGHT) ++column;
    else if (key == VK_UP) --row;
    else ++row;
    // past an edge: the same row or column of the neighbouring month's grid
    if (column < 0) {
      moveMonth(-1);
      column = 6;
    } else if (column > 6) {
      moveMonth(1);
      column = 0;
    } else if (row < 0) {
      moveMonth(-1);
      row = 5;
    } else if (row > 5) {
      moveMonth(1);
      row = 0;
    }
  }
  // Read after moveMonth has rebuilt the grid, so the position refers to the month now shown.
  m_selected = gridDate(column, row);
  Invalidate(FALSE);
  UpdateWindow();
  notifySelection();
}

// Does nothing in a child window, so the message handlers can call it in both modes.
void NEB_CCalendarCtrl::endPopup(int result) {
  if (m_popupActive) EndModalLoop(result);
}

// ---- painting --------------------------------------------------------------------------------

void NEB_CCalendarCtrl::paint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Everything is drawn into a bitmap and copied in one step, which avoids flicker.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1, int(client.right)), std::max(1, int(client.bottom)));
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  FillRect(dc, &m_rcTitle, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &m_rcTitle, BDR_RAISEDINNER, BF_RECT);
  HGDIOBJ oldFont = SelectObject(dc, m_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TextOut(dc, m_rcTitleText.left, m_rcTitleText.top, m_title, m_title.GetLength());
  HBRUSH arrowBrush = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
  HPEN arrowPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ oldBrush = SelectObject(dc, arrowBrush), oldPen = SelectObject(dc, arrowPen);
  Polygon(dc, m_previousTriangle, 4);
  Polygon(dc, m_nextTriangle, 4);
  // A GDI object must not be deleted while selected. The brush is swapped out here; the arrow pen
  // gives way to the shadow pen, and both go once oldPen is back.
  SelectObject(dc, oldBrush);
  DeleteObject(arrowBrush);
  for (size_t i = 0; i < m_weekdayLabels.size(); ++i)
    TextOut(dc, m_rcWeekdayLabels[i].left, m_rcWeekdayLabels[i].top, m_weekdayLabels[i],
            m_weekdayLabels[i].GetLength());
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  SelectObject(dc, shadow);
  MoveToEx(dc, m_headerLineFrom, m_headerLineY, nullptr);
  LineTo(dc, m_headerLineTo, m_headerLineY);
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
  DeleteObject(arrowPen);
  // Read on each paint, so the frame around today moves on with the first repaint after midnight.
  SYSTEMTIME today;
  GetLocalTime(&today);
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 7; ++column) {
      const SYSTEMTIME date = gridDate(column, row);
      const RECT cell = cellRect(column, row);
      COLORREF colour = GetSysColor(date.wMonth == m_month ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
      if (sameDay(date, m_selected)) {
#ifdef MARVANE_HANDHELD
        FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
#else
        FillRect(dc, &cell, GetSysColorBrush(COLOR_3DLIGHT));
#endif
        colour = GetSysColor(COLOR_WINDOW);
      }
      CString number;
      number.Format(TEXT("%d"), date.wDay);
      SIZE sz{0, 0};
      GetTextExtentPoint32(dc, number, number.GetLength(), &sz);
      SetTextColor(dc, colour);
      TextOut(dc, cell.right - kTextInset - sz.cx, cell.top + 1, number, number.GetLength());
      if (sameDay(date, today)) {
        HBRUSH frame = CreateSolidBrush(RGB(128, 0, 0));
        FrameRect(dc, &cell, frame);
        DeleteObject(frame);
      }
    }
  SelectObject(dc, oldFont);
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ::EndPaint(m_hWnd, &ps);
}

// ---- messages --------------------------------------------------------------------------------

LRESULT NEB_CCalendarCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE:
    if (CWnd::DefWindowProc(message, wParam, lParam) == -1) return -1;
    if (m_popupActive) {
      // every press, also outside the pop-up, reaches the calendar
      ::SetCapture(m_hWnd);
      m_captured = TRUE;
    } else {
      makeBoldFont();
      layout();
    }
    Invalidate(FALSE);
    return 0;
  case WM_DESTROY:
    // Released only if this window still holds it, so another window's capture is not taken away.
    if (m_captured && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_captured = FALSE;
    if (m_boldFont) {
      DeleteObject(m_boldFont);
      m_boldFont = nullptr;
    }
    break;
  case WM_SETFONT:
    m_font = wParam ? HFONT(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // The bold font comes first, since layout would otherwise measure with the one made from the
    // previous font.
    makeBoldFont();
    layout();
    if (LOWORD(lParam)) Invalidate(FALSE);
    return 0;
  case WM_GETFONT:
    return LRESULT(m_font);
  case WM_PAINT:
    paint();
    return 0;
#ifdef MARVANE_HANDHELD
  case WM_ERASEBKGND:
    return 1;
  case WM_GETDLGCODE:
    // Lets the arrow keys through to WM_KEYDOWN; a dialog would otherwise use them to move the
    // focus.
    return CWnd::DefWindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTCHARS;
#endif
  case WM_KEYDOWN:
    switch (wParam) {
    case VK_ESCAPE: endPopup(2); break;
    case VK_PRIOR: moveMonth(-1); break;
    case VK_NEXT: moveMonth(1); break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: moveSelection(UINT(wParam)); break;
    default: break;
    }
    return 0;
  case WM_KEYUP: {
    int column, row;
    // Confirms only while the selected day is in the shown grid; after paging to a distant month
    // the key does nothing.
    if ((wParam == VK_RETURN || wParam == VK_SPACE) && m_popupActive && cellOf(m_selected, &column, &row)) endPopup(1);
    return 0;
  }
  case WM_LBUTTONDOWN: {
    // The casts to short keep the sign: with the capture held, points left of or above the client
    // area are negative.
    const POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    int column, row;
    if (PtInRect(&m_rcPrevious, pt)) {
      moveMonth(-1);
    } else if (PtInRect(&m_rcNext, pt)) {
      moveMonth(1);
    } else if (cellAt(pt, &column, &row)) {
      selectCell(column, row);
    } else if (m_popupActive) {
      // the client rectangle grown to the window's: a press on the frame is still inside
      RECT window, client;
      ::GetWindowRect(m_hWnd, &window);
      ::GetClientRect(m_hWnd, &client);
      // Moves the window rectangle into client coordinates: a window at 100 with its client area
      // starting at 101 gets the left edge -1.
      POINT origin{0, 0};
      ::ClientToScreen(m_hWnd, &origin);
      OffsetRect(&window, -origin.x, -origin.y);
      if (!PtInRect(&window, pt)) endPopup(2);
    }
    return 0;
  }
  case WM_MOUSEMOVE:
    if (m_dragging) {
      int column, row;
      // The selection follows the pointer; outside the grid it stays on the last day touched.
      if (cellAt(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}, &column, &row)) selectCell(column, row);
    }
    return 0;
  case WM_LBUTTONUP:
    if (m_dragging) {
      m_dragging = FALSE;
      int column, row;
      // A release on a day confirms it. Outside the grid only the drag ends and the pop-up stays
      // open.
      if (cellAt(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}, &column, &row)) endPopup(1);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Another window took the capture, so presses outside would no longer arrive and the pop-up is
    // cancelled.
    m_captured = m_dragging = FALSE;
    endPopup(2);
    return 0;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
