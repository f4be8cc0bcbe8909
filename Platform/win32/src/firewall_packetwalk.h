// Follows one peer's packet through a chain of an nftables table as the kernel would, reading the
// table as nftables lists it in JSON ("nft -j list ruleset"): the rules in order, each rule's
// expressions from left to right (a statement such as a counter, a log or a mark set goes on to
// what follows it), anonymous and named sets and verdict maps, jump and goto into the table's other
// chains, return, and the base chain's policy at its end. Rules that iptables wrote on the nftables
// backend list their extensions as "xt" expressions: such a match may or may not hold (the listing
// does not say what it matches), the targets DROP and REJECT drop, ACCEPT accepts, RETURN returns,
// any other is unsure.
//
// Of the packet only its transport protocol, its ports as far as known, packet type (unicast,
// broadcast, multicast), connection state (new, established, untracked), direction (the peer's
// packet in, or this machine's reply out), that it is IPv4 and that it does not pass the loopback
// interface are known. A match on anything else (the sender's address, a mark, a rate limit, a set
// that packets fill) may or may not hold, so both ways are followed; an expression or statement not
// known here counts as unsure. The walk never enters a chain or a set it is already inside (a
// reference back is unsure), and all walks of one answer share one bound of steps: once it is
// spent, what is left counts as unsure.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace win32 {

struct NftPacket {
  std::string protocol; // "tcp" or "udp"; "arp" for an ARP request or reply (no ports, no connection state)
  long port = 0;        // destination port; 0 when not known (a reply goes to the peer's own port)
  std::string type;     // meta pkttype: "host", "broadcast" or "multicast"; empty when not known
  std::string state;    // ct state: "new", "established" or "untracked"; empty when not known
  long sourcePort = 0;  // 0 when not known (a peer's packet comes from a port of its choosing)
  bool reply = false;   // this machine's answer on its way out to the peer
};

struct NftChain {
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
  static const unsigned kAccept = 1, kDrop = 2, kUnsure = 4;

  NftPacketWalk(const NftTable &table, const NftPacket &packet, NftBudget &budget)
      : m_table(table), m_packet(packet), m_budget(budget) {}

  unsigned baseChain(const NftChain &chain) const;
  // Whether a notrack statement was reached on some way through the chains walked.
  bool reachedNotrack() const { return m_notrack; }

private:
  enum class Match { kNo, kYes, kMaybe };
  // The left side of a match as far as the packet tells it.
  struct Side {
    enum Kind { kKnown, kOtherProtocol, kNotLoopback, kUnknown } kind = kUnknown;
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
  const nlohmann::json *namedSet(const nlohmann::json &reference) const;

  const NftTable &m_table;
  NftPacket m_packet;
  NftBudget &m_budget;
  mutable std::set<std::string> m_insideChains, m_insideSets;
  mutable bool m_notrack = false;
};

} // namespace win32
