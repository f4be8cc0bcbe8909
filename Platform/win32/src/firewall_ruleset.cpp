#include "firewall_ruleset.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace win32 {

namespace {

struct Chain {
  bool inputHook = false;
  bool dropPolicy = false;
  bool dropsSome = false;           // a rule drops or rejects what it matches
  bool dropsAll = false;            // a rule drops or rejects with no condition
  std::vector<std::string> targets; // chains it jumps or goes to
};

struct Table {
  std::string name; // "<family> <name>"
  std::map<std::string, Chain> chains;
};

std::string trimmed(const std::string &line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The words of a rule without its comment, stripped of the punctuation of sets and maps.
std::vector<std::string> words(const std::string &rule) {
  std::string text = rule;
  const size_t comment = text.find("comment \"");
  if (comment != std::string::npos)
    text.erase(comment);
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) {
    const size_t first = word.find_first_not_of("{},:;");
    const size_t last = word.find_last_not_of("{},:;");
    if (first != std::string::npos)
      result.push_back(word.substr(first, last - first + 1));
  }
  return result;
}

bool refusal(const std::string &word) { return word == "drop" || word == "reject"; }

void readRule(const std::string &rule, Chain &chain) {
  const std::vector<std::string> ruleWords = words(rule);
  bool refuses = false;
  for (size_t i = 0; i < ruleWords.size(); ++i) {
    refuses = refuses || refusal(ruleWords[i]);
    if ((ruleWords[i] == "jump" || ruleWords[i] == "goto") && i + 1 < ruleWords.size())
      chain.targets.push_back(ruleWords[i + 1]);
  }
  if (!refuses)
    return;
  chain.dropsSome = true;
  // Only counting and logging may come before the verdict of a rule that matches everything.
  const std::string &first = ruleWords.front();
  chain.dropsAll = chain.dropsAll || refusal(first) || first == "counter" || first == "log";
}

void readChainHead(const std::string &line, Chain &chain) {
  if (line.rfind("type ", 0) != 0)
    return;
  chain.inputHook = line.find(" hook input ") != std::string::npos;
  chain.dropPolicy = line.find("policy drop;") != std::string::npos;
}

std::vector<Table> parse(const std::string &text) {
  std::vector<Table> tables;
  std::istringstream stream(text);
  int depth = 0;
  Chain *chain = nullptr;
  std::string rule; // a rule whose set goes on over further lines
  for (std::string raw; std::getline(stream, raw);) {
    const std::string line = trimmed(raw);
    const int opened = int(std::count(line.begin(), line.end(), '{'));
    const int closed = int(std::count(line.begin(), line.end(), '}'));
    if (depth > 2 && chain) {
      rule += " " + line;
      depth += opened - closed;
      if (depth == 2)
        readRule(rule, *chain);
      continue;
    }
    if (depth == 0 && line.rfind("table ", 0) == 0) {
      std::istringstream head(line.substr(6));
      std::string family, name;
      head >> family >> name;
      tables.push_back({family + " " + name, {}});
    } else if (depth == 1 && !tables.empty() && line.rfind("chain ", 0) == 0) {
      std::istringstream head(line.substr(6));
      std::string name;
      head >> name;
      chain = &tables.back().chains[name];
    } else if (depth == 2 && chain && !line.empty() && line != "}") {
      if (line.rfind("type ", 0) == 0)
        readChainHead(line, *chain);
      else if (opened > closed)
        rule = line;
      else
        readRule(line, *chain);
    }
    depth += opened - closed;
    if (depth < 2)
      chain = nullptr;
  }
  return tables;
}

// Follows the chain's jumps and gotos within its table, each chain once.
void reach(const Table &table, const std::string &name, std::set<std::string> &seen, bool &some, bool &all) {
  if (!seen.insert(name).second)
    return;
  const auto found = table.chains.find(name);
  if (found == table.chains.end())
    return;
  some = some || found->second.dropsSome;
  all = all || found->second.dropsAll;
  for (const auto &target : found->second.targets)
    reach(table, target, seen, some, all);
}

} // namespace

NftRuleset::NftRuleset(const std::string &text, const std::string &ignoredTable) {
  for (const Table &table : parse(text)) {
    const std::string family = table.name.substr(0, table.name.find(' '));
    if (table.name == ignoredTable || (family != "inet" && family != "ip" && family != "ip6"))
      continue;
    for (const auto &[name, chain] : table.chains) {
      if (!chain.inputHook)
        continue;
      std::set<std::string> seen;
      bool some = false, all = chain.dropPolicy;
      reach(table, name, seen, some, all);
      m_guarding = m_guarding || some || all;
      if (all && m_refusingChain.empty())
        m_refusingChain = table.name + " " + name;
    }
  }
}

} // namespace win32
