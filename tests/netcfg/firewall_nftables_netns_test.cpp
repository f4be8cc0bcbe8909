// The installer's firewall functions with the nftables backend, in a network namespace of the
// test's own: what they open is a table of the system's own, taking out removes it, whether a
// firewall guards is read from every table's input chains, and another table is never changed.
#include "DeviceHome.h"
#include "NEB_INST_Firewall.h"
#include "NetnsBridge.h"
#include "TempDir.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const char *const kClient = "/usr/lib/marvane/marvane-desktop";

// A foreign table: an administrator's firewall that drops inbound traffic.
const char *const kAdminTable = R"(table inet admin {
  set trusted { type ipv4_addr; elements = { 10.77.0.9 } }
  chain input {
    type filter hook input priority filter; policy drop;
    ct state established,related accept
    ip saddr @trusted accept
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
  }
  void TearDown() override {
    unsetenv("MARVANE_FIREWALL_BACKEND");
    unsetenv("MARVANE_NFT");
  }

  bool nft(const std::string &script) {
    std::string file = (m_scratch.path() / "rules.nft").string();
    std::ofstream(file) << script;
    return testsupport::NetnsBridge::run({"ip", "netns", "exec", m_bridge.device(0), "nft", "-f", file});
  }
  std::string list(const std::string &what) {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "table", what});
  }
  std::string tables() {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(0), "nft", "list", "tables"});
  }
  template <typename Work> auto inside(Work work) {
    decltype(work()) result{};
    EXPECT_TRUE(m_bridge.runInside(0, [&] { result = work(); }));
    return result;
  }
  bool guarding() {
    return inside([] {
      std::unique_ptr<win32::NetFwMgr> manager;
      std::unique_ptr<win32::NetFwPolicy> policy;
      std::unique_ptr<win32::NetFwProfile> profile;
      bool on = false;
      return SUCCEEDED(win32::NetFwMgr::create(manager)) && SUCCEEDED(manager->get_LocalPolicy(policy)) &&
             SUCCEEDED(policy->get_CurrentProfile(profile)) && SUCCEEDED(profile->get_FirewallEnabled(on)) && on;
    });
  }

  testsupport::NetnsBridge m_bridge{1};
  testsupport::DeviceHome m_home;
  testsupport::TempDir m_scratch;
};

TEST_F(NftablesFirewallTest, AFirewallGuardsWhenAnInputChainOfAnyTableDrops) {
  struct Case {
    const char *ruleset;
    bool guarding;
  };
  const Case cases[] = {
      {"", false},
      {"table inet a { chain input { type filter hook input priority 0; policy accept; tcp dport 22 accept; }\n}", false},
      {"table inet a { chain input { type filter hook input priority 0; policy drop; }\n}", true},
      {"table ip a { chain input { type filter hook input priority 0; tcp dport 22 drop; }\n}", true},
      {"table inet a { chain input { type filter hook input priority 0; udp dport 53 reject; }\n}", true},
      {"table inet a { chain output { type filter hook output priority 0; policy drop; }\n}", false},
      {"table inet a { chain helper { tcp dport 22 drop; }\n}", false},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(nft("flush ruleset\n" + std::string(c.ruleset) + "\n")) << c.ruleset;
    EXPECT_EQ(guarding(), c.guarding) << c.ruleset;
  }
}

TEST_F(NftablesFirewallTest, AuthorisingAndBroadcastAddRulesToOurTableAndTakingOutRemovesIt) {
  ASSERT_TRUE(nft(kAdminTable));
  const std::string admin = list("inet admin");
  ASSERT_NE(admin.find("policy drop"), std::string::npos);

  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 8);
  const std::string ours = list("inet marvane_firewall");
  EXPECT_NE(ours.find("tcp dport 7550 accept comment \"program /usr/lib/marvane/marvane-desktop\""), std::string::npos)
      << ours;
  EXPECT_NE(ours.find("udp dport 7550 accept comment \"program /usr/lib/marvane/marvane-desktop\""), std::string::npos);
  EXPECT_NE(ours.find("meta pkttype { broadcast, multicast } udp dport 7550 accept"), std::string::npos) << ours;
  bool on = false, authorised = false;
  EXPECT_TRUE(inside([&] { return getXpSp2FirewallState(on, kClient, authorised); }));
  EXPECT_TRUE(on);
  EXPECT_TRUE(authorised);
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 2) << "already authorised";
  EXPECT_EQ(list("inet admin"), admin) << "the administrator's table is never changed";

  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  EXPECT_EQ(list("inet marvane_firewall").find("program"), std::string::npos) << "the program's rules are gone";
  EXPECT_EQ(inside([] { return disallowInboundBroadcastTraffic(); }), 10);
  EXPECT_EQ(tables().find("marvane_firewall"), std::string::npos) << "the table goes with its last rule";
  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 5) << "nothing left to take out";
  EXPECT_EQ(list("inet admin"), admin);
}

// A restart of the machine empties the kernel's ruleset: the privileged service opens again what
// the system had opened, and only that.
TEST_F(NftablesFirewallTest, WhatWasOpenIsOpenedAgainAfterTheKernelForgotTheTable) {
  ASSERT_TRUE(nft(kAdminTable));
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4);
  EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 8);
  const std::string before = list("inet marvane_firewall");
  ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminTable)));
  ASSERT_EQ(tables().find("marvane_firewall"), std::string::npos);

  std::vector<std::string> failed;
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 2);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(list("inet marvane_firewall"), before);
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 2) << "opening again adds nothing twice";
  EXPECT_EQ(list("inet marvane_firewall"), before);

  // A line that is not one of ours (a damaged or edited record) opens nothing and stays.
  {
    std::ofstream record(win32::machineStateFolder() + "/nftables-open.txt", std::ios::app);
    record << "port 22 tcp accept; tcp dport 0-65535\nprogram /x\" drop\n";
  }
  failed.clear();
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 2);
  EXPECT_EQ(failed.size(), 2u);
  EXPECT_EQ(list("inet marvane_firewall"), before);

  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  EXPECT_EQ(inside([] { return disallowInboundBroadcastTraffic(); }), 10);
  ASSERT_TRUE(nft("flush ruleset\n" + std::string(kAdminTable)));
  failed.clear();
  EXPECT_EQ(inside([&] { return win32::reopenFirewallRules(failed); }), 0) << "what was taken out stays out";
  EXPECT_EQ(tables().find("marvane_firewall"), std::string::npos);
}

TEST_F(NftablesFirewallTest, WithoutNftThereIsNoFirewall) {
  setenv("MARVANE_NFT", (m_scratch.path() / "nft").c_str(), 1);
  std::unique_ptr<win32::NetFwMgr> manager;
  EXPECT_EQ(win32::NetFwMgr::create(manager), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(configureXpSp2Firewall("Marvane", kClient), 0);
  EXPECT_EQ(getLastError(), 1) << "the firewall manager could not be made";
}

} // namespace
