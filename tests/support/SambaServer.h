// A private Samba server for one test: its own configuration, password database, state and logs
// in a temporary folder, run through a launcher (a PrivateSystem's, so that it sits in a
// device's network namespace, listens on port 445 there and sees the accounts made there).
// Nothing of the machine's own Samba (its configuration, databases or running servers) is used.
// config() is the main configuration, for MARVANE_SAMBA_CONFIG and smbpasswd; clientConfig() a
// configuration for smbclient that keeps its caches in the folder too.
//
// Needs the Samba server and client installed; start() says why not otherwise.
#pragma once

#include "TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace testsupport {

class SambaServer {
public:
  SambaServer() = default;
  ~SambaServer() { stop(); }
  SambaServer(const SambaServer &) = delete;
  SambaServer &operator=(const SambaServer &) = delete;

  static bool installed(std::string &whyNot) {
    for (const char *program : {"/usr/sbin/smbd", "/usr/bin/smbclient", "/usr/bin/smbpasswd", "/usr/bin/smbcontrol"})
      if (access(program, X_OK) != 0) {
        whyNot = std::string("Samba is not installed (") + program + ")";
        return false;
      }
    return true;
  }

  // launcher: words that run a program where the server belongs; reachable: connects to the
  // server's port from there (true once it answers).
  bool start(const std::vector<std::string> &launcher, const std::function<bool()> &reachable, std::string &whyNot) {
    if (!installed(whyNot))
      return false;
    m_launcher = launcher;
    namespace fs = std::filesystem;
    for (const char *sub : {"private", "lock", "state", "cache", "run", "ncalrpc", "log", "usershares", "client"})
      fs::create_directories(m_dir.path() / sub);
    std::ofstream(config()) << serverConf();
    std::ofstream(clientConfig()) << clientConf();
    std::vector<std::string> arguments = launcher;
    for (const char *word : {"/usr/sbin/smbd", "--foreground", "--debug-stdout", "-s"})
      arguments.push_back(word);
    arguments.push_back(config());
    m_pid = spawn(arguments, (m_dir.path() / "log" / "smbd.out").string());
    if (m_pid <= 0) {
      whyNot = "smbd could not be started";
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reachable()) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        whyNot = "smbd ended at start-up: " + logTail();
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        whyNot = "smbd did not answer in time: " + logTail();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void stop() {
    if (m_pid <= 0)
      return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  std::string config() const { return (m_dir.path() / "smb.conf").string(); }
  std::string clientConfig() const { return (m_dir.path() / "client.conf").string(); }

  // Gives an account of the private system a password in the server's database.
  bool setPassword(const std::string &user, const std::string &password) const {
    std::vector<std::string> arguments = m_launcher;
    for (const std::string &word : {std::string("/usr/bin/smbpasswd"), std::string("-c"), config(),
                                    std::string("-a"), std::string("-s"), user})
      arguments.push_back(word);
    return runWithInput(arguments, password + "\n" + password + "\n") == 0;
  }

  std::string logTail() const {
    std::string text;
    for (const char *name : {"smbd.out", "log.smbd"}) {
      std::ifstream in(m_dir.path() / "log" / name);
      std::stringstream whole;
      whole << in.rdbuf();
      text += whole.str();
    }
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }

  // Runs a program to its end with the text on its standard input; its exit code or -1.
  static int runWithInput(const std::vector<std::string> &arguments, const std::string &input,
                          std::string *output = nullptr, const std::vector<std::string> &environment = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      return -1;
    std::vector<std::string> copy = arguments;
    std::vector<char *> argv;
    for (std::string &word : copy)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char **entry = environ; *entry != nullptr; ++entry)
      variables.push_back(*entry);
    std::vector<char *> envp;
    for (std::string &variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = -1;
    int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc == 0 && !input.empty())
      (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while (rc == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(got));
    close(out[0]);
    if (output)
      *output = text;
    int status = 0;
    if (rc != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status);
  }

  // Whether a TCP connection to the address and port opens from the calling thread's namespace.
  static bool answers(const std::string &address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
    close(fd);
    return ok;
  }

private:
  std::string folder(const char *sub) const { return (m_dir.path() / sub).string(); }

  // Every folder of the server in the test's own; no NetBIOS, printers or user shares.
  std::string serverConf() const {
    return "[global]\n"
           "\tserver role = standalone server\n"
           "\tworkgroup = MARVANETEST\n"
           "\tnetbios name = MARVANEDEVICE\n"
           "\tdisable netbios = yes\n"
           "\tsmb ports = 445\n"
           "\tserver min protocol = SMB2\n"
           "\tmap to guest = never\n"
           "\tpassdb backend = tdbsam:" + folder("private") + "/passdb.tdb\n"
           "\tprivate dir = " + folder("private") + "\n"
           "\tlock directory = " + folder("lock") + "\n"
           "\tstate directory = " + folder("state") + "\n"
           "\tcache directory = " + folder("cache") + "\n"
           "\tpid directory = " + folder("run") + "\n"
           "\tncalrpc dir = " + folder("ncalrpc") + "\n"
           "\tusershare path = " + folder("usershares") + "\n"
           "\tusershare max shares = 0\n"
           "\tlog file = " + folder("log") + "/log.%m\n"
           "\tlog level = 1\n"
           "\tload printers = no\n"
           "\tprinting = bsd\n"
           "\tprintcap name = /dev/null\n"
           "\tdisable spoolss = yes\n";
  }

  std::string clientConf() const {
    return "[global]\n"
           "\tclient min protocol = SMB2\n"
           "\tlock directory = " + folder("client") + "\n"
           "\tstate directory = " + folder("client") + "\n"
           "\tcache directory = " + folder("client") + "\n"
           "\tprivate dir = " + folder("client") + "\n";
  }

  // The server ends with the test, also when the test ends without unwinding.
  static pid_t spawn(const std::vector<std::string> &arguments, const std::string &log) {
    std::vector<std::string> copy = arguments;
    std::vector<char *> argv;
    for (std::string &word : copy)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent)
        _exit(127);
      if (output >= 0) {
        dup2(output, 1);
        dup2(output, 2);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (output >= 0)
      close(output);
    return child;
  }

  TempDir m_dir;
  std::vector<std::string> m_launcher;
  pid_t m_pid = -1;
};

} // namespace testsupport
