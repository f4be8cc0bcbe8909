// Running the test suite's helper programs: regsvr32, and the local-server client under another user.
#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <grp.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

extern char **environ;

namespace comtest {

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

inline std::string readAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, size_t(got));
  return text;
}

inline int exitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with this process's environment and collects what it prints.
inline ProgramResult run(const std::vector<std::string> &args) {
  ProgramResult result;
  int out[2];
  if (pipe(out) != 0)
    return result;
  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc == 0) {
    result.output = readAll(out[0]);
    result.exitCode = exitCodeOf(pid);
  }
  close(out[0]);
  return result;
}

// Runs a program (args[0]) with its arguments as uid/gid (the test must run as root);
// nullopt when that cannot be done.
inline std::optional<ProgramResult> runAs(uid_t uid, gid_t gid, std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0)
    return std::nullopt;
  pid_t pid = fork();
  if (pid < 0)
    return std::nullopt;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test has threads.
    dup2(out[1], 1);
    close(out[0]);
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(126);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  close(out[1]);
  ProgramResult result;
  result.output = readAll(out[0]);
  close(out[0]);
  result.exitCode = exitCodeOf(pid);
  return result;
}

// Whether uid/gid can run the program and load the build's libraries: a checkout that
// user cannot enter (a clone under /root) cannot be tested this way. Needs root.
inline bool reachableBy(uid_t uid, gid_t gid, const std::string &program) {
  std::string libraries = ".";
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&GetTickCount), &info) != 0 && info.dli_fname != nullptr) {
    libraries = info.dli_fname;
    libraries = libraries.substr(0, libraries.rfind('/'));
  }
  pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(1);
    _exit(access(program.c_str(), X_OK) == 0 && access(libraries.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::optional<ProgramResult> runAs(uid_t uid, gid_t gid, const std::string &program) {
  return runAs(uid, gid, std::vector<std::string>{program});
}

} // namespace comtest
