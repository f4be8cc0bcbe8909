// Running the test suite's helper programs: regsvr32, and the local-server client under another
// user (from a copy that user can read).
#pragma once

#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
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

// Runs a program (args[0]) with its arguments as uid/gid (the test must run as root), with this
// process's environment and the extra "NAME=value" entries; nullopt when that cannot be done.
inline std::optional<ProgramResult> runAs(uid_t uid, gid_t gid, std::vector<std::string> args,
                                          std::vector<std::string> extra = {}) {
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Built before fork: the child may only make async-signal-safe calls.
  std::vector<char *> envp;
  for (std::string &entry : extra)
    envp.push_back(entry.data());
  for (char **entry = environ; *entry != nullptr; ++entry)
    envp.push_back(*entry);
  envp.push_back(nullptr);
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
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  ProgramResult result;
  result.output = readAll(out[0]);
  close(out[0]);
  result.exitCode = exitCodeOf(pid);
  return result;
}

// A copy of a program of the build and of the build's libraries it loads, in a temporary folder
// every user may read: a caller under another user runs the copy, so it runs also where that
// user cannot enter the checkout (a clone under /root). System libraries are used in place.
class ProgramCopy {
public:
  explicit ProgramCopy(const std::string &program) {
    std::filesystem::path original(program);
    std::filesystem::path copy = m_folder.path() / original.filename();
    std::error_code error;
    if (m_folder.path().empty() || !std::filesystem::copy_file(original, copy, error))
      return;
    for (const std::string &library : buildLibraries(program))
      if (!std::filesystem::copy_file(library, m_folder.path() / std::filesystem::path(library).filename(), error))
        return;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder.path()))
      chmod(entry.path().c_str(), 0755);
    chmod(m_folder.path().c_str(), 0755);
    m_program = copy.string();
  }

  bool ok() const { return !m_program.empty(); }
  const std::string &program() const { return m_program; }
  // The environment entry that makes the copy load the copied libraries.
  std::string libraryPath() const { return "LD_LIBRARY_PATH=" + m_folder.str(); }

private:
  static bool systemLibrary(const std::string &path) {
    for (const char *folder : {"/lib/", "/lib64/", "/usr/"})
      if (path.rfind(folder, 0) == 0)
        return true;
    return false;
  }
  // The libraries the loader finds for the program outside the system's folders.
  static std::vector<std::string> buildLibraries(const std::string &program) {
    std::vector<std::string> libraries;
    ProgramResult listed = run({"/usr/bin/ldd", program});
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
      size_t arrow = line.find(" => /");
      if (arrow == std::string::npos)
        continue;
      std::string path = line.substr(arrow + 4, line.find(" (", arrow) - arrow - 4);
      if (!systemLibrary(path))
        libraries.push_back(path);
    }
    return libraries;
  }

  testsupport::TempDir m_folder;
  std::string m_program;
};

// Runs a copy of a program of the build (ProgramCopy) with its arguments as uid/gid.
inline std::optional<ProgramResult> runCopyAs(uid_t uid, gid_t gid, const std::string &program,
                                              std::vector<std::string> arguments = {}) {
  ProgramCopy copy(program);
  if (!copy.ok())
    return std::nullopt;
  arguments.insert(arguments.begin(), copy.program());
  return runAs(uid, gid, arguments, {copy.libraryPath()});
}

} // namespace comtest
