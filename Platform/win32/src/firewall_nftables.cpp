#include "firewall_nftables.h"

#include "win32_firewall.h"
#include "win32_process.h"
#include "win32_svc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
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

// What is open, one purpose a line, so that it can be opened again after the kernel forgot
// the table (a restart of the machine). Changed under an exclusive lock of the file.
std::string recordFile() { return machineStateFolder() + "/nftables-open.txt"; }

// The purposes of the record open at fd, its lock held.
std::vector<std::string> readRecord(int fd) {
  std::string text;
  char buffer[1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  std::vector<std::string> purposes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty())
      purposes.push_back(line);
  return purposes;
}

std::vector<std::string> recorded() {
  int fd = ::open(recordFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  flock(fd, LOCK_SH);
  std::vector<std::string> purposes = readRecord(fd);
  ::close(fd);
  return purposes;
}

template <typename Change> bool changeRecord(Change change) {
  std::error_code ignored;
  std::filesystem::create_directories(machineStateFolder(), ignored);
  int fd = ::open(recordFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  flock(fd, LOCK_EX);
  std::vector<std::string> purposes = readRecord(fd);
  change(purposes);
  std::string out;
  for (const auto &purpose : purposes)
    out += purpose + "\n";
  bool written = ftruncate(fd, 0) == 0 && pwrite(fd, out.data(), out.size(), 0) == ssize_t(out.size());
  ::close(fd);
  return written;
}

void record(const std::string &purpose) {
  changeRecord([&](std::vector<std::string> &purposes) {
    if (std::find(purposes.begin(), purposes.end(), purpose) == purposes.end())
      purposes.push_back(purpose);
  });
}

void forget(const std::string &purpose) {
  changeRecord([&](std::vector<std::string> &purposes) { std::erase(purposes, purpose); });
}

// A purpose read back from the record names one of ours and nothing a rule cannot carry.
bool knownPurpose(const std::string &purpose) {
  if (purpose.find_first_of("\"\\\r\n\t") != std::string::npos || purpose.size() > kLongestComment)
    return false;
  if (purpose == broadcastPurpose() || purpose.rfind("program /", 0) == 0)
    return true;
  if (purpose.rfind("port ", 0) != 0)
    return false;
  long number = 0;
  std::string protocol, rest;
  std::istringstream words(purpose.substr(5));
  return (words >> number >> protocol) && !(words >> rest) && number > 0 && number < 65536 &&
         (protocol == "tcp" || protocol == "udp");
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
      if (text.find(" comment") == std::string::npos || text.find(" drop") < text.find(" comment"))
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
  if (present(purpose)) {
    record(purpose);
    return S_OK;
  }
  std::string script = std::string("add table ") + kTable + "\n" + "add chain " + kTable +
                       " input { type filter hook input priority filter - 1; policy accept; }\n";
  for (const auto &rule : rulesFor(purpose))
    script += std::string("add rule ") + kTable + " input " + rule + "\n";
  if (!run({"-f", "-"}, script))
    return E_FAIL;
  record(purpose);
  return S_OK;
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
  if (script.empty()) {
    forget(purpose);
    return S_OK;
  }
  if (others == 0)
    script = std::string("delete table ") + kTable + "\n";
  if (!run({"-f", "-"}, script))
    return E_FAIL;
  forget(purpose);
  return S_OK;
}

int reopenRecorded(std::vector<std::string> &failed) {
  int opened = 0;
  for (const auto &purpose : recorded()) {
    if (!knownPurpose(purpose) || FAILED(open(purpose))) {
      failed.push_back(purpose);
      continue;
    }
    ++opened;
  }
  return opened;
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
