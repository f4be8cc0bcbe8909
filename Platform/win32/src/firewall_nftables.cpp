#include "firewall_nftables.h"

#include "win32_firewall.h"
#include "win32_process.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace win32::nftables {

namespace {

const char kTable[] = "inet marvane_firewall";
const int kProductPort = 7550;
const size_t kLongestComment = 120;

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

// The rules of our chain as "comment -> handles".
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

std::string protocolName(int protocol) { return protocol == NET_FW_IP_PROTOCOL_UDP ? "udp" : "tcp"; }

// The rules that open a purpose, each with its comment.
std::vector<std::string> rulesFor(const std::string &purpose) {
  const std::string comment = " comment \"" + purpose + "\"";
  const std::string port = std::to_string(kProductPort);
  if (purpose == broadcastPurpose())
    return {"meta pkttype { broadcast, multicast } udp dport " + port + " accept" + comment};
  if (purpose.rfind("port ", 0) == 0) {
    std::istringstream words(purpose.substr(5));
    long number = 0;
    std::string protocol;
    words >> number >> protocol;
    return {protocol + " dport " + std::to_string(number) + " accept" + comment};
  }
  return {"tcp dport " + port + " accept" + comment, "udp dport " + port + " accept" + comment};
}

} // namespace

bool selected() {
  const char *backend = getenv("MARVANE_FIREWALL_BACKEND");
  return backend && std::strcmp(backend, "nftables") == 0;
}

bool available() { return access(program().c_str(), X_OK) == 0 && run({"list", "tables"}); }

bool guarding() {
  std::string ruleset;
  if (!run({"list", "ruleset"}, "", &ruleset))
    return false;
  std::istringstream lines(ruleset);
  bool inOurTable = false, inInputChain = false;
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(" \t");
    std::string text = first == std::string::npos ? "" : line.substr(first);
    if (text.rfind("table ", 0) == 0) {
      inOurTable = text.rfind(std::string("table ") + kTable + " ", 0) == 0;
      inInputChain = false;
    } else if (text.rfind("chain ", 0) == 0) {
      inInputChain = false;
    } else if (text.rfind("type filter hook input", 0) == 0) {
      inInputChain = !inOurTable;
      if (inInputChain && text.find("policy drop;") != std::string::npos)
        return true;
    } else if (inInputChain && (text == "drop" || text == "reject" || text.find(" drop") != std::string::npos ||
                                text.find(" reject") != std::string::npos)) {
      if (text.find("comment") == std::string::npos || text.find(" drop") < text.find("comment"))
        return true;
    }
  }
  return false;
}

bool present(const std::string &purpose) {
  for (const auto &rule : ourRules())
    if (rule.first == purpose)
      return true;
  return false;
}

HRESULT open(const std::string &purpose) {
  if (purpose.empty())
    return E_INVALIDARG;
  if (present(purpose))
    return S_OK;
  std::string script = std::string("add table ") + kTable + "\n" + "add chain " + kTable +
                       " input { type filter hook input priority filter - 1; policy accept; }\n";
  for (const auto &rule : rulesFor(purpose))
    script += std::string("add rule ") + kTable + " input " + rule + "\n";
  return run({"-f", "-"}, script) ? S_OK : E_FAIL;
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
  if (script.empty())
    return S_OK;
  if (others == 0)
    script = std::string("delete table ") + kTable + "\n";
  return run({"-f", "-"}, script) ? S_OK : E_FAIL;
}

std::string applicationPurpose(const std::string &path) {
  std::string purpose = "program " + path;
  if (path.empty() || purpose.size() > kLongestComment || path.find_first_of("\"\\\r\n\t") != std::string::npos)
    return std::string();
  return purpose;
}

std::string portPurpose(long port, int protocol) {
  return "port " + std::to_string(port) + " " + protocolName(protocol);
}

std::string broadcastPurpose() { return "inbound broadcast and multicast"; }

} // namespace win32::nftables
