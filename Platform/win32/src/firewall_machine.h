// The machine's own firewall, chosen with MARVANE_FIREWALL_BACKEND=nftables (the installer
// chooses it; tests choose the stand-in over firewall.txt) and looked up at every operation:
// firewalld when it runs (firewall_firewalld.h), else ufw when it is active (firewall_ufw.h),
// else nftables with the table of ours (firewall_nftables.h). Closing also takes back what the
// record holds of a firewall that is no longer the one in charge, where that one still answers.
#pragma once

#include "win32_types.h"

#include <string>
#include <vector>

namespace win32::machinefirewall {

bool selected();
// firewalld runs, ufw is active, or nft can list the ruleset.
bool available();
// Whether a firewall guards the machine: firewalld runs, ufw is active, or nftables guards
// (firewall_nftables.h).
bool guarding();

bool present(const std::string &purpose);
// Whether the record says the system opened the purpose (whether or not it passes now).
bool opened(const std::string &purpose);
HRESULT open(const std::string &purpose);
HRESULT close(const std::string &purpose);
int reopenRecorded(std::vector<std::string> &failed);

// What kept the last open or close of this process from being done, naming what the
// administrator must change; empty when nothing did.
std::string refusal();
// Why the last open or close of this process failed, when more is known than that it did (the
// record of what is open cannot be written); empty otherwise.
std::string failure();

} // namespace win32::machinefirewall
