// A network namespace of the test's own with three links of known addresses:
//   mvA  veth, 10.213.7.2/24, MAC 02:00:0a:d5:07:02, default route via 10.213.7.1
//   mvB  veth peer, two addresses 10.213.9.2/24 and 10.213.9.3/24
//   mvC  veth, 10.213.8.2/24, no route
//   mvD  veth peer of mvC, no address
// The namespace is made with the ip tool and removed again; the machine's own links are
// never touched. Code runs inside it on a thread that joins it (runInside).
#pragma once

#include "KernelFeature.h"
#include "LinkRunning.h"
#include "win32_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace netcfgtest {

inline std::string ipTool() {
  for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0)
      return path;
  return std::string();
}

inline bool runTool(std::vector<std::string> argv) {
  pid_t pid = -1;
  if (win32::spawnProcess(argv, {}, pid) != ERROR_SUCCESS)
    return false;
  int exitCode = -1;
  return win32::waitForProcess(pid, 10000, -1, nullptr, -1, "", &exitCode) == win32::WaitOutcome::Ended &&
         exitCode == 0;
}

class NetnsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_ip = ipTool();
    if (geteuid() != 0 || m_ip.empty())
      MARVANE_KERNEL_SKIP("network namespace tests need root and the ip tool");
    m_name = "mvnetcfg-" + std::to_string(getpid());
    runTool({m_ip, "netns", "del", m_name});
    if (!ip({"netns", "add", m_name}) || !namespaceFd().has_value())
      MARVANE_KERNEL_SKIP("ip netns add is not allowed here");
    m_made = true;
    const std::vector<std::vector<std::string>> steps = {
        {"link", "add", "mvA", "type", "veth", "peer", "name", "mvB"},
        {"link", "set", "mvA", "address", "02:00:0a:d5:07:02"},
        {"link", "add", "mvC", "type", "veth", "peer", "name", "mvD"},
        {"addr", "add", "10.213.7.2/24", "dev", "mvA"},
        {"addr", "add", "10.213.9.2/24", "dev", "mvB"},
        {"addr", "add", "10.213.9.3/24", "dev", "mvB"},
        {"addr", "add", "10.213.8.2/24", "dev", "mvC"},
        {"link", "set", "mvA", "up"},
        {"link", "set", "mvB", "up"},
        {"link", "set", "mvC", "up"},
        {"link", "set", "mvD", "up"},
        {"route", "add", "default", "via", "10.213.7.1", "dev", "mvA"},
    };
    for (const auto &step : steps) {
      std::vector<std::string> args = {"-n", m_name};
      args.insert(args.end(), step.begin(), step.end());
      ASSERT_TRUE(ip(args)) << "ip " << step[0] << " " << step[1] << " failed";
    }
    // The ip tool returns before a new route is visible to every reader on some kernels.
    usleep(50 * 1000);
    for (const char *link : {"mvA", "mvB", "mvC", "mvD"})
      ASSERT_TRUE(waitForRunning(link, true)) << link << " did not come up";
  }
  void TearDown() override {
    if (m_made)
      ip({"netns", "del", m_name});
  }

  // Runs work on a thread that has joined the namespace.
  void runInside(const std::function<void()> &work) {
    auto fd = namespaceFd();
    ASSERT_TRUE(fd.has_value());
    bool joined = false;
    std::thread inside([&] {
      joined = setns(*fd, CLONE_NEWNET) == 0;
      if (joined)
        work();
    });
    inside.join();
    close(*fd);
    ASSERT_TRUE(joined);
  }

  // Waits until the link is running (up with its carrier) or not. The kernel changes that
  // state a moment after the link or its peer changed, later on a busy machine. False when it
  // did not change within 20 s.
  bool waitForRunning(const std::string &link, bool running) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool now = !running;
    while (true) {
      runInside([&] { now = testsupport::linkIsRunning(link); });
      if (now == running || std::chrono::steady_clock::now() >= end)
        return now == running;
      std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the kernel sends no word of it
    }
  }

private:

  bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), m_ip);
    return runTool(args);
  }
  std::optional<int> namespaceFd() const {
    for (const char *folder : {"/run/netns/", "/var/run/netns/"}) {
      int fd = open((folder + m_name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0)
        return fd;
    }
    return std::nullopt;
  }

  std::string m_ip;
  std::string m_name;
  bool m_made = false;
};

} // namespace netcfgtest
