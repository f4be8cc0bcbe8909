// The routing and NAT manager in a network namespace of the test's own: the nft table, the
// default gateway and the forwarding switch it changes there, what it answers when its tools
// are missing, fail or hang. The machine's own namespace is only read, never changed.
#include "DeviceHome.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "NetnsBridge.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

using testsupport::NetnsBridge;

namespace {

// Drives the routing and NAT manager inside a temporary network namespace and reads the effects
// back with nft, ip and sysctl. The fixture skips the test unless it runs as root with both tools
// present, then builds a bridge with one device. The inside helper enters that device's namespace,
// hands the singleton manager to the test's work and releases it afterwards. Tests that replace
// the tool paths do so before calling inside, and TearDown restores them. The manager's last error
// is emptied by reading it, so each message can be fetched once.
const char *const kNft = "/usr/sbin/nft";
const char *const kIp = "/usr/sbin/ip";

// The machine's own forwarding switch, read through a file opened outside every test
// namespace (a sysctl file belongs to the namespace of the thread that opened it).
class HostForwarding {
public:
  // O_CLOEXEC keeps the descriptor from being inherited by the tools that the tests start.
  HostForwarding() : m_fd(open("/proc/sys/net/ipv4/ip_forward", O_RDONLY | O_CLOEXEC)) {}
  ~HostForwarding() {
    if (m_fd >= 0)
      close(m_fd);
  }
  // Reading at offset 0 each time gives the current value on every call, without a seek. Only one
  // character is read into a zeroed buffer, so the text stays terminated and carries no line
  // break. A failed open or read gives a question mark.
  std::string value() const {
    char text[4] = {};
    return m_fd >= 0 && pread(m_fd, text, 1, 0) == 1 ? std::string(text) : "?";
  }

private:
  int m_fd;
};

class RoutingNatNetns : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running, so the tests may rely on m_net being usable.
  // The namespace is built only after the cheap checks have passed.
  void SetUp() override {
    if (geteuid() != 0 || access(kNft, X_OK) != 0 || access(kIp, X_OK) != 0)
      GTEST_SKIP() << "needs root, " << kNft << " and " << kIp;
    m_net = std::make_unique<NetnsBridge>(1);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
  }
  // Runs after a skipped or failed test too, so replaced tool paths cannot leak into the next one.
  void TearDown() override { NEB_PWS_CIPRoutingNatMgr::resetToolPathsForTests(); }

  // Runs work with the manager inside the device's namespace.
  void inside(const std::function<void(NEB_PWS_CIPRoutingNatMgr &)> &work) {
    // A failed ASSERT inside work returns only from work, so the instance is still released and
    // the next test gets no manager with leftover state.
    ASSERT_TRUE(m_net->runInside(0, [&] {
      NEB_PWS_CIPRoutingNatMgr *manager = NEB_PWS_CIPRoutingNatMgr::getInstance();
      work(*manager);
      NEB_PWS_CIPRoutingNatMgr::releaseInstance();
    }));
  }
  // The command enters the namespace by name, so it works from inside and outside the helper. Its
  // output includes error text, which is how the tests recognise a table that is gone.
  std::string nftTable() { return NetnsBridge::output({kIp, "netns", "exec", m_net->device(0), kNft, "list", "table", "ip", "marvane_nat"}); }
  std::string defaultRoutes() { return NetnsBridge::output({kIp, "-n", m_net->device(0), "route", "show", "default"}); }
  std::string deviceForwarding() {
    return NetnsBridge::output({kIp, "netns", "exec", m_net->device(0), "/usr/sbin/sysctl", "-n", "net.ipv4.ip_forward"});
  }
  // Cuts the elements of one set out of the nft listing. With members, the first closing brace
  // after the set's name ends the element list, so a set holding eth0 gives the quoted name with a
  // blank on each side. Without members, that brace closes the set itself and any elements found
  // lie beyond it in a later set, so the result is empty. The 12 is the length of the searched
  // text "elements = {".
  static std::string setOf(const std::string &table, const std::string &set) {
    size_t at = table.find("set " + set + " {");
    if (at == std::string::npos)
      return "(no set)";
    size_t end = table.find('}', at);
    size_t elements = table.find("elements = {", at);
    return elements != std::string::npos && elements < end ? table.substr(elements + 12, end - elements - 12) : "";
  }
  // The mode decides the set: the tests expect 1 to land in full_ifs, which is masqueraded, and 0
  // in private_ifs.
  static NEB_PWS_TNatInterface nat(const char *name, int mode) {
    NEB_PWS_TNatInterface natInterface;
    natInterface.m_interfaceName = name;
    natInterface.m_mode = mode;
    return natInterface;
  }

  testsupport::DeviceHome m_home;
  std::unique_ptr<NetnsBridge> m_net;
};

TEST_F(RoutingNatNetns, NatTableFollowsInstallInterfacesAndUninstall) {
  inside([&](NEB_PWS_CIPRoutingNatMgr &manager) {
    ASSERT_EQ(0, manager.installNAT());
    std::string table = nftTable();
    EXPECT_NE(std::string::npos, table.find("oifname @full_ifs masquerade")) << table;
    EXPECT_NE(std::string::npos, table.find("iifname @private_ifs accept")) << table;
    EXPECT_EQ("", manager.getLastError()) << "the missing table before the install is no failure";

    EXPECT_EQ(0, manager.addRoutingNatInfo(nat("eth0", 1)));
    EXPECT_EQ(0, manager.addRoutingNatInfo(nat("lo", 0)));
    table = nftTable();
    EXPECT_EQ(" \"eth0\" ", setOf(table, "full_ifs")) << table;
    EXPECT_EQ(" \"lo\" ", setOf(table, "private_ifs")) << table;

    // Changing the mode has to move the name: eth0 must leave full_ifs as well as enter
    // private_ifs, or it would fall under both rules.
    EXPECT_EQ(0, manager.setRoutingNatInfo(nat("eth0", 0)));
    table = nftTable();
    EXPECT_EQ("", setOf(table, "full_ifs")) << table;
    EXPECT_NE(std::string::npos, setOf(table, "private_ifs").find("\"eth0\"")) << table;

    // The entry is given with mode 1 although eth0 now sits in the private set, so deletion has to
    // go by name whatever the mode. A repeated delete counts as success.
    EXPECT_EQ(0, manager.deleteRoutingNatInfo(nat("eth0", 1)));
    EXPECT_EQ(0, manager.deleteRoutingNatInfo(nat("eth0", 1))) << "deleting twice";
    table = nftTable();
    EXPECT_EQ(" \"lo\" ", setOf(table, "private_ifs")) << table;

    EXPECT_EQ(0, manager.installNAT()) << "installing again starts afresh";
    EXPECT_EQ("", setOf(nftTable(), "private_ifs"));
    EXPECT_EQ(0, manager.uninstallNAT());
    EXPECT_NE(std::string::npos, nftTable().find("No such file")) << "table gone";

    // Without the table nft runs but complains, which gives 501. This differs from a first
    // install, where the missing table leaves no error.
    EXPECT_EQ(501, manager.uninstallNAT());
    // The message is copied once because reading clears it. It wraps the tool's own output and
    // then names the program and its arguments, and the last check confirms that a second read is
    // empty.
    std::string error = manager.getLastError().c_str();
    EXPECT_EQ(0u, error.find("Unexpected string:\" ")) << error;
    EXPECT_NE(std::string::npos, error.find("\" while executing \"/usr/sbin/nft\" \"delete table ip marvane_nat\""))
        << error;
    EXPECT_EQ("", manager.getLastError());
  });
}

TEST_F(RoutingNatNetns, DefaultGatewaySetAndCleared) {
  inside([&](NEB_PWS_CIPRoutingNatMgr &manager) {
    ASSERT_EQ(0, manager.setInterfaceDefaultGateway("eth0", "10.77.0.254"));
    // The metric is part of the expected text, because it marks the route that the manager owns
    // and later clears.
    EXPECT_NE(std::string::npos, defaultRoutes().find("default via 10.77.0.254 dev eth0 metric 1")) << defaultRoutes();
    ASSERT_EQ(0, manager.setInterfaceDefaultGateway("eth0", "10.77.0.253")) << "a new gateway replaces the old";
    EXPECT_EQ(std::string::npos, defaultRoutes().find("10.77.0.254"));
    EXPECT_NE(std::string::npos, defaultRoutes().find("default via 10.77.0.253 dev eth0 metric 1"));
    ASSERT_EQ(0, manager.clearInterfaceDefaultGateway("eth0"));
    // Only a route with metric 1 has to be gone; the list itself need not be empty.
    EXPECT_EQ(std::string::npos, defaultRoutes().find("metric 1")) << defaultRoutes();
    EXPECT_EQ(501, manager.clearInterfaceDefaultGateway("eth0")) << "nothing left to clear";
    EXPECT_EQ(501, manager.setInterfaceDefaultGateway("nosuch0", "10.77.0.254")) << "no such link";
    EXPECT_NE(std::string::npos, std::string(manager.getLastError().c_str()).find("Unexpected string:"));
  });
}

TEST_F(RoutingNatNetns, RoutingServiceSwitchesOnlyTheNamespacesForwarding) {
  // Created before entering the namespace, so its descriptor stays tied to the machine's own
  // switch even when read from inside.
  HostForwarding hostForwarding;
  std::string host = hostForwarding.value();
  win32::ServiceRecord record;
  // The service starts out disabled, so that the first start is refused and the order of enabling
  // and starting can be shown.
  record.name = "RemoteAccess";
  record.startType = SERVICE_DISABLED;
  ASSERT_TRUE(win32::writeServiceRecord(record));
  inside([&](NEB_PWS_CIPRoutingNatMgr &manager) {
    bool running = true;
    unsigned long startType = 0;
    // 1058 is the Windows error for a disabled service. The manager answers its own code 500 and
    // puts the system's number into the message.
    EXPECT_EQ(500, manager.startRoutingSvc()) << "disabled";
    EXPECT_EQ("StartService failed: 1058", std::string(manager.getLastError().c_str()));
    ASSERT_EQ(0, manager.getRoutingSvcStateAndStartupType(running, startType));
    EXPECT_FALSE(running);
    EXPECT_EQ(unsigned(SERVICE_DISABLED), startType);

    // Enabling only changes the start type to on demand; forwarding goes on with the start that
    // follows.
    ASSERT_EQ(0, manager.enableRoutingSvc());
    ASSERT_EQ(0, manager.startRoutingSvc());
    EXPECT_EQ("1\n", deviceForwarding());
    ASSERT_EQ(0, manager.getRoutingSvcStateAndStartupType(running, startType));
    EXPECT_TRUE(running);
    EXPECT_EQ(unsigned(SERVICE_DEMAND_START), startType);
    // Compared while forwarding is on inside the namespace, the moment at which a change to the
    // wrong switch would show.
    EXPECT_EQ(host, hostForwarding.value()) << "the machine's own forwarding";

    ASSERT_EQ(0, manager.stopRoutingSvc());
    EXPECT_EQ("0\n", deviceForwarding());
    ASSERT_EQ(0, manager.getRoutingSvcStateAndStartupType(running, startType));
    EXPECT_FALSE(running);
    ASSERT_EQ(0, manager.disableRoutingSvc());
    // The stored record is read directly, so the result does not rest on the manager's own answer.
    ASSERT_TRUE(win32::readServiceRecord("RemoteAccess", record));
    EXPECT_EQ(unsigned(SERVICE_DISABLED), record.startType);
  });
  EXPECT_EQ(host, hostForwarding.value());
}

TEST_F(RoutingNatNetns, WithoutToolsEveryToolOperationAnswers503) {
  // Only the nft path is emptied while ip stays valid, yet the gateway operations must be refused
  // as well: one missing tool makes the whole manager unavailable.
  NEB_PWS_CIPRoutingNatMgr::setToolPathsForTests("", kIp);
  inside([&](NEB_PWS_CIPRoutingNatMgr &manager) {
    EXPECT_FALSE(manager.isNetshAvailable());
    const std::function<int()> operations[] = {
        [&] { return manager.installNAT(); },
        [&] { return manager.uninstallNAT(); },
        [&] { return manager.addRoutingNatInfo(nat("eth0", 1)); },
        [&] { return manager.setRoutingNatInfo(nat("eth0", 1)); },
        [&] { return manager.deleteRoutingNatInfo(nat("eth0", 1)); },
        [&] { return manager.setInterfaceDefaultGateway("eth0", "10.77.0.254"); },
        [&] { return manager.clearInterfaceDefaultGateway("eth0"); },
    };
    for (const auto &operation : operations) {
      EXPECT_EQ(503, operation());
      // The first read returns the message and empties it, so the second proves that nothing
      // carries over into the next operation.
      EXPECT_EQ("Netsh is unavailable", std::string(manager.getLastError().c_str()));
      EXPECT_EQ("", std::string(manager.getLastError().c_str()));
    }
  });
  // This query uses the fixed ip path and not the manager's, so it can show that the refused call
  // added no route.
  EXPECT_EQ(std::string::npos, defaultRoutes().find("10.77.0.254"));
}

TEST_F(RoutingNatNetns, AHangingToolIsEndedAfterTenSeconds) {
  std::string hanging = m_home.str() + "/hanging-tool";
  // The temporary stream closes at the end of the statement. That has to happen before the script
  // is run, since Linux refuses to execute a file still open for writing.
  std::ofstream(hanging) << "#!/bin/sh\nsleep 60\n";
  // A new file has no execute permission, and without it the tool would fail to start instead of
  // hanging.
  chmod(hanging.c_str(), 0755);
  NEB_PWS_CIPRoutingNatMgr::setToolPathsForTests(hanging, hanging);
  inside([&](NEB_PWS_CIPRoutingNatMgr &manager) {
    EXPECT_EQ(502, manager.uninstallNAT());
    // The 503 in this text is the result of NEB_CExecute and not the manager's own 503 for missing
    // tools; the manager reports the failed run as 502.
    EXPECT_EQ("NEB_CExecute::Execute returned 503", std::string(manager.getLastError().c_str()));
  });
}

} // namespace
