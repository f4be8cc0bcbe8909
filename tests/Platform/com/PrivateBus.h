// A private D-Bus daemon for one test, with a configuration of the test suite: it listens in a
// temporary folder, starts servers from the activation files in its "services" folder and
// takes bus policies from its "policy.d" folder. DBUS_SYSTEM_BUS_ADDRESS points at it while it
// runs, so the machine's own buses are never touched.
#pragma once

#include "TempDir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

class PrivateBus {
public:
  PrivateBus() {
    // Callers under other users must reach the socket.
    chmod(m_dir.path().c_str(), 0755);
    std::filesystem::create_directories(serviceDir());
    std::filesystem::create_directories(policyDir());
    std::ofstream(configFile()) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                   "<busconfig>\n"
                                   "  <type>session</type>\n"
                                   "  <listen>unix:path=" + (m_dir / "socket").string() + "</listen>\n"
                                   "  <auth>EXTERNAL</auth>\n"
                                   "  <servicedir>" + serviceDir() + "</servicedir>\n"
                                   "  <policy context=\"default\">\n"
                                   "    <allow user=\"*\"/>\n"
                                   "    <allow own=\"*\"/>\n"
                                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                   "    <allow eavesdrop=\"true\"/>\n"
                                   "  </policy>\n"
                                   "  <includedir>" + policyDir() + "</includedir>\n"
                                   "</busconfig>\n";
    const char *saved = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (saved)
      m_savedAddress = saved;
  }

  ~PrivateBus() {
    if (m_daemon > 0) {
      kill(m_daemon, SIGTERM);
      waitpid(m_daemon, nullptr, 0);
    }
    if (m_savedAddress)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedAddress->c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;

  std::string serviceDir() const { return (m_dir / "services").string(); }
  std::string policyDir() const { return (m_dir / "policy.d").string(); }
  std::string configFile() const { return (m_dir / "bus.conf").string(); }
  const std::string &address() const { return m_address; }

  // Starts the daemon (after the files it reads at start are in place); servers it starts
  // inherit this process's environment.
  bool start() {
    int out[2];
    if (pipe(out) != 0)
      return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string config = "--config-file=" + configFile();
    char *argv[] = {const_cast<char *>("dbus-daemon"), config.data(), const_cast<char *>("--nofork"),
                    const_cast<char *>("--print-address"), nullptr};
    int rc = posix_spawnp(&m_daemon, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      m_daemon = -1;
      return false;
    }
    char buffer[512];
    std::string line;
    ssize_t got;
    while (line.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
      line.append(buffer, size_t(got));
    close(out[0]);
    if (line.find('\n') == std::string::npos)
      return false;
    m_address = line.substr(0, line.find('\n'));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    return true;
  }

private:
  TempDir m_dir;
  pid_t m_daemon = -1;
  std::string m_address;
  std::optional<std::string> m_savedAddress;
};

} // namespace testsupport
