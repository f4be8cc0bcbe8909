// NEB_CXPButton: the class's own window procedure and its classic drawing. The window's
// state is a record the procedure owns, kept in the window's extra bytes.
#include "NEB_CXPButton.h"

#include <vector>

// Runs a button from a per-window record that is allocated on WM_CREATE, reached through the
// window's extra bytes and deleted on WM_DESTROY. Mouse and keyboard messages turn into
// BM_SETSTATE and BM_SETCHECK sent to the window itself, so user input and outside callers change
// the look through the same cases. Hover holds the mouse capture, which lets the button see the
// pointer leave. A completed click reaches the parent as WM_COMMAND, and painting composes the
// whole picture off screen from the record and the window's style bits.
BEGIN_MESSAGE_MAP(NEB_CXPButton, CButton)
END_MESSAGE_MAP()

namespace {

// Counts living button objects: the first registers the window class and the last unregisters it.
int g_xpButtonClassUsers = 0;
// WM_UPDATEUISTATE: initialise, with the focus rectangles and the accelerator underlines.
const WPARAM kShowAccelerators = 0x20003;

// mousePress and keyPress say that a press is under way, while pushed says how the button looks.
// They differ when the mouse is held down but dragged outside: mousePress stays true and pushed
// goes false.
struct XPButtonState {
  HWND window = nullptr;
  HFONT font = nullptr;
  HICON icon = nullptr;
  int iconWidth = 0, iconHeight = 0;
  bool focused = false;
  bool hover = false;
  bool pushed = false;
  bool checked = false;
  bool mousePress = false;
  bool keyPress = false;
};

XPButtonState *stateOf(HWND h) { return reinterpret_cast<XPButtonState *>(GetWindowLongPtr(h, 0)); }
DWORD styleOf(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }
// Bit 0x2 is set in both BS_CHECKBOX (2) and BS_AUTOCHECKBOX (3). Bit 0x1 therefore means a
// default button only when 0x2 is clear, which is why isDefault tests both.
bool isCheckBox(HWND h) { return (styleOf(h) & 0x2) != 0; }
bool isAutoCheckBox(HWND h) { return (styleOf(h) & 0xF) == BS_AUTOCHECKBOX; }
bool isDefault(HWND h) { return (styleOf(h) & 0x1) && !isCheckBox(h); }
bool isDisabled(HWND h) { return (styleOf(h) & WS_DISABLED) != 0; }

void redraw(HWND h) {
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
}

bool inside(HWND h, LPARAM lp) {
  RECT r;
  GetClientRect(h, &r);
  // The coordinates must be read as signed: under capture the pointer can be left of or above the
  // window, and -5 would otherwise read as 65531.
  const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; // edges included
}

void setState(HWND h, bool pushed) { SendMessage(h, BM_SETSTATE, pushed ? 1 : 0, 0); }

void click(HWND h) {
  SendMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

void toggleIfAuto(HWND h, XPButtonState &s) {
  if (isAutoCheckBox(h)) SendMessage(h, BM_SETCHECK, s.checked ? BST_UNCHECKED : BST_CHECKED, 0);
}

void takeHover(HWND h, XPButtonState &s) {
  s.hover = true;
  SetCapture(h);
}
void dropHover(XPButtonState &s) {
  if (!s.hover) return;
  // Cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED straight back into
  // handle.
  s.hover = false;
  if (GetCapture() == s.window) ReleaseCapture();
}

void frame(HDC dc, RECT &r, int colour) {
  FrameRect(dc, &r, GetSysColorBrush(colour));
  InflateRect(&r, -1, -1);
}

// Sets every pixel of the icon whose mask is not white; disabled, each channel is lightened.
void drawIconPixels(HDC target, HICON icon, int x, int y, bool disabled) {
  ICONINFO info{};
  // GetIconInfo creates two bitmaps that the caller must delete, hence the cleanup at the end. An
  // icon without a colour bitmap draws nothing.
  if (!GetIconInfo(icon, &info)) return;
  BITMAP bm{};
  if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm)) {
    HDC colour = CreateCompatibleDC(target), mask = CreateCompatibleDC(target);
    HGDIOBJ oldColour = SelectObject(colour, info.hbmColor), oldMask = SelectObject(mask, info.hbmMask);
    for (int py = 0; py < bm.bmHeight; ++py)
      for (int px = 0; px < bm.bmWidth; ++px) {
        if ((GetPixel(mask, px, py) & 0xFFFFFF) == 0xFFFFFF) continue;
        COLORREF c = GetPixel(colour, px, py);
        // Each channel becomes the mean of itself and two parts of 255: 0 turns into 170, 90 into
        // 200, and 255 stays.
        if (disabled)
          c = RGB((GetRValue(c) + 510) / 3, (GetGValue(c) + 510) / 3, (GetBValue(c) + 510) / 3);
        SetPixel(target, x + px, y + py, c);
      }
    // The bitmaps have to leave the contexts before they are deleted, since GDI does not delete a
    // selected bitmap.
    SelectObject(colour, oldColour);
    SelectObject(mask, oldMask);
    DeleteDC(colour);
    DeleteDC(mask);
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

// Draws from the outside in: border and face first, then the focus rectangle, then icon or text. A
// checked box uses the pushed frame, but only a real press shifts the content, so the two can be
// told apart.
void drawClassic(HWND h, XPButtonState &s, HDC dc, const RECT &client, LRESULT uiState) {
  const bool disabled = isDisabled(h);
  const bool down = s.pushed || s.checked;
  RECT r = client;
  if (isDefault(h)) frame(dc, r, COLOR_BTNTEXT);
  if (styleOf(h) & BS_FLAT) {
    frame(dc, r, COLOR_BTNTEXT);
    frame(dc, r, COLOR_BTNHIGHLIGHT);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  } else if (isDefault(h) && s.pushed) {
    frame(dc, r, COLOR_BTNSHADOW);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
  }
  // Measured from the client area, not from r, so the content does not move when the default
  // border shrinks r.
  RECT content = client;
  InflateRect(&content, -4, -4);
  if (s.focused && !(uiState & UISF_HIDEFOCUS)) DrawFocusRect(dc, &content);
  if (styleOf(h) & BS_ICON) {
    if (!s.icon) return;
    const int shift = s.pushed ? 1 : 0;
    // For a 32-pixel icon in a button 60 wide, content runs from 4 to 56 and x is 4 + (52 - 32) /
    // 2 = 14, or 15 while pushed.
    const int x = content.left + (content.right - content.left - s.iconWidth) / 2 + shift;
    const int y = content.top + (content.bottom - content.top - s.iconHeight) / 2 + shift;
    drawIconPixels(dc, s.icon, x, y, disabled);
    return;
  }
  TCHAR text[512 / sizeof(TCHAR)] = {};
  int length = GetWindowText(h, text, int(sizeof text / sizeof text[0]));
  if (length <= 0) return;
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                      ((uiState & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0);
  RECT tr = content;
  // Disabled text is drawn twice for an engraved look: the highlight one pixel down and right
  // here, then the shadow colour on top at the original place.
  if (s.pushed || disabled) OffsetRect(&tr, 1, 1);
  else {
    tr.right -= 1;
    tr.bottom -= 1;
  }
  HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_BTNHIGHLIGHT : COLOR_BTNTEXT));
  DrawText(dc, text, length, &tr, format);
  if (disabled) {
    OffsetRect(&tr, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawText(dc, text, length, &tr, format);
  }
  SelectObject(dc, oldFont);
}

void paint(HWND h, XPButtonState &s) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen context because a new memory context holds a monochrome
  // one-pixel bitmap, and a bitmap compatible with that would lose the colours.
  HBITMAP bits = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bits);
  // The cue flags are not kept in the record; each paint asks the parent whether focus rectangles
  // and underlines are hidden.
  const LRESULT uiState = SendMessage(GetParent(h), WM_QUERYUISTATE, 0, 0);
  drawClassic(h, s, dc, client, uiState);
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bits);
  DeleteDC(dc);
  EndPaint(h, &ps);
}

// Swaps the icon and hands the previous one back without destroying it. The size is zeroed first,
// so a null icon or one that cannot be read leaves no stale measurements.
HICON setImage(HWND h, XPButtonState &s, HICON icon) {
  HICON previous = s.icon;
  s.icon = icon;
  s.iconWidth = s.iconHeight = 0;
  ICONINFO info{};
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm{};
    if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm)) {
      s.iconWidth = bm.bmWidth;
      s.iconHeight = bm.bmHeight;
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  redraw(h);
  return previous;
}

void mouseMove(HWND h, XPButtonState &s, LPARAM lp) {
  if (inside(h, lp)) {
    if (s.mousePress) {
      if (!s.pushed) setState(h, true);
    } else if (!s.hover) {
      takeHover(h, s);
      redraw(h);
    }
    return;
  }
  // Leaving during a press only lifts the button. The press and the capture continue, so moving
  // back inside pushes it again.
  if (s.mousePress) setState(h, false);
  else if (s.hover) {
    dropHover(s);
    redraw(h);
  }
}

void buttonDown(HWND h, XPButtonState &s, LPARAM lp) {
  if (!inside(h, lp)) return;
  if (GetFocus() != h) SetFocus(h);
  s.mousePress = true;
  takeHover(h, s);
  redraw(h);
  setState(h, true);
}

void buttonUp(HWND h, XPButtonState &s, LPARAM lp) {
  const bool in = inside(h, lp);
  // Taken before setState below, which clears pushed.
  const bool clicked = in && s.pushed;
  if (clicked) {
    toggleIfAuto(h, s);
    setState(h, false);
  }
  s.mousePress = false;
  if (!in) dropHover(s);
  // Sent last, when the record is settled. The parent's handler may destroy the button, which
  // deletes s, so nothing may touch s afterwards.
  if (clicked) click(h);
}

LRESULT handle(HWND h, XPButtonState &s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_SIZE: redraw(h); break;
  case WM_SETFOCUS:
    s.focused = true;
    redraw(h);
    break;
  case WM_KILLFOCUS:
    s.focused = false;
    // Losing focus while the space bar is down abandons the press without a click; the later
    // WM_KEYUP finds keyPress false and does nothing.
    if (s.keyPress) {
      s.keyPress = false;
      setState(h, false);
    }
    redraw(h);
    break;
  case WM_ENABLE:
  case WM_UPDATEUISTATE: redraw(h); return 0;
  case WM_PAINT: paint(h, s); return 0;
  // Claims the background as erased, because paint covers the whole client area in one copy and a
  // separate erase would flicker.
  case WM_ERASEBKGND: return 1;
  case WM_SETFONT:
    s.font = reinterpret_cast<HFONT>(wp);
    if (LOWORD(lp) == 1) redraw(h);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
  case WM_STYLECHANGED:
    if (isDisabled(h)) {
      dropHover(s);
      s.mousePress = s.keyPress = false;
      setState(h, false);
    }
    redraw(h);
    return 0;
  case WM_GETDLGCODE:
    if (isCheckBox(h)) return DLGC_BUTTON;
    return isDefault(h) ? (DLGC_BUTTON | DLGC_DEFPUSHBUTTON) : (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  case BM_GETCHECK: return s.checked ? BST_CHECKED : BST_UNCHECKED;
  case BM_SETCHECK:
    if (isCheckBox(h)) {
      s.checked = wp == 1;
      redraw(h);
    }
    return 0;
  case BM_GETSTATE: return (s.focused ? BST_FOCUS : 0) | (s.pushed ? BST_PUSHED : 0);
  case BM_SETSTATE:
    if ((wp != 0) != s.pushed) {
      s.pushed = wp != 0;
      redraw(h);
    }
    return 0;
  case BM_SETSTYLE:
    // Only the default bit is taken from wp, so flags such as BS_ICON and BS_FLAT survive. Setting
    // the style sends WM_STYLECHANGED, which does the redraw.
    SetWindowLongPtr(h, GWL_STYLE, LONG_PTR((styleOf(h) & ~DWORD(0x1)) | (DWORD(wp) & 0x1)));
    return 0;
  case BM_GETIMAGE: return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(s.icon) : 0;
  case BM_SETIMAGE:
    return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(setImage(h, s, reinterpret_cast<HICON>(lp))) : 0;
  case WM_KEYDOWN:
    // keyPress filters out auto-repeat, so a held space bar counts as one press.
    if (wp == VK_SPACE && !s.keyPress) {
      s.keyPress = true;
      setState(h, true);
    }
    return 0;
  case WM_KEYUP:
    if (wp == VK_SPACE && s.keyPress) {
      s.keyPress = false;
      toggleIfAuto(h, s);
      setState(h, false);
      click(h);
    }
    return 0;
  case WM_SYSKEYDOWN:
    if (wp == VK_MENU) {
      SendMessage(GetParent(h), WM_UPDATEUISTATE, kShowAccelerators, 0);
      return 0;
    }
    break;
  case WM_MOUSEMOVE: mouseMove(h, s, lp); return 0;
  case WM_LBUTTONDOWN: buttonDown(h, s, lp); return 0;
  case WM_LBUTTONUP: buttonUp(h, s, lp); return 0;
  case WM_CAPTURECHANGED:
    s.hover = false;
    // Capture taken away in mid-press cancels it: the button comes up and no click is sent.
    if (s.mousePress) {
      s.mousePress = false;
      setState(h, false);
    }
    redraw(h);
    break;
  case WM_THEMECHANGED: redraw(h); return 0;
  default: break;
  }
  return ::DefWindowProc(h, msg, wp, lp);
}

} // namespace

LRESULT NEB_CXPButton::windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    auto *s = new XPButtonState;
    s->window = h;
    SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(s));
    return ::DefWindowProc(h, msg, wp, lp);
  }
  XPButtonState *s = stateOf(h);
  // Messages that arrive before WM_CREATE or after WM_DESTROY find an empty slot and get default
  // handling.
  if (!s) return ::DefWindowProc(h, msg, wp, lp);
  if (msg == WM_DESTROY) {
    // Must run while the slot is still filled, because releasing the capture re-enters this
    // procedure. The slot is then emptied before the record is deleted, so later messages cannot
    // reach freed memory.
    dropHover(*s);
    SetWindowLongPtr(h, 0, 0);
    delete s;
    return ::DefWindowProc(h, msg, wp, lp);
  }
  return handle(h, *s, msg, wp, lp);
}

NEB_CXPButton::NEB_CXPButton() {
  if (g_xpButtonClassUsers++ > 0) return;
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = windowProc;
  wc.cbWndExtra = sizeof(void *); // the state record's address; 4 bytes held it on 32 bits
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = NEB_XPBUTTON_CLASS;
  ::RegisterClass(&wc);
}

NEB_CXPButton::~NEB_CXPButton() {
  // The window goes first, since a class cannot be unregistered while a window of it exists.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  if (--g_xpButtonClassUsers == 0) ::UnregisterClass(NEB_XPBUTTON_CLASS, AfxGetInstanceHandle());
}

BOOL NEB_CXPButton::Create(LPCTSTR caption, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create(NEB_XPBUTTON_CLASS, caption, style, rect, parent, id);
}
