// A parent window for standard-control tests: it records the notifications its controls
// send (WM_COMMAND codes by control id) and runs the dialog keyboard through
// IsDialogMessage when asked.
#pragma once

#include "UiTest.h"
#include "win32_ctl.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ctltest {

struct Note {
  int id;
  int code;
  bool operator==(const Note &o) const { return id == o.id && code == o.code; }
};

inline std::vector<Note> &notes() {
  static std::vector<Note> n;
  return n;
}

// WM_HSCROLL / WM_VSCROLL the host heard: code, position and the bar control (null for
// the host's own window bars). onScroll, when set, runs after each is recorded.
struct Scroll {
  int code;
  int pos;
  HWND from;
};
inline std::vector<Scroll> &scrolls() {
  static std::vector<Scroll> s;
  return s;
}
inline std::function<void(const Scroll &)> &onScroll() {
  static std::function<void(const Scroll &)> f;
  return f;
}
// Runs once when the host gets WM_USER (a marker a test posts into a modal loop).
inline std::function<void()> &onMarker() {
  static std::function<void()> f;
  return f;
}

inline LRESULT hostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && lp) notes().push_back(Note{int(LOWORD(wp)), int(HIWORD(wp))});
  if (m == WM_HSCROLL || m == WM_VSCROLL) {
    scrolls().push_back(Scroll{int(LOWORD(wp)), int(SHORT(HIWORD(wp))), reinterpret_cast<HWND>(lp)});
    if (onScroll()) onScroll()(scrolls().back());
    return 0;
  }
  if (m == WM_USER && onMarker()) {
    auto f = std::move(onMarker());
    onMarker() = nullptr;
    f();
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

inline HWND makeHost(int cx = 220, int cy = 200, DWORD style = 0) {
  static bool reg = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = TEXT("MarvaneCtlHost");
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClass(&wc) != 0;
  }();
  (void)reg;
  HWND h = CreateWindowEx(0, TEXT("MarvaneCtlHost"), TEXT("Host"), WS_POPUP | WS_VISIBLE | style, 0, 0, cx, cy, nullptr,
                          nullptr, nullptr, nullptr);
  SetActiveWindow(h);
  return h;
}

inline HWND makeControl(HWND parent, const TCHAR *cls, const TCHAR *text, DWORD style, int id, int x, int y, int cx,
                        int cy, DWORD exStyle = 0) {
  HWND c = CreateWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                          (HMENU)(intptr_t)id, nullptr, nullptr);
  SendMessage(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
  return c;
}

// Notification codes the host heard from one control, in order.
inline std::vector<int> codesFrom(int id) {
  std::vector<int> out;
  for (const Note &n : notes())
    if (n.id == id) out.push_back(n.code);
  return out;
}

// The centre of a window in screen coordinates.
inline POINT centre(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void pumpDialog(HWND dlg) {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessage(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
}

// A key with an optional modifier held, through the real input path.
inline void press(BYTE vk, BYTE modifier = 0, HWND dlg = nullptr) {
  if (modifier) keybd_event(modifier, 0, 0, 0);
  keybd_event(vk, 0, 0, 0);
  keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
  if (modifier) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
  if (dlg) pumpDialog(dlg);
  else uihost::pump();
}

// Characters as a keyboard layout or input method delivers them to the focused window.
inline void typeChars(const std::u16string &s) {
  for (char16_t c : s) PostMessageW(GetFocus(), WM_CHAR, WPARAM(c), 1);
  uihost::pump();
}

// Text of a window in the caller's width, as a std::u16string.
inline std::u16string textOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, reinterpret_cast<LPWSTR>(s.data()), n + 1);
  s.resize(size_t(n));
  return s;
}

class CtlTest : public uitest::UiTest {
protected:
  void SetUp() override {
    notes().clear();
    scrolls().clear();
    onScroll() = nullptr;
    onMarker() = nullptr;
  }
};

} // namespace ctltest
