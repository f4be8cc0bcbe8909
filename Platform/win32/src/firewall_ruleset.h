// The machine's nftables ruleset as "nft -j list ruleset" lists it, read for what the input hook
// chains of other tables than ours do with a peer's packets (firewall_packetwalk.h). A packet
// passes only when every base chain on the input hook accepts it, so a chain counts as letting
// the packets through only when each of them surely ends in its accept (a rule's, or the
// policy's); tables of the ip and inet families are read, the packets being IPv4. Whether a
// firewall guards at all reads the ip6 tables too.
#pragma once

#include "firewall_packetwalk.h"

#include <optional>
#include <string>
#include <vector>

namespace win32 {

// An input chain of another table that does not surely accept the packets.
struct NftObstacle {
  std::string table; // "<family> <name>"; empty when the ruleset could not be read
  std::string chain;
  std::string why; // as it reads after the chain's name: "drops or rejects some of it", ...
};

class NftRuleset {
public:
  // listing: the JSON listing; ignoredTable: "<family> <name>" of a table not looked at (ours).
  NftRuleset(const std::string &listing, const std::string &ignoredTable);

  bool readable() const { return m_readable; }
  // Whether an input chain of another table (or a chain it jumps or goes to) drops or rejects
  // anything, its policy included.
  bool refusesSomething() const;
  // The first input chain of another table that does not surely accept every one of the
  // packets; none when each does.
  std::optional<NftObstacle> obstacle(const std::vector<NftPacket> &packets) const;

private:
  bool m_readable = false;
  std::vector<NftTable> m_tables;
};

} // namespace win32
