/*
 * Shows a drawing page in a window and turns mouse, key and scroll input into calls on m_model,
 * which holds the pages, the actions and the stroke in progress. The control registers itself as
 * the model's sink and supplies the window side: notifications to the parent, repainting, mouse
 * capture and scroll bars. A stroke runs from button down through mouse moves to endStroke, with
 * new points drawn straight to the screen; OnPaint later draws the page and the stroke again
 * through a back buffer. Client points must pass through toPage before they reach the model, as it
 * works in page coordinates.
 */
#include "NEB_CDrawCtrl.h"

#include "NEB_CDrawRenderer.h"

#include <algorithm>
#include <cstring>

namespace {
const TCHAR kDrawCtrlClass[] = TEXT("NEB_CDrawCtrl");
const int kLineStep = 7;
} // namespace

BEGIN_MESSAGE_MAP(NEB_CDrawCtrl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_MESSAGE(WM_GETDLGCODE, &NEB_CDrawCtrl::OnGetDlgCode)
ON_MESSAGE(WM_MBUTTONDOWN, &NEB_CDrawCtrl::OnMButton)
ON_MESSAGE(WM_MBUTTONUP, &NEB_CDrawCtrl::OnMButton)
ON_MESSAGE(WM_CAPTURECHANGED, &NEB_CDrawCtrl::OnCaptureChanged)
ON_MESSAGE(WM_NCCALCSIZE, &NEB_CDrawCtrl::OnNcCalcSize)
ON_MESSAGE(WM_NCPAINT, &NEB_CDrawCtrl::OnNcPaint)
END_MESSAGE_MAP()

NEB_CDrawCtrl::NEB_CDrawCtrl() { m_model.setSink(this); }

NEB_CDrawCtrl::~NEB_CDrawCtrl() {
  // Done here while the members still exist, because OnDestroy uses the model, the theme and the
  // GDI handles.
  if (m_hWnd) DestroyWindow();
}

BOOL NEB_CDrawCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id, BOOL scrollable) {
  // No background brush is set, so erasing paints nothing and OnPaint has to cover the whole
  // client area. No class cursor is set either, so OnMouseMove chooses it.
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.lpszClassName = kDrawCtrlClass;
  wc.hCursor = nullptr;
  if (!AfxRegisterClass(&wc)) return FALSE;
  // Must be set before CreateEx, which runs OnCreate and reads it there.
  m_bScrollable = scrollable;
  if (scrollable) style |= WS_HSCROLL | WS_VSCROLL;
  return CreateEx(exStyle, kDrawCtrlClass, TEXT(""), style, rect, parent, id);
}

int NEB_CDrawCtrl::OnCreate(CREATESTRUCT *cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_theme.openThemeData(m_hWnd, TEXT("LISTVIEW"));
  if (m_bScrollable) EnableScrollBar(m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
  m_hArrow = LoadCursor(nullptr, IDC_ARROW);
  m_hCross = LoadCursor(nullptr, IDC_CROSS);
  m_model.reset();
  HDC dc = ::GetDC(m_hWnd);
  // Needed before rebuildBackBuffer, which makes no bitmap without a memory DC.
  m_hMemDC = CreateCompatibleDC(dc);
  ::ReleaseDC(m_hWnd, dc);
  rebuildBackBuffer();
  return 0;
}

void NEB_CDrawCtrl::OnDestroy() {
  // Capture goes first and the model is cleared while the window handle is still valid.
  drawReleaseCapture();
  m_model.clearAll();
  if (m_hMemDC) {
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back in
    // first.
    if (m_hOldBitmap) SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
  }
  if (m_hBackBuffer) DeleteObject(m_hBackBuffer);
  m_hMemDC = nullptr;
  m_hBackBuffer = nullptr;
  m_hOldBitmap = nullptr;
  m_theme.closeThemeData();
  CWnd::OnDestroy();
}

LRESULT NEB_CDrawCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The theme data is refreshed here and the message still goes on to the default handling.
  if (message == WM_SYSCOLORCHANGE || message == WM_THEMECHANGED) m_theme.refresh();
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// --- notifications

void NEB_CDrawCtrl::sendNotify(NMHDR *header, UINT code) const {
  if (!m_hWnd) return;
  header->hwndFrom = m_hWnd;
  header->idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  header->code = code;
  HWND parent = ::GetParent(m_hWnd);
  // SendMessage returns after the parent has handled the notification, so callers may keep the
  // header on their stack. Without a window or a parent the notification is dropped.
  if (parent) ::SendMessage(parent, WM_NOTIFY, WPARAM(header->idFrom), reinterpret_cast<LPARAM>(header));
}

void NEB_CDrawCtrl::drawNotify(int code, int actionId) {
  // These three codes carry the action's id in a larger structure that starts with the NMHDR; the
  // others send the bare header.
  if (code == DCN_ACTIONDONE || code == DCN_ACTIONUNDONE || code == DCN_ACTIONREDONE) {
    DC_NMACTION nm{};
    nm.actionId = actionId;
    sendNotify(&nm.hdr, UINT(code));
    return;
  }
  NMHDR nm{};
  sendNotify(&nm, UINT(code));
}

void NEB_CDrawCtrl::notifyPoint(UINT code, POINT p) const {
  DC_NMPOINT nm{};
  nm.x = p.x;
  nm.y = p.y;
  sendNotify(&nm.hdr, code);
}

void NEB_CDrawCtrl::drawRepaint(bool now) {
  if (!m_hWnd) return;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // Paints before returning; otherwise the repaint waits for the next WM_PAINT.
  if (now) ::UpdateWindow(m_hWnd);
}

void NEB_CDrawCtrl::drawBeep() { MessageBeep(MB_OK); }

void NEB_CDrawCtrl::drawReleaseCapture() {
  if (!m_captured) return;
  // cleared first: releasing sends WM_CAPTURECHANGED, which must not end the stroke twice
  m_captured = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// --- operations that need the window

void NEB_CDrawCtrl::undo() {
  if (!m_hWnd) return;
  m_model.undo();
}

void NEB_CDrawCtrl::redo() {
  if (!m_hWnd) return;
  m_model.redo();
}

void NEB_CDrawCtrl::clearCurrentPage() {
  if (!m_hWnd) return;
  m_model.clearCurrentPage();
}

void NEB_CDrawCtrl::clearPage(int index) { m_model.clearPage(index); }

void NEB_CDrawCtrl::getPenAttributes(int *width, COLORREF *colour, int *style, int *endCap) const {
  // Reads the current page's pen; a caller may pass null for a value it does not want.
  const _DC_ATTRIBUTES &a = m_model.current().attributes;
  if (width) *width = a.penWidth;
  if (colour) *colour = a.penColor;
  if (style) *style = a.penStyle;
  if (endCap) *endCap = a.endCap;
}

int NEB_CDrawCtrl::getPalette(std::vector<COLORREF> &colours) {
  colours.assign(std::begin(kDrawPalette), std::end(kDrawPalette));
  return 1;
}

// --- records

int NEB_CDrawCtrl::writeAction(const _DC_ACTIONINFO *action, NEB_CDrawWriter &archive) {
  return NEB_CDrawRecord::writeAction(action, archive);
}

int NEB_CDrawCtrl::readAction(_DC_ACTIONINFO *action, NEB_CDrawReader &archive) {
  return NEB_CDrawRecord::readAction(action, archive);
}

void NEB_CDrawCtrl::writeString(const std::string &text, NEB_CDrawWriter &archive) {
  NEB_CDrawRecord::writeString(text, archive);
}

bool NEB_CDrawCtrl::readString(std::string *text, NEB_CDrawReader &archive) {
  return NEB_CDrawRecord::readString(text, archive);
}

// Returns 0 with a null block and length 0 when the model gives no record. On success the block is
// a new array that the caller owns and must free with delete[].
int NEB_CDrawCtrl::exportAction(int id, BYTE **block, UINT *length) const {
  *block = nullptr;
  *length = 0;
  std::vector<uint8_t> record;
  if (!m_model.exportAction(id, &record)) return 0;
  *block = new BYTE[record.size()];
  memcpy(*block, record.data(), record.size());
  *length = UINT(record.size());
  return 1;
}

void NEB_CDrawCtrl::importAction(int page, const BYTE *block, UINT length, UINT owner, int id, BOOL hidden) {
  m_model.importAction(page, block, length, owner, id, hidden != FALSE);
}

// --- painting and size

void NEB_CDrawCtrl::rebuildBackBuffer() {
  if (m_hBackBuffer) {
    // Same order as in OnDestroy: the old bitmap is selected back before the buffer is deleted.
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteObject(m_hBackBuffer);
    m_hBackBuffer = nullptr;
    m_hOldBitmap = nullptr;
  }
  CRect client;
  GetClientRect(&client);
  m_bufferWidth = client.Width();
  m_bufferHeight = client.Height();
  // The model learns the size even when it is zero, though no buffer is made then and OnPaint
  // draws nothing.
  m_model.setClientSize(m_bufferWidth, m_bufferHeight);
  if (m_bufferWidth <= 0 || m_bufferHeight <= 0 || !m_hMemDC) return;
  HDC dc = ::GetDC(m_hWnd);
  // Made from the window's DC on purpose: a new memory DC holds a monochrome bitmap, so a buffer
  // compatible with it would be monochrome too.
  m_hBackBuffer = CreateCompatibleBitmap(dc, m_bufferWidth, m_bufferHeight);
  ::ReleaseDC(m_hWnd, dc);
  if (m_hBackBuffer) m_hOldBitmap = SelectObject(m_hMemDC, m_hBackBuffer);
  drawUpdateScrollBars();
}

void NEB_CDrawCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  rebuildBackBuffer();
}

void NEB_CDrawCtrl::OnPaint() {
  PAINTSTRUCT ps;
  // Called even without a buffer, since BeginPaint validates the window and WM_PAINT would
  // otherwise keep coming.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_hBackBuffer) {
    const _DC_IMAGEINFO &page = m_model.current();
    const RECT area{0, 0, m_bufferWidth, m_bufferHeight};
    // The page is shifted by the negative scroll position: with scrollX 30, page x 100 appears at
    // client x 70.
    NEB_CDrawRenderer::renderPage(m_hMemDC, area, POINT{-page.scrollX, -page.scrollY}, DC_COLOR_NONE, page,
                                  m_model.stroke());
    BitBlt(dc, 0, 0, m_bufferWidth, m_bufferHeight, m_hMemDC, 0, 0, SRCCOPY);
  }
  ::EndPaint(m_hWnd, &ps);
}

// Draws the unfinished stroke onto the window without going through the back buffer, which spares
// a full page redraw for each mouse move. Nothing is lost by that, as OnPaint gets the same stroke
// from the model.
void NEB_CDrawCtrl::drawStrokeNow() {
  const _DC_ACTIONINFO *stroke = m_model.stroke();
  if (!stroke) return;
  const _DC_IMAGEINFO &page = m_model.current();
  HDC dc = ::GetDC(m_hWnd);
  CRect client;
  GetClientRect(&client);
  // CS_PARENTDC gives a DC clipped to the parent, so without this the stroke could run over
  // neighbouring controls.
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  NEB_CDrawRenderer::drawAction(dc, *stroke, POINT{-page.scrollX, -page.scrollY});
  ::ReleaseDC(m_hWnd, dc);
}

// --- focus and keys

void NEB_CDrawCtrl::OnSetFocus(CWnd *old) {
  CWnd::OnSetFocus(old);
  NMHDR nm{};
  sendNotify(&nm, UINT(NM_SETFOCUS));
}

void NEB_CDrawCtrl::OnKillFocus(CWnd *next) {
  CWnd::OnKillFocus(next);
  NMHDR nm{};
  sendNotify(&nm, UINT(NM_KILLFOCUS));
}

// Adds to the default answer, so that a dialog hands character input to the control.
LRESULT NEB_CDrawCtrl::OnGetDlgCode(WPARAM, LPARAM) { return Default() | DLGC_WANTCHARS; }

void NEB_CDrawCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // A negative key state means the key is down. The three shortcuts return at once; other keys go
  // on to the base class.
  if (::GetKeyState(VK_CONTROL) < 0) {
    switch (ch) {
    case 'Z': undo(); return;
    case 'Y': redo(); return;
    case 'C': copyToClipboard(); return;
    default: break;
    }
  }
  CWnd::OnKeyDown(ch, repeat, flags);
}

// --- the mouse

POINT NEB_CDrawCtrl::toPage(POINT client) const {
  const _DC_IMAGEINFO &page = m_model.current();
  // The reverse of the shift in OnPaint: client (50, 20) with scroll (30, 40) is page (80, 60).
  return POINT{client.x + page.scrollX, client.y + page.scrollY};
}

// Works in client coordinates, so it comes before toPage. With a client width of 200 and a pen 5
// wide, x is held between 2 and 197. The inner max keeps the upper bound from falling below the
// lower one in a tiny window, which std::clamp does not allow.
POINT NEB_CDrawCtrl::confine(POINT p, int w) {
  if (!(GetStyle() & DCS_CONFINEPOINTER)) return p;
  CRect client;
  GetClientRect(&client);
  // the pen's whole width stays on the page: half of it on each side of the point
  POINT c{std::clamp<LONG>(p.x, client.left + w / 2, std::max<LONG>(client.left + w / 2, client.right - (w - w / 2))),
          std::clamp<LONG>(p.y, client.top + w / 2, std::max<LONG>(client.top + w / 2, client.bottom - (w - w / 2)))};
  if (c.x == p.x && c.y == p.y) return p;
  POINT screen = c;
  ::ClientToScreen(m_hWnd, &screen);
  // The real pointer is moved to the confined point as well. A mouse move handled during that call
  // is ignored by OnMouseMove.
  m_cursorGuard = true;
  ::SetCursorPos(screen.x, screen.y);
  m_cursorGuard = false;
  return c;
}

void NEB_CDrawCtrl::OnMouseMove(UINT, CPoint p) {
  if (m_cursorGuard) return;
  if (m_hCross) ::SetCursor(m_hCross);
  // Without a stroke in progress a move changes nothing but the cursor.
  if (!m_model.stroke()) return;
  const POINT c = confine(p, m_model.stroke()->attributes.penWidth);
  m_model.appendPoint(toPage(c));
  drawStrokeNow();
}

void NEB_CDrawCtrl::OnLButtonDown(UINT, CPoint p) {
  if (GetStyle() & DCS_FOCUSONCLICK) SetFocus();
  // Ends a stroke that is still open, for instance when its button up never arrived, before a new
  // one begins.
  m_model.endStroke();
  // the stroke copies the page's pen, so its width confines the first point too
  const POINT c = confine(p, m_model.current().attributes.penWidth);
  m_model.beginStroke(toPage(c));
  ::SetCapture(m_hWnd);
  // Raised after SetCapture, so that a capture change sent during that call is not yet taken for
  // the loss of this stroke's capture.
  m_captured = true;
  drawStrokeNow();
  NMHDR nm{};
  // Sent last, when the stroke exists and has been drawn, so the parent's handler finds it already
  // begun.
  sendNotify(&nm, UINT(NM_CLICK));
}

void NEB_CDrawCtrl::OnLButtonUp(UINT, CPoint) { m_model.endStroke(); }

void NEB_CDrawCtrl::OnRButtonDown(UINT, CPoint p) {
  m_model.endStroke();
  notifyPoint(UINT(NM_RCLICK), p);
}

void NEB_CDrawCtrl::OnRButtonUp(UINT, CPoint) { m_model.endStroke(); }

LRESULT NEB_CDrawCtrl::OnMButton(WPARAM, LPARAM) {
  m_model.endStroke();
  return 0;
}

LRESULT NEB_CDrawCtrl::OnCaptureChanged(WPARAM, LPARAM) {
  // The flag is still set when capture was taken from outside, and then the stroke ends here.
  // drawReleaseCapture clears it beforehand, so the control's own release does nothing more.
  if (m_captured) {
    m_captured = false;
    m_model.endStroke();
  }
  return 0;
}

// --- scrolling

void NEB_CDrawCtrl::drawUpdateScrollBars() {
  if (!m_bScrollable || !m_hWnd) return;
  const _DC_IMAGEINFO &page = m_model.current();
  const int cx = m_model.clientWidth(), cy = m_model.clientHeight();
  ::EnableScrollBar(m_hWnd, SB_BOTH, ESB_ENABLE_BOTH);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = page.extent.bottom;
  // Windows lets a bar reach nMax - (nPage - 1). The added 1 makes that the extent less the client
  // size, the same limit scroll uses: extent 1000 and client 300 give 700.
  si.nPage = UINT(cy + 1);
  si.nPos = page.scrollY;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  // Comes after SetScrollInfo and turns the bar off again when the whole page height is in view.
  if (cy >= page.extent.bottom - page.extent.top) ::EnableScrollBar(m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
  si.nMax = page.extent.right;
  si.nPage = UINT(cx + 1);
  si.nPos = page.scrollX;
  ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
  if (cx >= page.extent.right - page.extent.left) ::EnableScrollBar(m_hWnd, SB_HORZ, ESB_DISABLE_BOTH);
}

void NEB_CDrawCtrl::scroll(int bar, UINT code) {
  if (!m_bScrollable) return;
  _DC_IMAGEINFO &page = m_model.current();
  const bool horizontal = bar == SB_HORZ;
  const int client = horizontal ? m_model.clientWidth() : m_model.clientHeight();
  const int largest = (horizontal ? page.extent.right : page.extent.bottom) - client;
  // A reference into the model's page, so the assignment below is what scrolls it.
  int &position = horizontal ? page.scrollX : page.scrollY;
  int next = position;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  // Asks for the 32-bit track position, because the scroll message itself carries just 16 bits.
  si.fMask = SIF_TRACKPOS;
  switch (code) {
  // The horizontal codes have the same values as these vertical ones, so one switch serves both
  // bars.
  case SB_LINEUP: next -= kLineStep; break;
  case SB_LINEDOWN: next += kLineStep; break;
  case SB_PAGEUP: next -= client; break;
  case SB_PAGEDOWN: next += client; break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK:
    ::GetScrollInfo(m_hWnd, bar, &si);
    next = si.nTrackPos;
    break;
  case SB_TOP: next = 0; break;
  case SB_BOTTOM: next = largest; break;
  default: return;
  }
  // Held between 0 and largest: from 690, a page of 300 down stops at 700 when that is the limit.
  // When the page is smaller than the client, largest is negative and the position becomes 0.
  position = std::max(0, std::min(next, std::max(0, largest)));
  drawUpdateScrollBars();
  drawRepaint(true);
}

void NEB_CDrawCtrl::OnHScroll(UINT code, UINT, CScrollBar *) { scroll(SB_HORZ, code); }
void NEB_CDrawCtrl::OnVScroll(UINT code, UINT, CScrollBar *) { scroll(SB_VERT, code); }

// --- border

bool NEB_CDrawCtrl::themedBorder() const {
  return m_theme.isThemeActive() && (GetExStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

LRESULT NEB_CDrawCtrl::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
  if (!themedBorder()) return Default();
  // The cast holds for both forms of the message: with wParam TRUE, lParam points to
  // NCCALCSIZE_PARAMS, whose first member is this same rectangle.
  auto *rect = reinterpret_cast<RECT *>(lParam);
  RECT content{};
  HDC dc = ::GetWindowDC(m_hWnd);
  // Asked before Default runs, because Default changes the rectangle in place.
  const bool ok = m_theme.getThemeBackgroundContentRect(dc, 1, 1, rect, &content) != 0;
  ::ReleaseDC(m_hWnd, dc);
  if (!ok) return Default();
  // the scroll bars take their room from the client area left by the theme
  LRESULT result = Default();
  (void)wParam;
  *rect = content;
  return result;
}

LRESULT NEB_CDrawCtrl::OnNcPaint(WPARAM, LPARAM) {
  if (!themedBorder()) return Default();
  // The default painting comes first, so that the themed border drawn afterwards covers the
  // classic edge.
  Default();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  // A window DC has its origin at the window's top left corner, so both rectangles are moved to
  // that origin.
  client.OffsetRect(origin.x - window.left, origin.y - window.top);
  window.OffsetRect(-window.left, -window.top);
  HDC dc = ::GetWindowDC(m_hWnd);
  // Keeps the theme background off the client area, which OnPaint alone draws.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  m_theme.drawThemeBackground(dc, 1, 1, &window, nullptr);
  ::ReleaseDC(m_hWnd, dc);
  return 0;
}
