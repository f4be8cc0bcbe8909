// Service control over the service manager stand-in.
#include "DeviceHome.h"
#include "NEB_CService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

class NEB_CServiceTest : public ::testing::Test {
protected:
  // Returns the record as stored, so a test can set onStart or onStop on it and write it again
  // under the same name; changing the returned copy alone has no effect. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  win32::ServiceRecord install(const char *name, DWORD state, DWORD startType = SERVICE_DEMAND_START) {
    win32::ServiceRecord record;
    record.name = name;
    record.state = state;
    record.startType = startType;
    EXPECT_TRUE(win32::writeServiceRecord(record));
    return record;
  }
  win32::ServiceRecord read(const char *name) {
    win32::ServiceRecord record;
    EXPECT_TRUE(win32::readServiceRecord(name, record));
    return record;
  }

  testsupport::DeviceHome m_home;
};

TEST_F(NEB_CServiceTest, PollIntervalFollowsTheWaitHint) {
  // The rows pin both edges: a hint below 1000 is raised to 1000, 1500 and 2000 are used as they
  // are, and 2001 already jumps to 5000.
  const struct {
    DWORD hint, interval;
  } cases[] = {{0, 1000}, {500, 1000}, {999, 1000}, {1000, 1000}, {1500, 1500}, {2000, 2000}, {2001, 5000},
               {3000, 5000}};
  for (const auto &c : cases)
    EXPECT_EQ(NEB_CService::pollInterval(c.hint), c.interval) << c.hint;
}

TEST_F(NEB_CServiceTest, StartingARunningServiceAndStoppingAStoppedOneSucceedAtOnce) {
  win32::ServiceRecord running = install("Running", SERVICE_RUNNING);
  NEB_CService first("Running");
  EXPECT_TRUE(first.StartService(0, nullptr));
  EXPECT_EQ(read("Running").state, static_cast<DWORD>(SERVICE_RUNNING));

  win32::ServiceRecord stopped = install("Stopped", SERVICE_STOPPED);
  stopped.onStop = "refuse"; // a stop control would fail
  win32::writeServiceRecord(stopped);
  NEB_CService second("Stopped");
  // With onStop set to refuse, success can only come from noticing the stopped state before any
  // control is sent.
  EXPECT_TRUE(second.StopService());
}

TEST_F(NEB_CServiceTest, StartAndStopReachTheirFinalStates) {
  install("Agent", SERVICE_STOPPED);
  NEB_CService agent("Agent");
  EXPECT_TRUE(agent.StartService(0, nullptr));
  EXPECT_EQ(read("Agent").state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(agent.StopService());
  EXPECT_EQ(read("Agent").state, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(NEB_CServiceTest, AServiceThatExitsDuringStartFails) {
  win32::ServiceRecord record = install("Exits", SERVICE_STOPPED);
  record.onStart = "exit";
  win32::writeServiceRecord(record);
  NEB_CService service("Exits");
  // The result must reflect the state the service reaches, not merely that a start was requested.
  EXPECT_FALSE(service.StartService(0, nullptr));
}

TEST_F(NEB_CServiceTest, AStopThatNeverCompletesIsAFailure) {
  win32::ServiceRecord record = install("Hangs", SERVICE_RUNNING);
  record.onStop = "hang";
  win32::writeServiceRecord(record);
  NEB_CService service("Hangs");
  // The steady clock is not moved by changes of the system time. The bound is checked only after
  // StopService returns, so an endless wait would hang the test instead of failing here.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(service.StopService());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the wait gives up";
}

TEST_F(NEB_CServiceTest, EnabledMeansAnyStartTypeButDisabled) {
  const struct {
    DWORD startType;
    int enabled;
  } cases[] = {{SERVICE_DEMAND_START, 1}, {SERVICE_AUTO_START, 1}, {SERVICE_DISABLED, 0}};
  for (const auto &c : cases) {
    install("Agent", SERVICE_STOPPED, c.startType);
    NEB_CService agent("Agent");
    // -1 is neither answer, so a call that succeeds without writing its result is caught.
    int enabled = -1;
    EXPECT_TRUE(agent.IsEnabled(enabled));
    EXPECT_EQ(enabled, c.enabled) << c.startType;
  }
  // The last row left the record disabled, so enabling has something to change; it yields demand
  // start, not automatic start.
  NEB_CService agent("Agent");
  EXPECT_TRUE(agent.EnableService());
  EXPECT_EQ(read("Agent").startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_TRUE(agent.DisableService());
  EXPECT_EQ(read("Agent").startType, static_cast<DWORD>(SERVICE_DISABLED));
}

TEST_F(NEB_CServiceTest, AServiceThatDoesNotExistFailsEveryOperation) {
  NEB_CService missing("NoSuchService");
  SERVICE_STATUS status{};
  // Starts at a value that is neither answer: a failed IsEnabled must still write 0.
  int enabled = 7;
  EXPECT_FALSE(missing.OpenService());
  EXPECT_FALSE(missing.QueryServiceStatus(status));
  EXPECT_FALSE(missing.StartService(0, nullptr));
  EXPECT_FALSE(missing.StopService());
  EXPECT_FALSE(missing.EnableService());
  EXPECT_FALSE(missing.DisableService());
  EXPECT_FALSE(missing.IsEnabled(enabled));
  EXPECT_EQ(enabled, 0);
  NEB_CService unnamed;
  EXPECT_FALSE(unnamed.OpenService());
}

} // namespace

namespace {

// The systemd backend, against a systemctl of the test's own: the commands it gives and
// how it reads the unit's state.
class NEB_CServiceSystemdTest : public ::testing::Test {
protected:
  // Seeds agent.service as loaded, inactive and disabled. For systemd, disabled only means not
  // started at boot, so such a unit still counts as enabled here; a masked one does not.
  void SetUp() override {
    m_home.set("MARVANE_SERVICE_BACKEND", "systemd");
    m_home.set("MARVANE_SYSTEMCTL", NETCFG_FAKE_SYSTEMCTL);
    m_home.set("FAKE_SYSTEMCTL_DIR", m_home.str());
    unit("LoadState", "loaded");
    unit("ActiveState", "inactive");
    unit("UnitFileState", "disabled");
  }
  // Writes the file the fake reads for one property, such as agent.service.ActiveState. The
  // temporary stream closes at the end of the statement, so the value is on disk before systemctl
  // runs.
  void unit(const std::string &key, const std::string &value) {
    std::ofstream(m_home.path() / ("agent.service." + key)) << value << "\n";
  }
  // Returns the logged calls in order without the show queries, whose number depends on how often
  // the state is polled. The fake logs a call before acting on it, so refused commands would
  // appear too.
  std::vector<std::string> changes() {
    std::vector<std::string> lines;
    std::ifstream file(m_home.path() / "calls.log");
    std::string line;
    while (std::getline(file, line))
      if (line.rfind("show ", 0) != 0)
        lines.push_back(line);
    return lines;
  }

  testsupport::DeviceHome m_home;
};

TEST_F(NEB_CServiceSystemdTest, ServiceControlBecomesSystemctlCommandsOnTheUnit) {
  NEB_CService agent("agent");
  int enabled = -1;
  EXPECT_TRUE(agent.IsEnabled(enabled));
  EXPECT_EQ(enabled, 1) << "a unit that is not masked can be started on demand";
  EXPECT_TRUE(agent.StartService(0, nullptr));
  EXPECT_TRUE(agent.StartService(0, nullptr)) << "already running";
  EXPECT_TRUE(agent.StopService());
  EXPECT_TRUE(agent.DisableService());
  EXPECT_TRUE(agent.IsEnabled(enabled));
  EXPECT_EQ(enabled, 0);
  // The fake would start any loaded unit, masked or not, so this refusal has to come from the
  // backend itself.
  EXPECT_FALSE(agent.StartService(0, nullptr)) << "a masked unit cannot start";
  EXPECT_TRUE(agent.EnableService());
  // Six control calls leave four lines: the repeated start and the masked start issue no command.
  // With --no-block systemctl does not wait for the job, so the final state has to be learned from
  // queries.
  EXPECT_EQ(changes(), (std::vector<std::string>{"start --no-block agent.service", "stop --no-block agent.service",
                                                 "mask agent.service", "unmask agent.service"}));
}

TEST_F(NEB_CServiceSystemdTest, AnUnknownUnitCannotBeOpened) {
  // SetUp gives only agent.service a LoadState, so the fake reports this unit as not-found.
  NEB_CService missing("missing");
  EXPECT_FALSE(missing.OpenService());
}

} // namespace
