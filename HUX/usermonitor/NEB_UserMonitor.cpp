// Activity from the X server's idle time: it grows while nobody touches the keyboard or the
// mouse and falls back at the next input, so a look each second that finds it shorter than
// the time since the last look allows knows the user was active. While the user is away, nothing is polled: an alarm of the server's
// IDLETIME counter wakes the thread at the first input. One thread watches for every
// registered window.
#include "NEB_UserMonitor.h"

#include "win32_ui.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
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
    if (m_stopEvent >= 0) {
      const uint64_t one = 1;
      (void)!::write(m_stopEvent, &one, sizeof one);
    }
    if (poller.joinable())
      poller.join();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_info != nullptr)
      XFree(m_info);
    m_info = nullptr;
    if (m_alarm != None)
      XSyncDestroyAlarm(m_display, m_alarm);
    m_alarm = None;
    m_idleCounter = None;
    if (m_display != nullptr)
      XCloseDisplay(m_display);
    m_display = nullptr;
    if (m_stopEvent >= 0)
      ::close(m_stopEvent);
    m_stopEvent = -1;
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
    m_stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    findIdleCounter();
    return true;
  }

  // Under m_lock. The server's IDLETIME counter, where it has the synchronisation extension.
  void findIdleCounter() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(m_display, &event, &error) || !XSyncInitialize(m_display, &major, &minor))
      return;
    int count = 0;
    XSyncSystemCounter *counters = XSyncListSystemCounters(m_display, &count);
    for (int i = 0; i < count; ++i)
      if (std::strcmp(counters[i].name, "IDLETIME") == 0)
        m_idleCounter = counters[i].counter;
    if (counters != nullptr)
      XSyncFreeSystemCounterList(counters);
  }

  // Under m_lock. The alarm that fires when the idle time falls below a poll period: the
  // first input after a quiet second. False without the counter.
  bool armAlarm() {
    if (m_idleCounter == None || m_stopEvent < 0)
      return false;
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = m_idleCounter;
    attributes.trigger.value_type = XSyncAbsolute;
    XSyncIntToValue(&attributes.trigger.wait_value, int(kPollPeriod.count()));
    attributes.trigger.test_type = XSyncNegativeTransition;
    XSyncIntToValue(&attributes.delta, 0);
    attributes.events = True;
    const unsigned long flags = XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta |
                                XSyncCAEvents;
    if (m_alarm == None)
      m_alarm = XSyncCreateAlarm(m_display, flags, &attributes);
    else
      XSyncChangeAlarm(m_display, m_alarm, flags, &attributes);
    XFlush(m_display);
    return m_alarm != None;
  }

  // Without m_lock: until the display has an event (the alarm) or unhook asks to stop.
  void waitForInput(int displayFd) {
    pollfd watched[2] = {{displayFd, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
  }

  // Under m_lock: drops the display's events (alarm notices).
  void drainEvents() {
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
    }
  }

  // The idle time in milliseconds; -1 when it cannot be read.
  long idleTime() {
    if (m_display == nullptr || m_info == nullptr ||
        !XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
      return -1;
    return long(m_info->idle);
  }

  void poll() {
    // The idle time at the last look, and when its answer had come: without input the idle
    // time now is at least the last plus the time from then until this question, so one
    // shorter was reset by input in between (the server counts whole milliseconds).
    const long kSlack = 2;
    long previous = 0;
    auto answered = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
      const auto asked = std::chrono::steady_clock::now();
      const long idle = idleTime();
      const long since = long(std::chrono::duration_cast<std::chrono::milliseconds>(asked - answered).count());
      if (idle >= 0 && idle + kSlack < previous + since)
        for (HWND window : m_windows)
          PostMessageA(window, m_message, 0, 0);
      if (idle >= 0) {
        previous = idle;
        answered = std::chrono::steady_clock::now();
      }
      // Quiet for a second or more: sleep until the input that ends it. The alarm only sees
      // the idle time fall after it was armed, so an input in between is looked for once more.
      if (idle >= kPollPeriod.count() && armAlarm() && idleTime() >= kPollPeriod.count()) {
        const int displayFd = ConnectionNumber(m_display);
        // a notice the last reply brought along is already read from the connection
        const bool noticed = QLength(m_display) > 0;
        guard.unlock();
        if (!noticed)
          waitForInput(displayFd);
        guard.lock();
        drainEvents();
        continue;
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
  XSyncCounter m_idleCounter = None;
  XSyncAlarm m_alarm = None;
  int m_stopEvent = -1; // written by unhook: wakes the thread from its wait for input
};

} // namespace

extern "C" {
void NEB_UMDLL_SetHook() { UserMonitor::instance().hook(); }
void NEB_UMDLL_UnHook() { UserMonitor::instance().unhook(); }
int NEB_UMDLL_RegisterWindow(HWND window) { return UserMonitor::instance().add(window); }
int NEB_UMDLL_UnRegisterWindow(HWND window) { return UserMonitor::instance().remove(window); }
}
