// The product program as a user leaves it: its peers (MARVANE_BENCH_PEERS device hosts in
// network namespaces, default 100) listed in the main window, nothing changing. Launches it
// again MARVANE_BENCH_LAUNCHES times (default 3) and prints each launch's processor time to the
// main window and to every peer listed (wall time beside it) with the load, and the medians
// with their goal. Then MARVANE_BENCH_IDLE seconds (default 60) of idling in MARVANE_BENCH_ROUNDS
// rounds (default 3), each round the program and a process that only wakes as often as the
// program did in its last turn, one after the other: both shares of a core, the program's
// wake-ups, their ratio with its goal and the load. Last what the bench's own requests for the
// member list cost of the launch figure. With MARVANE_BENCH_PERF=<file> the first launch until
// every peer is listed is recorded by perf (the whole machine, call graphs, build ids; read it
// with --pid, the program's pid is printed). Needs root, Xvfb and xdotool; never run by the
// tests. With MARVANE_BENCH_BEFORE=<folder> (another build's bin folder, its programs and
// libraries) the launches alternate between that build and this one, and the medians of each are
// printed side by side.
#include "DesktopSession.h"
#include "OutsideBench.h"
#include "ServiceDevices.h"
#include "SessionBus.h"
#include "XProperties.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;
using benchsupport::setting;

const int kPeers = setting("MARVANE_BENCH_PEERS", 100);
const int kIdleSeconds = setting("MARVANE_BENCH_IDLE", 60);
const int kIdleRounds = setting("MARVANE_BENCH_ROUNDS", 3);
const int kLaunches = setting("MARVANE_BENCH_LAUNCHES", 3);
const auto kListPoll = std::chrono::milliseconds(500);
// Without the display's own word (below), it is asked for the main window this often.
const auto kWindowPoll = std::chrono::milliseconds(5);
const char *const kBeforeFolder = std::getenv("MARVANE_BENCH_BEFORE");

bool comparing() { return kBeforeFolder != nullptr && *kBeforeFolder != 0; }

// Every program and library of the install folder taken from `source` (the build's bin folder or
// another build's): links pointed there, copied files copied again. The program is not running.
void installFrom(const std::filesystem::path &folder, const std::filesystem::path &source) {
  namespace fs = std::filesystem;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const fs::path from = source / entry.path().filename();
    if (!fs::exists(from))
      continue;
    const bool link = entry.is_symlink();
    fs::remove(entry.path());
    if (link)
      fs::create_symlink(from, entry.path());
    else
      fs::copy_file(from, entry.path());
  }
}

// A numbered field of the process's /proc stat line (all its threads), 0 when it is gone.
unsigned long long statField(pid_t pid, int wanted) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // the state is field 3
  for (int index = 3; fields >> field; ++index)
    if (index == wanted)
      return std::stoull(field);
  return 0;
}

// User and system time of the process, all its threads, in seconds (fields 14 and 15).
double processorSeconds(pid_t pid) {
  return double(statField(pid, 14) + statField(pid, 15)) / double(sysconf(_SC_CLK_TCK));
}

// Each thread's name and processor time so far (user and system, seconds), the busiest first:
// where a launch's processor went before its window showed.
std::string threadTimes(pid_t pid) {
  namespace fs = std::filesystem;
  std::vector<std::pair<double, std::string>> threads;
  std::error_code error;
  for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
      if (index >= 14)
        ticks += std::stoull(field);
    threads.emplace_back(double(ticks) / double(sysconf(_SC_CLK_TCK)), text.substr(open + 1, close - open - 1));
  }
  std::sort(threads.rbegin(), threads.rend());
  std::string line;
  for (const auto &[seconds, name] : threads)
    if (seconds > 0)
      line += " " + name + " " + std::to_string(seconds).substr(0, 4);
  return std::to_string(threads.size()) + " threads:" + line;
}

// Page faults of the process so far, minor and major (fields 10 and 12): on a virtual machine
// each costs the start far more than on bare hardware.
unsigned long long pageFaults(pid_t pid) { return statField(pid, 10) + statField(pid, 12); }

// Time all the process's threads ran, in seconds, to the nanosecond (the scheduler's own
// count): the idle figures are too small for /proc's clock ticks.
double runSeconds(pid_t pid) {
  namespace fs = std::filesystem;
  unsigned long long total = 0;
  std::error_code error;
  for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (in >> ran)
      total += ran;
  }
  return double(total) / 1e9;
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

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Hears every top-level window the display maps, from before the program starts, so that the
// program's figures are read the moment its main window is mapped: looking for it now and then,
// the peers' connections that begin once it shows would count as well.
class MapWatch {
public:
  explicit MapWatch(const std::string &display)
      : m_connection(xcb_connect(display.c_str(), nullptr), &xcb_disconnect), m_properties(display) {
    if (xcb_connection_has_error(m_connection.get()) != 0) {
      m_connection.reset();
      return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    std::free(xcb_request_check(m_connection.get(), xcb_change_window_attributes_checked(
                                                        m_connection.get(), screen->root, XCB_CW_EVENT_MASK, &mask)));
  }
  bool ok() const { return m_connection != nullptr; }

  // Waits until a window named `name` is mapped; `mapped` runs at once for every window mapped,
  // before its name is asked for. False when none came within the limit.
  bool waitFor(const std::string &name, const std::function<void()> &mapped, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd wait{xcb_get_file_descriptor(m_connection.get()), POLLIN, 0};
    for (;;) {
      while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection.get())) {
        const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t window = map ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
        std::free(event);
        if (map) {
          mapped();
          if (nameOf(window) == name)
            return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(m_connection.get()) != 0)
        return false;
      ::poll(&wait, 1, int(left.count()));
    }
  }

private:
  // The window's title as the toolkit set it (the UTF-8 one first).
  std::string nameOf(xcb_window_t window) {
    const std::string utf8 = m_properties.bytes(window, "_NET_WM_NAME");
    return utf8.empty() ? m_properties.bytes(window, "WM_NAME") : utf8;
  }

  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> m_connection;
  testsupport::XProperties m_properties;
};

// The floor program (an empty window on the same layer, linked with the same libraries) started
// as the program is, in the namespace given: its processor time and page faults when its window
// was mapped; a negative time when it showed none.
struct Figures {
  double processor = -1;
  unsigned long long faults = 0;
};
Figures launchFloor(const std::string &display, const std::string &netns) {
  MapWatch watch(display);
  std::vector<std::string> arguments = {"ip", "netns", "exec", netns, FLOOR_PROGRAM};
  if (netns.empty())
    arguments.erase(arguments.begin(), arguments.begin() + 4);
  std::vector<std::string> environment = {"DISPLAY=" + display};
  for (char **entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
      environment.push_back(*entry);
  std::vector<char *> argv, envp;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string &entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Figures figures;
  if (!watch.ok() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    return figures;
  Figures taken;
  if (watch.waitFor(DesktopSession::kProgramName, [&] { taken = {processorSeconds(pid), pageFaults(pid)}; },
                    std::chrono::seconds(60)))
    figures = taken;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return figures;
}

// perf recording the whole machine until stopped, when MARVANE_BENCH_PERF names a file: started
// before the program, so that its loading is recorded too (read it with --pid). perf opens its
// events on every core before it records anything. MARVANE_BENCH_PERF_EVENT records another event
// than the processor's cycles, every time (page-faults: where the start writes memory first).
benchsupport::ToolRecording recordMachine() {
  const char *file = std::getenv("MARVANE_BENCH_PERF");
  if (file == nullptr || *file == 0)
    return {};
  const char *event = std::getenv("MARVANE_BENCH_PERF_EVENT");
  std::vector<std::string> arguments = {"perf", "record", "--buildid-mmap", "-a"};
  if (event != nullptr && *event != 0)
    arguments.insert(arguments.end(), {"-e", event, "-c", "1"});
  else
    arguments.insert(arguments.end(), {"-F", "999"});
  arguments.insert(arguments.end(), {"--call-graph", "dwarf,8192", "-o", file});
  return benchsupport::ToolRecording(arguments, std::chrono::seconds(2));
}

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
  DeviceHost::Options options = m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0));
  // Comparing builds, the libraries are copies (not links into the build) so that the services
  // are registered at the install folder's paths and each launch loads the build it names.
  if (comparing())
    for (const auto &entry : std::filesystem::directory_iterator(SERVICE_LIBRARY_DIR))
      if (entry.is_regular_file() && entry.path().filename().string().find(".so") != std::string::npos)
        options.libraries.push_back(entry.path().string());
  DeviceHost &program = m_session.start(options);
  ASSERT_NE(0u, m_session.firstRun("Anna Lind", "anna@example.org"));
  {
    std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
    ASSERT_NE(nullptr, tool);
    ASSERT_TRUE(allListed(*tool, std::chrono::seconds(300))) << program.errors();
    tool->killNow();
  }

  // Launched again, as on every later day (the user and certificate are known), a few times:
  // each launch's processor and wall time to the main window and to every peer listed.
  std::vector<double> mapped, listed;
  // With another build to compare: its launches' figures, in the same order.
  std::vector<double> mappedBefore, listedBefore;
  // The floor's, one after each launch.
  std::vector<double> floors;
  pid_t pid = 0;
  int requests = 0;
  std::unique_ptr<DeviceHost> tool;
  const int launches = comparing() ? 2 * kLaunches : kLaunches;
  for (int launch = 0; launch < launches; ++launch) {
    program.killNow();
    // Alternating in pairs, each build first every other pair, the last pair ending with this
    // build (the idle rounds measure it): ... this, before, before, this.
    const int pairsLeft = launches / 2 - 1 - launch / 2;
    const bool before = comparing() && (launch % 2 == 0) == (pairsLeft % 2 == 0);
    if (comparing())
      installFrom(program.programFolder(), before ? kBeforeFolder : SERVICE_LIBRARY_DIR);
    benchsupport::ToolRecording recording = launch == 0 ? recordMachine() : benchsupport::ToolRecording();
    MapWatch watch(m_session.display().display());
    const auto launched = std::chrono::steady_clock::now();
    program.start();
    pid = program.pid();
    double mappedProcessor = 0, mappedWall = 0;
    unsigned long long mappedFaults = 0;
    std::string mappedThreads;
    const auto takeFigures = [&] {
      mappedProcessor = processorSeconds(pid);
      mappedThreads = threadTimes(pid);
      mappedFaults = pageFaults(pid);
      mappedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    };
    if (watch.ok())
      ASSERT_TRUE(watch.waitFor(DesktopSession::kProgramName, takeFigures, std::chrono::seconds(120)))
          << program.errors();
    else
      ASSERT_TRUE(VirtualDisplay::waitUntil(
          [&] {
            takeFigures();
            return !m_session.display().windowsNamed(DesktopSession::kProgramName).empty();
          },
          std::chrono::seconds(120), kWindowPoll))
          << program.errors();
    (before ? mappedBefore : mapped).push_back(mappedProcessor);
    tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
    ASSERT_NE(nullptr, tool);
    m_requests = 0;
    ASSERT_TRUE(allListed(*tool, std::chrono::seconds(300))) << program.errors();
    requests = m_requests;
    (before ? listedBefore : listed).push_back(processorSeconds(pid));
    const double listedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    recording.stop();
    tool->killNow();
    const Figures floor = launchFloor(m_session.display().display(), options.netns);
    if (floor.processor >= 0)
      floors.push_back(floor.processor);
    std::printf("launch %d: at the main window %s\n", launch + 1, mappedThreads.c_str());
    std::printf("launch %d%s (pid %d): to the main window %.2f s processor (%.2f s wall, %llu page faults), to all %d "
                "peers listed (the list asked for every 0.5 s) %.2f s processor (%.2f s wall); an empty window on the "
                "same layer and libraries, launched after it: %.2f s processor (%llu page faults); load %s\n",
                launch + 1, comparing() ? (before ? ", build before" : ", this build") : "", int(pid),
                (before ? mappedBefore : mapped).back(), mappedWall, mappedFaults, kPeers,
                (before ? listedBefore : listed).back(), listedWall, floor.processor, floor.faults,
                loadAverage().c_str());
    std::fflush(stdout);
  }
  std::printf("peers: %d device hosts in namespaces\n", kPeers);
  std::printf("launch to main window: median %.2f s processor of %d launches (goal at most 0.5 s); an empty window "
              "on the same layer and libraries: median %.2f s, ratio %.2f\n",
              median(mapped), kLaunches, median(floors), median(floors) > 0 ? median(mapped) / median(floors) : 0.0);
  std::printf("launch to all %d peers listed: median %.2f s processor (goal at most 0.5 s)\n", kPeers, median(listed));
  if (comparing())
    std::printf("the build before (%s), launched in turn: to the main window median %.2f s, to all listed %.2f s\n",
                kBeforeFolder, median(mappedBefore), median(listedBefore));
  std::fflush(stdout);

  // Let the arrivals settle, then nothing changes. Rounds alternate between the program and a
  // process that only wakes as often as the program did in its last turn: what any program pays
  // here for those wake-ups. The first round's program turn comes first, so there always is one.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const auto window = std::chrono::seconds(std::max(1, kIdleSeconds / kIdleRounds));
  std::vector<double> programShare, floorShare, programWakes, floorRates;
  for (int round = 0; round < kIdleRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool programTurn = (turn == 0) == (round % 2 == 0);
      if (programTurn) {
        const double before = runSeconds(pid);
        const long long wokenBefore = wakeUps(pid);
        std::this_thread::sleep_for(window);
        programShare.push_back(100.0 * (runSeconds(pid) - before) / double(window.count()));
        programWakes.push_back(double(wakeUps(pid) - wokenBefore) / double(window.count()));
      } else {
        floorRates.push_back(programWakes.back());
        benchsupport::WakeOnly floorProcess(floorRates.back());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = runSeconds(floorProcess.pid());
        std::this_thread::sleep_for(window);
        floorShare.push_back(100.0 * (runSeconds(floorProcess.pid()) - before) / double(window.count()));
      }
    }
    std::printf("idle round %d (%lld s each): the program %.3f %% of a core at %.1f wake-ups/s, a process waking "
                "%.1f times a second %.3f %%; load %s\n",
                round + 1, static_cast<long long>(window.count()), programShare.back(), programWakes.back(), floorRates.back(),
                floorShare.back(), loadAverage().c_str());
    std::fflush(stdout);
  }
  const double share = median(programShare), floorMedian = median(floorShare);
  std::printf("idle with %d peers: median %.3f %% of a core at %.1f wake-ups/s; the wake-only process at %.1f/s %.3f %%; "
              "ratio %.2f (goal at most 1.2); load %s\n",
              kPeers, share, median(programWakes), median(floorRates), floorMedian,
              floorMedian > 0 ? share / floorMedian : 0.0, loadAverage().c_str());
  std::fflush(stdout);

  // The bench's own share of the launch figure: its requests for the member list, each
  // answered with every record (costed here with all listed, so an upper bound).
  tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  const double answer = answerCost(*tool, pid);
  tool->killNow();
  std::printf("of the last launch to all listed, the bench's %d requests for the member list: at most %.2f s "
              "(%.1f ms each with all listed); the launch without them: at least %.2f s processor\n",
              requests, requests * answer, 1000.0 * answer, listed.back() - requests * answer);
  std::fflush(stdout);
}

} // namespace
