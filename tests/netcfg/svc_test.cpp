// The service control manager stand-in: state transitions and refusals as services show them.
#include "TempDir.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ServiceStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
    m_manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  }
  void TearDown() override {
    CloseServiceHandle(m_manager);
    unsetenv("MARVANE_MACHINE_DIR");
  }
  SC_HANDLE install(const win32::ServiceRecord &record) {
    EXPECT_TRUE(win32::writeServiceRecord(record));
    return OpenServiceA(m_manager, record.name.c_str(), SERVICE_ALL_ACCESS);
  }
  DWORD state(SC_HANDLE service) {
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status.dwCurrentState;
  }

  testsupport::TempDir m_dir;
  SC_HANDLE m_manager = nullptr;
};

TEST_F(ServiceStandIn, UnknownOrBadlyNamedServicesCannotBeOpened) {
  EXPECT_EQ(OpenServiceA(m_manager, "Missing", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(OpenServiceA(m_manager, "../escape", SERVICE_ALL_ACCESS), nullptr);
  win32::ServiceRecord bad;
  bad.name = "../escape";
  EXPECT_FALSE(win32::writeServiceRecord(bad));
}

TEST_F(ServiceStandIn, StartAndStopPassThroughThePendingStates) {
  win32::ServiceRecord record;
  record.name = "PolicyAgent";
  record.pendingQueries = 1;
  record.waitHint = 1500;
  SC_HANDLE service = install(record);
  ASSERT_NE(service, nullptr);

  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(status.dwCheckPoint, 1u);
  EXPECT_EQ(status.dwWaitHint, 1500u);
  EXPECT_EQ(state(service), SERVICE_RUNNING);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr)); // already running

  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status)); // not active
  CloseServiceHandle(service);
}

TEST_F(ServiceStandIn, StartTypeGovernsStartingAndIsReportedByTheConfiguration) {
  win32::ServiceRecord record;
  record.name = "PolicyAgent";
  record.startType = SERVICE_DISABLED;
  SC_HANDLE service = install(record);
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));

  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
  std::vector<char> buffer(needed);
  auto *config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
  EXPECT_EQ(config->dwStartType, SERVICE_DISABLED);

  ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
  EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
  EXPECT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(state(service), SERVICE_RUNNING);
  CloseServiceHandle(service);
}

TEST_F(ServiceStandIn, ServicesThatExitOrHangShowItInTheirState) {
  win32::ServiceRecord exits;
  exits.name = "Exits";
  exits.onStart = "exit";
  SC_HANDLE service = install(exits);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  CloseServiceHandle(service);

  win32::ServiceRecord hangs;
  hangs.name = "Hangs";
  hangs.state = SERVICE_RUNNING;
  hangs.onStop = "hang";
  service = install(hangs);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  CloseServiceHandle(service);
}

} // namespace
