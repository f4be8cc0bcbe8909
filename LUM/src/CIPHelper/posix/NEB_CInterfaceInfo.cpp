/*
 * Chooses the adapters that could serve as the private or the public interface, and looks up
 * adapter names and descriptions in the registry. Both list functions walk the adapters through a
 * short-lived helper, apply one shared test and append a record for each adapter that passes. They
 * return 0 even when no adapter could be read, so callers must look at the list itself.
 */
#include "NEB_CInterfaceInfo.h"

#include "NEB_CAdapterInfo.h"
#include "NEB_CIPHelper.h"
#include "NEB_CRegistryKey.h"

namespace {

const TCHAR *const kMachineHive = _T("HKEY_LOCAL_MACHINE");
const TCHAR *const kConnectionsKey =
    _T("SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}");
const TCHAR *const kNetworkCardsKey = _T("Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards");

enum class Side { Private, Public };

// An adapter qualifies with exactly one real address, Ethernet type, a gateway only on the
// public side, and a name.
bool qualifies(const NEB_CAdapterInfo &adapter, Side side, LUM_CString &name, LUM_CString &address) {
  LUM_CArray<NEB_CIPAddress> addresses;
  if (adapter.getIpAddress(addresses) != 0 || addresses.getNumberOfElements() != 1)
    return false;
  if (addresses[0].getIpAddress(address) != 0 || address == _T("0.0.0.0"))
    return false;
  NEB_CAdapterType type = NEB_CAdapterType_OTHER;
  if (adapter.getType(type) != 0 || type != NEB_CAdapterType_ETHERNET)
    return false;
  LUM_CArray<NEB_CIPAddress> gateways;
  // The getter's success alone counts as having a gateway. An adapter with one can therefore only
  // be public, and one without only private, so no adapter qualifies for both sides.
  bool hasGateway = adapter.getDefaultGateway(gateways) == 0;
  if (hasGateway != (side == Side::Public))
    return false;
  return adapter.getName(name) == 0;
}

// Visits adapters in list order, and none when the first fetch fails. The same info object is
// refilled for each step, so a visitor must copy what it wants to keep.
template <class Visit> void forEachAdapter(Visit visit) {
  NEB_CIPHelper helper;
  NEB_CAdapterInfo adapter;
  if (helper.GetFirstAdapter(adapter) != 0)
    return;
  do {
    visit(adapter);
  } while (helper.GetNextAdapter(adapter) == 0);
}

// The registry's description wins; the adapter's own text remains when the lookup fails.
LUM_CString descriptionOf(const NEB_CAdapterInfo &adapter, const LUM_CString &name) {
  LUM_CString description;
  adapter.getDescription(description);
  LUM_CString registered;
  if (NEB_CInterfaceInfo::getInterfaceDescription(name, registered) == 0)
    description = registered;
  return description;
}

} // namespace

int NEB_CInterfaceInfo::getPossiblePrivateInterfaces(LUM_CArray<NEB_CInterfaceInfoStruct> &out) {
  forEachAdapter([&](const NEB_CAdapterInfo &adapter) {
    NEB_CInterfaceInfoStruct record;
    if (!qualifies(adapter, Side::Private, record.m_name, record.m_ipAddress))
      return;
    record.m_description = descriptionOf(adapter, record.m_name);
    out.add(record);
  });
  return 0;
}

int NEB_CInterfaceInfo::getPossiblePublicInterfaces(LUM_CArray<NEB_CInterfaceName> &out) {
  forEachAdapter([&](const NEB_CAdapterInfo &adapter) {
    NEB_CInterfaceName record;
    // The shared test delivers an address too, but the public record has no use for it.
    LUM_CString address;
    if (!qualifies(adapter, Side::Public, record.m_name, address))
      return;
    record.m_description = descriptionOf(adapter, record.m_name);
    out.add(record);
  });
  return 0;
}

// Connection subkeys are named after the adapter, so the match is on the subkey name, and the
// readable name then comes from the "Connection" key below it. On failure out is left untouched.
int NEB_CInterfaceInfo::getInterfaceName(LUM_CString adapterName, LUM_CString &out) {
  NEB_CRegistryKey connections(kMachineHive, kConnectionsKey);
  int count = 0;
  if (connections.getNumberOfSubKeys(count) != 0)
    return NEB_CInterfaceInfo_NO_NAME;
  for (int i = 0; i < count; ++i) {
    LUM_CString subKey;
    if (connections.getSubKeyName(i, subKey) != 0 || !(subKey == adapterName))
      continue;
    NEB_CRegistryKey connection(kMachineHive, LUM_CString(kConnectionsKey) + _T("\\") + subKey + _T("\\Connection"));
    LUM_CString name;
    if (connection.getStringValue(name, _T("name")) != 0)
      return NEB_CInterfaceInfo_NO_NAME;
    out = name;
    return 0;
  }
  return NEB_CInterfaceInfo_NO_NAME;
}

// Here the subkey names do not identify the adapter, so each card is opened and its ServiceName
// compared. The first match decides: if it has no description the search ends without trying
// further cards.
int NEB_CInterfaceInfo::getInterfaceDescription(LUM_CString adapterName, LUM_CString &out) {
  NEB_CRegistryKey cards(kMachineHive, kNetworkCardsKey);
  int count = 0;
  if (cards.getNumberOfSubKeys(count) != 0)
    return NEB_CInterfaceInfo_NO_DESCRIPTION;
  for (int i = 0; i < count; ++i) {
    LUM_CString subKey;
    if (cards.getSubKeyName(i, subKey) != 0)
      continue;
    NEB_CRegistryKey card(kMachineHive, LUM_CString(kNetworkCardsKey) + _T("\\") + subKey);
    LUM_CString serviceName;
    if (card.getStringValue(serviceName, _T("ServiceName")) != 0 || !(serviceName == adapterName))
      continue;
    LUM_CString description;
    if (card.getStringValue(description, _T("Description")) != 0)
      return NEB_CInterfaceInfo_NO_DESCRIPTION;
    out = description;
    return 0;
  }
  return NEB_CInterfaceInfo_NO_DESCRIPTION;
}

// Looks at adapters of every type and with any number of addresses, unlike the qualifying test
// above.
bool NEB_CInterfaceInfo::defaultGateWayPresentOnAnyInterface() {
  bool found = false;
  forEachAdapter([&](const NEB_CAdapterInfo &adapter) {
    LUM_CArray<NEB_CIPAddress> gateways;
    if (adapter.getDefaultGateway(gateways) == 0)
      found = true;
  });
  return found;
}
