#include "CLogindShutdownWatcher.h"

#include <sdbus-c++/sdbus-c++.h>

#include <fcntl.h>

#include <memory>
#include <string>
#include <thread>

namespace {
const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kManager[] = "org.freedesktop.login1.Manager";

// Connects, subscribes before taking the inhibitor (so no announcement is missed), then serves
// the bus. The connection, the proxy and the inhibitor's descriptor live until the process
// ends: the descriptor's close is what lets the shutdown go on.
void watch(HWND engine, std::string who) {
  try {
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSystemBusConnection();
    std::unique_ptr<sdbus::IProxy> proxy = sdbus::createProxy(*connection, kService, kPath);
    proxy->uponSignal("PrepareForShutdown").onInterface(kManager).call([engine](bool starting) {
      if (starting)
        PostMessageA(engine, WM_ENDSESSION, 1, 0);
    });
    proxy->finishRegistration();
    sdbus::UnixFd inhibitor;
    proxy->callMethod("Inhibit")
        .onInterface(kManager)
        .withArguments("shutdown", who, "Saving the client's state", "delay")
        .storeResultsTo(inhibitor);
    // Kept from programs the client starts, which would hold the shutdown back.
    (void)fcntl(inhibitor.get(), F_SETFD, FD_CLOEXEC);
    connection->enterEventLoop();
  } catch (const sdbus::Error &) {
    // No system bus, no logind, or a refused inhibitor: the signals still end the session.
  }
}
} // namespace

void CLogindShutdownWatcher::start(HWND engine, const CString &who) {
  std::thread(watch, engine, std::string(static_cast<LPCTSTR>(who))).detach();
}
