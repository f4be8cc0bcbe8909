// How NEB_PWS_IService crosses the bus between the proxy and the server's stub: one D-Bus
// method per interface method, same name, with these argument and reply signatures. Every reply
// starts with the HRESULT; the reply values below follow it. Texts travel as UTF-8, flags as
// bytes ("y"), int and enums as "i", unsigned int and ULONG as "u", long as "x".
//
// A [out] flag or number travels both ways: the caller's value goes in and comes back unchanged
// when the method leaves it unwritten. A share list is an array of (name, path, remark, type).
#pragma once

namespace NEB_PWS_wire {

struct Method {
  const char *name;
  const char *in;
  const char *out;
};

// Instant networks: (SSID present, SSID, use WEP, WEP key) - a missing SSID is the server's to
// refuse, after its own checks.
inline constexpr Method kSwitchIntoInstantNetwork{"switchIntoInstantNetwork", "ysis", ""};
inline constexpr Method kSwitchOutOfInstantNetwork{"switchOutOfInstantNetwork", "i", ""};
inline constexpr Method kGetRoutingSvcStateAndStartupType{"getRoutingSvcStateAndStartupType", "yu", "yu"};
inline constexpr Method kEnableRoutingSvc{"enableRoutingSvc", "", ""};
inline constexpr Method kDisableRoutingSvc{"disableRoutingSvc", "", ""};
inline constexpr Method kSetInterfaceDefaultGateway{"setInterfaceDefaultGateway", "ss", ""};
inline constexpr Method kClearInterfaceDefaultGateway{"clearInterfaceDefaultGateway", "s", ""};
inline constexpr Method kSetInterfaceDNS{"setInterfaceDNS", "ss", ""};
inline constexpr Method kGetInterfaceDNS{"getInterfaceDNS", "s", "s"};
inline constexpr Method kAddRoutingNatInfo{"addRoutingNatInfo", "sy", ""};
inline constexpr Method kDeleteRoutingNatInfo{"deleteRoutingNatInfo", "sy", ""};
inline constexpr Method kSetRoutingNatInfo{"setRoutingNatInfo", "sy", ""};
inline constexpr Method kStartRoutingSvc{"startRoutingSvc", "", ""};
inline constexpr Method kStopRoutingSvc{"stopRoutingSvc", "", ""};
inline constexpr Method kInstallNAT{"installNAT", "", ""};
inline constexpr Method kUninstallNAT{"uninstallNAT", "", ""};
inline constexpr Method kGetLastError{"getLastError", "", "s"};
inline constexpr Method kIsNetshAvailable{"isNetshAvailable", "y", "y"};
inline constexpr Method kStartDNSClientSvc{"startDNSClientSvc", "", ""};
inline constexpr Method kStopDNSClientSvc{"stopDNSClientSvc", "", ""};
inline constexpr Method kDoIHaveAnyVPNConnections{"doIHaveAnyVPNConnections", "y", "y"};
inline constexpr Method kDisableAllVPNConnections{"disableAllVPNConnections", "", ""};
inline constexpr Method kSetIcsPref{"setIcsPref", "ss", ""};
inline constexpr Method kGetIcsPref{"getIcsPref", "s", "s"};
inline constexpr Method kIsFirewallEnabled{"isFirewallEnabled", "y", "y"};
inline constexpr Method kSetPwsPrefs{"setPwsPrefs", "yuuy", ""};
inline constexpr Method kIsInstantNetworkUsingStaticIpMethod{"IsInstantNetworkUsingStaticIpMethod", "y", "y"};
inline constexpr Method kGetNetworkShareList{"getNetworkShareList", "", "a(sssi)"};
inline constexpr Method kProcessCardEvent{"processCardEvent", "i", ""};
inline constexpr Method kCheckNeedToConfigureXPFirewall{"checkNeedToConfigureXPFirewall", "sy", "y"};
inline constexpr Method kConfigureXPFirewall{"configureXPFirewall", "sy", "y"};
inline constexpr Method kSharePrinter{"sharePrinter", "ss", ""};
inline constexpr Method kShareFolder{"shareFolder", "ss", ""};
inline constexpr Method kRemoveSharedFolder{"removeSharedFolder", "s", ""};
inline constexpr Method kRemoveSharedPrinter{"removeSharedPrinter", "ss", ""};
inline constexpr Method kCreateRMU{"createRMU", "", ""};
inline constexpr Method kRemoveRMU{"removeRMU", "", ""};
inline constexpr Method kUpdateRMUPassword{"updateRMUPassword", "", ""};
inline constexpr Method kGetRMUCredentials{"getRMUCredentials", "", "ss"};
inline constexpr Method kAddRMUToSharedFolderACL{"addRMUToSharedFolderACL", "ssiy", ""};
inline constexpr Method kRemoveRMUFromSharedFolderACL{"removeRMUFromSharedFolderACL", "ss", ""};
inline constexpr Method kAddRMUToSharedPrinterACL{"addRMUToSharedPrinterACL", "s", ""};
inline constexpr Method kRemoveRMUFromSharedPrinterACL{"removeRMUFromSharedPrinterACL", "s", ""};
inline constexpr Method kModifySharedFolderACL{"modifySharedFolderACL", "ssi", ""};
inline constexpr Method kDoesRMUExist{"doesRMUExist", "y", "y"};
inline constexpr Method kApplySharedResourceConfig{"applySharedResourceConfig", "", ""};
inline constexpr Method kRestoreSharedResourceConfig{"restoreSharedResourceConfig", "", ""};
// restart flag (the caller's long unchanged), delay in seconds
inline constexpr Method kInitializeIpsec{"initializeIpsec", "xi", ""};
inline constexpr Method kShutdownIpsec{"shutdownIpsec", "", ""};
// address, pre-shared key
inline constexpr Method kCreateIpsecAssociation{"createIpsecAssociation", "ss", ""};
inline constexpr Method kDeleteIpsecAssociation{"deleteIpsecAssociation", "s", ""};
inline constexpr Method kDeleteAllIpsecAssociations{"deleteAllIpsecAssociations", "", ""};
inline constexpr Method kIsFwIcsServiceRunning{"isFwIcsServiceRunning", "y", "y"};
inline constexpr Method kStopFwIcsService{"stopFwIcsService", "", ""};
inline constexpr Method kStartFwIcsService{"startFwIcsService", "", ""};
inline constexpr Method kSetInterfaceDomain{"setInterfaceDomain", "ss", ""};
inline constexpr Method kGetInterfaceDomain{"getInterfaceDomain", "s", "s"};
inline constexpr Method kIsIpsecActive{"isIpsecActive", "y", "y"};

// The events of _NEB_PWS_IServiceEvents travel as signals of that interface, one per event,
// same name: a status or event as "i", the application's path as UTF-8 text.
struct Signal {
  const char *name;
  const char *signature;
};
inline constexpr Signal kOnCardControlStatus{"onCardControlStatus", "i"};
inline constexpr Signal kOnCardEvent{"onCardEvent", "i"};
inline constexpr Signal kOnLaunchApplication{"onLaunchApplication", "s"};

} // namespace NEB_PWS_wire
