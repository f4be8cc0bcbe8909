#include "firewall_ruleset.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace win32 {

using nlohmann::json;

namespace {

// The hooks in the order a peer's packet passes them, then those this machine's reply passes.
const char *const kHooks[] = {"ingress", "prerouting", "input", "output", "postrouting", "egress"};
const int kFirstReplyHook = 3;
const long kConntrackPriority = -200; // chains at or below it see packets before tracking

std::string text(const json &object, const char *name) {
  return object.contains(name) && object[name].is_string() ? object[name].get<std::string>() : std::string();
}

bool inList(const json &list, const char *word) {
  return list.is_array() && std::find(list.begin(), list.end(), word) != list.end();
}

// Whether a named set's flags say its elements change as packets pass (filled by rules, or timing
// out).
bool filledByPackets(const json &set) {
  return set.contains("flags") && (inList(set["flags"], "dynamic") || inList(set["flags"], "timeout") ||
                                   set["flags"] == "dynamic" || set["flags"] == "timeout");
}

// Whether a table's flags hold dormant, read from the kernel's bits or a list of words. A single
// flag nft (1.0.6) may print as a word it does not hold: such flags are unclear.
bool dormant(const json &table, bool &unclear) {
  unclear = false;
  if (!table.contains("flags"))
    return false;
  const json &flags = table["flags"];
  if (flags.is_number_unsigned() || flags.is_number_integer())
    return (flags.get<long>() & 1) != 0;
  if (flags.is_array() && std::all_of(flags.begin(), flags.end(), [](const json &one) { return one.is_string(); }))
    return std::find(flags.begin(), flags.end(), "dormant") != flags.end();
  unclear = true;
  return false;
}

NftTable *tableOf(std::vector<NftTable> &tables, const json &object) {
  const std::string family = text(object, "family"), name = text(object, "table");
  for (NftTable &table : tables)
    if (table.family == family && table.name == name)
      return &table;
  return nullptr;
}

// A chain's priority as the kernel holds it (a 32-bit number); false when the listing gives another.
bool priorityOf(const json &chain, long &priority) {
  priority = 0;
  if (!chain.contains("prio"))
    return true;
  const json &prio = chain["prio"];
  if (prio.is_number_integer() && !prio.is_number_unsigned()) {
    priority = prio.get<long>();
  } else if (prio.is_number_unsigned() && prio.get<unsigned long>() <= 0x7fffffffUL) {
    priority = long(prio.get<unsigned long>());
  } else {
    return false; // a fraction, a word or an object: not a listing of nft's
  }
  return priority >= -0x80000000L && priority <= 0x7fffffffL;
}

// Reads an entry of the listing into tables; false when it holds what nft never lists.
bool readEntry(const json &entry, std::vector<NftTable> &tables) {
  if (!entry.is_object() || entry.size() != 1)
    return true;
  const std::string kind = entry.begin().key();
  const json &body = entry.begin().value();
  if (!body.is_object())
    return true;
  if (kind == "table") {
    NftTable table;
    table.family = text(body, "family");
    table.name = text(body, "name");
    table.dormant = dormant(body, table.flagsUnclear);
    tables.push_back(std::move(table));
    return true;
  }
  NftTable *table = tableOf(tables, body);
  if (!table)
    return true;
  const std::string name = text(body, kind == "rule" ? "chain" : "name");
  if (kind == "chain") {
    table->order.push_back(name);
    NftChain &chain = table->chains[name];
    chain.type = text(body, "type");
    chain.hook = text(body, "hook");
    chain.policy = text(body, "policy");
    if (!priorityOf(body, chain.priority))
      return false;
  } else if (kind == "rule" && table->chains.count(name)) {
    table->chains[name].rules.push_back(body.contains("expr") ? body["expr"] : json::array());
  } else if (kind == "set" || kind == "map") {
    table->sets[name] = filledByPackets(body) ? json() : body.contains("elem") ? body["elem"] : json::array();
  }
  return true;
}

// Marks the sets and maps that the rules' statements add to, update or delete from (and the sets of
// meters) as filled by packets.
void markFilled(NftTable &table, const json &value) {
  if (value.is_array()) {
    for (const json &item : value)
      markFilled(table, item);
    return;
  }
  if (!value.is_object())
    return;
  for (auto item = value.begin(); item != value.end(); ++item) {
    const json &body = item.value();
    const bool statement = (item.key() == "set" || item.key() == "map") && body.is_object() && body.contains("op");
    const std::string named = statement ? text(body, item.key().c_str()) : std::string();
    if (named.size() > 1 && named[0] == '@')
      table.sets[named.substr(1)] = json();
    if (item.key() == "meter" && body.is_object() && !text(body, "name").empty())
      table.sets[text(body, "name")] = json();
    markFilled(table, body);
  }
}

// Whether an anonymous chain, which the listing gives as its text alone, drops or rejects.
bool anonymousRefuses(const std::string &rule) {
  return (rule.rfind("jump {", 0) == 0 || rule.rfind("goto {", 0) == 0) &&
         (rule.find("drop") != std::string::npos || rule.find("reject") != std::string::npos);
}

// Whether the rules, or the chains and maps they name, hold a drop or a reject.
bool refuses(const NftTable &table, const json &value, std::set<std::string> &seen) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    if (anonymousRefuses(name))
      return true;
    const auto set = name.rfind('@', 0) == 0 ? table.sets.find(name.substr(1)) : table.sets.end();
    return set != table.sets.end() && seen.insert("@" + set->first).second && refuses(table, set->second, seen);
  }
  if (value.is_array()) {
    for (const json &item : value)
      if (refuses(table, item, seen))
        return true;
    return false;
  }
  if (!value.is_object())
    return false;
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (item.key() == "drop" || item.key() == "reject")
      return true;
    if (item.key() == "xt" && item.value().is_object() && text(item.value(), "type") == "target" &&
        (text(item.value(), "name") == "DROP" || text(item.value(), "name") == "REJECT"))
      return true;
    if ((item.key() == "jump" || item.key() == "goto") && item.value().is_object()) {
      const std::string target = text(item.value(), "target");
      const auto chain = table.chains.find(target);
      if (chain != table.chains.end() && seen.insert(target).second) {
        for (const json &exprs : chain->second.rules)
          if (refuses(table, exprs, seen))
            return true;
      }
    }
    if (refuses(table, item.value(), seen))
      return true;
  }
  return false;
}

// What the chain does with the packets, each packet's outcomes given, and the statement that the
// walk could not follow, if it named one.
std::string why(const std::vector<unsigned> &outcomes, const std::string &statement) {
  const auto all = [&](auto test) { return std::all_of(outcomes.begin(), outcomes.end(), test); };
  const auto any = [&](auto test) { return std::any_of(outcomes.begin(), outcomes.end(), test); };
  if (any([](unsigned one) { return (one & NftPacketWalk::kUnsure) != 0; }))
    return "does with it what cannot be read here" +
           (statement.empty() ? std::string() : " (the statement \"" + statement + "\")");
  if (all([](unsigned one) { return one == NftPacketWalk::kDrop; }))
    return "drops or rejects it";
  if (any([](unsigned one) { return one == NftPacketWalk::kDrop; }))
    return "drops or rejects some of it";
  return "may drop or reject it";
}

int hookOrder(const std::string &hook) {
  for (int i = 0; i < int(std::size(kHooks)); ++i)
    if (hook == kHooks[i])
      return i;
  return -1;
}

// Whether a table of the family has chains on the hook that the packet (IPv4, or ARP) passes. The
// bridge family's chains see the frames where an address of the machine sits on a bridge.
bool familyPasses(const std::string &family, const std::string &hook, const NftPacket &packet, bool bridged) {
  const bool arp = packet.protocol == "arp";
  if (family == "netdev")
    return hook == "ingress" || hook == "egress";
  if (family == "bridge")
    return bridged && hook != "ingress" && hook != "egress";
  if (family == "arp")
    return arp && (hook == "input" || hook == "output");
  if (arp)
    return false;
  if (family == "inet")
    return hook != "egress";
  return family == "ip" && hook != "ingress" && hook != "egress";
}

// Where a base chain runs among the hook's others: nat chains all run inside network address
// translation's own hook, after connection tracking, whatever priority they were given.
long runsAt(const NftChain &chain) {
  if (chain.type == "nat")
    return chain.hook == "prerouting" || chain.hook == "output" ? -100 : 100;
  return chain.priority;
}

// Whether the chain sees packets before connection tracking has looked at them.
bool beforeTracking(const NftChain &chain) {
  return chain.hook == "ingress" || chain.hook == "egress" ||
         ((chain.hook == "prerouting" || chain.hook == "output") && runsAt(chain) <= kConntrackPriority);
}

} // namespace

NftRuleset::NftRuleset(const std::string &listing, const std::string &ignoredTable) {
  const json document = json::parse(listing, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("nftables") ||
      !document["nftables"].is_array())
    return;
  std::vector<NftTable> tables;
  for (const json &entry : document["nftables"])
    if (!readEntry(entry, tables))
      return;
  m_readable = true;
  for (NftTable &table : tables) {
    if (table.family + " " + table.name == ignoredTable)
      continue;
    for (const auto &[name, chain] : table.chains)
      markFilled(table, json(chain.rules));
    m_tables.push_back(std::move(table));
  }
}

std::vector<std::string> NftRuleset::unclearFlags() const {
  std::vector<std::string> tables;
  for (const NftTable &table : m_tables)
    if (table.flagsUnclear)
      tables.push_back(table.family + " " + table.name);
  return tables;
}

void NftRuleset::settleFlags(const std::string &name, const std::string &listing) {
  for (NftTable &table : m_tables) {
    if (!table.flagsUnclear || table.family + " " + table.name != name)
      continue;
    // The table's own flags are its first line inside its braces, indented once: "\tflags a, b".
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line) && line.rfind("table ", 0) != 0) {
    }
    if (std::getline(lines, line) && line.rfind("\tflags ", 0) == 0) {
      std::istringstream words(line.substr(7));
      for (std::string word; std::getline(words, word, ',');) {
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        table.dormant = table.dormant || word == "dormant";
      }
    }
    table.flagsUnclear = false;
  }
}

bool NftRuleset::refusesSomething() const {
  for (const NftTable &table : m_tables) {
    if (table.dormant)
      continue;
    if (table.family != "inet" && table.family != "ip" && table.family != "ip6" && table.family != "netdev" &&
        table.family != "arp" && (table.family != "bridge" || !m_bridged))
      continue;
    for (const auto &[name, chain] : table.chains) {
      if (chain.hook != "input" && chain.hook != "prerouting" && chain.hook != "ingress")
        continue;
      std::set<std::string> seen = {name};
      if (chain.policy == "drop" || refuses(table, json(chain.rules), seen))
        return true;
    }
  }
  return false;
}

std::optional<NftObstacle> NftRuleset::obstacle(const std::vector<NftPacket> &packets) const {
  if (!m_readable)
    return NftObstacle{"", "", "", "the nftables ruleset could not be read"};
  struct Hooked {
    const NftTable *table;
    const std::string *name;
    const NftChain *chain;
    int order;
  };
  std::vector<Hooked> chains;
  for (const NftTable &table : m_tables)
    for (const std::string &name : table.order) {
      if (table.dormant)
        break;
      const NftChain &chain = table.chains.at(name);
      const int order = hookOrder(chain.hook);
      if (order >= 0)
        chains.push_back({&table, &name, &chain, order});
    }
  std::stable_sort(chains.begin(), chains.end(), [](const Hooked &a, const Hooked &b) {
    return a.order != b.order ? a.order < b.order : runsAt(*a.chain) < runsAt(*b.chain);
  });

  // Each packet's possible connection states as it goes; notrack adds untracked.
  std::vector<std::vector<std::string>> states;
  for (const NftPacket &packet : packets)
    states.push_back({packet.state});
  const auto addState = [&](size_t i, const std::string &state) {
    if (std::find(states[i].begin(), states[i].end(), state) == states[i].end())
      states[i].push_back(state);
  };
  NftBudget budget;
  // Answers that an output chain leaves untracked are never seen by connection tracking: to it the
  // peer's later packets of a TCP connection, which answer nothing it saw, are invalid, and its
  // later datagrams still begin a flow.
  for (const Hooked &hooked : chains) {
    if (hooked.chain->hook != "output" || !beforeTracking(*hooked.chain))
      continue;
    for (const NftPacket &answer : packets) {
      if (!answer.reply)
        continue;
      NftPacket packet = answer;
      packet.state.clear();
      NftPacketWalk walk(*hooked.table, packet, budget);
      walk.baseChain(*hooked.chain);
      if (!walk.reachedNotrack())
        continue;
      for (size_t i = 0; i < packets.size(); ++i)
        if (!packets[i].reply && packets[i].protocol == answer.protocol && packets[i].state == "established")
          addState(i, answer.protocol == "tcp" ? "invalid" : "new");
    }
  }

  bool untracked = false, repliesMarked = false;
  for (const Hooked &hooked : chains) {
    const bool replies = hooked.order >= kFirstReplyHook;
    if (replies && untracked && !repliesMarked) {
      // Without the peer's packets tracked, what the kernel makes of the replies is not known here.
      for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].reply)
          states[i].push_back(std::string());
      repliesMarked = true;
    }
    // The bridge's chains see the frames before the IP layer's connection tracking.
    const bool early = beforeTracking(*hooked.chain) || hooked.table->family == "bridge",
               nat = hooked.chain->type == "nat";
    std::vector<unsigned> outcomes;
    std::string statement;
    for (size_t i = 0; i < packets.size(); ++i) {
      if (packets[i].reply != replies || !familyPasses(hooked.table->family, hooked.chain->hook, packets[i], m_bridged))
        continue;
      unsigned outcome = 0;
      bool notrack = false;
      for (const std::string &state : early ? std::vector<std::string>{std::string()} : states[i]) {
        // A nat chain sees only a connection's first packet (or a flow's first datagram); never
        // the later ones, the answers to them, nor what is not tracked.
        if (nat && !state.empty() && state != "new")
          continue;
        NftPacket packet = packets[i];
        packet.state = state;
        NftPacketWalk walk(*hooked.table, packet, budget);
        outcome |= walk.baseChain(*hooked.chain);
        notrack = notrack || walk.reachedNotrack();
        if (statement.empty())
          statement = walk.unsureStatement();
      }
      if (notrack && early && (hooked.chain->hook == "prerouting" || hooked.chain->hook == "output") &&
          std::find(states[i].begin(), states[i].end(), "untracked") == states[i].end()) {
        states[i].push_back("untracked");
        untracked = untracked || !packets[i].reply;
      }
      outcomes.push_back(outcome == 0 ? NftPacketWalk::kAccept : outcome);
    }
    if (std::any_of(outcomes.begin(), outcomes.end(), [](unsigned one) { return one != NftPacketWalk::kAccept; }))
      return NftObstacle{hooked.table->family + " " + hooked.table->name, hooked.chain->hook, *hooked.name,
                         why(outcomes, statement)};
  }
  return std::nullopt;
}

} // namespace win32
