// The installer's firewall functions on a machine whose firewall is nftables alone, in network
// namespaces of the test's own: what they open is a table of the system's own, taking out removes
// it, whether a firewall guards is read from every table's input chains, an input chain of another
// table that refuses everything else keeps the port closed and the steps say so, and another table
// is never changed. The record of what is open is read only in exactly the lines it writes.
#include "DeviceHome.h"
#include "FirewallQuestions.h"
#include "NEB_INST_Firewall.h"
#include "NEB_PWS_CFirewallConfig.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "NetnsBridge.h"
#include "PortProbe.h"
#include "TempDir.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const char *const kClient = "/usr/lib/marvane/marvane-desktop";

// An administrator's table that lets everything in, with a rule of its own for the product's port.
const char *const kAdminAccepts = R"(table inet admin {
  chain input {
    type filter hook input priority filter; policy accept;
    ip saddr 10.77.0.200 tcp dport 7550 accept
  }
}
)";

// An administrator's firewall that drops inbound traffic, with a rule of its own for the
// product's port from one address.
const char *const kAdminDrops = R"(table inet admin {
  set trusted { type ipv4_addr; elements = { 10.77.0.9 } }
  chain input {
    type filter hook input priority filter; policy drop;
    ct state established,related accept
    ip saddr @trusted accept
    ip saddr 10.77.0.200 tcp dport 7550 accept
  }
}
)";

class NftablesFirewallTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
    if (access("/usr/sbin/nft", X_OK) != 0)
      GTEST_SKIP() << "nftables is not installed (scripts/install-deps.sh installs it)";
    setenv("MARVANE_FIREWALL_BACKEND", "nftables", 1);
    // No firewalld or ufw answers in here: no system bus, and no ufw program.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_scratch.path() / "no-bus").string()).c_str(), 1);
    setenv("MARVANE_UFW", (m_scratch.path() / "no-ufw").c_str(), 1);
  }
  void TearDown() override {
    for (const char *name : {"MARVANE_FIREWALL_BACKEND", "MARVANE_NFT", "DBUS_SYSTEM_BUS_ADDRESS", "MARVANE_UFW"})
      unsetenv(name);
  }

  bool nft(const std::string &script) {
    std::string file = (m_scratch.path() / "rules.nft").string();
    std::ofstream(file) << script;
    return testsupport::NetnsBridge::run({"ip", "netns", "exec", m_bridge.device(0), "nft", "-f", file});
  }
  std::string list(const std::string &what) {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "table", what});
  }
  std::string ruleset() {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "ruleset"});
  }
  std::string tables() {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "tables"});
  }
  template <typename Work> auto inside(Work work) {
    decltype(work()) result{};
    EXPECT_TRUE(m_bridge.runInside(0, [&] { result = work(); }));
    return result;
  }
  bool guarding() { return inside(firewalltest::profileSaysGuarding); }
  // The privileged service's answer: its result code and the flag (-1 when not written).
  std::pair<int, int> serviceSaysGuarding() { return inside(firewalltest::serviceSaysGuarding); }
  bool peerReaches() {
    bool reached = false;
    m_bridge.runInside(1, [&] { reached = testsupport::tcpReaches(testsupport::NetnsBridge::address(0), 7550); });
    return reached;
  }
  std::string record() {
    std::ifstream in(win32::machineStateFolder() + "/nftables-open.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testsupport::NetnsBridge m_bridge{2};
  testsupport::DeviceHome m_home;
  testsupport::TempDir m_scratch;
};

TEST_F(NftablesFirewallTest, AFirewallGuardsWhenAnInputChainOfAnyTableDropsOrRejects) {
  struct Case {
    const char *ruleset;
    bool guarding;
  };
  const Case cases[] = {
      {"", false},
      {"table inet a { chain input { type filter hook input priority 0; policy accept; tcp dport 22 accept; }\n}",
       false},
      {"table inet a { chain input { type filter hook input priority 0; policy drop; }\n}", true},
      {"table ip a { chain input { type filter hook input priority 0; tcp dport 22 drop; }\n}", true},
      {"table inet a { chain input { type filter hook input priority 0; udp dport 53 reject; }\n}", true},
      // as firewalld's table refuses: the last rule of the input chain, with an ICMP answer
      {"table inet a { chain input { type filter hook input priority 0; ct state established accept; "
       "reject with icmpx type admin-prohibited; }\n}",
       true},
      // the refusal in a chain the input chain jumps to
      {"table inet a { chain zone { tcp dport 22 accept; counter reject; }\n"
       "chain input { type filter hook input priority 0; jump zone; }\n}",
       true},
      {"table inet a { chain input { type filter hook input priority 0; accept comment \"drop nothing\"; }\n}", false},
      {"table inet a { chain output { type filter hook output priority 0; policy drop; }\n}", false},
      {"table inet a { chain helper { tcp dport 22 drop; }\n}", false},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(nft("flush ruleset\n" + std::string(c.ruleset) + "\n")) << c.ruleset;
    EXPECT_EQ(guarding(), c.guarding) << c.ruleset;
    EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, int(c.guarding))) << "the privileged service: " << c.ruleset;
  }
}

TEST_F(NftablesFirewallTest, AuthorisingAndBroadcastAddRulesToOurTableAndTakingOutRemovesIt) {
  ASSERT_TRUE(nft(kAdminAccepts));
  const std::string admin = list("inet admin");

  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 1) << "no firewall guards: nothing to let in";
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 1);
  const std::string ours = list("inet marvane_firewall");
  EXPECT_NE(ours.find("tcp dport 7550 accept comment \"program /usr/lib/marvane/marvane-desktop\""), std::string::npos)
      << ours;
  EXPECT_NE(ours.find("udp dport 7550 accept comment \"program /usr/lib/marvane/marvane-desktop\""), std::string::npos);
  bool on = true, authorised = false;
  EXPECT_TRUE(inside([&] { return getXpSp2FirewallState(on, kClient, authorised); }));
  EXPECT_FALSE(on);
  EXPECT_TRUE(authorised);
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 2) << "already authorised";
  EXPECT_EQ(list("inet admin"), admin) << "the administrator's table is never changed";

  // The broadcast switch of our table, for a machine whose firewall guards (a rule that drops
  // only what it names).
  ASSERT_TRUE(nft("add rule inet admin input tcp dport 23 drop\n"));
  const std::string guarded = list("inet admin");
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 8);
  EXPECT_NE(list("inet marvane_firewall").find("meta pkttype { broadcast, multicast } udp dport 7550 accept"),
            std::string::npos);

  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  EXPECT_EQ(list("inet marvane_firewall").find("program"), std::string::npos) << "the program's rules are gone";
  EXPECT_EQ(inside([] { return disallowInboundBroadcastTraffic(); }), 10);
  EXPECT_EQ(tables().find("marvane_firewall"), std::string::npos) << "the table goes with its last rule";
  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 5) << "nothing left to take out";
  EXPECT_EQ(list("inet admin"), guarded);
}

// An accept of our table cannot let through what another table's input chain drops: the steps
// are not done, say what the administrator must accept, and the client's question stays.
TEST_F(NftablesFirewallTest, AnotherTableThatDropsAllElseKeepsThePortClosedAndTheStepsSaySo) {
  ASSERT_TRUE(nft(kAdminDrops));
  std::unique_ptr<testsupport::PortListener> listener;
  ASSERT_TRUE(m_bridge.runInside(0, [&] { listener = std::make_unique<testsupport::PortListener>(7550); }));
  ASSERT_TRUE(listener->ok());
  const std::string before = ruleset();
  EXPECT_FALSE(peerReaches()) << "the administrator's table drops it";
  EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, 1));

  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 0);
  const std::string refusal = win32::firewallRefusal();
  EXPECT_NE(refusal.find("\"input\" of the nftables table \"inet admin\""), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("accept TCP and UDP port 7550"), std::string::npos) << refusal;
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 0);
  EXPECT_NE(win32::firewallRefusal().find("broadcast and multicast UDP datagrams to port 7550"), std::string::npos);
  EXPECT_EQ(ruleset(), before) << "nothing was added";
  EXPECT_FALSE(peerReaches());

  char configure = 0;
  EXPECT_EQ(inside([&] { return needToConfigureXpSp2Firewall(kClient, configure); }), 1);
  EXPECT_EQ(configure, 1) << "the client keeps asking";

  // Our rules from before the administrator's drop count as nothing, and go.
  ASSERT_TRUE(nft("flush ruleset"));
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  ASSERT_TRUE(nft(kAdminDrops));
  EXPECT_EQ(inside([&] { return needToConfigureXpSp2Firewall(kClient, configure); }), 1);
  EXPECT_EQ(configure, 1);
  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  EXPECT_EQ(ruleset(), before) << "the administrator's own rule for the port stays";
}

// A restart of the machine empties the kernel's ruleset: the privileged service opens again what
// the system had opened, and only that.
TEST_F(NftablesFirewallTest, WhatWasOpenIsOpenedAgainAfterTheKernelForgotTheTable) {
  ASSERT_TRUE(nft(kAdminAccepts));
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  const std::string before = list("inet marvane_firewall");
  ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminAccepts)));
  ASSERT_EQ(tables().find("marvane_firewall"), std::string::npos);

  std::vector<std::string> failed;
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 1);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(list("inet marvane_firewall"), before);
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 1) << "opening again adds nothing twice";
  EXPECT_EQ(list("inet marvane_firewall"), before);

  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminAccepts)));
  failed.clear();
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 0) << "what was taken out stays out";
  EXPECT_EQ(tables().find("marvane_firewall"), std::string::npos);
}

// Only the lines the record's writer makes open anything: another spelling of a port, another
// protocol or a stray blank opens nothing, is reported and stays for a look; closing the port
// removes what its own line opened.
TEST_F(NftablesFirewallTest, OnlyTheRecordsOwnLinesOpenAPort) {
  const struct {
    const char *line;
    bool opens;
  } lines[] = {
      {"port 22 tcp", true},
      {"port 022 tcp", false},
      {"port +22 tcp", false},
      {"port 22 tcp ", false},
      {"port 22  tcp", false},
      {" port 22 tcp", false},
      {"port 22 TCP", false},
      {"port 22 sctp", false},
      {"port 0x16 tcp", false},
      {"port 65536 udp", false},
      {"port 22 tcp accept; tcp dport 0-65535", false},
      {"program /x\" drop", false},
      {"program relative/path", false},
  };
  ASSERT_TRUE(nft(kAdminAccepts));
  {
    std::filesystem::create_directories(win32::machineStateFolder());
    std::ofstream out(win32::machineStateFolder() + "/nftables-open.txt");
    for (const auto &entry : lines)
      out << entry.line << "\n";
  }
  const std::string written = record();
  std::vector<std::string> failed;
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 1);
  for (const auto &entry : lines)
    EXPECT_EQ(std::find(failed.begin(), failed.end(), entry.line) == failed.end(), entry.opens)
        << "\"" << entry.line << "\"";
  const std::string ours = list("inet marvane_firewall");
  EXPECT_NE(ours.find("tcp dport 22 accept comment \"port 22 tcp\""), std::string::npos) << ours;
  EXPECT_EQ(ours.find("dport", ours.find("dport") + 1), std::string::npos) << "one rule only: " << ours;
  EXPECT_EQ(record(), written) << "the record keeps every line";

  EXPECT_TRUE(inside([] {
    std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
    std::unique_ptr<win32::NetFwOpenPort> port;
    bool enabled = false;
    return SUCCEEDED(ports->Item(22, NET_FW_IP_PROTOCOL_TCP, port)) && SUCCEEDED(port->get_Enabled(enabled)) &&
           enabled && SUCCEEDED(port->put_Enabled(false));
  }));
  EXPECT_EQ(tables().find("marvane_firewall"), std::string::npos) << "closing removed what the line opened";
  EXPECT_EQ(("\n" + record()).find("\nport 22 tcp\n"), std::string::npos);
  EXPECT_NE(("\n" + record()).find("\nport 022 tcp\n"), std::string::npos) << "a damaged line stays";
}

TEST_F(NftablesFirewallTest, WithoutNftThereIsNoFirewall) {
  setenv("MARVANE_NFT", (m_scratch.path() / "nft").c_str(), 1);
  std::unique_ptr<win32::NetFwMgr> manager;
  EXPECT_EQ(win32::NetFwMgr::create(manager), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(configureXpSp2Firewall("Marvane", kClient), 0);
  EXPECT_EQ(getLastError(), 1) << "the firewall manager could not be made";
  EXPECT_EQ(serviceSaysGuarding().first, 504) << "no firewall to ask";
}

} // namespace
