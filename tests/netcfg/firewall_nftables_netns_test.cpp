// The installer's firewall functions on a machine whose firewall is nftables alone, in network
// namespaces of the test's own: what they open is a table of the system's own, taking out removes
// it, whether a firewall guards is read from the chains of every table that a peer's packets pass,
// an input chain of another table that refuses everything else keeps the port closed and the steps
// say so, and another table is never changed. The record of what is open is read only in exactly
// the lines it writes, written before the kernel's ruleset is changed, and replaced whole, so that
// a rewrite stopped at any write keeps what was open. Over tables of foreign rulesets (every hook,
// sets that packets fill, anonymous chains, dormant tables, iptables rules), the answers of the
// installer, the privileged service and the ports agree with what a peer in another namespace
// meets. The machine's own ruleset stays as it was.
#include "ContainerEngineRules.h"
#include "DeviceHome.h"
#include "FirewallQuestions.h"
#include "InstallerFirewall.h"
#include "KernelFeature.h"
#include "NEB_INST_Firewall.h"
#include "NEB_PWS_CFirewallConfig.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "NetnsBridge.h"
#include "PortProbe.h"
#include "TempDir.h"
#include "TracedStops.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>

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

struct Foreign {
  const char *what;
  const char *rules;
  const char *iptables;
  bool reaches, done, broadcastDone;
  const char *chain = nullptr;
  const char *after = " there"; // what follows the traffic in a NOT DONE
};

using testsupport::Stop;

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
    m_hostRuleset = testsupport::NetnsBridge::output({"nft", "list", "ruleset"});
    m_checksHost = true;
  }
  void TearDown() override {
    for (const char *name : {"MARVANE_FIREWALL_BACKEND", "MARVANE_NFT", "DBUS_SYSTEM_BUS_ADDRESS", "MARVANE_UFW"})
      unsetenv(name);
    if (m_checksHost) {
      EXPECT_EQ(testsupport::NetnsBridge::output({"nft", "list", "ruleset"}), m_hostRuleset)
          << "the machine's own ruleset is never changed";
    }
  }

  bool nft(const std::string &script) {
    std::string file = (m_scratch.path() / "rules.nft").string();
    std::ofstream(file) << script;
    return testsupport::NetnsBridge::run({"ip", "netns", "exec", m_bridge.device(0), "nft", "-f", file});
  }
  std::string list(const std::string &what) {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "table", what});
  }
  // The ruleset, and iptables' legacy tables where there are any; stateless: without counters and
  // the elements of sets, which packets change.
  std::string ruleset(bool stateless = false) {
    if (stateless)
      return testsupport::NetnsBridge::output(
                 {"ip", "netns", "exec", m_bridge.device(0), "nft", "-s", "-t", "list", "ruleset"}) +
             legacyTables();
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "ruleset"}) +
           legacyTables();
  }
  // What iptables-legacy-save prints where the kernel lists a legacy table (elsewhere it would load
  // the legacy modules), without its dates and counters.
  std::string legacyTables() {
    const std::vector<std::string> exec = {"ip", "netns", "exec", m_bridge.device(0)};
    auto command = [&](std::vector<std::string> words) {
      words.insert(words.begin(), exec.begin(), exec.end());
      return testsupport::NetnsBridge::output(words);
    };
    if (command({"cat", "/proc/net/ip_tables_names"}).empty())
      return std::string();
    std::istringstream lines(command({"iptables-legacy-save"}));
    std::string saved;
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("#"))
        saved += line.substr(0, line.starts_with(":") ? line.rfind(" [") : std::string::npos) + "\n";
    return saved;
  }
  void agreesWithPeer(const Foreign &foreign);
  // Runs the commands, one a line, in the device's namespace.
  void runCommands(const char *lines) {
    std::istringstream commands(lines);
    for (std::string line; std::getline(commands, line);) {
      std::vector<std::string> argv = {"ip", "netns", "exec", m_bridge.device(0)};
      std::istringstream words(line);
      for (std::string word; words >> word;)
        argv.push_back(word);
      ASSERT_TRUE(testsupport::NetnsBridge::run(argv)) << line;
    }
  }
  bool iptablesRuns() {
    return testsupport::NetnsBridge::run({"ip", "netns", "exec", m_bridge.device(0), "iptables", "-w", "-n", "-L"}) &&
           testsupport::NetnsBridge::output({"iptables", "-V"}).find("nf_tables") != std::string::npos;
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
  // The installer library's firewall functions as marvane-install calls them.
  static Installer installer() {
    Installer functions;
    functions.configureFirewall = configureXpSp2Firewall;
    functions.unconfigureFirewall = unconfigureXpSp2Firewall;
    functions.allowBroadcast = allowInboundBroadcastTraffic;
    functions.disallowBroadcast = disallowInboundBroadcastTraffic;
    functions.lastError = getLastError;
    return functions;
  }
  // What marvane-install prints of its firewall steps (configure's, or remove's).
  std::string installerSteps(bool configure) {
    Steps steps;
    ::testing::internal::CaptureStdout();
    inside([&] {
      if (configure)
        openFirewall(installer(), "/usr/lib/marvane", steps);
      else
        closeFirewall(installer(), "/usr/lib/marvane", steps);
      return true;
    });
    return ::testing::internal::GetCapturedStdout();
  }
  // Whether the peer's connection is made and carries what it sends.
  bool peerConnects(int waitMs) {
    bool reached = false;
    m_bridge.runInside(1,
                       [&] { reached = testsupport::tcpCarries(testsupport::NetnsBridge::address(0), 7550, waitMs); });
    return reached;
  }
  // Whether a datagram the peer sends to the product's port arrives (to: the device's address,
  // or the link's broadcast address).
  bool datagramArrives(const std::string &to, int waitMs = 5000) {
    int in = -1;
    m_bridge.runInside(0, [&] {
      in = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(7550);
      if (in >= 0 && bind(in, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        close(in);
        in = -1;
      }
    });
    if (in < 0)
      return false;
    const std::string payload = "to " + to;
    m_bridge.runInside(1, [&] {
      int out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      int on = 1;
      setsockopt(out, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(7550);
      inet_pton(AF_INET, to.c_str(), &address.sin_addr);
      sendto(out, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
      close(out);
    });
    pollfd watch{in, POLLIN, 0};
    char got[64] = {};
    const bool arrived = poll(&watch, 1, waitMs) == 1 && recv(in, got, sizeof got, 0) == ssize_t(payload.size()) &&
                         payload == std::string(got, payload.size());
    close(in);
    return arrived;
  }
  // Runs work in the device's network namespace with the machine folder, and so the record,
  // read-only (a mount namespace of the thread's own); false when that cannot be set up here.
  template <typename Work> bool withReadOnlyRecord(Work work) {
    bool ready = false;
    std::thread thread([&] {
      const std::string folder = win32::machineStateFolder();
      const int net = open(("/run/netns/" + m_bridge.device(0)).c_str(), O_RDONLY | O_CLOEXEC);
      ready = net >= 0 && unshare(CLONE_FS | CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
              setns(net, CLONE_NEWNET) == 0;
      if (net >= 0)
        close(net);
      if (ready)
        work();
    });
    thread.join();
    return ready;
  }

  testsupport::NetnsBridge m_bridge{2};
  testsupport::DeviceHome m_home;
  testsupport::TempDir m_scratch;
  std::string m_hostRuleset; // the test process's own namespace: the machine's
  bool m_checksHost = false;
};

TEST_F(NftablesFirewallTest, AFirewallGuardsWhenAChainThePacketsPassDropsOrRejects) {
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
      // the product's replies cannot leave
      {"table inet a { chain output { type filter hook output priority 0; policy drop; }\n}", true},
      {"table ip a { chain prerouting { type filter hook prerouting priority raw; tcp dport 22 drop; }\n}", true},
      {"table inet a { flags dormant\nchain input { type filter hook input priority 0; policy drop; }\n}", false},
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

// Foreign rulesets as administrators write them, most in a table "inet admin". rules: the input
// chain's policy and rules, or a whole ruleset when it begins with "table"; iptables: commands of
// iptables on the nftables backend, one a line, run after it. reaches: whether a peer's TCP
// connections and datagrams to the product's port get through (the discovery broadcast and
// multicast first, so that a set they fill holds the port). done, broadcastDone: the installer's
// answers for the program and for the broadcast switch; a NOT DONE names chain (by default the
// input chain "input" of "inet admin"). An answer may be NOT DONE on the safe side while the peer
// gets through (what cannot be read here), never done while it does not.
const char *const kInputOfAdmin = "the input chain \"input\" of the nftables table \"inet admin\"";

const Foreign kForeignRulesets[] = {
    {"no other table", "", nullptr, true, true, true},
    {"a drop for other ports only", "policy accept; tcp dport { 139, 445 } drop;", nullptr, true, true, true},
    {"policy drop with accepts for the port before it",
     "policy drop; ct state established,related accept; tcp dport 7550 accept; udp dport 7550 accept;", nullptr, true,
     true, true},
    {"a drop of a set of ports with ours", "policy accept; tcp dport { 139, 445, 7550 } drop;", nullptr, false, false,
     true},
    {"a drop of our port", "policy accept; tcp dport 7550 drop;", nullptr, false, false, true},
    {"a drop of all but loopback", "policy accept; iifname != \"lo\" drop;", nullptr, false, false, false},
    {"an anonymous verdict map",
     "policy accept; ct state vmap { established : accept, related : accept, invalid : drop, new : drop };", nullptr,
     false, false, false},
    {"a verdict after a statement", "policy accept; meta mark set 0x1 drop;", nullptr, false, false, false},
    {"a named verdict map",
     "table inet admin { map blocked { type inet_service : verdict; elements = { 7550 : drop }; }\n"
     "chain input { type filter hook input priority filter; policy accept; tcp dport vmap @blocked; }\n}",
     nullptr, false, false, true},
    {"policy drop alone", "policy drop;", nullptr, false, false, false},
    {"a reject", "policy accept; tcp dport 7550 reject with tcp reset;", nullptr, false, false, true},
    {"a jump to a chain that drops",
     "table inet admin { chain blocked { tcp dport 7550 drop; }\n"
     "chain input { type filter hook input priority filter; policy accept; jump blocked; }\n}",
     nullptr, false, false, true},
    {"braces in a comment, then a table that drops",
     "table inet admin { chain input { type filter hook input priority filter; policy accept; "
     "tcp dport 22 accept comment \"a { b\"; }\n}\n"
     "table inet other { chain input { type filter hook input priority filter; policy drop; }\n}",
     nullptr, false, false, false, "the input chain \"input\" of the nftables table \"inet other\""},
};

const Foreign kSetsAndHooks[] = {
    // Sets that packets fill, keyed by the port: nftables lists no flags for them.
    {"a set the discovery broadcast updates",
     "table inet admin { set seen { type inet_service; }\n"
     "chain input { type filter hook input priority filter; policy accept; udp dport @seen reject; "
     "fib daddr type broadcast update @seen { udp dport }; }\n}",
     nullptr, false, false, false},
    {"a set a connection's first packet adds to",
     "table inet admin { set recent { type inet_service; }\n"
     "chain input { type filter hook input priority filter; policy accept; "
     "tcp dport @recent ct state new reject with tcp reset; tcp flags syn add @recent { tcp dport }; }\n}",
     nullptr, false, false, true},
    {"a set the discovery broadcast deletes the port from",
     "table inet admin { set allowed { type inet_service; elements = { 7550 }; }\n"
     "chain input { type filter hook input priority filter; policy accept; udp dport != @allowed drop; "
     "meta pkttype broadcast delete @allowed { udp dport }; }\n}",
     nullptr, false, false, false},

    // The hooks before input.
    {"a prerouting drop before connection tracking",
     "table ip admin { chain prerouting { type filter hook prerouting priority raw; policy accept; "
     "tcp dport 7550 drop; }\n}",
     nullptr, false, false, true, "the prerouting chain \"prerouting\" of the nftables table \"ip admin\""},
    {"a prerouting drop of broadcasts",
     "table inet admin { chain prerouting { type filter hook prerouting priority mangle; policy accept; "
     "meta pkttype broadcast drop; }\n}",
     nullptr, true, true, false, "the prerouting chain \"prerouting\" of the nftables table \"inet admin\""},
    {"a netdev ingress drop",
     "table netdev admin { chain ingress { type filter hook ingress device \"eth0\" priority filter; "
     "policy accept; udp dport 7550 drop; }\n}",
     nullptr, false, false, false, "the ingress chain \"ingress\" of the nftables table \"netdev admin\""},
    {"an inet ingress drop",
     "table inet admin { chain ingress { type filter hook ingress device \"eth0\" priority filter; "
     "policy accept; tcp dport 7550 drop; }\n}",
     nullptr, false, false, true, "the ingress chain \"ingress\" of the nftables table \"inet admin\""},
    {"notrack, then only new and established connections accepted",
     "table ip raw { chain prerouting { type filter hook prerouting priority raw; notrack; }\n}\n"
     "table inet admin { chain input { type filter hook input priority filter; policy drop; "
     "ct state { new, established } accept; }\n}",
     nullptr, false, false, false},
    {"notrack, with untracked packets accepted",
     "table ip raw { chain prerouting { type filter hook prerouting priority raw; notrack; }\n}\n"
     "table inet admin { chain input { type filter hook input priority filter; policy drop; "
     "ct state { new, established, untracked } accept; }\n}",
     nullptr, true, true, true},

    // The replies on their way out.
    {"an output chain that drops all",
     "table inet admin { chain output { type filter hook output priority filter; policy drop; }\n}", nullptr, false,
     false, false, "the output chain \"output\" of the nftables table \"inet admin\""},
    {"an output drop of the port's TCP",
     "table inet admin { chain output { type filter hook output priority filter; policy accept; "
     "tcp sport 7550 drop; }\n}",
     nullptr, false, false, true, "the output chain \"output\" of the nftables table \"inet admin\""},
    // Answers to a broadcast are not replies to connection tracking: that step stays NOT DONE.
    {"an output chain that accepts established connections",
     "table inet admin { chain output { type filter hook output priority filter; policy drop; "
     "ct state established,related accept; }\n}",
     nullptr, true, true, false, "the output chain \"output\" of the nftables table \"inet admin\""},

};

const Foreign kAnonymousChainsAndDormantTables[] = {
    // Anonymous chains, which nftables lists as their text (with a warning on standard error).
    {"an anonymous chain that drops", "policy accept; udp dport 7550 jump { ip saddr 10.77.0.9 accept; drop; };",
     nullptr, false, false, false},
    {"an anonymous chain that accepts, not read here",
     "policy drop; jump { tcp dport 7550 accept; udp dport 7550 accept; };", nullptr, true, false, false},
    {"an anonymous chain for other ports", "policy accept; tcp dport 22 jump { ip saddr 10.0.0.0/8 accept; drop; };",
     nullptr, true, true, true},

    {"a dormant table that drops all",
     "table inet admin { flags dormant\nchain input { type filter hook input priority filter; policy drop; }\n}",
     nullptr, true, true, true},
};

// iptables on the nftables backend, its extensions listed as "xt" expressions.
const Foreign kIptablesRules[] = {
    // The multiport match cannot be read from nftables' listing: the SSH chain may reject anything
    // TCP, so the answer for the program is NOT DONE on the safe side.
    {"a chain for blocked SSH senders", "",
     "iptables -N f2b-sshd\n"
     "iptables -A INPUT -p tcp -m multiport --dports 22,2222 -j f2b-sshd\n"
     "iptables -A f2b-sshd -s 192.0.2.7 -j REJECT --reject-with icmp-port-unreachable\n"
     "iptables -A f2b-sshd -j RETURN",
     true, false, true, "the input chain \"INPUT\" of the nftables table \"ip filter\""},
    {"a REJECT of the port", "", "iptables -A INPUT -p tcp --dport 7550 -j REJECT", false, false, true,
     "the input chain \"INPUT\" of the nftables table \"ip filter\""},
};

// A VM manager's default network (192.168.122.0/24 on virbr0) as its documentation lists the
// rules it writes through iptables: DNS and DHCP for the guests in and out, forwarding for them,
// their masquerade, and the checksum of its DHCP answers.
const char *const kVmManager =
    "ip link add virbr0 type bridge\n"
    "ip addr add 192.168.122.1/24 dev virbr0\n"
    "iptables -N LIBVIRT_INP\n"
    "iptables -N LIBVIRT_OUT\n"
    "iptables -N LIBVIRT_FWO\n"
    "iptables -N LIBVIRT_FWI\n"
    "iptables -N LIBVIRT_FWX\n"
    "iptables -A INPUT -j LIBVIRT_INP\n"
    "iptables -A FORWARD -j LIBVIRT_FWX\n"
    "iptables -A FORWARD -j LIBVIRT_FWI\n"
    "iptables -A FORWARD -j LIBVIRT_FWO\n"
    "iptables -A OUTPUT -j LIBVIRT_OUT\n"
    "iptables -A LIBVIRT_INP -i virbr0 -p udp -m udp --dport 53 -j ACCEPT\n"
    "iptables -A LIBVIRT_INP -i virbr0 -p tcp -m tcp --dport 53 -j ACCEPT\n"
    "iptables -A LIBVIRT_INP -i virbr0 -p udp -m udp --dport 67 -j ACCEPT\n"
    "iptables -A LIBVIRT_INP -i virbr0 -p tcp -m tcp --dport 67 -j ACCEPT\n"
    "iptables -A LIBVIRT_OUT -o virbr0 -p udp -m udp --dport 53 -j ACCEPT\n"
    "iptables -A LIBVIRT_OUT -o virbr0 -p tcp -m tcp --dport 53 -j ACCEPT\n"
    "iptables -A LIBVIRT_OUT -o virbr0 -p udp -m udp --dport 68 -j ACCEPT\n"
    "iptables -A LIBVIRT_OUT -o virbr0 -p tcp -m tcp --dport 68 -j ACCEPT\n"
    "iptables -A LIBVIRT_FWX -i virbr0 -o virbr0 -j ACCEPT\n"
    "iptables -A LIBVIRT_FWI -d 192.168.122.0/24 -o virbr0 -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
    "iptables -A LIBVIRT_FWI -o virbr0 -j REJECT --reject-with icmp-port-unreachable\n"
    "iptables -A LIBVIRT_FWO -s 192.168.122.0/24 -i virbr0 -j ACCEPT\n"
    "iptables -A LIBVIRT_FWO -i virbr0 -j REJECT --reject-with icmp-port-unreachable\n"
    "iptables -t nat -N LIBVIRT_PRT\n"
    "iptables -t nat -A POSTROUTING -j LIBVIRT_PRT\n"
    "iptables -t nat -A LIBVIRT_PRT -s 192.168.122.0/24 -d 224.0.0.0/24 -j RETURN\n"
    "iptables -t nat -A LIBVIRT_PRT -s 192.168.122.0/24 -d 255.255.255.255/32 -j RETURN\n"
    "iptables -t nat -A LIBVIRT_PRT -s 192.168.122.0/24 ! -d 192.168.122.0/24 -p tcp -j MASQUERADE --to-ports "
    "1024-65535\n"
    "iptables -t nat -A LIBVIRT_PRT -s 192.168.122.0/24 ! -d 192.168.122.0/24 -p udp -j MASQUERADE --to-ports "
    "1024-65535\n"
    "iptables -t nat -A LIBVIRT_PRT -s 192.168.122.0/24 ! -d 192.168.122.0/24 -j MASQUERADE\n"
    "iptables -t mangle -N LIBVIRT_PRT\n"
    "iptables -t mangle -A POSTROUTING -j LIBVIRT_PRT\n"
    "iptables -t mangle -A LIBVIRT_PRT -o virbr0 -p udp -m udp --dport 68 -j CHECKSUM --checksum-fill";

// NAT as container engines and VM managers write it through iptables, and in nft's own words.
const Foreign kNatRules[] = {
    {"a container engine's NAT and filter rules", "", testsupport::kContainerEngine, true, true, true},
    {"a VM manager's default network", "", kVmManager, true, true, true},
    {"iptables' MASQUERADE for another network", "",
     "iptables -t nat -A POSTROUTING -s 10.99.0.0/24 -o eth0 -j MASQUERADE", true, true, true},
    {"iptables' DNAT of the port elsewhere", "",
     "iptables -t nat -A PREROUTING -p tcp --dport 7550 -j DNAT --to-destination 10.77.0.99:7550", false, false, true,
     "the prerouting chain \"PREROUTING\" of the nftables table \"ip nat\""},
    {"nft's redirect of the port's datagrams",
     "table ip admin { chain prerouting { type nat hook prerouting priority dstnat; policy accept; "
     "udp dport 7550 redirect to :7551; }\n}",
     nullptr, false, false, false, "the prerouting chain \"prerouting\" of the nftables table \"ip admin\""},
};

// The machine's answers to the discovery datagrams, which connection tracking sees in their
// original direction; answers left untracked; statements that rewrite what the packets are.
const Foreign kAnswersAndRewrites[] = {
    // A datagram's answer, in a flow that either side may have begun, could go either way: the
    // program's step is NOT DONE too, on the safe side.
    {"a drop of the port's datagrams in connection tracking's original direction",
     "table inet admin { chain output { type filter hook output priority filter; policy accept; "
     "ct direction original udp sport 7550 drop; }\n}",
     nullptr, true, false, false, "the output chain \"output\" of the nftables table \"inet admin\""},
    {"the port's TCP answers untracked, invalid packets dropped",
     "table ip raw { chain output { type filter hook output priority raw; policy accept; tcp sport 7550 notrack; }\n}\n"
     "table inet admin { chain input { type filter hook input priority filter; policy accept; "
     "ct state invalid drop; }\n}",
     nullptr, false, false, true},
    {"a rewrite of the TCP port",
     "table inet admin { chain prerouting { type filter hook prerouting priority mangle; policy accept; "
     "tcp dport 7550 tcp dport set 7551; }\n}",
     nullptr, false, false, true, "the prerouting chain \"prerouting\" of the nftables table \"inet admin\""},
    {"a rewrite of the datagrams' destination",
     "table inet admin { chain prerouting { type filter hook prerouting priority mangle; policy accept; "
     "udp dport 7550 ip daddr set 10.77.0.99; }\n}",
     nullptr, false, false, false, "the prerouting chain \"prerouting\" of the nftables table \"inet admin\""},
    {"a rewrite of the packet type",
     "table inet admin { chain prerouting { type filter hook prerouting priority mangle; policy accept; "
     "tcp dport 7550 meta pkttype set broadcast; }\n}",
     nullptr, false, false, true, "the prerouting chain \"prerouting\" of the nftables table \"inet admin\""},
};

std::string foreignRuleset(const Foreign &foreign) {
  const std::string rules = foreign.rules;
  if (rules.empty() || rules.rfind("table", 0) == 0)
    return rules;
  return "table inet admin { chain input { type filter hook input priority filter; " + rules + " }\n}";
}

// Whenever the installer's step says done or the service says no firewall guards, the peer connects
// and its datagrams arrive; whenever it cannot, the step is NOT DONE, names the chain and what to
// accept, adds nothing for the program, and the client keeps asking; opening TCP and UDP 7550 as
// ports answers as the program's step does. The broadcast step's answer agrees with the discovery
// broadcast in the same way. Taking out says what it takes out, or that there is nothing to, and
// leaves the administrator's tables as they were.
void NftablesFirewallTest::agreesWithPeer(const Foreign &foreign) {
  SCOPED_TRACE(foreign.what);
  const std::string client = kClient, broadcast = "10.77.0.255";
  // Each row begins with addresses unresolved, so that what a row does with ARP shows.
  for (int device : {0, 1})
    ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_bridge.device(device), "neigh", "flush", "all"}));
  const auto step = [](const std::string &output, const std::string &name) {
    const size_t at = output.find("marvane-install: " + name + ": ");
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  };
  ASSERT_TRUE(nft("flush ruleset\n" + foreignRuleset(foreign) + "\n"));
  if (foreign.iptables) {
    runCommands(foreign.iptables);
    if (HasFatalFailure())
      return;
  }
  // A listener of the row's own: connections it never takes would fill a longer-lived one's queue.
  std::unique_ptr<testsupport::PortListener> listener;
  ASSERT_TRUE(m_bridge.runInside(0, [&] { listener = std::make_unique<testsupport::PortListener>(7550); }));
  ASSERT_TRUE(listener->ok());
  const std::string loaded = ruleset(true);
  const std::string configured = installerSteps(true);
  const auto [code, guarded] = serviceSaysGuarding();
  EXPECT_EQ(code, 0);
  char asks = 2;
  EXPECT_EQ(inside([&] { return needToConfigureXpSp2Firewall(kClient, asks); }), 1);
  const std::string authorising = step(configured, "firewall: authorising " + client),
                    broadcasts = step(configured, "firewall: inbound broadcast traffic");
  const bool done = authorising.ends_with(": done"), broadcastDone = broadcasts.ends_with(": done");
  const std::string chain = foreign.chain ? foreign.chain : kInputOfAdmin;

  // The port's answer: TCP and UDP 7550 open as ports only as the program's step does.
  bool portsOpen = true;
  for (const int protocol : {NET_FW_IP_PROTOCOL_TCP, NET_FW_IP_PROTOCOL_UDP}) {
    const bool opened = inside([&] {
      std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
      std::unique_ptr<win32::NetFwOpenPort> port;
      return SUCCEEDED(ports->Item(7550, protocol, port)) && SUCCEEDED(port->put_Enabled(true)) &&
             SUCCEEDED(port->put_Enabled(false));
    });
    portsOpen = portsOpen && opened;
  }
  EXPECT_EQ(portsOpen, done) << configured;

  // What the peer meets, the discovery datagrams first; a short wait where none is expected only
  // shortens the test (a refusal comes at once, a drop never), the answers are the check.
  const int wait = foreign.reaches ? 5000 : 200, broadcastWait = foreign.broadcastDone ? 5000 : 200;
  const bool broadcastArrives = datagramArrives(broadcast, broadcastWait);
  const bool unicastArrives = datagramArrives(testsupport::NetnsBridge::address(0), wait);
  const bool broadcastAgain = datagramArrives(broadcast, broadcastWait);
  const bool connects = peerConnects(wait) && peerConnects(wait);
  const bool reaches = unicastArrives && connects;
  EXPECT_EQ(reaches, foreign.reaches) << "datagram " << unicastArrives << ", connections " << connects;

  if (done || guarded == 0) {
    EXPECT_TRUE(done) << configured;
    EXPECT_TRUE(reaches) << configured;
  } else {
    EXPECT_TRUE(
        authorising.starts_with("marvane-install: firewall: authorising " + client + ": NOT DONE - " + chain + " "))
        << configured;
    EXPECT_TRUE(authorising.ends_with("TCP and UDP port 7550" + std::string(foreign.after))) << configured;
    EXPECT_EQ(guarded, 1) << "the privileged service says a firewall guards";
    EXPECT_EQ(asks, 1) << "the client keeps asking";
    EXPECT_EQ(ruleset().find("program"), std::string::npos) << "nothing was added for the program";
  }
  EXPECT_EQ(done, foreign.done) << configured;
  if (broadcastDone) {
    EXPECT_TRUE(broadcastArrives && broadcastAgain) << "the discovery broadcast: " << configured;
  } else {
    EXPECT_TRUE(
        broadcasts.starts_with("marvane-install: firewall: inbound broadcast traffic: NOT DONE - " + chain + " "))
        << configured;
    EXPECT_TRUE(broadcasts.ends_with("broadcast and multicast UDP datagrams to port 7550" + std::string(foreign.after)))
        << configured;
    EXPECT_EQ(guarded, 1);
  }
  EXPECT_EQ(broadcastDone, foreign.broadcastDone) << configured;
  EXPECT_EQ(asks == 0, done && broadcastDone) << configured;

  const std::string removed = installerSteps(false);
  EXPECT_EQ(step(removed, "firewall: taking out " + client),
            "marvane-install: firewall: taking out " + client + (done ? ": done" : ": nothing to take out"))
      << removed;
  EXPECT_EQ(removed.find("FAILED"), std::string::npos) << removed;
  EXPECT_EQ(ruleset(true), loaded) << "what was added is gone, the administrator's tables as they were";
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverForeignRulesets) {
  for (const Foreign &foreign : kForeignRulesets)
    agreesWithPeer(foreign);
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverSetsThatPacketsFillAndEveryHook) {
  for (const Foreign &foreign : kSetsAndHooks)
    agreesWithPeer(foreign);
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverAnonymousChainsAndDormantTables) {
  for (const Foreign &foreign : kAnonymousChainsAndDormantTables)
    agreesWithPeer(foreign);
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverIptablesRules) {
  if (!iptablesRuns())
    MARVANE_KERNEL_SKIP("iptables on the nftables backend cannot run here (scripts/install-deps.sh installs it)");
  for (const Foreign &foreign : kIptablesRules)
    agreesWithPeer(foreign);
  // A firewall guards wherever an iptables rule rejects, as where a rule of nft's own does.
  ASSERT_TRUE(nft("flush ruleset\n"));
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "netns", "exec", m_bridge.device(0), "iptables", "-A", "INPUT", "-p",
                                             "tcp", "--dport", "23", "-j", "REJECT"}));
  EXPECT_TRUE(guarding());
  EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, 1));
}

// ARP, which every packet between the peer and this machine needs: a chain that may drop it keeps
// every step NOT DONE, naming the chain and asking for ARP there.
const Foreign kArpRules[] = {
    {"IPv4 only on the link",
     "table netdev admin { chain ingress { type filter hook ingress device \"eth0\" priority filter; "
     "policy accept; meta protocol != ip drop; }\n}",
     nullptr, false, false, false, "the ingress chain \"ingress\" of the nftables table \"netdev admin\"", ""},
    {"ARP dropped on its way out",
     "table netdev admin { chain egress { type filter hook egress device \"eth0\" priority filter; "
     "policy accept; meta protocol arp drop; }\n}",
     nullptr, false, false, false, "the egress chain \"egress\" of the nftables table \"netdev admin\"", ""},
    {"an arp table that drops all coming in",
     "table arp admin { chain input { type filter hook input priority filter; policy drop; }\n}", nullptr, false,
     false, false, "the input chain \"input\" of the nftables table \"arp admin\"", ""},
    {"an arp table that drops all going out",
     "table arp admin { chain output { type filter hook output priority filter; policy drop; }\n}", nullptr, false,
     false, false, "the output chain \"output\" of the nftables table \"arp admin\"", ""},
    {"IPv4 and ARP only on the link",
     "table netdev admin { chain ingress { type filter hook ingress device \"eth0\" priority filter; "
     "policy accept; meta protocol != { ip, arp } drop; }\n}",
     nullptr, true, true, true},
};

// The bridge family's chains see the peer's frames only where the machine's address sits on a
// bridge (as on a host of virtual machines or containers); the second and later rows run there.
const Foreign kBridgeRules[] = {
    {"a bridge's input that drops all, the address not on a bridge",
     "table bridge admin { chain input { type filter hook input priority filter; policy drop; }\n}", nullptr, true,
     true, true},
    {"a bridge's input that drops all, the address on the bridge",
     "table bridge admin { chain input { type filter hook input priority filter; policy drop; }\n}", nullptr, false,
     false, false, "the input chain \"input\" of the nftables table \"bridge admin\""},
    {"a bridge that drops IPv6 only, the address on the bridge",
     "table bridge admin { chain input { type filter hook input priority filter; policy accept; "
     "meta protocol ip6 drop; }\n}",
     nullptr, true, true, true},
};

// iptables' legacy backend, outside nftables: any rule or a policy other than ACCEPT is NOT DONE,
// naming the chain and asking for the rules on nftables; its tables left empty are nothing.
const char *const kLegacyInput = "the input chain \"INPUT\" of the iptables-legacy table \"filter\"";
const Foreign kLegacyRules[] = {
    {"a legacy DROP of the port", "", "iptables-legacy -A INPUT -p tcp --dport 7550 -j DROP", false, false, false,
     kLegacyInput, ""},
    {"a legacy policy DROP", "", "iptables-legacy -P INPUT DROP", false, false, false, kLegacyInput, ""},
    {"legacy tables left empty", "", "iptables-legacy -w -n -L", true, true, true},
};

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverLegacyArpAndBridgeRules) {
  const std::string machine = m_bridge.device(0);
  for (const Foreign &foreign : kArpRules)
    agreesWithPeer(foreign);

  agreesWithPeer(kBridgeRules[0]);
  // The machine's address moves to a bridge whose port is its Ethernet device.
  for (const std::vector<std::string> &step :
       std::vector<std::vector<std::string>>{{"link", "add", "br0", "type", "bridge", "forward_delay", "0"},
                                             {"link", "set", "eth0", "master", "br0"},
                                             {"addr", "flush", "dev", "eth0"},
                                             {"addr", "add", "10.77.0.1/24", "brd", "+", "dev", "br0"},
                                             {"link", "set", "br0", "up"},
                                             {"route", "replace", "default", "dev", "br0"}}) {
    std::vector<std::string> argv = {"ip", "-n", machine};
    argv.insert(argv.end(), step.begin(), step.end());
    ASSERT_TRUE(testsupport::NetnsBridge::run(argv)) << step[0] << " " << step[1];
  }
  for (size_t row = 1; row < std::size(kBridgeRules); ++row)
    agreesWithPeer(kBridgeRules[row]);

  ASSERT_TRUE(nft("flush ruleset\n"));
  if (!testsupport::NetnsBridge::run({"ip", "netns", "exec", machine, "iptables-legacy", "-w", "-n", "-L"}))
    MARVANE_KERNEL_SKIP("iptables' legacy backend cannot run here (its modules cannot be loaded)");
  const auto emptyLegacyTables = [&] {
    for (const char *step : {"-F", "-X", "-P INPUT ACCEPT", "-P OUTPUT ACCEPT", "-P FORWARD ACCEPT"}) {
      std::vector<std::string> argv = {"ip", "netns", "exec", machine, "iptables-legacy", "-w"};
      std::istringstream words(step);
      for (std::string word; words >> word;)
        argv.push_back(word);
      ASSERT_TRUE(testsupport::NetnsBridge::run(argv)) << step;
    }
  };
  for (const Foreign &foreign : kLegacyRules) {
    emptyLegacyTables();
    agreesWithPeer(foreign);
  }
  // A firewall guards wherever a legacy rule refuses anything, and not where its tables are empty.
  emptyLegacyTables();
  EXPECT_FALSE(guarding());
  EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, 0));
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "netns", "exec", machine, "iptables-legacy", "-A", "INPUT", "-p",
                                             "tcp", "--dport", "23", "-j", "REJECT"}));
  EXPECT_TRUE(guarding());
  EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, 1));
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverNatRules) {
  if (!iptablesRuns())
    MARVANE_KERNEL_SKIP("iptables on the nftables backend cannot run here (scripts/install-deps.sh installs it)");
  for (const Foreign &foreign : kNatRules)
    agreesWithPeer(foreign);
}

TEST_F(NftablesFirewallTest, TheAnswersAgreeWithWhatAPeerMeetsOverAnswersAndRewritingStatements) {
  for (const Foreign &foreign : kAnswersAndRewrites)
    agreesWithPeer(foreign);
}

// The client asks its firewall question at every start while the service says the firewall is in
// the way. On a machine with a container engine, once the installer's steps were done, it asks no
// more: neither now nor after a restart of the machine, when the engine has written its rules again
// and the privileged service has opened again what the record holds.
TEST_F(NftablesFirewallTest, OnAContainerEnginesMachineTheClientAsksNoMoreOnceTheStepsWereDone) {
  if (!iptablesRuns())
    MARVANE_KERNEL_SKIP("iptables on the nftables backend cannot run here (scripts/install-deps.sh installs it)");
  ASSERT_TRUE(nft("flush ruleset\n"));
  runCommands(testsupport::kContainerEngine);
  ASSERT_FALSE(HasFatalFailure());
  // What the client's start asks the privileged service, answered by the service's own method.
  const auto asks = [&] {
    char configure = 7;
    EXPECT_EQ(inside([&] { return NEB_PWS_CFirewallConfig::checkNeedToConfigureXPFirewall(kClient, configure); }),
              S_OK);
    return int(configure);
  };
  EXPECT_EQ(asks(), 1) << "a firewall guards: the raw table drops what other links send to the container";
  const std::string steps = installerSteps(true);
  EXPECT_NE(steps.find("firewall: authorising " + std::string(kClient) + ": done"), std::string::npos) << steps;
  EXPECT_NE(steps.find("firewall: inbound broadcast traffic: done"), std::string::npos) << steps;
  EXPECT_EQ(asks(), 0);
  EXPECT_EQ(asks(), 0) << "nor at the next start";

  // The machine restarts: the kernel forgets every table, the engine writes its rules again, the
  // service opens again what the record holds.
  ASSERT_TRUE(nft("flush ruleset\n"));
  runCommands(strstr(testsupport::kContainerEngine, "iptables"));
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> failed;
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 2) << "the program and the broadcast switch";
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(asks(), 0);
  EXPECT_NE(list("inet marvane_firewall").find("comment \"program " + std::string(kClient) + "\""), std::string::npos);
}

// A rewrite of the record stopped at each of its writes in turn (the process killed as it is about
// to make it, or the write failing) leaves the record as it was or as it was to be, never less:
// after the kernel forgot the table and the service started again, the ports opened before are
// open. A failed write says which port it leaves closed.
TEST_F(NftablesFirewallTest, ARewriteOfTheRecordStoppedAtAnyWriteKeepsWhatWasOpen) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system calls are stopped through the x86-64 registers";
#else
  ASSERT_TRUE(nft(kAdminAccepts));
  const auto port = [](long number, bool enabled) {
    std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
    std::unique_ptr<win32::NetFwOpenPort> item;
    return SUCCEEDED(ports->Item(number, NET_FW_IP_PROTOCOL_TCP, item)) ? item->put_Enabled(enabled) : E_FAIL;
  };
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  ASSERT_TRUE(SUCCEEDED(inside([&] { return port(2222, true); })));
  const std::string before = record(), opened = list("inet marvane_firewall");
  ASSERT_NE(before.find("port 2222 tcp\n"), std::string::npos) << before;
  const std::string folder = win32::machineStateFolder();
  for (const Stop stop : {Stop::kKill, Stop::kFail}) {
    int stopAt = 1;
    for (;; ++stopAt) {
      SCOPED_TRACE(std::string(stop == Stop::kKill ? "killed" : "failing") + " at write " + std::to_string(stopAt));
      bool reached = false;
      std::string said;
      int traced = 0;
      ASSERT_TRUE(m_bridge.runInside(0, [&] {
        traced = testsupport::traceStopped(
            [&](const std::string &path) { return path.find("nftables-open") != std::string::npos || path == folder; },
            stopAt, stop,
            [&] {
              const HRESULT hr = port(3333, true);
              return std::to_string(hr) + " " + win32::firewallFailure();
            },
            reached, said);
      }));
      if (traced < 0)
        GTEST_SKIP() << "this machine does not let a test trace its own child";
      if (!reached) {
        EXPECT_EQ(said.rfind("0 ", 0), 0u) << "unstopped, the port opens: " << said;
        break;
      }
      const std::string now = record();
      EXPECT_TRUE(now == before || now == before + "port 3333 tcp\n") << "the record, whole: " << now;
      if (stop == Stop::kFail) {
        EXPECT_NE(said.rfind("0 ", 0), 0u) << said;
        EXPECT_NE(said.find("cannot be written: Input/output error; not opened: port 3333 tcp"), std::string::npos)
            << said;
        EXPECT_EQ(now, before) << "a failed change leaves the record as it was";
      }
      // The machine restarts: the kernel forgets every table, the service opens the record's ports.
      ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminAccepts)));
      std::vector<std::string> failed;
      inside([&] { return win32::reopenFirewallRules(failed); });
      EXPECT_TRUE(failed.empty());
      const std::string reopened = list("inet marvane_firewall");
      EXPECT_NE(reopened.find("comment \"port 2222 tcp\""), std::string::npos) << reopened;
      EXPECT_NE(reopened.find("comment \"program /usr/lib/marvane/marvane-desktop\""), std::string::npos) << reopened;
      EXPECT_TRUE(inside([] {
        std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
        std::unique_ptr<win32::NetFwOpenPort> item;
        bool enabled = false;
        return SUCCEEDED(ports->Item(2222, NET_FW_IP_PROTOCOL_TCP, item)) && SUCCEEDED(item->get_Enabled(enabled)) &&
               enabled;
      })) << "port 2222 is open";
      // Back to where the next stop begins: the earlier ports alone, in the record and the kernel.
      {
        std::ofstream out(folder + "/nftables-open.txt", std::ios::trunc);
        out << before;
      }
      ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminAccepts)));
      inside([&] { return win32::reopenFirewallRules(failed); });
      ASSERT_EQ(list("inet marvane_firewall"), opened);
    }
    EXPECT_GE(stopAt, 5) << "opening the draft, writing, flushing, renaming and flushing the folder were each stopped";
    ASSERT_TRUE(SUCCEEDED(inside([&] { return port(3333, false); })));
  }
#endif
}

// The record cannot be written (a read-only machine folder): opening and closing fail and say why,
// nothing is added to or taken from the kernel's ruleset, and after the kernel forgot it and the
// service started again only what the record holds is opened.
// The writers' turn is a lock file only root may open (mode 0600, in the machine folder), and a
// writer waits for it a while at most: held longer by another process, an opening fails, saying
// what is busy and what is not opened, and adds nothing to the kernel or the record.
TEST_F(NftablesFirewallTest, AnOpeningWhoseTurnDoesNotComeFailsSayingWhatIsBusy) {
  ASSERT_TRUE(nft(kAdminAccepts));
  const auto port = [](long number, bool enabled) {
    std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
    std::unique_ptr<win32::NetFwOpenPort> item;
    return SUCCEEDED(ports->Item(number, NET_FW_IP_PROTOCOL_TCP, item)) ? item->put_Enabled(enabled) : E_FAIL;
  };
  ASSERT_TRUE(SUCCEEDED(inside([&] { return port(2222, true); })));
  const std::string lock = win32::machineStateFolder() + "/nftables-open.txt.lock";
  struct stat file {};
  ASSERT_EQ(0, lstat(lock.c_str(), &file)) << lock;
  EXPECT_TRUE(S_ISREG(file.st_mode));
  EXPECT_EQ(0600u, file.st_mode & 0777) << "no other account may open it";
  const std::string before = record(), opened = list("inet marvane_firewall");

  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  HRESULT opening = S_OK;
  std::string failure;
  const auto start = std::chrono::steady_clock::now();
  inside([&] {
    opening = port(3333, true);
    failure = win32::firewallFailure();
    return opening;
  });
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(held);
  EXPECT_TRUE(FAILED(opening));
  EXPECT_LT(waited, 10.0) << "a turn waits a while at most";
  EXPECT_NE(failure.find("is busy: another process has held its lock " + lock), std::string::npos) << failure;
  EXPECT_NE(failure.find("not opened: port 3333 tcp"), std::string::npos) << failure;
  EXPECT_EQ(list("inet marvane_firewall"), opened) << "nothing added";
  EXPECT_EQ(record(), before);
  EXPECT_TRUE(SUCCEEDED(inside([&] { return port(3333, true); }))) << "the turn comes once it is let go";
}

TEST_F(NftablesFirewallTest, WithARecordThatCannotBeWrittenNothingUnrecordedOpensOrCloses) {
  ASSERT_TRUE(nft(kAdminAccepts));
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  const auto port = [](long number, bool enabled) {
    std::unique_ptr<win32::NetFwOpenPorts> ports{new win32::NetFwOpenPorts};
    std::unique_ptr<win32::NetFwOpenPort> item;
    return SUCCEEDED(ports->Item(number, NET_FW_IP_PROTOCOL_TCP, item)) ? item->put_Enabled(enabled) : E_FAIL;
  };
  EXPECT_TRUE(SUCCEEDED(inside([&] { return port(2222, true); })));
  const std::string written = record(), opened = list("inet marvane_firewall");

  std::string removed, failure;
  HRESULT closing = S_OK, opening = S_OK;
  if (!withReadOnlyRecord([&] {
        closing = port(2222, false);
        opening = port(3333, true);
        failure = win32::firewallFailure();
      }))
    GTEST_SKIP() << "a read-only view of the machine folder cannot be mounted here (mount namespaces not allowed)";
  EXPECT_TRUE(FAILED(closing)) << "the user's closing is not done, and says so";
  EXPECT_TRUE(FAILED(opening));
  EXPECT_NE(failure.find("nftables-open.txt, cannot be written: Read-only file system"), std::string::npos) << failure;
  EXPECT_EQ(list("inet marvane_firewall"), opened) << "nothing added, nothing taken out";
  EXPECT_EQ(record(), written);

  // The installer's step says why too.
  ::testing::internal::CaptureStdout();
  withReadOnlyRecord([&] {
    Steps steps;
    closeFirewall(installer(), "/usr/lib/marvane", steps);
  });
  removed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(removed.find("firewall: taking out " + std::string(kClient) +
                         ": FAILED - step 5: the record of what "
                         "the system opened, "),
            std::string::npos)
      << removed;
  EXPECT_EQ(list("inet marvane_firewall"), opened);

  ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminAccepts)));
  std::vector<std::string> failed;
  int reopened = -1;
  ASSERT_TRUE(withReadOnlyRecord([&] { reopened = win32::reopenFirewallRules(failed); }));
  EXPECT_EQ(reopened, 2) << "the program and port 2222, as the record holds them";
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(list("inet marvane_firewall"), opened);
  EXPECT_EQ(list("inet marvane_firewall").find("3333"), std::string::npos);
}

} // namespace
