// Reads the text of "nft list ruleset" for what the input hook chains of other tables do with
// traffic they do not accept: whether any of them drops or rejects something (a firewall guards),
// and whether one drops or rejects whatever reaches its end (a policy of drop, or a rule that
// drops or rejects with no condition, in the chain or in a chain it jumps or goes to), which no
// rule of another table can let through.
#pragma once

#include <string>

namespace win32 {

class NftRuleset {
public:
  // text: the listing; ignoredTable: "<family> <name>" of a table not looked at (ours).
  NftRuleset(const std::string &text, const std::string &ignoredTable);

  bool guarding() const { return m_guarding; }
  // "<family> <table> <chain>" of the first chain that refuses all else; empty when none does.
  const std::string &refusingChain() const { return m_refusingChain; }

private:
  bool m_guarding = false;
  std::string m_refusingChain;
};

} // namespace win32
