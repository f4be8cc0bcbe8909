// The real firewall backend: nftables, through the nft program ($MARVANE_NFT, else
// /usr/sbin/nft), with scripts on its standard input. Chosen with
// MARVANE_FIREWALL_BACKEND=nftables (default: the stand-in over firewall.txt).
// Everything the system opens is a rule of the table "inet marvane_firewall" (chain "input",
// hook input): an authorised program accepts the product's session and discovery port
// (TCP and UDP 7550), an open port its protocol and number, and the inbound broadcast switch
// accepts broadcast and multicast datagrams to the discovery port. Each rule carries a
// comment naming what it is for, which is how it is found again; closing removes those
// rules, and the table goes with its last rule. What is open is also kept in
// <machine folder>/nftables-open.txt, so that the privileged service can open it again at its
// start once the kernel has forgotten the table (after a restart of the machine). Whether a
// firewall is on is read from the whole ruleset: an input hook chain with a drop policy or a
// drop or reject rule. No other table is ever changed. Without nft (or with an nft that cannot
// list the ruleset) there is no firewall.
#pragma once

#include "win32_types.h"

#include <string>
#include <vector>

namespace win32::nftables {

bool selected();
bool available();
// Whether an input chain of any table drops what it does not accept.
bool guarding();

// A rule set of ours, by the name of what it is for.
bool present(const std::string &purpose);
HRESULT open(const std::string &purpose);
HRESULT close(const std::string &purpose);
// Opens again what the record holds; the count opened, and what could not be (an unknown or
// damaged line stays in the record for a look).
int reopenRecorded(std::vector<std::string> &failed);

// The purposes.
std::string applicationPurpose(const std::string &path); // empty when the path cannot be named in a rule
std::string portPurpose(long port, int protocol);
std::string broadcastPurpose();

} // namespace win32::nftables
