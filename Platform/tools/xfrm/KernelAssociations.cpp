/*
 * Keeps the kernel's XFRM policies and ESP states in step with a list of text records. protect()
 * parses a rule's filters, derives a key for each direction, records an intent, calls install()
 * and then swaps the intent for the finished record. recover() works the other way, from records
 * and the kernel's own lists to removals, and keepOnly() drops the peers no longer wanted.
 * protect() and keepOnly() leave older intents alone, so recover() has to run before them if
 * leftovers are to be cleared. m_records and m_usedKeys are the shared state, and persist() hands
 * both to the owner's callback.
 */
#include "KernelAssociations.h"

#include "EspKeys.h"
#include "XfrmSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace xfrm {

namespace {

// One filter: from this computer ("0") to the peer or back, TCP or UDP, a port or any.
struct Filter {
  in_addr peer{};
  uint8_t protocol = 0;
  uint16_t localPort = 0;
  uint16_t peerPort = 0;
};

// Empty text means any port and gives 0, while a written "0" is refused. The port is assigned
// before the range check: "70000" leaves 4464 in it and returns false, so a caller must not use
// the port after a failure.
bool parsePort(const std::string &text, uint16_t &port) {
  if (text.empty()) {
    port = 0;
    return true;
  }
  // Five digits at most keep strtoul far from overflow, and the digit test shuts out the signs and
  // spaces it would accept.
  if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  port = static_cast<uint16_t>(value);
  return value > 0 && value <= 65535;
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator))
    parts.push_back(part);
  if (!text.empty() && text.back() == separator)
    parts.push_back("");
  return parts;
}

// "<source>[:<port>]+<destination>[:<port>][:<protocol>]", one side "0" (this computer).
bool parseFilter(const std::string &text, Filter &filter) {
  std::vector<std::string> sides = split(text, '+');
  if (sides.size() != 2)
    return false;
  std::vector<std::string> source = split(sides[0], ':'), destination = split(sides[1], ':');
  if (source.empty() || source.size() > 2 || destination.empty() || destination.size() > 3)
    return false;
  std::string protocol = destination.size() == 3 ? destination[2] : "";
  if (protocol == "TCP")
    filter.protocol = IPPROTO_TCP;
  else if (protocol == "UDP")
    filter.protocol = IPPROTO_UDP;
  else
    return false;
  uint16_t sourcePort = 0, destinationPort = 0;
  if (!parsePort(source.size() > 1 ? source[1] : "", sourcePort) ||
      !parsePort(destination.size() > 1 ? destination[1] : "", destinationPort))
    return false;
  bool outbound = source[0] == "0";
  const std::string &peer = outbound ? destination[0] : source[0];
  // Exactly one side may be "0". "0+0" fails the first test, and two real addresses fail the
  // second, as neither would say which end is this computer.
  if ((outbound ? destination[0] : source[0]) == "0" || (outbound ? source[0] : destination[0]) != "0")
    return false;
  if (inet_pton(AF_INET, peer.c_str(), &filter.peer) != 1 || filter.peer.s_addr == 0)
    return false;
  filter.localPort = outbound ? sourcePort : destinationPort;
  filter.peerPort = outbound ? destinationPort : sourcePort;
  return true;
}

// The local end is the source here and the destination in inbound(). With peer port 445, outbound
// traffic is matched by destination port 445 and inbound traffic by source port 445.
Selector outbound(const Filter &filter, in_addr local) {
  return {local, filter.peer, filter.protocol, filter.localPort, filter.peerPort};
}

Selector inbound(const Filter &filter, in_addr local) {
  return {filter.peer, local, filter.protocol, filter.peerPort, filter.localPort};
}

std::string dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

// The address this computer reaches the peer from (the route's source), without sending.
bool localAddressTowards(in_addr peer, in_addr &local) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(445);
  remote.sin_addr = peer;
  sockaddr_in self{};
  socklen_t size = sizeof(self);
  // Connecting a datagram socket sends no packet; it makes the kernel choose a route and bind a
  // source address, which getsockname() then reads. If either call fails, the function returns
  // false.
  bool found = connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr *>(&self), &size) == 0;
  close(fd);
  local = self.sin_addr;
  return found && local.s_addr != 0;
}

// What was installed for one peer: "<peer> <own address> <SPI out> <SPI in> <filter>...".
struct Installed {
  in_addr peer{};
  in_addr local{};
  uint32_t spiOut = 0;
  uint32_t spiIn = 0;
  std::vector<std::string> filters;

  std::string text() const {
    std::string line = dotted(peer) + " " + dotted(local) + " " + std::to_string(spiOut) + " " + std::to_string(spiIn);
    for (const auto &filter : filters)
      line += " " + filter;
    return line;
  }
  // Filters are appended, so the target must be a fresh object. The bare IPv6 marker and records
  // that begin with the intent prefix fail here, which lets callers pick out finished peer records
  // by parsing alone.
  static bool parse(const std::string &line, Installed &installed) {
    std::istringstream words(line);
    std::string peer, local;
    if (!(words >> peer >> local >> installed.spiOut >> installed.spiIn))
      return false;
    for (std::string filter; words >> filter;)
      installed.filters.push_back(filter);
    return inet_pton(AF_INET, peer.c_str(), &installed.peer) == 1 &&
           inet_pton(AF_INET, local.c_str(), &installed.local) == 1;
  }
};

// The removal paths drop ENOENT before they come here, so in this function it stems from an
// attempt to add something.
std::string failure(const char *what, int error) {
  if (error == EPROTONOSUPPORT || error == ENOENT)
    return std::string(what) + ": the kernel has no ESP or AES-GCM support (" + strerror(error) + ")";
  if (error == EEXIST)
    return std::string(what) + ": the kernel holds one of that identity already, which is not ours";
  if (error == EPERM || error == EACCES)
    return std::string(what) + ": not allowed (the IPsec backend needs root)";
  return std::string(what) + ": " + strerror(error);
}

// An intent: what a command is about to install, written before it touches the kernel.
const std::string kIntent = "intent ";

// Comparing from position 0 is valid for a record shorter than the prefix too; it is then simply
// unequal.
bool isIntent(const std::string &record) { return record.compare(0, kIntent.size(), kIntent) == 0; }

bool sameSelector(const Selector &a, const Selector &b) {
  return a.source.s_addr == b.source.s_addr && a.destination.s_addr == b.destination.s_addr &&
         a.protocol == b.protocol && a.sourcePort == b.sourcePort && a.destinationPort == b.destinationPort;
}

// Whether a record names a policy of the kernel: one of its filters in that direction.
bool names(const Installed &installed, const OwnPolicy &policy) {
  for (const auto &text : installed.filters) {
    Filter filter;
    if (parseFilter(text, filter) &&
        sameSelector(policy.selector, policy.direction == Direction::Out ? outbound(filter, installed.local)
                                                                         : inbound(filter, installed.local)))
      return true;
  }
  return false;
}

// A state is identified by its destination and SPI. The outbound one ends at the peer and the
// inbound one at this computer, so each SPI is tested together with its own address.
bool names(const Installed &installed, const OwnState &state) {
  return (state.destination.s_addr == installed.peer.s_addr && state.spi == installed.spiOut) ||
         (state.destination.s_addr == installed.local.s_addr && state.spi == installed.spiIn);
}

template <class Object> bool namedByAny(const std::vector<Installed> &records, const Object &object) {
  for (const auto &installed : records)
    if (names(installed, object))
      return true;
  return false;
}

// Takes out what the record names; things already gone are no failure.
std::string removeInstalled(XfrmSocket &socket, const Installed &installed, size_t policies = SIZE_MAX,
                            bool states = true) {
  std::string error;
  auto note = [&](int result, const char *what) {
    if (result != 0 && result != ENOENT && result != ESRCH && error.empty())
      error = failure(what, result);
  };
  // States go before policies. While a policy stands without a state, its traffic has no ESP to
  // use and is held back; the reverse order would let it leave in the clear.
  if (states) {
    note(socket.deleteState(installed.peer, installed.spiOut), "removing the outbound ESP state");
    note(socket.deleteState(installed.local, installed.spiIn), "removing the inbound ESP state");
  }
  for (size_t i = 0; i < installed.filters.size() && i < policies; ++i) {
    Filter filter;
    if (!parseFilter(installed.filters[i], filter))
      continue;
    note(socket.deletePolicy(outbound(filter, installed.local), Direction::Out), "removing an outbound policy");
    note(socket.deletePolicy(inbound(filter, installed.local), Direction::In), "removing an inbound policy");
  }
  return error;
}

// Installs the policies of every filter, then the two states. On a failure what this call
// added is taken out again.
std::string install(XfrmSocket &socket, const Installed &installed, const EspKeys &out, const EspKeys &in) {
  for (size_t i = 0; i < installed.filters.size(); ++i) {
    Filter filter;
    parseFilter(installed.filters[i], filter);
    int result = socket.addPolicy(outbound(filter, installed.local), Direction::Out);
    if (result == 0) {
      result = socket.addPolicy(inbound(filter, installed.local), Direction::In);
      if (result != 0)
        socket.deletePolicy(outbound(filter, installed.local), Direction::Out);
    }
    if (result != 0) {
      // Undoes the filters before this one; the current pair was dealt with above. A failure at
      // the third filter has i = 2 and removes filters 0 and 1.
      removeInstalled(socket, installed, i, false);
      return failure("adding a policy", result);
    }
  }
  int result = socket.addState(installed.local, installed.peer, out);
  if (result == 0) {
    result = socket.addState(installed.peer, installed.local, in);
    // The inbound state failed, so the outbound one just added is taken back here, and the call
    // below removes only policies.
    if (result != 0)
      socket.deleteState(installed.peer, installed.spiOut);
  }
  if (result != 0) {
    removeInstalled(socket, installed, SIZE_MAX, false);
    return failure("adding an ESP state", result);
  }
  return std::string();
}

// The record that says the sharing ports over IPv6 are refused.
const char kIpv6Refused[] = "ipv6-sharing-refused";
const uint16_t kSharingPorts[] = {139, 445};

// The refusals: to and from each sharing port, both directions. Removes them all, those of
// this call's and earlier ones; things already gone are no failure.
std::string removeIpv6Refusals(XfrmSocket &socket) {
  std::string error;
  for (uint16_t port : kSharingPorts)
    for (Direction direction : {Direction::Out, Direction::In})
      for (int result : {socket.deleteIpv6Refusal(0, port, direction), socket.deleteIpv6Refusal(port, 0, direction)})
        if (result != 0 && result != ENOENT && error.empty())
          error = failure("removing an IPv6 refusal", result);
  return error;
}

std::string addIpv6Refusals(XfrmSocket &socket) {
  for (uint16_t port : kSharingPorts)
    for (Direction direction : {Direction::Out, Direction::In})
      for (int result : {socket.addIpv6Refusal(0, port, direction), socket.addIpv6Refusal(port, 0, direction)})
        if (result != 0) {
          std::string error = failure("refusing the sharing ports over IPv6", result);
          if (result != EEXIST)
            removeIpv6Refusals(socket);
          return error;
        }
  return std::string();
}

} // namespace

bool kernelBackendSelected() {
  const char *backend = getenv("MARVANE_IPSEC_BACKEND");
  return backend && std::strcmp(backend, "xfrm") == 0;
}

// Addresses are compared in their printed form. One filter that does not parse makes the whole
// answer empty, so a rule is never taken up in part. An empty list gives an empty answer too.
std::string KernelAssociations::peerOf(const std::vector<std::string> &filters) {
  std::string peer;
  for (const auto &text : filters) {
    Filter filter;
    if (!parseFilter(text, filter))
      return std::string();
    if (!peer.empty() && peer != dotted(filter.peer))
      return std::string();
    peer = dotted(filter.peer);
  }
  return peer;
}

std::string KernelAssociations::protect(const std::vector<std::string> &filters, const std::string &hexKey) {
  std::string peerText = peerOf(filters);
  if (peerText.empty())
    return "the rule's filters must name one peer, from or to this computer, over TCP or UDP";
  Installed wanted;
  inet_pton(AF_INET, peerText.c_str(), &wanted.peer);
  wanted.filters = filters;
  if (!localAddressTowards(wanted.peer, wanted.local))
    return "no route to " + peerText;
  EspKeys out, in;
  // The sender's address goes first in both calls. The peer makes the same two calls with the
  // roles exchanged, so our outbound keys equal its inbound ones.
  if (!deriveEspKeys(hexKey, wanted.local, wanted.peer, out) || !deriveEspKeys(hexKey, wanted.peer, wanted.local, in))
    return "the pre-shared key must be 64 hexadecimal digits";
  wanted.spiOut = out.spi;
  wanted.spiIn = in.spi;
  XfrmSocket socket;
  if (!socket.open())
    return "the kernel's IPsec interface (NETLINK_XFRM) cannot be opened";
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    Installed installed;
    if (!Installed::parse(*it, installed) || installed.peer.s_addr != wanted.peer.s_addr)
      continue;
    // The SPIs stand for the key in this comparison, since a record holds none. This has to come
    // before the used-key check: the key now installed is in that list, and repeating the same
    // command would otherwise be refused. The IPv6 refusals are still ensured on this path.
    if (installed.text() == wanted.text())
      return refuseIpv6Sharing();
    break;
  }
  if (!m_refusal.empty())
    return m_refusal;
  const std::string fingerprintOut = keyFingerprint(out), fingerprintIn = keyFingerprint(in);
  if (fingerprintOut.empty() || fingerprintIn.empty())
    return "the key's fingerprint cannot be made";
  // Either direction is enough to refuse. A fresh state counts from the start again, and AES-GCM
  // loses its protection when a nonce is repeated under one key.
  if (usedBefore(fingerprintOut) || usedBefore(fingerprintIn))
    return "this key was installed before: the peers must agree a fresh one";
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    Installed installed;
    if (!Installed::parse(*it, installed) || installed.peer.s_addr != wanted.peer.s_addr)
      continue;
    std::string error = removeInstalled(socket, installed);
    if (!error.empty())
      return error;
    // Erasing invalidates the iterator, so the loop must be left straight after.
    m_records.erase(it);
    break;
  }
  // The intent, and the keys as used, reach the disk before the kernel is touched: stopped at
  // any point after, the next command removes what the intent names, and the keys are never
  // installed again.
  noteUsed(fingerprintOut);
  noteUsed(fingerprintIn);
  const std::string intent = kIntent + wanted.text();
  m_records.push_back(intent);
  if (!persist()) {
    m_records.pop_back();
    return "the IPsec tool's record cannot be written";
  }
  std::string error = install(socket, wanted, out, in);
  if (error.empty()) {
    error = refuseIpv6Sharing();
    // The rule is not left half effective: without the IPv6 refusals, its states and policies come
    // out again.
    if (!error.empty())
      removeInstalled(socket, wanted);
  }
  // Looked up by value, because refuseIpv6Sharing() may have grown the vector and moved its
  // elements. That call removes only its own intent, so this one is still present.
  m_records.erase(std::find(m_records.begin(), m_records.end(), intent));
  if (error.empty())
    m_records.push_back(wanted.text());
  if (!persist() && error.empty())
    error = "the IPsec tool's record cannot be written";
  return error;
}

bool KernelAssociations::usedBefore(const std::string &fingerprint) const {
  return std::find(m_usedKeys.begin(), m_usedKeys.end(), fingerprint) != m_usedKeys.end();
}

void KernelAssociations::noteUsed(const std::string &fingerprint) {
  m_usedKeys.push_back(fingerprint);
  // Trims from the front, where the oldest entries are. With 4097 entries, end() - 4096 is the
  // second one, so a single entry goes; a longer list handed to the constructor is cut to size in
  // one step.
  if (m_usedKeys.size() > kUsedKeysKept)
    m_usedKeys.erase(m_usedKeys.begin(), m_usedKeys.end() - kUsedKeysKept);
}

// The refusals of the sharing ports over IPv6, once, recorded: as an intent before the first
// request, as done after the last.
std::string KernelAssociations::refuseIpv6Sharing() {
  // The marker in the records means the refusals are in place, so later peers do not add them
  // again and meet EEXIST.
  if (std::find(m_records.begin(), m_records.end(), kIpv6Refused) != m_records.end())
    return std::string();
  XfrmSocket socket;
  if (!socket.open())
    return "the kernel's IPsec interface (NETLINK_XFRM) cannot be opened";
  const std::string intent = kIntent + kIpv6Refused;
  m_records.push_back(intent);
  if (!persist()) {
    m_records.pop_back();
    return "the IPsec tool's record cannot be written";
  }
  std::string error = addIpv6Refusals(socket);
  m_records.erase(std::find(m_records.begin(), m_records.end(), intent));
  if (error.empty())
    m_records.push_back(kIpv6Refused);
  return error;
}

std::string KernelAssociations::recover() {
  bool intents = false;
  for (const auto &record : m_records)
    intents = intents || isIntent(record);
  XfrmSocket socket;
  // A kernel without this interface is an error only when there are intents to clear; otherwise
  // there is nothing recorded to undo and the command may go on.
  if (!socket.open())
    return intents ? "the kernel's IPsec interface (NETLINK_XFRM) cannot be opened" : std::string();
  std::string firstError;
  auto note = [&](int result, const char *what) {
    if (result != 0 && result != ENOENT && result != ESRCH && firstError.empty())
      firstError = failure(what, result);
  };
  std::vector<std::string> kept;
  std::vector<Installed> recorded;
  for (const auto &record : m_records) {
    Installed installed;
    // Finished records are kept as they are, and those of peers also go into recorded for the
    // sweep below. Intents stay out of that list, so objects of an intent that could not be
    // removed count as unnamed and are tried once more there.
    if (!isIntent(record)) {
      kept.push_back(record);
      if (Installed::parse(record, installed))
        recorded.push_back(installed);
      continue;
    }
    std::string error;
    if (record == kIntent + kIpv6Refused)
      error = removeIpv6Refusals(socket);
    else if (Installed::parse(record.substr(kIntent.size()), installed))
      error = removeInstalled(socket, installed);
    if (error.empty())
      continue;
    kept.push_back(record); // tried again by the next command
    if (firstError.empty())
      firstError = error;
  }
  m_records = kept;
  // The product's objects that no record names: from a run stopped before its intent was
  // written, or from one whose record was lost.
  std::vector<OwnPolicy> policies;
  note(socket.ownPolicies(policies), "listing the kernel's policies");
  for (const auto &policy : policies)
    if (!namedByAny(recorded, policy))
      note(socket.deletePolicy(policy.index, policy.direction), "removing a policy no record names");
  std::vector<OwnState> states;
  note(socket.ownStates(states), "listing the kernel's ESP states");
  for (const auto &state : states)
    if (!namedByAny(recorded, state))
      note(socket.deleteState(state.destination, state.spi), "removing an ESP state no record names");
  if (!persist() && firstError.empty())
    firstError = "the IPsec tool's record cannot be written";
  return firstError;
}

// Peers are matched by their dotted address text. A record leaves the list only when its removal
// succeeded, so the kernel objects of a failed one stay named. The new list is set in m_records
// without a call to persist().
std::string KernelAssociations::keepOnly(const std::vector<std::string> &peers) {
  std::string firstError;
  XfrmSocket socket;
  std::vector<std::string> kept;
  for (const auto &record : m_records) {
    Installed installed;
    if (isIntent(record))
      kept.push_back(record); // one recover() could not take out yet
    // Skips intents, already kept above, and the IPv6 marker, which is handled after the loop.
    if (!Installed::parse(record, installed))
      continue;
    bool keep = false;
    for (const auto &peer : peers)
      keep = keep || peer == dotted(installed.peer);
    if (keep) {
      kept.push_back(record);
      continue;
    }
    std::string error = socket.open() ? removeInstalled(socket, installed)
                                      : "the kernel's IPsec interface (NETLINK_XFRM) cannot be opened";
    if (error.empty())
      continue;
    kept.push_back(record); // tried again by the next command
    if (firstError.empty())
      firstError = error;
  }
  // The IPv6 refusals go with the last protected peer.
  bool peersLeft = false, refused = false;
  for (const auto &record : kept) {
    Installed installed;
    // Counts the peers whose removal failed as well: their policies may still stand, so the IPv6
    // refusals stay with them.
    peersLeft = peersLeft || Installed::parse(record, installed);
  }
  for (const auto &record : m_records)
    refused = refused || record == kIpv6Refused;
  if (refused && peersLeft) {
    kept.push_back(kIpv6Refused);
  } else if (refused) {
    std::string error = socket.open() ? removeIpv6Refusals(socket)
                                      : "the kernel's IPsec interface (NETLINK_XFRM) cannot be opened";
    if (!error.empty()) {
      // The marker stays when the removal failed, so that a later keepOnly() finds it and tries
      // again.
      kept.push_back(kIpv6Refused);
      if (firstError.empty())
        firstError = error;
    }
  }
  m_records = kept;
  return firstError;
}

bool KernelAssociations::isRecord(const std::string &item) {
  const std::string record = isIntent(item) ? item.substr(kIntent.size()) : item;
  Installed installed;
  // Parsing alone would accept odd spacing or an SPI with leading zeros. Writing the parsed record
  // out again and comparing admits only the exact form that text() produces, which the comparisons
  // by text depend on.
  return record == kIpv6Refused || (Installed::parse(record, installed) && installed.text() == record);
}

} // namespace xfrm
