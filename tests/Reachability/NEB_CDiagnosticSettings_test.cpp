// The tool's settings in a device's user hive: the defaults a first run writes, how texts
// read as numbers, flags and units, the named peers, and the version text of the program.
#include "DeviceHome.h"
#include "NEB_CDiagnosticSettings.h"
#include "NEB_CLocalIdentity.h"
#include "NEB_CRegistryKey.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using reachtest::utf8;

// The named peers live in a subkey of the settings key, so stored(), which lists values of the
// settings key alone, doesn't show them.
const TCHAR kSettingsPath[] = _T("Software\\Marvane Networks\\Marvane Diagnostic");
const TCHAR kNamedPath[] = _T("Software\\Marvane Networks\\Marvane Diagnostic\\Named-IP-Addresses");

// Each test gets its own fixture object and so its own m_home. FirstRunWritesEveryDefault relies
// on this, as it expects a hive without earlier values.
class DiagnosticSettings : public ::testing::Test {
protected:
  // Runs while m_home still exists, because googletest calls TearDown before the fixture's members
  // are destroyed.
  void TearDown() override { NEB_CDiagnosticSettings::destroyInstance(); }

  // Drops the instance after loading, so the next load() starts with a new one and has to take its
  // values from the hive. The default of -1 stands for a device without a client port; the
  // multicast port then becomes 7550.
  NEB_TDiagnosticSettings load(int portDefault = -1) {
    NEB_TDiagnosticSettings settings;
    NEB_CDiagnosticSettings::getInstance()->load(settings, portDefault);
    NEB_CDiagnosticSettings::destroyInstance();
    return settings;
  }
  // The ASSERT needs a void function, and its failure leaves only this helper: the calling test
  // runs on, already marked as failed.
  static void setString(const TCHAR *path, const char *name, const char *text) {
    NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), path);
    NEB_CRegistryData data;
    data.setString(LUM_CString(text));
    ASSERT_EQ(0, key.setValueData(LUM_CString(name), data));
  }
  // Stores a number under a name where the settings expect text, to test values of the wrong type.
  static void setInt(const TCHAR *path, const char *name, int value) {
    NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), path);
    NEB_CRegistryData data;
    data.setInt(value);
    ASSERT_EQ(0, key.setValueData(LUM_CString(name), data));
  }
  // Every string value of the settings key.
  static std::map<std::string, std::string> stored() {
    // Numbers are left out because getString fails on them, so a name found in this map proves
    // that its value is text. If the count can't be read, it stays 0 and the map is empty.
    std::map<std::string, std::string> values;
    NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kSettingsPath);
    int count = 0;
    key.getNumberOfValues(count);
    for (int i = 0; i < count; ++i) {
      LUM_CString name, text;
      NEB_CRegistryData data;
      if (key.getValueNameAndData(i, name, data) == 0 && data.getString(text) == 0)
        values[utf8(name)] = utf8(text);
    }
    return values;
  }

  testsupport::DeviceHome m_home;
};

// Compared as a whole map, so a missing, additional or changed value fails the test.
const std::map<std::string, std::string> kDefaults = {
    {"description", "This is a reachability test logfile"},
    {"display name", "Host Name"},
    {"frequency qty", "1"},
    {"frequency units", "seconds"},
    {"log data packets", "no"},
    {"log events", "no"},
    {"log filename", "MarvaneDiagnostics.txt"},
    {"multicast group", "228.227.226.225"},
    {"multicast port", "7550"},
    {"multicast selected", "yes"},
    {"multicast ttl", "3"},
    {"overhead bytes", "10"},
    {"peer set includes anyone-in-reach", "yes"},
    {"peer set includes named-ip-addresses", "yes"},
    {"ping selected", "yes"},
    {"port", "5009"},
    {"tcpip selected", "yes"},
    {"udp selected", "yes"},
};

// The client's "UDPPort" as this device reads it, -1 without it.
int clientPort() { return NEB_CLocalIdentity().readClientPort(); }

TEST_F(DiagnosticSettings, FirstRunWritesEveryDefault) {
  NEB_TDiagnosticSettings settings = load(clientPort());
  EXPECT_EQ(kDefaults, stored());
  NEB_CRegistryKey named(_T("HKEY_CURRENT_USER"), kNamedPath);
  // Starts at -1 so that the 0 expected below must come from the call.
  int count = -1;
  EXPECT_EQ(0, named.getNumberOfValues(count)) << "the named peers' key exists";
  EXPECT_EQ(0, count);

  EXPECT_EQ("Host Name", utf8(settings.displayName));
  // One second: quantity 1 times 1000 ms.
  EXPECT_EQ(1000, settings.period());
  EXPECT_FALSE(settings.logDataPackets);
  EXPECT_FALSE(settings.logEvents);
  EXPECT_EQ("228.227.226.225", utf8(settings.multicastGroup));
  EXPECT_EQ(7550, settings.multicastPort);
  EXPECT_TRUE(settings.multicastSelected);
  EXPECT_EQ(3, settings.multicastTtl);
  EXPECT_EQ(10, settings.overheadBytes);
  EXPECT_TRUE(settings.anyoneInReach && settings.namedAddressesIncluded && settings.pingSelected);
  EXPECT_EQ(5009, settings.port);
  EXPECT_TRUE(settings.tcpSelected && settings.udpSelected);
  EXPECT_EQ(0, settings.namedAddresses.getNumberOfElements());
  EXPECT_FALSE(settings.programPath.isEmpty());
}

TEST_F(DiagnosticSettings, MulticastPortDefaultIsTheClientsPortAndValuesAreKept) {
  // Must be written before clientPort() is called, which then returns 7600 instead of -1.
  setString(_T("Software\\Marvane Networks\\Marvane\\VREN"), "UDPPort", "7600");
  load(clientPort());
  EXPECT_EQ("7600", stored()["multicast port"]);
  // An existing value is never changed, whatever the default; a second load reads it.
  setString(kSettingsPath, "port", "6000");
  // The 7700 offered here must lose to the 7600 that the first load stored.
  NEB_TDiagnosticSettings again = load(7700);
  EXPECT_EQ(7600, again.multicastPort);
  EXPECT_EQ(6000, again.port);
  std::map<std::string, std::string> expected = kDefaults;
  expected["multicast port"] = "7600";
  expected["port"] = "6000";
  EXPECT_EQ(expected, stored());
}

// Texts are read leniently: 2 "MINUTES" give 2 * 60000 = 120000 ms, "12ab" gives its leading 12,
// and "ab" gives 0. Flags are stricter: "YeS" counts in any letter case, but "1" and "true" read
// as no.
TEST_F(DiagnosticSettings, ReadingTexts) {
  setString(kSettingsPath, "frequency qty", "2");
  setString(kSettingsPath, "frequency units", "MINUTES");
  setString(kSettingsPath, "log events", "YeS");
  setString(kSettingsPath, "log data packets", "1");
  setString(kSettingsPath, "udp selected", "true");
  setString(kSettingsPath, "overhead bytes", "12ab");
  setString(kSettingsPath, "multicast ttl", "ab");
  setInt(kSettingsPath, "port", 6000);
  NEB_TDiagnosticSettings settings = load();
  EXPECT_EQ(120000, settings.period());
  EXPECT_TRUE(settings.logEvents);
  EXPECT_FALSE(settings.logDataPackets);
  EXPECT_FALSE(settings.udpSelected);
  EXPECT_EQ(12, settings.overheadBytes);
  EXPECT_EQ(0, settings.multicastTtl);
  EXPECT_EQ(5009, settings.port) << "a value that is no string is replaced by the default";
  // The default also went back into the hive as text, since stored() would have skipped a number.
  EXPECT_EQ("5009", stored()["port"]);

  // Unknown and empty units give 0; letter case doesn't matter.
  struct Unit {
    const char *text;
    int milliseconds;
  } units[] = {{"milliseconds", 1}, {"Seconds", 1000}, {"minutes", 60000}, {"HOURS", 3600000},
               {"days", 86400000},  {"weeks", 0},      {"", 0}};
  for (const Unit &unit : units)
    EXPECT_EQ(unit.milliseconds, NEB_CDiagnosticSettings::unitMultiplier(LUM_CString(unit.text))) << unit.text;
  // A thousand days does not fit an int of milliseconds: it stays the longest period.
  settings.frequencyQty = 1000;
  // 1000 * 86400000 is 86400000000, far above the int limit of 2147483647. Wrapped to 32 bits it
  // would be 500654080, a believable but wrong period of under six days, so the result is held at
  // the limit.
  settings.frequencyUnitMs = 86400000;
  EXPECT_EQ(0x7FFFFFFF, settings.period());
}

// Carl's value is a number and Dora's a host name, so both are dropped without disturbing Bob and
// Eve.
TEST_F(DiagnosticSettings, NamedPeersAreDottedAddressesOnly) {
  setString(kNamedPath, "Bob", "10.0.0.7");
  setInt(kNamedPath, "Carl", 7);
  setString(kNamedPath, "Dora", "example.org");
  setString(kNamedPath, "Eve", "10.0.0.9");
  NEB_TDiagnosticSettings settings = load();
  std::map<std::string, std::string> peers;
  // Names and addresses are parallel arrays sharing an index; unequal lengths would make the loop
  // below pair them wrongly or run past the end.
  ASSERT_EQ(settings.namedAddresses.getNumberOfElements(), settings.namedDisplayNames.getNumberOfElements());
  // Collected in a map so the test doesn't depend on the order in which the hive lists the peers.
  for (int i = 0; i < settings.namedAddresses.getNumberOfElements(); ++i)
    peers[utf8(settings.namedDisplayNames[i])] = utf8(settings.namedPeerLabel(i));
  EXPECT_EQ((std::map<std::string, std::string>{{"Bob", "10.0.0.7 (Bob)"}, {"Eve", "10.0.0.9 (Eve)"}}), peers);
}

TEST_F(DiagnosticSettings, VersionTextOfTheProgramFile) {
  // load() fills in the path of the running program, here the test itself, whose version resource
  // is read next.
  LUM_CString own = load().programPath;
  EXPECT_EQ("Version 4.0.0.20", utf8(NEB_CDiagnosticSettings::versionText(own)));
  EXPECT_EQ("Version 4.0.0.20", utf8(load().versionText));
  std::string plain = (m_home.path() / "plain.bin").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // versionText opens the file.
  std::ofstream(plain) << "no resources here";
  EXPECT_EQ("Version and build unavailable", utf8(NEB_CDiagnosticSettings::versionText(LUM_CString(plain.c_str()))));
  // A file that doesn't exist gives the same text as one without a version resource.
  EXPECT_EQ("Version and build unavailable",
            utf8(NEB_CDiagnosticSettings::versionText(LUM_CString((m_home.path() / "missing").string().c_str()))));
}

} // namespace
