// Namespace tests run side by side, as the suite runs them: each makes namespaces, links and
// addresses of its own, so two started at the same moment on a busy machine both pass. The
// copies here are real namespace tests of the suite, two of each started at once while every
// core is kept busy.
#include "NetnsBridge.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One copy of a test program running one case, its output kept in a file.
class Copy {
public:
  Copy(const std::string &program, const std::string &filter, const std::filesystem::path &output)
      : m_output(output) {
    std::vector<std::string> arguments = {program, "--gtest_filter=" + filter};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Copy() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Copy(const Copy &) = delete;
  Copy &operator=(const Copy &) = delete;

  // Waits until the copy ends (at most until the deadline); true when it passed its case.
  bool passed(Clock::time_point deadline) {
    int status = 0;
    while (m_pid > 0 && !m_ended && Clock::now() < deadline) {
      pid_t ended = waitpid(m_pid, &status, WNOHANG);
      if (ended == m_pid) {
        m_ended = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string text = output();
    return m_ended && m_exitCode == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos &&
           text.find("[  SKIPPED ]") == std::string::npos;
  }
  std::string output() const {
    std::ifstream file(m_output);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

private:
  std::filesystem::path m_output;
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_exitCode = -1;
};

// Every core busy for as long as it lives.
class Load {
public:
  Load() {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
      m_threads.emplace_back([this] {
        while (!m_stop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Load() {
    m_stop = true;
    for (std::thread &thread : m_threads)
      thread.join();
  }

private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

TEST(NetnsTogether, TwoCopiesOfEachNamespaceTestStartedAtOnceUnderLoadAllPass) {
  testsupport::NetnsBridge probe(1);
  if (!probe.ok())
    GTEST_SKIP() << probe.why();
  // Devices on one bridge with the same addresses in every copy, and one namespace whose links
  // have the same names and addresses in every copy.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {NETNS_SESSION_PROGRAM, "Devices.TwoDevicesAnnouncingAtOnceConnectExactlyOnce"},
      {NETNS_ADAPTER_PROGRAM, "IpHelperInNamespace.AdaptersHoldExactlyTheLinksAddressesAndRoutes"},
  };
  testsupport::TempDir folder;
  Load load;
  std::vector<std::unique_ptr<Copy>> copies;
  for (int round = 0; round < 2; ++round)
    for (const auto &[program, filter] : cases)
      copies.push_back(std::make_unique<Copy>(program, filter,
                                              folder.path() / ("copy" + std::to_string(copies.size()) + ".txt")));
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(240);
  for (size_t i = 0; i < copies.size(); ++i)
    EXPECT_TRUE(copies[i]->passed(deadline)) << cases[i % cases.size()].second << ":\n" << copies[i]->output();
}

} // namespace
