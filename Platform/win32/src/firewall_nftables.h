// The machine's nftables, through the nft program ($MARVANE_NFT, else /usr/sbin/nft), with
// scripts on its standard input: the table of ours, "inet marvane_firewall" (chain "input", hook
// input), and what the other tables do. Each purpose (firewall_purpose.h) is a set of accepting
// rules carrying the purpose as their comment, which is how they are found again; closing
// removes them, and the table goes with its last rule. Open purposes are kept in the record
// (firewall_record.h), so that the privileged service can open them again once the kernel has
// forgotten the table (a restart of the machine). No other table is ever changed, so an accept
// of ours lets nothing through that another table's input chain refuses: then nothing is added
// and the refusing chain is named.
#pragma once

#include "win32_types.h"

#include <string>
#include <vector>

namespace win32::nftables {

bool available();
// Whether an input chain of another table drops or rejects anything.
bool guarding();
// "<family> <table> <chain>" of an input chain of another table that refuses whatever it does
// not accept; empty when none does.
std::string refusingChain();

// A rule set of ours, by the name of what it is for: there, and not refused by another table.
bool present(const std::string &purpose);
// E_ACCESSDENIED when another table refuses what it would open (nothing is added then).
HRESULT open(const std::string &purpose);
HRESULT close(const std::string &purpose);
// Opens again the purposes the record holds for the table of ours; the count opened, and the
// lines that could not be (a line not exactly as written, or refused, stays for a look).
int reopenRecorded(std::vector<std::string> &failed);

} // namespace win32::nftables
