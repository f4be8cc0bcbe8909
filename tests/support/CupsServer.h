// A private print server for one test: its own configuration, spool, state and logs in a
// temporary folder, reached only through a socket in that folder (no network port), so tests
// running at once never meet, and the machine's own print server, its settings and its spool
// are never used. start() points CUPS_SERVER at the socket in this process's environment:
// programs started afterwards (device hosts, also inside network namespaces, since a path
// socket is reachable from all of them) print to it.
//
// Queues, all without a driver, so documents reach the backend exactly as sent:
//   "Capture" (the server's default) and "Capture2": each job's bytes are kept in a file,
//     listed by capturedJobs();
//   "Failing": the backend fails every job and the queue aborts it.
//
// libcups remembers the server per thread at the thread's first call: a thread that already
// asked another server calls cupsSetServer(nullptr) after start() to pick up this one.
//
// The server ends when the thread that started it ends (so also when the test dies): start it
// from the thread that runs the test.
//
// start(whyNot, netns) runs the server in that network namespace and opens it there to the
// network as well (port 631, any address), for peers in other namespaces; the socket stays.
//
// Needs root (the server runs its backends as root or as user lp) and the server's package;
// start() says why not otherwise. The test program defines MARVANE_CUPS_CAPTURE_BACKEND, the
// path of the capture backend program (tests/support/cups-capture-backend.cpp).
#pragma once

#include "TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef MARVANE_CUPS_CAPTURE_BACKEND
#error "define MARVANE_CUPS_CAPTURE_BACKEND as the path of the capture backend program"
#endif

extern char **environ;

namespace testsupport {

class CupsServer {
public:
  CupsServer() = default;
  ~CupsServer() { stop(); }
  CupsServer(const CupsServer &) = delete;
  CupsServer &operator=(const CupsServer &) = delete;

  bool start(std::string &whyNot, const std::string &netns = std::string()) {
    stop();
    m_netns = netns;
    if (!prerequisites(whyNot))
      return false;
    m_dir = std::make_unique<TempDir>();
    if (m_dir->path().empty()) {
      whyNot = "no temporary folder for the print server";
      return false;
    }
    m_socket = (m_dir->path() / "cups.sock").string();
    if (m_socket.size() >= sizeof(sockaddr_un::sun_path)) {
      whyNot = "the temporary folder's path is too long for a socket: " + m_socket;
      return finish(false);
    }
    if (!layOut(whyNot) || !launch(whyNot) || !waitUntilAnswering(whyNot))
      return finish(false);
    pointClientsHere();
    return finish(makeQueues(whyNot));
  }

  void stop() {
    if (m_child > 0) {
      kill(m_child, SIGTERM);
      if (!reaped(std::chrono::seconds(30))) {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
      }
      m_child = -1;
    }
    if (m_previousServer) {
      if (m_previousServer->has_value())
        setenv("CUPS_SERVER", m_previousServer->value().c_str(), 1);
      else
        unsetenv("CUPS_SERVER");
      m_previousServer.reset();
    }
    m_dir.reset();
  }

  const std::string &socketPath() const { return m_socket; }

  // The queue's own user list as its administrator sets it: "allow:a,b", "deny:a" or "allow:all".
  bool setUsers(const std::string &queue, const std::string &list) const {
    return run({m_tools.lpadmin, "-h", m_socket, "-p", queue, "-u", list}).first;
  }

  // Publishes the queue to the network, or takes it back, as its administrator does; with its
  // user list too when one is given (as setUsers() takes it).
  bool setShared(const std::string &queue, bool shared, const std::string &list = std::string()) const {
    std::vector<std::string> command = {m_tools.lpadmin, "-h", m_socket, "-p", queue, "-o",
                                        std::string("printer-is-shared=") + (shared ? "true" : "false")};
    if (!list.empty())
      command.insert(command.end(), {"-u", list});
    return run(command).first;
  }

  // The server refuses every change of a queue's settings (its default policy lets no user make
  // them, root included), or takes them again; true once it answers so.
  bool refuseChanges(bool refuse) {
    std::string why;
    if (!m_dir || m_child <= 0 ||
        !writeFile(m_dir->path() / "root" / "cupsd.conf", serverConf(refuse), why) || kill(m_child, SIGHUP) != 0)
      return false;
    // Starting and accepting on a queue that does both already changes nothing once it is allowed.
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
      auto [ok, output] = run({m_tools.lpadmin, "-h", m_socket, "-p", "Capture", "-E"});
      if (refuse ? output.find("Forbidden") != std::string::npos : ok)
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // What the server says of a queue's users: "allowed: a b", "denied: a", or "all".
  std::string users(const std::string &queue) const {
    const std::string lpstat = findProgram("lpstat");
    if (lpstat.empty())
      return "no lpstat";
    const std::string output = run({lpstat, "-h", m_socket, "-l", "-p", queue}).second;
    std::istringstream lines(output);
    std::string line, heading, names;
    while (std::getline(lines, line)) {
      if (line == "\tUsers allowed:" || line == "\tUsers denied:")
        heading = line == "\tUsers allowed:" ? "allowed:" : "denied:";
      else if (!heading.empty() && line.rfind("\t\t", 0) == 0)
        names += " " + line.substr(2);
      else if (!heading.empty())
        break;
    }
    if (heading.empty())
      return output;
    return names == " (all)" || (heading == "denied:" && names == " (none)") ? "all" : heading + names;
  }

  // The files holding the queue's captured documents, in the order the jobs were made.
  std::vector<std::string> capturedJobs(const std::string &queue) const {
    std::vector<std::pair<std::pair<long, long>, std::string>> found;
    std::error_code error;
    if (!m_dir)
      return {};
    for (const auto &entry : std::filesystem::directory_iterator(captureFolder(), error)) {
      std::string name = entry.path().filename().string();
      if (name.compare(0, queue.size() + 1, queue + "-") != 0)
        continue;
      long job = 0, document = 0;
      char tail = 0;
      if (std::sscanf(name.c_str() + queue.size() + 1, "%ld-%ld%c", &job, &document, &tail) == 2)
        found.push_back({{job, document}, entry.path().string()});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto &item : found)
      files.push_back(std::move(item.second));
    return files;
  }

  // True once the queue has captured at least n documents; bounded by a generous limit.
  bool waitForCapturedJobs(const std::string &queue, size_t n) const {
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (capturedJobs(queue).size() < n) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // A stopped queue keeps its jobs pending until it is started again.
  bool setQueueStopped(const std::string &queue, bool stopped) const {
    return run({stopped ? m_tools.disable : m_tools.enable, "-h", m_socket, queue}).first;
  }

  // The end of the server's log, for the message of a failed test.
  std::string logTail() const {
    if (!m_dir)
      return {};
    std::ifstream in(m_dir->path() / "log" / "error_log");
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }

private:
  static constexpr std::chrono::seconds kWaitLimit{120};
  static constexpr const char *kSystemServerBin = "/usr/lib/cups";

  struct Tools {
    std::string cupsd, lpadmin, enable, disable;
  };

  static std::string findProgram(const std::string &name) {
    for (const char *folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
      std::string path = std::string(folder) + "/" + name;
      if (access(path.c_str(), X_OK) == 0)
        return path;
    }
    return {};
  }

  bool prerequisites(std::string &whyNot) {
    if (geteuid() != 0) {
      whyNot = "a private print server needs root (it runs its backends as root or user lp)";
      return false;
    }
    m_tools = {findProgram("cupsd"), findProgram("lpadmin"), findProgram("cupsenable"), findProgram("cupsdisable")};
    if (m_tools.cupsd.empty() || m_tools.lpadmin.empty() || m_tools.enable.empty() || m_tools.disable.empty()) {
      whyNot = "the print server or its tools are not installed (cupsd, lpadmin, cupsenable, cupsdisable)";
      return false;
    }
    if (access((std::string(kSystemServerBin) + "/daemon/cups-exec").c_str(), X_OK) != 0) {
      whyNot = std::string("the print server's helper programs are missing in ") + kSystemServerBin;
      return false;
    }
    if (access(MARVANE_CUPS_CAPTURE_BACKEND, X_OK) != 0) {
      whyNot = std::string("the capture backend is not built: ") + MARVANE_CUPS_CAPTURE_BACKEND;
      return false;
    }
    return true;
  }

  std::filesystem::path captureFolder() const { return m_dir->path() / "capture"; }

  // The folders and configuration of the server. Its program folder links the system's
  // filters, backends and helpers, and holds the suite's backend, owned by root and private
  // to it so that the server runs it as root.
  bool layOut(std::string &whyNot) {
    namespace fs = std::filesystem;
    const fs::path &dir = m_dir->path();
    std::error_code error;
    fs::permissions(dir, fs::perms(0755), error);
    for (const char *sub : {"root", "bin", "spool", "spool/tmp", "cache", "state", "keys", "log", "capture"})
      fs::create_directories(dir / sub, error);
    for (const auto &group : fs::directory_iterator(kSystemServerBin, error)) {
      if (!group.is_directory())
        continue;
      fs::path mine = dir / "bin" / group.path().filename();
      fs::create_directories(mine, error);
      for (const auto &program : fs::directory_iterator(group.path(), error))
        fs::create_symlink(program.path(), mine / program.path().filename(), error);
    }
    fs::create_directories(dir / "bin" / "backend", error);
    for (const char *scheme : {"capture", "failing"}) {
      fs::path backend = dir / "bin" / "backend" / scheme;
      if (!fs::copy_file(MARVANE_CUPS_CAPTURE_BACKEND, backend, fs::copy_options::overwrite_existing, error) ||
          chmod(backend.c_str(), 0700) != 0) {
        whyNot = "cannot install the capture backend in " + backend.string();
        return false;
      }
    }
    return writeFile(dir / "root" / "cups-files.conf", filesConf(dir), whyNot) &&
           writeFile(dir / "root" / "cupsd.conf", serverConf(), whyNot);
  }

  static std::string filesConf(const std::filesystem::path &dir) {
    std::string d = dir.string();
    return "ServerRoot " + d + "/root\n"
           "ServerBin " + d + "/bin\n"
           "RequestRoot " + d + "/spool\n"
           "TempDir " + d + "/spool/tmp\n"
           "CacheDir " + d + "/cache\n"
           "StateDir " + d + "/state\n"
           "ServerKeychain " + d + "/keys\n"
           "CreateSelfSignedCerts no\n"
           "AccessLog " + d + "/log/access_log\n"
           "ErrorLog " + d + "/log/error_log\n"
           "PageLog " + d + "/log/page_log\n"
           "Printcap " + d + "/state/printcap\n"
           "SystemGroup root\n"
           "FileDevice No\n";
  }

  // Only the socket listens; anyone who can reach it may print and administer, as the socket
  // lies in a folder of the test's own.
  std::string serverConf(bool refuseChanges = false) const {
    std::string network = m_netns.empty() ? "" : "Port 631\nServerAlias *\n";
    std::string refusal = refuseChanges ? "  <Limit CUPS-Add-Modify-Printer CUPS-Accept-Jobs Resume-Printer>\n"
                                          "    Require user no-such-user\n    Order deny,allow\n  </Limit>\n"
                                        : "";
    return "Listen " + m_socket + "\n" + network +
           "LogLevel info\n"
           "Browsing No\n"
           "DefaultShared No\n"
           "WebInterface No\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
           "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n" +
           refusal + "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  }

  static bool writeFile(const std::filesystem::path &path, const std::string &text, std::string &whyNot) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
      whyNot = "cannot write " + path.string();
    return bool(out);
  }

  bool launch(std::string &whyNot) {
    std::string files = (m_dir->path() / "root" / "cups-files.conf").string();
    std::string conf = (m_dir->path() / "root" / "cupsd.conf").string();
    std::string out = (m_dir->path() / "log" / "cupsd.out").string();
    std::vector<std::string> arguments = {m_tools.cupsd, "-f", "-c", conf, "-s", files};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The server would announce queues and jobs on the machine's system bus: it gets none.
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry)
      if (std::string(*entry).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0)
        environment.push_back(*entry);
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (m_dir->path() / "no-system-bus").string());
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int netns = m_netns.empty() ? -1 : open(("/run/netns/" + m_netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (!m_netns.empty() && netns < 0) {
      whyNot = "no network namespace " + m_netns;
      return false;
    }
    pid_t parent = getpid();
    m_child = fork();
    if (m_child == 0) {
      if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0)
        _exit(126);
      // The server ends with the test, even when the test ends without unwinding.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent)
        _exit(127);
      if (output >= 0) {
        dup2(output, 1);
        dup2(output, 2);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (output >= 0)
      close(output);
    if (netns >= 0)
      close(netns);
    if (m_child < 0) {
      whyNot = "cannot start the print server";
      return false;
    }
    return true;
  }

  bool reaped(std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pid_t done = waitpid(m_child, nullptr, WNOHANG);
      if (done == m_child || (done < 0 && errno == ECHILD))
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool answers() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    m_socket.copy(address.sun_path, sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  bool waitUntilAnswering(std::string &whyNot) {
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!answers()) {
      int status = 0;
      if (waitpid(m_child, &status, WNOHANG) == m_child) {
        m_child = -1;
        whyNot = "the print server ended at start-up: " + logTail() + readWhole(m_dir->path() / "log" / "cupsd.out");
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        whyNot = "the print server did not answer in time: " + logTail();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void pointClientsHere() {
    const char *previous = std::getenv("CUPS_SERVER");
    m_previousServer = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
  }

  bool makeQueues(std::string &whyNot) const {
    std::string capture = "capture:" + captureFolder().string();
    const std::vector<std::vector<std::string>> commands = {
        {m_tools.lpadmin, "-h", m_socket, "-p", "Capture", "-v", capture, "-E"},
        {m_tools.lpadmin, "-h", m_socket, "-p", "Capture2", "-v", capture, "-E"},
        {m_tools.lpadmin, "-h", m_socket, "-p", "Failing", "-v", "failing:/", "-o", "printer-error-policy=abort-job",
         "-E"},
        {m_tools.lpadmin, "-h", m_socket, "-d", "Capture"},
    };
    for (const std::vector<std::string> &command : commands) {
      auto [ok, output] = run(command);
      if (!ok) {
        whyNot = "cannot set up the print queues (" + command[4] + "): " + output + logTail();
        return false;
      }
    }
    return true;
  }

  bool finish(bool ok) {
    if (!ok)
      stop();
    return ok;
  }

  static std::string readWhole(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
  }

  // Runs a client tool to its end; whether it succeeded and what it printed.
  static std::pair<bool, std::string> run(const std::vector<std::string> &arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
      return {false, "no pipe"};
    std::vector<std::string> copy = arguments;
    std::vector<char *> argv;
    for (std::string &argument : copy)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      dup2(pipeFds[1], 1);
      dup2(pipeFds[1], 2);
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while (child > 0 && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok, text};
  }

  std::unique_ptr<TempDir> m_dir;
  std::string m_socket;
  std::string m_netns;
  Tools m_tools;
  pid_t m_child = -1;
  std::optional<std::optional<std::string>> m_previousServer;
};

} // namespace testsupport
