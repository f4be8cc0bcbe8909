// The handheld program idle beside one peer, measured from outside: marvane-handheld as a user
// runs it (the launcher; the device set up at its first start, without the security provider) on
// a virtual X display in a network namespace of its own, one peer (a device host with the
// desktop's services) in another. Once the peer lists the handheld and ten seconds have passed,
// rounds of MARVANE_BENCH_IDLE / MARVANE_BENCH_ROUNDS seconds (default 60 / 3) alternate between
// the program (its share of a core and its wake-ups, all threads, from /proc) and a process that
// only wakes as often as the program did in the round before. Needs root and Xvfb; never run by
// the tests.
#include "DeviceHost.h"
#include "OutsideBench.h"
#include "ServiceDevices.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchsupport::runSeconds;
using benchsupport::setting;
using benchsupport::wakeUps;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

const int kIdleSeconds = setting("MARVANE_BENCH_IDLE", 60);
const int kRounds = setting("MARVANE_BENCH_ROUNDS", 3);

// The handheld client among the processes running with the device's home (the launcher starts
// it in a session of its own); 0 when there is none.
pid_t clientOfHome(const std::string &home) {
  const std::string wanted = "MARVANE_HOME=" + home;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command != "MarvaneCE") continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');)
      if (variable == wanted) return pid_t(std::stoi(name));
  }
  return 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class HandheldIdle : public testsupport::ServiceDevices {
protected:
  HandheldIdle() : ServiceDevices(2), m_display("1024x768x24") {}
  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped()) return;
    if (!m_display.ok()) GTEST_SKIP() << m_display.why();
  }
  void TearDown() override {
    if (m_client > 0) ::kill(m_client, SIGKILL);
  }

  // The launcher installed as the package has it, in namespace 0, its device set up first.
  DeviceHost::Options installed() const {
    DeviceHost::Options options;
    options.netns = m_bridge.device(0);
    options.program = HANDHELD_LAUNCHER;
    options.programName = "marvane-handheld";
    options.libraries = {HANDHELD_PROGRAM, REGSVR32_PROGRAM, CE_SETUP_PROGRAM, COM_SERVER_LIST};
    std::filesystem::create_directories(handheldHome());
    options.runFirst = {{{"marvane-ce-setup", "install"},
                         {"DISPLAY=", "QT_QPA_PLATFORM=offscreen", "MARVANE_HOME=" + handheldHome().string()}}};
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\n[/MMS]\n"}};
    options.sharedHome = m_home.str();
    options.ownProcessGroup = true;
    options.environment = {"DISPLAY=" + m_display.display(), "QT_QPA_PLATFORM=xcb",
                           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/marvane-bench-bus",
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-bench-bus"};
    return options;
  }
  std::filesystem::path handheldHome() const { return m_home.path() / "AppData" / "marvane-handheld"; }

  VirtualDisplay m_display;
  testsupport::TempDir m_home;
  pid_t m_client = 0;
};

TEST_F(HandheldIdle, BesideOnePeer) {
  DeviceHost &b = device(1, "Bruno", {});
  m_hosts.push_back(std::make_unique<DeviceHost>(installed()));
  DeviceHost &launcher = *m_hosts.back();
  ASSERT_TRUE(launcher.ranFirst()) << "the device was not set up";
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return (m_client = clientOfHome(handheldHome().string())) > 0; },
                                        std::chrono::seconds(120)))
      << launcher.errors();
  // the peer lists the handheld (a handheld device), and the arrivals settle
  ASSERT_TRUE(b.waitFor([](const std::string &line) {
    return line.rfind("mms event update ", 0) == 0 && DeviceHost::field(line, "device") == "1";
  })) << b.transcript() << launcher.errors();
  std::this_thread::sleep_for(std::chrono::seconds(10));

  const auto window = std::chrono::seconds(std::max(1, kIdleSeconds / kRounds));
  std::vector<double> shares, rates, floors;
  for (int round = 0; round < kRounds; ++round) {
    const double ran = runSeconds(m_client);
    const long long woken = wakeUps(m_client);
    std::this_thread::sleep_for(window);
    shares.push_back(100.0 * (runSeconds(m_client) - ran) / double(window.count()));
    rates.push_back(double(wakeUps(m_client) - woken) / double(window.count()));
    benchsupport::WakeOnly floor(std::max(0.1, rates.back()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double floorRan = runSeconds(floor.pid());
    std::this_thread::sleep_for(window);
    floors.push_back(100.0 * (runSeconds(floor.pid()) - floorRan) / double(window.count()));
    std::printf("idle round %d (%lld s each): the program %.3f %% of a core at %.2f wake-ups/s; a process waking as "
                "often %.3f %%; load %.2f\n",
                round + 1, static_cast<long long>(window.count()), shares.back(), rates.back(), floors.back(),
                benchsupport::loadAverage());
    std::fflush(stdout);
  }
  std::printf("handheld program idle beside one peer: median %.3f %% of a core (rounds %.3f to %.3f) at %.2f "
              "wake-ups/s; a process waking as often %.3f %%; load %.2f\n",
              median(shares), *std::min_element(shares.begin(), shares.end()),
              *std::max_element(shares.begin(), shares.end()), median(rates), median(floors),
              benchsupport::loadAverage());
  EXPECT_GT(runSeconds(m_client), 0.0) << "the program is gone";
}

} // namespace
