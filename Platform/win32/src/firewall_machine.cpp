/*
 * Routes each operation on a purpose to the frontend that is running, else to the nftables
 * functions. Opening goes to that one alone, while closing visits both frontends and then
 * nftables, since rules may remain from a time when another was in charge. Both first clear two
 * process-wide texts, guarded by one mutex, and fill them on failure, so a caller reads refusal()
 * and failure() before the next change.
 */
#include "firewall_machine.h"

#include "firewall_firewalld.h"
#include "firewall_nftables.h"
#include "firewall_purpose.h"
#include "firewall_record.h"
#include "firewall_ufw.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace win32::machinefirewall {

namespace {

std::mutex g_refusalLock;
std::string g_refusal, g_failure;

void setRefusal(const std::string &text) {
  std::lock_guard<std::mutex> hold(g_refusalLock);
  g_refusal = text;
}

// firewalld when it runs, else ufw when it is active; null for nftables.
std::unique_ptr<FirewallFrontend> inCharge() {
  auto firewalld = std::make_unique<FirewalldFirewall>();
  if (firewalld->running())
    return firewalld;
  auto ufw = std::make_unique<UfwFirewall>();
  if (ufw->running())
    return ufw;
  return nullptr;
}

void setFailure(const std::string &text) {
  std::lock_guard<std::mutex> hold(g_refusalLock);
  g_failure = text;
}

// Runs before a change, because noted() takes the record's problem for the cause of a failure and
// would blame one left from an earlier call. Call it without g_refusalLock held: both setters lock
// it, and std::mutex is not recursive.
void forgetWhy() {
  setRefusal(std::string());
  setFailure(std::string());
  firewallrecord::forgetProblem();
}

// Notes why a change failed when the record is what kept it from being made.
HRESULT noted(HRESULT hr) {
  if (FAILED(hr) && !firewallrecord::problem().empty())
    setFailure(firewallrecord::problem());
  return hr;
}

} // namespace

bool selected() {
  const char *backend = getenv("MARVANE_FIREWALL_BACKEND");
  return backend && std::strcmp(backend, "nftables") == 0;
}

bool available() { return inCharge() != nullptr || nftables::available(); }

bool guarding() { return inCharge() != nullptr || nftables::guarding(); }

bool present(const std::string &purpose) {
  if (auto frontend = inCharge())
    return frontend->present(purpose);
  return nftables::present(purpose);
}

bool opened(const std::string &purpose) {
  // nftables records the bare purpose, the frontends a prefixed line, so "x" is also looked up as
  // "ufw open x".
  return firewallrecord::has(purpose) || firewallrecord::has("firewalld open " + purpose) ||
         firewallrecord::has("ufw open " + purpose);
}

HRESULT open(const std::string &purpose) {
  forgetWhy();
  if (auto frontend = inCharge()) {
    HRESULT hr = noted(frontend->open(purpose));
    // With a record problem, noted() has already filled g_failure, and the firewall itself is not
    // blamed.
    if (FAILED(hr) && firewallrecord::problem().empty())
      setRefusal(std::string(frontend->name()) + " did not take " + firewallpurpose::traffic(purpose));
    return hr;
  }
  std::string obstacle;
  HRESULT hr = noted(nftables::open(purpose, &obstacle));
  if (hr == E_ACCESSDENIED)
    setRefusal(obstacle);
  return hr;
}

HRESULT close(const std::string &purpose) {
  forgetWhy();
  HRESULT result = S_OK;
  std::unique_ptr<FirewallFrontend> frontends[] = {std::make_unique<FirewalldFirewall>(),
                                                   std::make_unique<UfwFirewall>()};
  for (auto &frontend : frontends) {
    if (!frontend->recorded())
      continue;
    // ufw takes rules back while inactive too; firewalld only while it runs.
    if (std::strcmp(frontend->name(), "firewalld") == 0 && !frontend->running()) {
      setRefusal("firewalld does not run: start it to take back its service marvane");
      // The loop goes on to ufw and then nftables; a later failure turns this result into E_FAIL,
      // but the refusal text stays.
      result = E_ACCESSDENIED;
      continue;
    }
    if (FAILED(noted(frontend->close(purpose))))
      result = E_FAIL;
  }
  if (nftables::available() && FAILED(noted(nftables::close(purpose))))
    result = E_FAIL;
  return result;
}

int reopenRecorded(std::vector<std::string> &failed) {
  // When nft cannot run, the count is 0 and failed is left as it was.
  return nftables::available() ? nftables::reopenRecorded(failed) : 0;
}

std::string refusal() {
  std::lock_guard<std::mutex> hold(g_refusalLock);
  return g_refusal;
}

std::string failure() {
  std::lock_guard<std::mutex> hold(g_refusalLock);
  return g_failure;
}

} // namespace win32::machinefirewall
