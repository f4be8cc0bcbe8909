// The privileged network service's COM interface, as the middleware, the desktop facade and
// other clients call it. The service runs as a local server (program NEB_PWS); clients reach it
// through CoCreateInstance and the interface's proxy. Methods stand in their virtual-table order.
// Texts are UTF-16; [out] texts and arrays are allocated with CoTaskMemAlloc and freed by the
// caller; flags are one byte, 0 or 1. A failure of the service itself comes back as its code
// OR 0x80040000 or as one of the NEB_PWS_E_... results below.
#pragma once

#include "objbase.h"

#include <cstddef>
#include <cstdint>

// Progress and outcome of a switch into or out of an instant network.
enum NEB_PWS_ECardControlStatus {
  NEB_PWS_ECardControlStatus_FAIL_TO_SET_SSID = 0,
  NEB_PWS_ECardControlStatus_FAIL_TO_SET_NETWORK_MODE = 1,
  NEB_PWS_ECardControlStatus_FAIL_TO_SET_WEP_STATUS = 2,
  NEB_PWS_ECardControlStatus_FAIL_TO_STOP_SERVICE = 3,
  NEB_PWS_ECardControlStatus_FAIL_TO_START_SERVICE = 4,
  NEB_PWS_ECardControlStatus_FAIL_TO_INIT_NDIS = 5,
  NEB_PWS_ECardControlStatus_NO_NIC = 6,
  NEB_PWS_ECardControlStatus_RENEWING_IP = 7,
  NEB_PWS_ECardControlStatus_RELEASING_IP = 8,
  NEB_PWS_ECardControlStatus_FAIL_TO_RENEW_IP_IN = 9,
  NEB_PWS_ECardControlStatus_FAIL_TO_RENEW_IP_OUT = 10,
  NEB_PWS_ECardControlStatus_CONNECTION_BRIDGED = 11,
  NEB_PWS_ECardControlStatus_BRIDGE_DETECTED = 12,
  NEB_PWS_ECardControlStatus_MEDIA_DISCONNECTED = 13,
  NEB_PWS_ECardControlStatus_NULL_ADDR = 14,
  NEB_PWS_ECardControlStatus_BAD_IP_ADDR = 15,
  NEB_PWS_ECardControlStatus_PRIVATE_ADDR_NOT_FROM_LOCAL_DHCP = 16,
  NEB_PWS_ECardControlStatus_NULL_STATUS = 17,
  NEB_PWS_ECardControlStatus_CONNECTING = 18,
  NEB_PWS_ECardControlStatus_CONNECTED = 19,
  NEB_PWS_ECardControlStatus_DISCONNECTING = 20,
  NEB_PWS_ECardControlStatus_RESTORING_SETTINGS = 21,
  NEB_PWS_ECardControlStatus_DISCONNECTED = 22,
  NEB_PWS_ECardControlStatus_WAITING_FOR_NETWORK_ADDRESS = 23,
  NEB_PWS_ECardControlStatus_RECEIVED_NETWORK_ADDRESS = 24,
  NEB_PWS_ECardControlStatus_WAITING_FOR_MEDIA_TO_CONNECT = 25,
  NEB_PWS_ECardControlStatus_MEDIA_CONNECTED = 26,
  NEB_PWS_ECardControlStatus_WAITING_FOR_OTHER_USERS = 27,
  NEB_PWS_ECardControlStatus_CANCELLED = 28,
  NEB_PWS_ECardControlStatus_SUCCEEDED = 29,
  NEB_PWS_ECardControlStatus_SUCCEEDED_WITH_WARNINGS = 30,
  NEB_PWS_ECardControlStatus_OPERATION_ABORTED = 31,
  NEB_PWS_ECardControlStatus_FAILED = 32
};

enum NEB_PWS_ECardEvent {
  NEB_PWS_ECardEvent_ARRIVAL = 0,
  NEB_PWS_ECardEvent_REMOVAL = 1,
  NEB_PWS_ECardEvent_POWER_RESUMED = 2
};

// The peer account's rights on a shared folder or printer.
enum NEB_PWS_EShareRights {
  NEB_PWS_EShareRights_READ_ONLY = 0,
  NEB_PWS_EShareRights_READ_WRITE = 1,
  NEB_PWS_EShareRights_FULL_CONTROL = 2
};

enum NEB_PWS_ENetShareType {
  NEB_PWS_ENetShareType_FOLDER = 0,
  NEB_PWS_ENetShareType_PRINTER = 1
};

// One record of getNetworkShareList (1796 bytes).
struct NEB_PWS_NetShareInfo {
  WCHAR m_wszShareName[128];
  WCHAR m_wszSharePath[512];
  WCHAR m_wszShareComment[256];
  NEB_PWS_ENetShareType m_eNetShareType;
};
static_assert(sizeof(NEB_PWS_NetShareInfo) == 1796, "share records are 1796 bytes");
static_assert(offsetof(NEB_PWS_NetShareInfo, m_wszSharePath) == 256);
static_assert(offsetof(NEB_PWS_NetShareInfo, m_wszShareComment) == 1280);
static_assert(offsetof(NEB_PWS_NetShareInfo, m_eNetShareType) == 1792);

// The service's own failures.
inline constexpr HRESULT NEB_PWS_E_FAILED = HRESULT(0x8004076C);
inline constexpr HRESULT NEB_PWS_E_CARD_THREAD_NOT_RUNNING = HRESULT(0x8004076D);
inline constexpr HRESULT NEB_PWS_E_SERVICE_OPERATION = HRESULT(0x80040776);
inline constexpr HRESULT NEB_PWS_E_NETSH_UNEXPECTED = HRESULT(0x80040777);
inline constexpr HRESULT NEB_PWS_E_NETSH_FAILED = HRESULT(0x80040778);
inline constexpr HRESULT NEB_PWS_E_NETSH_MISSING = HRESULT(0x80040779);
inline constexpr HRESULT NEB_PWS_E_BAD_ARGUMENT = HRESULT(0x8004077A);
inline constexpr HRESULT NEB_PWS_E_ALREADY_SHARED = HRESULT(0x8004077B);
inline constexpr HRESULT NEB_PWS_E_SHARE_NAME_USED = HRESULT(0x8004077C);
inline constexpr HRESULT NEB_PWS_E_PRINTER_SHARED_ELSEWHERE = HRESULT(0x8004077D);

struct NEB_PWS_IService : IUnknown {
  // Instant networks (the outcome arrives as onCardControlStatus events).
  STDMETHOD(switchIntoInstantNetwork)(LPCWSTR pszSsid, int nUseWEP, LPCWSTR pszWEPKey) = 0;
  STDMETHOD(switchOutOfInstantNetwork)(int nOnExit) = 0;
  // Routing, NAT and name service.
  STDMETHOD(getRoutingSvcStateAndStartupType)(char *pRunning, ULONG *pStartupType) = 0;
  STDMETHOD(enableRoutingSvc)() = 0;
  STDMETHOD(disableRoutingSvc)() = 0;
  STDMETHOD(setInterfaceDefaultGateway)(LPCWSTR pInterfaceName, LPCWSTR pIpAddress) = 0;
  STDMETHOD(clearInterfaceDefaultGateway)(LPCWSTR pInterfaceName) = 0;
  STDMETHOD(setInterfaceDNS)(LPCWSTR pInterfaceName, LPCWSTR pIpAddressStr) = 0;
  STDMETHOD(getInterfaceDNS)(LPCWSTR pInterfaceName, LPWSTR *ppIpAddressStr) = 0;
  STDMETHOD(addRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) = 0;
  STDMETHOD(deleteRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) = 0;
  STDMETHOD(setRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) = 0;
  STDMETHOD(startRoutingSvc)() = 0;
  STDMETHOD(stopRoutingSvc)() = 0;
  STDMETHOD(installNAT)() = 0;
  STDMETHOD(uninstallNAT)() = 0;
  STDMETHOD(getLastError)(LPWSTR *pLastErrorStr) = 0;
  STDMETHOD(isNetshAvailable)(char *pAvailable) = 0;
  STDMETHOD(startDNSClientSvc)() = 0;
  STDMETHOD(stopDNSClientSvc)() = 0;
  // Answers 0, or 500 (a success code) when a dial-up query failed.
  STDMETHOD(doIHaveAnyVPNConnections)(char *pCurrentVpn) = 0;
  STDMETHOD(disableAllVPNConnections)() = 0;
  STDMETHOD(setIcsPref)(LPCWSTR pPrefName, LPCWSTR pPrefValue) = 0;
  STDMETHOD(getIcsPref)(LPCWSTR pPrefName, LPWSTR *ppPrefValue) = 0;
  STDMETHOD(isFirewallEnabled)(char *pEnabled) = 0;
  // Opens the service's trace log with the mask (a log already open keeps its mask).
  STDMETHOD(setPwsPrefs)(char bEnableTracing, unsigned int nTraceMask, unsigned int nAhnChannel,
                         char bPreserveStaticIP) = 0;
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *pbUsingStaticIpMethod) = 0;
  // The machine's folder and printer shares, without names ending in "$"; S_FALSE when they
  // cannot be listed.
  STDMETHOD(getNetworkShareList)(int *pnNetShares, NEB_PWS_NetShareInfo **ppNetShares) = 0;
  STDMETHOD(processCardEvent)(NEB_PWS_ECardEvent eEvent) = 0;
  STDMETHOD(checkNeedToConfigureXPFirewall)(LPCWSTR pAppLocation, char *pConfigure) = 0;
  STDMETHOD(configureXPFirewall)(LPCWSTR pAppLocation, char *pRebootRequired) = 0;
  // Shares. A folder must exist and belong to the caller; share names are 1 to 80 letters,
  // digits, blanks, '_' and '-', not ending in "$". A share belongs to the caller that made it:
  // only that caller (or root) may remove it or change its access lists.
  STDMETHOD(sharePrinter)(LPCWSTR pShareName, LPCWSTR pPrinterPath) = 0;
  STDMETHOD(shareFolder)(LPCWSTR pShareName, LPCWSTR pFolderPath) = 0;
  STDMETHOD(removeSharedFolder)(LPCWSTR pShareName) = 0;
  STDMETHOD(removeSharedPrinter)(LPCWSTR pShareName, LPCWSTR pPrinterPath) = 0;
  // The peer account "ApprovedMarvaneUsers" and its password, which lives only in the
  // service's memory while clients of the service live.
  STDMETHOD(createRMU)() = 0;
  STDMETHOD(removeRMU)() = 0;
  STDMETHOD(updateRMUPassword)() = 0;
  STDMETHOD(getRMUCredentials)(LPWSTR *pUserName, LPWSTR *pPassword) = 0;
  // The peer account's entries in the access lists of shared folders and printers: the caller's
  // own shares only (root's calls reach any), a folder share named with its own folder.
  STDMETHOD(addRMUToSharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights,
                                     char bShareCreatedOutside) = 0;
  STDMETHOD(removeRMUFromSharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath) = 0;
  STDMETHOD(addRMUToSharedPrinterACL)(LPCWSTR pPrinterPath) = 0;
  STDMETHOD(removeRMUFromSharedPrinterACL)(LPCWSTR pPrinterPath) = 0;
  STDMETHOD(modifySharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights) = 0;
  STDMETHOD(doesRMUExist)(char *pExists) = 0;
  // Guest-only network log-on off while the system shares, and back on afterwards.
  STDMETHOD(applySharedResourceConfig)() = 0;
  STDMETHOD(restoreSharedResourceConfig)() = 0;
  // IPsec: starts the policy manager (restart: restart the IPsec service when non-zero).
  STDMETHOD(initializeIpsec)(long bRestartService, int nDelaySeconds) = 0;
  // Puts back the machine's earlier IPsec state and ends the policy manager.
  STDMETHOD(shutdownIpsec)() = 0;
  // Requires encryption with `pSharedKey` for file and printer sharing with `pIpAddress`
  // (dotted decimal).
  STDMETHOD(createIpsecAssociation)(LPCWSTR pIpAddress, LPCWSTR pSharedKey) = 0;
  STDMETHOD(deleteIpsecAssociation)(LPCWSTR pIpAddress) = 0;
  STDMETHOD(deleteAllIpsecAssociations)() = 0;
  // The firewall and connection-sharing service.
  STDMETHOD(isFwIcsServiceRunning)(char *pRunning) = 0;
  STDMETHOD(stopFwIcsService)() = 0;
  STDMETHOD(startFwIcsService)() = 0;
  STDMETHOD(setInterfaceDomain)(LPCWSTR pInterface, LPCWSTR pDomain) = 0;
  STDMETHOD(getInterfaceDomain)(LPCWSTR pInterface, LPWSTR *pDomain) = 0;
  STDMETHOD(isIpsecActive)(char *pIpsecActive) = 0;

protected:
  ~NEB_PWS_IService() = default;
};
COM_DECLARE_IID(NEB_PWS_IService, 0x1455E597, 0xD977, 0x4E3D, 0x9D, 0xD9, 0x34, 0x8C, 0x8F, 0x65, 0xA1, 0xB2);

// The service's events, fired to every advised sink.
struct _NEB_PWS_IServiceEvents : IUnknown {
  STDMETHOD(onCardControlStatus)(NEB_PWS_ECardControlStatus eStatus) = 0;
  STDMETHOD(onCardEvent)(NEB_PWS_ECardEvent eEvent) = 0;
  STDMETHOD(onLaunchApplication)(LPCWSTR wcsAppNameWithPath) = 0;

protected:
  ~_NEB_PWS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_PWS_IServiceEvents, 0xAC5337F4, 0x4CB2, 0x46CC, 0xB3, 0xD6, 0x33, 0x98, 0x58, 0xA1, 0x2E, 0x72);

inline constexpr CLSID CLSID_NEB_PWS_CService = {0x13781347, 0xD763, 0x459F, {0x9D, 0x18, 0x34, 0xEE, 0xD7, 0x72, 0x19, 0x39}};
