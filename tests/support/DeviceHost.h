// A device of a multi-device test: one device host process (tests/support/devicehost) with
// its own install folder (a copy of the host and its libraries, and the security provider
// when the test asks for it), its own MARVANE_HOME, and optionally its own network
// namespace. The test writes commands to it and reads its answer and event lines.
//
// Waits are bounded: a line that does not come within the wait limit fails the test that
// waited for it; no test measures how long anything took.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TempDir.h"

extern char **environ;

namespace testsupport {

class DeviceHost {
public:
  static constexpr std::chrono::seconds WAIT_LIMIT{20};

  struct Options {
    std::string netns;       // empty: the test's own namespace
    bool withProvider = false;
    std::string program;     // the host program to copy
    std::vector<std::string> libraries;
    std::string provider;    // the test provider library
    std::string providerName;
    // Files written into the install folder beside the program: {name, contents}.
    std::vector<std::pair<std::string, std::string>> installFiles;
    // The name the program is copied under.
    std::string programName = "vren_device_host";
    // Every library (*.so) of this folder is linked into the install folder (the program
    // itself is copied: the install folder is the real program's folder). Security provider
    // libraries ("NEB_SEC_*") only with withProvider.
    std::string linkLibrariesOf;
    // More environment entries ("NAME=value").
    std::vector<std::string> environment;
    // Arguments after the program.
    std::vector<std::string> arguments;
    // A folder below the install folder that holds the program and its libraries ("Program
    // Files" with its blank); empty: the install folder itself.
    std::string installBelow;
    // A home shared with another device host (copies of one program on one device); empty:
    // the host's own.
    std::string sharedHome;
    // The program folder of another device host, whose program this one runs (a second copy of
    // one installation): nothing is copied or linked. Empty: an install folder of its own.
    std::string sharedInstall;
    // Links in the install folder beside the program: {name, target} (the scheme's pictures).
    std::vector<std::pair<std::string, std::string>> installLinks;
    // COM server libraries of the install folder registered into the device's hive before the
    // program starts, as the installer does: `registrar` is the regsvr32 program.
    std::string registrar;
    std::vector<std::string> servers;
    // Libraries of `linkLibrariesOf` left out of the install folder (a broken install).
    std::vector<std::string> leftOut;
    // Programs of the install folder run to their end before the program starts (an installer's
    // step): their arguments, the first naming the program, and environment entries more.
    struct Command {
      std::vector<std::string> arguments;
      std::vector<std::string> environment;
    };
    std::vector<Command> runFirst;
    // The process runs in a process group of its own, which a test that stops it (SIGSTOP)
    // needs: when the test's group loses its last link to the session while a member is stopped
    // (the shell or tool that started the run in the background ended first), the kernel sends
    // every member SIGHUP and then SIGCONT, and the stopped device ends. A group of its own
    // keeps that link through the test, its parent, for as long as the test runs.
    bool ownProcessGroup = false;
  };

  explicit DeviceHost(const Options &options) : m_options(options) {
    if (options.sharedInstall.empty())
      makeInstallFolder(options);
    else
      m_programFolder = options.sharedInstall;
    for (const std::string &server : options.servers)
      m_registered = registerServer(server) && m_registered;
    for (const Options::Command &command : options.runFirst) m_ranFirst = run(command) == 0 && m_ranFirst;
    start();
  }
  ~DeviceHost() { stop(); }
  DeviceHost(const DeviceHost &) = delete;
  DeviceHost &operator=(const DeviceHost &) = delete;

private:
  void makeInstallFolder(const Options &options) {
    namespace fs = std::filesystem;
    if (!options.installBelow.empty()) {
      m_programFolder = m_install.path() / options.installBelow;
      fs::create_directories(m_programFolder);
    }
    fs::path program = programFolder() / options.programName;
    fs::copy_file(options.program, program);
    for (const std::string &library : options.libraries)
      fs::copy_file(library, programFolder() / fs::path(library).filename());
    if (!options.linkLibrariesOf.empty())
      for (const auto &entry : fs::directory_iterator(options.linkLibrariesOf)) {
        std::string name = entry.path().filename().string();
        bool library = name.size() > 3 && name.find(".so") != std::string::npos;
        if (!library || (!options.withProvider && name.rfind("NEB_SEC_", 0) == 0) || fs::exists(programFolder() / name) ||
            std::find(options.leftOut.begin(), options.leftOut.end(), name) != options.leftOut.end())
          continue;
        // The base library finds the install folder through its own real path: it is copied.
        if (name.rfind("liblumcore.", 0) == 0)
          fs::copy_file(entry.path(), programFolder() / name);
        else
          fs::create_symlink(entry.path(), programFolder() / name);
      }
    if (options.withProvider) {
      fs::remove(programFolder() / options.providerName);
      fs::copy_file(options.provider, programFolder() / options.providerName);
      chmod((programFolder() / options.providerName).c_str(), 0755);
    }
    for (const auto &file : options.installFiles)
      std::ofstream(programFolder() / file.first, std::ios::binary) << file.second;
    for (const auto &link : options.installLinks)
      fs::create_symlink(link.second, programFolder() / link.first);
  }

public:
  // Starts the process again with the same home (the same stored UID and preferences).
  void start() {
    std::string program = (programFolder() / m_options.programName).string();
    std::vector<std::string> arguments;
    if (!m_options.netns.empty())
      arguments = {"ip", "netns", "exec", m_options.netns};
    arguments.push_back(program);
    arguments.insert(arguments.end(), m_options.arguments.begin(), m_options.arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environment = deviceEnvironment();
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    // A host that has ended must make a later command fail, not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string errFile = (m_home / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (m_options.ownProcessGroup) {
      posix_spawnattr_setpgroup(&attributes, 0);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    if (posix_spawnp(&m_child, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
      m_child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
    m_reader = std::thread([this] { readLines(); });
  }

  // "quit", then wait for the process; a process that does not end is killed.
  void stop() {
    if (m_child <= 0)
      return;
    send("quit");
    // A clean end (services stopped, the sanitizers' leak check) takes seconds on a busy machine.
    bool ended = waitFor([](const std::string &line) { return line == "bye"; }, std::chrono::seconds(30));
    if (!ended)
      kill(m_child, SIGKILL);
    finish();
  }

  // The device's process (benchmarks read its memory and processor time).
  pid_t pid() const { return m_child; }

  // Ends the device at once, as a crash would.
  void killNow() {
    if (m_child <= 0)
      return;
    kill(m_child, SIGKILL);
    finish();
  }

  void send(const std::string &line) {
    std::string text = line + "\n";
    if (m_input >= 0 && write(m_input, text.data(), text.size()) < 0) {
      // The process is gone; the waits below report what is missing.
    }
  }

  // Sends a command and returns the first new line that begins with answer ("" when none came).
  std::string command(const std::string &line, const std::string &answer) {
    size_t from = lineCount();
    send(line);
    std::string found;
    waitFor(
        [&](const std::string &candidate) {
          if (candidate.rfind(answer, 0) != 0)
            return false;
          found = candidate;
          return true;
        },
        WAIT_LIMIT, from);
    return found;
  }

  // True once a line (from index from on) satisfies the test, which is called under this
  // object's lock and must not call it.
  bool waitFor(const std::function<bool(const std::string &)> &test,
               std::chrono::steady_clock::duration limit = WAIT_LIMIT, size_t from = 0) {
    std::unique_lock<std::mutex> guard(m_lock);
    size_t checked = from;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (; checked < m_lines.size(); ++checked)
        if (test(m_lines[checked]))
          return true;
      if (m_ended || m_changed.wait_until(guard, deadline) == std::cv_status::timeout)
        break;
    }
    for (; checked < m_lines.size(); ++checked)
      if (test(m_lines[checked]))
        return true;
    return false;
  }

  // True once test (which may ask this object anything) holds; checked again after every
  // new line and at least every 50 ms, until the limit.
  bool until(const std::function<bool()> &test, std::chrono::steady_clock::duration limit = WAIT_LIMIT) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (test())
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::unique_lock<std::mutex> guard(m_lock);
      m_changed.wait_for(guard, std::chrono::milliseconds(50));
    }
  }

  bool waitForLine(const std::string &line, std::chrono::steady_clock::duration limit = WAIT_LIMIT) {
    return waitFor([&](const std::string &candidate) { return candidate == line; }, limit);
  }

  // The lines the device answers a line with, up to the line `last` (not included); none when
  // `last` never comes.
  std::vector<std::string> answerLines(const std::string &line, const std::string &last) {
    const size_t from = lineCount();
    send(line);
    std::vector<std::string> out;
    if (!waitFor([&](const std::string &candidate) { return candidate == last; }, WAIT_LIMIT, from))
      return out;
    const std::vector<std::string> all = lines();
    for (size_t i = from; i < all.size() && all[i] != last; ++i)
      out.push_back(all[i]);
    return out;
  }

  size_t count(const std::string &prefix) {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    for (const std::string &line : m_lines)
      n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  size_t lineCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines.size();
  }
  std::string transcript() {
    std::string text;
    for (const std::string &line : lines())
      text += line + "\n";
    return text;
  }

  // The lines of a text another process may still be writing: a last line whose end has not
  // come yet is left out.
  static std::vector<std::string> completeLines(std::string text) {
    text.erase(text.find_last_of('\n') + 1);
    return split(text, '\n');
  }
  // The parts of a text between separators: words of an answer, or a "|"-separated list of
  // libraries as the build passes it.
  static std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
      parts.push_back(part);
    return parts;
  }

  // The value after "key=" in a line.
  static std::string field(const std::string &line, const std::string &key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos)
      return "";
    size_t start = at + key.size() + 1;
    size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  const std::filesystem::path &home() const { return m_home.path(); }
  // The folder of the program and its libraries.
  std::filesystem::path programFolder() const {
    return m_programFolder.empty() ? m_install.path() : m_programFolder;
  }
  // The device's MARVANE_HOME (the shared one when the options name it).
  std::string homeFolder() const { return m_options.sharedHome.empty() ? m_home.str() : m_options.sharedHome; }
  // Signals the process (the session's end).
  void signal(int number) {
    if (m_child > 0)
      kill(m_child, number);
  }
  // Stops the process and returns once every one of its threads has stopped: a stop signal
  // reaches the threads one by one, and those not yet stopped go on working meanwhile.
  bool stopAllThreads(std::chrono::steady_clock::duration limit = WAIT_LIMIT) {
    if (m_child <= 0)
      return false;
    kill(m_child, SIGSTOP);
    const std::filesystem::path tasks = "/proc/" + std::to_string(m_child) + "/task";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (everyThreadStopped(tasks))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Waits for the process to end by itself; false when it did not within the limit.
  bool waitForExit(std::chrono::steady_clock::duration limit = WAIT_LIMIT) {
    if (m_child <= 0)
      return true;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(m_child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::unique_lock<std::mutex> guard(m_lock);
      m_changed.wait_for(guard, std::chrono::milliseconds(50));
    }
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_child = 0;
    finish();
    return true;
  }
  // How the last run ended: its exit code, or 128 + the signal (-1 while it runs). A
  // sanitizer that found a fault ends the process with an abort.
  int exitCode() const { return m_exitCode; }
  std::string errors() const {
    std::ifstream in(m_home / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Whether every library named in `servers` was registered.
  bool registered() const { return m_registered; }
  // Whether every command of `runFirst` ended with 0.
  bool ranFirst() const { return m_ranFirst; }

  // Runs a program of the install folder in the device's environment (and the command's entries
  // more) to its end: its exit code, or -1 when it did not start or ended by a signal.
  int run(const Options::Command &command) const {
    std::vector<std::string> arguments = command.arguments;
    arguments[0] = (programFolder() / arguments[0]).string();
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = deviceEnvironment();
    for (const std::string &entry : command.environment) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(environment, [&](const std::string &e) { return e.rfind(name, 0) == 0; });
      environment.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    int status = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    while (waitpid(child, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  bool registerServer(const std::string &library) {
    std::vector<std::string> arguments = {m_options.registrar, "/s", (programFolder() / library).string()};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = deviceEnvironment();
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    int status = 0;
    return posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 &&
           waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The device's own places, then the test's entries, each replacing one of the same name.
  std::vector<std::string> deviceEnvironment() const {
    std::vector<std::string> environment = environmentFor(homeFolder());
    for (const std::string &entry : m_options.environment) {
      std::string name = entry.substr(0, entry.find('=') + 1);
      environment.erase(std::remove_if(environment.begin(), environment.end(),
                                       [&](const std::string &e) { return e.rfind(name, 0) == 0; }),
                        environment.end());
      environment.push_back(entry);
    }
    return environment;
  }

  static std::vector<std::string> environmentFor(const std::string &home) {
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('='));
      if (name == "HOME" || name == "MARVANE_HOME" || name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME" ||
          name == "XDG_DOCUMENTS_DIR" || name == "MARVANE_MACHINE_DIR" || name == "TMPDIR")
        continue;
      environment.push_back(text);
    }
    // The device is its own user: per-user files of other programs (print options) stay in it.
    environment.push_back("HOME=" + home);
    environment.push_back("MARVANE_HOME=" + home);
    environment.push_back("XDG_CONFIG_HOME=" + home + "/config");
    environment.push_back("XDG_DATA_HOME=" + home + "/AppData");
    environment.push_back("XDG_DOCUMENTS_DIR=" + home + "/Documents");
    environment.push_back("TMPDIR=" + home);
    return environment;
  }

  void readLines() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      ssize_t got = read(m_output, buffer, sizeof(buffer));
      if (got <= 0)
        break;
      pending.append(buffer, static_cast<size_t>(got));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
        m_changed.notify_all();
      }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }

  void finish() {
    int status = 0;
    if (m_child > 0) {
      waitpid(m_child, &status, 0);
      m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    m_child = -1;
    if (m_input >= 0)
      close(m_input);
    m_input = -1;
    if (m_reader.joinable())
      m_reader.join();
    if (m_output >= 0)
      close(m_output);
    m_output = -1;
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = false;
  }

  Options m_options;
  TempDir m_install;
  std::filesystem::path m_programFolder;
  TempDir m_home;
  bool m_ranFirst = true;
  // True when each thread listed under /proc/<pid>/task is in the stopped state.
  static bool everyThreadStopped(const std::filesystem::path &tasks) {
    std::error_code error;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const size_t name = line.rfind(')');
      if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'T')
        return false;
      any = true;
    }
    return any && !error;
  }

  pid_t m_child = -1;
  int m_input = -1;
  int m_output = -1;
  std::thread m_reader;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_ended = false;
  int m_exitCode = -1;
  bool m_registered = true;
};

} // namespace testsupport
