// NEB_CInfoTip: the tip holds the focus and the mouse while it is open.
#include "NEB_CInfoTip.h"

#include <algorithm>

// Shows a small window with an optional icon and formatted text, and closes it again on the first
// click, key or loss of focus or capture that applies to the build. setContent measures the text
// and fixes the tip's size, so it has to run before showAt, which turns that size into a window
// rectangle around a point. While open, the tip holds the focus, and outside MARVANE_HANDHELD
// builds the mouse capture too, so clicks elsewhere also reach its DefWindowProc. Each way of
// closing ends in showAt(FALSE), which may be re-entered.
BEGIN_MESSAGE_MAP(NEB_CInfoTip, CWnd)
END_MESSAGE_MAP()

namespace {
const TCHAR kTipClass[] = TEXT("NEB_CInfoTip");
}

NEB_CInfoTip::~NEB_CInfoTip() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  if (m_icon) ::DestroyIcon(m_icon);
}

BOOL NEB_CInfoTip::Create(DWORD exStyle, DWORD style, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kTipClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  m_hParent = parent ? parent->m_hWnd : nullptr;
  m_nId = id;
  // For a child window this parameter carries the control id; for a popup it would be read as a
  // menu handle, so none is passed.
  const HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(UINT_PTR(id)) : nullptr;
  return CreateEx(exStyle, kTipClass, TEXT(""), style, 0, 0, 0, 0, m_hParent, menu);
}

void NEB_CInfoTip::setContent(LPCTSTR text, HICON icon, CSize iconSize) {
  POINT origin{3, 2};
  if (m_icon) ::DestroyIcon(m_icon);
  m_icon = icon;
  m_nIconWidth = m_nIconHeight = 0;
  if (icon) {
    m_nIconWidth = iconSize.cx;
    m_nIconHeight = iconSize.cy;
    origin.x += m_nIconWidth + 2;
  }
  // A 5 x 5 dummy rectangle is grown by the window's frame; what exceeds 5 is the border width.
  // Before the window exists the borders count as 0.
  RECT frame{0, 0, 5, 5};
  if (m_hWnd) ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  const int borders = (frame.right - frame.left) - 5;
  HDC dc = ::GetDC(nullptr);
  m_text.setWidth(::GetSystemMetrics(SM_CXSCREEN) - borders - origin.x - 8, dc);
  m_text.setOrigin(origin);
  m_text.setText(text, dc);
  ::ReleaseDC(nullptr, dc);
  // With a 16 pixel icon the text starts at 3 + 16 + 2 = 21, so text 100 wide gives a tip 124
  // wide.
  m_nWidth = m_text.getSize().cx + origin.x + 3;
  m_nHeight = m_text.getSize().cy + 4;
}

void NEB_CInfoTip::showAt(BOOL show, POINT point) {
  if (!m_hWnd) return;
  if (!show) {
    if (!m_bShown && !IsWindowVisible()) return;
    m_bShown = false;
    // taken first: hiding the tip takes its focus, which forgets the window
    HWND previous = m_hPreviousFocus;
    m_hPreviousFocus = nullptr;
    // Outside MARVANE_HANDHELD builds this sends WM_CAPTURECHANGED, which calls showAt(FALSE)
    // again. The nested call hides the window but finds no previous focus; the outer call restores
    // it from its local copy.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (IsWindowVisible()) ShowWindow(SW_HIDE);
    if (previous && previous != m_hWnd && ::IsWindow(previous)) ::SetFocus(previous);
    return;
  }
  m_hPreviousFocus = ::GetFocus();
  RECT r{0, 0, m_nWidth, m_nHeight};
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  const int cx = r.right - r.left, cy = r.bottom - r.top;
  // With a width of 100 and a point at x = 300, 0x3 puts the left edge at 250, 0x1 at 200,
  // anything else at 300.
  const DWORD bits = GetStyle() & 0xFFFF;
  int x = point.x, y = point.y;
  if ((bits & 0x3) == 0x3)
    x -= cx / 2;
  else if ((bits & 0x3) == 0x1)
    x -= cx;
  if ((bits & 0xC) == 0xC)
    y -= cy / 2;
  else if ((bits & 0xC) == 0x4)
    y -= cy;
  ::SetWindowPos(m_hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!IsWindowVisible()) ShowWindow(SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
  m_bShown = true;
#ifndef MARVANE_HANDHELD
  ::SetCapture(m_hWnd);
  m_bCaptured = true;
#endif
}

void NEB_CInfoTip::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  HDC mem = ::CreateCompatibleDC(dc);
  HBITMAP bits = ::CreateCompatibleBitmap(dc, std::max(1, int(client.right)), std::max(1, int(client.bottom)));
  HGDIOBJ old = ::SelectObject(mem, bits);
  ::FillRect(mem, &client, ::GetSysColorBrush(COLOR_INFOBK));
  if (m_icon) ::DrawIconEx(mem, 3, 2, m_icon, m_nIconWidth, m_nIconHeight, 0, nullptr, DI_NORMAL);
  ::SetBkMode(mem, TRANSPARENT);
  m_text.draw(mem, nullptr);
  ::BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bits);
  ::DeleteDC(mem);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT NEB_CInfoTip::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: m_bCaptured = false; break;
  // paint() covers the whole client area from a memory bitmap, so erasing first would only
  // flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: paint(); return 0;
  case WM_KEYDOWN: showAt(FALSE, POINT{0, 0}); return 0;
  case WM_LBUTTONDOWN: {
    // The capture also delivers clicks left of or above the tip, whose coordinates are negative:
    // 0xFFF6 must be read as -10, not 65526.
    const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    const int link = m_text.linkFromPoint(p);
    if (link >= 0) {
      // This copy keeps nm.url valid until the parent has handled the notification.
      CString url = m_text.getLinkUrl(link);
      NEB_NMINFOTIPLINK nm{};
      nm.hdr.hwndFrom = m_hWnd;
      nm.hdr.idFrom = m_nId;
      nm.hdr.code = NEB_ITN_LINKCLICK;
      nm.link = link;
      nm.url = url;
      ::SendMessage(m_hParent, WM_NOTIFY, WPARAM(m_nId), LPARAM(&nm));
    }
    showAt(FALSE, POINT{0, 0});
    return 0;
  }
  case WM_KILLFOCUS: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // The focus has gone elsewhere, so a later close must not pull it back.
    m_hPreviousFocus = nullptr;
#ifdef MARVANE_HANDHELD
    showAt(FALSE, POINT{0, 0});
#endif
    return r;
  }
#ifndef MARVANE_HANDHELD
  case WM_CAPTURECHANGED:
    m_bCaptured = false;
    showAt(FALSE, POINT{0, 0});
    return 0;
#endif
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
