/*
 * Lists the IPv4 addresses of interfaces that are up, running and not loopback, leaving out those
 * skipped() rejects. Address and mask stay in network byte order. If the system gives no list, the
 * result is empty.
 */
#include "NEB_CLocalAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<NEB_TLocalAddress> NEB_CLocalAddresses::list() const {
  std::vector<NEB_TLocalAddress> addresses;
  ifaddrs *all = nullptr;
  if (getifaddrs(&all) != 0)
    return addresses;
  for (const ifaddrs *entry = all; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
      continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0 ||
        (entry->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    unsigned long address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
    unsigned long mask = entry->ifa_netmask != nullptr
                             ? reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr.s_addr
                             : 0xFFFFFFFFul;
    if (!skipped(address))
      addresses.push_back({address, mask, if_nametoindex(entry->ifa_name)});
  }
  freeifaddrs(all);
  return addresses;
}
