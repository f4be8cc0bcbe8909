#include "firewall_ruleset.h"

#include <algorithm>
#include <set>

namespace win32 {

using nlohmann::json;

namespace {

std::string text(const json &object, const char *name) {
  return object.contains(name) && object[name].is_string() ? object[name].get<std::string>() : std::string();
}

bool inList(const json &list, const char *word) {
  return list.is_array() && std::find(list.begin(), list.end(), word) != list.end();
}

// Whether a named set's elements change as packets pass (filled by rules, or timing out).
bool filledByPackets(const json &set) {
  return set.contains("flags") && (inList(set["flags"], "dynamic") || inList(set["flags"], "timeout") ||
                                   set["flags"] == "dynamic" || set["flags"] == "timeout");
}

NftTable *tableOf(std::vector<NftTable> &tables, const json &object) {
  const std::string family = text(object, "family"), name = text(object, "table");
  for (NftTable &table : tables)
    if (table.family == family && table.name == name)
      return &table;
  return nullptr;
}

void readEntry(const json &entry, std::vector<NftTable> &tables) {
  if (!entry.is_object() || entry.size() != 1)
    return;
  const std::string kind = entry.begin().key();
  const json &body = entry.begin().value();
  if (!body.is_object())
    return;
  if (kind == "table") {
    tables.push_back({text(body, "family"), text(body, "name"), {}, {}, {}});
    return;
  }
  NftTable *table = tableOf(tables, body);
  if (!table)
    return;
  const std::string name = text(body, kind == "rule" ? "chain" : "name");
  if (kind == "chain") {
    table->order.push_back(name);
    NftChain &chain = table->chains[name];
    chain.hook = text(body, "hook");
    chain.policy = text(body, "policy");
  } else if (kind == "rule" && table->chains.count(name)) {
    table->chains[name].rules.push_back(body.contains("expr") ? body["expr"] : json::array());
  } else if (kind == "set" || kind == "map") {
    table->sets[name] = filledByPackets(body) ? json() : body.contains("elem") ? body["elem"] : json::array();
  }
}

// Whether the rules, or the chains and maps they name, hold a drop or a reject.
bool refuses(const NftTable &table, const json &value, std::set<std::string> &seen) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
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

// What the chain does with the packets, each packet's outcomes given.
std::string why(const std::vector<unsigned> &outcomes) {
  const auto all = [&](auto test) { return std::all_of(outcomes.begin(), outcomes.end(), test); };
  const auto any = [&](auto test) { return std::any_of(outcomes.begin(), outcomes.end(), test); };
  if (any([](unsigned one) { return (one & NftPacketWalk::kUnsure) != 0; }))
    return "does with it what cannot be read here";
  if (all([](unsigned one) { return one == NftPacketWalk::kDrop; }))
    return "drops or rejects it";
  if (any([](unsigned one) { return one == NftPacketWalk::kDrop; }))
    return "drops or rejects some of it";
  return "may drop or reject it";
}

} // namespace

NftRuleset::NftRuleset(const std::string &listing, const std::string &ignoredTable) {
  const json document = json::parse(listing, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("nftables") ||
      !document["nftables"].is_array())
    return;
  m_readable = true;
  std::vector<NftTable> tables;
  for (const json &entry : document["nftables"])
    readEntry(entry, tables);
  for (NftTable &table : tables)
    if (table.family + " " + table.name != ignoredTable)
      m_tables.push_back(std::move(table));
}

bool NftRuleset::refusesSomething() const {
  for (const NftTable &table : m_tables) {
    if (table.family != "inet" && table.family != "ip" && table.family != "ip6")
      continue;
    for (const auto &[name, chain] : table.chains) {
      if (chain.hook != "input")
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
    return NftObstacle{"", "", "the nftables ruleset could not be read"};
  for (const NftTable &table : m_tables) {
    if (table.family != "inet" && table.family != "ip")
      continue;
    for (const std::string &name : table.order) {
      const NftChain &chain = table.chains.at(name);
      if (chain.hook != "input")
        continue;
      std::vector<unsigned> outcomes;
      for (const NftPacket &packet : packets)
        outcomes.push_back(NftPacketWalk(table, packet).baseChain(chain));
      if (std::any_of(outcomes.begin(), outcomes.end(), [](unsigned one) { return one != NftPacketWalk::kAccept; }))
        return NftObstacle{table.family + " " + table.name, name, why(outcomes)};
    }
  }
  return std::nullopt;
}

} // namespace win32
