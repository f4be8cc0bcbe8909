// The ARP that a peer and this machine exchange, walked through the chains that see it (netdev
// tables' ingress and egress, the arp family's input and output), and the bridge family's chains,
// read where an address of the machine sits on a bridge: each case a small listing as nft prints
// it, what the first chain that may drop the product's packets or their ARP does with them.
#include "firewall_arp.h"
#include "firewall_ruleset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win32::NftPacket;
using win32::NftRuleset;

const std::vector<NftPacket> kProduct = {{"tcp", 7550, "host", "new"},
                                         {"tcp", 7550, "host", "established"},
                                         {"tcp", 0, "", "established", 7550, true},
                                         {"udp", 7550, "host", "new"},
                                         {"udp", 7550, "broadcast", "new"},
                                         {"udp", 0, "", "new", 7550, true}};

// A listing of one table holding one base chain with the policy and rules (each rule's
// expressions as JSON).
std::string listing(const std::string &family, const std::string &hook, const std::string &policy,
                    const std::vector<std::string> &rules, int prio = 0) {
  std::string text = R"({"nftables":[{"metainfo":{"version":"1.0.6","json_schema_version":1}},)"
                     R"({"table":{"family":")" +
                     family + R"(","name":"admin","handle":1}},{"chain":{"family":")" + family +
                     R"(","table":"admin","name":")" + hook + R"(","handle":1,"type":"filter","hook":")" + hook +
                     R"(","prio":)" + std::to_string(prio) + R"(,"policy":")" + policy + R"("}})";
  for (const std::string &rule : rules)
    text += R"(,{"rule":{"family":")" + family + R"(","table":"admin","chain":")" + hook + R"(","expr":)" + rule +
            "}}";
  return text + "]}";
}

const char kNotIpDrop[] =
    R"([{"match":{"op":"!=","left":{"meta":{"key":"protocol"}},"right":"ip"}},{"drop":null}])";
const char kArpDrop[] =
    R"([{"match":{"op":"==","left":{"meta":{"key":"protocol"}},"right":"arp"}},{"drop":null}])";
const char kNotIpNorArpDrop[] =
    R"([{"match":{"op":"!=","left":{"meta":{"key":"protocol"}},"right":{"set":["ip","arp"]}}},{"drop":null}])";
const char kIp6Drop[] =
    R"([{"match":{"op":"==","left":{"meta":{"key":"protocol"}},"right":"ip6"}},{"drop":null}])";
const char kSenderDrop[] =
    R"([{"match":{"op":"==","left":{"payload":{"protocol":"ip","field":"saddr"}},"right":"10.0.0.1"}},{"drop":null}])";
const char kPortDrop[] =
    R"([{"match":{"op":"==","left":{"payload":{"protocol":"th","field":"dport"}},"right":7550}},{"drop":null}])";
const char kArpHeaderAccept[] = R"([{"match":{"op":"==","left":{"payload":{"protocol":"arp","field":"operation"}},)"
                                R"("right":"request"}},{"accept":null}])";
const char kIpv4Accept[] =
    R"([{"match":{"op":"==","left":{"meta":{"key":"nfproto"}},"right":"ipv4"}},{"accept":null}])";

std::string why(const NftRuleset &rules, const std::vector<NftPacket> &packets) {
  const auto found = rules.obstacle(packets);
  if (!found)
    return "accepted";
  return found->table + " " + found->chain + ": " + found->why;
}

TEST(NftArpAndBridge, ArpPassesTheNetdevAndArpChainsAndNoOthers) {
  const struct {
    const char *what;
    std::string listing;
    std::string product, arp;
  } cases[] = {
      {"IPv4 only on the link", listing("netdev", "ingress", "accept", {kNotIpDrop}), "accepted",
       "netdev admin ingress: drops or rejects it"},
      {"ARP dropped on its way out", listing("netdev", "egress", "accept", {kArpDrop}), "accepted",
       "netdev admin egress: drops or rejects it"},
      {"IPv4 and ARP only on the link", listing("netdev", "ingress", "accept", {kNotIpNorArpDrop}), "accepted",
       "accepted"},
      {"an arp table that drops all coming in", listing("arp", "input", "drop", {}), "accepted",
       "arp admin input: drops or rejects it"},
      {"an arp table that drops all going out", listing("arp", "output", "drop", {}), "accepted",
       "arp admin output: drops or rejects it"},
      {"an arp table that accepts requests only", listing("arp", "input", "drop", {kArpHeaderAccept}), "accepted",
       "arp admin input: may drop or reject it"},
      // Matches on the IP header and above never hold for ARP.
      {"a drop of a sender on the link", listing("netdev", "ingress", "accept", {kSenderDrop}),
       "netdev admin ingress: may drop or reject it", "accepted"},
      {"a drop of the port on the link", listing("netdev", "ingress", "accept", {kPortDrop}),
       "netdev admin ingress: drops or rejects it", "accepted"},
      // An inet table's ingress, and the ip family, see IPv4 alone.
      {"an inet ingress for IPv4 only", listing("inet", "ingress", "accept", {kNotIpDrop}), "accepted", "accepted"},
      {"an ip table that drops all", listing("ip", "input", "drop", {}), "ip admin input: drops or rejects it",
       "accepted"},
      // On the link, the family of the hook is netdev's, never ipv4.
      {"an accept of ipv4 on the link", listing("netdev", "ingress", "drop", {kIpv4Accept}),
       "netdev admin ingress: may drop or reject it", "netdev admin ingress: may drop or reject it"},
  };
  for (const auto &c : cases) {
    const NftRuleset rules(c.listing, "inet marvane_firewall");
    EXPECT_EQ(why(rules, kProduct), c.product) << c.what;
    EXPECT_EQ(why(rules, win32::firewallarp::packets()), c.arp) << c.what;
  }
}

TEST(NftArpAndBridge, TheBridgesChainsAreReadWhereAnAddressSitsOnABridge) {
  const struct {
    const char *what;
    std::string listing;
    bool bridged;
    std::string product, arp;
  } cases[] = {
      {"a bridge's input that drops all, no address on a bridge", listing("bridge", "input", "drop", {}, -200), false,
       "accepted", "accepted"},
      {"a bridge's input that drops all", listing("bridge", "input", "drop", {}, -200), true,
       "bridge admin input: drops or rejects it", "bridge admin input: drops or rejects it"},
      {"a bridge's output that drops all", listing("bridge", "output", "drop", {}, -200), true,
       "bridge admin output: drops or rejects it", "bridge admin output: drops or rejects it"},
      {"a bridge that drops IPv6 only", listing("bridge", "input", "accept", {kIp6Drop}, -200), true, "accepted",
       "accepted"},
      {"a bridge that drops all but IPv4", listing("bridge", "prerouting", "accept", {kNotIpDrop}, -200), true,
       "accepted", "bridge admin prerouting: drops or rejects it"},
      // Frames from port to port never reach this machine.
      {"a bridge's forward that drops all", listing("bridge", "forward", "drop", {}, -200), true, "accepted",
       "accepted"},
  };
  for (const auto &c : cases) {
    NftRuleset rules(c.listing, "inet marvane_firewall");
    rules.setAddressOnBridge(c.bridged);
    EXPECT_EQ(why(rules, kProduct), c.product) << c.what;
    EXPECT_EQ(why(rules, win32::firewallarp::packets()), c.arp) << c.what;
  }
}

// A firewall guards where the arp tables' input refuses anything, and a bridge's where an address
// sits on the bridge.
TEST(NftArpAndBridge, AFirewallRefusesSomethingWhereAnArpOrABridgesInputDropsAnything) {
  EXPECT_TRUE(NftRuleset(listing("arp", "input", "accept", {kArpDrop}), "").refusesSomething());
  EXPECT_FALSE(NftRuleset(listing("arp", "input", "accept", {}), "").refusesSomething());
  const std::string bridge = listing("bridge", "input", "accept", {kPortDrop}, -200);
  NftRuleset rules(bridge, "");
  EXPECT_FALSE(rules.refusesSomething()) << "no address on a bridge";
  rules.setAddressOnBridge(true);
  EXPECT_TRUE(rules.refusesSomething());
}

TEST(NftArpAndBridge, ARefusalForArpNamesTheChainAndAsksForArp) {
  const NftRuleset rules(listing("arp", "input", "drop", {}), "inet marvane_firewall");
  const auto found = rules.obstacle(win32::firewallarp::packets());
  ASSERT_TRUE(found);
  EXPECT_EQ(win32::firewallarp::refusal(*found, "TCP and UDP port 7550"),
            "the input chain \"input\" of the nftables table \"arp admin\" may drop the ARP that every packet to and "
            "from the peers needs: an administrator must accept ARP there for TCP and UDP port 7550");
}

} // namespace
