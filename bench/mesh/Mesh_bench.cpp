// N devices in network namespaces behind one bridge, one device host each, every device
// announcing itself once a second at its own point of the second, as the presence thread
// will. Prints how long the full mesh took (every device connected to every other), the
// resident memory each peer connection costs a device, and the processor time an idle
// device in the full mesh uses, with the TCP counters of all namespaces that say where
// connection attempts went (opened, accepted, dropped by a full listen queue, retried).
//   Mesh_bench [devices, default 100] [limit in seconds, default 120]
// Needs root for the namespaces; says why and ends with 0 where they cannot be made.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetnsBridge.h"
#include "SessionTestSupport.h"

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Resident memory of a process in kB, or -1.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

// User and system processor seconds of a process (all its threads).
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos)
    return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14)
      user = std::stoull(field);
    if (index == 15)
      system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times the threads of a process went to sleep and were woken again (voluntary context
// switches, all its threads): on an idle device, its wake-ups.
long long sleepsOf(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::stoll(line.substr(24));
  }
  return total;
}

// Nanoseconds each thread of a process has run, by thread id: exact, where the process's
// own figures count whole clock ticks.
std::map<std::string, long long> threadRuntimes(pid_t pid) {
  std::map<std::string, long long> runtimes;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long runtime = 0;
    if (schedstat >> runtime)
      runtimes[task.path().filename().string()] = runtime;
  }
  return runtimes;
}

// Processor seconds the threads that ran through both readings used between them.
double runtimeBetween(const std::map<std::string, long long> &before, const std::map<std::string, long long> &after) {
  long long total = 0;
  for (const auto &[thread, runtime] : after) {
    auto earlier = before.find(thread);
    if (earlier != before.end())
      total += runtime - earlier->second;
  }
  return static_cast<double>(total) / 1e9;
}

int peersOf(DeviceHost &host) {
  std::string line = host.command("peers", "peers");
  if (line.empty()) {
    std::printf("  device (pid %d) does not answer\n", static_cast<int>(host.pid()));
    std::fflush(stdout);
  }
  return line.size() > 6 ? std::stoi(line.substr(6)) : -1;
}

// The connection table's size from the first "peers" answer after line from, or -1.
int answeredPeers(DeviceHost &host, size_t from) {
  std::string line;
  host.waitFor(
      [&](const std::string &candidate) {
        if (candidate.rfind("peers", 0) != 0)
          return false;
        line = candidate;
        return true;
      },
      DeviceHost::WAIT_LIMIT, from);
  if (line.empty()) {
    std::printf("  device (pid %d) does not answer\n", static_cast<int>(host.pid()));
    std::fflush(stdout);
  }
  return line.size() > 6 ? std::stoi(line.substr(6)) : -1;
}

// The named counters of a /proc/net table file ("Tcp:" and "TcpExt:" style: a line of names,
// then a line of values), added into totals.
void addCounters(const std::string &file, std::map<std::string, long long> &totals) {
  std::ifstream in(file);
  for (std::string names, values; std::getline(in, names) && std::getline(in, values);) {
    std::istringstream nameWords(names), valueWords(values);
    std::string prefix, name, value;
    nameWords >> prefix;
    valueWords >> value;
    while (nameWords >> name && valueWords >> value)
      totals[prefix + name] += std::atoll(value.c_str());
  }
}

// TCP counters of every device's namespace, summed.
std::map<std::string, long long> tcpCounters(const NetnsBridge &bridge, int devices) {
  std::map<std::string, long long> totals;
  for (int i = 0; i < devices; ++i)
    bridge.runInside(i, [&] {
      addCounters("/proc/thread-self/net/snmp", totals);
      addCounters("/proc/thread-self/net/netstat", totals);
    });
  return totals;
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  int devices = argc > 1 ? std::atoi(argv[1]) : 100;
  int limitSeconds = argc > 2 ? std::atoi(argv[2]) : 120;
  if (devices < 2 || devices > 250) {
    std::fprintf(stderr, "usage: %s [devices 2..250, default 100] [limit in seconds, default 120]\n", argv[0]);
    return 2;
  }
  std::printf("making %d namespaces behind one bridge...\n", devices);
  std::fflush(stdout);
  NetnsBridge bridge(devices);
  if (!bridge.ok()) {
    std::printf("skipped: %s\n", bridge.why().c_str());
    return 0;
  }
  if (!bridge.pinNeighbours()) {
    std::fprintf(stderr, "the neighbour entries could not be written\n");
    return 1;
  }
  std::vector<std::unique_ptr<DeviceHost>> hosts;
  for (int i = 0; i < devices; ++i) {
    hosts.push_back(std::make_unique<DeviceHost>(sessiontest::hostOptions("", bridge.device(i))));
    DeviceHost &host = *hosts.back();
    host.command("start", "start");
    host.command("register 1", "registered");
    if (host.command("net", "net").rfind("net 0", 0) != 0) {
      std::fprintf(stderr, "device %d cannot listen\n%s", i, host.transcript().c_str());
      return 1;
    }
  }
  std::vector<long> baseKb;
  for (auto &host : hosts)
    baseKb.push_back(residentKb(host->pid()));

  std::printf("%d devices started; each announces once a second\n", devices);
  std::fflush(stdout);
  double cpuAtStart = 0;
  for (auto &host : hosts)
    cpuAtStart += cpuSeconds(host->pid());
  auto start = Clock::now();
  auto deadline = start + std::chrono::seconds(limitSeconds);
  // Announcements keep their second whatever the polling below costs, as each device's own
  // presence thread would: a loaded machine slows the answers, never the announcements.
  // Devices that started at different times announce at different points of the second, so
  // the announcements are spread evenly over it.
  std::mutex announceLock;
  std::condition_variable announceStop;
  bool stopAnnouncing = false;
  std::thread announcer([&] {
    std::unique_lock<std::mutex> guard(announceLock);
    const auto spacing = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / devices;
    for (int round = 0; !stopAnnouncing; ++round)
      for (int i = 0; i < devices && !stopAnnouncing; ++i) {
        hosts[i]->send("announce");
        announceStop.wait_until(guard, start + std::chrono::seconds(round) + spacing * (i + 1),
                                [&] { return stopAnnouncing; });
      }
  });
  double meshSeconds = -1;
  std::vector<int> peers(devices, 0);
  // When each device first had every other one.
  std::vector<double> fullAt(devices, -1);
  int nextReport = 5;
  while (Clock::now() < deadline) {
    // Every device that still misses peers is asked at once, so that one slow answer does
    // not hold back the others.
    std::vector<size_t> from(devices, 0);
    for (int i = 0; i < devices; ++i)
      if (peers[i] < devices - 1) {
        from[i] = hosts[i]->lineCount();
        hosts[i]->send("peers");
      }
    int full = 0;
    for (int i = 0; i < devices; ++i) {
      if (peers[i] < devices - 1) {
        peers[i] = answeredPeers(*hosts[i], from[i]);
        if (peers[i] == devices - 1)
          fullAt[i] = seconds(Clock::now() - start);
      }
      full += peers[i] == devices - 1 ? 1 : 0;
    }
    if (full == devices) {
      meshSeconds = seconds(Clock::now() - start);
      break;
    }
    if (seconds(Clock::now() - start) >= nextReport) {
      std::vector<int> sorted = peers;
      std::sort(sorted.begin(), sorted.end());
      std::printf("  %3d s: peers per device min %d, median %d, max %d (of %d)\n", nextReport, sorted.front(),
                  sorted[sorted.size() / 2], sorted.back(), devices - 1);
      std::fflush(stdout);
      nextReport += 5;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> guard(announceLock);
      stopAnnouncing = true;
    }
    announceStop.notify_all();
    announcer.join();
  };
  if (meshSeconds < 0) {
    finish();
    std::vector<int> sorted = peers;
    std::sort(sorted.begin(), sorted.end());
    std::printf("NO full mesh within %d s: peers per device min %d, median %d, max %d (of %d)\n", limitSeconds,
                sorted.front(), sorted[sorted.size() / 2], sorted.back(), devices - 1);
    return 1;
  }
  double meshCpu = -cpuAtStart;
  for (auto &host : hosts)
    meshCpu += cpuSeconds(host->pid());
  std::map<std::string, long long> counters = tcpCounters(bridge, devices);
  std::printf("full mesh after %.2f s; memory and idle time follow\n", meshSeconds);
  std::fflush(stdout);
  // Connections settle, threads start; then memory and idle time are read.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<double> perConnectionKb;
  for (int i = 0; i < devices; ++i)
    perConnectionKb.push_back(static_cast<double>(residentKb(hosts[i]->pid()) - baseKb[i]) / (devices - 1));

  const int idleSeconds = 10;
  std::vector<std::map<std::string, long long>> runtimesBefore;
  std::vector<long long> sleepsBefore;
  for (auto &host : hosts) {
    runtimesBefore.push_back(threadRuntimes(host->pid()));
    sleepsBefore.push_back(sleepsOf(host->pid()));
  }
  auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  double idleWall = seconds(Clock::now() - idleStart);
  std::vector<double> idlePercent;
  std::vector<double> idleWakeups;
  for (int i = 0; i < devices; ++i) {
    idlePercent.push_back(100.0 * runtimeBetween(runtimesBefore[i], threadRuntimes(hosts[i]->pid())) / idleWall);
    idleWakeups.push_back(static_cast<double>(sleepsOf(hosts[i]->pid()) - sleepsBefore[i]) / idleWall);
  }
  finish();
  int stillFull = 0;
  for (auto &host : hosts)
    stillFull += peersOf(*host) == devices - 1 ? 1 : 0;

  std::printf("devices: %d\n", devices);
  std::printf("time to full mesh: %.2f s%s\n", meshSeconds, devices == 30 ? " (goal at most 1.5 s with 30 devices)" : "");
  std::vector<double> sortedFull = fullAt;
  std::sort(sortedFull.begin(), sortedFull.end());
  int last = static_cast<int>(std::max_element(fullAt.begin(), fullAt.end()) - fullAt.begin());
  std::printf("devices with all their peers: first %.2f s, median %.2f s, 90 %% %.2f s, last %.2f s (device %d)\n",
              sortedFull.front(), sortedFull[sortedFull.size() / 2], sortedFull[sortedFull.size() * 9 / 10],
              sortedFull.back(), last);
  std::printf("until the full mesh (all namespaces): %lld connections opened, %lld accepted, %lld attempts failed; "
              "listen queue overflows %lld, drops %lld; SYN retransmissions %lld (pairs: %d)\n",
              counters["Tcp:ActiveOpens"], counters["Tcp:PassiveOpens"], counters["Tcp:AttemptFails"],
              counters["TcpExt:ListenOverflows"], counters["TcpExt:ListenDrops"], counters["TcpExt:TCPSynRetrans"],
              devices * (devices - 1) / 2);
  // The split of the mesh time: a device is complete after one round of announcements unless
  // one of its pairs was opened from both sides, which waits for the peer's choice (settle time).
  const long long bothWays = std::max(0LL, counters["Tcp:ActiveOpens"] - devices * (devices - 1) / 2);
  const int firstRound =
      static_cast<int>(std::count_if(fullAt.begin(), fullAt.end(), [](double at) { return at < 1.5; }));
  std::printf("pairs opened from both sides (at most; each waits the settle time): %lld; devices complete within "
              "1.5 s: %d of %d, the rest at %.2f s and later\n",
              bothWays, firstRound, devices,
              firstRound < devices ? sortedFull[static_cast<size_t>(firstRound)] : sortedFull.back());
  std::printf("discovery datagrams lost to full receive buffers until the full mesh: %lld\n",
              counters["Udp:RcvbufErrors"]);
  std::printf("processor time of all devices until the full mesh: %.2f s (%.2f ms per connection opened, %.3f s per "
              "device; goal at most 0.1 s per device with 99 peers)\n",
              meshCpu, 1000.0 * meshCpu / std::max(1LL, counters["Tcp:ActiveOpens"]), meshCpu / devices);
  std::printf("resident memory per peer connection: median %.1f kB, max %.1f kB\n", median(perConnectionKb),
              *std::max_element(perConnectionKb.begin(), perConnectionKb.end()));
  std::printf("idle CPU per device (announcing once a second, %d peers): median %.2f %%, max %.2f %% (goal at most "
              "0.3 %%)\n",
              devices - 1, median(idlePercent), *std::max_element(idlePercent.begin(), idlePercent.end()));
  std::printf("idle wake-ups per device and second (all threads): median %.1f, max %.1f\n", median(idleWakeups),
              *std::max_element(idleWakeups.begin(), idleWakeups.end()));
  std::printf("devices still fully connected after the idle time: %d of %d\n", stillFull, devices);
  for (auto &host : hosts)
    host->send("quit");
  hosts.clear();
  return stillFull == devices ? 0 : 1;
}
