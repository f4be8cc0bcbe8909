// The machine's nftables, through the nft program ($MARVANE_NFT, else /usr/sbin/nft), with scripts
// on its standard input: the table of ours, "inet marvane_firewall" (chain "input", hook input),
// and what the other tables do. Each purpose (firewall_purpose.h) is a set of accepting rules
// carrying the purpose as their comment, which is how they are found again; closing removes them,
// and the table goes with its last rule. Open purposes are kept in the record (firewall_record.h),
// so that the privileged service can open them again once the kernel has forgotten the table (a
// restart of the machine); the record is written before the table is changed. No other table is
// ever changed, so an accept of ours lets nothing through that another table's chain refuses:
// unless every chain of the other tables that a peer's packets of the purpose pass, in and out,
// surely accepts them (firewall_ruleset.h), and the ARP they need passes, and iptables' legacy
// backend holds nothing (firewall_legacy.h), nothing is added and the first chain that may not is
// named.
#pragma once

#include "win32_types.h"

#include <string>
#include <vector>

namespace win32::nftables {

bool available();
// Whether a firewall guards: a chain of another table on the way in drops or rejects anything, or a
// chain does not surely accept the product's traffic or its ARP (or the ruleset cannot be read), or
// iptables' legacy backend holds a rule or a policy other than ACCEPT.
bool guarding();
// Why a peer's packets of the purpose, or the replies to them, may not pass another table's chain,
// naming the chain and what its administrator must accept; empty when every such chain surely
// accepts them.
std::string obstacle(const std::string &purpose);

// A rule set of ours, by the name of what it is for: there, and every other table accepts it.
bool present(const std::string &purpose);
// E_ACCESSDENIED when another table may refuse what it would open (nothing is added then, and
// refusal receives the obstacle); E_FAIL, with the record's problem, when the record cannot be
// written.
HRESULT open(const std::string &purpose, std::string *refusal = nullptr);
// E_FAIL, with the record's problem, when the record cannot be written (nothing is taken out then).
HRESULT close(const std::string &purpose);
// Opens again the purposes the record holds for the table of ours; the count opened, and the
// lines that could not be (a line not exactly as written, or refused, stays for a look).
int reopenRecorded(std::vector<std::string> &failed);

} // namespace win32::nftables
