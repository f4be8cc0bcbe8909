// Adapter IP configuration in namespaces of the test's own: device 0's eth0 is the adapter,
// device 1 across the bridge runs a DHCP server (busybox udhcpd) when a case needs one.
#include "DhcpServer.h"
#include "NEB_CWmiUtils.h"

#include "NetnsBridge.h"
#include "TempDir.h"
#include "win32_iphlp.h"
#include "win32_registry.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

using testsupport::NetnsBridge;

// An upper limit for a lease to arrive; the polling loops end as soon as they see one.
const auto kWaitLimit = std::chrono::seconds(60);
const char *const kBusybox = "/bin/busybox";

// What one record holds, in a form tests compare.
struct Snapshot {
  // Holds plain text copies, so a snapshot can be compared and printed independently of the record
  // it came from.
  int dhcp = 0;
  std::string server, mac;
  std::vector<std::string> addresses, masks, gateways, metrics;
  // The lists compare in order: the same gateways in another order are a different configuration.
  bool operator==(const Snapshot &other) const {
    return dhcp == other.dhcp && server == other.server && mac == other.mac && addresses == other.addresses &&
           masks == other.masks && gateways == other.gateways && metrics == other.metrics;
  }
};

// A null string counts as empty, so an absent DHCP server compares equal to "".
std::string text(BSTR value) { return value ? win32::toUtf8(value) : std::string(); }

// Addresses and masks have counts of their own, so a record with addresses but no masks shows up
// as such. Gateways and metrics share one count and end up equally long.
Snapshot snapshot(const SIpAdapterStatus &state) {
  Snapshot shot;
  shot.dhcp = state.m_nDhcpEnabled;
  shot.server = text(state.m_bstrDhcpServer);
  shot.mac = text(state.m_bstrMacAddress);
  for (ULONG i = 0; i < state.m_nIpAddressCount; ++i)
    shot.addresses.push_back(text(state.m_bstrIpAddresses[i]));
  for (ULONG i = 0; i < state.m_nSubnetCount; ++i)
    shot.masks.push_back(text(state.m_bstrSubnets[i]));
  for (ULONG i = 0; i < state.m_nGatewayCount; ++i) {
    shot.gateways.push_back(text(state.m_bstrGateways[i]));
    shot.metrics.push_back(text(state.m_bstrGatewayMetrics[i]));
  }
  return shot;
}

std::ostream &operator<<(std::ostream &out, const Snapshot &shot) {
  out << "dhcp " << shot.dhcp << " server '" << shot.server << "' mac " << shot.mac << " addresses";
  for (const auto &a : shot.addresses)
    out << " " << a;
  out << " masks";
  for (const auto &m : shot.masks)
    out << " " << m;
  out << " gateways";
  // Indexing the metrics by gateway relies on snapshot() filling both lists together.
  for (size_t i = 0; i < shot.gateways.size(); ++i)
    out << " " << shot.gateways[i] << "/" << shot.metrics[i];
  return out;
}

// The multi-string values of the adapter's key, one text each ("a,b"), and its DHCP flag.
std::map<std::string, std::string> registryForm(const std::string &link) {
  // A key that can't be opened gives an empty map, and a value that can't be read gets no entry.
  // Looking such a name up with [] yields "", which differs from any expected setting.
  std::map<std::string, std::string> form;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::adaptercfg::interfaceKeyPath(link).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return form;
  for (const char16_t *name : {u"IPAddress", u"SubnetMask", u"DefaultGateway", u"DefaultGatewayMetric", u"EnableDHCP"}) {
    // A value larger than this buffer makes the query fail and is then left out like a missing
    // one.
    std::vector<BYTE> data(4096);
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      continue;
    std::string value;
    if (type == REG_DWORD) {
      value = std::to_string(*reinterpret_cast<DWORD *>(data.data()));
    } else {
      // Items end with a zero and the list ends with an empty item. For "a", 0, "b", 0, 0 the
      // pointer moves on by 1 + 1 characters twice, then stops at the last zero, giving "a,b".
      for (const char16_t *item = reinterpret_cast<const char16_t *>(data.data()); *item;
           item += std::char_traits<char16_t>::length(item) + 1)
        value += (value.empty() ? "" : ",") + win32::toUtf8(item);
    }
    form[win32::toUtf8(name)] = value;
  }
  RegCloseKey(key);
  return form;
}

// Adds to what the record already holds, in the order given. Masks are added separately from
// addresses, so a case can leave one out on purpose.
void fill(SIpAdapterStatus &state, std::vector<const char16_t *> addresses, std::vector<const char16_t *> masks,
          std::vector<std::pair<const char16_t *, unsigned short>> gateways) {
  for (const char16_t *address : addresses)
    state.addIpAddress(address);
  for (const char16_t *mask : masks)
    state.addSubnet(mask);
  for (const auto &gateway : gateways)
    state.addGateway(gateway.first, gateway.second);
}

// Builds a fresh two-device bridge for a case, so addresses, routes and leases don't carry over.
// Cases do their work through onAdapter(), inside device 0, while the ip tool and the DHCP server
// are started from outside by namespace name.
class AdapterIp : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "network namespace tests need root";
    m_net = std::make_unique<NetnsBridge>(2);
    // Where namespaces can't be set up, the case is skipped with the reason instead of failing.
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, when no server was started; stopServer() then does nothing.
    // The server is stopped here because the files it uses lie in m_dir, which goes away with the
    // fixture.
    stopServer();
    win32::resetWindowsVersion();
    unsetenv("MARVANE_MACHINE_DIR");
  }

  void windows(const char *preset) {
    // The version stays in force for the process until the next call or until TearDown resets it.
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(preset, &version)) << preset;
    win32::setWindowsVersion(version);
  }

  // Runs work in device 0, with the adapter's index found by its device name.
  void onAdapter(const std::function<void(NEB_CWmiUtils &, int)> &work) {
    // An interface index has meaning only within its namespace, so it is looked up inside, right
    // before use. If initialising or the lookup fails, the assertion leaves the inner function and
    // work is not run. The wmi object lives just as long as the work.
    ASSERT_TRUE(m_net->runInside(0, [&] {
      NEB_CWmiUtils wmi;
      ASSERT_TRUE(wmi.Initialize());
      int index = -1;
      ASSERT_TRUE(wmi.GetAdapterIndexFromSettingId(u"\\DEVICE\\{eth0}", index));
      work(wmi, index);
    }));
  }

  std::string ipOutput(std::vector<std::string> args) {
    // Callers pass just what follows "ip -n <device 0>". The result is the kernel's state as
    // another program reports it, independent of the code under test.
    args.insert(args.begin(), {"ip", "-n", m_net->device(0)});
    return NetnsBridge::output(args);
  }

  void startServer() {
    std::string conf = m_dir.str() + "/udhcpd.conf";
    // The range 100 to 109 is what waitForLease() recognises by its prefix, so both must change
    // together. No router is offered, so a lease brings no gateway, and the 600-second lease gives
    // the address a finite lifetime. The stream is a temporary: the file is written and closed
    // before the server starts.
    std::ofstream(conf) << "start 10.77.0.100\nend 10.77.0.109\ninterface eth0\n"
                        << "lease_file " << m_dir.str() << "/udhcpd.leases\npidfile " << m_dir.str()
                        << "/udhcpd.pid\noption subnet 255.255.255.0\noption lease 600\n";
    std::ofstream(m_dir.str() + "/udhcpd.leases").flush();
    // With -f udhcpd stays in the foreground, and "ip netns exec" replaces itself with the
    // command, so the process id kept in m_server is the server's own and stopServer() can end it.
    std::vector<std::string> args = {"ip", "netns", "exec", m_net->device(1), kBusybox, "udhcpd", "-f", conf};
    std::vector<char *> argv;
    // The pointers refer to the strings in args, so args must stay unchanged until the process has
    // been spawned. The list ends with a null pointer, as exec-style calls need.
    for (std::string &arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(0, posix_spawnp(&m_server, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
  }
  void stopServer() {
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      // Waits for the process to end, so it leaves no zombie and no longer uses its files. Setting
      // m_server to -1 makes a second call harmless.
      waitpid(m_server, nullptr, 0);
      m_server = -1;
    }
  }

  // Reads the adapter's state in effect until it holds an address granted by the server.
  static Snapshot waitForLease(NEB_CWmiUtils &wmi, int index) {
    // On a timeout the last state read is returned as it is, so callers have to check the result
    // themselves.
    Snapshot shot;
    auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < until) {
      SIpAdapterStatus state;
      EXPECT_TRUE(wmi.GetIpAdapterState(index, state, false));
      shot = snapshot(state);
      if (!shot.addresses.empty() && shot.addresses[0].rfind("10.77.0.10", 0) == 0 && !shot.server.empty())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return shot;
  }

  std::unique_ptr<NetnsBridge> m_net;
  testsupport::TempDir m_dir;
  pid_t m_server = -1;
};

// Takes one adapter through static, DHCP and static again. The first static state is kept in three
// forms, the snapshot, the registry text and the kernel's routes, and the last stage must match
// all three.
TEST_F(AdapterIp, StaticThenDhcpFromAServerThenStaticAgain) {
  if (access(kBusybox, X_OK) != 0)
    GTEST_SKIP() << kBusybox << " is needed for its DHCP server";
  windows("2000"); // XP restores gateways reversed: see below
  onAdapter([&](NEB_CWmiUtils &wmi, int index) {
    SIpAdapterStatus wanted;
    fill(wanted, {u"10.77.0.11", u"10.77.0.12"}, {u"255.255.255.0", u"255.255.255.0"},
         {{u"10.77.0.2", 5}, {u"10.77.0.254", 10}});
    ASSERT_TRUE(wmi.SetIpAdapterState(index, wanted));

    SIpAdapterStatus configured, inEffect;
    // True reads the configured settings, false those in effect. After a static setup both must
    // agree.
    ASSERT_TRUE(wmi.GetIpAdapterState(index, configured, true));
    ASSERT_TRUE(wmi.GetIpAdapterState(index, inEffect, false));
    Snapshot staticShot = snapshot(configured);
    EXPECT_EQ(std::vector<std::string>({"10.77.0.11", "10.77.0.12"}), staticShot.addresses);
    EXPECT_EQ(std::vector<std::string>({"255.255.255.0", "255.255.255.0"}), staticShot.masks);
    EXPECT_EQ(std::vector<std::string>({"10.77.0.2", "10.77.0.254"}), staticShot.gateways);
    EXPECT_EQ(std::vector<std::string>({"5", "10"}), staticShot.metrics);
    EXPECT_EQ(0, staticShot.dhcp);
    // Six pairs of hex digits and five separators: 12 + 5 = 17 characters.
    EXPECT_EQ(17u, staticShot.mac.size());
    EXPECT_EQ(staticShot, snapshot(inEffect)) << "in effect: " << snapshot(inEffect);
    // The kernel's own view, not only ours.
    std::string addresses = ipOutput({"-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(std::string::npos, addresses.find("10.77.0.11/24")) << addresses;
    EXPECT_NE(std::string::npos, addresses.find("10.77.0.12/24")) << addresses;
    // The address eth0 had at the start must be gone, since setting replaces the list rather than
    // adding to it. The slash keeps the search from matching longer addresses such as 10.77.0.11.
    EXPECT_EQ(std::string::npos, addresses.find("10.77.0.1/")) << addresses;
    std::string routes = ipOutput({"-4", "route", "show", "default"});
    EXPECT_NE(std::string::npos, routes.find("via 10.77.0.2 dev eth0 proto static metric 5")) << routes;
    EXPECT_NE(std::string::npos, routes.find("via 10.77.0.254 dev eth0 proto static metric 10")) << routes;
    auto staticForm = registryForm("eth0");
    EXPECT_EQ("10.77.0.11,10.77.0.12", staticForm["IPAddress"]);
    EXPECT_EQ("255.255.255.0,255.255.255.0", staticForm["SubnetMask"]);
    EXPECT_EQ("10.77.0.2,10.77.0.254", staticForm["DefaultGateway"]);
    EXPECT_EQ("5,10", staticForm["DefaultGatewayMetric"]);
    EXPECT_EQ("0", staticForm["EnableDHCP"]);

    // DHCP: the static settings go, a lease from the server across the bridge comes.
    startServer();
    ASSERT_TRUE(wmi.EnableDHCP(index));
    Snapshot leased = waitForLease(wmi, index);
    ASSERT_EQ(1u, leased.addresses.size()) << leased;
    EXPECT_EQ(0u, leased.addresses[0].rfind("10.77.0.10", 0)) << leased;
    EXPECT_EQ(std::vector<std::string>({"255.255.255.0"}), leased.masks);
    // The server's configuration names no router, so a gateway here could only be left over from
    // the static setup.
    EXPECT_TRUE(leased.gateways.empty()) << leased;
    EXPECT_EQ(1, leased.dhcp);
    // The address of device 1, where the server runs.
    EXPECT_EQ("10.77.0.2", leased.server);
    EXPECT_EQ("1", registryForm("eth0")["EnableDHCP"]);
    addresses = ipOutput({"-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(std::string::npos, addresses.find(leased.addresses[0] + "/24")) << addresses;
    EXPECT_NE(std::string::npos, addresses.find("valid_lft")) << addresses;
    // A static address is listed as "valid_lft forever"; a leased one must run out if it isn't
    // renewed.
    EXPECT_EQ(std::string::npos, addresses.find("valid_lft forever")) << addresses; // held for the lease only

    // Static again from the configured record read before: everything as it was.
    ASSERT_TRUE(wmi.SetIpAdapterState(index, configured));
    SIpAdapterStatus again, againInEffect;
    ASSERT_TRUE(wmi.GetIpAdapterState(index, again, true));
    ASSERT_TRUE(wmi.GetIpAdapterState(index, againInEffect, false));
    EXPECT_EQ(staticShot, snapshot(again)) << snapshot(again);
    EXPECT_EQ(staticShot, snapshot(againInEffect)) << snapshot(againInEffect);
    EXPECT_EQ(staticForm, registryForm("eth0"));
    addresses = ipOutput({"-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_EQ(std::string::npos, addresses.find(leased.addresses[0] + "/")) << addresses;
    // Compares the whole text, so the gateways, their metrics and the order of the routes must all
    // be back.
    EXPECT_EQ(routes, ipOutput({"-4", "route", "show", "default"}));
  });
}

// Follows one lease through release, loss of the link, a new request and the switch to a static
// address. Each stage starts from the state the one before it left behind.
TEST_F(AdapterIp, ReleaseRemovesTheLeaseAndACarrierReturnAsksAgain) {
  if (access(kBusybox, X_OK) != 0)
    GTEST_SKIP() << kBusybox << " is needed for its DHCP server";
  startServer();
  onAdapter([&](NEB_CWmiUtils &wmi, int index) {
    EXPECT_FALSE(win32::adaptercfg::releaseDhcpLease(index)); // DHCP never enabled
    ASSERT_TRUE(wmi.EnableDHCP(index));
    Snapshot leased = waitForLease(wmi, index);
    ASSERT_FALSE(leased.addresses.empty()) << leased;
    // Released as the card thread does: through the interface table.
    ULONG size = 0;
    // The usual two calls: the first, without a buffer, fails but reports the size needed, and the
    // second fills a table of that size.
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetInterfaceInfo(nullptr, &size));
    std::vector<BYTE> table(size);
    auto *interfaces = reinterpret_cast<PIP_INTERFACE_INFO>(table.data());
    ASSERT_EQ(NO_ERROR, GetInterfaceInfo(interfaces, &size));
    ASSERT_EQ(1, interfaces->NumAdapters); // eth0; loopback is no adapter
    EXPECT_EQ(u"\\DEVICE\\TCPIP_{eth0}", std::u16string(interfaces->Adapter[0].Name));
    EXPECT_EQ(ULONG(index), interfaces->Adapter[0].Index);
    EXPECT_EQ(NO_ERROR, IpReleaseAddress(&interfaces->Adapter[0]));
    SIpAdapterStatus released;
    ASSERT_TRUE(wmi.GetIpAdapterState(index, released, false));
    EXPECT_EQ(0u, released.m_nIpAddressCount) << snapshot(released);
    EXPECT_EQ("", snapshot(released).server);
    // Releasing gives up the address but leaves DHCP switched on, which is why the client can ask
    // again later.
    EXPECT_EQ(1, released.m_nDhcpEnabled);
    EXPECT_EQ(ERROR_NOT_FOUND, IpReleaseAddress(&interfaces->Adapter[0])); // nothing left to release
    // The link down and up again, as a switch of network does: a lease is asked for again.
    ASSERT_TRUE(win32::adaptercfg::setLinkUp("eth0", false));
    // 1.5 seconds is longer than the client's one-second interval, so it sees the link down at
    // least once. With a shorter pause the change could pass unnoticed and no new request would
    // follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the client looks once a second
    ASSERT_TRUE(win32::adaptercfg::setLinkUp("eth0", true));
    Snapshot again = waitForLease(wmi, index);
    EXPECT_EQ(1u, again.addresses.size()) << again;
    // Switching to static releases the lease.
    SIpAdapterStatus fixed;
    fill(fixed, {u"10.77.0.20"}, {u"255.255.255.0"}, {});
    ASSERT_TRUE(wmi.SetIpAdapterState(index, fixed));
    // False because the switch to static has already given the lease up and nothing is left to
    // release.
    EXPECT_FALSE(win32::adaptercfg::releaseDhcpLease(index));
    SIpAdapterStatus now;
    ASSERT_TRUE(wmi.GetIpAdapterState(index, now, false));
    EXPECT_EQ(std::vector<std::string>({"10.77.0.20"}), snapshot(now).addresses);
    EXPECT_EQ(0, now.m_nDhcpEnabled);
  });
}

// Runs the service's CDhcpServer on eth0 itself, in the same namespace as the client, so neither
// device 1 nor busybox takes part.
TEST_F(AdapterIp, TheServicesOwnServerOnTheSameLinkGrantsTheLease) {
  std::string link = NetnsBridge::output({"ip", "-n", m_net->device(0), "link", "show", "eth0"});
  size_t at = link.find("link/ether ");
  ASSERT_NE(std::string::npos, at) << link;
  // "link/ether " has 11 characters, and the 17 after it are the MAC address.
  std::string mac = link.substr(at + 11, 17);
  onAdapter([&](NEB_CWmiUtils &wmi, int index) {
    CDhcpServer server;
    server.StartupServer();
    // The filter is set to eth0's own MAC address before the server is enabled, as the client
    // asking for the lease is on that very adapter.
    server.SetMacFilterAddress(mac.c_str());
    server.EnableServer("eth0");
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(wmi.EnableDHCP(index));
    Snapshot shot;
    auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < until && (shot.addresses.empty() || shot.server.empty())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SIpAdapterStatus state;
      ASSERT_TRUE(wmi.GetIpAdapterState(index, state, false));
      shot = snapshot(state);
    }
    ASSERT_EQ(1u, shot.addresses.size()) << shot;
    EXPECT_EQ(0u, shot.addresses[0].rfind("169.254.", 0)) << shot;
    uint32_t last = 0;
    // The server's last grant is in network byte order, as inet_ntop expects, and must be the very
    // address the adapter now holds.
    EXPECT_EQ(1, server.GetLastAddressReturned(last));
    char granted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &last, granted, sizeof granted);
    EXPECT_EQ(granted, shot.addresses[0]);
    EXPECT_EQ(std::vector<std::string>({"255.255.0.0"}), shot.masks);
    // The lease is released while the server is still running, and the server is shut down after
    // that.
    EXPECT_TRUE(win32::adaptercfg::releaseDhcpLease(index));
    server.ShutdownServer();
  });
}

TEST_F(AdapterIp, GatewaysAreSetInReverseOnXpOnly) {
  struct Case {
    const char *windows;
    const char *gateways, *metrics;
  };
  for (const Case &c : {Case{"xp", "10.77.0.254,10.77.0.2", "10,5"}, Case{"xp-sp2", "10.77.0.254,10.77.0.2", "10,5"},
                        Case{"2000", "10.77.0.2,10.77.0.254", "5,10"}}) {
    // Chosen before onAdapter() creates the wmi object, so the version is in place for all of its
    // work.
    windows(c.windows);
    onAdapter([&](NEB_CWmiUtils &wmi, int index) {
      SIpAdapterStatus state;
      fill(state, {u"10.77.0.11"}, {u"255.255.255.0"}, {{u"10.77.0.2", 5}, {u"10.77.0.254", 10}});
      ASSERT_TRUE(wmi.SetIpAdapterState(index, state));
      auto form = registryForm("eth0");
      EXPECT_EQ(c.gateways, form["DefaultGateway"]) << c.windows;
      EXPECT_EQ(c.metrics, form["DefaultGatewayMetric"]) << c.windows;
    });
  }
}

// Writes the registry values by hand and checks how the configured state is read from them,
// including incomplete sets. Nothing is applied to the adapter here.
TEST_F(AdapterIp, RegistryFormIsReadAsTheSystemWroteIt) {
  onAdapter([&](NEB_CWmiUtils &wmi, int index) {
    // No key: the settings in effect count as the configured ones.
    SIpAdapterStatus fromNothing;
    ASSERT_TRUE(wmi.GetIpAdapterState(index, fromNothing, true));
    // The address eth0 has from the start, taken from the adapter itself as there is no key to
    // read.
    EXPECT_EQ(std::vector<std::string>({"10.77.0.1"}), snapshot(fromNothing).addresses);
    EXPECT_EQ(0, fromNothing.m_nDhcpEnabled);

    struct Value {
      const char16_t *name;
      std::u16string strings; // items each ended by a zero
    };
    struct Case {
      const char *what;
      std::vector<Value> values;
      std::vector<std::string> addresses, masks, gateways;
    };
    // A zero inside a u"..." literal would end the string when it is converted, so the terminators
    // are added as a one-character string.
    const std::u16string z(1, u'\0');
    const std::vector<Case> cases = {
        {"no SubnetMask: addresses only",
         {{u"IPAddress", u"10.1.0.5" + z + u"10.1.0.6" + z},
          {u"DefaultGateway", u"10.1.0.1" + z},
          {u"DefaultGatewayMetric", u"1" + z}},
         {"10.1.0.5", "10.1.0.6"},
         {},
         {}},
        {"gateways without metrics are not read",
         {{u"IPAddress", u"10.1.0.5" + z}, {u"SubnetMask", u"255.0.0.0" + z}, {u"DefaultGateway", u"10.1.0.1" + z}},
         {"10.1.0.5"},
         {"255.0.0.0"},
         {}},
        {"pairs up to the shorter list",
         {{u"IPAddress", u"10.1.0.5" + z},
          {u"SubnetMask", u"255.0.0.0" + z},
          {u"DefaultGateway", u"10.1.0.1" + z + u"10.1.0.2" + z},
          {u"DefaultGatewayMetric", u"3" + z}},
         {"10.1.0.5"},
         {"255.0.0.0"},
         {"10.1.0.1"}},
        {"no IPAddress: nothing", {{u"SubnetMask", u"255.0.0.0" + z}}, {}, {}, {}},
    };
    for (const Case &c : cases) {
      HKEY key = nullptr;
      std::u16string path = win32::adaptercfg::interfaceKeyPath("eth0");
      // Removes what the case before wrote, or its values would fill the gaps this case is about.
      // The result isn't checked because the key doesn't exist the first time.
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               &key, nullptr));
      for (const Value &value : c.values) {
        std::u16string data = value.strings + z;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, value.name, 0, REG_MULTI_SZ,
                                                reinterpret_cast<const BYTE *>(data.data()),
                                                static_cast<DWORD>(data.size() * sizeof(char16_t))));
      }
      RegCloseKey(key);
      SIpAdapterStatus state;
      ASSERT_TRUE(wmi.GetIpAdapterState(index, state, true)) << c.what;
      Snapshot shot = snapshot(state);
      EXPECT_EQ(c.addresses, shot.addresses) << c.what;
      EXPECT_EQ(c.masks, shot.masks) << c.what;
      EXPECT_EQ(c.gateways, shot.gateways) << c.what;
      // The MAC address isn't among the values written, yet it must be there in all cases, even
      // when no address is read.
      EXPECT_EQ(17u, shot.mac.size()) << c.what;
    }
  });
}

TEST_F(AdapterIp, BadIndexesNamesAndAddressesFailAndChangeNothing) {
  onAdapter([&](NEB_CWmiUtils &wmi, int index) {
    SIpAdapterStatus state;
    fill(state, {u"10.77.0.11"}, {u"255.255.255.0"}, {});
    int found = -1;
    EXPECT_FALSE(wmi.GetAdapterIndexFromSettingId(u"eth0", found)); // no "{"
    EXPECT_FALSE(wmi.GetIpAdapterState(-1, state, true));
    EXPECT_FALSE(wmi.GetIpAdapterState(-1, state, false));
    EXPECT_FALSE(wmi.GetIpAdapterState(9999, state, false));
    EXPECT_FALSE(wmi.EnableDHCP(-1));
    // Filled again because the failed reads above were given the same record for their output.
    fill(state, {u"10.77.0.11"}, {u"255.255.255.0"}, {});
    EXPECT_FALSE(wmi.SetIpAdapterState(-1, state));
    EXPECT_FALSE(wmi.SetIpAdapterState(9999, state));

    struct Case {
      const char *what;
      std::vector<const char16_t *> addresses, masks;
      std::vector<std::pair<const char16_t *, unsigned short>> gateways;
    };
    for (const Case &c : {Case{"bad address", {u"10.77.0.300"}, {u"255.255.255.0"}, {}},
                          Case{"no address", {}, {}, {}},
                          Case{"mask with a hole", {u"10.77.0.11"}, {u"255.0.255.0"}, {}},
                          Case{"a mask short", {u"10.77.0.11", u"10.77.0.12"}, {u"255.255.255.0"}, {}},
                          Case{"bad gateway", {u"10.77.0.11"}, {u"255.255.255.0"}, {{u"gateway", 1}}}}) {
      SIpAdapterStatus bad;
      fill(bad, c.addresses, c.masks, c.gateways);
      // Taken anew for each case and compared as text after the refused call, so even a partly
      // applied address list would show.
      std::string before = ipOutput({"-4", "-o", "addr", "show", "dev", "eth0"});
      EXPECT_FALSE(wmi.SetIpAdapterState(index, bad)) << c.what;
      if (c.gateways.empty()) { // a bad gateway is found after the addresses were set
        EXPECT_EQ(before, ipOutput({"-4", "-o", "addr", "show", "dev", "eth0"})) << c.what;
      }
    }
  });
}

} // namespace
