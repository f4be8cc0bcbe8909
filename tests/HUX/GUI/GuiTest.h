// Control tests: a parent window that logs what its controls tell it, and pixel helpers.
#pragma once

#include "UiTest.h"
#include "afxwin.h"

#include <functional>
#include <string>
#include <vector>

namespace guitest {

struct ParentLog {
  std::vector<std::string> entries;
  // what the parent sees while a WM_COMMAND arrives: a probe the test sets
  std::function<void()> onCommand;
};

inline ParentLog &parentLog() {
  static ParentLog log;
  return log;
}

inline LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_COMMAND:
    parentLog().entries.push_back("COMMAND " + std::to_string(LOWORD(wp)) + "/" + std::to_string(HIWORD(wp)));
    if (parentLog().onCommand) parentLog().onCommand();
    return 0;
  case WM_UPDATEUISTATE: parentLog().entries.push_back("UPDATEUISTATE " + std::to_string(wp)); return 0;
  case WM_QUERYUISTATE: return 0; // focus rectangles and underlines shown
  case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  default: return DefWindowProc(h, m, wp, lp);
  }
}

inline HWND makeParent(int cx = 300, int cy = 120) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = TEXT("GuiTestParent");
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  parentLog().entries.clear();
  parentLog().onCommand = nullptr;
  HWND h = CreateWindowEx(0, TEXT("GuiTestParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy, nullptr, nullptr,
                          nullptr, nullptr);
  SetActiveWindow(h);
  return h;
}

inline POINT screenPoint(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  return p;
}

inline void mouse(UINT msg, POINT p) {
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  if (msg != WM_MOUSEMOVE) win32ui::injectMouse(msg, p);
  uihost::pump();
}

// The colour at a client point of a window as the screen shows it.
inline COLORREF pixelAt(HWND h, int x, int y) {
  uihost::Image image = uihost::captureWindow(h);
  RECT window, client;
  GetWindowRect(h, &window);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  (void)client;
  const uint32_t argb = image.at(origin.x - window.left + x, origin.y - window.top + y);
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// An icon of one colour with a transparent border of the given width.
inline HICON solidIcon(int size, COLORREF colour, int border = 0) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, size, size), mask = CreateBitmap(size, size, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, mask);
  PatBlt(dc, 0, 0, size, size, WHITENESS);
  PatBlt(dc, border, border, size - 2 * border, size - 2 * border, BLACKNESS);
  SelectObject(dc, bits);
  PatBlt(dc, 0, 0, size, size, BLACKNESS);
  RECT inner{border, border, size - border, size - border};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &inner, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO ii{TRUE, 0, 0, mask, bits};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(bits);
  DeleteObject(mask);
  return icon;
}

// A text of either width as UTF-8, for messages.
inline std::string u8(const CString &s) {
#ifdef UNICODE
  return win32::toUtf8(s.str());
#else
  return s.str();
#endif
}

// Steps run one by one from inside a modal loop, through a hidden window of ours: each gets
// the dialog that is active then. Start it before opening the dialog.
class ModalScript {
public:
  explicit ModalScript(std::vector<std::function<void(HWND dialog)>> steps) : steps_(std::move(steps)) {
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = driverProc;
      wc.lpszClassName = TEXT("GuiTestModalScript");
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    current() = this;
    driver_ = CreateWindowEx(0, TEXT("GuiTestModalScript"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
    PostMessage(driver_, WM_APP, 0, 0);
  }
  ~ModalScript() {
    current() = nullptr;
    DestroyWindow(driver_);
  }
  bool finished() const { return next_ == steps_.size(); }

private:
  static ModalScript *&current() {
    static ModalScript *script = nullptr;
    return script;
  }
  static LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    ModalScript *s = current();
    if (m != WM_APP || !s || s->next_ >= s->steps_.size()) return DefWindowProc(h, m, wp, lp);
    HWND dialog = GetActiveWindow();
    if (!dialog || dialog == h) { // the dialog is not up yet
      PostMessage(h, WM_APP, 0, 0);
      return 0;
    }
    // the modal loop shows its dialog once the queue runs dry, which these posts never let
    // happen; the user sees it before acting
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    auto step = s->steps_[s->next_++];
    step(dialog); // a step may pump; the next one is posted only when this one is done
    PostMessage(h, WM_APP, 0, 0);
    return 0;
  }
  std::vector<std::function<void(HWND)>> steps_;
  size_t next_ = 0;
  HWND driver_ = nullptr;
};

inline void pressButton(HWND dialog, int id) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class GuiTest : public uitest::UiTest {
protected:
  void SetUp() override { win32ui::injectMouse(WM_MOUSEMOVE, POINT{screenWidth() - 5, screenHeight() - 5}); }
  void TearDown() override {
    uitest::UiTest::TearDown();
    CWnd::DeleteTempMap();
  }
};

} // namespace guitest
