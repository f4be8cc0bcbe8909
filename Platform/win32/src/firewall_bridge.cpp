/*
 * Walks the machine's interface addresses and asks the driver behind each non-loopback IPv4 one
 * for its name through the ethtool ioctl, until one answers as a bridge. A socket or an address
 * list that cannot be had gives true, the cautious answer.
 */
#include "firewall_bridge.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace win32::firewallbridge {

namespace {

// Whether the interface is a bridge, by the driver it answers with; unknown counts as one.
bool bridge(int control, const char *name) {
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  request.ifr_data = reinterpret_cast<char *>(&info);
  // EOPNOTSUPP (the driver answers no ethtool request) and ENODEV (the interface went away after
  // the list was read) mean no bridge; another error leaves the question open and so counts as
  // one.
  if (::ioctl(control, SIOCETHTOOL, &request) != 0)
    return errno != EOPNOTSUPP && errno != ENODEV;
  return std::string(info.driver, strnlen(info.driver, sizeof info.driver)) == "bridge";
}

} // namespace

bool addressOnBridge() {
  ifaddrs *list = nullptr;
  const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0 || getifaddrs(&list) != 0) {
    if (control >= 0)
      ::close(control);
    return true;
  }
  bool found = false;
  for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next)
    found = entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && !(entry->ifa_flags & IFF_LOOPBACK) &&
            bridge(control, entry->ifa_name);
  freeifaddrs(list);
  ::close(control);
  return found;
}

} // namespace win32::firewallbridge
