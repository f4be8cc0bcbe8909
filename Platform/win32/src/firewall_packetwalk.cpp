#include "firewall_packetwalk.h"

#include <arpa/inet.h>

namespace win32 {

using nlohmann::json;

namespace {

// Internal outcomes of a rule or a chain: the next rule follows; back to the calling chain.
const unsigned kNext = 8, kReturn = 16;
const unsigned kEnding = NftPacketWalk::kAccept | NftPacketWalk::kDrop | NftPacketWalk::kUnsure;
const int kDeepest = 16; // nftables itself refuses deeper jumps

// Statements that leave the packet's fate to what follows them.
const std::set<std::string> kNeutral = {"counter",        "log", "set",       "map", "ct helper",
                                        "ct expectation", "dup", "ct timeout"};
// What a mangle statement may set and the walk goes on past: marks and priorities, which the
// walk never takes as known.
const std::set<std::string> kNeutralRewrites = {"meta mark", "meta priority", "meta nftrace", "ct mark", "ct label"};
// iptables' targets that go on to what follows in the rule.
const std::set<std::string> kGoingOnTargets = {"CHECKSUM", "MARK", "CONNMARK"};
// Statements that may end a rule for this packet or let it go on.
const std::set<std::string> kMaybeMatch = {"limit", "quota", "ct count", "meter"};
// Headers of other protocols than the packet's (IPv4 with TCP or UDP).
const std::set<std::string> kOtherHeaders = {"ip6", "icmp", "icmpv6", "igmp", "udplite", "sctp", "dccp",
                                             "esp", "ah",   "comp",   "arp",  "rt",      "hbh",  "frag",
                                             "dst", "mh",   "srh",    "gre",  "geneve",  "vxlan"};

json protocolNumber(const json &name) {
  if (name == "tcp")
    return 6;
  if (name == "udp")
    return 17;
  return name;
}

// A mangle statement as nft writes it ("tcp dport set 7551"), and what it sets ("tcp dport").
std::string rewritten(const json &body, std::string &what) {
  what = "set";
  if (body.is_object() && body.contains("key") && body["key"].is_object() && body["key"].size() == 1) {
    const std::string kind = body["key"].begin().key();
    const json &key = body["key"].begin().value();
    const auto text = [&](const char *name) {
      return key.is_object() && key.contains(name) && key[name].is_string() ? key[name].get<std::string>()
                                                                            : std::string();
    };
    if (kind == "payload")
      what = text("protocol") + " " + text("field");
    else if (kind == "meta" || kind == "ct")
      what = kind + " " + text("key");
    else
      what = kind;
  }
  std::string statement = what + " set";
  if (body.is_object() && body.contains("value") && (body["value"].is_string() || body["value"].is_number_integer()))
    statement += " " + (body["value"].is_string() ? body["value"].get<std::string>() : body["value"].dump());
  return statement;
}

// An IPv4 address in host order; false when the text is not one.
bool address(const json &text, uint32_t &value) {
  in_addr parsed{};
  if (!text.is_string() || inet_pton(AF_INET, text.get<std::string>().c_str(), &parsed) != 1)
    return false;
  value = ntohl(parsed.s_addr);
  return true;
}

} // namespace

unsigned NftPacketWalk::baseChain(const NftChain &base) const {
  try {
    unsigned outcome = rules(base, 0);
    if (outcome & kReturn)
      outcome = (outcome & kEnding) | (base.policy == "drop" ? kDrop : kAccept);
    return outcome & kEnding;
  } catch (const json::exception &) {
    return kUnsure;
  }
}

unsigned NftPacketWalk::chain(const std::string &name, int depth) const {
  const auto found = m_table.chains.find(name);
  if (depth > kDeepest || found == m_table.chains.end() || !m_insideChains.insert(name).second)
    return kUnsure; // too deep, not listed, or a way back into a chain the packet is in
  const unsigned outcome = rules(found->second, depth);
  m_insideChains.erase(name);
  return outcome;
}

// What the chain's rules may do, kReturn standing for its end.
unsigned NftPacketWalk::rules(const NftChain &chain, int depth) const {
  unsigned outcome = 0;
  for (const json &exprs : chain.rules) {
    const unsigned got = rule(exprs, 0, depth);
    outcome |= got & (kEnding | kReturn);
    if (!(got & kNext))
      return outcome;
  }
  return outcome | kReturn;
}

// What the rule may do from its expression at from on.
unsigned NftPacketWalk::rule(const json &exprs, size_t from, int depth) const {
  if (!exprs.is_array())
    return kUnsure;
  for (size_t i = from; i < exprs.size(); ++i) {
    if (m_budget.spent())
      return kUnsure;
    const json &expr = exprs[i];
    // An anonymous chain ("jump { ... }") is listed as its text only.
    if (!expr.is_object() || expr.size() != 1)
      return kUnsure;
    const std::string kind = expr.begin().key();
    const json &body = expr.begin().value();
    if (kind == "match") {
      const Match matched = match(body);
      if (matched == Match::kNo)
        return kNext;
      if (matched == Match::kMaybe)
        return kNext | rule(exprs, i + 1, depth);
    } else if (kMaybeMatch.count(kind)) {
      return kNext | rule(exprs, i + 1, depth);
    } else if (kind == "notrack") {
      m_notrack = true;
    } else if (kind == "mangle") {
      std::string what;
      const std::string statement = rewritten(body, what);
      if (!kNeutralRewrites.count(what))
        return unsure(statement);
    } else if (kind == "vmap") {
      return verdictMap(body, exprs, i + 1, depth);
    } else if (kind == "xt") {
      const unsigned got = extension(body, exprs, i + 1, depth);
      if (got != kNext)
        return got;
    } else if (!kNeutral.count(kind)) {
      return verdict(kind, body, exprs, i + 1, depth);
    }
  }
  return kNext;
}

// A verdict, with what follows it in the rule for a chain that was jumped to and returned.
unsigned NftPacketWalk::verdict(const std::string &kind, const json &body, const json &exprs, size_t next,
                                int depth) const {
  if (kind == "accept")
    return kAccept;
  if (kind == "drop" || kind == "reject")
    return kDrop;
  if (kind == "snat" || kind == "masquerade")
    return kAccept; // the source changes, the packet goes on; a nat chain ends here
  if (kind == "continue")
    return kNext;
  if (kind == "return")
    return kReturn;
  if ((kind == "jump" || kind == "goto") && body.is_object() && body.contains("target") && body["target"].is_string()) {
    const unsigned called = chain(body["target"].get<std::string>(), depth + 1);
    unsigned outcome = called & kEnding;
    if (called & kReturn)
      outcome |= kind == "jump" ? rule(exprs, next, depth) : kReturn;
    return outcome;
  }
  return unsure(kind); // dnat, redirect (the packet goes elsewhere), queue, or a statement not known here
}

unsigned NftPacketWalk::unsure(const std::string &statement) const {
  if (m_statement.empty())
    m_statement = statement;
  return kUnsure;
}

// An iptables extension: a match may or may not hold; a target is a verdict as far as its name
// tells (kNext: what follows in the rule decides).
unsigned NftPacketWalk::extension(const json &body, const json &exprs, size_t next, int depth) const {
  const auto text = [&](const char *name) {
    return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                             : std::string();
  };
  const std::string type = text("type"), name = text("name");
  if (type == "match")
    return kNext | rule(exprs, next, depth);
  if (type == "watcher")
    return kNext;
  if (type != "target")
    return unsure("xt " + type);
  if (name == "DROP" || name == "REJECT")
    return kDrop;
  if (name == "ACCEPT" || name == "MASQUERADE" || name == "SNAT")
    return kAccept;
  if (name == "RETURN")
    return kReturn;
  if (kGoingOnTargets.count(name))
    return kNext;
  return unsure(name);
}

unsigned NftPacketWalk::verdictMap(const json &body, const json &exprs, size_t next, int depth) const {
  if (!body.is_object() || !body.contains("key") || !body.contains("data"))
    return kUnsure;
  const Side key = side(body["key"]);
  if (key.kind == Side::kOtherProtocol)
    return kNext;
  const json &data = body["data"];
  const json *elements = namedSet(data);
  if (!elements && data.is_object() && data.contains("set"))
    elements = &data["set"];
  if (!elements || !elements->is_array())
    return kUnsure;
  const std::string inside = data.is_string() ? data.get<std::string>() : std::string();
  if (!inside.empty() && !m_insideSets.insert(inside).second)
    return kUnsure;
  unsigned outcome = 0;
  bool ended = false;
  std::map<std::string, unsigned> followed; // each verdict is followed once, however many keys lead to it
  for (const json &element : *elements) {
    if (m_budget.spent() || !element.is_array() || element.size() != 2 || !element[1].is_object() ||
        element[1].size() != 1) {
      outcome |= kUnsure;
      ended = true;
      break;
    }
    const Match matched = key.kind == Side::kUnknown ? Match::kMaybe : contains(key, element[0]);
    if (matched == Match::kNo)
      continue;
    const auto [known, first] = followed.emplace(element[1].dump(), 0);
    if (first)
      known->second = verdict(element[1].begin().key(), element[1].begin().value(), exprs, next, depth);
    outcome |= known->second;
    if (matched == Match::kYes) {
      ended = true;
      break;
    }
  }
  if (!inside.empty())
    m_insideSets.erase(inside);
  return ended ? outcome : outcome | kNext; // no element matched: the rule ends here
}

NftPacketWalk::Match NftPacketWalk::match(const json &body) const {
  if (!body.is_object() || !body.contains("left") || !body.contains("right"))
    return Match::kMaybe;
  const Side left = side(body["left"]);
  if (left.kind == Side::kOtherProtocol)
    return Match::kNo; // the rule matches only packets with that header
  if (left.kind == Side::kUnknown)
    return Match::kMaybe;
  const std::string op = body.contains("op") && body["op"].is_string() ? body["op"].get<std::string>() : "==";
  const json &right = body["right"];
  if (op == "==" || op == "in")
    return contains(left, right);
  if (op == "!=") {
    const Match inside = contains(left, right);
    return inside == Match::kMaybe ? inside : inside == Match::kYes ? Match::kNo : Match::kYes;
  }
  if (left.kind == Side::kKnown && left.value.is_number() && right.is_number()) {
    const double a = left.value.get<double>(), b = right.get<double>();
    const bool holds = op == "<" ? a < b : op == ">" ? a > b : op == "<=" ? a <= b : op == ">=" ? a >= b : false;
    if (op == "<" || op == ">" || op == "<=" || op == ">=")
      return holds ? Match::kYes : Match::kNo;
  }
  return Match::kMaybe;
}

NftPacketWalk::Side NftPacketWalk::side(const json &left) const {
  Side result;
  auto known = [&](const json &value) {
    result.kind = Side::kKnown;
    result.value = value;
    return result;
  };
  auto knownPort = [&](long port) { return port > 0 ? known(port) : result; };
  if (!left.is_object() || left.size() != 1)
    return result;
  const std::string kind = left.begin().key();
  const json &body = left.begin().value();
  if (!body.is_object())
    return result;
  const auto text = [&](const char *name) {
    return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : std::string();
  };
  if (kind == "payload") {
    const std::string header = text("protocol"), field = text("field");
    // An ARP packet carries no IP header, nor any above it; an IP packet no ARP header.
    const bool arp = m_packet.protocol == "arp";
    if (header == "arp" || (arp && (header == "ip" || header == "th" || header == "tcp" || header == "udp" ||
                                    kOtherHeaders.count(header)))) {
      if (header != "arp" || !arp)
        result.kind = Side::kOtherProtocol;
      return result;
    }
    if (header == "tcp" || header == "udp") {
      if (header != m_packet.protocol) {
        result.kind = Side::kOtherProtocol;
        return result;
      }
    }
    if (header == "tcp" || header == "udp" || header == "th")
      return field == "dport" ? knownPort(m_packet.port) : field == "sport" ? knownPort(m_packet.sourcePort) : result;
    if (header == "ip") {
      if (field == (m_packet.reply ? "saddr" : "daddr") && !m_packet.ours.empty())
        result.kind = Side::kOurAddress;
      return field == "protocol" ? known(m_packet.protocol) : field == "version" ? known(4) : result;
    }
    if (kOtherHeaders.count(header))
      result.kind = Side::kOtherProtocol;
    return result;
  }
  if (kind == "meta") {
    const std::string key = text("key");
    const bool arp = m_packet.protocol == "arp";
    if (key == "l4proto")
      return arp ? result : known(m_packet.protocol);
    // The family of the hook: ipv4 in ip and inet tables, netdev, bridge or arp elsewhere.
    if (key == "nfproto")
      return !arp && (m_table.family == "ip" || m_table.family == "inet") ? known("ipv4") : result;
    if (key == "protocol")
      return known(arp ? "arp" : "ip");
    if (key == "pkttype")
      return m_packet.type.empty() ? result : known(m_packet.type);
    // The interface the peer's packet comes in on, or the reply goes out on, is not loopback.
    if (m_packet.reply ? key == "oifname" || key == "oif" : key == "iifname" || key == "iif")
      result.kind = Side::kNotLoopback;
    return result;
  }
  if (kind == "ct") {
    const std::string key = text("key");
    if (body.contains("dir"))
      return result;
    if (key == "state")
      return m_packet.state.empty() ? result : known(m_packet.state);
    // A connection's first packet is its original direction. Later TCP packets go the way the
    // peer's connection to the port goes; a datagram to or from the port may belong to a flow
    // that either side began (an answer to a broadcast begins one), so its direction is not known.
    if (key == "direction" && m_packet.state == "new")
      return known("original");
    if (key == "direction" && m_packet.state == "established" && m_packet.protocol == "tcp")
      return known(m_packet.reply && !m_packet.original ? "reply" : "original");
  }
  return result;
}

// Whether the packet's value is in what the right side of a match or a map's key names.
NftPacketWalk::Match NftPacketWalk::contains(const Side &left, const json &right) const {
  if (m_budget.spent())
    return Match::kMaybe;
  if (const json *elements = namedSet(right)) {
    const std::string name = right.get<std::string>();
    if (!m_insideSets.insert(name).second)
      return Match::kMaybe; // a set that names itself
    const Match inside = contains(left, *elements);
    m_insideSets.erase(name);
    return inside;
  }
  if (right.is_string() && right.get<std::string>().rfind('@', 0) == 0)
    return Match::kMaybe; // a set that packets fill, or one not listed
  if (right.is_array()) {
    bool maybe = false;
    for (const json &element : right) {
      const Match one = contains(left, element);
      if (one == Match::kYes)
        return one;
      maybe = maybe || one == Match::kMaybe;
    }
    return maybe ? Match::kMaybe : Match::kNo;
  }
  if (left.kind == Side::kOurAddress && right.is_object() && (right.contains("prefix") || right.contains("range")))
    return ourAddressIn(right);
  if (right.is_object()) {
    if (right.contains("set"))
      return contains(left, right["set"]);
    if (right.contains("elem") && right["elem"].is_object() && right["elem"].contains("val"))
      return contains(left, right["elem"]["val"]);
    if (right.contains("range") && right["range"].is_array() && right["range"].size() == 2 &&
        left.kind == Side::kKnown && left.value.is_number() && right["range"][0].is_number() &&
        right["range"][1].is_number()) {
      const double value = left.value.get<double>();
      return value >= right["range"][0].get<double>() && value <= right["range"][1].get<double>() ? Match::kYes
                                                                                                  : Match::kNo;
    }
    return Match::kMaybe; // an address prefix, a concatenation, ...
  }
  return equals(left, right);
}

NftPacketWalk::Match NftPacketWalk::equals(const Side &left, const json &atom) const {
  if (left.kind == Side::kNotLoopback)
    return atom == "lo" || atom == 1 ? Match::kNo : Match::kMaybe;
  if (left.kind == Side::kOurAddress)
    return ourAddressIn(atom);
  if (left.kind != Side::kKnown)
    return Match::kMaybe;
  if (left.value.is_number() != atom.is_number()) {
    const json a = protocolNumber(left.value), b = protocolNumber(atom);
    return a.is_number() && b.is_number() ? (a == b ? Match::kYes : Match::kNo) : Match::kMaybe;
  }
  if (left.value.is_number())
    return left.value.get<double>() == atom.get<double>() ? Match::kYes : Match::kNo;
  return left.value == atom ? Match::kYes : Match::kNo;
}

// Whether this machine's address in the packet is the address, or in the prefix or range, that
// right names.
NftPacketWalk::Match NftPacketWalk::ourAddressIn(const json &right) const {
  uint32_t low = 0, high = 0;
  if (right.is_string()) {
    if (!address(right, low))
      return Match::kMaybe;
    high = low;
  } else if (right.is_object() && right.contains("prefix") && right["prefix"].is_object()) {
    const json &prefix = right["prefix"];
    if (!prefix.contains("addr") || !address(prefix["addr"], low) || !prefix.contains("len") ||
        !prefix["len"].is_number_integer() || prefix["len"].get<long>() < 0 || prefix["len"].get<long>() > 32)
      return Match::kMaybe;
    const long length = prefix["len"].get<long>();
    const uint32_t mask = length == 0 ? 0 : ~uint32_t(0) << (32 - length);
    low &= mask;
    high = low | ~mask;
  } else if (right.is_object() && right.contains("range") && right["range"].is_array() && right["range"].size() == 2) {
    if (!address(right["range"][0], low) || !address(right["range"][1], high))
      return Match::kMaybe;
  } else {
    return Match::kMaybe;
  }
  bool inside = true, outside = true;
  for (const auto &[first, last] : m_packet.ours) {
    inside = inside && first >= low && last <= high;
    outside = outside && (last < low || first > high);
  }
  return inside ? Match::kYes : outside ? Match::kNo : Match::kMaybe;
}

// The elements of the table's set or map that "@name" names; null when it names none whose
// elements hold for the next packet.
const json *NftPacketWalk::namedSet(const json &reference) const {
  if (!reference.is_string())
    return nullptr;
  const std::string text = reference.get<std::string>();
  if (text.size() < 2 || text[0] != '@')
    return nullptr;
  const auto found = m_table.sets.find(text.substr(1));
  return found == m_table.sets.end() || found->second.is_null() ? nullptr : &found->second;
}

} // namespace win32
