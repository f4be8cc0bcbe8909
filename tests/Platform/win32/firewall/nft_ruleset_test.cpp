// The reading of nftables' JSON listing for whether other tables' chains surely accept a peer's
// packets to the product's port and the replies: each case a small listing in nftables' own form,
// the first chain that may not accept them and why, or none. What a real nft makes of the common
// rulesets, with a real peer, is tested in tests/netcfg; here the corners of the walk, and
// listings built to be endless or slow to read.
#include "firewall_ruleset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win32::NftPacket;
using win32::NftRuleset;

// Each entry gives protocol, destination port, packet type and connection state. A chain must
// accept all four for the answer "accepted". A verdict that surely hits only TCP, or only one
// state, gives "drops or rejects some of it"; one that surely hits all gives "drops or rejects
// it".
const std::vector<NftPacket> kSession = {{"tcp", 7550, "host", "new"},
                                         {"tcp", 7550, "host", "established"},
                                         {"udp", 7550, "host", "new"},
                                         {"udp", 7550, "host", "established"}};
// The order matters: the test of the machine's own addresses fills in entry 0 as the broadcast and
// entry 1 as the multicast. Both are new, so a rule that accepts established packets alone doesn't
// let them through.
const std::vector<NftPacket> kDiscovery = {{"udp", 7550, "broadcast", "new"}, {"udp", 7550, "multicast", "new"}};

// A complete match expression on the destination port, to be put before a verdict in a rule. It
// holds for packets coming in; an answer going out has 7550 as its source port and needs a match
// on sport instead.
const char kTcp[] = R"({"match":{"op":"==","left":{"payload":{"protocol":"tcp","field":"dport"}},"right":7550}})";
const char kUdp[] = R"({"match":{"op":"==","left":{"payload":{"protocol":"udp","field":"dport"}},"right":7550}})";
// The packets carry no peer address, so this match can be neither confirmed nor ruled out. Put
// before an accept or a drop, it turns a sure answer into "may drop or reject it".
const char kSender[] =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"ip","field":"saddr"}},"right":"10.0.0.1"}})";
const char kAccept[] = R"({"accept":null})";
const char kDrop[] = R"({"drop":null})";

// A match of the rule's left side (JSON) against the right side (JSON).
std::string match(const std::string &left, const std::string &right, const std::string &op = "==") {
  // Both sides are pasted in as raw JSON, so a string must bring its own quotes: "22" becomes the
  // number 22, while R"("lo")" becomes the string "lo". Lists of connection states are passed with
  // the operator "in".
  return R"({"match":{"op":")" + op + R"(","left":)" + left + R"(,"right":)" + right + "}}";
}
// Only the left side of a match, unlike kTcp, so that it can also serve as the key of a verdict
// map lookup or of a mangle statement.
const char kTcpPort[] = R"({"payload":{"protocol":"tcp","field":"dport"}})";
const char kState[] = R"({"ct":{"key":"state"}})";
// The kind becomes the JSON key, so "jump" and "goto" share one form. The two differ in what a
// return in the target does: after a jump the calling chain goes on with its next rule, after a
// goto it does not.
std::string verdict(const char *kind, const std::string &target) {
  return std::string(R"({")") + kind + R"(":{"target":")" + target + R"("}})";
}

// Without a hook this makes a regular chain, which packets reach only through a jump, a goto or a
// verdict map; the policy argument is then left out of the JSON. With a hook it makes a filter
// base chain at priority 0.
std::string chain(const std::string &name, const std::string &hook = "", const std::string &policy = "accept",
                  const std::string &table = "inet a") {
  // The table is given as family and name in one string, split at the first space: "ip filter"
  // gives "ip" and "filter". The string must hold a space, as the reader's answers name tables in
  // the same form.
  const std::string family = table.substr(0, table.find(' ')), tableName = table.substr(table.find(' ') + 1);
  std::string text = R"({"chain":{"family":")" + family + R"(","table":")" + tableName + R"(","name":")" + name + "\"";
  if (!hook.empty())
    text += R"(,"type":"filter","hook":")" + hook + R"(","prio":0,"policy":")" + policy + "\"";
  return text + "}}";
}

// The expressions keep their order, which is the order in which a packet meets them: matches have
// to stand before the verdict they guard. The chain is named only by text, so its table must be
// the one given to chain() or baseChain().
std::string rule(const std::string &chainName, const std::vector<std::string> &exprs,
                 const std::string &table = "inet a") {
  const std::string family = table.substr(0, table.find(' ')), tableName = table.substr(table.find(' ') + 1);
  std::string list;
  // Each string is joined with a comma and not checked, so one string may hold two expressions
  // already separated by a comma, as one of the destination translations below does.
  for (const std::string &expr : exprs)
    list += (list.empty() ? "" : ",") + expr;
  return R"({"rule":{"family":")" + family + R"(","table":")" + tableName + R"(","chain":")" + chainName +
         R"(","expr":[)" + list + "]}}";
}

std::string table(const std::string &name = "inet a") {
  return R"({"table":{"family":")" + name.substr(0, name.find(' ')) + R"(","name":")" +
         name.substr(name.find(' ') + 1) + R"("}})";
}

// The metainfo object always comes first, which is why every entry can be led by a comma and why
// listing({}) is still valid JSON: a ruleset with no table. Rules of one chain are walked in the
// order given here.
std::string listing(const std::vector<std::string> &entries) {
  std::string list;
  for (const std::string &entry : entries)
    list += "," + entry;
  return R"({"nftables":[{"metainfo":{"json_schema_version":1}})" + list + "]}";
}

// Turns the reader's answer into one line that a test can compare: "accepted", or the table, the
// chain and the reason. The product's own table is named here, so a dropping chain in "inet
// marvane_firewall" is no obstacle.
std::string why(const std::string &text, const std::vector<NftPacket> &packets = kSession) {
  const auto found = NftRuleset(text, "inet marvane_firewall").obstacle(packets);
  if (!found)
    return "accepted";
  // An obstacle without a table concerns the listing as a whole, such as one that could not be
  // read, so there is no chain to print before the reason.
  return found->table.empty() ? found->why : found->table + " " + found->chain + ": " + found->why;
}

TEST(NftRuleset, AChainCountsAsAcceptingOnlyWhenEveryPacketSurelyEndsInItsAccept) {
  // With the policy drop, a packet passes only if some rule accepts it, so a missing or unsure
  // accept shows up in the answer. The cases about drops use the default policy accept instead,
  // where only the rule under test can refuse.
  const std::string input = chain("input", "input", "drop");
  // One accept for each protocol, since kSession mixes TCP and UDP. A case that changes the TCP
  // accept keeps accepts[1], so that what it reports comes from TCP alone.
  const std::string accepts[] = {rule("input", {kTcp, kAccept}), rule("input", {kUdp, kAccept})};
  // Left open after the comma on purpose: each case adds its flags or elements and closes the two
  // braces. A set whose content can change, by a timeout flag or a rule that updates it, gives no
  // sure answer, whereas the fixed elements 22 and 80 surely leave out 7550.
  const std::string portsSet = R"({"set":{"family":"inet","name":"ports","table":"a","type":"inet_service",)";
  // The expected text tells how sure the reader is. For the port range, 7550 lies within 7000 to
  // 8000, so both TCP packets are surely dropped; the match is on tcp's dport, so both UDP packets
  // go on to the policy accept, and the answer is "drops or rejects some of it".
  const struct {
    const char *what;
    std::string listing;
    std::string expected;
  } cases[] = {
      {"not a listing", "nftables {", "the nftables ruleset could not be read"},
      {"a listing of something else", R"({"tables":[]})", "the nftables ruleset could not be read"},
      {"no table", listing({}), "accepted"},
      {"accepts before the policy drop", listing({table(), input, accepts[0], accepts[1]}), "accepted"},
      {"an accept from one sender only", listing({table(), input, rule("input", {kSender, kTcp, kAccept}), accepts[1]}),
       "inet a input: may drop or reject it"},
      {"a connection's later packets accepted, its first not",
       listing({table(), input, rule("input", {match(kState, R"(["established","related"])", "in"), kAccept})}),
       "inet a input: drops or rejects some of it"},
      {"a connection's state before the port",
       listing({table(), input, rule("input", {match(kState, R"(["established","related"])", "in"), kAccept}),
                rule("input", {kTcp, match(kState, R"("new")", "in"), kAccept}), accepts[1]}),
       "accepted"},
      {"a range of ports that holds ours",
       listing({table(), chain("input", "input"), rule("input", {match(kTcpPort, R"({"range":[7000,8000]})"), kDrop})}),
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
       listing({table(), input, rule("input", {kTcp, R"({"limit":{"rate":10,"per":"second"}})", kAccept}), accepts[1]}),
       "inet a input: may drop or reject it"},
      {"a jump to a chain that returns the port",
       listing({table(), chain("sub"), input, rule("sub", {kTcp, R"({"return":null})"}),
                rule("sub", {kUdp, R"({"return":null})"}), rule("sub", {kDrop}),
                rule("input", {verdict("jump", "sub")}), accepts[0], accepts[1]}),
       "accepted"},
      {"a goto to that chain: its return ends the input chain, whose policy "
       "drops",
       listing({table(), chain("sub"), input, rule("sub", {kTcp, R"({"return":null})"}),
                rule("sub", {kUdp, R"({"return":null})"}), rule("sub", {kDrop}),
                rule("input", {verdict("goto", "sub")}), accepts[0], accepts[1]}),
       "inet a input: drops or rejects it"},
      {"chains that jump to each other",
       listing({table(), chain("one"), chain("two"), chain("input", "input"), rule("one", {verdict("jump", "two")}),
                rule("two", {verdict("jump", "one")}), rule("input", {verdict("jump", "one")})}),
       "inet a input: does with it what cannot be read here"},
      {"a statement not known here",
       listing({table(), chain("input", "input"), rule("input", {R"({"tproxy":{"port":1}})", kDrop})}),
       "inet a input: does with it what cannot be read here (the statement \"tproxy\")"},
      {"an anonymous chain, listed as its text",
       listing({table(), chain("input", "input"), rule("input", {R"("jump {\n\t\ttcp dport 22 accept\n\t}")"})}),
       "inet a input: does with it what cannot be read here"},
      {"an anonymous chain for other packets only",
       listing(
           {table(), chain("input", "input"), rule("input", {match(kTcpPort, "22"), R"("jump {\n\t\tdrop\n\t}")"})}),
       "accepted"},
      {"an iptables match before a drop",
       listing({table("ip filter"), chain("INPUT", "input", "accept", "ip filter"),
                rule("INPUT", {R"({"xt":{"type":"match","name":"multiport"}})", kDrop}, "ip filter")}),
       "ip filter INPUT: may drop or reject it"},
      {"an iptables REJECT of the TCP port",
       listing({table("ip filter"), chain("INPUT", "input", "accept", "ip filter"),
                rule("INPUT",
                     {kTcp, R"({"counter":{"packets":0,"bytes":0}})", R"({"xt":{"type":"target","name":"REJECT"}})"},
                     "ip filter")}),
       "ip filter INPUT: drops or rejects some of it"},
      {"an iptables ACCEPT before the policy drop",
       listing({table("ip filter"), chain("INPUT", "input", "drop", "ip filter"),
                rule("INPUT", {R"({"xt":{"type":"target","name":"ACCEPT"}})"}, "ip filter")}),
       "accepted"},
      {"an iptables target not known here",
       listing({table("ip filter"), chain("INPUT", "input", "accept", "ip filter"),
                rule("INPUT", {R"({"xt":{"type":"target","name":"TARPIT"}})"}, "ip filter")}),
       "ip filter INPUT: does with it what cannot be read here (the statement \"TARPIT\")"},
      {"a set with no flags that a rule updates",
       listing({table(), portsSet + R"("elem":[22]}})", chain("input", "input"),
                rule("input", {match(kTcpPort, R"("@ports")"), kDrop}),
                rule("input", {R"({"set":{"op":"update","elem":{"payload":{"protocol":"tcp","field":"dport"}},)"
                               R"("set":"@ports"}})"})}),
       "inet a input: may drop or reject it"},
      {"a set that a rule of another chain deletes from",
       listing({table(), portsSet + R"("elem":[7550]}})", chain("other"), chain("input", "input", "drop"),
                rule("other", {R"({"set":{"op":"delete","elem":{"payload":{"protocol":"tcp","field":"dport"}},)"
                               R"("set":"@ports"}})"}),
                rule("input", {match(kTcpPort, R"("@ports")"), kAccept}), accepts[1]}),
       "inet a input: may drop or reject it"},
      {"a table whose one flag nftables 1.0.6 prints as some word, until its text says more",
       listing({R"({"table":{"family":"inet","name":"a","handle":1,"flags":"a"}})", input}),
       "inet a input: drops or rejects it"},
      {"a dormant table, its flags as a list",
       listing({R"({"table":{"family":"inet","name":"a","handle":1,"flags":["dormant"]}})", input}), "accepted"},
      {"a table with another flag",
       listing({R"({"table":{"family":"inet","name":"a","handle":1,"flags":["owner"]}})", input}),
       "inet a input: drops or rejects it"},
      {"a prerouting chain that drops", listing({table("ip a"), chain("pre", "prerouting", "drop", "ip a")}),
       "ip a pre: drops or rejects it"},
      {"a netdev ingress chain that drops",
       listing({table("netdev n"), chain("ingress", "ingress", "drop", "netdev n")}),
       "netdev n ingress: drops or rejects it"},
      {"an inet ingress chain before a prerouting one, whatever their order in "
       "the listing",
       listing({table(), chain("pre", "prerouting", "drop"), chain("in", "ingress", "drop")}),
       "inet a in: drops or rejects it"},
      {"an ip6 prerouting chain", listing({table("ip6 a"), chain("pre", "prerouting", "drop", "ip6 a")}), "accepted"},
      {"an accept for loopback only",
       listing({table(), input, rule("input", {match(R"({"meta":{"key":"iifname"}})", R"("lo")"), kAccept})}),
       "inet a input: drops or rejects it"},
      {"an ip6 table", listing({table("ip6 a"), chain("input", "input", "drop", "ip6 a")}), "accepted"},
      {"an output chain", listing({table(), chain("output", "output", "drop")}), "accepted"},
      {"our own table",
       listing({table("inet marvane_firewall"), chain("input", "input", "drop", "inet marvane_firewall")}), "accepted"},
  };
  // The expectation doesn't stop the loop, so one run reports every case that fails, each under
  // its own description.
  for (const auto &c : cases)
    EXPECT_EQ(why(c.listing), c.expected) << c.what;
}

// The packet type decides here: the rule accepts by broadcast or multicast and the policy drops
// the rest.
TEST(NftRuleset, TheDiscoveryDatagramsAreReadForTheirPacketType) {
  // Both discovery datagrams match the type and the UDP port. Of kSession, the TCP packets fail
  // the UDP match and the UDP ones are of type "host", so none is accepted and the second answer
  // speaks of all of it, not some.
  const std::string text = listing(
      {table(), chain("input", "input", "drop"),
       rule("input", {match(R"({"meta":{"key":"pkttype"}})", R"({"set":["broadcast","multicast"]})"), kUdp, kAccept})});
  EXPECT_EQ(why(text, kDiscovery), "accepted");
  EXPECT_EQ(why(text), "inet a input: drops or rejects it") << "a unicast datagram is not a broadcast";
}

// nftables 1.0.6 lists a table's single flag as a word it does not hold: the table's text listing
// tells whether it is dormant.
TEST(NftRuleset, ATablesUnclearFlagsAreReadFromItsText) {
  // Table b has no flags at all and accepts, so it must neither be listed as unclear nor change
  // the answer. What is expected below thus depends on table a alone.
  const std::string text =
      listing({R"({"table":{"family":"inet","name":"a","handle":1,"flags":"a"}})", chain("input", "input", "drop"),
               table("inet b"), chain("input", "input", "accept", "inet b")});
  // Only a flags line of the table itself counts. "dormant" is found behind another flag in
  // "owner, dormant", but the same word inside a set belongs to the set. An empty text leaves the
  // table active, so its drop still counts.
  const struct {
    const char *listing;
    const char *expected;
  } cases[] = {
      {"table inet a {\n\tflags dormant\n\n\tchain input {\n\t\ttype filter hook input priority filter; policy "
       "drop;\n\t}\n}\n",
       "accepted"},
      {"table inet a {\n\tflags owner, dormant\n}\n", "accepted"},
      {"table inet a {\n\tflags owner\n}\n", "inet a input: drops or rejects it"},
      {"table inet a {\n\tset s {\n\t\tflags dormant\n\t}\n}\n", "inet a input: drops or rejects it"},
      {"", "inet a input: drops or rejects it"},
  };
  for (const auto &c : cases) {
    NftRuleset rules(text, "");
    // Table a is reported in the "family name" form that settleFlags takes, so a caller can go
    // through this list, get each table's text and hand it back under the same name.
    EXPECT_EQ(rules.unclearFlags(), std::vector<std::string>{"inet a"});
    // The flags must be settled before the ruleset is asked anything, since a dormant table's
    // chains are not in force. Once settled the table leaves the unclear list, even if its text
    // was empty.
    rules.settleFlags("inet a", c.listing);
    EXPECT_TRUE(rules.unclearFlags().empty());
    const auto found = rules.obstacle(kSession);
    EXPECT_EQ(found ? found->table + " " + found->chain + ": " + found->why : "accepted", c.expected) << c.listing;
    // Both questions have to respect the settled flag: a dormant table's drop neither stands in
    // the product's way nor makes the firewall one that refuses something.
    EXPECT_EQ(rules.refusesSomething(), std::string(c.expected) != "accepted") << c.listing;
  }
}

// This machine's answers leave through the output chains: TCP from the port to the peer, and the
// replies to datagrams.
TEST(NftRuleset, TheRepliesAreReadOnTheirWayOut) {
  // The peer's packets stay in the list although the chains below are on the way out. An output
  // chain isn't asked about them, which is why a drop of both answers can read "drops or rejects
  // it" rather than "some of it".
  std::vector<NftPacket> packets = kSession;
  // An answer has 7550 as its source port and is marked as going out. Its destination port is the
  // peer's own choice, given as 0 and read as unknown, so a match on a destination port is unsure
  // for it.
  packets.push_back({"tcp", 0, "", "established", 7550, true});
  packets.push_back({"udp", 0, "", "established", 7550, true});
  const std::string output = chain("output", "output", "drop");
  const std::string established = rule("output", {match(kState, R"(["established","related"])", "in"), kAccept});
  // A match on the source port, which is known for the answers, so it gives a sure result where
  // kTcp could only give a doubtful one.
  const char kTcpFrom[] = R"({"match":{"op":"==","left":{"payload":{"protocol":"tcp","field":"sport"}},"right":7550}})";
  EXPECT_EQ(why(listing({table(), output}), packets), "inet a output: drops or rejects it");
  // Both answers belong to an established connection, so the rule accepts them before the policy
  // drop is reached.
  EXPECT_EQ(why(listing({table(), output, established}), packets), "accepted");
  // Of the two answers only the TCP one matches the source port rule; the UDP one goes on to the
  // policy accept, hence "some of it".
  EXPECT_EQ(why(listing({table(), chain("output", "output"), rule("output", {kTcpFrom, kDrop})}), packets),
            "inet a output: drops or rejects some of it");
  // The same rule one hook later: postrouting also sees what the machine sends, so the answer
  // differs only in the chain it names.
  EXPECT_EQ(why(listing({table(), chain("post", "postrouting"), rule("post", {kTcpFrom, kDrop})}), packets),
            "inet a post: drops or rejects some of it");
  EXPECT_EQ(
      why(listing({table(), chain("output", "output"), rule("output", {match(kState, R"("new")"), kDrop})}), packets),
      "accepted")
      << "replies are established";
  EXPECT_EQ(why(listing({table(), chain("output", "output"), rule("output", {kTcp, kDrop})}), packets),
            "inet a output: may drop or reject it")
      << "a reply goes to the port the peer chose, which may be any";
}

// notrack before connection tracking leaves the later chains a packet that is untracked, not new.
TEST(NftRuleset, NotrackBeforeTrackingMakesThePacketsUntracked) {
  // Only the priority varies, as it decides whether the chain runs before connection tracking,
  // which hooks in at -200: -300 comes before it and 0 after it.
  const auto raw = [](long priority) {
    return std::string(R"({"chain":{"family":"ip","table":"r","name":"pre","type":"filter","hook":"prerouting",)") +
           R"("prio":)" + std::to_string(priority) + R"(,"policy":"accept"}})";
  };
  const std::string notrack = rule("pre", {R"({"notrack":null})"}, "ip r");
  // The rule accepts by state alone and the policy drops the rest, so changing the packets' state
  // is enough to change the answer.
  const std::string input = chain("input", "input", "drop"),
                    tracked = rule("input", {match(kState, R"(["new","established"])", "in"), kAccept});
  // The starting point: with nothing touching the tracking, new and established cover the whole
  // session.
  EXPECT_EQ(why(listing({table(), input, tracked})), "accepted");
  // The notrack rule has no match, so it applies to every packet that passes the raw chain. The
  // state the input chain looks for is then no longer sure, and neither is the accept.
  EXPECT_EQ(why(listing({table("ip r"), raw(-300), notrack, table(), input, tracked})),
            "inet a input: may drop or reject it");
  EXPECT_EQ(why(listing({table("ip r"), raw(0), notrack, table(), input, tracked})), "accepted")
      << "after tracking, notrack changes nothing";
  // With an accept for untracked packets added, the chain has a rule for either outcome, and the
  // doubt is gone.
  EXPECT_EQ(why(listing({table("ip r"), raw(-300), notrack, table(), input, tracked,
                         rule("input", {match(kState, R"("untracked")"), kAccept})})),
            "accepted");
}

// Listings built to be slow or endless to read are answered, unsure where they cannot be read
// within the bound of one answer.
TEST(NftRuleset, SelfReferencesAndHugeListingsAreAnsweredWithinTheBound) {
  // An interface set whose element names the set itself.
  const std::string names = R"({"set":{"family":"inet","name":"s","table":"a","type":"ifname","elem":["@s"]}})";
  // Looking up the set's elements leads back to the set, so a reader that simply followed the
  // names would never return.
  const std::string byName = listing({table(), names, chain("input", "input"),
                                      rule("input", {match(R"({"meta":{"key":"iifname"}})", R"("@s")"), kDrop})});
  // The interface match stays undecided instead of being taken as false. A drop stands behind it,
  // so the answer has to be "may".
  EXPECT_EQ(why(byName), "inet a input: may drop or reject it");
  // Whether anything is refused doesn't hang on the match being decided: a drop in an input chain
  // is enough.
  EXPECT_TRUE(NftRuleset(byName, "").refusesSomething());

  // A chain that jumps back into itself through a map.
  const std::string loop =
      listing({table(),
               R"({"map":{"family":"inet","name":"m","table":"a","type":"inet_service","map":"verdict",)"
               R"("elem":[[7550,{"jump":{"target":"sub"}}]]}})",
               chain("sub"), chain("input", "input"),
               rule("sub", {std::string(R"({"vmap":{"key":)") + kTcpPort + R"(,"data":"@m"}})"}),
               rule("input", {verdict("jump", "sub")})});
  // TCP to port 7550 finds its own number in the map, jumps to "sub" again and so comes back to
  // the same lookup without end. The walk has to give up on it and say so, not report the policy
  // accept.
  EXPECT_EQ(why(loop), "inet a input: does with it what cannot be read here");
  // Nothing in this listing drops or rejects, so a chain that can't be followed is not by itself
  // counted as a refusal.
  EXPECT_FALSE(NftRuleset(loop, "").refusesSomething());

  // 500 base chains, each jumping into chains that jump twice into the next, fifteen deep: every
  // packet is accepted, but following each way of each packet would take years.
  std::vector<std::string> entries = {table()};
  // Chains c0 to c13 each jump twice to the next, so the number of visits doubles at every level:
  // one packet entering c0 reaches c14 2^14 = 16,384 times. Over 500 base chains that makes
  // 8,192,000 visits for a single packet.
  for (int level = 0; level < 15; ++level) {
    entries.push_back(chain("c" + std::to_string(level)));
    // The last chain gets no jump, as there is no c15 to go to.
    if (level < 14)
      for (int twice = 0; twice < 2; ++twice)
        entries.push_back(rule("c" + std::to_string(level), {verdict("jump", "c" + std::to_string(level + 1))}));
  }
  // The innermost rule matches on a sender that isn't known and then only counts, so it holds no
  // verdict. Every way through ends by returning, and the base chain's policy accepts.
  entries.push_back(rule("c14", {kSender, R"({"counter":null})"}));
  // Copied before any base chain is added, so that this listing has the same nest of jumps but a
  // single way into it.
  std::vector<std::string> one = entries;
  one.push_back(chain("input", "input"));
  one.push_back(rule("input", {verdict("jump", "c0")}));
  // Shows that the bound is wide enough for the nest itself: the 500 base chains further down
  // exceed it by their number, not by the depth.
  EXPECT_EQ(why(listing(one)), "accepted") << "one base chain is read whole within the bound";
  for (int base = 0; base < 500; ++base) {
    entries.push_back(chain("input" + std::to_string(base), "input"));
    entries.push_back(rule("input" + std::to_string(base), {verdict("jump", "c0")}));
  }
  const std::string huge = listing(entries);
  // Only the end of the answer is compared, because which of the 500 chains is being read when the
  // bound is reached is not part of what is promised.
  EXPECT_TRUE(why(huge).ends_with(": does with it what cannot be read here")) << why(huge);
  // As with the loop, reaching the bound must not be mistaken for a refusal: no rule or policy
  // here drops anything.
  EXPECT_FALSE(NftRuleset(huge, "").refusesSomething());

  // Large sets are read whole: 30,000 other ports, and a verdict map of as many senders.
  std::string ports, senders;
  for (int port = 10000; port < 40000; ++port) {
    ports += (ports.empty() ? "" : ",") + std::to_string(port);
    senders += std::string(senders.empty() ? "" : ",") + "[\"10." + std::to_string(port / 256 % 256) + "." +
               std::to_string(port % 256) + ".1\",{\"accept\":null}]";
  }
  // The policy drops, so "accepted" needs both large lookups to be read to the end. The port set
  // must be known not to hold 7550, and the sender map, whose key is unknown, can only accept or
  // let the packet go on to the two port rules, which accept it too.
  const std::string large = listing(
      {table(), R"({"set":{"family":"inet","name":"ports","table":"a","type":"inet_service","elem":[)" + ports + "]}}",
       R"({"map":{"family":"inet","name":"senders","table":"a","type":"ipv4_addr","map":"verdict","elem":[)" + senders +
           "]}}",
       chain("input", "input", "drop"), rule("input", {match(kTcpPort, R"("@ports")"), kDrop}),
       rule("input", {R"({"vmap":{"key":{"payload":{"protocol":"ip","field":"saddr"}},"data":"@senders"}})"}),
       rule("input", {kTcp, kAccept}), rule("input", {kUdp, kAccept})});
  EXPECT_EQ(why(large), "accepted");
}

// A base chain of the type and hook, at the priority (its table "ip n" unless given).
std::string baseChain(const std::string &name, const std::string &type, const std::string &hook, long priority,
                      const std::string &policy = "accept", const std::string &table = "ip n") {
  // The table defaults to "ip n" here but to "inet a" in rule(), so a rule for such a chain must
  // name its table; natRule does that for the nat cases.
  const std::string family = table.substr(0, table.find(' ')), tableName = table.substr(table.find(' ') + 1);
  return R"({"chain":{"family":")" + family + R"(","table":")" + tableName + R"(","name":")" + name + R"(","type":")" +
         type + R"(","hook":")" + hook + R"(","prio":)" + std::to_string(priority) + R"(,"policy":")" + policy +
         R"("}})";
}

// The session's packets and the answers to them, and the discovery datagrams and the answers that
// begin a flow of their own (connection tracking's original direction).
std::vector<NftPacket> withAnswers(std::vector<NftPacket> packets, bool discovery) {
  // The packets are taken by value, so the shared constants stay as they are. The answers are
  // added at the end, which puts those to the discovery datagrams at entries 2 and 3, where the
  // test of own addresses expects them.
  if (discovery) {
    // The additional last field marks the answer as one in the original direction. It is listed as
    // new and as established because a nat chain meets only the former, while a filter chain meets
    // both.
    packets.push_back({"udp", 0, "", "new", 7550, true, true});
    packets.push_back({"udp", 0, "", "established", 7550, true, true});
    return packets;
  }
  // The session's answers are established only: the peer began the connection, so nothing the
  // machine sends back is a first packet.
  packets.push_back({"tcp", 0, "", "established", 7550, true});
  packets.push_back({"udp", 0, "", "established", 7550, true});
  return packets;
}

// Must stay the same as the default table of baseChain(), or the rules made by natRule would
// belong to a table without those chains.
const char kNatTable[] = "ip n";
std::string natRule(const std::string &chainName, const std::vector<std::string> &exprs) {
  return rule(chainName, exprs, kNatTable);
}
// Written as an xt target, the form in which nft lists what iptables has added; nft's own
// statement of the same purpose has a key of its own and is tested apart.
const char kMasquerade[] = R"({"xt":{"type":"target","name":"MASQUERADE"}})";
// The source address isn't known in these cases, so whether this prefix matches stays open, and
// the target behind it has to be harmless to the walk for the answer to be "accepted".
const char kContainers[] =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"ip","field":"saddr"}},"right":{"prefix":{"addr":"172.17.0.0","len":16}}}})";

// nat chains see a connection's first packet only (and the first datagram of a flow): never its
// later packets nor the answers to them. iptables' and nft's own source translations let the packet
// go on; a destination translation that the product's packets meet is unsure and named.
TEST(NftRuleset, NatChainsSeeOnlyAConnectionsFirstPacket) {
  const std::vector<NftPacket> session = withAnswers(kSession, false), discovery = withAnswers(kDiscovery, true);
  const std::string nat = table(kNatTable);
  // A container engine's usual rule. Neither the outgoing interface nor the source address is
  // known, so the rule may apply, and the answer depends on the target being read as one that lets
  // the packet go on.
  const std::string masquerade =
      listing({nat, baseChain("POSTROUTING", "nat", "postrouting", 100),
               natRule("POSTROUTING", {match(R"({"meta":{"key":"oifname"}})", R"("docker0")", "!="), kContainers,
                                       R"({"counter":{"packets":0,"bytes":0}})", kMasquerade})});
  // Accepted because the session's answers are established and so never meet the nat chain at all.
  EXPECT_EQ(why(masquerade, session), "accepted");
  // Here the new answer does meet the chain, so this one tests the reading of the MASQUERADE
  // target itself.
  EXPECT_EQ(why(masquerade, discovery), "accepted");
  EXPECT_EQ(why(listing({nat, baseChain("POSTROUTING", "nat", "postrouting", 100),
                         natRule("POSTROUTING", {R"({"masquerade":null})"})}),
                discovery),
            "accepted")
      << "nft's own masquerade";

  EXPECT_EQ(why(listing({nat, baseChain("POSTROUTING", "nat", "postrouting", 100),
                         natRule("POSTROUTING", {R"({"xt":{"type":"target","name":"SNAT"}})"})}),
                discovery),
            "accepted")
      << "iptables' SNAT";
  // A VM manager's checksum of its DHCP answers goes on to what follows; a target not known here
  // does not.
  const auto mangle = [&](const char *target) {
    // A filter chain, so it sees every answer. The destination port of an answer is unknown and
    // might be 68, which means the rule can't be set aside and its target has to be judged.
    return listing({table("ip m"), baseChain("POSTROUTING", "filter", "postrouting", -150, "accept", "ip m"),
                    rule("POSTROUTING",
                         {match(R"({"meta":{"key":"oifname"}})", R"("virbr0")"),
                          match(R"({"payload":{"protocol":"udp","field":"dport"}})", "68"),
                          std::string(R"({"xt":{"type":"target","name":")") + target + R"("}})"},
                         "ip m")});
  };
  EXPECT_EQ(why(mangle("CHECKSUM"), session), "accepted");
  // The same rule with another target: since the packet might meet it, the walk stops there and
  // names the target.
  EXPECT_EQ(why(mangle("TPROXY"), session),
            "ip m POSTROUTING: does with it what cannot be read here (the statement \"TPROXY\")");

  // A nat chain that drops every new connection on the way out: the session's answers never meet
  // it, the answers to the discovery datagrams do.
  const std::string natOutputDrops = listing({nat, baseChain("OUTPUT", "nat", "output", -100, "drop")});
  // Accepted in spite of the policy drop, as the session sends no first packet through the output
  // hook.
  EXPECT_EQ(why(natOutputDrops, session), "accepted");
  // The new answer meets the chain and is dropped; the established one passes it by, hence "some
  // of it".
  EXPECT_EQ(why(natOutputDrops, discovery), "ip n OUTPUT: drops or rejects some of it");
  // The hook, priority and policy are unchanged, only the type differs, which shows that it is the
  // nat type that spares the established answers.
  EXPECT_EQ(why(listing({nat, baseChain("OUTPUT", "filter", "output", -100, "drop")}), session),
            "ip n OUTPUT: drops or rejects it")
      << "a filter chain sees every answer";
  // On the way in, only the first packet of each connection meets it.
  EXPECT_EQ(why(listing({nat, baseChain("PREROUTING", "nat", "prerouting", -100, "drop")}), session),
            "ip n PREROUTING: drops or rejects some of it");
  // Given a priority before connection tracking, a nat chain still runs after it.
  EXPECT_EQ(why(listing({nat, baseChain("PREROUTING", "nat", "prerouting", -300),
                         natRule("PREROUTING", {match(kState, R"("established")"), kDrop})}),
                session),
            "accepted");

  // A destination translation: of another port, of the product's port (iptables' target and nft's
  // statements).
  const auto translated = [&](const std::string &statement) {
    // The addrtype match is undecided, so packets may enter DOCKER. There the rule for port 8080
    // doesn't hold for 7550, and the walk reaches the given statement, placed last so that nothing
    // before it hides its effect.
    return listing({nat, chain("DOCKER", "", "accept", kNatTable), baseChain("PREROUTING", "nat", "prerouting", -100),
                    natRule("PREROUTING", {R"({"xt":{"type":"match","name":"addrtype"}})", verdict("jump", "DOCKER")}),
                    natRule("DOCKER", {match(R"({"meta":{"key":"iifname"}})", R"("docker0")"), R"({"return":null})"}),
                    natRule("DOCKER", {match(kTcpPort, "8080"), R"({"xt":{"type":"target","name":"DNAT"}})"}),
                    natRule("DOCKER", {statement})});
  };
  // The control case: a counter has no effect on the packet, so the jump, the return and the
  // translation of port 8080 are shown to be no obstacle themselves.
  EXPECT_EQ(why(translated(R"({"counter":null})"), session), "accepted");
  // Two expressions in one string, a match on 7550 and then the target, so that the translation
  // applies to the product's TCP port alone.
  EXPECT_EQ(why(translated(std::string(R"({"match":{"op":"==","left":)") + kTcpPort +
                           R"(,"right":7550}},{"xt":{"type":"target","name":"DNAT"}})"),
                session),
            "ip n PREROUTING: does with it what cannot be read here (the statement \"DNAT\")");
  // With no match before it, the translation applies to whatever reaches the end of the chain. The
  // answer names the statement by its JSON key, in lower case, unlike the iptables target above.
  EXPECT_EQ(why(translated(R"({"dnat":{"addr":"10.0.0.9"}})"), session),
            "ip n PREROUTING: does with it what cannot be read here (the statement \"dnat\")");
  EXPECT_EQ(why(translated(R"({"redirect":{"port":22}})"), session),
            "ip n PREROUTING: does with it what cannot be read here (the statement \"redirect\")");
}

// The machine's answers to the discovery datagrams leave in connection tracking's original
// direction; the session's TCP answers in its reply direction; a datagram's direction may be
// either, a flow being begun by either side.
TEST(NftRuleset, TheAnswersToTheDiscoveryDatagramsAreInTheOriginalDirection) {
  // The rule needs both the direction and the source port, and the policy accepts, so a refusal
  // can come only from a packet whose direction is, or may be, the original one.
  const std::string output =
      listing({table(), chain("output", "output"),
               rule("output", {match(R"({"ct":{"key":"direction"}})", R"("original")"),
                               match(R"({"payload":{"protocol":"udp","field":"sport"}})", "7550"), kDrop})});
  // An answer that begins its own flow is surely in the original direction and has source port
  // 7550, so it is dropped for certain.
  EXPECT_EQ(why(output, withAnswers(kDiscovery, true)), "inet a output: drops or rejects some of it");
  // The TCP answer fails the UDP match, which leaves the UDP one. Its direction isn't sure, so the
  // drop is only possible.
  EXPECT_EQ(why(output, withAnswers(kSession, false)), "inet a output: may drop or reject it");
  // The same rule for TCP: here the direction is certain, because the peer opens the connection,
  // and the rule can't hold.
  const std::string tcp =
      listing({table(), chain("output", "output"),
               rule("output", {match(R"({"ct":{"key":"direction"}})", R"("original")"),
                               match(R"({"payload":{"protocol":"tcp","field":"sport"}})", "7550"), kDrop})});
  EXPECT_EQ(why(tcp, withAnswers(kSession, false)), "accepted") << "TCP answers are replies";
}

// Answers that an output chain leaves untracked before tracking: connection tracking never sees
// the machine's part of the handshake, so the peer's later TCP packets are invalid to it.
TEST(NftRuleset, AnswersLeftUntrackedMakeThePeersLaterPacketsInvalid) {
  // The policy accepts and only invalid packets are dropped, so the answer changes only if the
  // walk changes a packet's state.
  const std::string input = chain("input", "input"), invalid = rule("input", {match(kState, R"("invalid")"), kDrop});
  // Limited to TCP from port 7550, so the UDP answers are still tracked and what is found comes
  // from the TCP connection.
  const std::string notrack = rule(
      "output", {match(R"({"payload":{"protocol":"tcp","field":"sport"}})", "7550"), R"({"notrack":null})"}, "ip r");
  const std::vector<NftPacket> session = withAnswers(kSession, false);
  // Without notrack no packet of the session is invalid, and the drop is never met.
  EXPECT_EQ(why(listing({table(), input, invalid}), session), "accepted");
  // A chain on the way out changes the verdict of one on the way in, so the reader can't judge the
  // two directions apart. The obstacle named is the input chain that may drop, not the chain that
  // holds the notrack.
  EXPECT_EQ(why(listing({table("ip r"), baseChain("output", "filter", "output", -300, "accept", "ip r"), notrack,
                         table(), input, invalid}),
                session),
            "inet a input: may drop or reject it");
  EXPECT_EQ(why(listing({table("ip r"), baseChain("output", "filter", "output", 0, "accept", "ip r"), notrack, table(),
                         input, invalid}),
                session),
            "accepted")
      << "after tracking, notrack changes nothing";
  // A datagram flow whose answers are untracked goes on as new.
  const std::string udpNotrack = rule(
      "output", {match(R"({"payload":{"protocol":"udp","field":"sport"}})", "7550"), R"({"notrack":null})"}, "ip r");
  // TCP to port 7550 is accepted whatever its state, so the refusal concerns UDP: a datagram that
  // counts as new matches neither accept and falls to the policy drop.
  EXPECT_EQ(why(listing({table("ip r"), baseChain("output", "filter", "output", -300, "accept", "ip r"), udpNotrack,
                         table(), chain("input", "input", "drop"),
                         rule("input", {match(kState, R"(["established","related"])", "in"), kAccept}),
                         rule("input", {kTcp, kAccept})}),
                session),
            "inet a input: drops or rejects some of it");
}

// A statement that rewrites what the walk knows of the packet is unsure, and named; marks and
// priorities are not read, and the walk goes on past them.
TEST(NftRuleset, StatementsThatRewriteThePacketAreNamed) {
  // The key and the value are pasted in as JSON. The chain accepts by policy and the rule has no
  // match, so any obstacle comes from the rewrite itself.
  const auto mangled = [](const std::string &key, const std::string &value) {
    return listing({table(), chain("pre", "prerouting"),
                    rule("pre", {R"({"mangle":{"key":)" + key + R"(,"value":)" + value + "}}"})});
  };
  // The expected statement is spelled as in nft's own syntax, not as JSON: the key's protocol and
  // field, "set", then the value without quotes, so the payload key tcp dport with 7551 becomes
  // "tcp dport set 7551".
  const struct {
    std::string key, value, statement;
  } rewrites[] = {
      {kTcpPort, "7551", "tcp dport set 7551"},
      {R"({"payload":{"protocol":"udp","field":"dport"}})", "7551", "udp dport set 7551"},
      {R"({"payload":{"protocol":"ip","field":"daddr"}})", R"("10.0.0.9")", "ip daddr set 10.0.0.9"},
      {R"({"meta":{"key":"pkttype"}})", R"("host")", "meta pkttype set host"},
      {R"({"ct":{"key":"zone"}})", "2", "ct zone set 2"},
  };
  for (const auto &rewrite : rewrites)
    EXPECT_EQ(why(mangled(rewrite.key, rewrite.value)),
              "inet a pre: does with it what cannot be read here (the statement \"" + rewrite.statement + "\")");
  // A mark is not among the things the walk knows of a packet, so setting one can't make a later
  // match come out differently from what it expects.
  EXPECT_EQ(why(mangled(R"({"meta":{"key":"mark"}})", "1")), "accepted");
  EXPECT_EQ(why(mangled(R"({"ct":{"key":"mark"}})", "2")), "accepted");
  // A rule ends at its first match that fails: 22 is not 7550, so the rewrite behind it is never
  // reached.
  EXPECT_EQ(why(listing({table(), chain("pre", "prerouting"),
                         rule("pre", {match(kTcpPort, "22"),
                                      R"({"mangle":{"key":)" + std::string(kTcpPort) + R"(,"value":2222}})"})})),
            "accepted")
      << "a rewrite of other packets";
}

// Where the machine's addresses are known, a match on an address of the packets' own side is read:
// the peer's packets come to one of them (or a broadcast or multicast address), the answers leave
// from one of them.
TEST(NftRuleset, AMatchOnTheMachinesOwnAddressIsRead) {
  // The copies are filled with addresses while kSession itself stays without them, so that it can
  // serve further down as the case where they aren't known.
  std::vector<NftPacket> session = withAnswers(kSession, false), discovery = withAnswers(kDiscovery, true);
  // An address range given by its first and last address, both included, with the first octet in
  // the highest byte: 0a is 10 and 4d is 77. Equal ends mean a single address.
  const std::pair<uint32_t, uint32_t> own = {0x0a4d0001u, 0x0a4d0001u}; // 10.77.0.1
  // One value serves both directions: for the peer's packets it is the destination, for the
  // answers the source.
  for (NftPacket &packet : session)
    packet.ours = {own};
  discovery[0].ours = {{0x0a4d00ffu, 0x0a4d00ffu}, {0xffffffffu, 0xffffffffu}};
  discovery[1].ours = {{0xe0000000u, 0xefffffffu}};
  // Entries 2 and 3 are the answers that withAnswers appended; they leave from the machine's own
  // address, not from the broadcast or multicast one.
  discovery[2].ours = discovery[3].ours = {own};
  const char kTo[] = R"({"payload":{"protocol":"ip","field":"daddr"}})";
  // Drops what is addressed to the given destination, or to all others with "!=". Prerouting sees
  // only what comes in, so the answers in the lists play no part.
  const auto raw = [&](const std::string &right, const std::string &op = "==") {
    return listing({table("ip raw"), baseChain("PREROUTING", "filter", "prerouting", -300, "accept", "ip raw"),
                    rule("PREROUTING", {match(kTo, right, op), kDrop}, "ip raw")});
  };
  // As a container engine keeps other links from its containers' addresses.
  const std::string container =
      listing({table("ip raw"), baseChain("PREROUTING", "filter", "prerouting", -300, "accept", "ip raw"),
               rule("PREROUTING",
                    {match(R"({"meta":{"key":"iifname"}})", R"("docker0")", "!="), match(kTo, R"("172.17.0.2")"),
                     R"({"counter":{"packets":0,"bytes":0}})", kDrop},
                    "ip raw")});
  EXPECT_EQ(why(container, session), "accepted");
  EXPECT_EQ(why(container, discovery), "accepted");
  EXPECT_EQ(why(container), "ip raw PREROUTING: may drop or reject it") << "the addresses not known";
  EXPECT_EQ(why(raw(R"({"prefix":{"addr":"10.77.0.0","len":24}})"), session), "ip raw PREROUTING: drops or rejects it");
  EXPECT_EQ(why(raw(R"({"prefix":{"addr":"10.77.0.0","len":24}})"), discovery),
            "ip raw PREROUTING: may drop or reject it")
      << "a broadcast to 10.77.0.255 or to all";
  // The multicast datagram's whole range lies within the rule's, so it is surely dropped; neither
  // broadcast address does, so the other one passes.
  EXPECT_EQ(why(raw(R"({"range":["224.0.0.0","239.255.255.255"]})"), discovery),
            "ip raw PREROUTING: drops or rejects some of it");
  // Both possible broadcast addresses are in the set, so "!=" surely fails for that datagram. No
  // multicast address is in it, so that one is surely dropped. Had the set held only one of the
  // two broadcast addresses, the answer for the broadcast would be unsure.
  EXPECT_EQ(why(raw(R"({"set":["10.77.0.1","10.77.0.255","255.255.255.255"]})", "!="), discovery),
            "ip raw PREROUTING: drops or rejects some of it");
  // The answers' source is the machine's, their destination the peer's.
  const std::string fromUs = listing(
      {table(), chain("post", "postrouting"),
       rule("post", {match(R"({"payload":{"protocol":"ip","field":"saddr"}})", R"("10.77.0.1")", "!="), kDrop})});
  EXPECT_EQ(why(fromUs, session), "accepted");
}

// nft prints a chain's priority as a whole number; one that is not (a fuzzed listing) makes the
// listing one that cannot be read, never a number read as another.
TEST(NftRuleset, APriorityThatIsNotAWholeNumberCannotBeRead) {
  // The priority is pasted in as raw JSON, which allows a string or null to be tried as well as
  // numbers. With the policy drop, a listing that is read always gives an obstacle that names the
  // chain.
  const auto priority = [](const std::string &prio) {
    return listing({table(), R"({"chain":{"family":"inet","table":"a","name":"input","type":"filter",)"
                             R"("hook":"input","prio":)" +
                                 prio + R"(,"policy":"drop"}})"});
  };
  // The values past the limits are the ones a careless conversion would change: 4294967296 is 2^32
  // and would become 0 in 32 bits, and -2147483649 is one below the smallest value allowed.
  for (const char *prio : {"1.5", "1e300", "-1e300", "4294967296", "-2147483649", "\"filter\"", "null"}) {
    // One bad priority spoils the whole listing. Leaving out just that chain could give "accepted"
    // although it drops.
    EXPECT_EQ(why(priority(prio)), "the nftables ruleset could not be read") << prio;
    EXPECT_FALSE(NftRuleset(priority(prio), "").readable()) << prio;
  }
  // Both ends of the signed 32-bit range are still valid and must be read as they are.
  for (const char *prio : {"0", "-300", "2147483647", "-2147483648"})
    EXPECT_EQ(why(priority(prio)), "inet a input: drops or rejects it") << prio;
}

// This question is about the firewall, not the product's packets: it asks whether anything coming
// in is refused, of whatever family or port.
TEST(NftRuleset, AFirewallRefusesSomethingWhereAnInputChainOfAnyFamilyDropsOrRejects) {
  EXPECT_FALSE(NftRuleset(listing({table(), chain("input", "input")}), "").refusesSomething());
  // The same kind of chain counts as "accepted" when the product's IPv4 packets are walked, but a
  // drop of IPv6 still shows a firewall at work.
  EXPECT_TRUE(NftRuleset(listing({table("ip6 a"), chain("input", "input", "drop", "ip6 a")}), "").refusesSomething());
  // Refusing what the machine itself sends is not guarding it against what comes in, so output
  // chains are left out.
  EXPECT_FALSE(NftRuleset(listing({table(), chain("output", "output", "drop")}), "").refusesSomething());
  // A netdev ingress chain has no input hook, yet it stands on the way in and counts as well.
  EXPECT_TRUE(
      NftRuleset(listing({table("netdev n"), chain("in", "ingress", "drop", "netdev n")}), "").refusesSomething());
  EXPECT_FALSE(NftRuleset(listing({R"({"table":{"family":"inet","name":"a","flags":["dormant"]}})",
                                   chain("input", "input", "drop")}),
                          "")
                   .refusesSomething())
      << "a dormant table";
  // iptables on the nftables backend: its REJECT is a refusal, and so is an anonymous chain's drop
  EXPECT_TRUE(NftRuleset(listing({table("ip filter"), chain("INPUT", "input", "accept", "ip filter"),
                                  rule("INPUT", {kTcp, R"({"xt":{"type":"target","name":"REJECT"}})"}, "ip filter")}),
                         "")
                  .refusesSomething());
  // The drop is for port 22 and sits in an anonymous chain that is listed only as text, so the
  // reader has to find the verdict inside that text.
  EXPECT_TRUE(NftRuleset(listing({table(), chain("input", "input"),
                                  rule("input", {match(kTcpPort, "22"), R"("jump {\n\t\tdrop\n\t}")"})}),
                         "")
                  .refusesSomething());
  // a drop in a named verdict map the input chain looks up
  EXPECT_TRUE(
      NftRuleset(listing({table(),
                          R"({"map":{"family":"inet","name":"blocked","table":"a","type":"inet_service",)"
                          R"("map":"verdict","elem":[[22,{"drop":null}]]}})",
                          chain("input", "input"),
                          rule("input", {std::string(R"({"vmap":{"key":)") + kTcpPort + R"(,"data":"@blocked"}})"})}),
                 "")
          .refusesSomething());
}

} // namespace
