/*
 * Checks whether the Windows XP firewall has to be opened and opens it, by one of two routes
 * chosen by service pack. Before Service Pack 2 a single walk over the network connections serves
 * both purposes: its configure flag decides whether enumeratePortMappings merely reports a missing
 * mapping or adds it. From Service Pack 2 on, the check reads the firewall state and a registry
 * value, and configuring authorises the program and then allows broadcasts.
 */
#include "NEB_PWS_CFirewallConfig.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CSystem.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "NEB_INST_Firewall.h"
#include "win32_firewall.h"
#include "tchar.h"
#include "windows.h"

#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

const TCHAR *const kFile = _T("PWS/Firewall/NEB_PWS_CFirewallConfig");
const TCHAR *const kClass = _T("NEB_PWS_CService");
const unsigned kTraceMask = 0x10000;
// The one failure result of both entry points, whether the system is not XP or a step failed.
const HRESULT kFailed = static_cast<HRESULT>(0x8004076C);

void trace(int line, const TCHAR *method, const LUM_CString &text) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (handler && (LUM_CError::getCumulativeTraceMask() & kTraceMask))
    handler->trace(kTraceMask, LUM_ETraceDirection_INFO, kFile, line, kClass, method, text);
}

LUM_CString hex(HRESULT hr) {
  TCHAR text[16];
  _sntprintf(text, 16, _T("0x%x"), static_cast<unsigned>(hr));
  return LUM_CString(text);
}

// A mapping to look for or add, with the trace texts for either outcome of adding it.
struct Mapping {
  const char *name;
  int protocol;
  const TCHAR *failed;
  const TCHAR *added;
};

const Mapping kMappings[] = {
    {"Marvane TCP", NET_FW_IP_PROTOCOL_TCP, _T("Failed to add TCP port mapping"), _T("Added TCP port mapping successfully")},
    {"Marvane UDP", NET_FW_IP_PROTOCOL_UDP, _T("Failed to add UDP port mapping"), _T("Added UDP port mapping successfully")},
};

// Counts as allowed only if the value can be read, is an integer and is not 0; a missing value
// therefore means not allowed.
bool inboundNonUnicastAllowed() {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), _T("System\\CurrentControlSet\\Services\\IpNat\\Parameters"));
  NEB_CRegistryData data;
  int value = 0;
  return key.getValueData(_T("AllowInboundNonUnicastTraffic"), data) == 0 && data.getType() == NEB_DataType_INTEGER &&
         data.getInt(value) == 0 && value != 0;
}

} // namespace

BOOL NEB_PWS_CFirewallConfig::enumeratePortMappings(win32::NetSharingConfiguration &configuration, bool configure,
                                                    bool &missing) {
  const TCHAR *method = _T("enumeratePortMappings");
  std::vector<win32::NetPortMappingInfo> mappings;
  HRESULT hr = configuration.EnumPortMappings(mappings);
  if (FAILED(hr)) {
    trace(__LINE__, method, LUM_CString(_T("Failed to get port mapping collection: ")) + hex(hr));
    // A connection whose mappings cannot be listed does not stop the walk: the result is TRUE and
    // missing stays as it was.
    return TRUE;
  }
  for (const Mapping &wanted : kMappings) {
    bool present = false;
    // The match is by name, ignoring case, and a disabled mapping counts as absent.
    for (const auto &mapping : mappings)
      present = present || (strcasecmp(mapping.name.c_str(), wanted.name) == 0 && mapping.enabled);
    if (present)
      continue;
    if (!configure) {
      missing = true;
      continue;
    }
    win32::NetPortMappingInfo added;
    added.name = wanted.name;
    added.protocol = wanted.protocol;
    added.externalPort = kPort;
    added.internalPort = kPort;
    added.options = 0;
    added.target = "127.0.0.1";
    // Enabling is tried only once adding has worked, because it finds the mapping by its name. A
    // failure ends the loop at once, and a mapping added before it remains: if UDP fails, TCP is
    // still there.
    if (FAILED(configuration.AddPortMapping(added)) || FAILED(configuration.EnablePortMapping(wanted.name))) {
      trace(__LINE__, method, wanted.failed);
      return FALSE;
    }
    trace(__LINE__, method, wanted.added);
  }
  return TRUE;
}

BOOL NEB_PWS_CFirewallConfig::checkAndOptionallyConfigureConnections(bool configure, bool &needed) {
  const TCHAR *method = _T("checkAndOptionallyConfigureConnections");
  std::unique_ptr<win32::NetSharingManager> sharing;
  HRESULT hr = win32::NetSharingManager::create(sharing);
  if (FAILED(hr)) {
    trace(__LINE__, method, LUM_CString(_T("Failed to create NetSharingManager: ")) + hex(hr));
    return FALSE;
  }
  std::vector<win32::NetConnectionInfo> connections;
  if (FAILED(hr = sharing->EnumEveryConnection(connections))) {
    trace(__LINE__, method, LUM_CString(_T("Failed to get connection collection: ")) + hex(hr));
    return FALSE;
  }
  for (const auto &connection : connections) {
    win32::NetConnectionInfo props;
    if (FAILED(hr = sharing->get_NetConnectionProps(connection.name, props))) {
      trace(__LINE__, method, LUM_CString(_T("Failed to get INetConnectionProps pointer: ")) + hex(hr));
      // Trouble with a single connection only skips that connection; failing to get the manager or
      // the connection list fails the whole call.
      continue;
    }
    trace(__LINE__, method,
          LUM_CString(_T("Processing connection: ")) + LUM_CString(props.name.empty() ? "(Unknown)" : props.name.c_str()));
    // Only firewalled connections need the mappings. The two shared access host types stand for a
    // connection that another machine shares, so they are passed over.
    if (!(props.characteristics & NCCF_FIREWALLED) || props.mediaType == NCM_SHAREDACCESSHOST_LAN ||
        props.mediaType == NCM_SHAREDACCESSHOST_RAS)
      continue;
    std::unique_ptr<win32::NetSharingConfiguration> configuration;
    if (FAILED(hr = sharing->get_INetSharingConfigurationForINetConnection(connection.name, configuration))) {
      trace(__LINE__, method, LUM_CString(_T("Failed to get INetSharingConfiguration pointer: ")) + hex(hr));
      continue;
    }
    bool missing = false;
    BOOL result = enumeratePortMappings(*configuration, configure, missing);
    // Configuring gives up at the first connection that cannot be completed.
    if (configure && !result)
      return FALSE;
    // When only checking, one connection without its mappings settles the answer, so the rest are
    // not looked at.
    if (!configure && result && missing) {
      needed = true;
      break;
    }
  }
  return TRUE;
}

HRESULT NEB_PWS_CFirewallConfig::checkNeedToConfigureXPFirewall(const char *appLocation, char &configure) {
  // Set first so that the caller reads 0 whenever the call fails.
  configure = 0;
  if (!LUM_CSystem::isWinXP())
    return kFailed;
  if (!LUM_CSystem::isWinXPSp2Later()) {
    bool needed = false;
    if (!checkAndOptionallyConfigureConnections(false, needed))
      return kFailed;
    configure = needed ? 1 : 0;
    return S_OK;
  }
  char answer = 0;
  if (!needToConfigureXpSp2Firewall(appLocation, answer))
    return kFailed;
  configure = answer;
  return S_OK;
}

HRESULT NEB_PWS_CFirewallConfig::configureXPFirewall(const char *appLocation, char &rebootRequired) {
  // Stays 0 on every path; neither route asks for a restart.
  rebootRequired = 0;
  if (!LUM_CSystem::isWinXP())
    return kFailed;
  if (!LUM_CSystem::isWinXPSp2Later()) {
    bool needed = false;
    return checkAndOptionallyConfigureConnections(true, needed) ? S_OK : kFailed;
  }
  LUM_CString appName;
  LUM_CApp::getInstance()->getAppName(appName);
  // Both steps must succeed for S_OK, and broadcasts are not touched if the program could not be
  // authorised. They match the two conditions that needToConfigureXpSp2Firewall tests.
  if (!configureXpSp2Firewall(appName.c_str(), appLocation ? appLocation : ""))
    return kFailed;
  return allowInboundBroadcastTraffic() ? S_OK : kFailed;
}

int needToConfigureXpSp2Firewall(const char *appPath, char &configure) {
  configure = 0;
  if (!isWinXpSp2OrLater())
    return 1;
  bool allowInbound = inboundNonUnicastAllowed();
  bool firewallOn = false, authorised = false;
  if (!getXpSp2FirewallState(firewallOn, appPath, authorised))
    return 0;
  // With the firewall on, both permissions are needed: authorised but without broadcasts gives 1,
  // both present gives 0. With the firewall off the answer is 0 whatever the permissions are.
  configure = firewallOn && !(allowInbound && authorised) ? 1 : 0;
  return 1;
}
