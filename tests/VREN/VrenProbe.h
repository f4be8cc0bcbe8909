// Runs the middleware in a process of its own: a temporary install folder holds a copy of
// the probe program and its libraries, and the security provider only when the test asks
// for it. Each run prints "name=value" lines, gathered here.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"

// Gives tests a way to run the probe program as a child process and read what it reported.
// InstallFolder lays out the program's folder once, and addProvider may put the provider beside it
// before a run. Each run spawns the program with the steps as its arguments, waits for it to end
// and returns a ProbeRun. The folder outlives the single run, so files left in it are still there
// for the next one.
extern char **environ;

namespace vrentest {

struct ProbeRun {
  // Stays at -1 when the program could not be spawned, which no exited or killed child can
  // produce.
  int exitCode = -1;
  std::map<std::string, std::string> values;
  std::string out;
  std::string err;

  // An absent name gives "<missing>", so a test can tell it from a name printed with an empty
  // value.
  std::string operator[](const std::string &name) const {
    auto found = values.find(name);
    return found == values.end() ? std::string("<missing>") : found->second;
  }
  size_t countInErr(const std::string &text) const {
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
      ++count;
    return count;
  }
};

inline std::string readAll(const std::filesystem::path &file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstallFolder {
public:
  InstallFolder() {
    namespace fs = std::filesystem;
    fs::copy_file(VREN_TEST_PROBE, m_dir / "vren_probe");
    for (const char *library : {VREN_TEST_CORE_LIB, VREN_TEST_LUM_LIB, VREN_TEST_WIN32_LIB})
      fs::copy_file(library, m_dir / fs::path(library).filename());
  }

  const std::filesystem::path &path() const { return m_dir.path(); }
  std::filesystem::path providerPath() const { return m_dir / VREN_TEST_PROVIDER_NAME; }

  // The test provider under the name the middleware looks for.
  void addProvider(mode_t mode = 0755) {
    std::filesystem::copy_file(VREN_TEST_PROVIDER, providerPath());
    chmod(providerPath().c_str(), mode);
  }

  ProbeRun run(const std::vector<std::string> &steps) const {
    testsupport::TempDir output;
    std::string program = (m_dir / "vren_probe").string();
    // posix_spawn wants mutable pointers. They point into program and steps, which both outlive
    // the call.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &step : steps)
      argv.push_back(const_cast<char *>(step.c_str()));
    argv.push_back(nullptr);

    std::string outFile = (output / "out").string(), errFile = (output / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files, not pipes, so a child that prints a lot cannot block while the parent
    // sits in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProbeRun result;
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(child, &status, 0);
      // A child ended by a signal gives 128 plus the signal number, as shells do: signal 11
      // becomes 139.
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readAll(outFile);
    result.err = readAll(errFile);
    std::stringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the last equals sign, so "a=b=c" is stored as "a=b" with value "c". A name
      // printed twice keeps its later value.
      size_t equals = line.rfind('=');
      if (equals != std::string::npos)
        result.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
  }

private:
  testsupport::TempDir m_dir;
};

} // namespace vrentest
