// IP Helper queries over the Linux kernel. Everything is read through sockets (getifaddrs,
// rtnetlink, ioctl), which answer for the calling thread's network namespace; /sys is not
// used because it shows the namespace it was mounted in.
#include "win32_iphlp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
// net/if.h before the kernel headers, which then leave its definitions alone.
#include <net/if.h>
#include <netpacket/packet.h>
#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both are dotted text. The mask stays empty for gateways and DNS servers, which pass through the
// same list code.
struct AddrMask {
  std::string address;
  std::string mask;
};

// Collected from several getifaddrs entries of one name. Index 0 means that no packet entry has
// supplied it yet, as Linux numbers interfaces from 1.
struct Adapter {
  std::string name;
  unsigned index = 0;
  unsigned hardwareType = 0;
  std::vector<BYTE> hardwareAddress;
  std::vector<AddrMask> addresses;
  std::vector<std::string> gateways;
};

std::string dotted(const in_addr &address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

// Owns the descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice; a negative value is held but not closed.
class Fd {
public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0)
      close(m_fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return m_fd; }

private:
  int m_fd;
};

bool isWireless(const std::string &name) {
  Fd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0)
    return false;
  // The wireless-extensions name query answers only for wireless interfaces.
  const unsigned long queryWirelessName = 0x8B01;
  ifreq request{};
  // The request starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name keeps
  // its terminating zero.
  strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  return ioctl(sock.get(), queryWirelessName, &request) == 0;
}

UINT windowsType(const Adapter &adapter) {
  switch (adapter.hardwareType) {
  case ARPHRD_ETHER:
    // Wireless interfaces usually report the Ethernet hardware type too, so the type alone cannot
    // tell them apart. If the query fails, the adapter counts as Ethernet.
    return isWireless(adapter.name) ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
  case ARPHRD_PPP:
    return MIB_IF_TYPE_PPP;
  case ARPHRD_LOOPBACK:
    return MIB_IF_TYPE_LOOPBACK;
  default:
    return MIB_IF_TYPE_OTHER;
  }
}

// Default IPv4 routes of the main table, by outgoing interface index.
std::map<unsigned, std::vector<std::string>> defaultGateways() {
  std::map<unsigned, std::vector<std::string>> result;
  Fd sock(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (sock.get() < 0)
    return result;
  struct {
    nlmsghdr header;
    rtmsg route;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  // A dump returns the routes as a series of messages, spread over as many datagrams as needed.
  // That is why the loop below keeps receiving until NLMSG_DONE; an error or a failed receive ends
  // it with the gateways found so far.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  if (send(sock.get(), &request, request.header.nlmsg_len, 0) < 0)
    return result;

  std::vector<char> buffer(32768);
  for (;;) {
    ssize_t got = recv(sock.get(), buffer.data(), buffer.size(), 0);
    if (got <= 0)
      return result;
    int left = static_cast<int>(got);
    for (auto *header = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)
        return result;
      if (header->nlmsg_type != RTM_NEWROUTE)
        continue;
      auto *route = static_cast<rtmsg *>(NLMSG_DATA(header));
      // A destination prefix of length 0 matches every address, which is what makes a route the
      // default one.
      if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        continue;
      // The header's table field has only 8 bits, so it serves as the starting value and an
      // RTA_TABLE attribute, which carries 32 bits, replaces it. Table 300, for instance, can be
      // told only by the attribute.
      unsigned table = route->rtm_table;
      unsigned oif = 0;
      bool haveGateway = false;
      in_addr gateway{};
      int attrLength = static_cast<int>(RTM_PAYLOAD(header));
      for (auto *attr = RTM_RTA(route); RTA_OK(attr, attrLength); attr = RTA_NEXT(attr, attrLength)) {
        if (attr->rta_type == RTA_TABLE && RTA_PAYLOAD(attr) >= sizeof(uint32_t))
          memcpy(&table, RTA_DATA(attr), sizeof(uint32_t));
        else if (attr->rta_type == RTA_OIF && RTA_PAYLOAD(attr) >= sizeof(uint32_t))
          memcpy(&oif, RTA_DATA(attr), sizeof(uint32_t));
        else if (attr->rta_type == RTA_GATEWAY && RTA_PAYLOAD(attr) >= sizeof(in_addr)) {
          memcpy(&gateway, RTA_DATA(attr), sizeof(in_addr));
          haveGateway = true;
        }
      }
      // A default route without a gateway, as on a point-to-point link, adds nothing. Several
      // routes through one interface add their gateways in the order the kernel lists them.
      if (table == RT_TABLE_MAIN && haveGateway && oif != 0)
        result[oif].push_back(dotted(gateway));
    }
  }
}

std::vector<Adapter> readAdapters() {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return {};
  std::map<std::string, Adapter> byName;
  // getifaddrs gives one entry per address: an interface with a packet entry and two IPv4
  // addresses appears three times. The map joins them by name, whatever their order.
  for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
    // ifa_addr may be null for an interface without an address, so it is tested before its family
    // is read.
    if (!entry->ifa_name || !entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    Adapter &adapter = byName[entry->ifa_name];
    adapter.name = entry->ifa_name;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
      adapter.index = static_cast<unsigned>(link->sll_ifindex);
      adapter.hardwareType = link->sll_hatype;
      // GetAdaptersInfo later copies these bytes into a fixed array without another check, so the
      // length is limited here.
      size_t length = std::min<size_t>(link->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH);
      adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    } else if (entry->ifa_addr->sa_family == AF_INET) {
      AddrMask item;
      item.address = dotted(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr);
      if (entry->ifa_netmask)
        item.mask = dotted(reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr);
      adapter.addresses.push_back(item);
    }
  }
  freeifaddrs(list);

  auto gateways = defaultGateways();
  std::vector<Adapter> adapters;
  for (auto &[name, adapter] : byName) {
    // The index has to be known before the lookup below, because the gateways are keyed by it.
    if (adapter.index == 0)
      adapter.index = if_nametoindex(name.c_str());
    auto found = gateways.find(adapter.index);
    if (found != gateways.end())
      adapter.gateways = found->second;
    adapters.push_back(adapter);
  }
  std::sort(adapters.begin(), adapters.end(),
            [](const Adapter &a, const Adapter &b) { return a.index < b.index; });
  return adapters;
}

// Cuts text that does not fit and always terminates it: with size 16, a text of 20 characters
// keeps its first 15. The size must be at least 1, since size - 1 would wrap around at 0.
void copyText(char *target, size_t size, const std::string &text) {
  size_t length = std::min(size - 1, text.size());
  memcpy(target, text.data(), length);
  target[length] = '\0';
}

void setEntry(IP_ADDR_STRING &entry, const std::string &address, const std::string &mask) {
  entry.Next = nullptr;
  copyText(entry.IpAddress.String, sizeof(entry.IpAddress.String), address);
  copyText(entry.IpMask.String, sizeof(entry.IpMask.String), mask);
  entry.Context = 0;
}

// Fills head with the first item and chains the others from the spare entries.
void fillList(IP_ADDR_STRING &head, const std::vector<AddrMask> &items, IP_ADDR_STRING *&spare) {
  // An empty list still fills the head, with empty strings and no successor, so the caller's
  // structure holds a valid list.
  setEntry(head, items.empty() ? std::string() : items[0].address, items.empty() ? std::string() : items[0].mask);
  IP_ADDR_STRING *last = &head;
  for (size_t i = 1; i < items.size(); ++i) {
    setEntry(*spare, items[i].address, items[i].mask);
    last->Next = spare;
    // The spare pointer is a reference, so the next call goes on behind the entries used here.
    // Three items use the head and two spares.
    last = spare++;
  }
}

std::vector<AddrMask> withoutMasks(const std::vector<std::string> &addresses) {
  std::vector<AddrMask> items;
  for (const auto &address : addresses)
    items.push_back({address, std::string()});
  return items;
}

// Must agree with what fillList takes from the spares, because the buffer sizes are computed from
// it: 0 or 1 items need none, 3 need 2.
size_t extraEntries(size_t count) { return count > 1 ? count - 1 : 0; }

struct ResolverSettings {
  std::vector<std::string> servers;
  std::string domain;
};

ResolverSettings readResolver() {
  const char *overridden = getenv("MARVANE_RESOLV_CONF");
  std::ifstream file(overridden && *overridden ? overridden : "/etc/resolv.conf");
  ResolverSettings settings;
  std::string line;
  std::string firstSearch;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string keyword, value;
    if (!(words >> keyword >> value))
      continue;
    in_addr parsed{};
    // IPv6 name servers fail this IPv4 parse and are left out, as IP_ADDR_STRING holds dotted IPv4
    // text.
    if (keyword == "nameserver" && inet_pton(AF_INET, value.c_str(), &parsed) == 1)
      settings.servers.push_back(dotted(parsed));
    else if (keyword == "domain")
      settings.domain = value;
    else if (keyword == "search" && firstSearch.empty())
      firstSearch = value;
  }
  // A "domain" line wins over "search" wherever it stands in the file; otherwise the first name of
  // the first "search" line is used.
  if (settings.domain.empty())
    settings.domain = firstSearch;
  return settings;
}

bool forwardingEnabled() {
  std::ifstream file("/proc/sys/net/ipv4/ip_forward");
  int value = 0;
  return (file >> value) && value != 0;
}

} // namespace

// Follows the two-call pattern: a null or too small buffer yields ERROR_BUFFER_OVERFLOW and the
// needed size. Each call reads the adapters afresh, so the size can grow between two calls and the
// second may overflow again. The links in the result point into the caller's buffer, so a plain
// copy of it would still refer to the original.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO pAdapterInfo, ULONG *pOutBufLen) {
  if (!pOutBufLen)
    return ERROR_INVALID_PARAMETER;
  std::vector<Adapter> adapters = readAdapters();
  if (adapters.empty())
    return ERROR_NO_DATA;
  size_t spareCount = 0;
  for (const auto &adapter : adapters)
    spareCount += extraEntries(adapter.addresses.size()) + extraEntries(adapter.gateways.size());
  // The buffer holds all adapter records first, then the shared spare entries. Two adapters, one
  // with 3 addresses and 1 gateway, the other with no address and 2 gateways, need 2 records and 2
  // + 1 = 3 spares.
  size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + spareCount * sizeof(IP_ADDR_STRING);
  if (!pAdapterInfo || *pOutBufLen < needed) {
    *pOutBufLen = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  memset(pAdapterInfo, 0, needed);
  auto *spare = reinterpret_cast<IP_ADDR_STRING *>(pAdapterInfo + adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Adapter &adapter = adapters[i];
    IP_ADAPTER_INFO &info = pAdapterInfo[i];
    info.Next = i + 1 < adapters.size() ? &pAdapterInfo[i + 1] : nullptr;
    info.ComboIndex = adapter.index;
    info.Index = adapter.index;
    // Linux names an interface once; the name doubles as its description.
    copyText(info.AdapterName, sizeof(info.AdapterName), adapter.name);
    copyText(info.Description, sizeof(info.Description), adapter.name);
    info.AddressLength = static_cast<UINT>(adapter.hardwareAddress.size());
    std::copy(adapter.hardwareAddress.begin(), adapter.hardwareAddress.end(), info.Address);
    info.Type = windowsType(adapter);
    // An adapter without an IPv4 address reports 0.0.0.0, as the system expects.
    std::vector<AddrMask> addresses = adapter.addresses;
    // The placeholder goes into the head entry, so it needs no spare and the size computed above
    // still holds.
    if (addresses.empty())
      addresses.push_back({"0.0.0.0", "0.0.0.0"});
    fillList(info.IpAddressList, addresses, spare);
    info.CurrentIpAddress = nullptr;
    fillList(info.GatewayList, withoutMasks(adapter.gateways), spare);
    setEntry(info.DhcpServer, std::string(), std::string());
    setEntry(info.PrimaryWinsServer, std::string(), std::string());
    setEntry(info.SecondaryWinsServer, std::string(), std::string());
  }
  return ERROR_SUCCESS;
}

DWORD GetNetworkParams(PFIXED_INFO pFixedInfo, ULONG *pOutBufLen) {
  if (!pOutBufLen)
    return ERROR_INVALID_PARAMETER;
  ResolverSettings resolver = readResolver();
  size_t needed = sizeof(FIXED_INFO) + extraEntries(resolver.servers.size()) * sizeof(IP_ADDR_STRING);
  if (!pFixedInfo || *pOutBufLen < needed) {
    *pOutBufLen = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  memset(pFixedInfo, 0, needed);
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    std::string name = host;
    // Leaves the host part: "box.lan" gives "box". Without a dot, find returns npos and the whole
    // name stays.
    copyText(pFixedInfo->HostName, sizeof(pFixedInfo->HostName), name.substr(0, name.find('.')));
  }
  copyText(pFixedInfo->DomainName, sizeof(pFixedInfo->DomainName), resolver.domain);
  // The entries for the second and later servers start right behind the fixed structure, in the
  // space that needed added for them.
  auto *spare = reinterpret_cast<IP_ADDR_STRING *>(pFixedInfo + 1);
  fillList(pFixedInfo->DnsServerList, withoutMasks(resolver.servers), spare);
  // Null tells that no server is configured; the list head itself exists even then, with empty
  // strings.
  pFixedInfo->CurrentDnsServer = resolver.servers.empty() ? nullptr : &pFixedInfo->DnsServerList;
  // No NetBIOS on Linux: node type 0 and no scope.
  pFixedInfo->NodeType = 0;
  pFixedInfo->EnableRouting = forwardingEnabled() ? 1 : 0;
  pFixedInfo->EnableProxy = 0;
  pFixedInfo->EnableDns = 0;
  return ERROR_SUCCESS;
}
