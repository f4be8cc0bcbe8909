// A device's own session bus: a private dbus-daemon of the session kind whose activation files
// are read from the device's $XDG_DATA_HOME/dbus-1/services (<home>/AppData/dbus-1/services, as
// the device hosts set it). The device's processes reach it through
// DBUS_SESSION_BUS_ADDRESS=address() (addressVariable() for a device host's environment; use()
// sets it in this process while the scope lives). Never the machine's own session bus.
//
//   testsupport::SessionBus bus(device.homeFolder(), "dev-a");
//   ASSERT_TRUE(bus.start()) << bus.error();
#pragma once

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Writes a bus configuration into the home folder, runs dbus-daemon on it as a child process and
// keeps the address the daemon prints. start() has to succeed before address(), addressVariable()
// or use() are of use; when it returns false, error() says why. stop(), which the destructor also
// calls, ends and reaps the daemon, and m_daemon marks whether there is one. Scope changes the
// environment alone and holds no link to the bus object.
extern char **environ;

namespace testsupport {

class SessionBus {
public:
  explicit SessionBus(std::string home, std::string netns = std::string())
      : m_home(std::move(home)), m_netns(std::move(netns)) {}
  ~SessionBus() { stop(); }
  SessionBus(const SessionBus &) = delete;
  SessionBus &operator=(const SessionBus &) = delete;

  std::string busDir() const { return m_home + "/dbus-session"; }
  std::string serviceDir() const { return m_home + "/AppData/dbus-1/services"; }
  const std::string &address() const { return m_address; }
  std::string addressVariable() const { return "DBUS_SESSION_BUS_ADDRESS=" + m_address; }
  const std::string &error() const { return m_error; }

  bool start() {
    std::error_code ignored;
    std::filesystem::create_directories(busDir(), ignored);
    std::filesystem::create_directories(serviceDir(), ignored);
    std::string config = busDir() + "/bus.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=" + busDir() + "/socket</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <servicedir>" + serviceDir() + "</servicedir>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // Callers under other users must reach the socket.
    chmod(m_home.c_str(), 0755);
    chmod(busDir().c_str(), 0755);
    std::vector<std::string> arguments;
    // With the namespace "dev-a" the command becomes "ip netns exec dev-a dbus-daemon ...", and
    // m_daemon is still the daemon's own process id, which stop() needs.
    if (!m_netns.empty())
      arguments = {"ip", "netns", "exec", m_netns}; // execs the daemon in place
    // --nofork keeps the daemon in the spawned process, the one stop() signals and waits for;
    // --print-address writes to standard output, here the pipe.
    for (const char *argument : {"dbus-daemon", "--nofork", "--print-address"})
      arguments.push_back(argument);
    arguments.push_back("--config-file=" + config);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
      return fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawnp(&m_daemon, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would see no end of
    // file when the daemon exits without printing.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      // A failed spawn leaves the process id unspecified; -1 keeps stop() from signalling it.
      m_daemon = -1;
      return fail("dbus-daemon could not be started");
    }
    std::string line;
    char buffer[512];
    ssize_t got;
    // One read may bring just a part of the address, so the pieces are joined until a newline
    // arrives; end of file or a read error also ends the loop.
    while (line.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
      line.append(buffer, size_t(got));
    close(out[0]);
    if (line.find('\n') == std::string::npos) {
      stop();
      return fail("dbus-daemon gave no address");
    }
    m_address = line.substr(0, line.find('\n'));
    return true;
  }

  void stop() {
    if (m_daemon <= 0)
      return;
    kill(m_daemon, SIGTERM);
    waitpid(m_daemon, nullptr, 0);
    m_daemon = -1;
  }

  // DBUS_SESSION_BUS_ADDRESS points at this bus while the scope lives.
  class Scope {
  public:
    explicit Scope(const std::string &address) {
      // getenv() points into the environment, so the value is copied before setenv() replaces it.
      if (const char *saved = getenv("DBUS_SESSION_BUS_ADDRESS"))
        m_saved = saved;
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~Scope() {
      if (m_saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", m_saved->c_str(), 1);
      else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

  private:
    // No value means that the variable was unset and is unset again at the end; a variable set to
    // an empty string gets its empty string back.
    std::optional<std::string> m_saved;
  };
  // The result must be kept in a named variable: a temporary would put the old address back at the
  // end of the statement.
  [[nodiscard]] Scope use() const { return Scope(m_address); }

private:
  bool fail(const std::string &text) {
    m_error = text;
    return false;
  }

  std::string m_home;
  std::string m_netns;
  pid_t m_daemon = -1;
  std::string m_address;
  std::string m_error;
};

} // namespace testsupport
