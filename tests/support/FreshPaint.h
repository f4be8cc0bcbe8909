// Whether the screen shows what its windows would draw now: the screen as it stands against a
// fresh paint of every window. The fresh paint first covers the whole screen with a window of a
// colour no window uses, so that nothing left from before can stand in for a window's drawing,
// then takes it away and lets every window paint what it uncovered.
#pragma once

#include "ui_host.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace testsupport {

inline LRESULT freshPaintCoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT all{};
    GetClientRect(window, &all);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// The screen after every window painted itself afresh.
inline uihost::Image freshPaint() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = freshPaintCoverProc;
    wc.lpszClassName = TEXT("FreshPaintCover");
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  HWND active = GetActiveWindow(), focus = GetFocus();
  HWND cover = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TEXT("FreshPaintCover"), TEXT(""),
                              WS_POPUP, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  UpdateWindow(cover);
  DestroyWindow(cover);
  if (active != nullptr && IsWindow(active) && GetActiveWindow() != active) SetActiveWindow(active);
  if (focus != nullptr && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  uihost::pump();
  return uihost::captureScreen();
}

// Fails, naming what differs, when the screen as it stands is not the fresh paint of its windows;
// the two pictures go to $TEST_OUTPUT_DIR (or /tmp) as <name>-shown.png and <name>-fresh.png.
// With MARVANE_SCREENSHOT_DIR set, the screen as it stands is also kept there as <name>.png.
inline void expectScreenIsFreshPaint(const std::string &name) {
  uihost::pump();
  const uihost::Image shown = uihost::captureScreen();
  if (const char *shots = getenv("MARVANE_SCREENSHOT_DIR")) uihost::savePng(shown, std::string(shots) + "/" + name + ".png");
  const uihost::Image fresh = freshPaint();
  if (shown == fresh) return;
  int differing = 0;
  RECT box{fresh.width, fresh.height, -1, -1};
  for (int y = 0; y < std::min(shown.height, fresh.height); ++y)
    for (int x = 0; x < std::min(shown.width, fresh.width); ++x)
      if (shown.at(x, y) != fresh.at(x, y)) {
        ++differing;
        box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                   std::max<LONG>(box.bottom, y + 1)};
      }
  const char *dir = getenv("TEST_OUTPUT_DIR");
  const std::string base = std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
  uihost::savePng(shown, base + "-shown.png");
  uihost::savePng(fresh, base + "-fresh.png");
  ADD_FAILURE() << name << ": " << differing << " points of the screen differ from a fresh paint, within (" << box.left
                << ", " << box.top << ")-(" << box.right << ", " << box.bottom << "); see " << base << "-*.png";
}

} // namespace testsupport
