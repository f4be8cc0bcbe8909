// The record of what the system opened in the machine's firewall: <machine folder>/nftables-open.txt,
// one entry a line. A change replaces it whole (a new file in the same folder, flushed, renamed
// over it), writers taking turns under a lock of the folder, so that a change stopped at any point
// leaves the record as it was before or after it. It lets the privileged service open its own
// table again after a restart of the machine, and lets closing take back exactly what was added
// (never an administrator's own rule). Entries:
//   <purpose>                                   open in the table of ours (firewall_purpose.h)
//   <firewall> open <purpose>                   open through firewalld or ufw
//   <firewall> added <what>                     added there by us, taken back once unused
// Lines of other forms are kept as they are, so that a damaged line stays for a look. A change is
// written to the record before the firewall is changed, so that the firewall never holds what
// the record does not.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win32::firewallrecord {

std::vector<std::string> lines();
// Changes the lines under the lock and writes them back; false when the file cannot be written (the
// record then holds what it held before, and problem() says what was not opened or closed).
bool change(const std::function<void(std::vector<std::string> &)> &edit);
bool has(const std::string &line);
// Adds the line unless the record holds it (then nothing is written); added tells whether this
// call added it.
bool add(const std::string &line, bool *added = nullptr);
bool remove(const std::string &line);
// Why a change of this thread since forgetProblem() could not be written, naming the record;
// empty when none failed.
std::string problem();
void forgetProblem();

} // namespace win32::firewallrecord
