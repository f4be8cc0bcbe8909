// The ARP that every IPv4 packet between this machine and a peer needs: the peer's request for this
// machine's address and the reply to it, and this machine's own request for the peer's (or its
// check that the peer is still there) and the peer's reply. A chain that may drop any of it keeps
// every purpose closed, whatever it does with the packets of the purpose themselves.
#pragma once

#include "firewall_ruleset.h"

#include <string>
#include <vector>

namespace win32::firewallarp {

// The ARP requests and replies, in and out, as packets to walk through the chains.
std::vector<NftPacket> packets();
// Why the traffic (firewall_purpose.h's words) may not pass when the chain of obstacle may drop
// ARP, naming the chain and what its administrator must accept there.
std::string refusal(const NftObstacle &obstacle, const std::string &traffic);

} // namespace win32::firewallarp
