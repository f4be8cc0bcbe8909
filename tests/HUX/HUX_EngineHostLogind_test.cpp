// The end of the machine's session as logind announces it, on a private system bus that the
// test starts (its own dbus-daemon and configuration) with a stand-in of logind's manager: the
// client takes a delay inhibitor for shutdown at start-up, and PrepareForShutdown(true) runs
// its whole shutdown; the inhibitor is released when the client has ended.
#include "EngineHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

extern char **environ;

namespace {

using namespace std::chrono_literals;
using testsupport::DeviceHost;
using testsupport::EngineHostOptions;

// A dbus-daemon of the test's own on a socket in a temporary folder.
class PrivateBus {
public:
  explicit PrivateBus(const std::filesystem::path &folder) : m_socket(folder / "bus") {
    std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << m_socket.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    std::string configArgument = "--config-file=" + config.string();
    char *argv[] = {const_cast<char *>("dbus-daemon"), const_cast<char *>("--nofork"),
                    const_cast<char *>(configArgument.c_str()), nullptr};
    if (posix_spawnp(&m_daemon, "dbus-daemon", nullptr, nullptr, argv, environ) != 0)
      m_daemon = -1;
  }
  ~PrivateBus() {
    if (m_daemon > 0) {
      kill(m_daemon, SIGTERM);
      waitpid(m_daemon, nullptr, 0);
    }
  }
  std::string address() const { return "unix:path=" + m_socket.string(); }
  // Until the daemon accepts connections.
  std::unique_ptr<sdbus::IConnection> connect() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_daemon > 0 && std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(m_socket)) {
        try {
          return sdbus::createSessionBusConnectionWithAddress(address());
        } catch (const sdbus::Error &) {
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }

private:
  std::filesystem::path m_socket;
  pid_t m_daemon = -1;
};

// logind's manager as far as the client uses it: Inhibit hands out the write end of a pipe and
// keeps the read end, which reaches its end when the holder has closed the write end.
class Logind {
public:
  explicit Logind(sdbus::IConnection &connection) : m_object(sdbus::createObject(connection, "/org/freedesktop/login1")) {
    m_object->registerMethod("Inhibit")
        .onInterface(kManager)
        .implementedAs([this](const std::string &what, const std::string &who, const std::string &why,
                              const std::string &mode) {
          int ends[2];
          if (pipe2(ends, O_CLOEXEC) != 0)
            throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "no pipe");
          sdbus::UnixFd handed(ends[1]);
          close(ends[1]);
          std::lock_guard<std::mutex> guard(m_lock);
          m_inhibitors.push_back(what + "|" + who + "|" + why + "|" + mode);
          m_readEnds.push_back(ends[0]);
          return handed;
        });
    m_object->registerSignal("PrepareForShutdown").onInterface(kManager).withParameters<bool>();
    m_object->registerSignal("PrepareForSleep").onInterface(kManager).withParameters<bool>();
    m_object->finishRegistration();
  }
  ~Logind() {
    for (int end : m_readEnds)
      close(end);
  }
  std::vector<std::string> inhibitors() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inhibitors;
  }
  void prepareForSleep(bool starting) {
    m_object->emitSignal("PrepareForSleep").onInterface(kManager).withArguments(starting);
  }
  void prepareForShutdown(bool starting) {
    m_object->emitSignal("PrepareForShutdown").onInterface(kManager).withArguments(starting);
  }
  // Whether the first inhibitor was released within the limit.
  bool released(std::chrono::milliseconds limit) {
    int end;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_readEnds.empty())
        return false;
      end = m_readEnds.front();
    }
    pollfd wait{end, POLLIN, 0};
    char byte;
    return poll(&wait, 1, int(limit.count())) == 1 && read(end, &byte, 1) == 0;
  }

  static constexpr const char *kManager = "org.freedesktop.login1.Manager";

private:
  std::unique_ptr<sdbus::IObject> m_object;
  std::mutex m_lock;
  std::vector<std::string> m_inhibitors;
  std::vector<int> m_readEnds;
};

TEST(EngineHostLogind, SleepAndWakeReachTheMainWindowAndPrepareForShutdownEndsTheClient) {
  testsupport::TempDir folder;
  PrivateBus bus(folder.path());
  std::unique_ptr<sdbus::IConnection> connection = bus.connect();
  ASSERT_NE(nullptr, connection) << "dbus-daemon did not start";
  connection->requestName("org.freedesktop.login1");
  Logind logind(*connection);
  connection->enterEventLoopAsync();

  EngineHostOptions engine;
  engine.ini = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
  engine.provider = ENGINE_HOST_PROVIDER;
  engine.environment = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()};
  DeviceHost host(testsupport::engineHostOptions(engine));
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "gui CfrmMain::OnDiscoveryActive 1"; }))
      << host.transcript();
  ASSERT_TRUE(host.until([&] { return !logind.inhibitors().empty(); })) << host.transcript();
  EXPECT_EQ(std::vector<std::string>{"shutdown|Marvane Workgroup|Saving the client's state|delay"},
            logind.inhibitors());
  EXPECT_FALSE(logind.released(0ms)) << "held while the client runs";

  // The window layer tells the windows of sleep and of the wake: the main window hears the
  // suspend, then the two resumes (the host's observer may see one message more than once).
  auto powerLines = [&] {
    std::set<std::string> found;
    for (const std::string &line : host.lines())
      if (line.rfind("main power", 0) == 0)
        found.insert(line);
    return found;
  };
  logind.prepareForSleep(true);
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "main power 4"; })) << host.transcript();
  logind.prepareForSleep(false);
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "main power 7"; })) << host.transcript();
  EXPECT_EQ((std::set<std::string>{"main power 18", "main power 4", "main power 7"}), powerLines());

  // The announcement that the shutdown was cancelled changes nothing.
  logind.prepareForShutdown(false);
  EXPECT_EQ("status 3", host.command("status 3", "status"));

  logind.prepareForShutdown(true);
  ASSERT_TRUE(host.waitForExit()) << host.transcript();
  EXPECT_EQ(0, host.exitCode());
  std::vector<std::string> traces;
  for (const std::string &line : host.lines())
    if (!testsupport::traceText(line).empty())
      traces.push_back(testsupport::traceText(line));
  // The window layer tells the engine window too: the end is handled once.
  EXPECT_EQ(1, std::count(traces.begin(), traces.end(), "Shutting down application"));
  EXPECT_NE(traces.end(), std::find(traces.begin(), traces.end(), "shutdown sequence complete"));
  EXPECT_TRUE(logind.released(20000ms)) << "the inhibitor is closed once the client ended";
  connection->leaveEventLoop();
}

} // namespace
