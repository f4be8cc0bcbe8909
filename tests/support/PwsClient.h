// A client of the privileged network service that stays: pws_test_client run with "hold" in a
// process of its own (this process's environment, so DBUS_SYSTEM_BUS_ADDRESS names the bus). It
// makes its first calls, then takes one call line at a time; every answer is one line.
//
//   testsupport::PwsClient a(PWS_TEST_CLIENT_PATH, {"createRMU"});
//   a.firstLine();                      // "open=0x00000000 call=0x00000000"
//   a.call("getRMUCredentials");        // " call=0x00000000 out=<user>|<password>"
//   a.finish();                         // lets go of the service and waits for the process
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace testsupport {

class PwsClient {
public:
  // launcher: words run before the program (such as "ip netns exec <name>"); environment:
  // "NAME=value" entries that replace this process's.
  PwsClient(const std::string &program, std::vector<std::string> calls, std::vector<std::string> launcher = {},
            const std::vector<std::string> &environment = {}) {
    std::vector<std::string> args = launcher;
    for (const char *word : {program.c_str(), "proxy", "hold"})
      args.push_back(word);
    args.insert(args.end(), calls.begin(), calls.end());
    std::vector<std::string> variables = environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      bool replaced = false;
      for (const std::string &mine : environment)
        replaced = replaced || mine.substr(0, mine.find('=') + 1) == text.substr(0, text.find('=') + 1);
      if (!replaced)
        variables.push_back(text);
    }
    std::vector<char *> envp;
    for (std::string &variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    // Close-on-exec: a later client must not hold this one's standard input open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      return;
    std::vector<char *> argv;
    for (std::string &arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~PwsClient() {
    finish();
    if (m_out >= 0)
      close(m_out);
  }
  PwsClient(const PwsClient &) = delete;
  PwsClient &operator=(const PwsClient &) = delete;

  pid_t pid() const { return m_pid; }
  // The answer to the first calls (empty when none came within the wait limit).
  std::string firstLine() { return readLine(); }
  std::string call(const std::string &line) {
    std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != ssize_t(text.size()))
      return std::string();
    return readLine();
  }
  // Sends a call line without waiting for its answer (events may come first: read on with
  // nextLine()).
  bool send(const std::string &line) {
    std::string text = line + "\n";
    return m_in >= 0 && write(m_in, text.data(), text.size()) == ssize_t(text.size());
  }
  // The next line the client printed, an answer or an event (empty after the wait limit).
  std::string nextLine() { return readLine(); }
  // Ends standard input: the client releases the service and ends; waits for it.
  void finish() {
    if (m_in >= 0)
      close(m_in);
    m_in = -1;
    reap();
  }
  // Kills the client without letting it release anything.
  void kill() {
    if (m_pid > 0)
      ::kill(m_pid, SIGKILL);
    finish();
  }

private:
  void reap() {
    if (m_pid > 0)
      waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  std::string readLine() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_out >= 0) {
      size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      struct pollfd ready = {m_out, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
        return std::string();
      char chunk[512];
      ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0)
        return std::string();
      m_buffer.append(chunk, size_t(got));
    }
    return std::string();
  }

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};

} // namespace testsupport
