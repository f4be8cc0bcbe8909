// Command bar tests: an owner window that logs what the bars tell it, the module
// registered around each test, and small builders of menus and buttons.
#pragma once

#include "C32Internal.h"
#include "UiTest.h"
#include "win32_menu.h"

#include <string>
#include <vector>

namespace cmdbartest {

// The one log that ownerProc appends to and the tests read; it lives across tests in a process, so
// SetUp empties it.
inline std::vector<std::string> &ownerLog() {
  static std::vector<std::string> log;
  return log;
}

// Declared ahead because ownerProc calls it before its definition.
inline std::string menuName(HMENU m);

// Each case writes its line before the default handling runs, so entries stand in order of
// arrival, including those of messages nested inside DefWindowProcA.
inline LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_INITMENU: ownerLog().push_back("INITMENU " + menuName(HMENU(wp))); break;
  case WM_INITMENUPOPUP: ownerLog().push_back("INITMENUPOPUP " + menuName(HMENU(wp))); break;
  case WM_UNINITMENUPOPUP: ownerLog().push_back("UNINITMENUPOPUP " + menuName(HMENU(wp))); break;
  case WM_ENTERMENULOOP: ownerLog().push_back("ENTERMENULOOP " + std::to_string(wp)); break;
  case WM_EXITMENULOOP: ownerLog().push_back("EXITMENULOOP " + std::to_string(wp)); break;
  case WM_COMMAND:
    // A control's notification carries its window in lp, so only menu and accelerator commands are
    // logged, as id/source: menu item 101 gives "COMMAND 101/0".
    if (!lp) ownerLog().push_back("COMMAND " + std::to_string(LOWORD(wp)) + "/" + std::to_string(HIWORD(wp)));
    break;
  case WM_SYSCOMMAND:
    // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before comparing.
    if ((wp & 0xFFF0) == SC_MOUSEMENU) {
      // The SHORT casts keep the sign of coordinates left of or above the primary screen: 0xFFFF
      // logs as -1, not 65535.
      ownerLog().push_back("SYSCOMMAND MOUSEMENU " + std::to_string(SHORT(LOWORD(lp))) + "," +
                           std::to_string(SHORT(HIWORD(lp))));
      // Returning here keeps DefWindowProcA from acting on the command by entering a menu loop of
      // its own.
      return 0;
    }
    break;
  default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Names menus by their first item's text, so logs read well.
inline std::string menuName(HMENU m) {
  // Starts empty, so a null or destroyed menu, or one without items, is named "[]".
  char buf[64] = "";
  if (m && IsMenu(m)) GetMenuStringA(m, 0, buf, sizeof buf, MF_BYPOSITION);
  std::string s(buf);
  size_t tab = s.find('\t');
  // Cuts the shortcut text off: "Open\tCtrl+O" becomes "[Open]". Without a tab, find gives npos
  // and substr keeps the whole text.
  return "[" + s.substr(0, tab) + "]";
}

// The static initialiser registers the window class on the first call only; later calls just
// create another window.
inline HWND makeOwner(int x = 0, int y = 0, int cx = 400, int cy = 200) {
  static bool reg = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = "CmdBarOwner";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    return RegisterClassA(&wc) != 0;
  }();
  (void)reg;
  HWND h = CreateWindowExA(0, "CmdBarOwner", "Owner", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr, nullptr, nullptr,
                           nullptr);
  SetActiveWindow(h);
  SetFocus(h);
  return h;
}

// The menu travels as the creation parameter, not as the HMENU argument, which for a child window
// is its control id.
inline HWND makeBar(HWND owner, bool menuBar, HMENU menu, int x, int y, int cx, int cy) {
  return CreateWindowExA(0, NEBCMDBAR32_CLASS, "", WS_CHILD | WS_VISIBLE | (menuBar ? C32S_MENUBAR : 0), x, y, cx, cy,
                         owner, nullptr, GetModuleHandleA(nullptr), menu);
}

// An image below 0, a null tip or a null sub leaves its mask bit unset; extraMask can flag further
// fields, which stay zero.
inline int addButton(HWND bar, const char *text, int command, UINT extraMask = 0, int image = -1,
                     const char *tip = nullptr, HMENU sub = nullptr) {
  C32BUTTONINFO bi{};
  bi.mask = C32BIF_TEXT | C32BIF_COMMAND | extraMask;
  bi.text = const_cast<char *>(text);
  bi.command = command;
  if (image >= 0) {
    bi.mask |= C32BIF_IMAGE;
    bi.image = image;
  }
  if (tip) {
    bi.mask |= C32BIF_TOOLTIP;
    bi.tooltip = const_cast<char *>(tip);
  }
  if (sub) {
    bi.mask |= C32BIF_SUBMENU;
    bi.submenu = sub;
  }
  return int(SendMessageA(bar, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&bi)));
}

// A 16 x 16 icon: a square of the colour inside a transparent border of 2 pixels.
inline HICON makeIcon(COLORREF color) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, 16, 16), mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, mask);
  // In the mask, white lets the background through and black shows the icon.
  PatBlt(dc, 0, 0, 16, 16, WHITENESS);
  PatBlt(dc, 2, 2, 12, 12, BLACKNESS);
  SelectObject(dc, bits);
  // The colour bitmap must be black wherever the mask is white, or the border would invert the
  // background instead of leaving it.
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);
  // FillRect leaves out the right and bottom edges, so 2 to 14 covers the same 12 pixels as the
  // mask's square.
  RECT inner{2, 2, 14, 14};
  HBRUSH br = CreateSolidBrush(color);
  FillRect(dc, &inner, br);
  DeleteObject(br);
  // Deselects the colour bitmap, since a bitmap still selected into a DC cannot be relied on for
  // building the icon or be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO ii{TRUE, 0, 0, mask, bits};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so they are freed here; the caller owns the icon.
  DeleteObject(bits);
  DeleteObject(mask);
  return icon;
}

inline C32ControlContext *ctx(HWND h) { return C32Context(h); }

// The centre of a client rectangle in screen coordinates: left 10, right 30 gives x 20 before the
// conversion.
inline POINT screenOf(HWND h, const RECT &r) {
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(h, &p);
  return p;
}

inline void move(POINT p) {
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  uihost::pump();
}
inline void press(POINT p) {
  // Puts the pointer at the point first, so the button goes down where the test aims.
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
}
inline void release(POINT p) {
  win32ui::injectMouse(WM_LBUTTONUP, p);
  uihost::pump();
}

// The visible top-level command bar popups, in creation order as far as the layer knows.
inline std::vector<HWND> popups() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        char cls[32];
        GetClassNameA(h, cls, sizeof cls);
        // EnumWindows visits top-level windows only, so the child bars of makeBar are not
        // collected even though they share this class.
        if (std::string(cls) == NEBCMDBAR32_CLASS && IsWindowVisible(h))
          reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      LPARAM(&out));
  return out;
}

class CmdBarTest : public uitest::UiTest {
protected:
  void SetUp() override {
    ownerLog().clear();
    ASSERT_TRUE(RegisterNEBCmdBarClass(GetModuleHandleA(nullptr)));
  }
  void TearDown() override {
    // A window class cannot be unregistered while windows of it exist, so the base's teardown
    // comes first.
    uitest::UiTest::TearDown();
    EXPECT_TRUE(UnregisterNEBCmdBarClass(GetModuleHandleA(nullptr)));
  }
};

} // namespace cmdbartest
