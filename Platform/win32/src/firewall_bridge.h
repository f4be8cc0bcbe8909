// Whether an IPv4 address of the machine sits on a bridge, as on a host of virtual machines or
// containers (the address on the bridge, the Ethernet device one of its ports): then the chains
// of nftables' bridge family see the peers' frames to this machine and its replies.
#pragma once

namespace win32::firewallbridge {

// In the calling thread's network namespace; true also where the interfaces cannot be read.
bool addressOnBridge();

} // namespace win32::firewallbridge
