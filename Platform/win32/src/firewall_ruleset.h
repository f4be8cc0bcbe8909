// The machine's nftables ruleset as "nft -j list ruleset" lists it, read for what the chains of
// other tables than ours do with a peer's packets and with this machine's replies
// (firewall_packetwalk.h). A peer's packet passes the base chains of the ingress hook (netdev
// tables, and inet tables' "hook ingress"), then prerouting, then input, each hook's chains in the
// order of their priorities; a reply passes output, postrouting and egress. It arrives only when
// every one of them accepts it, so a chain counts as letting the packets through only when each of
// them surely ends in its accept (a rule's, or the policy's). Tables of the ip, inet and netdev
// families are read, the packets being IPv4; dormant tables are left out, as the kernel leaves
// them. A notrack statement before connection tracking (a priority below -200) makes the later
// chains see the packet untracked; an answer that an output chain leaves untracked makes the peer's
// later TCP packets invalid to connection tracking (and its later datagrams new). Chains of type
// nat run where network address translation runs (after tracking; -100 for prerouting and output,
// 100 for input and postrouting, whatever their priority says) and see only a connection's first
// packet: never its later packets, the answers to them, or what is untracked. A set counts as filled
// by packets when any rule adds, updates or deletes its elements, whatever its flags say. A
// listing that holds what nft never lists (a chain's priority that is not a whole number) cannot be
// read. Whether a firewall guards at all reads the ip6 tables too.
//
// The ARP that every packet to and from the peer needs passes the netdev and arp tables' chains;
// the bridge tables' chains are read where an address of the machine sits on a bridge.
#pragma once

#include "firewall_packetwalk.h"

#include <optional>
#include <string>
#include <vector>

namespace win32 {

// A chain of another table that does not surely accept the packets.
struct NftObstacle {
  std::string table; // "<family> <name>"; empty when the ruleset could not be read
  std::string hook;  // the chain's hook: "ingress", "prerouting", "input", "output", ...
  std::string chain;
  std::string why; // as it reads after the chain's name: "drops or rejects some of it", ...
};

class NftRuleset {
public:
  // listing: the JSON listing; ignoredTable: "<family> <name>" of a table not looked at (ours).
  NftRuleset(const std::string &listing, const std::string &ignoredTable);

  bool readable() const { return m_readable; }
  // Whether an address of the machine sits on a bridge: the bridge family's chains then see the
  // peer's frames and the replies (elsewhere they never see the machine's own).
  void setAddressOnBridge(bool bridged) { m_bridged = bridged; }
  // The tables ("<family> <name>") whose flags the JSON listing does not tell, and what the text
  // listing of such a table ("nft list table ...") says of them; until then, such a table counts as
  // evaluated.
  std::vector<std::string> unclearFlags() const;
  void settleFlags(const std::string &table, const std::string &listing);
  // Whether a chain a peer's packets pass (ingress, prerouting, input), or a chain it jumps or goes
  // to, drops or rejects anything, its policy included.
  bool refusesSomething() const;
  // The first chain of another table, in the order the packets meet them, that does not surely
  // accept every one of the packets (the peer's, and the replies among them); none when each does.
  std::optional<NftObstacle> obstacle(const std::vector<NftPacket> &packets) const;

private:
  bool m_readable = false;
  bool m_bridged = false;
  std::vector<NftTable> m_tables;
};

} // namespace win32
