// Follows one peer's packet through a chain of an nftables table as the kernel would, reading the
// table as nftables lists it in JSON ("nft -j list ruleset"): the rules in order, each rule's
// expressions from left to right (a statement such as a counter, a log or a mark set goes on to
// what follows it), anonymous and named sets and verdict maps, jump and goto into the table's other
// chains, return, and the base chain's policy at its end. Rules that iptables wrote on the nftables
// backend list their extensions as "xt" expressions: such a match may or may not hold (the listing
// does not say what it matches), the targets DROP and REJECT drop, ACCEPT accepts, RETURN returns,
// MASQUERADE and SNAT change the source and let the packet go on, CHECKSUM, MARK and CONNMARK go on
// to what follows; any other (DNAT and REDIRECT among them) is unsure.
//
// Of the packet only its transport protocol, its ports as far as known, packet type (unicast,
// broadcast, multicast), connection state (new, established, invalid, untracked) and direction
// (original, reply), whether it is the peer's packet in or this machine's answer out, this
// machine's address in it (one of its own, or a broadcast or multicast address), that it is IPv4
// and that it does not pass the loopback interface are known. A match on anything else (the
// peer's address, a mark, a rate limit, a set that packets fill) may or may not hold, so both ways
// are followed. A statement that rewrites what the walk knows of the packet (its ports, addresses,
// packet type, protocol; dnat and redirect) counts as unsure, as does an expression or statement
// not known here; the walk names the first such statement it meets. The source changing (snat,
// masquerade) lets the packet go on. The walk never enters a chain or a set it is already inside
// (a reference back is unsure), and all walks of one answer share one bound of steps: once it is
// spent, what is left counts as unsure.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace win32 {

struct NftPacket {
  std::string protocol; // "tcp" or "udp"; "arp" for an ARP request or reply (no ports, no connection state)
  long port = 0;        // destination port; 0 when not known (a reply goes to the peer's own port)
  std::string type;     // meta pkttype: "host", "broadcast" or "multicast"; empty when not known
  std::string state;    // ct state: "new", "established", "invalid" or "untracked"; empty when not known
  long sourcePort = 0;  // 0 when not known (a peer's packet comes from a port of its choosing)
  bool reply = false;   // this machine's answer on its way out to the peer
  // An answer that connection tracking sees in its original direction: one that no entry of the
  // peer's packets expects (the answer to a broadcast), so the machine's own first packet.
  bool original = false;
  // This machine's address in the packet (the destination of the peer's packet, the source of an
  // answer): each a range of possible addresses, host order; empty when not known.
  std::vector<std::pair<uint32_t, uint32_t>> ours = {};
};

struct NftChain {
  std::string type;                  // a base chain's type: "filter", "nat" or "route"
  std::string hook;                  // the hook of a base chain ("input", ...); empty for a chain jumped to
  std::string policy;                // a base chain's policy: "accept" (also when not given) or "drop"
  long priority = 0;                 // a base chain's priority
  std::vector<nlohmann::json> rules; // each rule's "expr"
};

struct NftTable {
  std::string family, name;
  bool dormant = false;           // not evaluated by the kernel
  bool flagsUnclear = false;      // flags listed in a form that does not tell whether it is dormant
  std::vector<std::string> order; // the chains as listed
  std::map<std::string, NftChain> chains;
  // A named set's or map's elements; null for one that packets fill as they pass (its
  // elements now say nothing of the next packet).
  std::map<std::string, nlohmann::json> sets;
};

// The steps all walks of one answer may take together.
struct NftBudget {
  long left = 1000000;
  bool spent() { return --left < 0; }
};

class NftPacketWalk {
public:
  // What a base chain may do with the packet: a combination of these.
  static constexpr unsigned kAccept = 1, kDrop = 2, kUnsure = 4;

  NftPacketWalk(const NftTable &table, const NftPacket &packet, NftBudget &budget)
      : m_table(table), m_packet(packet), m_budget(budget) {}

  unsigned baseChain(const NftChain &chain) const;
  // Whether a notrack statement was reached on some way through the chains walked.
  bool reachedNotrack() const { return m_notrack; }
  // The first statement the walk could not follow, as nft writes it ("tcp dport set 7551", "dnat",
  // "DNAT" for iptables' target); empty when none was named.
  const std::string &unsureStatement() const { return m_statement; }

private:
  enum class Match { kNo, kYes, kMaybe };
  // The left side of a match as far as the packet tells it.
  struct Side {
    enum Kind { kKnown, kOtherProtocol, kNotLoopback, kOurAddress, kUnknown } kind = kUnknown;
    nlohmann::json value;
  };

  unsigned chain(const std::string &name, int depth) const;
  unsigned rules(const NftChain &chain, int depth) const;
  unsigned rule(const nlohmann::json &exprs, size_t from, int depth) const;
  unsigned verdict(const std::string &kind, const nlohmann::json &body, const nlohmann::json &exprs, size_t next,
                   int depth) const;
  unsigned verdictMap(const nlohmann::json &body, const nlohmann::json &exprs, size_t next, int depth) const;
  unsigned extension(const nlohmann::json &body, const nlohmann::json &exprs, size_t next, int depth) const;
  Match match(const nlohmann::json &body) const;
  Side side(const nlohmann::json &left) const;
  Match contains(const Side &side, const nlohmann::json &right) const;
  Match equals(const Side &side, const nlohmann::json &atom) const;
  Match ourAddressIn(const nlohmann::json &right) const;
  unsigned unsure(const std::string &statement) const;
  const nlohmann::json *namedSet(const nlohmann::json &reference) const;

  const NftTable &m_table;
  NftPacket m_packet;
  NftBudget &m_budget;
  mutable std::set<std::string> m_insideChains, m_insideSets;
  mutable bool m_notrack = false;
  mutable std::string m_statement;
};

} // namespace win32
