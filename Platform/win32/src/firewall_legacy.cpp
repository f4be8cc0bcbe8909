/*
 * Reads the text that iptables-legacy-save prints into a list of chains and looks for the first
 * one that could stop traffic. ofMachine() gathers the input: it runs the program only when the
 * kernel lists a table, and passes the listed names on as unlisted when the run fails. The
 * constructor parses and sorts the chains, obstacle() picks one, and refusal() puts it into words.
 * Rules are noticed but not interpreted, so even a chain with one accepting rule counts as an
 * obstacle.
 */
#include "firewall_legacy.h"

#include "win32_process.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace win32 {

namespace {

const char kSave[] = "/usr/sbin/iptables-legacy-save";
// The calling thread's own namespace (a thread may have entered another than the process's); the
// process's where the kernel has no thread-self.
const char kTableNames[] = "/proc/thread-self/net/ip_tables_names", kProcessTableNames[] = "/proc/net/ip_tables_names";
// The order matters: rank() uses a hook's position here as the main part of its sort key.
const char *const kHooks[] = {"PREROUTING", "INPUT", "OUTPUT", "POSTROUTING", "FORWARD"};

// Where the chain stands in the order the machine's packets meet them: the hooks in and out, each
// hook's tables by their priorities, then forwarding, then the chains of the administrator's own.
int rank(const std::string &table, const std::string &chain) {
  static const char *const kTables[] = {"raw", "mangle", "nat", "filter", "security"};
  // A name that is not found gets the index one past the end. The filter table's INPUT gives 1 *
  // 10 + 3 = 13, and a chain of the administrator's own in filter gives 5 * 10 + 3 = 53, behind
  // all the hooks.
  const auto hook = std::find(std::begin(kHooks), std::end(kHooks), chain) - std::begin(kHooks);
  auto priority = std::find(std::begin(kTables), std::end(kTables), table) - std::begin(kTables);
  // The nat table's INPUT becomes 10 + 5 = 15, just after the security table's 14. The priority
  // never exceeds 5, so the factor of 10 keeps the hooks apart.
  if (table == "nat" && (chain == "INPUT" || chain == "POSTROUTING"))
    priority = std::size(kTables); // source NAT comes after the filters
  return int(hook * 10 + priority);
}

// "input" for the built-in chain INPUT; empty for a chain of the administrator's own.
std::string hookOf(const std::string &chain) {
  if (std::find(std::begin(kHooks), std::end(kHooks), chain) == std::end(kHooks))
    return std::string();
  std::string hook = chain;
  std::transform(hook.begin(), hook.end(), hook.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return hook;
}

} // namespace

IptablesLegacyTables IptablesLegacyTables::ofMachine() {
  std::ifstream names(access("/proc/thread-self", F_OK) == 0 ? kTableNames : kProcessTableNames);
  std::vector<std::string> tables;
  for (std::string name; std::getline(names, name);)
    if (!name.empty())
      tables.push_back(name);
  if (tables.empty())
    return IptablesLegacyTables(std::string());
  std::string saved;
  // The listed names go along with the empty text, so that obstacle() reports tables that cannot
  // be read instead of finding no chains and letting the traffic count as free.
  if (runProgram({kSave}, 10000, std::string(), &saved) != 0)
    return IptablesLegacyTables(std::string(), tables);
  return IptablesLegacyTables(saved);
}

IptablesLegacyTables::IptablesLegacyTables(const std::string &saved, const std::vector<std::string> &unlisted)
    : m_unlisted(unlisted) {
  std::istringstream lines(saved);
  std::string table;
  // "*filter" sets the table for the lines after it, ":INPUT DROP [0:0]" makes a chain with the
  // policy DROP and leaves the counters unread, and "-A INPUT -j ACCEPT" marks that chain as
  // holding rules.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind('*', 0) == 0) {
      table = line.substr(1);
    } else if (line.rfind(':', 0) == 0) {
      std::istringstream words(line.substr(1));
      Chain chain;
      chain.table = table;
      words >> chain.name >> chain.policy;
      m_chains.push_back(chain);
    } else if (line.rfind("-A ", 0) == 0) {
      std::istringstream words(line.substr(3));
      std::string name;
      words >> name;
      const auto found = std::find_if(m_chains.begin(), m_chains.end(),
                                      [&](const Chain &chain) { return chain.table == table && chain.name == name; });
      // A rule whose chain had no ":" line is not lost: it makes an entry of its own with the
      // policy "-".
      if (found != m_chains.end())
        found->rules = true;
      else
        m_chains.push_back({table, name, "-", true});
    } else if (!line.empty() && line[0] != '#' && line != "COMMIT") {
      m_unlisted.push_back(table.empty() ? "?" : table); // a line of a form not known here
    }
  }
  // Stable, so that chains of equal rank, such as two of the administrator's own in one table,
  // stay in the order they were printed.
  std::stable_sort(m_chains.begin(), m_chains.end(),
                   [](const Chain &a, const Chain &b) { return rank(a.table, a.name) < rank(b.table, b.name); });
}

std::optional<NftObstacle> IptablesLegacyTables::obstacle() const {
  // Unread tables come before any chain, since they might hold anything. The empty table name in
  // the result tells refusal() that there is no chain to name.
  if (!m_unlisted.empty()) {
    std::string tables;
    for (const std::string &table : m_unlisted)
      tables += (tables.empty() ? "" : ", ") + table;
    return NftObstacle{"", "", "", "the tables of iptables' legacy backend (" + tables + ") cannot be read"};
  }
  for (const Chain &chain : m_chains) {
    // The policy "-" refuses nothing by itself, so an administrator's own chain matters only when
    // it holds rules. INPUT with the policy DROP is an obstacle even without any.
    const bool refusing = chain.policy != "ACCEPT" && chain.policy != "-";
    if (chain.rules || refusing)
      return NftObstacle{chain.table, hookOf(chain.name), chain.name,
                         chain.rules ? "holds rules" : "has the policy " + chain.policy};
  }
  return std::nullopt;
}

std::string IptablesLegacyTables::refusal(const std::string &traffic) const {
  const auto found = obstacle();
  if (!found)
    return std::string();
  if (found->table.empty())
    return found->why + ", so it is not sure that " + traffic + " passes";
  // The hook's word is left out for an administrator's own chain, for which hookOf() gave an empty
  // text.
  return "the " + (found->hook.empty() ? std::string() : found->hook + " ") + "chain \"" + found->chain +
         "\" of the iptables-legacy table \"" + found->table + "\" " + found->why +
         ", and iptables' legacy backend is not read here: an administrator must move its rules to nftables "
         "(iptables-nft) for " +
         traffic;
}

} // namespace win32
