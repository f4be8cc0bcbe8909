// Opening the desktop firewall for the system, on each Windows version the system tells
// apart, over the firewall stand-in's file.
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "NEB_INST_Firewall.h"
#include "NEB_PWS_CFirewallConfig.h"
#include "win32_firewall.h"
#include "win32_svc.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Sets up a Windows version and a firewall state, calls the configuration code, and reads the
// outcome back from the state file, the registry and the service record. The state is a text file
// of tab-separated lines, which the tests write and search directly.
// checkNeedToConfigureXPFirewall tells whether work is needed and configureXPFirewall does it, so
// a check after a successful configuration must answer 0. The Windows version has to be chosen
// before either call, and TearDown resets it so that it does not reach the next test.
const HRESULT kFailed = static_cast<HRESULT>(0x8004076C);
const char *const kClient = "/opt/marvane/bin/Marvane";
const TCHAR *const kIpNat = _T("System\\CurrentControlSet\\Services\\IpNat\\Parameters");

class FirewallConfig : public ::testing::Test {
protected:
  void SetUp() override { LUM_CApp::getInstance()->initialize(); }
  void TearDown() override { win32::resetWindowsVersion(); }

  void windows(const char *preset) {
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(preset, &version)) << preset;
    win32::setWindowsVersion(version);
  }
  // Replaces the whole state, since opening the stream truncates the file. The directory has to be
  // there first because ofstream does not create one, and the temporary stream closes at the end
  // of the statement, so the code under test sees the complete text.
  void firewallFile(const std::string &lines) {
    std::filesystem::create_directories(m_home.machineDir());
    std::ofstream(win32::firewallStateFile()) << lines;
  }
  // A missing file reads as an empty string here, although the code under test treats the two
  // differently.
  std::string firewallFile() {
    std::ifstream file(win32::firewallStateFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static void allowInbound(int value) {
    NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), kIpNat);
    NEB_CRegistryData data;
    data.setInt(value);
    ASSERT_EQ(0, key.setValueData(_T("AllowInboundNonUnicastTraffic"), data));
  }
  // Answers -1 both for a missing value and for one that is not a number, which keeps absence
  // apart from a stored 0.
  static int allowInbound() {
    NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), kIpNat);
    NEB_CRegistryData data;
    int value = -1;
    if (key.getValueData(_T("AllowInboundNonUnicastTraffic"), data) != 0 || data.getInt(value) != 0)
      return -1;
    return value;
  }
  static std::string machineString(const TCHAR *path, const TCHAR *name) {
    NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), path);
    LUM_CString value;
    return key.getStringValue(value, name) == 0 ? value.c_str() : "(missing)";
  }
  // The output starts at 7, which is neither answer, so a call that leaves it untouched is
  // noticed. This matters most on failure, where the tests expect kFailed together with 0.
  static char check(HRESULT expected) {
    char configure = 7;
    EXPECT_EQ(expected, NEB_PWS_CFirewallConfig::checkNeedToConfigureXPFirewall(kClient, configure));
    return configure;
  }

  testsupport::DeviceHome m_home;
};

TEST_F(FirewallConfig, BeforeServicePack2GuardedConnectionsGetBothPortMappings) {
  // Unguarded differs from LAN only in its last field, 0 in place of 1024, and Shared host only in
  // the field before, 8 in place of 3, so each isolates one reason for being passed over. The UDP
  // mapping ends in 0, which marks it disabled, and must not count as an open port.
  firewallFile("connection\tLAN\t3\t1024\n"
               "connection\tUnguarded\t3\t0\n"
               "connection\tShared host\t8\t1024\n"
               "mapping\tLAN\tmarvane udp\tUDP\t7550\t7550\t0\t127.0.0.1\t0\n");
  // Both versions are asked over the same file, so the first check must not repair anything
  // itself. The loop leaves xp-sp1 selected for the configuration below.
  for (const char *preset : {"xp", "xp-sp1"}) {
    SCOPED_TRACE(preset);
    windows(preset);
    EXPECT_EQ(1, check(S_OK)) << "no TCP mapping, the UDP one disabled";
  }
  char reboot = 7;
  ASSERT_EQ(S_OK, NEB_PWS_CFirewallConfig::configureXPFirewall(kClient, reboot));
  EXPECT_EQ(0, reboot);
  std::string file = firewallFile();
  EXPECT_NE(std::string::npos, file.find("mapping\tLAN\tMarvane TCP\tTCP\t7550\t7550\t0\t127.0.0.1\t1\n")) << file;
  EXPECT_NE(std::string::npos, file.find("mapping\tLAN\tMarvane UDP\tUDP\t7550\t7550\t0\t127.0.0.1\t1\n")) << file;
  EXPECT_EQ(std::string::npos, file.find("mapping\tUnguarded")) << "only guarded connections";
  EXPECT_EQ(std::string::npos, file.find("mapping\tShared host")) << "not the sharing host's entries";
  EXPECT_EQ(0, check(S_OK));
  // The second run is compared by the full text of the file, which also catches a duplicate or
  // reordered mapping.
  ASSERT_EQ(S_OK, NEB_PWS_CFirewallConfig::configureXPFirewall(kClient, reboot));
  EXPECT_EQ(file, firewallFile()) << "nothing added twice";

  std::filesystem::remove(win32::firewallStateFile());
  EXPECT_EQ(0, check(kFailed)) << "no connection-sharing object";
}

TEST_F(FirewallConfig, ServicePack2NeedsTheAuthorisedClientAndBroadcastTraffic) {
  windows("xp-sp2");
  // With the firewall on, the answer is 0 only if the client is listed as enabled and the registry
  // value is 1. For example, an enabled client with the value at 0 gives 1, as does a disabled
  // client with the value at 1. The first row lacks both and still gives 0, so a firewall that is
  // off outweighs the rest. An empty profile text stands for a firewall that is on with no client
  // listed.
  struct Case {
    const char *name;
    const char *profile;
    int allowInboundValue; // -1: absent
    char expected;
  } cases[] = {
      {"firewall off", "profile\toff\n", -1, 0},
      {"on, client not authorised", "", 1, 1},
      {"on, client authorised, broadcast not allowed", "app\t1\t/opt/marvane/bin/Marvane\tMarvane\n", -1, 1},
      {"on, client authorised, broadcast allowed", "app\t1\t/opt/marvane/bin/Marvane\tMarvane\n", 1, 0},
      {"on, client authorised but disabled", "app\t0\t/opt/marvane/bin/Marvane\tMarvane\n", 1, 1},
      {"on, broadcast value 0", "app\t1\t/opt/marvane/bin/Marvane\tMarvane\n", 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    firewallFile(c.profile);
    // The registry value outlasts a row, so it is deleted first; otherwise a row with -1 would
    // find what an earlier row had stored.
    NEB_CRegistryKey(_T("HKEY_LOCAL_MACHINE"), kIpNat).deleteValue(_T("AllowInboundNonUnicastTraffic"));
    if (c.allowInboundValue >= 0)
      allowInbound(c.allowInboundValue);
    EXPECT_EQ(c.expected, check(S_OK));
  }
  // A missing file is not the same as an empty one: it makes the query fail, while the empty one
  // above was a valid state.
  std::filesystem::remove(win32::firewallStateFile());
  EXPECT_EQ(0, check(kFailed)) << "the firewall cannot be asked";
}

TEST_F(FirewallConfig, ServicePack2ConfigurationAuthorisesTheClientAndRestartsSharedAccess) {
  windows("xp-sp2");
  // The client is present but disabled, so configuring has to turn the leading 0 of the entry into
  // 1.
  firewallFile("app\t0\t/opt/marvane/bin/Marvane\tMarvane\n");
  // The service record is stored as running beforehand, so that the configuration finds a service
  // to restart.
  win32::ServiceRecord sharedAccess;
  sharedAccess.name = "SharedAccess";
  sharedAccess.state = SERVICE_RUNNING;
  ASSERT_TRUE(win32::writeServiceRecord(sharedAccess));
  ASSERT_EQ(1, check(S_OK));
  char reboot = 7;
  ASSERT_EQ(S_OK, NEB_PWS_CFirewallConfig::configureXPFirewall(kClient, reboot));
  EXPECT_EQ(0, reboot);
  EXPECT_NE(std::string::npos, firewallFile().find("app\t1\t/opt/marvane/bin/Marvane\tMarvane\n")) << firewallFile();
  EXPECT_EQ(1, allowInbound());
  EXPECT_EQ("1", machineString(_T("SOFTWARE\\Marvane Networks\\Marvane\\General"), _T("BroadcastTrafficAllowed")));
  // Reading overwrites the local record, so the state compared is the stored one after the
  // configuration.
  ASSERT_TRUE(win32::readServiceRecord("SharedAccess", sharedAccess));
  EXPECT_EQ(unsigned(SERVICE_RUNNING), sharedAccess.state) << "restarted";
  EXPECT_EQ(0, check(S_OK));
  // Called again directly, the two steps report that nothing was left to do: 7 and 2, where a
  // first change gives 8 and 4 in the next test.
  EXPECT_EQ(7, allowInboundBroadcastTraffic()) << "already allowed";
  EXPECT_EQ(2, configureXpSp2Firewall("Marvane", kClient)) << "already authorised";
}

TEST_F(FirewallConfig, InstallerFunctionsAnswerByTheirTable) {
  // An empty file means the firewall is on without a client, so the answers of 1 under Windows
  // 2000 come from the version alone.
  firewallFile("");
  windows("2000");
  EXPECT_FALSE(isWinXpSp2OrLater());
  EXPECT_EQ(1, configureXpSp2Firewall("Marvane", kClient));
  EXPECT_EQ(1, allowInboundBroadcastTraffic());
  windows("xp-sp3");
  EXPECT_TRUE(isWinXpSp2OrLater());
  EXPECT_EQ(4, configureXpSp2Firewall("Marvane", kClient));
  EXPECT_EQ(2, configureXpSp2Firewall("Marvane", kClient));
  // The state file keeps one entry per line, so a line break inside the path would split the entry
  // in two. The answer is 0 and not one of the success codes.
  EXPECT_EQ(0, configureXpSp2Firewall("Marvane", "/opt/evil\nlocked")) << "a path that would break the file";
  EXPECT_EQ(8, allowInboundBroadcastTraffic());
  EXPECT_EQ(7, allowInboundBroadcastTraffic());
  firewallFile("profile\toff\n");
  // The calls above stored the value, so it is removed before checking that a firewall that is off
  // leaves it absent.
  NEB_CRegistryKey(_T("HKEY_LOCAL_MACHINE"), kIpNat).deleteValue(_T("AllowInboundNonUnicastTraffic"));
  EXPECT_EQ(1, allowInboundBroadcastTraffic()) << "firewall off";
  EXPECT_EQ(-1, allowInbound());
  // Both start as true, so the two false results must have been written by the call.
  bool on = true, authorised = true;
  ASSERT_TRUE(getXpSp2FirewallState(on, kClient, authorised));
  EXPECT_FALSE(on);
  EXPECT_FALSE(authorised);
}

TEST_F(FirewallConfig, OtherSystemsHaveNothingToOpen) {
  // The connection is one that would get mappings under XP, so only the version can be the reason
  // for leaving it alone.
  firewallFile("connection\tLAN\t3\t1024\n");
  for (const char *preset : {"2000", "98"}) {
    SCOPED_TRACE(preset);
    windows(preset);
    EXPECT_EQ(0, check(kFailed));
    char reboot = 7;
    EXPECT_EQ(kFailed, NEB_PWS_CFirewallConfig::configureXPFirewall(kClient, reboot));
    EXPECT_EQ(0, reboot);
    char configure = 7;
    EXPECT_NE(0, needToConfigureXpSp2Firewall(kClient, configure));
    EXPECT_EQ(0, configure);
  }
  EXPECT_EQ("connection\tLAN\t3\t1024\n", firewallFile());
}

} // namespace
