// The middleware facade's COM interface, its event interface, records and enumerations.
// Method N of an interface is virtual slot N + 3. The records are laid out as the type library
// gives them (checked at compile time below): clients of either build exchange them as bytes.
#pragma once

#include "com_interfaces.h"

#include <cstddef>

// {A77E14C5-C64F-48EB-83FD-22AF8D95014B}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_NEB_VREN_CVREN = {
    0xA77E14C5, 0xC64F, 0x48EB, {0x83, 0xFD, 0x22, 0xAF, 0x8D, 0x95, 0x01, 0x4B}};
// {EDE2B688-5CB9-453C-9D44-5D85B5D94BF0}
inline constexpr GUID LIBID_NEB_VRENLib = {0xEDE2B688, 0x5CB9, 0x453C, {0x9D, 0x44, 0x5D, 0x85, 0xB5, 0xD9, 0x4B, 0xF0}};

// The fixed underlying type int keeps this and the enumerations below at 4 bytes, which the record
// offsets rely on. It also means a client can pass a number that has no enumerator, so code that
// switches on a value needs a default.
enum NEB_VREN_ENetworkStatus : int { NEB_VREN_ENetworkStatus_PENDING = 0, NEB_VREN_ENetworkStatus_PERMANENT = 1 };

enum NEB_VREN_EKeyLength : int {
  // The values are codes, not bit counts: a 104-bit key is passed as 2.
  NEB_VREN_EKeyLength_NOWEP = 0,
  NEB_VREN_EKeyLength_40BIT = 1,
  NEB_VREN_EKeyLength_104BIT = 2
};

enum NEB_VREN_EKeyEntryMethod : int { NEB_VREN_EKeyEntryMethod_DIRECT = 0, NEB_VREN_EKeyEntryMethod_PASSPHRASE = 1 };

enum NEB_VREN_ECardEvent : int {
  // The same numbers travel both ways: into processCardEvent and out through onCardEvent.
  NEB_VREN_ECardEvent_ARRIVAL = 0,
  NEB_VREN_ECardEvent_REMOVAL = 1,
  NEB_VREN_ECardEvent_POWER_RESUMED = 2
};

// The state of the wireless card control.
enum NEB_VREN_ECardCtrlStatus : int {
  // Failures, progress steps and final outcomes share one numbering, so neither zero nor a range
  // tells success from failure: 0 is a failure, 19 is CONNECTED, 29 is SUCCEEDED and 32 is FAILED.
  // Compare with the names, and keep the numbers as they are, since clients receive them through
  // onCardCtrlStatus.
  NEB_VREN_ECardCtrlStatus_FAIL_TO_SET_SSID = 0,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_SET_NETWORK_MODE = 1,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_SET_WEP_STATUS = 2,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_STOP_SERVICE = 3,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_START_SERVICE = 4,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_INIT_NDIS = 5,
  NEB_VREN_ECardCtrlStatus_NO_NIC = 6,
  NEB_VREN_ECardCtrlStatus_RENEWING_IP = 7,
  NEB_VREN_ECardCtrlStatus_RELEASING_IP = 8,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_RENEW_IP_IN = 9,
  NEB_VREN_ECardCtrlStatus_FAIL_TO_RENEW_IP_OUT = 10,
  NEB_VREN_ECardCtrlStatus_CONNECTION_BRIDGED = 11,
  NEB_VREN_ECardCtrlStatus_BRIDGE_DETECTED = 12,
  NEB_VREN_ECardCtrlStatus_MEDIA_DISCONNECTED = 13,
  NEB_VREN_ECardCtrlStatus_NULL_ADDR = 14,
  NEB_VREN_ECardCtrlStatus_BAD_IP_ADDR = 15,
  NEB_VREN_ECardCtrlStatus_PRIVATE_ADDR_NOT_FROM_LOCAL_DHCP = 16,
  NEB_VREN_ECardCtrlStatus_NULL_EVENT = 17,
  NEB_VREN_ECardCtrlStatus_CONNECTING = 18,
  NEB_VREN_ECardCtrlStatus_CONNECTED = 19,
  NEB_VREN_ECardCtrlStatus_DISCONNECTING = 20,
  NEB_VREN_ECardCtrlStatus_RESTORING_SETTINGS = 21,
  NEB_VREN_ECardCtrlStatus_DISCONNECTED = 22,
  NEB_VREN_ECardCtrlStatus_WAITING_FOR_NETWORK_ADDRESS = 23,
  NEB_VREN_ECardCtrlStatus_RECEIVED_NETWORK_ADDRESS = 24,
  NEB_VREN_ECardCtrlStatus_WAITING_FOR_MEDIA_TO_CONNECT = 25,
  NEB_VREN_ECardCtrlStatus_MEDIA_CONNECTED = 26,
  NEB_VREN_ECardCtrlStatus_WAITING_FOR_OTHER_USERS = 27,
  NEB_VREN_ECardCtrlStatus_CANCELLED = 28,
  NEB_VREN_ECardCtrlStatus_SUCCEEDED = 29,
  NEB_VREN_ECardCtrlStatus_SUCCEEDED_WITH_WARNINGS = 30,
  NEB_VREN_ECardCtrlStatus_OPERATION_ABORTED = 31,
  NEB_VREN_ECardCtrlStatus_FAILED = 32
};

// One local address in text form, at most 128 characters, terminated.
struct NEB_VREN_IPAddressInfo {
  WCHAR wszIPAddress[129];
};

// One saved instant network.
struct NEB_VREN_TNetworkInfo {
  NEB_VREN_ENetworkStatus eStatus;
  // Holds 24 characters and the terminator. Its 50 bytes start at offset 4, so the next array
  // begins at 54.
  WCHAR wcszFriendlyName[25];
  // Holds 32 characters, the longest SSID the wireless standard allows, and the terminator. It
  // ends at 54 + 66 = 120, a multiple of 4, so no padding follows.
  WCHAR wcszSSID[33];
  NEB_VREN_EKeyLength eKeyLength;
  // Ends at 124 + 130 = 254; two padding bytes then bring the next enumeration to 256.
  WCHAR wcszWEPKey[65];
  NEB_VREN_EKeyEntryMethod eKeyEntryMethod;
  // One byte at 260, followed by three bytes of tail padding that make the record 264. Padding has
  // no defined content, so compare two records field by field rather than with memcmp.
  char bEditable;
};

struct NEB_VREN_TInstantNetworksState {
  int hCurrentAdhocNetwork;
  int nNumPendingNetworks;
  int nNumPermanentNetworks;
  int nNumReadOnlyNetworks;
  int nNumCurrErrors;
};

struct NEB_VREN_TParseResults {
  int nFriendlyNameConflicts;
  // The room is fixed at 20 entries, so the last valid index is 19 whatever the count says. The 80
  // bytes put bKeyCheckResult at 4 + 80 = 84, and tail padding rounds the record up to 88.
  int FriendlyNameConflictsList[20];
  char bKeyCheckResult;
};

// Where wchar_t has 4 bytes, WCHAR must still be a 16-bit type. With 4-byte characters wcszSSID
// would move from offset 54 to 4 + 25 * 4 = 104.
static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(NEB_VREN_ENetworkStatus) == 4 && sizeof(NEB_VREN_EKeyLength) == 4 &&
              sizeof(NEB_VREN_EKeyEntryMethod) == 4 && sizeof(NEB_VREN_ECardEvent) == 4 &&
              sizeof(NEB_VREN_ECardCtrlStatus) == 4);
static_assert(sizeof(NEB_VREN_IPAddressInfo) == 258 && offsetof(NEB_VREN_IPAddressInfo, wszIPAddress) == 0);
// A changed field or packing stops the build here instead of shifting data between client and
// server. Adjusting the number to match is not enough: clients already built still use the old
// layout.
static_assert(sizeof(NEB_VREN_TNetworkInfo) == 264);
static_assert(offsetof(NEB_VREN_TNetworkInfo, eStatus) == 0 && offsetof(NEB_VREN_TNetworkInfo, wcszFriendlyName) == 4 &&
              offsetof(NEB_VREN_TNetworkInfo, wcszSSID) == 54 && offsetof(NEB_VREN_TNetworkInfo, eKeyLength) == 120 &&
              offsetof(NEB_VREN_TNetworkInfo, wcszWEPKey) == 124 &&
              offsetof(NEB_VREN_TNetworkInfo, eKeyEntryMethod) == 256 &&
              offsetof(NEB_VREN_TNetworkInfo, bEditable) == 260);
static_assert(sizeof(NEB_VREN_TInstantNetworksState) == 20 &&
              offsetof(NEB_VREN_TInstantNetworksState, hCurrentAdhocNetwork) == 0 &&
              offsetof(NEB_VREN_TInstantNetworksState, nNumPendingNetworks) == 4 &&
              offsetof(NEB_VREN_TInstantNetworksState, nNumPermanentNetworks) == 8 &&
              offsetof(NEB_VREN_TInstantNetworksState, nNumReadOnlyNetworks) == 12 &&
              offsetof(NEB_VREN_TInstantNetworksState, nNumCurrErrors) == 16);
static_assert(sizeof(NEB_VREN_TParseResults) == 88 && offsetof(NEB_VREN_TParseResults, nFriendlyNameConflicts) == 0 &&
              offsetof(NEB_VREN_TParseResults, FriendlyNameConflictsList) == 4 &&
              offsetof(NEB_VREN_TParseResults, bKeyCheckResult) == 84);

// IUnknown takes slots 0 to 2 and N counts from 0, so getTTL is slot 3 and isIpsecActive, with N =
// 28, is slot 31. Clients call by slot: inserting, removing or reordering a method would send
// their calls to the wrong one, which is why even a method that does nothing, such as shutdown,
// keeps its place.
struct NEB_VREN_IVREN : IUnknown {
  STDMETHOD(getTTL)(int *nTTL) = 0;
  STDMETHOD(setTTL)(int nTTL) = 0;
  STDMETHOD(shutdown)() = 0;
  STDMETHOD(preShutdownCleanup)() = 0;
  // The caller frees the array with CoTaskMemFree; no addresses give 0 and a null array.
  STDMETHOD(getIPAddressList)(int *nEntries, NEB_VREN_IPAddressInfo **pEntries) = 0;
  // aIPAddrStr holds 20 characters.
  STDMETHOD(getIPAddress)(WCHAR *aIPAddrStr) = 0;
  STDMETHOD(addRemotePeersFromList)() = 0;
  // All four pointers are required; a null one gives E_POINTER. bListenResult receives 1 or 0.
  STDMETHOD(getTCPListenInfo)(char *bListenResult, int *pRequestedPort, int *pMaxPort, int *pResultingPort) = 0;
  // There is no out parameter for the answer: a client has to be connected to the event interface
  // to receive onInternetAvailability.
  STDMETHOD(checkInternetAvailability)() = 0;
  // key holds 65 characters.
  STDMETHOD(generateWepKeyFromPhrase)(LPWSTR pwszPassPhrase, NEB_VREN_EKeyLength eKeyLength, WCHAR *key) = 0;
  STDMETHOD(getInstantNetworksState)(NEB_VREN_TInstantNetworksState *pNetworkInfo) = 0;
  STDMETHOD(loadNetworksFromFile)(LPWSTR pwszFilename) = 0;
  STDMETHOD(getNextNetwork)(NEB_VREN_ENetworkStatus status, int hCurrNetwork, int *phNextNetwork) = 0;
  STDMETHOD(getNetworkInfo)(int hNetwork, NEB_VREN_TNetworkInfo *pNetworkInfo, NEB_VREN_TParseResults *pParseResults) = 0;
  STDMETHOD(setNetworkInfo)(NEB_VREN_TNetworkInfo *pNetworkInfo, int *phNetwork,
                            NEB_VREN_TParseResults *pParseResults) = 0;
  STDMETHOD(deleteNetwork)(int hNetwork) = 0;
  STDMETHOD(switchIntoInstantNetwork)(int hNetwork) = 0;
  STDMETHOD(switchOutOfInstantNetwork)() = 0;
  STDMETHOD(IsInstantNetworkSupported)(int *pnSupported) = 0;
  STDMETHOD(IsInstantNetworkSupportEnabled)(int *pnEnabled) = 0;
  // This flag is a single char, while the two before it are ints. The caller's variable must have
  // the matching type, as a char write into an int leaves its other bytes unchanged.
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *pbUsingStaticIpMethod) = 0;
  STDMETHOD(commitNetworksToStore)() = 0;
  STDMETHOD(processCardEvent)(NEB_VREN_ECardEvent eCardEvent) = 0;
  STDMETHOD(getAutoEnterAHN)(char *pIsAutoEnter, LPWSTR *pAutoEnterAHN) = 0;
  STDMETHOD(switchIntoNetworkByName)(LPWSTR pNetworkName) = 0;
  STDMETHOD(isXPFirewallEnabled)(char *pEnabled) = 0;
  STDMETHOD(checkNeedToConfigureXPFirewall)(char *pConfigure) = 0;
  STDMETHOD(configureXPFirewall)(char *pRebootRequired) = 0;
  STDMETHOD(isIpsecActive)(char *pIpsecActive) = 0;

protected:
  // Not virtual, because a virtual destructor would add entries to the table that clients call
  // through. Being protected, it also stops a delete through the interface; Release ends an
  // object's life.
  ~NEB_VREN_IVREN() = default;
};
// The id stands for exactly this method order and these records; under COM's rules a changed
// interface gets a new id.
COM_DECLARE_IID(NEB_VREN_IVREN, 0x63D3C65E, 0x0040, 0x4D7F, 0xA2, 0xE1, 0xED, 0x26, 0x72, 0x55, 0x77, 0xBC);

// Implemented by the client and called by the facade, so the slot order binds here as well:
// onCardCtrlStatus is slot 3, onCardEvent 4 and onInternetAvailability 5.
struct _NEB_VREN_IVRENEvents : IUnknown {
  STDMETHOD(onCardCtrlStatus)(NEB_VREN_ECardCtrlStatus eStatus) = 0;
  STDMETHOD(onCardEvent)(NEB_VREN_ECardEvent eEvent) = 0;
  STDMETHOD(onInternetAvailability)(char available) = 0;

protected:
  ~_NEB_VREN_IVRENEvents() = default;
};
// Clients look up the facade's connection point by this id and then advise their sink on it.
COM_DECLARE_IID(_NEB_VREN_IVRENEvents, 0x1F398DA7, 0x0309, 0x4B54, 0x9B, 0x63, 0x15, 0x62, 0x38, 0x10, 0xCF, 0xDC);
