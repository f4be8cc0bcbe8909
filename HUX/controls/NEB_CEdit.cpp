// NEB_CEdit: marked-up text in a scrolling, read-only view.
#include "NEB_CEdit.h"
#include "NEB_ScrollBars.h"

#include <algorithm>
#include <cstdlib>

// The map is empty because the messages are handled in the DefWindowProc override below, which MFC
// calls for a message that no map entry has taken.
BEGIN_MESSAGE_MAP(NEB_CEdit, CWnd)
END_MESSAGE_MAP()

namespace {
const TCHAR kEditClass[] = TEXT("NEB_CEdit");
}

NEB_CEdit::NEB_CEdit() {
  m_arrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_ibeam = ::LoadCursor(nullptr, IDC_IBEAM);
  m_hand = ::LoadCursor(nullptr, IDC_HAND);
}

// The window goes first, while this object is still whole: DestroyWindow sends WM_DESTROY to the
// override below, which hands the focus back. The base destructor could no longer reach that
// override.
NEB_CEdit::~NEB_CEdit() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  if (m_menu) ::DestroyMenu(m_menu);
}

// Works for more than one view, since AfxRegisterClass also succeeds when the class is already
// registered. CS_DBLCLKS makes Windows send the double clicks that select a word, and no
// background brush is named because paint fills the area itself.
BOOL NEB_CEdit::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC | CS_DBLCLKS;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kEditClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, kEditClass, TEXT(""), style, rect, parent, id);
}

void NEB_CEdit::setText(LPCTSTR text, BOOL scrollToEnd) {
  // a view that follows the end keeps its place unless it is at the end; others start at the top
  if (!m_hWnd || !(GetStyle() & NEB_ES_FOLLOWEND)) m_nScrollPos = 0;
  m_markup = text ? text : TEXT("");
  if (m_hWnd) {
    HDC dc = ::GetDC(m_hWnd);
    m_text.setText(m_markup, dc);
    ::ReleaseDC(m_hWnd, dc);
    if (GetStyle() & NEB_ES_KEEPPLAIN) m_plain = m_markup;
  }
  updateLayout(scrollToEnd != FALSE);
}

// Grows the markup and adds the piece to the block already laid out; a full updateLayout follows
// where the wrap width no longer fits. An empty or null text is ignored, and before the window
// exists only the markup grows.
void NEB_CEdit::appendText(LPCTSTR text, BOOL toEnd) {
  if (text == nullptr || *text == 0) return;
  m_markup += text;
  if (!m_hWnd) return;
  if (GetStyle() & NEB_ES_KEEPPLAIN) m_plain += text;
  if (m_bLayingOut || !m_text.hasText()) {
    HDC dc = ::GetDC(m_hWnd);
    m_text.setText(m_markup, dc);
    ::ReleaseDC(m_hWnd, dc);
    updateLayout(toEnd != FALSE);
    return;
  }
  const SIZE area = NEB_clientWithoutBars(m_hWnd);
  const int page = int(area.cy);
  const bool end = toEnd != FALSE || followsEnd();
  HDC dc = ::GetDC(m_hWnd);
  m_text.appendText(text, dc);
  ::ReleaseDC(m_hWnd, dc);
  const int content = m_text.getSize().cy + 2 * int(m_margins.cy);
  // more text never hides the bar; when it first needs one, the whole text wraps narrower
  const int wide = wrapWidthFor(int(area.cx));
  const int narrow = wrapWidthFor(int(area.cx) - GetSystemMetrics(SM_CXVSCROLL));
  const int wrap = m_text.getWidth();
  // With a client 200 wide, margins of 4 and a bar of 17, wide is 192 and narrow 175. Text wrapped
  // at 192 that now needs a bar must be wrapped again at 175; text wrapped at neither width was
  // laid out for another size and is redone too. Where both widths are held at the minimum of 5,
  // wrapping again would change nothing.
  if ((wrap == wide && wide != narrow && NEB_barNeeded(page, content)) || (wrap != wide && wrap != narrow)) {
    updateLayout(end);
    return;
  }
  const int previousPos = m_nScrollPos;
  placeView(content, page, end);
  showAppended(previousPos);
}

CSize NEB_CEdit::setMargins(CSize margins) {
  CSize previous = m_margins;
  m_margins = margins;
  m_text.setOrigin(POINT{margins.cx, margins.cy - m_nScrollPos});
  updateLayout(false);
  return previous;
}

BOOL NEB_CEdit::isEmpty() const {
  if (m_hWnd && (GetStyle() & NEB_ES_KEEPPLAIN)) return m_plain.IsEmpty();
  return m_text.getTextLength() == 0;
}

// The window size that would hold the text as it is wrapped now, with margins and border.
// AdjustWindowRectEx leaves out scroll bars, so a caller that keeps a bar has to add its width.
CSize NEB_CEdit::getIdealSize() {
  if (!m_hWnd) return CSize(0, 0);
  CRect r = m_text.getRect();
  r.InflateRect(m_margins.cx, m_margins.cy);
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  return CSize(r.Width(), r.Height());
}

int NEB_CEdit::getHeightForLines(int lines) {
  if (!m_hWnd) return 0;
  // The width of 10 plays no part in the result: three lines of 16 with vertical margins of 2 give
  // 52, plus what the border adds.
  CRect r(0, 0, 10, lines * m_text.getTallestLineHeight() + 2 * m_margins.cy);
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  return r.Height();
}

// Locking is a switch and not a count: one unlock ends it however often it was locked. Layout goes
// on meanwhile, and m_bPending records that a paint was put off, to be made up for here in one go.
void NEB_CEdit::lockUpdate(BOOL lock) {
  const bool on = lock != FALSE;
  if (on == m_bLocked) return;
  m_bLocked = on;
  if (!on && m_bPending && m_hWnd) {
    m_bPending = false;
    Invalidate(FALSE);
    UpdateWindow();
  }
}

int NEB_CEdit::pageSize() const {
  CRect client;
  GetClientRect(&client);
  return client.Height();
}

int NEB_CEdit::wrapWidthFor(int width) const {
  // the text stops wrapping at a wrap width of 4 or less: a view narrower than its margins
  // still wraps, at the least width that does
  const int leastWrap = 5;
  return std::max(leastWrap, width - 2 * int(m_margins.cx));
}

int NEB_CEdit::wrapTo(int width, HDC dc) {
  m_text.setWidth(wrapWidthFor(width), dc);
  return m_text.getSize().cy + 2 * int(m_margins.cy);
}

// Whether a view that follows the end is to show it: unless its reader scrolled back from it.
// Being laid out again (a new size, shown again) keeps that: a view squeezed or hidden for a
// while comes back at the end, not at whatever place the squeezed layout left it.
bool NEB_CEdit::followsEnd() const { return (GetStyle() & NEB_ES_FOLLOWEND) && m_bReaderAtEnd; }

// The view's place for a content of that height, and the bar's range and position.
void NEB_CEdit::placeView(int content, int page, bool toEnd) {
  m_nContentHeight = content;
  if (toEnd) m_bReaderAtEnd = true;
  if (content > page) {
    if (m_nScrollPos < 0) m_nScrollPos = 0;
    // The last position is one row past the exact fit, which matches the furthest thumb position
    // Windows allows for a range of 0 to content: a content of 500 on a page of 200 ends at 301.
    if (m_nScrollPos > content - page + 1 || toEnd) m_nScrollPos = content - page + 1;
  } else {
    m_nScrollPos = 0;
  }
  SCROLLINFO si{sizeof si, SIF_ALL, 0, content, UINT(page), m_nScrollPos, 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  m_text.setOrigin(POINT{m_margins.cx, m_margins.cy - m_nScrollPos});
}

// After an append: what was shown moves by what the view scrolled, and only the lines laid out
// again, where they show, are painted.
void NEB_CEdit::showAppended(int previousPos) {
  CRect client;
  GetClientRect(&client);
  const int moved = m_nScrollPos - previousPos;
  if (moved != 0) {
    // A transparent view is repainted whole, because scrolling its pixels would drag the parent's
    // background along. A shift of a full page or more leaves no pixels worth moving.
    if ((GetStyle() & NEB_ES_TRANSPARENT) || std::abs(moved) >= client.Height())
      Invalidate(FALSE);
    else
      ::ScrollWindow(m_hWnd, 0, -moved, nullptr, nullptr);
  }
  // getLaidOutTop counts from the top of the text, so the margin and the scroll position turn it
  // into a client row: with a margin of 4, position 301 and a laid-out top of 480 the repaint
  // starts at row 183.
  CRect fresh(client.left, int(m_margins.cy) - m_nScrollPos + m_text.getLaidOutTop(), client.right, client.bottom);
  if (fresh.top < client.bottom) {
    fresh.top = std::max(fresh.top, client.top);
    ::InvalidateRect(m_hWnd, &fresh, FALSE);
  }
  UpdateWindow();
}

void NEB_CEdit::updateLayout(bool toEnd) {
  // showing or hiding the bar resizes the view, which lays it out again: the bar is decided
  // once, here, from the width without it
  if (!m_hWnd || m_bLayingOut) return;
  m_bLayingOut = true;
  const SIZE area = NEB_clientWithoutBars(m_hWnd);
  const int page = int(area.cy);
  if (followsEnd()) toEnd = true;
  HDC dc = ::GetDC(m_hWnd);
  int content = wrapTo(int(area.cx), dc);
  if (NEB_barNeeded(page, content)) content = wrapTo(int(area.cx) - GetSystemMetrics(SM_CXVSCROLL), dc);
  ::ReleaseDC(m_hWnd, dc);
  // Still inside the guard, because setting the scroll bar can change the client size and send
  // WM_SIZE, which calls back into updateLayout.
  placeView(content, page, toEnd);
  m_bLayingOut = false;
  // a locked view is painted once, when it is unlocked, at the size it has then
  if (m_bLocked)
    m_bPending = true;
  else
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void NEB_CEdit::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  // BeginPaint and EndPaint run even for a locked view, since they validate the area; otherwise
  // Windows would go on sending WM_PAINT until the unlock.
  if (m_bLocked) {
    m_bPending = true;
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  CRect client;
  GetClientRect(&client);
  // only what is to be painted: a long text costs what shows of it
  CRect area;
  if (!::IntersectRect(&area, &ps.rcPaint, &client)) {
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  HDC mem = ::CreateCompatibleDC(dc);
  HBITMAP bits = ::CreateCompatibleBitmap(dc, std::max(1, client.Width()), std::max(1, client.Height()));
  HGDIOBJ old = ::SelectObject(mem, bits);
  ::SetBkMode(mem, TRANSPARENT);
  HWND parent = ::GetParent(m_hWnd);
  if ((GetStyle() & NEB_ES_TRANSPARENT) && parent) {
    // the parent's dialog brush, lined up with the parent's client area
    HBRUSH brush = HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, WPARAM(mem), LPARAM(parent)));
    // For a view at 10, 20 in its parent the brush origin becomes -10, -20, so a patterned brush
    // continues the parent's own pattern without a seam. A brush the parent returns stays the
    // parent's and is not deleted here.
    POINT at{0, 0};
    ::MapWindowPoints(m_hWnd, parent, &at, 1);
    ::SetBrushOrgEx(mem, -at.x, -at.y, nullptr);
    ::FillRect(mem, &area, brush ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
  } else {
    HBRUSH brush = ::CreateSolidBrush(m_background == 0xFF000000u ? ::GetSysColor(COLOR_WINDOW) : m_background);
    ::FillRect(mem, &area, brush);
    ::DeleteObject(brush);
  }
  m_text.draw(mem, &area);
  ::BitBlt(dc, area.left, area.top, area.Width(), area.Height(), mem, area.left, area.top, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bits);
  ::DeleteDC(mem);
  ::EndPaint(m_hWnd, &ps);
}

// User scrolling by bar, key, wheel or drag comes through here, where the position is held in
// range and m_bReaderAtEnd is decided; callers can therefore pass positions beyond either end.
void NEB_CEdit::scrollTo(int position) {
  const int page = pageSize();
  position = std::max(0, std::min(position, m_nContentHeight - page + 1));
  if (m_nContentHeight <= page) position = 0;
  // Within a few rows of the end counts as the end: content 500 and page 200 give a last position
  // of 301, and the flag holds from 296 on. It is set before the early return, so that it is
  // updated even when the position stays.
  m_bReaderAtEnd = m_nContentHeight <= page || position >= m_nContentHeight - page - 4;
  if (position == m_nScrollPos) return;
  const int delta = m_nScrollPos - position;
  m_nScrollPos = position;
  m_text.setOrigin(POINT{m_margins.cx, m_margins.cy - m_nScrollPos});
  if (GetStyle() & NEB_ES_TRANSPARENT)
    Invalidate(FALSE);
  else
    ::ScrollWindow(m_hWnd, 0, delta, nullptr, nullptr);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, m_nScrollPos, 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  UpdateWindow();
}

void NEB_CEdit::onVScroll(UINT code) {
  const int line = std::max(1, m_text.getTallestLineHeight());
  const int page = pageSize();
  switch (LOWORD(code)) {
  case SB_LINEUP: scrollTo(m_nScrollPos - line); break;
  case SB_LINEDOWN: scrollTo(m_nScrollPos + line); break;
  case SB_PAGEUP: scrollTo(m_nScrollPos - page); break;
  case SB_PAGEDOWN: scrollTo(m_nScrollPos + page); break;
  case SB_TOP: scrollTo(0); break;
  case SB_BOTTOM: scrollTo(m_nContentHeight); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: scrollTo(short(HIWORD(code))); break;
  default: break;
  }
}

// The character under a client point, or the nearest end of the text or of the line beside it.
int NEB_CEdit::charAt(POINT p, int &side) {
  // side tells which edge of the character the point belongs to, 1 being the far one, and the
  // callers use it to decide where a selection starts or stops. The result is -1 when there are no
  // lines or the point lies in a gap between them.
  side = 0;
  HDC dc = ::GetDC(m_hWnd);
  int at = m_text.charFromPoint(p, dc, &side);
  ::ReleaseDC(m_hWnd, dc);
  if (at != -1) return at;
  const int lines = m_text.getLineCount();
  if (lines <= 0) return -1;
  RECT first{}, last{};
  m_text.getLineRect(0, first, 0);
  m_text.getLineRect(lines - 1, last, 0);
  if (p.y < first.top) return 0;
  if (p.y >= last.bottom) {
    side = 1;
    return m_text.getTextLength() - 1;
  }
  for (int l = 0; l < lines; ++l) {
    RECT r{};
    m_text.getLineRect(l, r, 0);
    if (p.y < r.top || p.y >= r.bottom) continue;
    if (p.x < r.left) return m_text.getLineFirstChar(l);
    side = 1;
    return m_text.getLineLastChar(l);
  }
  return -1;
}

void NEB_CEdit::onLButtonDown(UINT flags, POINT p) {
  const bool passThrough = (GetStyle() & NEB_ES_PASSTHROUGH) != 0;
  if (!passThrough && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
  // Links are looked for before the pass-through test, so they stay clickable in a view that hands
  // its other clicks to the parent.
  const int link = m_text.linkFromPoint(p);
  if (link >= 0) {
    CString url = m_text.getLinkUrl(link);
    NEB_NMEDITLINK nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = NEB_EN_LINKCLICK;
    nm.url = url;
    nm.link = link;
    m_bLinkPressed = true;
    ::SendMessage(::GetParent(m_hWnd), WM_NOTIFY, WPARAM(GetDlgCtrlID()), LPARAM(&nm));
    return;
  }
  if (passThrough) {
    HWND parent = ::GetParent(m_hWnd);
    POINT q = p;
    ::MapWindowPoints(m_hWnd, parent, &q, 1);
    ::SendMessage(parent, WM_LBUTTONDOWN, flags, MAKELPARAM(q.x, q.y));
    return;
  }
  int side = 0;
  m_nAnchor = charAt(p, side);
  m_nAnchorSide = side;
  // The capture keeps mouse moves coming when the pointer leaves the view, which the scrolling
  // during a drag relies on.
  if (m_nAnchor != -1) {
    ::SetCapture(m_hWnd);
    m_bCaptured = true;
  }
}

void NEB_CEdit::onMouseMove(POINT p) {
  if (m_nAnchor == -1 || (GetStyle() & NEB_ES_PASSTHROUGH)) return;
  CRect client;
  GetClientRect(&client);
  if (p.x >= client.left && p.x < client.right) {
    const int line = std::max(1, m_text.getTallestLineHeight());
    if (p.y < client.top && m_nScrollPos > 0)
      scrollTo(m_nScrollPos - line);
    else if (p.y >= client.bottom && m_nScrollPos < m_nContentHeight - client.Height() + 1)
      scrollTo(m_nScrollPos + line);
  }
  int side = 0;
  const int d = charAt(p, side);
  const int a = m_nAnchor;
  if (d == -1) return;
  // Positions are characters plus an edge. From the near edge of 5 to its far edge selects 5
  // alone, and back on the same edge nothing. Forward from the far edge of 5 to 8 selects 6 to 8;
  // backward from that same edge to the far edge of 2 selects 3 to 5.
  if (d == a)
    side == m_nAnchorSide ? m_text.setSelection(-1, -1) : m_text.setSelection(a, a);
  else if (d > a)
    m_text.setSelection(m_nAnchorSide ? a + 1 : a, d);
  else
    m_text.setSelection(side ? d + 1 : d, m_nAnchorSide ? a : a - 1);
  Invalidate(FALSE);
  UpdateWindow();
}

void NEB_CEdit::onLButtonUp(POINT p) {
  if (m_nAnchor != -1 && !(GetStyle() & NEB_ES_PASSTHROUGH)) {
    int side = 0;
    if (charAt(p, side) == m_nAnchor && side == m_nAnchorSide) {
      m_text.setSelection(-1, -1);
      Invalidate(FALSE);
    }
  }
  // Comes after the click test, because ReleaseCapture sends WM_CAPTURECHANGED at once and its
  // handler clears m_nAnchor.
  if (m_bCaptured) {
    m_bCaptured = false;
    ::ReleaseCapture();
  }
  m_nAnchor = -1;
}

void NEB_CEdit::onContextMenu(POINT p) {
  int start = -1, end = -1;
  m_text.getSelection(start, end);
  if (start == -1) return;
  if (end < 0) end = m_text.getTextLength() - 1;
  HDC dc = ::GetDC(m_hWnd);
  int side = 0;
  const int at = m_text.charFromPoint(p, dc, &side);
  ::ReleaseDC(m_hWnd, dc);
  if (at == -1 || at < start || at > end) return;
  ::EnableMenuItem(m_menu, ID_CUT, MF_BYCOMMAND | MF_GRAYED);
  ::EnableMenuItem(m_menu, ID_PASTE, MF_BYCOMMAND | MF_GRAYED);
  ::EnableMenuItem(m_menu, ID_COPY, MF_BYCOMMAND | MF_ENABLED);
  POINT screen = p;
  ::ClientToScreen(m_hWnd, &screen);
  const UINT chosen = UINT(::TrackPopupMenu(m_menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x,
                                            screen.y, 0, m_hWnd, nullptr));
  if (chosen == ID_COPY) m_text.copyToClipboard(start, end);
}

void NEB_CEdit::onKeyDown(UINT key) {
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  switch (key) {
  case VK_PRIOR: onVScroll(SB_PAGEUP); break;
  case VK_NEXT: onVScroll(SB_PAGEDOWN); break;
  case VK_END: onVScroll(SB_BOTTOM); break;
  case VK_HOME: onVScroll(SB_TOP); break;
  case 'C':
    if (control) {
      int start = -1, end = -1;
      m_text.getSelection(start, end);
      if (!m_text.copyToClipboard(start, end)) ::MessageBeep(UINT(-1));
    }
    break;
  case 'X':
  case 'V':
    if (control) ::MessageBeep(UINT(-1));
    break;
  default: break;
  }
}

void NEB_CEdit::setCursorFor(POINT p) {
  const bool dragging = m_nAnchor != -1;
  if (!dragging && m_text.linkFromPoint(p) >= 0) {
    ::SetCursor(m_hand);
    return;
  }
  if (!(GetStyle() & NEB_ES_PASSTHROUGH)) {
    HDC dc = ::GetDC(m_hWnd);
    int side = 0;
    const bool onChar = m_text.charFromPoint(p, dc, &side) != -1;
    ::ReleaseDC(m_hWnd, dc);
    if (dragging || onChar) {
      ::SetCursor(m_ibeam);
      return;
    }
  }
  ::SetCursor(m_arrow);
}

void NEB_CEdit::applyFocusColour() {
  if (m_bHasFocus)
    m_text.setSelectionColour(0xFF000000u);
  else
    m_text.setSelectionColour((GetStyle() & NEB_ES_GRAYSELECTION) ? ::GetSysColor(COLOR_GRAYTEXT) : NEB_TF_NONE);
}

// Gives the focus back to the window it came from when the view is hidden or destroyed. The member
// is cleared first because SetFocus sends WM_KILLFOCUS here at once, and so that hiding followed
// by destroying does this once.
void NEB_CEdit::restoreFocus() {
  HWND previous = m_hPreviousFocus;
  m_hPreviousFocus = nullptr;
  if (previous && ::IsWindow(previous)) ::SetFocus(previous);
}

LRESULT NEB_CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Read as signed, because captured moves to the left of or above the view have negative
  // coordinates.
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  switch (message) {
  case WM_CREATE: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    m_bLocked = false;
    if (!m_menu) {
      m_menu = ::CreatePopupMenu();
      ::AppendMenu(m_menu, MF_STRING, ID_CUT, TEXT("Cu&t"));
      ::AppendMenu(m_menu, MF_STRING, ID_COPY, TEXT("&Copy"));
      ::AppendMenu(m_menu, MF_STRING, ID_PASTE, TEXT("&Paste"));
    }
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, FALSE);
    m_text.setFont(static_cast<HFONT>(::GetStockObject(SYSTEM_FONT)));
    m_bHasFocus = ::GetFocus() == m_hWnd;
    applyFocusColour();
    HDC dc = ::GetDC(m_hWnd);
    m_text.setText(TEXT(""), dc);
    ::ReleaseDC(m_hWnd, dc);
    m_markup.Empty();
    m_text.setOrigin(POINT{m_margins.cx, m_margins.cy});
    updateLayout(true);
    return r;
  }
  case WM_SIZE: updateLayout(false); return 0;
  case WM_STYLECHANGED:
    if (wParam == WPARAM(GWL_STYLE)) {
      const STYLESTRUCT *ss = reinterpret_cast<const STYLESTRUCT *>(lParam);
      // A pass-through view no longer lets the mouse change a selection, so an existing one is
      // dropped on the switch.
      if ((ss->styleNew & NEB_ES_PASSTHROUGH) && !(ss->styleOld & NEB_ES_PASSTHROUGH)) m_text.setSelection(-1, -1);
    }
    updateLayout(false);
    return 0;
  case WM_SETFONT: {
    m_text.setFont(HFONT(wParam));
    // a new font discards the block's text: lay the same text out in it
    HDC dc = ::GetDC(m_hWnd);
    m_text.setText(m_markup, dc);
    ::ReleaseDC(m_hWnd, dc);
    updateLayout(false);
    return 0;
  }
  case WM_PAINT: paint(); return 0;
  // paint covers the whole update area from its own bitmap, so erasing first would only add
  // flicker.
  case WM_ERASEBKGND: return 1;
  case WM_VSCROLL: onVScroll(UINT(wParam)); return 0;
#ifndef MARVANE_HANDHELD
  case WM_MOUSEWHEEL: // three lines a notch, as the lists scroll; up for a positive distance
    for (int i = 0; i < 3; ++i) onVScroll(short(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN);
    return 1;
#endif
  case WM_KEYDOWN: onKeyDown(UINT(wParam)); return 0;
  case WM_GETDLGCODE: return CWnd::DefWindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_LBUTTONDOWN:
    setCursorFor(p);
    m_bLinkPressed = false;
    onLButtonDown(UINT(wParam), p);
    return 0;
  case WM_MOUSEMOVE:
    onMouseMove(p);
    setCursorFor(p);
    return 0;
  case WM_LBUTTONUP:
    onLButtonUp(p);
    if (!m_bLinkPressed) setCursorFor(p);
    m_bLinkPressed = false;
    return 0;
  case WM_LBUTTONDBLCLK:
    setCursorFor(p);
    if (!(GetStyle() & NEB_ES_PASSTHROUGH)) {
      HDC dc = ::GetDC(m_hWnd);
      // The press of a double click sets no anchor, so the release that follows does not clear the
      // selected word.
      const int done = m_text.selectWordAt(p, dc);
      ::ReleaseDC(m_hWnd, dc);
      if (done) {
        Invalidate(FALSE);
        UpdateWindow();
      }
    }
    return 0;
#ifndef MARVANE_HANDHELD
  case WM_RBUTTONUP:
    setCursorFor(p);
    onContextMenu(p);
    return 0;
#endif
  case WM_SETCURSOR: return TRUE; // the mouse handlers set it
  case WM_CAPTURECHANGED:
    // Losing the capture ends the drag; otherwise later moves would go on selecting with no button
    // down.
    m_bCaptured = false;
    m_nAnchor = -1;
    break;
  case WM_SETFOCUS:
    m_hPreviousFocus = HWND(wParam);
    m_bHasFocus = true;
    applyFocusColour();
    Invalidate(FALSE);
    return 0;
  case WM_KILLFOCUS:
    // The focus has moved on, so a later hide or destroy must not pull it back to the earlier
    // window.
    m_hPreviousFocus = nullptr;
    m_bHasFocus = false;
    if (m_bCaptured) {
      m_bCaptured = false;
      ::ReleaseCapture();
    }
    applyFocusColour();
    Invalidate(FALSE);
    return 0;
  case WM_SHOWWINDOW:
    if (!wParam) restoreFocus();
    break;
  case WM_DESTROY: restoreFocus(); break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
