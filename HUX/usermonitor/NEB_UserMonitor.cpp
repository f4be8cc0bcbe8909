// Activity from the X server's screen-saver extension: its idle time grows while nobody
// touches the keyboard or the mouse and falls back at the next input, so a poll each second
// that sees it fall knows the user was active. One thread polls for every registered window.
#include "NEB_UserMonitor.h"

#include "win32_ui.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kPollPeriod{1000};

class UserMonitor {
public:
  static UserMonitor &instance() {
    static UserMonitor monitor;
    return monitor;
  }

  void hook() {}

  void unhook() {
    std::thread poller;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_windows.clear();
      m_stop = true;
      poller = std::move(m_poller);
    }
    m_wake.notify_all();
    if (poller.joinable())
      poller.join();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_info != nullptr)
      XFree(m_info);
    m_info = nullptr;
    if (m_display != nullptr)
      XCloseDisplay(m_display);
    m_display = nullptr;
    m_stop = false;
  }

  int add(HWND window) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!openDisplay())
      return 0;
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
      m_windows.push_back(window);
    if (!m_poller.joinable())
      m_poller = std::thread([this] { poll(); });
    return 1;
  }

  int remove(HWND window) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = std::find(m_windows.begin(), m_windows.end(), window);
    if (found == m_windows.end())
      return 0;
    m_windows.erase(found);
    return 1;
  }

private:
  // Under m_lock. No display, or one without the extension: no detection.
  bool openDisplay() {
    if (m_display != nullptr)
      return true;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
      return false;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
      XCloseDisplay(display);
      return false;
    }
    m_display = display;
    m_info = XScreenSaverAllocInfo();
    m_message = RegisterWindowMessageA("WM_NEB_UMDLL_ACTIVITY_DETECTED");
    return true;
  }

  void poll() {
    unsigned long previous = 0;
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
      if (m_display != nullptr && m_info != nullptr &&
          XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info)) {
        unsigned long idle = m_info->idle;
        if (idle < previous)
          for (HWND window : m_windows)
            PostMessageA(window, m_message, 0, 0);
        previous = idle;
      }
      m_wake.wait_for(guard, kPollPeriod, [this] { return m_stop; });
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_poller;
  std::vector<HWND> m_windows;
  Display *m_display = nullptr;
  XScreenSaverInfo *m_info = nullptr;
  UINT m_message = 0;
  bool m_stop = false;
};

} // namespace

extern "C" {
void NEB_UMDLL_SetHook() { UserMonitor::instance().hook(); }
void NEB_UMDLL_UnHook() { UserMonitor::instance().unhook(); }
int NEB_UMDLL_RegisterWindow(HWND window) { return UserMonitor::instance().add(window); }
int NEB_UMDLL_UnRegisterWindow(HWND window) { return UserMonitor::instance().remove(window); }
}
