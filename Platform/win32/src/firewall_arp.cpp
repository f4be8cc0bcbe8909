#include "firewall_arp.h"

namespace win32::firewallarp {

std::vector<NftPacket> packets() {
  // A request in is broadcast, or unicast where it checks a known address; no ARP is tracked.
  return {{"arp", 0, "broadcast", ""}, {"arp", 0, "host", ""}, {"arp", 0, "", "", 0, true}};
}

std::string refusal(const NftObstacle &obstacle, const std::string &traffic) {
  if (obstacle.table.empty())
    return obstacle.why + ", so it is not sure that " + traffic + " passes";
  return "the " + obstacle.hook + " chain \"" + obstacle.chain + "\" of the nftables table \"" + obstacle.table +
         "\" may drop the ARP that every packet to and from the peers needs: an administrator must accept ARP "
         "there for " +
         traffic;
}

} // namespace win32::firewallarp
