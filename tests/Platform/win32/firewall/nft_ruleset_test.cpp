// The reading of nftables' JSON listing for whether other tables' input chains surely accept a
// peer's packets to the product's port: each case a small listing in nftables' own form, the
// first chain that may not accept them and why, or none. What a real nft makes of the common
// rulesets, with a real peer, is tested in tests/netcfg; here the corners of the walk.
#include "firewall_ruleset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win32::NftPacket;
using win32::NftRuleset;

const std::vector<NftPacket> kSession = {{"tcp", 7550, "host", "new"},
                                         {"tcp", 7550, "host", "established"},
                                         {"udp", 7550, "host", "new"},
                                         {"udp", 7550, "host", "established"}};
const std::vector<NftPacket> kDiscovery = {{"udp", 7550, "broadcast", "new"}, {"udp", 7550, "multicast", "new"}};

const char kTcp[] = R"({"match":{"op":"==","left":{"payload":{"protocol":"tcp","field":"dport"}},"right":7550}})";
const char kUdp[] = R"({"match":{"op":"==","left":{"payload":{"protocol":"udp","field":"dport"}},"right":7550}})";
const char kSender[] =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"ip","field":"saddr"}},"right":"10.0.0.1"}})";
const char kAccept[] = R"({"accept":null})";
const char kDrop[] = R"({"drop":null})";

// A match of the rule's left side (JSON) against the right side (JSON).
std::string match(const std::string &left, const std::string &right, const std::string &op = "==") {
  return R"({"match":{"op":")" + op + R"(","left":)" + left + R"(,"right":)" + right + "}}";
}
const char kTcpPort[] = R"({"payload":{"protocol":"tcp","field":"dport"}})";
const char kState[] = R"({"ct":{"key":"state"}})";
std::string verdict(const char *kind, const std::string &target) {
  return std::string(R"({")") + kind + R"(":{"target":")" + target + R"("}})";
}

std::string chain(const std::string &name, const std::string &hook = "", const std::string &policy = "accept",
                  const std::string &table = "inet a") {
  const std::string family = table.substr(0, table.find(' ')), tableName = table.substr(table.find(' ') + 1);
  std::string text =
      R"({"chain":{"family":")" + family + R"(","table":")" + tableName + R"(","name":")" + name + "\"";
  if (!hook.empty())
    text += R"(,"type":"filter","hook":")" + hook + R"(","prio":0,"policy":")" + policy + "\"";
  return text + "}}";
}

std::string rule(const std::string &chainName, const std::vector<std::string> &exprs,
                 const std::string &table = "inet a") {
  const std::string family = table.substr(0, table.find(' ')), tableName = table.substr(table.find(' ') + 1);
  std::string list;
  for (const std::string &expr : exprs)
    list += (list.empty() ? "" : ",") + expr;
  return R"({"rule":{"family":")" + family + R"(","table":")" + tableName + R"(","chain":")" + chainName +
         R"(","expr":[)" + list + "]}}";
}

std::string table(const std::string &name = "inet a") {
  return R"({"table":{"family":")" + name.substr(0, name.find(' ')) + R"(","name":")" +
         name.substr(name.find(' ') + 1) + R"("}})";
}

std::string listing(const std::vector<std::string> &entries) {
  std::string list;
  for (const std::string &entry : entries)
    list += "," + entry;
  return R"({"nftables":[{"metainfo":{"json_schema_version":1}})" + list + "]}";
}

std::string why(const std::string &text, const std::vector<NftPacket> &packets = kSession) {
  const auto found = NftRuleset(text, "inet marvane_firewall").obstacle(packets);
  if (!found)
    return "accepted";
  return found->table.empty() ? found->why : found->table + " " + found->chain + ": " + found->why;
}

TEST(NftRuleset, AChainCountsAsAcceptingOnlyWhenEveryPacketSurelyEndsInItsAccept) {
  const std::string input = chain("input", "input", "drop");
  const std::string accepts[] = {rule("input", {kTcp, kAccept}), rule("input", {kUdp, kAccept})};
  const std::string portsSet = R"({"set":{"family":"inet","name":"ports","table":"a","type":"inet_service",)";
  const struct {
    const char *what;
    std::string listing;
    std::string expected;
  } cases[] = {
      {"not a listing", "nftables {", "the nftables ruleset could not be read"},
      {"a listing of something else", R"({"tables":[]})", "the nftables ruleset could not be read"},
      {"no table", listing({}), "accepted"},
      {"accepts before the policy drop", listing({table(), input, accepts[0], accepts[1]}), "accepted"},
      {"an accept from one sender only",
       listing({table(), input, rule("input", {kSender, kTcp, kAccept}), accepts[1]}),
       "inet a input: may drop or reject it"},
      {"a connection's later packets accepted, its first not",
       listing({table(), input,
                rule("input", {match(kState, R"(["established","related"])", "in"), kAccept})}),
       "inet a input: drops or rejects some of it"},
      {"a connection's state before the port",
       listing({table(), input,
                rule("input", {match(kState, R"(["established","related"])", "in"), kAccept}),
                rule("input", {kTcp, match(kState, R"("new")", "in"), kAccept}),
                accepts[1]}),
       "accepted"},
      {"a range of ports that holds ours",
       listing({table(), chain("input", "input"),
                rule("input", {match(kTcpPort, R"({"range":[7000,8000]})"), kDrop})}),
       "inet a input: drops or rejects some of it"},
      {"a set that packets fill",
       listing({table(), portsSet + R"("flags":["timeout"]}})", chain("input", "input"),
                rule("input", {match(kTcpPort, R"("@ports")"), kDrop})}),
       "inet a input: may drop or reject it"},
      {"a set of other ports",
       listing({table(), portsSet + R"("elem":[22,80]}})", chain("input", "input"),
                rule("input", {match(kTcpPort, R"("@ports")"), kDrop})}),
       "accepted"},
      {"a rate limit before the accept",
       listing({table(), input, rule("input", {kTcp, R"({"limit":{"rate":10,"per":"second"}})", kAccept}),
                accepts[1]}),
       "inet a input: may drop or reject it"},
      {"a jump to a chain that returns the port",
       listing({table(), chain("sub"), input, rule("sub", {kTcp, R"({"return":null})"}),
                rule("sub", {kUdp, R"({"return":null})"}), rule("sub", {kDrop}),
                rule("input", {verdict("jump", "sub")}), accepts[0], accepts[1]}),
       "accepted"},
      {"a goto to that chain: its return ends the input chain, whose policy drops",
       listing({table(), chain("sub"), input, rule("sub", {kTcp, R"({"return":null})"}),
                rule("sub", {kUdp, R"({"return":null})"}), rule("sub", {kDrop}),
                rule("input", {verdict("goto", "sub")}), accepts[0], accepts[1]}),
       "inet a input: drops or rejects it"},
      {"chains that jump to each other",
       listing({table(), chain("one"), chain("two"), chain("input", "input"), rule("one", {verdict("jump", "two")}),
                rule("two", {verdict("jump", "one")}), rule("input", {verdict("jump", "one")})}),
       "inet a input: does with it what cannot be read here"},
      {"a statement not known here",
       listing({table(), chain("input", "input"),
                rule("input", {R"({"xt":{"type":"match","name":"conntrack"}})", kDrop})}),
       "inet a input: does with it what cannot be read here"},
      {"an accept for loopback only",
       listing({table(), input, rule("input", {match(R"({"meta":{"key":"iifname"}})", R"("lo")"), kAccept})}),
       "inet a input: drops or rejects it"},
      {"an ip6 table", listing({table("ip6 a"), chain("input", "input", "drop", "ip6 a")}), "accepted"},
      {"an output chain", listing({table(), chain("output", "output", "drop")}), "accepted"},
      {"our own table",
       listing({table("inet marvane_firewall"), chain("input", "input", "drop", "inet marvane_firewall")}),
       "accepted"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(why(c.listing), c.expected) << c.what;
}

TEST(NftRuleset, TheDiscoveryDatagramsAreReadForTheirPacketType) {
  const std::string text =
      listing({table(), chain("input", "input", "drop"),
               rule("input", {match(R"({"meta":{"key":"pkttype"}})", R"({"set":["broadcast","multicast"]})"),
                              kUdp, kAccept})});
  EXPECT_EQ(why(text, kDiscovery), "accepted");
  EXPECT_EQ(why(text), "inet a input: drops or rejects it") << "a unicast datagram is not a broadcast";
}

TEST(NftRuleset, AFirewallRefusesSomethingWhereAnInputChainOfAnyFamilyDropsOrRejects) {
  EXPECT_FALSE(NftRuleset(listing({table(), chain("input", "input")}), "").refusesSomething());
  EXPECT_TRUE(NftRuleset(listing({table("ip6 a"), chain("input", "input", "drop", "ip6 a")}), "").refusesSomething());
  EXPECT_FALSE(NftRuleset(listing({table(), chain("output", "output", "drop")}), "").refusesSomething());
  // a drop in a named verdict map the input chain looks up
  EXPECT_TRUE(NftRuleset(listing({table(),
                                  R"({"map":{"family":"inet","name":"blocked","table":"a","type":"inet_service",)"
                                  R"("map":"verdict","elem":[[22,{"drop":null}]]}})",
                                  chain("input", "input"),
                                  rule("input", {std::string(R"({"vmap":{"key":)") + kTcpPort +
                                                 R"(,"data":"@blocked"}})"})}),
                         "")
                  .refusesSomething());
}

} // namespace
