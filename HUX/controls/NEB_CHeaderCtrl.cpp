/*
 * Draws a caption-like child window and turns mouse input into notifications to its parent.
 * Changes of size, text, font, icon or buttons go through layout(), which stores the positions
 * that painting and hit testing then read, so a change that affects geometry must run it before
 * the repaint. Mouse handling shares the hot, pressed, sizing and capture fields; capture is taken
 * while the pointer is over a button or a drag runs, and losing it to another window resets them.
 * Notifications are sent synchronously, so the parent's handler runs in the middle of the mouse
 * code.
 */
#include "NEB_CHeaderCtrl.h"
#include "NEB_TextUnits.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(NEB_CHeaderCtrl, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kHeaderClass[] = TEXT("NEB_CHeaderCtrl");

// GetIconInfo hands out copies of both bitmaps, which must be deleted here on success and failure
// alike. An icon without a colour bitmap counts as having no size, and layout() then gives its
// button an empty rectangle.
bool hcIconSize(HICON icon, SIZE &size) {
  ICONINFO ii{};
  if (!icon || !GetIconInfo(icon, &ii)) return false;
  BITMAP bm{};
  const bool ok = ii.hbmColor && GetObject(ii.hbmColor, sizeof bm, &bm) && (bm.bmWidth || bm.bmHeight);
  if (ok) size = SIZE{bm.bmWidth, bm.bmHeight};
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return ok;
}

int hcWidth(HDC dc, const std::basic_string<TCHAR> &s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &sz);
  return sz.cx;
}

} // namespace

NEB_CHeaderCtrl::NEB_CHeaderCtrl() {
  m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  m_arrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_sizeNS = ::LoadCursor(nullptr, IDC_SIZENS);
}

// Destroying the window here, while this class's DefWindowProc is still in place, lets WM_DESTROY
// close the theme data.
NEB_CHeaderCtrl::~NEB_CHeaderCtrl() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  m_buttons.clear();
}

BOOL NEB_CHeaderCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // The class has no cursor, so onMouseMove can switch between arrow and sizing cursor without the
  // system putting a class cursor back.
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kHeaderClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  // The mask drops the WS_POPUP and WS_CHILD bits before WS_CHILD is set, so a popup style cannot
  // clash with it: 0x90000000 becomes 0x50000000.
  return CreateEx(exStyle, kHeaderClass, TEXT(""), (style & 0x3FFFFFFFu) | WS_CHILD, rect, parent, id);
}

// A null icon removes a button; on an empty place it fails. An index past the end leaves null
// entries in between, which the loops over m_buttons skip. The icon handles are borrowed: removing
// a button does not destroy its icon, so the caller must keep it alive while it is shown.
BOOL NEB_CHeaderCtrl::setButton(int index, HICON icon) {
  if (index < 0) return FALSE;
  if (index < int(m_buttons.size()) && m_buttons[size_t(index)]) {
    if (icon) m_buttons[size_t(index)]->icon = icon;
    else m_buttons[size_t(index)].reset();
  } else {
    if (!icon) return FALSE;
    if (index >= int(m_buttons.size())) m_buttons.resize(size_t(index) + 1);
    m_buttons[size_t(index)] = std::make_unique<_HC_BUTTON>();
    m_buttons[size_t(index)]->icon = icon;
  }
  // Forgetting the pressed index here also means that a button replaced or removed while held down
  // sends no click on release.
  if (m_pressed == index || m_hot == index) m_pressed = m_hot = -1;
  layout();
  if (m_hWnd) Invalidate(FALSE);
  return TRUE;
}

HICON NEB_CHeaderCtrl::getButton(int index) const {
  return index >= 0 && index < int(m_buttons.size()) && m_buttons[size_t(index)] ? m_buttons[size_t(index)]->icon
                                                                                  : nullptr;
}

BOOL NEB_CHeaderCtrl::getButtonRect(int index, RECT *rect) const {
  if (!rect || index < 0 || index >= int(m_buttons.size()) || !m_buttons[size_t(index)]) return FALSE;
  *rect = m_buttons[size_t(index)]->rect;
  return TRUE;
}

// Measures the full window text, not the shortened display text. Text 100 wide with the 16-pixel
// icon and two 16-pixel buttons gives 100 + 22 + 18 + 19 + 2 = 161.
int NEB_CHeaderCtrl::getTextExtent() {
  CString text;
  if (m_hWnd) GetWindowText(text);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  int width = hcWidth(dc, text.str());
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  width += m_icon ? m_iconSize.cx + 6 : 4;
  int buttons = 0;
  for (const auto &b : m_buttons) {
    SIZE sz{0, 0};
    if (!b || !hcIconSize(b->icon, sz)) continue;
    width += sz.cx + 2 + (buttons ? 1 : 0);
    ++buttons;
  }
  return width + (buttons ? 2 : 0);
}

COLORREF NEB_CHeaderCtrl::setTextColor(COLORREF color) {
  const COLORREF old = m_text;
  m_text = color;
  if (m_hWnd) Invalidate(FALSE);
  return old;
}

COLORREF NEB_CHeaderCtrl::setBackColor(COLORREF color) {
  const COLORREF old = m_back;
  m_back = color;
  if (m_hWnd) Invalidate(FALSE);
  return old;
}

// Sizing and moving the parent both start with a press on the bar, so switching one on switches
// the other off. Switching one off leaves the other as it is.
void NEB_CHeaderCtrl::enableSizing(BOOL on) {
  m_sizing = on ? 1 : 0;
  if (on) m_moveParent = 0;
}

void NEB_CHeaderCtrl::enableParentMove(BOOL on) {
  m_moveParent = on ? 1 : 0;
  if (on) m_sizing = 0;
}

// With a theme active, the caption colour is found by drawing the themed background into a small
// bitmap and reading its centre pixel. The system colour set first remains if the theme is off or
// the drawing fails.
void NEB_CHeaderCtrl::computeDefaultBack() {
  m_defaultBack = GetSysColor(COLOR_ACTIVECAPTION);
  if (!m_theme.isThemeActive()) return;
  HDC screen = ::GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 50, 50);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT r{0, 0, 50, 50};
  if (m_theme.drawThemeBackground(dc, 1, 1, &r, nullptr)) m_defaultBack = GetPixel(dc, 25, 25);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

void NEB_CHeaderCtrl::layout() {
  if (!m_hWnd) return;
  RECT c;
  GetClientRect(&c);
  const int height = c.bottom - c.top;
  int textLeft = c.left + 2;
  if (m_icon) {
    m_iconPos = POINT{c.left + 2, c.top + (height - m_iconSize.cy) / 2};
    textLeft = c.left + m_iconSize.cx + 4;
  }
  int r = c.right - 2;
  bool placed = false;
  // Buttons are placed from the right edge inwards, starting with the highest index. In a client
  // 200 wide, one 16-pixel icon gets 180..198, and the text then ends at 177.
  for (size_t i = m_buttons.size(); i-- > 0;) {
    _HC_BUTTON *b = m_buttons[i].get();
    if (!b) continue;
    SIZE sz{0, 0};
    if (!hcIconSize(b->icon, sz)) {
      b->rect = RECT{};
      continue;
    }
    const int top = c.top + (height - sz.cy - 2) / 2;
    b->rect = RECT{r - (sz.cx + 2), top, r, top + sz.cy + 2};
    b->iconPos = POINT{b->rect.left + 1, top + 1};
    r = b->rect.left - 1;
    placed = true;
  }
  if (placed) r -= 2;
  m_textRight = r;
  CString text;
  GetWindowText(text);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  const int area = r - textLeft;
  // With no room left for text there is no sizing area either, so the bar cannot be dragged.
  if (area <= 0) {
    m_displayText.Empty();
    m_textPos = POINT{0, 0};
    m_sizingArea = RECT{};
  } else {
    m_displayText = CString(tfunits::cutWithEllipsis(dc, text.str(), area, 1).c_str());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    m_textPos = POINT{textLeft, c.top + (height - tm.tmHeight) / 2};
    // Only the middle half of the height starts a drag: at a height of 20 that is 5 up to 15.
    m_sizingArea = RECT{c.left + 2, c.top + height / 4, r, c.bottom - height / 4};
  }
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

void NEB_CHeaderCtrl::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT c;
  GetClientRect(&c);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, std::max(1, int(c.right)), std::max(1, int(c.bottom)));
  HGDIOBJ oldBm = SelectObject(mem, bm);
  // 0xFF000000 stands for "not set". RGB() leaves the top byte zero, so no real colour collides
  // with it.
  const COLORREF back = m_back == 0xFF000000 ? m_defaultBack : m_back;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(mem, &c, brush);
  DeleteObject(brush);
  if (m_icon) DrawIconEx(mem, m_iconPos.x, m_iconPos.y, m_icon, m_iconSize.cx, m_iconSize.cy, 0, nullptr, DI_NORMAL);
  for (size_t i = m_buttons.size(); i-- > 0;) {
    const _HC_BUTTON *b = m_buttons[i].get();
    if (!b || IsRectEmpty(&b->rect)) continue;
    const bool sunken = int(i) == m_hot && int(i) == m_pressed && m_isPressed;
    if (int(i) == m_hot) {
      const RECT &r = b->rect;
      const COLORREF tl = GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
      const COLORREF br = GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
      HPEN p1 = CreatePen(PS_SOLID, 1, tl), p2 = CreatePen(PS_SOLID, 1, br);
      HGDIOBJ op = SelectObject(mem, p1);
      MoveToEx(mem, r.left, r.bottom - 1, nullptr);
      LineTo(mem, r.left, r.top);
      LineTo(mem, r.right - 1, r.top);
      SelectObject(mem, p2);
      LineTo(mem, r.right - 1, r.bottom - 1);
      // LineTo leaves out its end point, so going on to r.left - 1 is what paints the bottom left
      // pixel.
      LineTo(mem, r.left - 1, r.bottom - 1);
      SelectObject(mem, op);
      DeleteObject(p1);
      DeleteObject(p2);
    }
    SIZE sz{0, 0};
    hcIconSize(b->icon, sz);
    DrawIconEx(mem, b->iconPos.x + (sunken ? 1 : 0), b->iconPos.y + (sunken ? 1 : 0), b->icon, sz.cx, sz.cy, 0, nullptr,
               DI_NORMAL);
  }
  if (!m_displayText.IsEmpty()) {
    SetTextColor(mem, m_text == 0xFF000000 ? GetSysColor(COLOR_CAPTIONTEXT) : m_text);
    SetBkMode(mem, OPAQUE);
    SetBkColor(mem, back);
    HGDIOBJ of = SelectObject(mem, m_font);
    ExtTextOut(mem, m_textPos.x, m_textPos.y, ETO_OPAQUE, nullptr, m_displayText, UINT(m_displayText.GetLength()),
               nullptr);
    SelectObject(mem, of);
  }
  BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
  EndPaint(m_hWnd, &ps);
}

int NEB_CHeaderCtrl::buttonAt(POINT p) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i] && !IsRectEmpty(&m_buttons[i]->rect) && PtInRect(&m_buttons[i]->rect, p)) return int(i);
  return -1;
}

void NEB_CHeaderCtrl::send(UINT code, NMHDR *hdr) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  hdr->code = code;
  ::SendMessage(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}

// m_captured is only this object's record; the real mouse capture is not released here.
void NEB_CHeaderCtrl::resetStates() {
  m_hot = m_pressed = -1;
  m_isPressed = 0;
  m_inSizing = 0;
  m_captured = 0;
}

void NEB_CHeaderCtrl::onMouseMove(POINT p) {
  const bool sizingCursor = !m_isPressed && (m_inSizing || (m_sizing && PtInRect(&m_sizingArea, p)));
  ::SetCursor(sizingCursor ? m_sizeNS : m_arrow);
  if (m_inSizing) {
    POINT s = p;
    ClientToScreen(&s);
    const int dy = s.y - m_lastScreen.y;
    // The press point is kept in client coordinates, so its screen position follows the bar when
    // the parent moves it. Movement is reported only away from that point. If the bar is stuck at
    // 100, going back from 130 to 120 sends nothing, as 120 is not above 100.
    POINT pressScreen = m_pressPoint;
    ClientToScreen(&pressScreen);
    if (dy && ((dy < 0 && s.y < pressScreen.y) || (dy > 0 && s.y > pressScreen.y))) {
      NEB_NMHCSIZEDRAG n{{}, dy};
      send(NEB_HCN_SIZEDRAG, &n.hdr);
    }
    m_lastScreen = s;
    return;
  }
  const int under = buttonAt(p);
  if (m_isPressed) {
    // While a button is held, only that button can be hot: sliding off it raises it again, and
    // other buttons do not react.
    const int hot = under == m_pressed ? m_pressed : -1;
    if (hot != m_hot) {
      m_hot = hot;
      Invalidate(FALSE);
    }
    return;
  }
  if (under != m_hot) {
    m_hot = under;
    Invalidate(FALSE);
  }
  // Capture is taken on mere hovering, so the move that leaves the window still arrives and can
  // clear the highlight.
  if (under >= 0 && !m_captured) {
    m_captured = 1;
    ::SetCapture(m_hWnd);
  } else if (under < 0 && m_captured) {
    // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED at once and that
    // handler would otherwise reset the states.
    m_captured = 0;
    ::ReleaseCapture();
  }
}

void NEB_CHeaderCtrl::onButtonDown(POINT p) {
  if (m_sizing && PtInRect(&m_sizingArea, p)) {
    m_inSizing = 1;
    m_pressPoint = p;
    m_lastScreen = p;
    ClientToScreen(&m_lastScreen);
    m_captured = 1;
    ::SetCapture(m_hWnd);
  } else if (m_hot >= 0) {
    m_pressed = m_hot;
    m_isPressed = 1;
    if (!m_captured) {
      m_captured = 1;
      ::SetCapture(m_hWnd);
    }
    Invalidate(FALSE);
  }
}

void NEB_CHeaderCtrl::onButtonUp(POINT p) {
  if (m_inSizing) {
    m_inSizing = 0;
    m_captured = 0;
    ::ReleaseCapture();
  } else {
    // A click needs press and release on the same button. The result is kept in a local and the
    // state cleared before sending, so the parent's handler finds no button pressed.
    const int clicked = m_isPressed && m_pressed == m_hot && m_pressed == buttonAt(p) ? m_pressed : -1;
    m_pressed = -1;
    m_isPressed = 0;
    if (clicked >= 0) {
      NEB_NMHCBUTTON n{{}, clicked};
      send(NEB_HCN_BUTTONCLICK, &n.hdr);
    }
    // The parent may have destroyed the window while handling the click.
    if (m_hWnd) {
      if (buttonAt(p) < 0 && m_captured) {
        m_captured = 0;
        m_hot = -1;
        ::ReleaseCapture();
      }
      Invalidate(FALSE);
    }
  }
  if (m_hWnd) onMouseMove(p);
}

LRESULT NEB_CHeaderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The casts to short keep the sign: under capture, a pointer left of the window gives 65535 in
  // the low word, which must become -1.
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  switch (message) {
  case WM_CREATE: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    if (r == -1) return -1;
    m_theme.openThemeData(m_hWnd, TEXT("WINDOW"));
    computeDefaultBack();
    m_displayText.Empty();
    resetStates();
    layout();
    return r;
  }
  case WM_DESTROY:
    m_buttons.clear();
    m_theme.closeThemeData();
    break;
  case WM_SIZE:
    layout();
    Invalidate(FALSE);
    break;
  case WM_SETFONT:
    m_font = wParam ? reinterpret_cast<HFONT>(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    layout();
    if (LOWORD(lParam)) Invalidate(FALSE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
  case WM_SETICON:
    m_icon = reinterpret_cast<HICON>(lParam);
    m_iconSize = m_icon ? SIZE{16, 16} : SIZE{0, 0};
    layout();
    Invalidate(FALSE);
    return 0;
  case WM_THEMECHANGED: m_theme.refresh(); [[fallthrough]];
  case WM_SYSCOLORCHANGE:
    computeDefaultBack();
    Invalidate(FALSE);
    break;
  case WM_SETTEXT: {
    // The default handler has to store the text first, since layout() reads it back with
    // GetWindowText.
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    layout();
    Invalidate(FALSE);
    return r;
  }
  case WM_PAINT: paint(); return 0;
  // paint() covers the whole client area from a memory bitmap, so erasing first would only
  // flicker.
  case WM_ERASEBKGND: return 1;
  case WM_MOUSEMOVE: onMouseMove(p); return 0;
  case WM_LBUTTONDOWN:
    if (!(m_sizing && PtInRect(&m_sizingArea, p)) && buttonAt(p) < 0 && m_moveParent) {
      POINT s = p;
      ClientToScreen(&s);
      // Passes the press on as one on the parent's caption, in screen coordinates, which starts
      // the system's own window move.
      if (HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(s.x, s.y));
      return 0;
    }
    onButtonDown(p);
    break;
  case WM_LBUTTONUP: onButtonUp(p); break;
  case WM_LBUTTONDBLCLK:
    if (buttonAt(p) < 0) {
      NMHDR n{};
      send(NM_DBLCLK, &n);
    }
    break;
  case WM_CAPTURECHANGED:
    // Our own releases clear m_captured first, so this branch runs when capture is lost to
    // something else, and an unfinished press or drag is dropped without a click.
    if (m_captured && reinterpret_cast<HWND>(lParam) != m_hWnd) {
      resetStates();
      Invalidate(FALSE);
    }
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
