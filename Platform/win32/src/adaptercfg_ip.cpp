// IPv4 addresses and default routes of one link over rtnetlink, and their registry record.
#include "adaptercfg_dhcp.h"

#include "win32_registry.h"
#include "win32_string.h"

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace win32::adaptercfg {

namespace {

// Reads and changes the IPv4 setup of a link through short netlink exchanges, each on a socket of
// its own, and keeps the chosen settings in the registry. A Request is built from a fixed body
// plus attributes and goes either to change(), which expects one acknowledgement, or to dump(),
// which hands the answers to a callback. The public setters check all their input before they
// touch the link, then clear the old entries, add the new ones and write the record. Addresses
// stay in network byte order throughout and are turned round only for mask arithmetic.
class NetlinkSocket {
public:
  NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NetlinkSocket() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  NetlinkSocket(const NetlinkSocket &) = delete;
  NetlinkSocket &operator=(const NetlinkSocket &) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// One request with its attributes, built in place.
class Request {
public:
  // The length counts header and body without the padding at the end, while the storage is zeroed
  // and already padded.
  Request(uint16_t type, uint16_t flags, const void *body, size_t bodySize) : m_data(NLMSG_SPACE(bodySize), 0) {
    header()->nlmsg_len = NLMSG_LENGTH(bodySize);
    header()->nlmsg_type = type;
    header()->nlmsg_flags = NLM_F_REQUEST | flags;
    header()->nlmsg_seq = 1;
    memcpy(NLMSG_DATA(header()), body, bodySize);
  }
  // Appends one attribute at the next 4-byte boundary. With an 8-byte body the length is 16 + 8 =
  // 24, and one 32-bit value adds RTA_SPACE(4) = 8, giving 32. Growing the vector may move it, so
  // header() works out its pointer anew at each call and must not be kept across an add.
  void add(uint16_t type, const void *value, size_t size) {
    size_t at = NLMSG_ALIGN(header()->nlmsg_len);
    m_data.resize(at + RTA_SPACE(size), 0);
    rtattr *attr = reinterpret_cast<rtattr *>(&m_data[at]);
    attr->rta_type = type;
    attr->rta_len = RTA_LENGTH(size);
    memcpy(RTA_DATA(attr), value, size);
    header()->nlmsg_len = at + RTA_SPACE(size);
  }
  void add32(uint16_t type, uint32_t value) { add(type, &value, sizeof value); }
  const void *data() const { return m_data.data(); }
  size_t size() const { return header()->nlmsg_len; }

private:
  nlmsghdr *header() { return reinterpret_cast<nlmsghdr *>(m_data.data()); }
  const nlmsghdr *header() const { return reinterpret_cast<const nlmsghdr *>(m_data.data()); }
  std::vector<char> m_data;
};

// Sends a change and waits for the kernel's acknowledgement.
bool change(const Request &request) {
  NetlinkSocket socket;
  if (socket.fd() < 0 || ::send(socket.fd(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
    return false;
  char answer[4096];
  // The socket is new and has carried one request, so the first message to arrive is taken as its
  // answer. This needs NLM_F_ACK in the request: without it a successful change sends nothing back
  // and recv would wait.
  ssize_t got = ::recv(socket.fd(), answer, sizeof answer, 0);
  const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) || header->nlmsg_type != NLMSG_ERROR)
    return false;
  // An acknowledgement is an NLMSG_ERROR message whose error is 0; a refusal has the same form
  // with a negative errno.
  return static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error == 0;
}

// Sends a dump request and calls fn for every answer of type wanted.
template <typename Fn> bool dump(const Request &request, uint16_t wanted, Fn fn) {
  NetlinkSocket socket;
  if (socket.fd() < 0 || ::send(socket.fd(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
    return false;
  std::vector<char> buffer(64 * 1024);
  // A dump may span several datagrams, so reading goes on until NLMSG_DONE. On false, fn may
  // already have been called for part of the answers.
  for (;;) {
    ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (got <= 0)
      return false;
    int remaining = static_cast<int>(got);
    for (const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE)
        return true;
      if (header->nlmsg_type == NLMSG_ERROR)
        return false;
      if (header->nlmsg_type == wanted)
        fn(header);
    }
  }
}

struct AddressEntry {
  uint32_t address; // network order
  int prefix;
};

struct RouteEntry {
  uint32_t gateway; // network order
  uint32_t metric;
};

// Gives the mask in network order: prefix 24 makes ~(0xffffffff >> 24) = 0xffffff00, that is
// 255.255.255.0. A prefix of 32 is handled apart because shifting a 32-bit value by 32 is
// undefined.
uint32_t maskOf(int prefix) { return prefix <= 0 ? 0 : htonl(prefix >= 32 ? 0xffffffffu : ~(0xffffffffu >> prefix)); }

// The prefix length of a contiguous mask; -1 for anything else.
int prefixOf(uint32_t mask) {
  uint32_t host = ntohl(mask);
  int prefix = 0;
  while (prefix < 32 && (host & (0x80000000u >> prefix)))
    ++prefix;
  return (prefix == 32 || (host << prefix) == 0) ? prefix : -1;
}

std::string dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

bool parseDotted(const std::string &text, uint32_t &address) { return inet_pton(AF_INET, text.c_str(), &address) == 1; }

// Collects the addresses of one link in the kernel's order. The request names no link, so answers
// for other links are dropped in the callback. On failure, found may hold part of the list.
bool listAddresses(int index, std::vector<AddressEntry> &found) {
  ifaddrmsg body{};
  body.ifa_family = AF_INET;
  Request request(RTM_GETADDR, NLM_F_DUMP, &body, sizeof body);
  found.clear();
  return dump(request, RTM_NEWADDR, [&](const nlmsghdr *header) {
    const ifaddrmsg *info = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
    if (static_cast<int>(info->ifa_index) != index || info->ifa_family != AF_INET)
      return;
    int length = static_cast<int>(IFA_PAYLOAD(header));
    uint32_t local = 0, address = 0;
    for (const rtattr *attr = IFA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
      if (RTA_PAYLOAD(attr) < 4)
        continue;
      if (attr->rta_type == IFA_LOCAL)
        memcpy(&local, RTA_DATA(attr), 4);
      else if (attr->rta_type == IFA_ADDRESS)
        memcpy(&address, RTA_DATA(attr), 4);
    }
    // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL the link's own address, so
    // the local one wins when present.
    found.push_back({local ? local : address, info->ifa_prefixlen});
  });
}

bool listDefaultRoutes(int index, std::vector<RouteEntry> &found) {
  rtmsg body{};
  body.rtm_family = AF_INET;
  Request request(RTM_GETROUTE, NLM_F_DUMP, &body, sizeof body);
  found.clear();
  bool ok = dump(request, RTM_NEWROUTE, [&](const nlmsghdr *header) {
    const rtmsg *info = static_cast<const rtmsg *>(NLMSG_DATA(header));
    // A destination length of 0 is what makes a route a default route.
    if (info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST)
      return;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    // The table field in the header has only 8 bits, so RTA_TABLE, when sent, replaces it with the
    // full number.
    uint32_t table = info->rtm_table, gateway = 0, metric = 0;
    int oif = 0;
    for (const rtattr *attr = RTM_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
      if (RTA_PAYLOAD(attr) < 4)
        continue;
      if (attr->rta_type == RTA_TABLE)
        memcpy(&table, RTA_DATA(attr), 4);
      else if (attr->rta_type == RTA_GATEWAY)
        memcpy(&gateway, RTA_DATA(attr), 4);
      else if (attr->rta_type == RTA_PRIORITY)
        memcpy(&metric, RTA_DATA(attr), 4);
      else if (attr->rta_type == RTA_OIF)
        memcpy(&oif, RTA_DATA(attr), 4);
    }
    // Routes without a gateway are left out, since they could not be shown as one.
    if (table == RT_TABLE_MAIN && oif == index && gateway != 0)
      found.push_back({gateway, metric});
  });
  // Lowest metric first, which is the order the kernel prefers; the stable sort leaves routes of
  // equal metric as the kernel listed them.
  std::stable_sort(found.begin(), found.end(), [](const RouteEntry &a, const RouteEntry &b) { return a.metric < b.metric; });
  return ok;
}

// Adds or deletes one address. NLM_F_REPLACE lets an address that is already there be set again
// with new lifetimes instead of being refused as a duplicate.
bool changeAddress(uint16_t type, int index, uint32_t address, int prefix, uint32_t lifetime) {
  ifaddrmsg body{};
  body.ifa_family = AF_INET;
  body.ifa_prefixlen = static_cast<unsigned char>(prefix);
  body.ifa_index = static_cast<unsigned>(index);
  body.ifa_scope = RT_SCOPE_UNIVERSE;
  Request request(type, type == RTM_NEWADDR ? NLM_F_CREATE | NLM_F_REPLACE | NLM_F_ACK : NLM_F_ACK, &body, sizeof body);
  request.add32(IFA_LOCAL, address);
  request.add32(IFA_ADDRESS, address);
  if (type == RTM_NEWADDR) {
    if (prefix < 31)
      request.add32(IFA_BROADCAST, address | ~maskOf(prefix));
    ifa_cacheinfo lifetimes{};
    // Lifetimes are in seconds, and 0xffffffff means for ever.
    lifetimes.ifa_prefered = lifetime;
    lifetimes.ifa_valid = lifetime;
    request.add(IFA_CACHEINFO, &lifetimes, sizeof lifetimes);
  }
  return change(request);
}

// The destination length stays 0 in the zeroed body, which makes this the default route.
bool changeDefaultRoute(uint16_t type, int index, uint32_t gateway, uint32_t metric) {
  rtmsg body{};
  body.rtm_family = AF_INET;
  body.rtm_table = RT_TABLE_MAIN;
  body.rtm_protocol = RTPROT_STATIC;
  body.rtm_scope = RT_SCOPE_UNIVERSE;
  body.rtm_type = RTN_UNICAST;
  // Appended, so that gateways of one metric keep the order they were given in.
  Request request(type, type == RTM_NEWROUTE ? NLM_F_CREATE | NLM_F_APPEND | NLM_F_ACK : NLM_F_ACK, &body, sizeof body);
  request.add32(RTA_GATEWAY, gateway);
  request.add32(RTA_OIF, static_cast<uint32_t>(index));
  request.add32(RTA_PRIORITY, metric);
  return change(request);
}

// Answers true when the addresses cannot be listed, so that a failed removal is not taken for a
// success on missing evidence.
bool stillHasAddress(int index, uint32_t address) {
  std::vector<AddressEntry> addresses;
  if (!listAddresses(index, addresses))
    return true;
  return std::any_of(addresses.begin(), addresses.end(), [&](const AddressEntry &entry) { return entry.address == address; });
}

bool removeAllAddresses(int index) {
  std::vector<AddressEntry> addresses;
  if (!listAddresses(index, addresses))
    return false;
  bool ok = true;
  // Removing a primary address also removes its secondaries: a secondary already gone is fine.
  for (const AddressEntry &entry : addresses)
    ok = (changeAddress(RTM_DELADDR, index, entry.address, entry.prefix, 0) || !stillHasAddress(index, entry.address)) && ok;
  return ok;
}

bool removeAllDefaultRoutes(int index) {
  std::vector<RouteEntry> routes;
  if (!listDefaultRoutes(index, routes))
    return false;
  bool ok = true;
  // The routes come from a list taken beforehand, and one refusal does not keep the others from
  // being tried.
  for (const RouteEntry &route : routes)
    ok = changeDefaultRoute(RTM_DELROUTE, index, route.gateway, route.metric) && ok;
  return ok;
}

// Empty for an index that is not positive or that names no link; callers take this as "no such
// link".
std::string linkName(int index) {
  char name[IF_NAMESIZE] = {};
  return index > 0 && if_indextoname(static_cast<unsigned>(index), name) ? name : std::string();
}

// Empty for links that are not Ethernet, such as loopback, and when the query fails.
std::string macOf(const std::string &link) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  strncpy(request.ifr_name, link.c_str(), IF_NAMESIZE - 1);
  bool ok = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  if (fd >= 0)
    ::close(fd);
  if (!ok || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
    return std::string();
  std::string text;
  char pair[4];
  for (int i = 0; i < 6; ++i) {
    // Without the cast, a byte of 0x80 or more could be sign-extended and print as eight digits. A
    // colon, two digits and the terminator fill the four chars of pair.
    snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", static_cast<unsigned char>(request.ifr_hwaddr.sa_data[i]));
    text += pair;
  }
  return text;
}

// The registry record of a link's configuration.
class InterfaceKey {
public:
  explicit InterfaceKey(const std::string &link) {
    // If the key cannot be created the object still exists, and both setters then return false.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, interfaceKeyPath(link).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &m_key, nullptr) != ERROR_SUCCESS)
      m_key = nullptr;
  }
  ~InterfaceKey() {
    if (m_key)
      RegCloseKey(m_key);
  }
  InterfaceKey(const InterfaceKey &) = delete;
  InterfaceKey &operator=(const InterfaceKey &) = delete;

  bool setStrings(const char16_t *name, const std::vector<std::string> &values) {
    std::u16string data;
    for (const std::string &value : values)
      data += toUtf16(value) + u'\0';
    data += u'\0';
    return m_key && RegSetValueExW(m_key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(data.data()),
                                   static_cast<DWORD>(data.size() * sizeof(char16_t))) == ERROR_SUCCESS;
  }
  bool setNumber(const char16_t *name, DWORD value) {
    return m_key && RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
                        ERROR_SUCCESS;
  }

private:
  HKEY m_key = nullptr;
};

// A missing key, a missing value or one that is not a REG_DWORD all count as not configured.
bool dhcpConfigured(const std::string &link) {
  HKEY key = nullptr;
  DWORD value = 0, type = 0, size = sizeof value;
  bool read = RegOpenKeyExW(HKEY_LOCAL_MACHINE, interfaceKeyPath(link).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
              RegQueryValueExW(key, u"EnableDHCP", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD;
  if (key)
    RegCloseKey(key);
  return read && value != 0;
}

} // namespace

std::u16string interfaceKeyPath(const std::string &link) {
  return u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + toUtf16(link);
}

// Fails only if the link is unknown or its addresses or routes cannot be listed. A missing
// hardware address just leaves mac empty. Since state is reset first, nothing from an earlier read
// survives a failure.
bool readAdapter(int index, AdapterState &state) {
  state = AdapterState();
  state.link = linkName(index);
  std::vector<AddressEntry> addresses;
  std::vector<RouteEntry> routes;
  if (state.link.empty() || !listAddresses(index, addresses) || !listDefaultRoutes(index, routes))
    return false;
  state.mac = macOf(state.link);
  state.dhcpEnabled = dhcpConfigured(state.link);
  state.dhcpServer = dhcp::leaseServer(index);
  // addresses and masks grow together, so the same position in both describes one address.
  for (const AddressEntry &entry : addresses) {
    state.addresses.push_back(dotted(entry.address));
    state.masks.push_back(dotted(maskOf(entry.prefix)));
  }
  for (const RouteEntry &route : routes)
    state.gateways.push_back({dotted(route.gateway), route.metric});
  return true;
}

// Replaces all addresses of the link with the given pairs, where masks[i] belongs to addresses[i].
// Empty lists and lists of different length are refused.
int enableStatic(int index, const std::vector<std::string> &addresses, const std::vector<std::string> &masks) {
  std::string link = linkName(index);
  if (link.empty())
    return ConfigFailed;
  if (addresses.empty() || addresses.size() != masks.size())
    return ConfigInvalidAddress;
  std::vector<AddressEntry> wanted;
  for (size_t i = 0; i < addresses.size(); ++i) {
    uint32_t address = 0, mask = 0;
    if (!parseDotted(addresses[i], address) || address == 0)
      return ConfigInvalidAddress;
    if (!parseDotted(masks[i], mask) || prefixOf(mask) <= 0)
      return ConfigInvalidMask;
    wanted.push_back({address, prefixOf(mask)});
  }
  // The first step with an effect: any input error has returned by now, with the client still
  // running and the old addresses in place.
  dhcp::stopClient(index, true);
  bool ok = removeAllAddresses(index);
  for (const AddressEntry &entry : wanted)
    ok = changeAddress(RTM_NEWADDR, index, entry.address, entry.prefix, 0xffffffffu) && ok;
  // The record is written even if the kernel refused an address; the result then still reports the
  // failure.
  InterfaceKey key(link);
  ok = key.setStrings(u"IPAddress", addresses) && ok;
  ok = key.setStrings(u"SubnetMask", masks) && ok;
  ok = key.setNumber(u"EnableDHCP", 0) && ok;
  return ok ? ConfigSucceeded : ConfigFailed;
}

// Replaces the default routes of the link. An empty list is valid: it removes the routes and
// records two empty lists.
int setGateways(int index, const std::vector<Gateway> &gateways) {
  std::string link = linkName(index);
  if (link.empty())
    return ConfigFailed;
  std::vector<RouteEntry> wanted;
  std::vector<std::string> addresses, metrics;
  for (const Gateway &gateway : gateways) {
    uint32_t address = 0;
    if (!parseDotted(gateway.address, address) || address == 0)
      return ConfigInvalidGateway;
    wanted.push_back({address, gateway.metric});
    addresses.push_back(gateway.address);
    metrics.push_back(std::to_string(gateway.metric));
  }
  bool ok = removeAllDefaultRoutes(index);
  // Added in the order given, which together with the append flag decides between gateways of
  // equal metric.
  for (const RouteEntry &route : wanted)
    ok = changeDefaultRoute(RTM_NEWROUTE, index, route.gateway, route.metric) && ok;
  InterfaceKey key(link);
  ok = key.setStrings(u"DefaultGateway", addresses) && ok;
  ok = key.setStrings(u"DefaultGatewayMetric", metrics) && ok;
  return ok ? ConfigSucceeded : ConfigFailed;
}

int enableDhcp(int index) {
  std::string link = linkName(index);
  if (link.empty())
    return ConfigFailed;
  InterfaceKey key(link);
  // The record comes first: if it cannot be written, the link and its client are left as they
  // were.
  if (!key.setNumber(u"EnableDHCP", 1))
    return ConfigFailed;
  dhcp::stopClient(index, false);
  bool ok = removeAllDefaultRoutes(index);
  ok = removeAllAddresses(index) && ok;
  // The client is started even when clearing the link failed; the return value speaks only of the
  // clearing.
  dhcp::startClient(index);
  return ok ? ConfigSucceeded : ConfigFailed;
}

bool releaseDhcpLease(int index) { return dhcp::releaseLease(index); }

namespace dhcp {

// Refuses a zero or broken mask. Calling it again for the same address and mask renews the
// lifetime, since changeAddress replaces an existing entry.
bool assignAddress(int index, uint32_t address, uint32_t mask, uint32_t lifetime) {
  int prefix = prefixOf(mask);
  return prefix > 0 && changeAddress(RTM_NEWADDR, index, address, prefix, lifetime);
}

// The mask must be the one the address was assigned with, because the kernel compares the prefix
// length before it deletes.
bool removeAddress(int index, uint32_t address, uint32_t mask) {
  int prefix = prefixOf(mask);
  return prefix > 0 && changeAddress(RTM_DELADDR, index, address, prefix, 0);
}

} // namespace dhcp

} // namespace win32::adaptercfg
