/*
 * Opens and closes the Windows firewall ports for folder sharing and keeps a registry flag that
 * tells whether this code did the opening. A request first passes the operating system check, then
 * walks from the firewall manager through its local policy to the current profile, and works
 * through a fixed table of ports. Each helper reports success as a bool and traces a failing
 * HRESULT, and the public entry point turns the bool into a status code. The registry flag links
 * the two directions: closing does nothing unless an earlier opening recorded "1".
 */
#include "NEB_CSysConfigManager.h"

#include "LUM_CError.h"
#include "LUM_CSystem.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"

#include <new>

NEB_CSysConfigManager *NEB_CSysConfigManager::m_pInstance = nullptr;

namespace {

const TCHAR *const kFile = _T("LUM/src/CSysConfigMgr/posix/NEB_CSysConfigManager");
const TCHAR *const kClass = _T("NEB_CSysConfigManager");
const unsigned kTraceMask = 0x400000;
const TCHAR *const kStatusKey = _T("SOFTWARE\\Marvane Networks\\Marvane\\CFS");
const TCHAR *const kStatusValue = _T("FirewallStatus");

struct SharingPort {
  long port;
  int protocol;
};
// The order matters on failure, because the loop over this table stops at the first port that
// fails: a failure on 139 leaves 137 and 138 untouched.
const SharingPort kSharingPorts[] = {{445, NET_FW_IP_PROTOCOL_TCP},
                                     {139, NET_FW_IP_PROTOCOL_TCP},
                                     {137, NET_FW_IP_PROTOCOL_UDP},
                                     {138, NET_FW_IP_PROTOCOL_UDP}};

// The caller passes its own __LINE__, so the trace points at the failing call and not at this
// helper. Nothing is formatted unless a handler is installed and the mask bit is on.
void traceFailure(int line, const TCHAR *method, const TCHAR *prefix, HRESULT code) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (!handler || !(LUM_CError::getCumulativeTraceMask() & kTraceMask))
    return;
  LUM_CString text;
  text.sprintf(_T("%s 0x%X"), prefix, static_cast<unsigned>(code));
  handler->trace(kTraceMask, LUM_ETraceDirection_INFO, kFile, line, kClass, method, text);
}

} // namespace

// Created on first use. The nothrow allocation means the result can be null, so callers have to
// check it.
NEB_CSysConfigManager *NEB_CSysConfigManager::getInstance() {
  if (!m_pInstance)
    m_pInstance = new (std::nothrow) NEB_CSysConfigManager();
  return m_pInstance;
}

void NEB_CSysConfigManager::initialize() {}

void NEB_CSysConfigManager::shutdown() {
  delete m_pInstance;
  // Clearing the pointer lets a later getInstance() build a new object. Pointers handed out before
  // the shutdown are dangling from here on.
  m_pInstance = nullptr;
}

int NEB_CSysConfigManager::configureFirewallForFolderSharing(bool enable) {
  if (!LUM_CSystem::isWinXPSp2Later())
    return NEB_CSysConfigManager_NOT_SUPPORTED;
  if (enable)
    return configureSP2FirewallForFolderSharing() ? 0 : NEB_CSysConfigManager_OPEN_FAILED;
  return unConfigureSP2FirewallForFolderSharing() ? 0 : NEB_CSysConfigManager_CLOSE_FAILED;
}

// Ports that were already enabled do not count as a change, so if all four were open beforehand no
// flag is written and a later close leaves them alone. If 445 is opened and 139 then fails, the
// flag becomes "1" although the result is false.
bool NEB_CSysConfigManager::configureSP2FirewallForFolderSharing() {
  std::unique_ptr<win32::NetFwProfile> profile;
  if (!initializeXpSp2Firewall(profile))
    return false;
  bool changed = false;
  bool done = checkAndOptionallyEnablePorts(*profile, changed, true);
  // Recorded even when a later port failed: the ports opened so far must be closed again.
  if (changed)
    writeFirewallSetting(_T("1"));
  return done;
}

bool NEB_CSysConfigManager::unConfigureSP2FirewallForFolderSharing() {
  bool opened = false;
  // The result can be ignored because readFirewallSetting sets opened to false before it tries
  // anything: an unreadable flag counts as "not opened by us".
  readFirewallSetting(opened);
  if (!opened)
    return true;
  std::unique_ptr<win32::NetFwProfile> profile;
  if (!initializeXpSp2Firewall(profile))
    return false;
  bool changed = false;
  // On failure the flag keeps its "1", so the next call tries again. Ports closed in the first
  // attempt are then skipped as already being in the wanted state.
  if (!checkAndOptionallyEnablePorts(*profile, changed, false))
    return false;
  writeFirewallSetting(_T("0"));
  return true;
}

bool NEB_CSysConfigManager::initializeXpSp2Firewall(std::unique_ptr<win32::NetFwProfile> &profile) {
  std::unique_ptr<win32::NetFwMgr> manager;
  HRESULT hr = win32::NetFwMgr::create(manager);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("initializeXpSp2Firewall"),
                 _T("failed to create an object of COM class NetFwMgr: error code :"), hr);
    return false;
  }
  std::unique_ptr<win32::NetFwPolicy> policy;
  hr = manager->get_LocalPolicy(policy);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("initializeXpSp2Firewall"), _T("failed to get Local Policy of NetFwMgr: error code :"),
                 hr);
    return false;
  }
  hr = policy->get_CurrentProfile(profile);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("initializeXpSp2Firewall"),
                 _T("failed to get Current Profile of NetFwMgr: error code :"), hr);
    return false;
  }
  return true;
}

bool NEB_CSysConfigManager::checkAndOptionallyEnablePorts(win32::NetFwProfile &profile, bool &changed, bool enable) {
  changed = false;
  std::unique_ptr<win32::NetFwOpenPorts> openPorts;
  HRESULT hr = profile.get_GloballyOpenPorts(openPorts);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("checkAndOptionallyEnablePorts"), _T("failed to get globally open ports: error code:"),
                 hr);
    return false;
  }
  for (const SharingPort &port : kSharingPorts) {
    bool portChanged = false;
    bool done = checkAndOptionallyEnablePort(*openPorts, port.port, port.protocol, enable, portChanged);
    // Merged before the failure check, so the caller learns about earlier changes even when this
    // port fails.
    changed = changed || portChanged;
    if (!done)
      return false;
  }
  return true;
}

bool NEB_CSysConfigManager::checkAndOptionallyEnablePort(win32::NetFwOpenPorts &openPorts, long port, int protocol,
                                                         bool enable, bool &changed) {
  std::unique_ptr<win32::NetFwOpenPort> openPort;
  HRESULT hr = openPorts.Item(port, protocol, openPort);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("checkAndOptionallyEnablePort"), _T("port not found: error code:"), hr);
    return false;
  }
  bool enabled = false;
  hr = openPort->get_Enabled(enabled);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("checkAndOptionallyEnablePort"), _T("get_Enabled() failed: error code:"), hr);
    return false;
  }
  // Already in the wanted state: this is success, but changed stays false, which keeps the
  // registry flag tied to real changes.
  if (enabled == enable)
    return true;
  hr = openPort->put_Enabled(enable);
  if (FAILED(hr)) {
    traceFailure(__LINE__, _T("checkAndOptionallyEnablePort"), _T("put_Enabled() failed: error code:"), hr);
    return false;
  }
  changed = true;
  return true;
}

bool NEB_CSysConfigManager::writeFirewallSetting(const LUM_CString &value) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), kStatusKey);
  NEB_CRegistryData data;
  if (data.setString(value) != 0)
    return false;
  return key.setValueData(kStatusValue, data) == 0;
}

bool NEB_CSysConfigManager::readFirewallSetting(bool &opened) {
  opened = false;
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), kStatusKey);
  LUM_CString value;
  if (key.getStringValue(value, kStatusValue) != 0)
    return false;
  // Only the exact text "1" counts as opened; "0", which is written after closing, and other texts
  // do not.
  opened = value == _T("1");
  return true;
}
