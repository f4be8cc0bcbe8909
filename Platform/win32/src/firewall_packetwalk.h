// Follows one peer's packet through a chain of an nftables table as the kernel would, reading the
// table as nftables lists it in JSON ("nft -j list ruleset"): the rules in order, each rule's
// expressions from left to right (a statement such as a counter, a log or a mark set goes on to
// what follows it), anonymous and named sets and verdict maps, jump and goto into the table's
// other chains, return, and the base chain's policy at its end.
//
// Of the packet only its transport protocol, destination port, packet type (unicast, broadcast,
// multicast), connection state (new, established), that it is IPv4 and that it did not come in on
// the loopback interface are known. A match on anything else (the sender's address, a mark, a rate
// limit, a set that packets fill) may or may not hold, so both ways are followed; an expression or
// statement not known here counts as unsure.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace win32 {

struct NftPacket {
  std::string protocol; // "tcp" or "udp"
  long port = 0;        // destination port
  std::string type;     // meta pkttype: "host", "broadcast" or "multicast"
  std::string state;    // ct state: "new" or "established"
};

struct NftChain {
  std::string hook;   // the hook of a base chain ("input", ...); empty for a chain jumped to
  std::string policy; // a base chain's policy: "accept" (also when not given) or "drop"
  std::vector<nlohmann::json> rules; // each rule's "expr"
};

struct NftTable {
  std::string family, name;
  std::vector<std::string> order; // the chains as listed
  std::map<std::string, NftChain> chains;
  // A named set's or map's elements; null for one that packets fill as they pass (its
  // elements now say nothing of the next packet).
  std::map<std::string, nlohmann::json> sets;
};

class NftPacketWalk {
public:
  // What a base chain may do with the packet: a combination of these.
  static const unsigned kAccept = 1, kDrop = 2, kUnsure = 4;

  NftPacketWalk(const NftTable &table, const NftPacket &packet) : m_table(table), m_packet(packet) {}

  unsigned baseChain(const NftChain &chain) const;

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
  Match match(const nlohmann::json &body) const;
  Side side(const nlohmann::json &left) const;
  Match contains(const Side &side, const nlohmann::json &right) const;
  Match equals(const Side &side, const nlohmann::json &atom) const;
  const nlohmann::json *namedSet(const nlohmann::json &reference) const;

  const NftTable &m_table;
  NftPacket m_packet;
  mutable int m_steps = 0; // bounds the walk through a table built to be slow to read
};

} // namespace win32
