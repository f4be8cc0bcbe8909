// A program's memory as the busy-hour benchmarks watch it from outside: its resident size, and
// heaptrack attached to it on request (MARVANE_BENCH_HEAPTRACK=<file>). Header only.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

// heaptrack attached to one process until stopped, when MARVANE_BENCH_HEAPTRACK names a file.
class HeapRecording {
public:
  explicit HeapRecording(pid_t pid) {
    const char *file = std::getenv("MARVANE_BENCH_HEAPTRACK");
    if (file == nullptr || *file == 0)
      return;
    const std::string target = std::to_string(pid);
    m_recorder = fork();
    if (m_recorder == 0) {
      execlp("heaptrack", "heaptrack", "-o", file, "-p", target.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    // heaptrack injects itself through the debugger: allocations count from when it is in.
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  // heaptrack ends its recording when the process it watches ends.
  void waitForEnd() {
    if (m_recorder > 0)
      waitpid(m_recorder, nullptr, 0);
    m_recorder = -1;
  }
  ~HeapRecording() {
    if (m_recorder <= 0)
      return;
    kill(m_recorder, SIGINT);
    waitpid(m_recorder, nullptr, 0);
  }
  HeapRecording(const HeapRecording &) = delete;
  HeapRecording &operator=(const HeapRecording &) = delete;

private:
  pid_t m_recorder = -1;
};

} // namespace benchsupport
