// Input for the month calendar that a date button opens as a modal pop-up: the test's steps run
// once the pop-up's loop waits (the free/busy page's date button, the appointment page's two).
#pragma once

#include "NEB_CCalendarCtrl.h"
#include "win32_ui.h"

#include <functional>

namespace cetest {

// Runs the test's input once the month calendar's modal loop waits: the loop tells its owner
// it is idle; a message to a window of the test's own then runs the input inside
// that loop (the observer itself may send nothing).
class CalendarScript {
public:
  explicit CalendarScript(HWND owner, std::function<void(NEB_CCalendarCtrl &)> input) {
    static bool registered = [] {
      WNDCLASS windowClass{};
      windowClass.lpfnWndProc = runner;
      windowClass.lpszClassName = TEXT("CalendarPopupScript");
      return ::RegisterClass(&windowClass) != 0;
    }();
    (void)registered;
    m_runner = ::CreateWindowEx(0, TEXT("CalendarPopupScript"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    pending() = std::move(input);
    win32ui::setMessageObserver([owner, runner = m_runner](HWND window, UINT message, WPARAM, LPARAM lParam) {
      if (window == owner && message == WM_ENTERIDLE && pending()) ::PostMessage(runner, WM_APP, 0, lParam);
    });
  }
  ~CalendarScript() {
    win32ui::setMessageObserver(nullptr);
    pending() = nullptr;
    ::DestroyWindow(m_runner);
  }

private:
  static std::function<void(NEB_CCalendarCtrl &)> &pending() {
    static std::function<void(NEB_CCalendarCtrl &)> input;
    return input;
  }
  static LRESULT runner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP && pending()) {
      auto input = std::move(pending());
      pending() = nullptr;
      // the loop names the calendar's window
      if (auto *calendar = dynamic_cast<NEB_CCalendarCtrl *>(CWnd::FromHandlePermanent(HWND(lParam))))
        input(*calendar);
      return 0;
    }
    return ::DefWindowProc(window, message, wParam, lParam);
  }
  HWND m_runner = nullptr;
};

} // namespace cetest
