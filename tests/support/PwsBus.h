// A device's own system bus with the privileged network service registered for activation on
// it. Each test device (its own MARVANE_HOME, maybe its own network namespace) gets a private
// dbus-daemon that reads activation files and bus policies from the device's home
// (<home>/dbus/system-services and <home>/dbus/system.d, where "NEB_PWS -RegServer" puts them
// when MARVANE_HOME is set). The daemon, and so every NEB_PWS it starts, runs with the
// device's environment: its MARVANE_HOME and the caller's extra variables. The device's own
// processes reach the bus through DBUS_SYSTEM_BUS_ADDRESS=address() (use() sets it in this
// process, for processes started while the scope lives).
//
//   testsupport::PwsBus::Options options;   // (fill by member: -Wextra warns on partial
//   options.program = NEB_PWS_PROGRAM_PATH;  //  designated initialisers)
//   options.home = device.home().string();
//   options.netns = "dev-a";
//   options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2"};
//   testsupport::PwsBus bus(options);
//   ASSERT_TRUE(bus.start()) << bus.error();
//   { auto scope = bus.use(); /* start the device's processes here */ }
//   EXPECT_EQ(bus.associations().count("10.77.0.2"), 1u);
//
// The test must link platform_win32 (associations() and the policy agent read and write the
// device's machine hive and state folder).
#pragma once

#include "win32_registry.h"
#include "win32_svc.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace testsupport {

class PwsBus {
public:
  // What a program prints, run with the given environment (this process's when null).
  static std::string output(std::vector<std::string> arguments, char **environment = nullptr) {
    int out[2];
    if (pipe(out) != 0)
      return std::string();
    std::vector<char *> argv = pointers(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment ? environment : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while (rc == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(got));
    close(out[0]);
    if (rc == 0)
      waitpid(child, nullptr, 0);
    return text;
  }

  // What a program prints, run in a network namespace with extra environment entries
  // ("NAME=value", replacing this process's entries of the same names).
  static std::string outputIn(const std::string &netns, const std::vector<std::string> &extra,
                              std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ip", "netns", "exec", netns});
    std::vector<std::string> environment = extra;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('=') + 1);
      bool replaced = false;
      for (const std::string &mine : extra)
        replaced = replaced || mine.rfind(name, 0) == 0;
      if (!replaced)
        environment.push_back(text);
    }
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    return output(arguments, envp.data());
  }

  struct Options {
    std::string program;                  // the NEB_PWS program
    std::string home;                     // the device's MARVANE_HOME
    std::string netns;                    // run the daemon (and NEB_PWS) there; empty: this namespace
    std::vector<std::string> launcher;    // or run the daemon through these words (a PrivateSystem's)
    std::vector<std::string> environment; // further "NAME=value" for the daemon and the servers it starts
    std::string allowedGroup;             // stored as the service's AllowedGroup preference; empty: left alone
    bool policyAgent = true;              // install the IPsec policy agent stand-in (running, demand start)
    bool busPolicy = true;                // false: drop the bus policy registration wrote (the server's own
                                          // caller check is then all that stands)
  };

  // The bus name the privileged service takes (its class id's).
  static constexpr const char *kServiceName = "org.marvane.Class.C13781347D763459F9D1834EED7721939";

  explicit PwsBus(Options options) : m_options(std::move(options)) {}
  ~PwsBus() { stop(); }
  PwsBus(const PwsBus &) = delete;
  PwsBus &operator=(const PwsBus &) = delete;

  std::string busDir() const { return m_options.home + "/dbus"; }
  std::string serviceDir() const { return busDir() + "/system-services"; }
  std::string policyDir() const { return busDir() + "/system.d"; }
  const std::string &address() const { return m_address; }
  std::string addressVariable() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + m_address; }
  const std::string &error() const { return m_error; }

  // Registers NEB_PWS on the device ("-RegServer" under the device's environment), then starts
  // the daemon. False, with error(), when a step fails.
  bool start() {
    std::error_code ignored;
    std::filesystem::create_directories(busDir(), ignored);
    // Callers under other users must reach the socket.
    chmod(m_options.home.c_str(), 0755);
    chmod(busDir().c_str(), 0755);
    if (!m_options.allowedGroup.empty())
      onDevice([&] { setPreference("PWS", "AllowedGroup", m_options.allowedGroup); });
    if (m_options.policyAgent)
      onDevice([] {
        win32::ServiceRecord agent;
        agent.name = "PolicyAgent";
        agent.startType = SERVICE_DEMAND_START;
        agent.state = SERVICE_RUNNING;
        win32::writeServiceRecord(agent);
      });
    int registered = runQuietly({m_options.program, "-RegServer"});
    if (registered != 0)
      return fail("NEB_PWS -RegServer ended with " + std::to_string(registered));
    if (!m_options.busPolicy)
      std::filesystem::remove(policyDir() + "/" + kServiceName + ".conf", ignored);
    std::ofstream(configFile()) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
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
                                   "  <includedir>" + policyDir() + "</includedir>\n"
                                   "</busconfig>\n";
    return startDaemon();
  }

  // Stops the NEB_PWS it started (if any) and the daemon; waits for both to end.
  void stop() {
    if (m_daemon <= 0)
      return;
    pid_t server = serverPid();
    if (server > 0)
      kill(server, SIGTERM);
    // The server is the daemon's child, not ours: wait until it is gone.
    for (int i = 0; server > 0 && i < 500 && running(server); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(m_daemon, SIGTERM);
    waitpid(m_daemon, nullptr, 0);
    m_daemon = -1;
  }

  // The NEB_PWS process serving on this bus; 0 when none runs.
  pid_t serverPid() const {
    if (m_address.empty())
      return 0;
    std::string reply = output({"dbus-send", "--bus=" + m_address, "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                std::string("string:") + kServiceName});
    size_t at = reply.find("uint32 ");
    return at == std::string::npos ? 0 : pid_t(std::atol(reply.c_str() + at + 7));
  }

  // DBUS_SYSTEM_BUS_ADDRESS points at this bus while the scope lives.
  class Scope {
  public:
    explicit Scope(const std::string &address) {
      if (const char *saved = getenv("DBUS_SYSTEM_BUS_ADDRESS"))
        m_saved = saved;
      setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~Scope() {
      if (m_saved)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_saved->c_str(), 1);
      else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

  private:
    std::optional<std::string> m_saved;
  };
  [[nodiscard]] Scope use() const { return Scope(m_address); }

  // The pre-shared-key associations of the device's active IPsec policy: peer address -> key.
  std::map<std::string, std::string> associations() const {
    std::map<std::string, std::string> found;
    onDevice([&] {
      const std::string store = "SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local";
      std::string active = readString(store, "ActivePolicy");
      if (active.empty())
        return;
      for (const std::string &rule : readMulti(active, "ipsecNFAReference")) {
        std::string name = readString(rule, "ipsecName");
        size_t dash = name.rfind(" - ");
        if (dash != std::string::npos)
          found[name.substr(dash + 3)] = readString(rule, "ipsecPresharedKey");
      }
    });
    return found;
  }

  // Runs a program where the daemon runs (the launcher's or the namespace's view of the
  // machine), under the device's environment; its exit code, or -1.
  int runOnDevice(const std::vector<std::string> &program) const {
    std::vector<std::string> arguments = m_options.launcher;
    if (arguments.empty() && !m_options.netns.empty())
      arguments = {"ip", "netns", "exec", m_options.netns};
    arguments.insert(arguments.end(), program.begin(), program.end());
    std::vector<std::string> environment = deviceEnvironment();
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
      return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status);
  }

  // Runs fn with this process's registry and machine folder redirected to the device.
  template <typename F> void onDevice(F &&fn) const {
    std::optional<std::string> home, machine;
    if (const char *v = getenv("MARVANE_HOME"))
      home = v;
    if (const char *v = getenv("MARVANE_MACHINE_DIR"))
      machine = v;
    setenv("MARVANE_HOME", m_options.home.c_str(), 1);
    unsetenv("MARVANE_MACHINE_DIR");
    fn();
    if (home)
      setenv("MARVANE_HOME", home->c_str(), 1);
    else
      unsetenv("MARVANE_HOME");
    if (machine)
      setenv("MARVANE_MACHINE_DIR", machine->c_str(), 1);
  }

private:
  // A process that has ended but is not yet collected by its parent counts as gone.
  static bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  }

  std::string configFile() const { return busDir() + "/bus.conf"; }

  bool fail(const std::string &text) {
    m_error = text;
    return false;
  }

  // This process's environment with the device's home and the extra variables in place.
  std::vector<std::string> deviceEnvironment() const {
    const std::string &home = m_options.home;
    std::vector<std::string> environment;
    std::vector<std::string> replaced = {"MARVANE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR",
                                         "MARVANE_MACHINE_DIR", "TMPDIR", "DBUS_SYSTEM_BUS_ADDRESS"};
    for (const std::string &extra : m_options.environment)
      replaced.push_back(extra.substr(0, extra.find('=')));
    for (char **entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('='));
      bool skip = false;
      for (const std::string &r : replaced)
        skip = skip || r == name;
      if (!skip)
        environment.push_back(text);
    }
    environment.push_back("MARVANE_HOME=" + home);
    environment.push_back("XDG_CONFIG_HOME=" + home + "/config");
    environment.push_back("XDG_DATA_HOME=" + home + "/AppData");
    environment.push_back("XDG_DOCUMENTS_DIR=" + home + "/Documents");
    environment.push_back("TMPDIR=" + home);
    for (const std::string &extra : m_options.environment)
      environment.push_back(extra);
    return environment;
  }

  static std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> result;
    for (std::string &text : texts)
      result.push_back(text.data());
    result.push_back(nullptr);
    return result;
  }

  // Runs a program under the device's environment; its exit code, or -1.
  int runQuietly(std::vector<std::string> arguments) const {
    std::vector<std::string> environment = deviceEnvironment();
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
      return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status);
  }

  bool startDaemon() {
    std::vector<std::string> arguments = m_options.launcher;
    if (arguments.empty() && !m_options.netns.empty())
      arguments = {"ip", "netns", "exec", m_options.netns}; // execs the daemon in place: m_daemon is the daemon
    for (const char *argument : {"dbus-daemon", "--nofork", "--print-address"})
      arguments.push_back(argument);
    arguments.push_back("--config-file=" + configFile());
    std::vector<std::string> environment = deviceEnvironment();
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    int out[2];
    if (pipe(out) != 0)
      return fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawnp(&m_daemon, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      m_daemon = -1;
      return fail("dbus-daemon could not be started");
    }
    std::string line;
    char buffer[512];
    ssize_t got;
    while (line.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
      line.append(buffer, size_t(got));
    close(out[0]);
    if (line.find('\n') == std::string::npos) {
      kill(m_daemon, SIGTERM);
      waitpid(m_daemon, nullptr, 0);
      m_daemon = -1;
      return fail("dbus-daemon gave no address");
    }
    m_address = line.substr(0, line.find('\n'));
    return true;
  }

  static void setPreference(const std::string &section, const std::string &name, const std::string &value) {
    std::string path = "Software\\Marvane Networks\\Marvane\\" + section;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(key);
  }

  static std::string readString(const std::string &path, const char *name) {
    std::string block = readValue(path, name, REG_SZ);
    return std::string(block.c_str());
  }
  static std::vector<std::string> readMulti(const std::string &path, const char *name) {
    std::string block = readValue(path, name, REG_MULTI_SZ);
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < block.size() && block[pos] != '\0') {
      std::string item(block.c_str() + pos);
      items.push_back(item);
      pos += item.size() + 1;
    }
    return items;
  }
  static std::string readValue(const std::string &path, const char *name, DWORD wanted) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::string();
    DWORD type = 0, size = 0;
    std::string value;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == wanted) {
      value.assign(size, '\0');
      if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size) != ERROR_SUCCESS)
        value.clear();
    }
    RegCloseKey(key);
    return value;
  }

  Options m_options;
  pid_t m_daemon = -1;
  std::string m_address;
  std::string m_error;
};

} // namespace testsupport
