#include "firewall_nftables.h"

#include "firewall_arp.h"
#include "firewall_bridge.h"
#include "firewall_legacy.h"
#include "firewall_purpose.h"
#include "firewall_record.h"
#include "firewall_ruleset.h"
#include "win32_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sstream>
#include <sys/mman.h>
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

// The ruleset as nft lists it in JSON: its standard output alone. What it writes on standard error
// (a warning, such as that an anonymous chain is listed as its text) goes to ours.
NftRuleset ruleset() {
  std::string listing, warnings;
  int out[2] = {-1, -1};
  const int errors = memfd_create("nft-errors", MFD_CLOEXEC);
  if (errors >= 0 && pipe2(out, O_CLOEXEC) == 0) {
    SpawnOptions options;
    options.outputFd = out[1];
    options.errorFd = errors;
    pid_t pid = -1;
    const bool started = spawnProcess({program(), "-j", "list", "ruleset"}, options, pid) == ERROR_SUCCESS;
    ::close(out[1]);
    int code = -1;
    const bool ended =
        started && waitForProcess(pid, 10000, out[0], &listing, -1, std::string(), &code) == WaitOutcome::Ended;
    if (started && !ended)
      terminateProcess(pid);
    if (!ended || code != 0)
      listing.clear();
    char buffer[4096];
    for (ssize_t got; (got = pread(errors, buffer, sizeof buffer, off_t(warnings.size()))) > 0;)
      warnings.append(buffer, size_t(got));
    ::close(out[0]);
  }
  if (errors >= 0)
    ::close(errors);
  std::istringstream lines(warnings);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty())
      std::fprintf(stderr, "marvane: nft -j list ruleset: %s\n", line.c_str());
  NftRuleset rules(listing, kTable);
  rules.setAddressOnBridge(firewallbridge::addressOnBridge());
  for (const std::string &table : rules.unclearFlags()) {
    std::string text;
    if (run({"-t", "list", "table", table.substr(0, table.find(' ')), table.substr(table.find(' ') + 1)}, "", &text))
      rules.settleFlags(table, text);
  }
  return rules;
}

using Addresses = std::vector<std::pair<uint32_t, uint32_t>>;

// This machine's own IPv4 addresses (outside 127.0.0.0/8, which never comes in from a link), and
// the broadcast addresses of its links; both empty when they cannot be listed.
void ownAddresses(Addresses &own, Addresses &broadcasts) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return;
  const auto add = [](Addresses &to, const sockaddr *address) {
    const uint32_t value = ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
    if (std::find(to.begin(), to.end(), std::make_pair(value, value)) == to.end())
      to.emplace_back(value, value);
  };
  for (const ifaddrs *one = list; one; one = one->ifa_next) {
    if (!one->ifa_addr || one->ifa_addr->sa_family != AF_INET)
      continue;
    if ((ntohl(reinterpret_cast<const sockaddr_in *>(one->ifa_addr)->sin_addr.s_addr) >> 24) != 127)
      add(own, one->ifa_addr);
    if ((one->ifa_flags & IFF_BROADCAST) && one->ifa_broadaddr && one->ifa_broadaddr->sa_family == AF_INET)
      add(broadcasts, one->ifa_broadaddr);
  }
  freeifaddrs(list);
  if (own.empty())
    broadcasts.clear();
  else
    broadcasts.emplace_back(0xffffffffu, 0xffffffffu);
}

// What a peer sends to the port of the protocol and what this machine answers: a connection's first
// and later packets in, the replies out, each with the machine's address in it.
void sessionOf(const std::string &protocol, long port, const Addresses &own, std::vector<NftPacket> &packets) {
  packets.push_back({protocol, port, "host", "new", 0, false, false, own});
  packets.push_back({protocol, port, "host", "established", 0, false, false, own});
  packets.push_back({protocol, 0, "", "established", port, true, false, own});
}

// A peer's packets to the product's port, TCP and UDP.
std::vector<NftPacket> sessionPackets() {
  Addresses own, broadcasts;
  ownAddresses(own, broadcasts);
  std::vector<NftPacket> packets;
  sessionOf("tcp", firewallpurpose::kProductPort, own, packets);
  sessionOf("udp", firewallpurpose::kProductPort, own, packets);
  return packets;
}

// The discovery datagrams, and the answers to them: those go to the sender's own address, which
// connection tracking does not take for replies to a broadcast; an answer begins a flow of its own
// (its direction original), or goes on with one.
std::vector<NftPacket> discoveryPackets() {
  const long port = firewallpurpose::kProductPort;
  Addresses own, broadcasts;
  ownAddresses(own, broadcasts);
  const Addresses multicast = {{0xe0000000u, 0xefffffffu}};
  return {{"udp", port, "broadcast", "new", 0, false, false, broadcasts},
          {"udp", port, "multicast", "new", 0, false, false, multicast},
          {"udp", 0, "", "new", port, true, true, own},
          {"udp", 0, "", "established", port, true, true, own}};
}

// The packets that must pass for the purpose.
std::vector<NftPacket> packets(const std::string &purpose) {
  if (purpose == firewallpurpose::broadcast())
    return discoveryPackets();
  long number = 0;
  std::string protocol;
  std::vector<NftPacket> packets;
  if (firewallpurpose::portOf(purpose, number, protocol)) {
    Addresses own, broadcasts;
    ownAddresses(own, broadcasts);
    sessionOf(protocol, number, own, packets);
    return packets;
  }
  return sessionPackets();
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

bool guarding() {
  const NftRuleset rules = ruleset();
  std::vector<NftPacket> product = sessionPackets();
  for (const NftPacket &packet : discoveryPackets())
    product.push_back(packet);
  return !rules.readable() || rules.refusesSomething() || rules.obstacle(product) ||
         rules.obstacle(firewallarp::packets()) || IptablesLegacyTables::ofMachine().obstacle();
}

std::string obstacle(const std::string &purpose) {
  const NftRuleset rules = ruleset();
  const std::string traffic = firewallpurpose::traffic(purpose);
  const auto found = rules.obstacle(packets(purpose));
  if (!found) {
    const auto arp = rules.obstacle(firewallarp::packets());
    return arp ? firewallarp::refusal(*arp, traffic) : IptablesLegacyTables::ofMachine().refusal(traffic);
  }
  if (found->table.empty())
    return found->why + ", so it is not sure that " + traffic + " passes";
  const bool replies = found->hook == "output" || found->hook == "postrouting" || found->hook == "egress";
  return "the " + found->hook + " chain \"" + found->chain + "\" of the nftables table \"" + found->table + "\" " +
         found->why + ": an administrator must accept " + (replies ? "the replies to " : "") + traffic + " there";
}

bool present(const std::string &purpose) { return inOurTable(purpose) && obstacle(purpose).empty(); }

HRESULT open(const std::string &purpose, std::string *refusal) {
  if (!firewallpurpose::canonical(purpose))
    return E_INVALIDARG;
  const std::string standing = obstacle(purpose);
  if (refusal)
    *refusal = standing;
  if (!standing.empty())
    return E_ACCESSDENIED;
  bool recorded = false;
  if (!firewallrecord::add(purpose, &recorded))
    return E_FAIL;
  const HRESULT hr = addRules(purpose);
  if (FAILED(hr) && recorded)
    firewallrecord::remove(purpose);
  return hr;
}

HRESULT close(const std::string &purpose) {
  if (!firewallrecord::remove(purpose))
    return E_FAIL;
  std::string script;
  size_t others = 0;
  for (const auto &rule : ourRules()) {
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
