// The record of what the system opened in the machine's firewall: <machine folder>/nftables-open.txt,
// one entry a line, changed under an exclusive lock of the file. It lets the privileged service
// open its own table again after a restart of the machine, and lets closing take back exactly
// what was added (never an administrator's own rule). Entries:
//   <purpose>                                   open in the table of ours (firewall_purpose.h)
//   <firewall> open <purpose>                   open through firewalld or ufw
//   <firewall> added <what>                     added there by us, taken back once unused
// Lines of other forms are kept as they are, so that a damaged line stays for a look.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win32::firewallrecord {

std::vector<std::string> lines();
// Changes the lines under the lock and writes them back; false when the file cannot be written.
bool change(const std::function<void(std::vector<std::string> &)> &edit);
bool has(const std::string &line);
bool add(const std::string &line);
bool remove(const std::string &line);

} // namespace win32::firewallrecord
