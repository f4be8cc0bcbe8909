// N network namespaces joined by one bridge, made and removed by the test itself. The bridge
// lives in a hub namespace of its own and each device namespace reaches it through a veth
// pair, so nothing is added to the machine's own namespace: its interfaces, addresses and
// routes stay as they were. Each device namespace has loopback, one interface "eth0" with an
// address of the private test range 10.77.0.0/24 and a default route over it (broadcast and
// multicast leave through it). Where namespaces cannot be made (no privilege), available()
// says why, and tests skip.
#pragma once

#include "LinkRunning.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace testsupport {

class NetnsBridge {
public:
  // Runs a program quietly; true when it ended with 0.
  static bool run(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    bool ok = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (ok && waitpid(child, &status, 0) < 0)
      ok = false;
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // What a program prints on standard output and error together (the program must end by
  // itself).
  static std::string output(const std::vector<std::string> &arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
      return std::string();
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t child = 0;
    bool ok = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while (ok && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(got));
    close(pipeFds[0]);
    if (ok)
      waitpid(child, nullptr, 0);
    return text;
  }

  explicit NetnsBridge(int devices) : m_prefix("mvs" + std::to_string(getpid()) + "n" + std::to_string(nextBridge())) {
    m_bOk = make(devices);
    if (!m_bOk)
      m_why = "network namespaces cannot be made here (needs root and the ip tool): " + m_failed;
  }
  ~NetnsBridge() {
    for (const std::string &name : m_namespaces)
      run({"ip", "netns", "del", name});
  }
  NetnsBridge(const NetnsBridge &) = delete;
  NetnsBridge &operator=(const NetnsBridge &) = delete;

  bool ok() const { return m_bOk; }
  const std::string &why() const { return m_why; }
  std::string device(int index) const { return m_prefix + "d" + std::to_string(index); }
  static std::string address(int index) { return "10.77.0." + std::to_string(index + 1); }
  std::string hub() const { return m_prefix + "hub"; }

  // The machine keeps one neighbour (ARP) table for all its namespaces, with a limit of
  // about a thousand learnt entries: a full mesh of more than about 30 namespaces overflows
  // it and new connections then fail at random. Entries written by hand do not count
  // against that limit, so a large mesh gets every device's address pinned in every other.
  bool pinNeighbours() {
    std::vector<std::string> macs;
    for (size_t i = 0; i + 1 < m_namespaces.size(); ++i) {
      std::string command = "ip -n " + device(static_cast<int>(i)) + " -o link show eth0 2>/dev/null";
      FILE *out = popen(command.c_str(), "r");
      char line[512] = {};
      std::string text = out != nullptr && std::fgets(line, sizeof(line), out) != nullptr ? line : "";
      if (out != nullptr)
        pclose(out);
      size_t at = text.find("link/ether ");
      if (at == std::string::npos)
        return false;
      macs.push_back(text.substr(at + 11, 17));
    }
    for (size_t i = 0; i < macs.size(); ++i) {
      std::string batch = "/tmp/" + m_prefix + "-neigh.txt";
      FILE *file = std::fopen(batch.c_str(), "w");
      if (file == nullptr)
        return false;
      for (size_t j = 0; j < macs.size(); ++j)
        if (j != i)
          std::fprintf(file, "neigh replace %s lladdr %s dev eth0 nud permanent\n",
                       address(static_cast<int>(j)).c_str(), macs[j].c_str());
      std::fclose(file);
      bool ok = step({"ip", "-n", device(static_cast<int>(i)), "-batch", batch});
      std::remove(batch.c_str());
      if (!ok)
        return false;
    }
    return true;
  }

  // Runs work on a thread that joined device index's namespace: sockets, child processes
  // and threads it makes belong to that namespace. False when the namespace cannot be joined.
  bool runInside(int index, const std::function<void()> &work) const {
    int fd = open(("/run/netns/" + device(index)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    bool joined = false;
    std::thread inside([&] {
      joined = setns(fd, CLONE_NEWNET) == 0;
      if (joined)
        work();
    });
    inside.join();
    close(fd);
    return joined;
  }

  // Waits until the device's link is up and has its carrier (IFF_RUNNING). The kernel marks
  // a new link running a moment after it is set up, later on a busy machine; until then the
  // link's addresses are not listed as usable. False when it stays down for 20 s.
  bool waitUntilRunning(int index, const std::string &link) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool running = false;
    while (runInside(index, [&] { running = testsupport::linkIsRunning(link); }) && !running &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the kernel sends no word of it
    return running;
  }

private:
  static int nextBridge() {
    static std::atomic<int> count{0};
    return count++;
  }

  bool step(const std::vector<std::string> &arguments) {
    if (run(arguments))
      return true;
    m_failed.clear();
    for (const std::string &argument : arguments)
      m_failed += argument + " ";
    return false;
  }

  // Each bridge of this process has names of its own, so a namespace already there under one of
  // them was left by an earlier process of the same number that was killed: it goes first.
  bool addNamespace(const std::string &name) {
    if (!run({"ip", "netns", "add", name})) {
      run({"ip", "netns", "del", name});
      if (!step({"ip", "netns", "add", name}))
        return false;
    }
    m_namespaces.push_back(name);
    return step({"ip", "-n", name, "link", "set", "lo", "up"});
  }

  bool make(int devices) {
    if (!addNamespace(hub()))
      return false;
    // Without snooping the bridge floods multicast to every port, as a plain hub would.
    if (!step({"ip", "-n", hub(), "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}) ||
        !step({"ip", "-n", hub(), "link", "set", "br0", "up"}))
      return false;
    for (int i = 0; i < devices; ++i) {
      std::string name = device(i), port = "p" + std::to_string(i);
      if (!addNamespace(name) ||
          !step({"ip", "-n", hub(), "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", name}) ||
          !step({"ip", "-n", hub(), "link", "set", port, "master", "br0", "up"}) ||
          !step({"ip", "-n", name, "addr", "add", address(i) + "/24", "brd", "+", "dev", "eth0"}) ||
          !step({"ip", "-n", name, "link", "set", "eth0", "up"}) ||
          !step({"ip", "-n", name, "route", "add", "default", "dev", "eth0"}))
        return false;
    }
    // Tests start on running links; one that never comes up shows as the test's own failure.
    for (int i = 0; i < devices; ++i)
      waitUntilRunning(i, "eth0");
    return true;
  }

  std::string m_prefix;
  std::vector<std::string> m_namespaces;
  bool m_bOk = false;
  std::string m_why;
  std::string m_failed;
};

} // namespace testsupport
