// The routing manager's work outside the network: DNS servers kept in the machine hive, the
// DNS client service, the firewall question and the machine-wide preferences.
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// SetUp and TearDown bracket each test with the two singletons. The manager is fetched after the
// application object is initialised and released in TearDown, while m_home, a member, still
// exists, so the device home outlives the manager's use of it.
class RoutingNatMgr : public ::testing::Test {
protected:
  void SetUp() override {
    LUM_CApp::getInstance()->initialize();
    m_manager = NEB_PWS_CIPRoutingNatMgr::getInstance();
  }
  void TearDown() override { NEB_PWS_CIPRoutingNatMgr::releaseInstance(); }
  // Reading the error also clears it: a second read gives an empty string. Call this once per
  // failure and keep the text if it is needed twice.
  std::string lastError() { return m_manager->getLastError().c_str(); }
  // The stream is a temporary, so the file is closed and flushed before the helper returns, and
  // each call replaces the earlier lines.
  void firewallFile(const std::string &lines) {
    std::filesystem::create_directories(m_home.machineDir());
    std::ofstream(win32::firewallStateFile()) << lines;
  }
  // A failed assertion here returns from the helper only; the test body goes on.
  static void service(const char *name, DWORD state, DWORD pendingQueries, const char *onStop = "stop") {
    win32::ServiceRecord record;
    record.name = name;
    record.state = state;
    record.pendingQueries = pendingQueries;
    record.onStop = onStop;
    ASSERT_TRUE(win32::writeServiceRecord(record));
  }

  testsupport::DeviceHome m_home;
  NEB_PWS_CIPRoutingNatMgr *m_manager = nullptr;
};

TEST_F(RoutingNatMgr, DnsServersOfAnInterfaceAreKeptInTheMachineHive) {
  ASSERT_EQ(0, m_manager->setInterfaceDNS("eth0", "10.0.0.1,10.0.0.2"));
  LUM_CString servers("unchanged");
  ASSERT_EQ(0, m_manager->getInterfaceDNS("eth0", servers));
  EXPECT_STREQ("10.0.0.1,10.0.0.2", servers.c_str());

  servers = "unchanged";
  EXPECT_NE(0, m_manager->getInterfaceDNS("wlan7", servers));
  EXPECT_STREQ("unchanged", servers.c_str());
  // A find result of 0 pins the beginning of the message and leaves its tail free.
  EXPECT_EQ(0u, lastError().find("NEB_PWS_CIPRoutingNatMgr::getInterfaceDNS failed to get the dns internal err"));
  EXPECT_EQ("", lastError());
}

TEST_F(RoutingNatMgr, DnsClientServiceStartsAndStopsThroughServiceControl) {
  // No Dnscache record has been written yet, so the service cannot be opened.
  EXPECT_EQ(500, m_manager->startDNSClientSvc());
  EXPECT_EQ("OpenService failed: 1060", lastError());

  service("Dnscache", SERVICE_STOPPED, 2);
  ASSERT_EQ(0, m_manager->startDNSClientSvc());
  win32::ServiceRecord record;
  ASSERT_TRUE(win32::readServiceRecord("Dnscache", record));
  EXPECT_EQ(unsigned(SERVICE_RUNNING), record.state);
  // A second start is reported as a failure, not as success, so callers cannot treat starting as
  // idempotent.
  EXPECT_EQ(500, m_manager->startDNSClientSvc()) << "already running";
  EXPECT_EQ(0u, lastError().find("StartService failed: "));
  ASSERT_EQ(0, m_manager->stopDNSClientSvc());
  ASSERT_TRUE(win32::readServiceRecord("Dnscache", record));
  EXPECT_EQ(unsigned(SERVICE_STOPPED), record.state);
}

TEST_F(RoutingNatMgr, AServiceThatNeverStopsIsGivenUpAfterTenSeconds) {
  service("Dnscache", SERVICE_RUNNING, 0, "hang");
  EXPECT_EQ(500, m_manager->stopDNSClientSvc());
  EXPECT_EQ(0u, lastError().find("QueryServiceStatus failed: still pending after 10 s"));
}

TEST_F(RoutingNatMgr, FirewallIsOnWhenAGuardedConnectionOfAnOrdinaryMediaTypeExists) {
  bool enabled = true;
  EXPECT_EQ(504, m_manager->isFirewallEnabled(enabled)) << "no connection-sharing object";
  EXPECT_TRUE(enabled) << "left alone on failure";
  // The last two columns decide together: 1024 answers true beside 3 or 4, but not beside 7, 8 or
  // 9. In the last case the first connection carries 0 and the second 4 and 1024, so one match
  // among several is enough.
  struct Case {
    const char *connections;
    bool expected;
  } cases[] = {
      {"", false},
      {"connection\tLAN\t3\t1024\n", true},
      {"connection\tLAN\t3\t0\n", false},
      {"connection\tBridge\t7\t1024\n", false},
      {"connection\tHost LAN\t8\t1024\nconnection\tHost RAS\t9\t1024\n", false},
      {"connection\tLAN\t3\t0\nconnection\tDial-up\t4\t1024\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.connections);
    firewallFile(c.connections);
    // Starting from the opposite value exposes a call that returns 0 without writing its result.
    enabled = !c.expected;
    ASSERT_EQ(0, m_manager->isFirewallEnabled(enabled));
    EXPECT_EQ(c.expected, enabled);
  }
}

TEST_F(RoutingNatMgr, MachinePreferencesLiveUnderTheProductsMachineKey) {
  LUM_CString value("unchanged");
  EXPECT_NE(0, getMachinePref("ICS", "SharedAdapter", value));
  EXPECT_STREQ("unchanged", value.c_str());
  ASSERT_EQ(0, setMachinePref("ICS", "SharedAdapter", "eth1"));
  ASSERT_EQ(0, getMachinePref("ICS", "SharedAdapter", value));
  EXPECT_STREQ("eth1", value.c_str());
}

} // namespace
