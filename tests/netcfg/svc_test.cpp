// The service control manager stand-in: state transitions and refusals as services show them.
#include "TempDir.h"
#include "win32_error.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Gives each test a scratch machine folder and an open manager handle. The folder is a member, so
// it is made before SetUp and goes only after TearDown, outlasting the handle and the variable
// that points to it.
class ServiceStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the manager is opened, so that no call of a test runs against another machine
    // folder.
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
    m_manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  }
  void TearDown() override {
    CloseServiceHandle(m_manager);
    unsetenv("MARVANE_MACHINE_DIR");
  }
  // Puts a record in place without CreateServiceA, so a test can choose its starting state and
  // behaviour, then opens it. The caller closes the returned handle. A failed write is only an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  SC_HANDLE install(const win32::ServiceRecord &record) {
    EXPECT_TRUE(win32::writeServiceRecord(record));
    return OpenServiceA(m_manager, record.name.c_str(), SERVICE_ALL_ACCESS);
  }
  // Not a passive look: each call is one status query, and queries are what move a pending service
  // on. Calling it once more or once less changes what the next call sees.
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
  // A name that climbs out of the folder is refused on opening and, below, on writing a record.
  EXPECT_EQ(OpenServiceA(m_manager, "../escape", SERVICE_ALL_ACCESS), nullptr);
  win32::ServiceRecord bad;
  bad.name = "../escape";
  EXPECT_FALSE(win32::writeServiceRecord(bad));
}

TEST_F(ServiceStandIn, StartAndStopPassThroughThePendingStates) {
  win32::ServiceRecord record;
  record.name = "PolicyAgent";
  // One query after a start or stop still reports the pending state, and the next reports the
  // final one. Here the direct query sees START_PENDING and the following state() sees RUNNING.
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

  // The status filled in by ControlService does not use up the pending query: the next state()
  // still sees STOP_PENDING, and the one after it STOPPED.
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
  // A disabled service refuses to start; the same call succeeds below once the start type is
  // changed.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));

  DWORD needed = 0;
  // The first call has no room on purpose: it fails but reports the bytes needed, which size the
  // buffer for the second.
  EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
  std::vector<char> buffer(needed);
  auto *config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
  EXPECT_EQ(config->dwStartType, SERVICE_DISABLED);

  // SERVICE_NO_CHANGE and the null strings leave the other settings alone, so only the start type
  // changes. The handle opened earlier stays usable.
  ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
  EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
  EXPECT_TRUE(StartServiceA(service, 0, nullptr));
  // With no pendingQueries set, the first query already reports RUNNING.
  EXPECT_EQ(state(service), SERVICE_RUNNING);
  CloseServiceHandle(service);
}

TEST_F(ServiceStandIn, ServicesThatExitOrHangShowItInTheirState) {
  win32::ServiceRecord exits;
  exits.name = "Exits";
  exits.onStart = "exit";
  SC_HANDLE service = install(exits);
  // The start itself succeeds even though the service exits at once; only the state queried
  // afterwards tells.
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  CloseServiceHandle(service);

  win32::ServiceRecord hangs;
  hangs.name = "Hangs";
  // Recorded as already running, so the stop can be tried without a start first.
  hangs.state = SERVICE_RUNNING;
  hangs.onStop = "hang";
  service = install(hangs);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  // The second query would have shown STOPPED for a service that ends normally. A hanging one
  // stays pending, so code that waits for a stop needs a time limit of its own.
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  CloseServiceHandle(service);
}

} // namespace

namespace {

TEST_F(ServiceStandIn, CreatedServicesKeepTheirSettingsAndDeletionRemovesThem) {
  // The dependency list ends with two nulls: the one written in the literal and the one the
  // compiler adds.
  SC_HANDLE service = CreateServiceA(m_manager, "Admin", "Marvane Admin", SERVICE_ALL_ACCESS, 0x110,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/opt/m/NEB_PWS", nullptr, nullptr,
                                     "RPCSS\0", nullptr, nullptr);
  ASSERT_NE(nullptr, service);
  char text[] = "Does things.";
  SERVICE_DESCRIPTIONA description{text};
  EXPECT_TRUE(ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description));
  // Reads the stored record rather than asking through the handle, so it shows that both the
  // creation and the later description were saved.
  win32::ServiceRecord record;
  ASSERT_TRUE(win32::readServiceRecord("Admin", record));
  EXPECT_EQ("Marvane Admin", record.displayName);
  EXPECT_EQ("Does things.", record.description);
  EXPECT_EQ("/opt/m/NEB_PWS", record.binaryPath);
  EXPECT_EQ(0x110u, record.serviceType);
  EXPECT_EQ(DWORD(SERVICE_STOPPED), state(service));
  // A second creation under the same name is refused whatever its other settings. The error is
  // read straight away, before another call can replace it.
  EXPECT_EQ(nullptr, CreateServiceA(m_manager, "Admin", "Again", SERVICE_ALL_ACCESS, 0x10, SERVICE_DEMAND_START,
                                    SERVICE_ERROR_NORMAL, "/opt/m/other", nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_SERVICE_EXISTS), GetLastError());
  // A display name with a line break is refused.
  EXPECT_EQ(nullptr, CreateServiceA(m_manager, "Broken", "Line\nbreak", SERVICE_ALL_ACCESS, 0x10,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/opt/m/x", nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
  EXPECT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
  // Checked after the last handle is closed, since Windows removes a deleted service only when no
  // handle to it is open.
  EXPECT_FALSE(win32::readServiceRecord("Admin", record));
  EXPECT_EQ(nullptr, OpenServiceA(m_manager, "Admin", SERVICE_ALL_ACCESS));
}

TEST_F(ServiceStandIn, TheSystemdBackendWritesAndDeletesTheUnit) {
  // SetUp has already opened the manager by now, so the backend has to be picked up by the calls
  // that follow, not when the manager is opened.
  setenv("MARVANE_SERVICE_BACKEND", "systemd", 1);
  // Every systemctl command succeeds and does nothing, so the test needs no running systemd and
  // sees only the files.
  setenv("MARVANE_SYSTEMCTL", "/bin/true", 1);
  setenv("MARVANE_SYSTEMD_UNIT_DIR", m_dir.str().c_str(), 1);
  SC_HANDLE service = CreateServiceA(m_manager, "Admin", "Marvane Admin", SERVICE_ALL_ACCESS, 0x110,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/opt/my m/NEB_%PWS", nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, service);
  char text[] = "Does things.";
  SERVICE_DESCRIPTIONA description{text};
  EXPECT_TRUE(ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description));
  std::ifstream unit(m_dir.path() / "Admin.service");
  std::string all((std::istreambuf_iterator<char>(unit)), std::istreambuf_iterator<char>());
  // The path is quoted because of its space, and its % is doubled because systemd expands % in
  // unit files. The description becomes a comment on the first line, while the display name fills
  // Description.
  EXPECT_EQ("# Does things.\n[Unit]\nDescription=Marvane Admin\n\n[Service]\nType=simple\n"
            "ExecStart=\"/opt/my m/NEB_%%PWS\"\n",
            all);
  EXPECT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "Admin.service"));
  // The variables belong to the whole process, so leaving them set would move later tests to this
  // backend.
  for (const char *name : {"MARVANE_SERVICE_BACKEND", "MARVANE_SYSTEMCTL", "MARVANE_SYSTEMD_UNIT_DIR"})
    unsetenv(name);
}

// A unit a package ships is the service's, whether or not systemd runs: creating it finds it there,
// describing and deleting it write and delete nothing, and it stays the package's.
TEST_F(ServiceStandIn, TheSystemdBackendLeavesThePackagesUnitToThePackage) {
  // Only the package's folder is created; nothing here makes the other one.
  const std::filesystem::path own = m_dir.path() / "etc", packaged = m_dir.path() / "lib";
  std::filesystem::create_directories(packaged);
  const std::string shipped = "[Unit]\nDescription=Marvane Admin\n";
  std::ofstream(packaged / "Admin.service") << shipped;
  setenv("MARVANE_SERVICE_BACKEND", "systemd", 1);
  setenv("MARVANE_SYSTEMCTL", "/bin/false", 1); // (systemd not running)
  setenv("MARVANE_SYSTEMD_UNIT_DIR", own.c_str(), 1);
  setenv("MARVANE_SYSTEMD_PACKAGE_UNIT_DIR", packaged.c_str(), 1);
  EXPECT_TRUE(win32::servicePackaged("Admin"));
  EXPECT_FALSE(win32::servicePackaged("Other"));
  // The packaged unit counts as an existing service although no record was written for it.
  EXPECT_EQ(nullptr, CreateServiceA(m_manager, "Admin", "Marvane Admin", SERVICE_ALL_ACCESS, 0x110,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/usr/lib/marvane/NEB_PWS", nullptr,
                                    nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_SERVICE_EXISTS), GetLastError());
  SC_HANDLE service = OpenServiceA(m_manager, "Admin", SERVICE_ALL_ACCESS);
  ASSERT_NE(nullptr, service);
  char text[] = "Does things.";
  SERVICE_DESCRIPTIONA description{text};
  // Describing and deleting report success without doing anything, so a caller handles a packaged
  // service like its own.
  EXPECT_TRUE(ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description));
  EXPECT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
  EXPECT_FALSE(std::filesystem::exists(own / "Admin.service"));
  std::ifstream unit(packaged / "Admin.service");
  // The whole text is compared, so even an added description line would show.
  EXPECT_EQ(shipped, std::string((std::istreambuf_iterator<char>(unit)), std::istreambuf_iterator<char>()));
  // an unpackaged service is not there
  EXPECT_EQ(nullptr, OpenServiceA(m_manager, "Other", SERVICE_ALL_ACCESS));
  for (const char *name : {"MARVANE_SERVICE_BACKEND", "MARVANE_SYSTEMCTL", "MARVANE_SYSTEMD_UNIT_DIR",
                           "MARVANE_SYSTEMD_PACKAGE_UNIT_DIR"})
    unsetenv(name);
}

} // namespace
