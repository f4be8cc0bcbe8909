// This device's names and addresses and the system dump, in a device's hives: the chosen
// display name, the system description over the layer's version presets, the system
// information text and the logged settings (goldens), the IP helper's failures, and a
// registry dump that changes nothing.
#include "DeviceHome.h"
#include "NEB_CLocalAddresses.h"
#include "NEB_CLocalIdentity.h"
#include "NEB_CRegistryKey.h"
#include "NEB_CRegistryReader.h"
#include "NEB_CSystemDump.h"
#include "NEB_CSystemIPHelper.h"
#include "Reach_TestReporter.h"
#include "win32_system.h"

#include <arpa/inet.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using reachtest::utf8;

// FixedLinuxDump returns this line, so the expected texts do not change with the kernel of the
// machine that runs the tests. LinuxLineNamesKernelAndDistribution checks the real line.
const char *const kLinux = "   Linux: 6.1.0-test #1 SMP (Test Linux 12)";

// Writes one text value, on hives where the key may not exist yet. A failed ASSERT leaves only
// this helper: the test is marked as failed, but its caller goes on with the next statement.
void setString(const TCHAR *hive, const char *path, const char *name, const char *text) {
  NEB_CRegistryKey key(hive, LUM_CString(path));
  NEB_CRegistryData data;
  data.setString(LUM_CString(text));
  ASSERT_EQ(0, key.setValueData(LUM_CString(name), data));
}

// Writes a number instead of text. GoldenTexts uses it for a value that the registry dump names
// but does not print.
void setInt(const TCHAR *hive, const char *path, const char *name, int value) {
  NEB_CRegistryKey key(hive, LUM_CString(path));
  NEB_CRegistryData data;
  data.setInt(value);
  ASSERT_EQ(0, key.setValueData(LUM_CString(name), data));
}

// Asks through the reader and not through NEB_CRegistryKey, which setString uses to write into new
// keys. The tests call this to prove that a key is absent, so the question itself must not create
// it.
bool keyExists(HKEY root, const char *path) { return NEB_CRegistryReader(root, LUM_CString(path)).isOpen(); }

// The host name and addresses of Ann's device.
class AnnsIdentity : public NEB_CLocalIdentity {
protected:
  // Only the host name is fixed here. The computer name still comes from the base class, which
  // SystemLinesNameThisMachineAndTheClientsComputerName needs in order to see the Ident value win
  // over the system's name.
  LUM_CString readHostName() const override { return LUM_CString("ann-pc"); }
};

// Ann's computer as the client names it.
class AnnsComputer : public AnnsIdentity {
protected:
  LUM_CString readComputerName() const override { return LUM_CString("ANN-PC"); }
};

// Two addresses in the same subnet, in network byte order as inet_addr returns them. The fixture
// installs this object as the shared instance, and the expected texts list the addresses in this
// order.
class AnnsAddresses : public NEB_CLocalAddresses {
public:
  std::vector<NEB_TLocalAddress> list() const override {
    std::vector<NEB_TLocalAddress> addresses;
    for (const char *text : {"10.77.0.1", "10.77.0.5"})
      addresses.push_back({inet_addr(text), inet_addr("255.255.255.0")});
    return addresses;
  }
};

// The system's parameters, but chosen adapters and failures.
class ChosenIPHelper : public NEB_CSystemIPHelper {
public:
  // Zero lets the call through to the base class or to the chosen adapters. Any other value is
  // returned as the error code before info is touched.
  int systemResult = 0;
  int adapterResult = 0;

  int GetFirstAdapter(NEB_CAdapterInfo &info) override {
    // Starting again at 0 lets the same helper serve several dumps: without it a second walk would
    // go on after the last adapter and find none.
    m_next = 0;
    return adapterResult != 0 ? adapterResult : GetNextAdapter(info);
  }
  int GetNextAdapter(NEB_CAdapterInfo &info) override {
    // Clears what the previous adapter left in info. Without this, wlan0 would show "Wired" as its
    // description where the log expects "Not Set".
    info.resetAllAdapterInfo();
    switch (m_next++) {
    case 0: {
      info.setName(LUM_CString("eth0"));
      info.setDescription(LUM_CString("Wired"));
      info.setDefaultGateway(addresses({"10.77.0.254"}, false));
      info.setDHCPEnabled(false);
      // A list that is set but empty gives no line at all, so eth0 has no "DHCP Server" line in
      // the log. For wlan0 the list is never set, and its line reads "Not Set".
      info.setDHCPServer(addresses({}, true));
      info.setIpAddress(addresses({"10.77.0.1", "10.77.0.5"}, true));
      info.setMacAddress(LUM_CString("00-11-22-33-44-55"));
      info.setUsesWINS(true);
      info.setPrimaryWINS(addresses({"10.77.0.9"}, true));
      info.setSecondaryWINS(addresses({}, true)); // empty: no line
      info.setType(NEB_CAdapterType_ETHERNET);
      return 0;
    }
    case 1:
      // Only a name, an address and leases; every list but one cannot be read.
      info.setName(LUM_CString("wlan0"));
      info.setIpAddress(addresses({"192.168.1.20"}, true));
      info.setLeaseObtained(LUM_CString("Sun Dec 13 08:00:00 2026"));
      info.setLeaseExpires(LUM_CString("Mon Dec 14 08:00:00 2026"));
      return 0;
    default:
      // Ends the walk over the adapters. m_next has moved past the last case by now, so further
      // calls give the same answer until GetFirstAdapter starts again.
      return NEB_CIPHelper_NO_MORE_ADAPTERS;
    }
  }
  int GetSystemIP(NEB_CSystemIPInfo &info) override {
    // Without a chosen failure the real parameters are read, so a test that compares them must fix
    // their sources first, as useResolverFile does for the name servers and the domain.
    return systemResult != 0 ? systemResult : NEB_CSystemIPHelper::GetSystemIP(info);
  }

private:
  static LUM_CArray<NEB_CIPAddress> addresses(std::initializer_list<const char *> texts, bool masks) {
    LUM_CArray<NEB_CIPAddress> list;
    for (const char *text : texts) {
      NEB_CIPAddress address;
      address.setIpAddress(LUM_CString(text));
      if (masks)
        address.setSubNetMask(LUM_CString("255.255.255.0"));
      list.add(address);
    }
    return list;
  }
  int m_next = 0;
};

class FixedLinuxDump : public NEB_CSystemDump {
public:
  using NEB_CSystemDump::NEB_CSystemDump;

protected:
  LUM_CString linuxLine() const override { return LUM_CString(kLinux); }
};

// Keeps the logged lines in the order they arrive, converted to UTF-8, so that a whole log can be
// compared with one vector.
class Lines : public NEB_ILineSink {
public:
  void addLine(const LUM_CString &line) override { lines.push_back(utf8(line)); }
  std::vector<std::string> lines;
};

// Cuts the text at each CR LF and drops the pair. For "a\r\nb\r\n" start moves from 0 to 3 to 6,
// which equals the size. Text after the last pair is not returned: start then stays below the size
// and the check at the end fails the test.
std::vector<std::string> splitCrLf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(text.size(), start) << "every line ends in CR LF";
  return lines;
}

class SystemDump : public ::testing::Test {
protected:
  void SetUp() override {
    // The shared instance now points at a member of this fixture, so it is valid only as long as
    // the fixture lives.
    NEB_CLocalAddresses::setInstance(&m_addresses);
    win32::WindowsVersion version;
    // A fatal failure in SetUp skips the test body, but TearDown still runs and undoes the line
    // above.
    ASSERT_TRUE(win32::windowsVersionPreset("ce", &version));
    win32::setWindowsVersion(version);
  }
  // The address instance and the version record are shared by the whole process. Left in place,
  // the first would point at a destroyed member and the second would carry over into later tests.
  void TearDown() override {
    NEB_CLocalAddresses::setInstance(nullptr);
    win32::resetWindowsVersion();
  }
  // A settings record as a load would fill it, with two named peers.
  static NEB_TDiagnosticSettings settings() {
    // Fields not set below keep the record's defaults. Two of them show in the golden log, where
    // "Log Data Packets" and "Log Events" are both "no".
    NEB_TDiagnosticSettings s;
    s.programPath = "/opt/marvane/MarvaneDiagnostic";
    s.description = "This is a reachability test logfile";
    s.displayName = "Host Name";
    s.frequencyQty = 2;
    s.frequencyUnitMs = 1000;
    s.logFileName = "MarvaneDiagnostics.txt";
    s.multicastGroup = "228.227.226.225";
    s.multicastPort = 7550;
    s.multicastSelected = true;
    s.multicastTtl = 3;
    s.namedAddresses.add(LUM_CString("10.0.0.7"));
    s.namedDisplayNames.add(LUM_CString("Bob"));
    s.namedAddresses.add(LUM_CString("10.0.0.9"));
    s.namedDisplayNames.add(LUM_CString("Eve"));
    s.overheadBytes = 10;
    s.anyoneInReach = true;
    s.namedAddressesIncluded = true;
    s.pingSelected = true;
    s.port = 5009;
    s.tcpSelected = true;
    s.udpSelected = false;
    s.versionText = "Version 4.0.0.20";
    return s;
  }
  // Must run before the dump. The two name servers appear in the expected text under both "Current
  // DNS" and "DNS Server List", and the domain as "Domain Name", whatever resolver the machine
  // itself uses.
  void useResolverFile() {
    std::string path = (m_home.path() / "resolv.conf").string();
    std::ofstream(path) << "# test resolver\nnameserver 10.77.0.53\nnameserver 10.77.0.54\ndomain ann.example\n";
    m_home.set("MARVANE_RESOLV_CONF", path);
  }

  testsupport::DeviceHome m_home;
  AnnsAddresses m_addresses;
};

// The system lines describe this machine, whatever version record the program runs under; the
// computer name is the one the client announces: the device's own name, else the system's.
TEST_F(SystemDump, SystemLinesNameThisMachineAndTheClientsComputerName) {
  // The row with an identName has to stay last. Its value remains in the hive for the rest of the
  // test, so a row after it with nullptr would still show "Ann's Pocket" and not the system's
  // name.
  struct Case {
    const char *preset;
    const char *identName; // nullptr: no value
    const char *systemName;
    const char *shown;
  } cases[] = {
      {"ce", nullptr, "ANNS-DESK", "ANNS-DESK"},
      {"xp-sp2", nullptr, "ANNS-DESK", "ANNS-DESK"},
      {"ce", "Ann's Pocket", "ANNS-DESK", "Ann's Pocket"},
  };
  NEB_TDiagnosticSettings record = settings();
  ChosenIPHelper helper;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + (c.identName ? c.identName : "-"));
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(c.preset, &version));
    win32::setWindowsVersion(version);
    m_home.set("MARVANE_COMPUTER_NAME", c.systemName);
    if (c.identName)
      setString(_T("HKEY_LOCAL_MACHINE"), "Ident", "Name", c.identName);
    // A new identity for each row, read only after the names are in place, so nothing is carried
    // over from the row before.
    AnnsIdentity identity;
    identity.read(record);
    FixedLinuxDump dump(record, identity, helper);
    const std::string text = utf8(dump.getSystemInfoText());
    std::vector<std::string> lines = splitCrLf(text);
    win32::resetWindowsVersion();
    // The comparison below takes begin() + 7, which needs at least seven lines.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ((std::vector<std::string>{"**System Settings**", kLinux, "Owner: ", "**End of System Settings**",
                                        "**IP Settings**", std::string("   Computer Name: ") + c.shown,
                                        "   Local Host Name: ann-pc"}),
              std::vector<std::string>(lines.begin(), lines.begin() + 7));
    // Searches the whole text and not just the first seven lines, so the version record of the
    // xp-sp2 row cannot show through further down either.
    EXPECT_EQ(std::string::npos, text.find("Microsoft")) << text;
  }
}

// The Linux line says what the machine is: the kernel and the distribution.
TEST_F(SystemDump, LinuxLineNamesKernelAndDistribution) {
  NEB_TDiagnosticSettings record = settings();
  AnnsIdentity identity;
  ChosenIPHelper helper;
  // The real class is used here and not FixedLinuxDump, so that linuxLine does its own work and
  // can be held against uname.
  NEB_CSystemDump dump(record, identity, helper);
  std::vector<std::string> lines = splitCrLf(utf8(dump.getSystemInfoText()));
  utsname names = {};
  ASSERT_EQ(0, uname(&names));
  ASSERT_GE(lines.size(), 2u);
  // A find result of 0 means that the line begins with this text. What follows the kernel's
  // release and version is left open, because it differs between machines.
  EXPECT_EQ(0u, lines[1].find(std::string("   Linux: ") + names.release + " " + names.version)) << lines[1];
}

// The setting is matched without regard to case. "Quillfen Name" picks the client's name, and
// "Login Name" and "Owner Name" both pick the owner. The host name is the fallback for an empty
// choice as well as for an empty or unknown setting: "OWNER NAME" with no owner gives "ann-pc".
TEST_F(SystemDump, ChosenDisplayName) {
  struct Case {
    const char *setting, *client, *owner, *chosen;
  } cases[] = {
      {"Host Name", "Ann's PDA", "Ann", "ann-pc"},
      {"hOST nAME", "Ann's PDA", "Ann", "ann-pc"},
      {"Quillfen Name", "Ann's PDA", "Ann", "Ann's PDA"},
      {"quillfen name", "", "Ann", "ann-pc"},
      {"Login Name", "Ann's PDA", "Ann", "Ann"},
      {"Owner Name", "Ann's PDA", "Ann", "Ann"},
      {"OWNER NAME", "Ann's PDA", "", "ann-pc"},
      {"Login Name", "Ann's PDA", "", "ann-pc"},
      {"Nickname", "Ann's PDA", "Ann", "ann-pc"},
      {"", "Ann's PDA", "Ann", "ann-pc"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.chosen, utf8(NEB_CLocalIdentity::chooseDisplayName(LUM_CString(c.setting), LUM_CString("ann-pc"),
                                                                   LUM_CString(c.client), LUM_CString(c.owner))))
        << c.setting << " / " << c.client << " / " << c.owner;
}

TEST_F(SystemDump, IdentityReadsTheClientsValuesAndCreatesNoKey) {
  AnnsIdentity identity;
  NEB_TDiagnosticSettings record = settings();
  record.displayName = "Quillfen Name";
  // Without a stored port the result is -1, which cannot be mistaken for a port number.
  EXPECT_EQ(-1, identity.readClientPort());
  identity.read(record);
  EXPECT_EQ("ann-pc", utf8(identity.chosenDisplayName())) << "no stored friendly name";
  EXPECT_EQ("", utf8(identity.ownerName()));
  // Both reads above looked for values under these keys. They must have left the hive as it was,
  // so these checks have to come before the setString calls that create the keys.
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Marvane Networks"));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "ControlPanel\\Owner"));

  // The port is stored as text, and readClientPort turns "7600" into the number 7600.
  setString(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks\\Marvane\\VREN", "UDPPort", "7600");
  setString(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks\\Marvane\\MMS", "Friendly Name", "Ann's PDA");
  setString(_T("HKEY_CURRENT_USER"), "ControlPanel\\Owner", "Owner", "Ann");
  EXPECT_EQ(7600, identity.readClientPort());
  // The same object is read a second time, and the new values must replace the old results: the
  // chosen name changes from the fallback "ann-pc" to "Ann's PDA".
  identity.read(record);
  EXPECT_EQ(7600, identity.clientPort());
  EXPECT_EQ("ann-pc", utf8(identity.hostName()));
  EXPECT_EQ("Ann", utf8(identity.ownerName()));
  EXPECT_EQ("Ann's PDA", utf8(identity.clientDisplayName()));
  EXPECT_EQ("Ann's PDA", utf8(identity.chosenDisplayName()));
  std::vector<std::string> addresses;
  for (const LUM_CString &address : identity.localAddresses())
    addresses.push_back(utf8(address));
  EXPECT_EQ((std::vector<std::string>{"10.77.0.1", "10.77.0.5"}), addresses);
}

// The namespace's forwarding switch, as the system parameters report routing.
std::string routingLine() {
  // If the file cannot be opened, forwarding keeps its 0 and the line says "no". Any value other
  // than 0 counts as "yes".
  std::ifstream file("/proc/sys/net/ipv4/ip_forward");
  int forwarding = 0;
  file >> forwarding;
  return std::string("   Routing Enabled: ") + (forwarding != 0 ? "yes" : "no");
}

TEST_F(SystemDump, GoldenTexts) {
  // The resolver file and the registry values are all put in place before the identity is read and
  // the dump is made, since both texts are built from them.
  useResolverFile();
  setString(_T("HKEY_CURRENT_USER"), "ControlPanel\\Owner", "Owner", "Ann");
  // Two levels below the dumped key, with a value of another type.
  setString(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks", "Top", "1");
  setInt(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks", "Count", 7);
  setString(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks\\Marvane\\VREN", "UDPPort", "7600");
  // Written after the VREN value but expected before it, because the dump lists a key's own values
  // before it goes into its subkeys. Each level adds one blank to the values: none for "Top", one
  // for "Help", two for "UDPPort". A subkey's path is indented like its parent's values.
  setString(_T("HKEY_CURRENT_USER"), "Software\\Marvane Networks\\Marvane", "Help", "help.htm");
  NEB_TDiagnosticSettings record = settings();
  AnnsComputer identity;
  identity.read(record);
  ChosenIPHelper helper;
  FixedLinuxDump dump(record, identity, helper);

  // The opening that both texts share. It stops before "**End of IP Settings**", because the log
  // puts the adapters in front of that line and the information text does not.
  const std::vector<std::string> system = {
      "**System Settings**",
      kLinux,
      "Owner: Ann",
      "**End of System Settings**",
      "**IP Settings**",
      "   Computer Name: ANN-PC",
      "   Local Host Name: ann-pc",
      "   Local IP Address: 10.77.0.1",
      "   Local IP Address: 10.77.0.5",
      "**Other System IP Settings**",
      "   Acting As Proxy: no",
      "   Current DNS: 10.77.0.53 subnet mask: Not Set",
      "   Current DNS: 10.77.0.54 subnet mask: Not Set",
      "   DHCP Scope Name: Not Set",
      "   DNS Enabled: no",
      "   DNS Server List: 10.77.0.53 subnet mask: Not Set",
      "   DNS Server List: 10.77.0.54 subnet mask: Not Set",
      "   Domain Name: ann.example",
      routingLine(),
      "   Using Dhcp: no",
      "**End of Other System IP Settings**",
  };
  std::vector<std::string> infoText = system;
  infoText.push_back("**End of IP Settings**");
  EXPECT_EQ(infoText, splitCrLf(utf8(dump.getSystemInfoText())));

  // The log goes on with the adapters, the application settings and the registry. A line with a
  // single blank separates two adapters, none follows the last one, and the adapter type is
  // printed as its number.
  std::vector<std::string> log = system;
  for (const char *line : {
           "**Adapter IP Settings**",
           "   Name: eth0",
           "   Description: Wired",
           "   Default Gateway: 10.77.0.254 subnet mask: Not Set",
           "   DHCP Enabled: no",
           "   IP Address: 10.77.0.1 subnet mask: 255.255.255.0",
           "   IP Address: 10.77.0.5 subnet mask: 255.255.255.0",
           "   Lease Expires: Not Set",
           "   Lease Obtained: Not Set",
           "   Mac Address: 00-11-22-33-44-55",
           "   Uses Wins: yes",
           "   Primary Wins: 10.77.0.9 subnet mask: 255.255.255.0",
           "   Type: 6",
           " ",
           "   Name: wlan0",
           "   Description: Not Set",
           "   Default Gateway: Not Set",
           "   DHCP Enabled: Not Set",
           "   DHCP Server: Not Set",
           "   IP Address: 192.168.1.20 subnet mask: 255.255.255.0",
           "   Lease Expires: Mon Dec 14 08:00:00 2026",
           "   Lease Obtained: Sun Dec 13 08:00:00 2026",
           "   Mac Address: Not Set",
           "   Uses Wins: Not Set",
           "   Primary Wins: Not Set",
           "   Secondary Wins: Not Set",
           "   Type: Not Set",
           "**End of Adapter IP Settings**",
           "**End of IP Settings**",
           "**Application Settings**",
           "   Version 4.0.0.20",
           "   Anyone In Reach selected: yes",
           "   Application Name: /opt/marvane/MarvaneDiagnostic",
           "   Description: This is a reachability test logfile",
           "   Display Name: Host Name",
           "   Frequency Qty: 2",
           "   Frequency Units: 1000 milliseconds",
           "   Log Data Packets: no",
           "   Log Events: no",
           "   Logfile Name: MarvaneDiagnostics.txt",
           "   Multicast Group: 228.227.226.225",
           "   Multicast Port: 7550",
           "   Multicast Selected: yes",
           "   Multicast Ttl: 3",
           "   Named Ip Address: 10.0.0.7 (Bob)",
           "   Named Ip Address: 10.0.0.9 (Eve)",
           "   Named Ip Address Selected: yes",
           "   Overhead Packet Size: 10",
           "   Ping Selected: yes",
           "   Port: 5009",
           "   Tcpip Selected: yes",
           "   Udp Selected: no",
           "**End of Application Settings**",
           "**Marvane Registry Settings**",
           "recursivly logging HKEY_CURRENT_USER\\Software\\Marvane Networks",
           "Top = 1",
           "type of Count not suported",
           "HKEY_CURRENT_USER\\Software\\Marvane Networks\\Marvane",
           " Help = help.htm",
           " HKEY_CURRENT_USER\\Software\\Marvane Networks\\Marvane\\VREN",
           "  UDPPort = 7600",
           "recursivly logging HKEY_LOCAL_MACHINE\\Software\\Marvane Networks",
           "**End of Marvane Registry Settings**",
       })
    log.push_back(line);
  Lines logged;
  dump.logAllSettings(logged);
  EXPECT_EQ(log, logged.lines);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks")) << "the dump created the missing key";
}

// Result 615 is reported as not supported, and the other codes as a failure with their number. The
// information text and the log word the same failure differently, so each has its own expected
// line. The second row uses 612 and 611 to show that each section reports the result of its own
// call.
TEST_F(SystemDump, FailuresOfTheIPHelper) {
  struct Case {
    int systemResult, adapterResult;
    const char *infoLine, *loggedLine, *adapterLine;
  } cases[] = {
      {615, 615, "   OTHER IP SETTINGS NOT SUPPORTED ON THIS OS", "   OTHER SYSTEM IP SETTINGS NOT SUPPORTED ON THIS OS",
       "   ADAPTER IP SETTINGS NOT SUPPORTED ON THIS OS"},
      {612, 611, "   FAILED to get any system IP info ErrorCode: 612",
       "   FAILED to get any other system ip info ErrorCode: 612", "   FAILED to get any adapter ip info ErrorCode: 611"},
  };
  NEB_TDiagnosticSettings record = settings();
  AnnsIdentity identity;
  identity.read(record);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.systemResult);
    ChosenIPHelper helper;
    helper.systemResult = c.systemResult;
    helper.adapterResult = c.adapterResult;
    FixedLinuxDump dump(record, identity, helper);
    std::vector<std::string> info = splitCrLf(utf8(dump.getSystemInfoText()));
    // The error line takes the place of all the parameters, while the headings around it stay, so
    // a reader of the text still finds every section closed.
    std::vector<std::string> expectedTail = {"**Other System IP Settings**", c.infoLine,
                                             "**End of Other System IP Settings**", "**End of IP Settings**"};
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(expectedTail, std::vector<std::string>(info.end() - 4, info.end()));
    Lines logged;
    dump.logAllSettings(logged);
    std::vector<std::string> &lines = logged.lines;
    auto other = std::find(lines.begin(), lines.end(), "**Other System IP Settings**");
    // The range compared below ends before other + 7, so the last line it reads is other + 6, and
    // that one must exist.
    ASSERT_LT(other + 6, lines.end());
    EXPECT_EQ((std::vector<std::string>{c.loggedLine, "**End of Other System IP Settings**", "**Adapter IP Settings**",
                                        c.adapterLine, "**End of Adapter IP Settings**", "**End of IP Settings**"}),
              std::vector<std::string>(other + 1, other + 7));
  }
}

// The dump opens keys for reading only, and goes no deeper than its limit.
TEST_F(SystemDump, RegistryDumpChangesNothingAndStopsAtItsDepth) {
  NEB_TDiagnosticSettings record = settings();
  AnnsIdentity identity;
  ChosenIPHelper helper;
  FixedLinuxDump dump(record, identity, helper);
  Lines empty;
  // Nothing has been written to the hives yet. A missing key gives just its "recursivly logging"
  // line, and the dump goes on with the next root.
  dump.logAllSettings(empty);
  auto header = std::find(empty.lines.begin(), empty.lines.end(), "**Marvane Registry Settings**");
  ASSERT_LT(header + 3, empty.lines.end());
  EXPECT_EQ((std::vector<std::string>{"**Marvane Registry Settings**",
                                      "recursivly logging HKEY_CURRENT_USER\\Software\\Marvane Networks",
                                      "recursivly logging HKEY_LOCAL_MACHINE\\Software\\Marvane Networks",
                                      "**End of Marvane Registry Settings**"}),
            std::vector<std::string>(header, header + 4));
  // Checked before the chain below is written, because that creates the second of these keys.
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Marvane Networks"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks"));

  // A chain of 40 keys, each with one value: 32 levels are dumped.
  std::string path = "Software\\Marvane Networks";
  // Level 0 is the dumped key itself, and each round adds one subkey named k. The value holds its
  // own level as text, so a dumped line tells how deep it came from.
  for (int level = 0; level < 40; ++level) {
    setString(_T("HKEY_LOCAL_MACHINE"), path.c_str(), "level", std::to_string(level).c_str());
    path += "\\k";
  }
  Lines deep;
  dump.logAllSettings(deep);
  // Only value lines contain "level = ", since the paths of the subkeys do not, so this counts the
  // levels that were dumped.
  int values = 0;
  std::string last;
  for (const std::string &line : deep.lines)
    if (line.find("level = ") != std::string::npos) {
      ++values;
      last = line;
    }
  EXPECT_EQ(NEB_CSystemDump::kDeepestLevel, values);
  // The levels start at 0, so the last of 32 is 31, indented by 31 blanks. The values of levels 32
  // to 39 must not appear.
  EXPECT_EQ(std::string(31, ' ') + "level = 31", last);
}

} // namespace
