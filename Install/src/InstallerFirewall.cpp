#include "InstallerFirewall.h"

#include "win32_firewall.h"

#include <memory>

namespace {

const char kClientName[] = "Marvane";
const char kClientProgram[] = "marvane-desktop";

// The machine's firewall is the one it runs (firewalld, ufw, else nftables) unless the environment
// names another backend (tests name the stand-in); without any there is none.
bool firewallPresent() {
  std::unique_ptr<win32::NetFwMgr> manager;
  return SUCCEEDED(win32::NetFwMgr::create(manager));
}

std::string stepCode(const Installer &installer) { return "step " + std::to_string(installer.lastError()); }

// A firewall step: done, not done because the machine's firewall stands in the way (its
// administrator must accept the traffic), or failed, with why where that is known.
void firewallStep(const Installer &installer, Steps &steps, const std::string &step, int result) {
  const std::string refusal = result == 0 ? win32::firewallRefusal() : std::string();
  const std::string failure = result == 0 ? win32::firewallFailure() : std::string();
  if (!refusal.empty())
    steps.notDone(step, refusal);
  else
    steps.report(step, result != 0, result == 0 ? stepCode(installer) + (failure.empty() ? "" : ": " + failure) : "");
}

// A step that takes back what configure did; nothing to do where it had done nothing.
void firewallUndoStep(const Installer &installer, Steps &steps, const std::string &step, int result,
                      int nothingDone) {
  if (result == nothingDone)
    steps.note(step, "nothing to take out");
  else
    firewallStep(installer, steps, step, result);
}

} // namespace

void openFirewall(const Installer &installer, const std::string &folder, Steps &steps) {
  if (!firewallPresent()) {
    steps.note("firewall", "none, nothing to open");
    return;
  }
  const std::string client = folder + "/" + kClientProgram;
  firewallStep(installer, steps, "firewall: authorising " + client,
               installer.configureFirewall(kClientName, client.c_str()));
  firewallStep(installer, steps, "firewall: inbound broadcast traffic", installer.allowBroadcast());
}

void closeFirewall(const Installer &installer, const std::string &folder, Steps &steps) {
  if (!firewallPresent()) {
    steps.note("firewall", "none, nothing to close");
    return;
  }
  const std::string client = folder + "/" + kClientProgram;
  // unconfigureXpSp2Firewall answers 5 for a program not in the list, the broadcast's undoing
  // 9 where this system had not turned it on.
  firewallUndoStep(installer, steps, "firewall: taking out " + client, installer.unconfigureFirewall(client.c_str()),
                   5);
  firewallUndoStep(installer, steps, "firewall: inbound broadcast traffic as before", installer.disallowBroadcast(),
                   9);
}
