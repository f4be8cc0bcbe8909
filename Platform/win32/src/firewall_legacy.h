// iptables' legacy backend, whose tables live outside nftables: "nft list ruleset" shows none of
// them, and their rules are not read here. Where they hold any rule, or a built-in chain's policy
// other than ACCEPT, nothing of the product's traffic is sure to pass. The kernel lists the legacy
// tables of the network namespace in ip_tables_names under /proc; iptables-legacy-save (which
// could otherwise load the legacy modules) runs only where it lists one. Nothing of the system is
// ever written to the legacy backend.
#pragma once

#include "firewall_ruleset.h"

#include <optional>
#include <string>
#include <vector>

namespace win32 {

class IptablesLegacyTables {
public:
  // The legacy tables of the calling thread's network namespace.
  static IptablesLegacyTables ofMachine();
  // saved: what iptables-legacy-save printed of the tables; unlisted: the tables the kernel lists
  // where iptables-legacy-save could not list them (they count as holding what is not known).
  explicit IptablesLegacyTables(const std::string &saved, const std::vector<std::string> &unlisted = {});

  // The first chain, in the order the packets meet them, that holds a rule or a policy other than
  // ACCEPT; none when every table is empty and accepts.
  std::optional<NftObstacle> obstacle() const;
  // Why the traffic (firewall_purpose.h's words) may not pass, naming the chain and what the
  // administrator must do; empty when nothing keeps it.
  std::string refusal(const std::string &traffic) const;

private:
  struct Chain {
    std::string table, name, policy; // policy "-" for a chain of the administrator's own
    bool rules = false;
  };

  std::vector<Chain> m_chains;
  std::vector<std::string> m_unlisted;
};

} // namespace win32
