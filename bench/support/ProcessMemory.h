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

// The process's resident memory in kB (VmRSS), -1 when it is gone.
inline long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return -1;
}

// One figure of the busy hour: "<what>: 57.8 MB = 103 % of the figure after start (goal at most
// 110 %)".
inline void printShare(const std::string &what, long kb, long startedKb) {
  std::printf("%s: %.1f MB = %.0f %% of the figure after start (goal at most 110 %%)\n", what.c_str(), kb / 1024.0,
              100.0 * kb / startedKb);
  std::fflush(stdout);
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
