// What the benchmarks that watch a program from outside share: their settings from the
// environment, the program's memory, the load, and recording tools (perf, heaptrack) run beside
// them on request. Header only.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace benchsupport {

// A whole number from the environment; the fallback when unset or not above 0.
inline int setting(const char *name, int fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A figure of the process's /proc status in kB ("VmRSS", "RssAnon"), -1 when it is gone.
inline long statusKb(pid_t pid, const std::string &field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// The process's resident memory in kB, -1 when it is gone.
inline long residentKb(pid_t pid) { return statusKb(pid, "VmRSS"); }
// Its anonymous part (the heap and the stacks, not the pages of its files).
inline long anonymousKb(pid_t pid) { return statusKb(pid, "RssAnon"); }

// One figure of the busy hour: "<what>: 57.8 MB = 103 % of the figure after start (goal at most
// 110 %)", with the anonymous part (the heap, not the pages of the program's files) when given.
inline void printShare(const std::string &what, long kb, long startedKb, long anonymousKb = -1) {
  std::printf("%s: %.1f MB = %.0f %% of the figure after start (goal at most 110 %%)", what.c_str(), kb / 1024.0,
              100.0 * kb / startedKb);
  if (anonymousKb >= 0)
    std::printf("; anonymous %.1f MB", anonymousKb / 1024.0);
  std::printf("\n");
  std::fflush(stdout);
}

// The machine's load average over the last minute.
inline double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// Time all the process's threads ran, in seconds, to the nanosecond (the scheduler's own
// count): idle figures are too small for /proc's clock ticks.
inline double runSeconds(pid_t pid) {
  unsigned long long total = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (in >> ran)
      total += ran;
  }
  return double(total) / 1e9;
}

// Times any thread of the process went to sleep and was woken (voluntary context switches).
inline long long wakeUps(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::atoll(line.c_str() + 24);
  }
  return total;
}

// A process that only wakes `perSecond` times a second, evenly spaced, and does nothing else:
// what any program pays for waking that often.
class WakeOnly {
public:
  explicit WakeOnly(double perSecond) {
    const long step = long(1e9 / std::max(0.1, perSecond));
    m_pid = fork();
    if (m_pid != 0)
      return;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
      next.tv_sec += step / 1000000000L;
      next.tv_nsec += step % 1000000000L;
      while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  }
  ~WakeOnly() {
    if (m_pid <= 0)
      return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  WakeOnly(const WakeOnly &) = delete;
  WakeOnly &operator=(const WakeOnly &) = delete;
  pid_t pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
};

// A recording tool run beside the benchmark until it is stopped (SIGINT) or the process it
// watches ends; none for the empty command line. `settle`: how long it takes to begin recording.
class ToolRecording {
public:
  ToolRecording() = default;
  ToolRecording(const std::vector<std::string> &arguments, std::chrono::seconds settle) {
    m_recorder = fork();
    if (m_recorder == 0) {
      std::vector<char *> argv;
      for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    std::this_thread::sleep_for(settle);
  }
  ToolRecording(ToolRecording &&other) noexcept : m_recorder(std::exchange(other.m_recorder, -1)) {}
  ToolRecording &operator=(ToolRecording &&other) noexcept {
    std::swap(m_recorder, other.m_recorder);
    return *this;
  }
  ToolRecording(const ToolRecording &) = delete;
  ToolRecording &operator=(const ToolRecording &) = delete;
  ~ToolRecording() { stop(); }

  // Ends the recording (the tool writes what it has).
  void stop() {
    if (m_recorder <= 0)
      return;
    kill(m_recorder, SIGINT);
    waitpid(m_recorder, nullptr, 0);
    m_recorder = -1;
  }

  // Waits for the tool's end (heaptrack ends with the process it watches).
  void waitForEnd() {
    if (m_recorder > 0)
      waitpid(m_recorder, nullptr, 0);
    m_recorder = -1;
  }

private:
  pid_t m_recorder = -1;
};

// heaptrack attached to the process when MARVANE_BENCH_HEAPTRACK names a file; it injects itself
// through the debugger, and allocations count from when it is in.
inline ToolRecording recordHeap(pid_t pid) {
  const char *file = std::getenv("MARVANE_BENCH_HEAPTRACK");
  if (file == nullptr || *file == 0)
    return {};
  return ToolRecording({"heaptrack", "-o", file, "-p", std::to_string(pid)}, std::chrono::seconds(5));
}

} // namespace benchsupport
