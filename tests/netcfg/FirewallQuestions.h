// The two ways the system asks whether a firewall guards the machine: the firewall profile the
// installer and the client read, and the privileged service's question. Both answer for the
// network namespace of the calling thread.
#pragma once

#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "win32_firewall.h"

#include <memory>
#include <utility>

namespace firewalltest {

inline bool profileSaysGuarding() {
  std::unique_ptr<win32::NetFwMgr> manager;
  std::unique_ptr<win32::NetFwPolicy> policy;
  std::unique_ptr<win32::NetFwProfile> profile;
  bool on = false;
  return SUCCEEDED(win32::NetFwMgr::create(manager)) && SUCCEEDED(manager->get_LocalPolicy(policy)) &&
         SUCCEEDED(policy->get_CurrentProfile(profile)) && SUCCEEDED(profile->get_FirewallEnabled(on)) && on;
}

// The service's result code and its flag (-1 when not written).
inline std::pair<int, int> serviceSaysGuarding() {
  NEB_PWS_CIPRoutingNatMgr *manager = NEB_PWS_CIPRoutingNatMgr::getInstance();
  bool enabled = false;
  const int code = manager->isFirewallEnabled(enabled);
  NEB_PWS_CIPRoutingNatMgr::releaseInstance();
  return std::make_pair(code, code == 0 ? int(enabled) : -1);
}

} // namespace firewalltest
