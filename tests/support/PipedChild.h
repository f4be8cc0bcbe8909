// A program the test starts, with its standard input and output as pipes: commands written a
// line at a time, answers read a line at a time within a limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace testsupport {

constexpr auto kChildLimit = std::chrono::seconds(20);

// The path of a program on PATH, empty when there is none.
inline std::string findProgram(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return std::string();
}

// A started program with its standard input and output as pipes (-1 where not wanted).
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  ~Child() { stop(); }
  bool start(const std::vector<std::string> &args, const std::vector<std::string> &env, bool pipes, int extraFd = -1) {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (pipes && (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)) return false;
    std::vector<std::string> a = args, e = env;
    std::vector<char *> argv, envp;
    for (std::string &s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string &s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (pipes) {
      posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
      posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    }
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, 3);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    bool ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (pipes) {
      close(inPipe[0]);
      close(outPipe[1]);
      in = inPipe[1];
      out = outPipe[0];
    }
    if (!ok) pid = -1;
    return ok;
  }
  // A line of output, empty when none came in time.
  std::string line() {
    std::string text;
    auto until = std::chrono::steady_clock::now() + kChildLimit;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out, &c, 1) != 1) return text;
      if (c == '\n') return text;
      text += c;
    }
    return text;
  }
  std::string ask(const std::string &command) {
    std::string text = command + "\n";
    if (write(in, text.data(), text.size()) != ssize_t(text.size())) return std::string();
    return line();
  }
  int wait() {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void stop() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    in = out = -1;
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

} // namespace testsupport
