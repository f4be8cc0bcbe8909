// The session's events reach every top-level window of this process, hidden ones included,
// each sent (with a time limit, so a hung window does not hold the others back) from the
// thread that heard the event. Signals are taken only from the services' own names, which
// the bus vouches for, so no other program can fake a shutdown.
#include "session_events.h"

#include "win32_ui.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace uihost::session {
namespace {
constexpr UINT kSendLimitMs = 5000;

std::vector<HWND> ownTopLevels() {
  std::vector<HWND> all, own;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  const DWORD self = DWORD(getpid());
  for (HWND h : all) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == self) own.push_back(h);
  }
  return own;
}

void sendToAll(UINT msg, WPARAM wp, LPARAM lp) {
  for (HWND h : ownTopLevels()) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, kSendLimitMs, &result);
  }
}

// The machine goes down: every window is asked and then told. The login manager does not
// wait for an answer, so the session ends whatever the windows answer.
void shutdown(bool starting) {
  if (!starting) return;
  sendToAll(WM_QUERYENDSESSION, 0, 0);
  sendToAll(WM_ENDSESSION, TRUE, 0);
}

void sleep(bool starting) {
  if (starting) {
    sendToAll(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    return;
  }
  sendToAll(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  sendToAll(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
}

void timeChanged() {
  tzset(); // local times follow a new zone
  sendToAll(WM_TIMECHANGE, 0, 0);
}

// The kernel ends a wait on a far real-time timer when anybody sets the clock.
void watchClock() {
  int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  if (fd < 0) return;
  std::thread([fd] {
    for (;;) {
      itimerspec far{};
      far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
      if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0) break;
      uint64_t expirations;
      ssize_t n = read(fd, &expirations, sizeof expirations);
      if (n < 0 && errno == ECANCELED) timeChanged();
      else if (n < 0 && errno != EINTR) break;
    }
    close(fd);
  }).detach();
}

struct Bus {
  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IProxy> login, time;
};

void watchBus(Bus &bus) {
  try {
    bus.connection = sdbus::createSystemBusConnection();
    bus.login = sdbus::createProxy(*bus.connection, "org.freedesktop.login1", "/org/freedesktop/login1");
    const char *manager = "org.freedesktop.login1.Manager";
    bus.login->uponSignal("PrepareForShutdown").onInterface(manager).call([](bool starting) { shutdown(starting); });
    bus.login->uponSignal("PrepareForSleep").onInterface(manager).call([](bool starting) { sleep(starting); });
    bus.login->finishRegistration();
    bus.time = sdbus::createProxy(*bus.connection, "org.freedesktop.timedate1", "/org/freedesktop/timedate1");
    bus.time->uponSignal("PropertiesChanged")
        .onInterface("org.freedesktop.DBus.Properties")
        .call([](const std::string &iface, const std::map<std::string, sdbus::Variant> &changed,
                 const std::vector<std::string> &invalidated) {
          if (iface != "org.freedesktop.timedate1") return;
          bool zone = changed.count("Timezone") != 0;
          for (const std::string &name : invalidated) zone = zone || name == "Timezone";
          if (zone) timeChanged();
        });
    bus.time->finishRegistration();
    bus.connection->enterEventLoopAsync();
  } catch (const sdbus::Error &) {
    // no system bus here: the clock alone is heard
    bus.time.reset();
    bus.login.reset();
    bus.connection.reset();
  }
}
} // namespace

void end() { shutdown(true); }

void watch() {
  static std::once_flag once;
  std::call_once(once, [] {
    watchClock();
    static auto *bus = new Bus; // lives as long as the process
    watchBus(*bus);
  });
}

} // namespace uihost::session
