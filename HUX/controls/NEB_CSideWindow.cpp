// NEB_CSideWindow: placed from the owner's window rectangle each time the owner asks.
#include "NEB_CSideWindow.h"

// Wraps a marked-up text into a popup and uses one text object for drawing, cursor choice and link
// clicks. Create gives that object its font and text before the window exists; updateLayout then
// takes the width from the owner and the height from the wrapped text. Nothing here watches the
// owner, so updateLayout has to be called after each move or resize of it.
BEGIN_MESSAGE_MAP(NEB_CSideWindow, CWnd)
END_MESSAGE_MAP()

namespace {
const TCHAR kSideClass[] = TEXT("NEB_CSideWindow");
const DWORD kSideStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
const DWORD kSideExStyle = WS_EX_DLGMODALFRAME;
} // namespace

NEB_CSideWindow::NEB_CSideWindow() {
  m_arrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_hand = ::LoadCursor(nullptr, IDC_HAND);
  m_msgHyperlink = ::RegisterWindowMessage(TEXT("WM_NEB_HYPERLINK"));
}

NEB_CSideWindow::~NEB_CSideWindow() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL NEB_CSideWindow::Create(LPCTSTR text, HFONT font, HBRUSH background, CWnd *owner) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kSideClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  m_background = background;
  HDC dc = ::GetDC(nullptr);
  m_text.setFont(font);
  // A provisional width: updateLayout wraps the text again once the owner's width and the borders
  // are known.
  m_text.setWidth(200, dc);
  m_text.setText(text, dc);
  ::ReleaseDC(nullptr, dc);
  m_text.setOrigin(POINT{7, 7});
  if (!CreateEx(kSideExStyle, kSideClass, text, kSideStyle, 0, 0, 0, 0, owner ? owner->m_hWnd : nullptr, nullptr))
    return FALSE;
  updateLayout();
  ShowWindow(SW_SHOWNOACTIVATE);
  return TRUE;
}

void NEB_CSideWindow::updateLayout() {
  HWND ownerWindow = owner();
  if (!m_hWnd || !ownerWindow) return;
  RECT r{};
  ::GetWindowRect(ownerWindow, &r);
  RECT frame{0, 0, 10, 10};
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  // Growing a 10 by 10 client area gives the border widths: a result of {-3, -3, 13, 13} means 3
  // pixels on each side.
  const int left = -frame.left, right = frame.right - 10, top = -frame.top, bottom = frame.bottom - 10;
  HDC dc = ::GetDC(m_hWnd);
  // For an owner 300 wide with 3-pixel borders this is 300 - 3 - 3 - 14 = 280; the 14 is the
  // 7-pixel text origin counted on both sides.
  m_text.setWidth((r.right - r.left) - left - right - 14, dc);
  ::ReleaseDC(m_hWnd, dc);
  const int height = m_text.getSize().cy + top + bottom + 14;
  ::SetWindowPos(m_hWnd, nullptr, r.left, r.bottom + 4, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
}

LRESULT NEB_CSideWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  switch (message) {
  case WM_ERASEBKGND: {
    RECT client;
    GetClientRect(&client);
    ::FillRect(HDC(wParam), &client, m_background ? m_background : ::GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    ::SetBkMode(dc, TRANSPARENT);
    m_text.draw(dc, nullptr);
    ::EndPaint(m_hWnd, &ps);
    return 0;
  }
  case WM_MOUSEMOVE: ::SetCursor(m_text.linkFromPoint(p) >= 0 ? m_hand : m_arrow); break;
  // Reporting the message as handled keeps default processing from undoing the cursor that
  // WM_MOUSEMOVE chose.
  case WM_SETCURSOR: return TRUE;
  case WM_LBUTTONDOWN: {
    const int link = m_text.linkFromPoint(p);
    if (link >= 0 && owner())
      ::SendMessage(owner(), m_msgHyperlink, WPARAM(new CString(m_text.getLinkUrl(link))), 0);
    break;
  }
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
