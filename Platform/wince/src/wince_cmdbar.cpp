// The handheld's command bar with its menu bar: a window in the bottom row, left of the
// input-panel button, owned by the program's frame. Its buttons are the menu bar's top-level
// popups; a tap opens the popup above the bar through the layer's popup menu, which tells the
// owner (WM_INITMENUPOPUP before it shows, WM_COMMAND for the chosen entry).
#include "wince_internal.h"

#include "win32_error.h"
#include "win32_system.h"

#include "cecmdbar.h"
#include "win32_ctl.h"
#include "win32_res.h"

#include <vector>

namespace {
using namespace wince;

// The class name doubles as the type check: barOf trusts a window's user data only when its class
// has this name.
constexpr char16_t kClass[] = u"CommandBar";
// Added once to each text's width, so a centred text gets 6 pixels on either side.
constexpr int kButtonPad = 12;

// One per bar window, kept in its GWLP_USERDATA from CommandBar_CreateEx until WM_NCDESTROY
// deletes it. ownsMenu tells whether the bar destroys the menu, and pressed is the index of the
// button whose popup is open, or -1.
struct Bar {
  HWND owner = nullptr;
  HMENU menu = nullptr;
  bool ownsMenu = false;
  DWORD styleBits = 0;
  int pressed = -1;
};

// Null for a dead handle or another class, whose user data must not be read as a Bar. The exported
// calls go through here, so a wrong handle makes them fail quietly.
Bar *barOf(HWND h) {
  if (!IsWindow(h)) return nullptr;
  WCHAR cls[32] = {};
  GetClassNameW(h, cls, 32);
  if (std::u16string(reinterpret_cast<const char16_t *>(cls)) != kClass) return nullptr;
  return reinterpret_cast<Bar *>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

// Made on first use and shared by all bars. Measuring and painting both select it, so the
// rectangles fit the drawn text.
HFONT barFont() {
  static HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  return f;
}

// Texts longer than 127 characters are cut to fit the buffer, for measuring and drawing alike.
std::u16string itemText(HMENU m, int pos) {
  WCHAR buf[128] = {};
  GetMenuStringW(m, UINT(pos), buf, 128, MF_BYPOSITION);
  return std::u16string(reinterpret_cast<const char16_t *>(buf));
}

// The buttons' rectangles in client coordinates, left to right.
std::vector<RECT> buttonRects(HWND h, const Bar &b) {
  // Computed afresh on each call, so the rectangles follow the current menu. Texts 30 and 20
  // pixels wide give buttons from 0 to 42 and from 42 to 74. Without a menu the list is empty.
  std::vector<RECT> out;
  if (!b.menu) return out;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, barFont());
  int x = 0;
  for (int i = 0; i < GetMenuItemCount(b.menu); ++i) {
    std::u16string t = itemText(b.menu, i);
    RECT calc{0, 0, 0, 0};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(t.c_str()), int(t.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
    int w = calc.right - calc.left + kButtonPad;
    out.push_back(RECT{x, 0, x + w, CMDBAR_HEIGHT});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return out;
}

void paint(HWND h, const Bar &b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RECT line{client.left, client.top, client.right, client.top + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, barFont());
  SetBkMode(dc, TRANSPARENT);
  std::vector<RECT> rects = buttonRects(h, b);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool down = int(i) == b.pressed;
    if (down) {
      // Starts one pixel down so that the shadow line along the top stays visible.
      RECT inner{r.left, r.top + 1, r.right, r.bottom};
      FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetTextColor(dc, GetSysColor(down ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    std::u16string t = itemText(b.menu, int(i));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(t.c_str()), int(t.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// The bar whose popup is open on this thread, and the button a press moved to meanwhile.
thread_local HWND t_trackingBar = nullptr;
thread_local HHOOK t_menuFilter = nullptr;
// Set by menuFilter while a popup is open and read by trackButton once it has closed; -1 means no
// other button was pressed.
thread_local int t_nextButton = -1;

// While a popup of the bar is open, a press on the bar ends it; a press on another of its
// buttons then opens that button's popup, as a menu bar does.
LRESULT menuFilter(int code, WPARAM wp, LPARAM lp) {
  const MSG *msg = reinterpret_cast<const MSG *>(lp);
  if (code == MSGF_MENU && msg != nullptr && t_trackingBar != nullptr &&
      (msg->message == WM_LBUTTONDOWN || msg->message == WM_NCLBUTTONDOWN)) {
    Bar *b = barOf(t_trackingBar);
    RECT place{};
    // msg->pt is in screen coordinates, as is the window rectangle; the buttons need client
    // coordinates, hence the conversion below. A press outside the bar goes on to the next hook.
    if (b != nullptr && GetWindowRect(t_trackingBar, &place) && PtInRect(&place, msg->pt)) {
      POINT pt = msg->pt;
      ScreenToClient(t_trackingBar, &pt);
      std::vector<RECT> rects = buttonRects(t_trackingBar, *b);
      // A press on the button already open leaves t_nextButton at -1, so its popup just closes.
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt) && int(i) != b->pressed) t_nextButton = int(i);
      EndMenu();
      // Nonzero marks the press as handled, so the menu loop does not process it as well.
      return 1;
    }
  }
  return CallNextHookEx(t_menuFilter, code, wp, lp);
}

// Opens one button's popup above the bar; the button a press on the bar moved to, else -1.
int trackButton(HWND h, int index) {
  Bar *b = barOf(h);
  if (b == nullptr) return -1;
  // A top-level item without a popup is a plain command: its id is posted to the owner and nothing
  // opens.
  HMENU popup = GetSubMenu(b->menu, index);
  if (!popup) {
    UINT id = GetMenuItemID(b->menu, index);
    if (id != UINT(-1)) PostMessageW(b->owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
    return -1;
  }
  std::vector<RECT> rects = buttonRects(h, *b);
  // Client y 0 is the bar's top edge; with TPM_BOTTOMALIGN the popup's lower edge sits there and
  // it opens upwards.
  POINT at{rects[size_t(index)].left, 0};
  ClientToScreen(h, &at);
  b->pressed = index;
  InvalidateRect(h, nullptr, FALSE);
  // Paints the highlight now, before the popup's modal loop starts.
  UpdateWindow(h);
  const HWND outer = t_trackingBar;
  t_trackingBar = h;
  t_nextButton = -1;
  t_menuFilter = SetWindowsHookExW(WH_MSGFILTER, menuFilter, nullptr, GetCurrentThreadId());
  // Returns only when the popup has closed; until then menuFilter sees this thread's menu
  // messages.
  TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_LEFTBUTTON, at.x, at.y, b->owner, nullptr);
  if (t_menuFilter) UnhookWindowsHookEx(t_menuFilter);
  t_menuFilter = nullptr;
  t_trackingBar = outer;
  const int next = t_nextButton;
  t_nextButton = -1;
  // Looked up again because the owner's handlers may have destroyed the bar while the popup was
  // open, which deletes the Bar; b must not be used past that call.
  if (Bar *still = barOf(h)) {
    still->pressed = -1;
    InvalidateRect(h, nullptr, FALSE);
    return next;
  }
  return -1;
}

void openButton(HWND h, int index) {
  // With button 0 open, a press on button 2 makes the first call return 2; the second opens that
  // popup and returns -1 when it closes, ending the loop.
  for (int next = index; next >= 0;) next = trackButton(h, next);
}

LRESULT barProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive during CreateWindowExW, before the Bar is stored, so each use
  // below checks it.
  Bar *b = reinterpret_cast<Bar *>(GetWindowLongPtrW(h, GWLP_USERDATA));
  switch (m) {
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  // paint fills the whole client area, so erasing first would only flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT:
    if (b) paint(h, *b);
    else ValidateRect(h, nullptr);
    return 0;
  case WM_LBUTTONDOWN:
    if (b) {
      // The SHORT casts keep the sign of the packed coordinates.
      POINT pt{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
      std::vector<RECT> rects = buttonRects(h, *b);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) {
          openButton(h, int(i));
          // Leaves at once: after openButton the bar, its Bar and these rectangles may be out of
          // date.
          break;
        }
    }
    return 0;
  // Frees the Bar however the window ends, whether through CommandBar_Destroy or along with its
  // owner.
  case WM_NCDESTROY:
    if (b) {
      if (b->ownsMenu && IsMenu(b->menu)) DestroyMenu(b->menu);
      delete b;
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    }
    break;
  default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

// The bottom row left of the input-panel button.
RECT barPlace() {
  RECT row = detail::bottomRow();
  int right = row.right - kSipButtonWidth;
  // On the 240 by 320 screen the row spans y 294 to 320 and the bar ends at x 214, with or without
  // the button window.
  if (HWND sip = sipButton()) {
    RECT s;
    GetWindowRect(sip, &s);
    right = s.left;
  }
  return RECT{row.left, row.top, right, row.bottom};
}

BOOL setMenu(HWND bar, HMENU menu, bool owns) {
  Bar *b = barOf(bar);
  if (!b || !menu) return FALSE;
  // An owned menu is freed when another replaces it; setting the same handle again keeps it alive.
  if (b->ownsMenu && IsMenu(b->menu) && b->menu != menu) DestroyMenu(b->menu);
  b->menu = menu;
  b->ownsMenu = owns;
  InvalidateRect(bar, nullptr, TRUE);
  return TRUE;
}
} // namespace

// The id names a child bar on a frame; ours is an owned window, which has no control id.
HWND CommandBar_CreateEx(HINSTANCE inst, HWND parent, int, DWORD style) {
  if (!IsWindow(parent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WNDCLASSW wc{};
  // The class is registered for the first bar only; later ones find it.
  if (!GetClassInfoW(nullptr, reinterpret_cast<LPCWSTR>(kClass), &wc)) {
    wc.lpfnWndProc = barProc;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(kClass);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
  }
  RECT r = barPlace();
  // Owned by the frame rather than its child: the bottom row lies outside the frame's work area.
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, reinterpret_cast<LPCWSTR>(kClass), u"", WS_POPUP,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr, inst, nullptr);
  if (!h) return nullptr;
  auto *b = new Bar;
  b->owner = parent;
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(b));
  // Shown only after the Bar is stored, so the first paint finds it.
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOWNOACTIVATE);
  return h;
}

HWND CommandBar_Create(HINSTANCE inst, HWND parent, int idCmdBar) { return CommandBar_CreateEx(inst, parent, idCmdBar, 0); }

BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE inst, WORD idMenu, WORD) {
  return CommandBar_InsertMenubarEx(bar, inst, MAKEINTRESOURCEW(idMenu), 0);
}

BOOL CommandBar_InsertMenubarEx(HWND bar, HINSTANCE inst, LPWSTR menuName, WORD) {
  if (!barOf(bar) || !menuName) return FALSE;
  // With a null inst, a value too large for a resource number may be a menu handle. That menu
  // stays the caller's to destroy, while one loaded below belongs to the bar.
  if (!inst && !IS_INTRESOURCE(menuName) && IsMenu(reinterpret_cast<HMENU>(menuName)))
    return setMenu(bar, reinterpret_cast<HMENU>(menuName), false);
  HMENU m = LoadMenuW(inst ? inst : GetModuleHandleW(nullptr), menuName);
  if (!m) return FALSE;
  return setMenu(bar, m, true);
}

HMENU CommandBar_GetMenu(HWND bar, WORD button) {
  Bar *b = barOf(bar);
  if (!b || !b->menu) return nullptr;
  // The WORD parameter carries -1 as 0xFFFF.
  if (button == WORD(-1)) return b->menu;
  return GetSubMenu(b->menu, button);
}

BOOL CommandBar_Show(HWND bar, BOOL show) {
  if (!barOf(bar)) return FALSE;
  if (show) {
    // The place is worked out again at each show, so the bar follows the screen and the
    // input-panel button.
    RECT r = barPlace();
    SetWindowPos(bar, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    ShowWindow(bar, SW_HIDE);
  }
  return TRUE;
}

BOOL CommandBar_IsVisible(HWND bar) { return barOf(bar) && IsWindowVisible(bar); }

int CommandBar_Height(HWND bar) {
  if (!barOf(bar)) return 0;
  RECT r;
  GetWindowRect(bar, &r);
  return r.bottom - r.top;
}

BOOL CommandBar_SetStyle(HWND bar, DWORD styleBits) {
  Bar *b = barOf(bar);
  if (!b) return FALSE;
  b->styleBits = styleBits;
  return TRUE;
}

DWORD CommandBar_GetStyle(HWND bar) {
  Bar *b = barOf(bar);
  return b ? b->styleBits : 0;
}

void CommandBar_Destroy(HWND bar) {
  if (barOf(bar)) DestroyWindow(bar);
}

int CommandBar_ButtonCount(HWND bar) {
  Bar *b = barOf(bar);
  return b && b->menu ? GetMenuItemCount(b->menu) : 0;
}

BOOL CommandBar_GetButtonRect(HWND bar, int button, RECT *rect) {
  Bar *b = barOf(bar);
  if (!b || !rect) return FALSE;
  std::vector<RECT> rects = buttonRects(bar, *b);
  if (button < 0 || size_t(button) >= rects.size()) return FALSE;
  *rect = rects[size_t(button)];
  // Treats the rectangle as two points and maps both from the bar's client area to the screen.
  MapWindowPoints(bar, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
  return TRUE;
}
