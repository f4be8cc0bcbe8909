#include "firewall_nftables.h"

#include "firewall_purpose.h"
#include "firewall_record.h"
#include "firewall_ruleset.h"
#include "win32_process.h"

#include <sstream>
#include <unistd.h>
#include <vector>

namespace win32::nftables {

namespace {

const char kTable[] = "inet marvane_firewall";

std::string program() {
  const char *configured = getenv("MARVANE_NFT");
  return configured && *configured == '/' ? configured : "/usr/sbin/nft";
}

// Runs nft with the arguments and the script on standard input; false when it cannot run or fails.
bool run(const std::vector<std::string> &args, const std::string &script = std::string(),
         std::string *output = nullptr) {
  std::vector<std::string> argv = {program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, 10000, script, output) == 0;
}

// The other tables' input chains; an unreadable ruleset reads as an empty one.
NftRuleset ruleset() {
  std::string listing;
  if (!run({"list", "ruleset"}, "", &listing))
    listing.clear();
  return NftRuleset(listing, kTable);
}

// The rules of our chain as "comment -> handle".
std::vector<std::pair<std::string, std::string>> ourRules() {
  std::vector<std::pair<std::string, std::string>> rules;
  std::string listing;
  if (!run({"-a", "list", "chain", "inet", "marvane_firewall", "input"}, "", &listing))
    return rules;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    size_t comment = line.find("comment \"");
    size_t handle = line.rfind("# handle ");
    if (comment == std::string::npos || handle == std::string::npos)
      continue;
    size_t start = comment + 9, end = line.find('"', start);
    if (end == std::string::npos)
      continue;
    rules.emplace_back(line.substr(start, end - start), line.substr(handle + 9));
  }
  return rules;
}

bool inOurTable(const std::string &purpose) {
  for (const auto &rule : ourRules())
    if (rule.first == purpose)
      return true;
  return false;
}

// The rules that open a canonical purpose, each with its comment.
std::vector<std::string> rulesFor(const std::string &purpose) {
  const std::string comment = " comment \"" + purpose + "\"";
  const std::string port = std::to_string(firewallpurpose::kProductPort);
  if (purpose == firewallpurpose::broadcast())
    return {"meta pkttype { broadcast, multicast } udp dport " + port + " accept" + comment};
  long number = 0;
  std::string protocol;
  if (firewallpurpose::portOf(purpose, number, protocol))
    return {protocol + " dport " + std::to_string(number) + " accept" + comment};
  return {"tcp dport " + port + " accept" + comment, "udp dport " + port + " accept" + comment};
}

// Adds the purpose's rules to the table of ours.
HRESULT addRules(const std::string &purpose) {
  if (inOurTable(purpose))
    return S_OK;
  std::string script = std::string("add table ") + kTable + "\n" + "add chain " + kTable +
                       " input { type filter hook input priority filter - 1; policy accept; }\n";
  for (const auto &rule : rulesFor(purpose))
    script += std::string("add rule ") + kTable + " input " + rule + "\n";
  return run({"-f", "-"}, script) ? S_OK : E_FAIL;
}

// A line of the record that names a purpose of our table (the other firewalls' lines begin
// with their name).
bool tableLine(const std::string &line) { return line.rfind("firewalld ", 0) != 0 && line.rfind("ufw ", 0) != 0; }

} // namespace

bool available() { return access(program().c_str(), X_OK) == 0 && run({"list", "tables"}); }

bool guarding() { return ruleset().guarding(); }

std::string refusingChain() { return ruleset().refusingChain(); }

bool present(const std::string &purpose) { return inOurTable(purpose) && refusingChain().empty(); }

HRESULT open(const std::string &purpose) {
  if (!firewallpurpose::canonical(purpose))
    return E_INVALIDARG;
  if (!refusingChain().empty())
    return E_ACCESSDENIED;
  HRESULT hr = addRules(purpose);
  if (SUCCEEDED(hr))
    firewallrecord::add(purpose);
  return hr;
}

HRESULT close(const std::string &purpose) {
  auto rules = ourRules();
  std::string script;
  size_t others = 0;
  for (const auto &rule : rules) {
    if (rule.first == purpose)
      script += std::string("delete rule ") + kTable + " input handle " + rule.second + "\n";
    else
      ++others;
  }
  if (!script.empty() && others == 0)
    script = std::string("delete table ") + kTable + "\n";
  if (!script.empty() && !run({"-f", "-"}, script))
    return E_FAIL;
  firewallrecord::remove(purpose);
  return S_OK;
}

int reopenRecorded(std::vector<std::string> &failed) {
  int opened = 0;
  for (const auto &line : firewallrecord::lines()) {
    if (!tableLine(line))
      continue;
    if (!firewallpurpose::canonical(line) || FAILED(open(line))) {
      failed.push_back(line);
      continue;
    }
    ++opened;
  }
  return opened;
}

} // namespace win32::nftables
