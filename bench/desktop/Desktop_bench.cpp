// The product program as a user leaves it: its peers (MARVANE_BENCH_PEERS device hosts in
// network namespaces, default 100) listed in the main window, nothing changing. Prints the
// processor time of a second launch to the main window and to every peer listed (wall time
// beside it), then the processor time and the wake-ups over MARVANE_BENCH_IDLE seconds of idling
// (default 60), each with its goal, and last what the bench's own requests for the member list
// cost of the launch figure. With MARVANE_BENCH_PERF=<file> the second launch until every
// peer is listed is recorded by perf (call graphs, build ids) into that file. Needs root, Xvfb
// and xdotool; never run by the tests.
#include "DesktopSession.h"
#include "ServiceDevices.h"
#include "SessionBus.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

int setting(const char *name, int fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const int kPeers = setting("MARVANE_BENCH_PEERS", 100);
const int kIdleSeconds = setting("MARVANE_BENCH_IDLE", 60);
const auto kListPoll = std::chrono::milliseconds(500);

// User and system time of the process, all its threads, in seconds.
double processorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // state is field 3; utime and stime are fields 14 and 15
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14)
      user = std::stoull(field);
    if (index == 15)
      system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Times any thread of the process went to sleep and was woken (voluntary context switches).
long long wakeUps(pid_t pid) {
  namespace fs = std::filesystem;
  long long total = 0;
  std::error_code error;
  for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::atoll(line.c_str() + 24);
  }
  return total;
}

// perf recording one process until stopped, when MARVANE_BENCH_PERF names a file.
class Recording {
public:
  explicit Recording(pid_t pid) {
    const char *file = std::getenv("MARVANE_BENCH_PERF");
    if (file == nullptr || *file == 0)
      return;
    const std::string target = std::to_string(pid);
    m_recorder = fork();
    if (m_recorder == 0) {
      execlp("perf", "perf", "record", "--buildid-mmap", "-F", "999", "--call-graph", "dwarf,16384", "-o", file, "-p",
             target.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~Recording() {
    if (m_recorder <= 0)
      return;
    kill(m_recorder, SIGINT);
    waitpid(m_recorder, nullptr, 0);
  }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;

private:
  pid_t m_recorder = -1;
};

std::string peerName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "Peer%03d", index);
  return name;
}

class DesktopIdle : public testsupport::ServiceDevices {
protected:
  DesktopIdle() : ServiceDevices(kPeers + 1) { m_secure = true; }

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    const std::string why = m_session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
    // The machine's one neighbour table overflows past about 30 namespaces that all talk to
    // each other, and connections then fail at random: every address is written in by hand.
    ASSERT_TRUE(m_bridge.pinNeighbours()) << "the neighbour entries could not be written";
  }
  void TearDown() override { m_session.stop(); }

  // Every peer in the client's list of members. The list is asked for twice a second: every
  // answer costs the program time (all records, which the bus library writes byte by byte),
  // and asked for as often as the tool could, that was most of the processor time measured
  // until all were listed.
  bool allListed(DeviceHost &tool, std::chrono::seconds limit) {
    int listed = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string members = tool.command("members", "members ") + " ";
      ++m_requests;
      listed = 0;
      for (int i = 1; i <= kPeers; ++i)
        listed += members.find(" " + peerName(i) + " ") != std::string::npos ? 1 : 0;
      if (listed == kPeers || std::chrono::steady_clock::now() >= deadline)
        break;
      std::this_thread::sleep_for(kListPoll);
    }
    const bool all = listed == kPeers;
    if (!all)
      std::printf("%d of %d peers listed\n", listed, kPeers);
    return all;
  }

  // What one answer with every peer listed costs the program, in processor seconds: the
  // requests are the bench's own, not the user's.
  double answerCost(DeviceHost &tool, pid_t pid) {
    const int kAnswers = 20;
    const double before = processorSeconds(pid);
    for (int i = 0; i < kAnswers; ++i)
      tool.command("members", "members ");
    return (processorSeconds(pid) - before) / kAnswers;
  }

  DesktopSession m_session;
  int m_requests = 0;
};

TEST_F(DesktopIdle, IdleWithItsPeersListed) {
  testsupport::SessionBus bus(m_session.home().str(), m_bridge.device(0));
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}, m_bridge.device(0)));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  for (int i = 1; i <= kPeers; ++i)
    device(i, peerName(i), {});
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0)));
  ASSERT_NE(0u, m_session.firstRun("Anna Lind", "anna@example.org"));
  {
    std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
    ASSERT_NE(nullptr, tool);
    ASSERT_TRUE(allListed(*tool, std::chrono::seconds(300))) << program.errors();
    tool->killNow();
  }

  // The second launch, as on every later day: the user and certificate are known.
  program.killNow();
  const auto launched = std::chrono::steady_clock::now();
  program.start();
  const pid_t pid = program.pid();
  auto recording = std::make_unique<Recording>(pid);
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !m_session.display().windowsNamed(DesktopSession::kProgramName).empty(); },
                                        std::chrono::seconds(120)))
      << program.errors();
  const double mappedProcessor = processorSeconds(pid);
  const double mappedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
  std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  m_requests = 0;
  ASSERT_TRUE(allListed(*tool, std::chrono::seconds(300))) << program.errors();
  const int requests = m_requests;
  const double listedProcessor = processorSeconds(pid);
  const double listedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
  recording.reset();
  tool->killNow();
  std::printf("peers: %d device hosts in namespaces\n", kPeers);
  std::printf("launch to main window: %.2f s processor (goal at most 0.5 s), %.2f s wall\n", mappedProcessor,
              mappedWall);
  std::printf("launch to all %d peers listed (the list asked for every 0.5 s): %.2f s processor (goal at most 0.5 s), "
              "%.2f s wall\n",
              kPeers,
              listedProcessor, listedWall);
  std::fflush(stdout);

  // Let the arrivals settle, then nothing changes.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double before = processorSeconds(pid);
  const long long wokenBefore = wakeUps(pid);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const double used = processorSeconds(pid) - before;
  const long long woken = wakeUps(pid) - wokenBefore;
  std::printf("idle %d s with %d peers: %.3f s processor = %.3f %% of a core (goal at most 0.3 %%), %.1f wake-ups/s\n",
              kIdleSeconds, kPeers, used, 100.0 * used / kIdleSeconds, double(woken) / kIdleSeconds);
  std::fflush(stdout);

  // The bench's own share of the launch figure: its requests for the member list, each
  // answered with every record (costed here with all listed, so an upper bound).
  tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  const double answer = answerCost(*tool, pid);
  tool->killNow();
  std::printf("of the launch to all listed, the bench's %d requests for the member list: at most %.2f s "
              "(%.1f ms each with all listed); the launch without them: at least %.2f s processor\n",
              requests, requests * answer, 1000.0 * answer, listedProcessor - requests * answer);
  std::fflush(stdout);
}

} // namespace
