// N devices in network namespaces behind one bridge, one device host each, every device
// announcing itself once a second at its own point of the second, as the presence thread
// will. Prints how long the full mesh took (every device connected to every other), the
// resident memory each peer connection costs a device, and the processor time an idle
// device in the full mesh uses, with the TCP counters of all namespaces that say where
// connection attempts went (opened, accepted, dropped by a full listen queue, retried).
//   Mesh_bench [devices, default 100] [limit in seconds, default 120]
// Needs root for the namespaces; says why and ends with 0 where they cannot be made.
#include <signal.h>
#include <time.h>
#include <sys/wait.h>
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
#include "OutsideBench.h"
#include "SessionTestSupport.h"

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using benchsupport::loadAverage;
using benchsupport::residentKb;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Processor seconds a process has used, all its threads (those already ended too), from the
// kernel's nanosecond count of run time. The user and system figures of /proc/<pid>/stat are
// that count cut to whole clock ticks (10 ms), which is all a plain peer spends at 25 devices.
double cpuSeconds(pid_t pid) {
  clockid_t clock;
  struct timespec used = {};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
    return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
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

// One thread's name, the nanoseconds it has run and how often it was put on a processor.
struct ThreadRuntime {
  std::string name;
  long long runtime = 0;
  long long runs = 0;
};

// Every thread of a process, by thread id.
std::map<std::string, ThreadRuntime> threadRuntimes(pid_t pid) {
  std::map<std::string, ThreadRuntime> runtimes;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat"), comm(task.path() / "comm");
    ThreadRuntime thread;
    long long waited = 0;
    if (schedstat >> thread.runtime >> waited >> thread.runs && std::getline(comm, thread.name))
      runtimes[task.path().filename().string()] = thread;
  }
  return runtimes;
}

// What the threads of one name used between two readings: processor seconds, and the times
// they were put on a processor (each wake-up is one).
struct ThreadShare {
  double seconds = 0;
  long long runs = 0;
};

// Adds what each thread used between the readings into shares by thread name, the main
// thread (whose id is the process's) apart from the others of its name; a thread started
// meanwhile counts from its start.
void addThreadShares(pid_t pid, const std::map<std::string, ThreadRuntime> &before,
                     const std::map<std::string, ThreadRuntime> &after, std::map<std::string, ThreadShare> &shares) {
  for (const auto &[id, thread] : after) {
    auto earlier = before.find(id);
    ThreadShare &share = shares[id == std::to_string(pid) ? "main thread" : thread.name];
    share.seconds += static_cast<double>(thread.runtime - (earlier != before.end() ? earlier->second.runtime : 0)) / 1e9;
    share.runs += thread.runs - (earlier != before.end() ? earlier->second.runs : 0);
  }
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

// perf recording the whole machine until stopped, when wanted and MARVANE_BENCH_PERF names a
// file; read the devices' share with
// `perf report --comm 'vren_device_hos,socket worker,socket keeper'` (their socket threads
// carry names of their own). Recording only the devices' processes missed the threads they
// start later (per-thread recording follows none).
benchsupport::ToolRecording recordDevices(bool wanted) {
  const char *file = std::getenv("MARVANE_BENCH_PERF");
  if (!wanted || file == nullptr || *file == 0)
    return {};
  return benchsupport::ToolRecording(
      // Stacks of 8 kB and a larger buffer: with 16 kB stacks at 999 Hz most samples were lost.
      {"perf", "record", "--buildid-mmap", "-F", "499", "--call-graph", "dwarf,8192", "-m", "1024", "-o", file, "-a"},
      std::chrono::seconds(2));
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every device announcing once a second at its own point of the second, as each device's own
// presence thread would: a loaded machine slows the answers, never the announcements.
// Devices that started at different times announce at different points of the second, so the
// announcements are spread evenly over it.
class Announcer {
public:
  explicit Announcer(std::vector<std::unique_ptr<DeviceHost>> &hosts) : m_start(Clock::now()) {
    m_thread = std::thread([this, &hosts] {
      const int devices = static_cast<int>(hosts.size());
      std::unique_lock<std::mutex> guard(m_lock);
      const auto spacing = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / devices;
      for (int round = 0; !m_stop; ++round)
        for (int i = 0; i < devices && !m_stop; ++i) {
          hosts[i]->send("announce");
          m_wake.wait_until(guard, m_start + std::chrono::seconds(round) + spacing * (i + 1), [&] { return m_stop; });
        }
    });
  }
  ~Announcer() { stop(); }
  void stop() {
    if (!m_thread.joinable())
      return;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Clock::time_point start() const { return m_start; }
  Announcer(const Announcer &) = delete;
  Announcer &operator=(const Announcer &) = delete;

private:
  Clock::time_point m_start;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;
};

// The two kinds of device a round meshes: the middleware's device hosts, and the baseline,
// a one-thread peer on plain sockets that does discovery and one TCP connection a pair.
enum class Kind { MIDDLEWARE, PLAIN };

const char *nameOf(Kind kind) { return kind == Kind::MIDDLEWARE ? "middleware" : "plain-socket peers"; }

DeviceHost::Options optionsFor(Kind kind, const std::string &netns) {
  if (kind == Kind::MIDDLEWARE)
    return sessiontest::hostOptions("", netns);
  DeviceHost::Options options;
  options.netns = netns;
  options.program = PLAIN_PEER_PROGRAM;
  options.programName = "mesh_plain_peer";
  return options;
}

// One kind's mesh: when it was full, what it cost, and the devices (still announcing) for
// the middleware's memory and idle figures.
struct Mesh {
  std::vector<std::unique_ptr<DeviceHost>> hosts;
  std::vector<long> baseKb;
  std::unique_ptr<Announcer> announcer;
  double seconds = -1;
  double cpu = 0;
  // The processor seconds by thread name, and of threads that ended meanwhile.
  std::map<std::string, ThreadShare> threadShares;
  std::vector<double> fullAt;
  std::map<std::string, long long> counters;
};

std::map<std::string, long long> countersSince(const std::map<std::string, long long> &before,
                                               std::map<std::string, long long> after) {
  for (const auto &[name, value] : before)
    after[name] -= value;
  return after;
}

// Starts the devices, lets them announce and waits until every one has every other; false
// when that did not happen within the limit.
bool meshUp(const NetnsBridge &bridge, Kind kind, int devices, int limitSeconds, Mesh &mesh) {
  for (int i = 0; i < devices; ++i) {
    mesh.hosts.push_back(std::make_unique<DeviceHost>(optionsFor(kind, bridge.device(i))));
    DeviceHost &host = *mesh.hosts.back();
    host.command("start", "start");
    host.command("register 1", "registered");
    if (host.command("net", "net").rfind("net 0", 0) != 0) {
      std::fprintf(stderr, "%s: device %d cannot listen\n%s", nameOf(kind), i, host.transcript().c_str());
      return false;
    }
  }
  for (auto &host : mesh.hosts)
    mesh.baseKb.push_back(residentKb(host->pid()));
  std::printf("%s: %d devices started; each announces once a second\n", nameOf(kind), devices);
  std::fflush(stdout);
  benchsupport::ToolRecording recording = recordDevices(kind == Kind::MIDDLEWARE);
  std::map<std::string, long long> countersBefore = tcpCounters(bridge, devices);
  double cpuAtStart = 0;
  std::vector<std::map<std::string, ThreadRuntime>> threadsAtStart;
  for (auto &host : mesh.hosts) {
    cpuAtStart += cpuSeconds(host->pid());
    threadsAtStart.push_back(threadRuntimes(host->pid()));
  }
  mesh.announcer = std::make_unique<Announcer>(mesh.hosts);
  const auto start = mesh.announcer->start();
  const auto deadline = start + std::chrono::seconds(limitSeconds);
  std::vector<int> peers(devices, 0);
  // When each device first had every other one.
  mesh.fullAt.assign(devices, -1);
  int nextReport = 5;
  while (Clock::now() < deadline) {
    // Every device that still misses peers is asked at once, so that one slow answer does
    // not hold back the others.
    std::vector<size_t> from(devices, 0);
    for (int i = 0; i < devices; ++i)
      if (peers[i] < devices - 1) {
        from[i] = mesh.hosts[i]->lineCount();
        mesh.hosts[i]->send("peers");
      }
    int full = 0;
    for (int i = 0; i < devices; ++i) {
      if (peers[i] < devices - 1) {
        peers[i] = answeredPeers(*mesh.hosts[i], from[i]);
        if (peers[i] == devices - 1)
          mesh.fullAt[i] = seconds(Clock::now() - start);
      }
      full += peers[i] == devices - 1 ? 1 : 0;
    }
    if (full == devices) {
      mesh.seconds = seconds(Clock::now() - start);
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
  mesh.cpu = -cpuAtStart;
  for (int i = 0; i < devices; ++i) {
    std::map<std::string, ThreadRuntime> threads = threadRuntimes(mesh.hosts[i]->pid());
    mesh.cpu += cpuSeconds(mesh.hosts[i]->pid());
    addThreadShares(mesh.hosts[i]->pid(), threadsAtStart[i], threads, mesh.threadShares);
  }
  double counted = 0;
  for (const auto &share : mesh.threadShares)
    counted += share.second.seconds;
  mesh.threadShares["threads ended meanwhile"].seconds = std::max(0.0, mesh.cpu - counted);
  recording.stop();
  mesh.counters = countersSince(countersBefore, tcpCounters(bridge, devices));
  if (mesh.seconds < 0) {
    std::vector<int> sorted = peers;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s: NO full mesh within %d s: peers per device min %d, median %d, max %d (of %d)\n", nameOf(kind),
                limitSeconds, sorted.front(), sorted[sorted.size() / 2], sorted.back(), devices - 1);
    return false;
  }
  return true;
}

void meshDown(Mesh &mesh) {
  if (mesh.announcer)
    mesh.announcer->stop();
  for (auto &host : mesh.hosts)
    host->send("quit");
  mesh.hosts.clear();
}

// The middleware's full mesh in detail: when its devices were complete, where connection
// attempts went, memory per peer connection and the idle time; false when a device lost a
// peer meanwhile.
bool reportMiddleware(Mesh &mesh, int devices) {
  const double meshSeconds = mesh.seconds, meshCpu = mesh.cpu;
  std::vector<double> &fullAt = mesh.fullAt;
  std::map<std::string, long long> &counters = mesh.counters;
  std::vector<std::unique_ptr<DeviceHost>> &hosts = mesh.hosts;
  std::printf("full mesh after %.2f s; memory and idle time follow\n", meshSeconds);
  std::fflush(stdout);
  // Connections settle, threads start; then memory and idle time are read.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<double> perConnectionKb;
  for (int i = 0; i < devices; ++i)
    perConnectionKb.push_back(static_cast<double>(residentKb(hosts[i]->pid()) - mesh.baseKb[i]) / (devices - 1));

  const int idleSeconds = 10;
  std::vector<double> cpuBefore;
  std::vector<long long> sleepsBefore;
  for (auto &host : hosts) {
    cpuBefore.push_back(cpuSeconds(host->pid()));
    sleepsBefore.push_back(sleepsOf(host->pid()));
  }
  auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  double idleWall = seconds(Clock::now() - idleStart);
  std::vector<double> idlePercent;
  std::vector<double> idleWakeups;
  for (int i = 0; i < devices; ++i) {
    idlePercent.push_back(100.0 * (cpuSeconds(hosts[i]->pid()) - cpuBefore[i]) / idleWall);
    idleWakeups.push_back(static_cast<double>(sleepsOf(hosts[i]->pid()) - sleepsBefore[i]) / idleWall);
  }
  mesh.announcer->stop();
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
              "device)\n",
              meshCpu, 1000.0 * meshCpu / std::max(1LL, counters["Tcp:ActiveOpens"]), meshCpu / devices);
  std::printf("resident memory per peer connection: median %.1f kB, max %.1f kB\n", median(perConnectionKb),
              *std::max_element(perConnectionKb.begin(), perConnectionKb.end()));
  std::printf("idle CPU per device (announcing once a second, %d peers): median %.2f %%, max %.2f %% (goal at most "
              "0.3 %%)\n",
              devices - 1, median(idlePercent), *std::max_element(idlePercent.begin(), idlePercent.end()));
  std::printf("idle wake-ups per device and second (all threads): median %.1f, max %.1f\n", median(idleWakeups),
              *std::max_element(idleWakeups.begin(), idleWakeups.end()));
  std::printf("devices still fully connected after the idle time: %d of %d\n", stillFull, devices);
  std::fflush(stdout);
  return stillFull == devices;
}

// Where a kind's processor went, per device and by thread name.
void printThreadShares(const char *name, const Mesh &mesh, int devices) {
  std::printf("  %s per device by thread:", name);
  for (const auto &[thread, share] : mesh.threadShares)
    std::printf(" %s %.1f ms (%.0f %%, %lld runs);", thread.c_str(), 1000.0 * share.seconds / devices,
                100.0 * share.seconds / std::max(mesh.cpu, 1e-9), share.runs / devices);
  std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
  int devices = argc > 1 ? std::atoi(argv[1]) : 100;
  int limitSeconds = argc > 2 ? std::atoi(argv[2]) : 120;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  if (devices < 2 || devices > 250 || rounds < 1) {
    std::fprintf(stderr,
                 "usage: %s [devices 2..250, default 100] [limit in seconds, default 120] [rounds, default 1]\n",
                 argv[0]);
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
  bool ok = true;
  std::vector<double> ratios, middlewarePerPeer, plainPerPeer;
  for (int round = 0; round < rounds; ++round) {
    // The kinds take turns at going first, so that neither always meets the machine as the
    // other left it.
    std::vector<Kind> order = round % 2 == 0 ? std::vector<Kind>{Kind::MIDDLEWARE, Kind::PLAIN}
                                             : std::vector<Kind>{Kind::PLAIN, Kind::MIDDLEWARE};
    std::map<Kind, Mesh> meshes;
    bool roundOk = true;
    for (Kind kind : order) {
      Mesh &mesh = meshes[kind];
      roundOk = meshUp(bridge, kind, devices, limitSeconds, mesh) && roundOk;
      if (roundOk && kind == Kind::MIDDLEWARE && round == 0)
        roundOk = reportMiddleware(mesh, devices);
      meshDown(mesh);
      if (!roundOk)
        break;
    }
    if (!roundOk) {
      ok = false;
      break;
    }
    const Mesh &middleware = meshes[Kind::MIDDLEWARE], &plain = meshes[Kind::PLAIN];
    const double peerLinks = static_cast<double>(devices) * (devices - 1);
    ratios.push_back(middleware.cpu / plain.cpu);
    middlewarePerPeer.push_back(1000.0 * middleware.cpu / peerLinks);
    plainPerPeer.push_back(1000.0 * plain.cpu / peerLinks);
    std::printf("round %d (load average %.1f): processor per device to the full mesh, middleware %.3f s (%.2f ms per "
                "peer), plain-socket peers %.3f s (%.2f ms per peer): %.1f times (goal at most 3); full mesh after "
                "%.2f s against %.2f s\n",
                round + 1, loadAverage(), middleware.cpu / devices, middlewarePerPeer.back(), plain.cpu / devices,
                plainPerPeer.back(), ratios.back(), middleware.seconds, plain.seconds);
    printThreadShares("middleware", middleware, devices);
    printThreadShares("plain-socket peers", plain, devices);
    std::fflush(stdout);
  }
  if (!ok)
    return 1;
  std::printf("medians of %d rounds, %d devices (load average now %.1f): processor per device to the full mesh %.1f "
              "times the plain-socket peers' (goal at most 3); %.2f against %.2f ms per peer\n",
              rounds, devices, loadAverage(), median(ratios), median(middlewarePerPeer), median(plainPerPeer));
  return 0;
}
