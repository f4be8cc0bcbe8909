/*
 * Reads and changes the IP settings, DHCP mode and DNS domain of adapters, and runs the watch that
 * feeds adapter events through a sink to a listener. GetAdapterIndexFromSettingId turns a device
 * name into the index that the state methods take, while the domain methods take the setting id
 * itself and use the registry. Only registerNdisEvents depends on an earlier Initialize; the
 * settings methods work without it. Failures come back as false, with the detail in the trace or
 * the global error handler.
 */
#include "NEB_CWmiUtils.h"

#include "LUM_CSystem.h"
#include "NEB_CRegistryKey.h"
#include "NEB_PWS_Trace.h"
#include "win32_registry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const unsigned int kTraceWmi = 0x10000;
const char16_t kInterfacesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

void trace(const char *method, const LUM_CString &text) { NEB_PWS_TRACE(kTraceWmi, "NEB_CWmiUtils", method, text); }

void report(const char *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("NEB_CWmiUtils"), LUM_CString(method).c_str(),
                                                 0, 0, text.c_str(), 0);
}

std::u16string wide(const std::string &text) { return win32::toUtf16(text); }

std::string narrow(BSTR text) { return text ? win32::toUtf8(text) : std::string(); }

bool keyExists(const std::string &link) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::adaptercfg::interfaceKeyPath(link).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// A value of the key, only when it is a multi-string.
bool readStrings(NEB_CRegistryKey &key, const TCHAR *name, LUM_CArray<LUM_CString> &values) {
  NEB_CRegistryData data;
  // A missing value, another type and a failed read all give false, so callers cannot tell them
  // apart.
  return key.getValueData(name, data) == 0 && data.getType() == NEB_DataType_MULTISTRING &&
         data.getMultiString(values) == 0;
}

// The configured static settings in their registry form. Masks are read only after addresses,
// gateways only after masks, and a gateway counts only with its metric.
void addConfigured(const std::string &link, SIpAdapterStatus &state) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), LUM_CString(win32::adaptercfg::interfaceKeyPath(link).c_str()));
  LUM_CArray<LUM_CString> addresses, masks, gateways, metrics;
  if (!readStrings(key, _T("IPAddress"), addresses))
    return;
  for (int i = 0; i < addresses.getNumberOfElements(); ++i)
    state.addIpAddress(wide(addresses[i].c_str()).c_str());
  if (!readStrings(key, _T("SubnetMask"), masks))
    return;
  for (int i = 0; i < masks.getNumberOfElements(); ++i)
    state.addSubnet(wide(masks[i].c_str()).c_str());
  if (!readStrings(key, _T("DefaultGateway"), gateways) || !readStrings(key, _T("DefaultGatewayMetric"), metrics))
    return;
  // Gateways and metrics are paired by position and the surplus of the longer list is dropped:
  // three gateways with two metrics give two entries. Metrics are stored as text, and atoi makes 0
  // of one that does not start with a number.
  for (int i = 0; i < std::min(gateways.getNumberOfElements(), metrics.getNumberOfElements()); ++i)
    state.addGateway(wide(gateways[i].c_str()).c_str(), static_cast<unsigned short>(std::atoi(metrics[i].c_str())));
}

void addInEffect(const win32::adaptercfg::AdapterState &adapter, SIpAdapterStatus &state) {
  for (const std::string &address : adapter.addresses)
    state.addIpAddress(wide(address).c_str());
  for (const std::string &mask : adapter.masks)
    state.addSubnet(wide(mask).c_str());
  for (const win32::adaptercfg::Gateway &gateway : adapter.gateways)
    state.addGateway(wide(gateway.address).c_str(), static_cast<unsigned short>(gateway.metric));
}

bool enableDhcp(int index) {
  int result = win32::adaptercfg::enableDhcp(index);
  if (result != 0)
    report("EnableDHCP", LUM_CString(_T("Exec of EnableDHCP failed, return code is: ")) + result);
  return result == 0;
}

std::u16string settingIdOf(const std::string &link) { return u"{" + win32::toUtf16(link) + u"}"; }

// The link whose setting id is settingId, whole and case-sensitively.
bool findLink(const std::u16string &settingId, win32::adaptercfg::LinkRecord &found) {
  std::vector<win32::adaptercfg::LinkRecord> links;
  // The links are listed anew for each lookup, so the answer reflects the adapters present at this
  // call. The output record is written only on a match.
  if (!win32::adaptercfg::listLinks(links))
    return false;
  for (const auto &link : links) {
    if (settingIdOf(link.name) == settingId) {
      found = link;
      return true;
    }
  }
  return false;
}

} // namespace

NEB_CWmiUtils::NEB_CWmiUtils() : m_nAdapterIndex(-1), m_pSink(nullptr), m_bInitialized(0) {}

NEB_CWmiUtils::~NEB_CWmiUtils() { Uninitialize(); }

bool NEB_CWmiUtils::Initialize() {
  // Adapter configuration is reached through sockets of the calling thread's namespace:
  // there is nothing to connect to first.
  m_nAdapterIndex = -1;
  m_bInitialized = 1;
  return true;
}

void NEB_CWmiUtils::Uninitialize() {
  // Makes a second call harmless, which matters because the destructor calls this again after an
  // explicit Uninitialize.
  if (!m_bInitialized)
    return;
  unregisterEvents();
  m_nAdapterIndex = -1;
  m_bInitialized = 0;
}

void NEB_CWmiUtils::unregisterEvents() {
  // The watch's thread has ended when it is gone: no batch reaches the sink after this.
  m_pWatch.reset();
  // The sink was created with a count of one and nothing here adds to it, so this Release deletes
  // it. That is why the watch, whose callback uses the sink, has to go first.
  if (m_pSink) {
    m_pSink->Release();
    m_pSink = nullptr;
  }
}

bool NEB_CWmiUtils::registerNdisEvents(NEB_ICardEventListener *pListener) {
  // Refused before Initialize and while a sink exists. Uninitialize releases the sink but also
  // clears the flag, so registering again needs a new Initialize.
  if (!m_bInitialized || m_pSink)
    return false;
  m_pSink = new NEB_CWMISink();
  if (!pListener)
    return false;
  // Set before the watch starts, so that the first event already finds its listener.
  m_pSink->setListener(pListener);
  // The callback holds a plain pointer without a reference of its own and relies on
  // unregisterEvents ending the watch before the sink is released. Each event is handed over as a
  // batch of one.
  NEB_CWMISink *sink = m_pSink;
  m_pWatch = win32::adaptercfg::LinkEventWatch::start(
      [sink](const win32::adaptercfg::LinkEvent &event) { sink->Indicate({event}); });
  if (!m_pWatch) {
    unregisterEvents();
    return false;
  }
  return true;
}

bool NEB_CWmiUtils::GetAdapterIndexFromSettingId(LPCWSTR pwszDeviceName, int &nIndex) {
  bool found = false;
  if (pwszDeviceName) {
    std::u16string name(pwszDeviceName);
    // Whatever precedes the first brace is ignored: "\DEVICE\{eth1}" is looked up as "{eth1}", and
    // so is a bare "{eth1}". A name without a brace is never found, and nIndex then keeps its old
    // value.
    size_t brace = name.find(u'{');
    win32::adaptercfg::LinkRecord link;
    if (brace != std::u16string::npos && findLink(name.substr(brace), link)) {
      nIndex = link.index;
      found = true;
    }
  }
  if (found)
    trace("GetAdapterIndexFromSettingId", _T("Returning TRUE as bSuccess and bFoundMatch are both TRUE"));
  else
    trace("GetAdapterIndexFromSettingId", LUM_CString(_T("Returning FALSE as bSuccess is: ")) + int(pwszDeviceName != nullptr) +
                                              _T(" and bFoundMatch is: ") + 0);
  return found;
}

bool NEB_CWmiUtils::GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool bFromRegistry) {
  // Cleared before the checks, so a failed call leaves the caller an empty state, not the previous
  // adapter's.
  state.clear();
  win32::adaptercfg::AdapterState adapter;
  if (nIndex == -1 || !win32::adaptercfg::readAdapter(nIndex, adapter)) {
    trace("GetIpAdapterState", _T("GetIpAdapterState failed"));
    return false;
  }
  state.m_nDhcpEnabled = adapter.dhcpEnabled ? 1 : 0;
  state.setDhcpServer(wide(adapter.dhcpServer).c_str());
  // The key's existence alone decides. A key without an IPAddress list leaves addresses, masks and
  // gateways empty; it does not fall back to the settings in effect.
  if (bFromRegistry && keyExists(adapter.link))
    addConfigured(adapter.link, state);
  else
    addInEffect(adapter, state);
  state.setMacAddress(wide(adapter.mac).c_str());
  return true;
}

bool NEB_CWmiUtils::EnableDHCP(int nIndex) {
  if (nIndex == -1) {
    trace("EnableDHCP", _T("ERROR: iAdapter is not valid, aborting"));
    return false;
  }
  return enableDhcp(nIndex);
}

bool NEB_CWmiUtils::SetIpAdapterState(int nIndex, const SIpAdapterStatus &state) {
  if (nIndex == -1) {
    trace("SetIpAdapterState", _T("ERROR: iAdapter is not valid, aborting"));
    return false;
  }
  bool success = false;
  // Kept only for the closing trace, to show how far the call came: 1 for the DHCP path, 8 when
  // setting the addresses was the last step, 18 when the gateways were.
  int lastStep = 1;
  // Only the value 1 selects DHCP; any other value takes the static path.
  if (state.m_nDhcpEnabled == 1) {
    success = enableDhcp(nIndex);
  } else {
    std::vector<std::string> addresses, masks;
    for (ULONG i = 0; i < state.m_nIpAddressCount; ++i)
      addresses.push_back(narrow(state.m_bstrIpAddresses[i]));
    for (ULONG i = 0; i < state.m_nSubnetCount; ++i)
      masks.push_back(narrow(state.m_bstrSubnets[i]));
    lastStep = 8;
    // Gateways are tried only after the addresses were accepted. If the gateways then fail, the
    // result is false although the new addresses were set; no step here undoes them.
    int result = win32::adaptercfg::enableStatic(nIndex, addresses, masks);
    if (result != 0) {
      report("SetIpAdapterState", LUM_CString(_T("Exec of EnableStatic failed, return code is: ")) + result);
      // Only the first address is named in the report, even when several were passed.
      if (result == win32::adaptercfg::ConfigInvalidAddress)
        report("SetIpAdapterState",
               LUM_CString(_T("err 70 Invalid IP Address: ")) + LUM_CString(addresses.empty() ? "" : addresses[0].c_str()));
    } else {
      // XP hands gateways back in the reverse of the order they were set in.
      std::vector<win32::adaptercfg::Gateway> gateways;
      for (ULONG i = 0; i < state.m_nGatewayCount; ++i)
        gateways.push_back({narrow(state.m_bstrGateways[i]), state.m_nGatewayMetrics[i]});
      // Reversing here cancels that order: gateways A, B are set as B, A and are handed back as A,
      // B.
      if (LUM_CSystem::isWinXP())
        std::reverse(gateways.begin(), gateways.end());
      lastStep = 18;
      result = win32::adaptercfg::setGateways(nIndex, gateways);
      if (result != 0)
        report("SetIpAdapterState", LUM_CString(_T("Exec of SetGateways failed, return code is: ")) + result);
      success = result == 0;
    }
  }
  trace("SetIpAdapterState", LUM_CString(_T("Leaving SetIpAdapterState(), bSuccess is: ")) + int(success) +
                                 _T(", last function: ") + lastStep);
  return success;
}

bool NEB_CWmiUtils::GetDomain(LPCWSTR pwszSettingId, LUM_CString &domain) {
  win32::adaptercfg::LinkRecord link;
  // The id must be the bare "{eth1}" here, since findLink compares the whole text;
  // "\DEVICE\{eth1}", which SetDomain accepts, is not found.
  if (!pwszSettingId || !findLink(pwszSettingId, link)) {
    trace("GetDomain", _T("pEnum->Next failed"));
    return false;
  }
  HKEY key = nullptr;
  std::u16string path = kInterfacesKey + win32::toUtf16(link.name);
  // The buffer has 512 zeroed characters, of which the query may fill 511: the longest domain of
  // 510 and its terminator. The last character thus stays zero and ends the text even when the
  // stored value has no terminator.
  std::vector<BYTE> data((kMaxDomainLength + 2) * sizeof(WCHAR));
  DWORD type = 0, size = static_cast<DWORD>(data.size() - sizeof(WCHAR));
  // A value too long for the offered size fails the query, so it is reported as unreadable, not
  // cut short. A value of another type is refused as well.
  bool read = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
              RegQueryValueExW(key, u"Domain", nullptr, &type, data.data(), &size) == ERROR_SUCCESS && type == REG_SZ;
  // The key can be open although the read failed, so closing depends on the handle and not on the
  // result.
  if (key)
    RegCloseKey(key);
  if (!read) {
    trace("GetDomain", _T("Failed to get domain property"));
    return false;
  }
  domain = LUM_CString(reinterpret_cast<const WCHAR *>(data.data()));
  return true;
}

bool NEB_CWmiUtils::SetDomain(LPCWSTR pwszSettingId, LPCWSTR pwszDomain) {
  int index = -1;
  if (!pwszSettingId || !GetAdapterIndexFromSettingId(pwszSettingId, index)) {
    trace("SetDomain", _T("GetAdapterIndexFromSettingId failed"));
    return false;
  }
  // A domain that could not be read back would leave the adapter with a value no one can get.
  if (!pwszDomain || std::char_traits<char16_t>::length(pwszDomain) > kMaxDomainLength) {
    trace("SetDomain", _T("Failed to initialize arg 1"));
    return false;
  }
  std::u16string settingId(pwszSettingId);
  // The lookup above succeeded, so the text from the first brace on is exactly "{name}" and both
  // the search and the removal of the last character are sound: "\DEVICE\{eth1}" becomes "eth1}"
  // and then "eth1".
  std::u16string name = settingId.substr(settingId.find(u'{') + 1);
  name.pop_back(); // the closing brace
  HKEY key = nullptr;
  std::u16string path = kInterfacesKey + name;
  std::u16string value(pwszDomain);
  // Creating instead of opening lets a domain be set on an adapter that has no key yet. The stored
  // size counts the terminator: "corp" takes (4 + 1) * 2 = 10 bytes.
  bool written = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
                     ERROR_SUCCESS &&
                 RegSetValueExW(key, u"Domain", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
  if (key)
    RegCloseKey(key);
  if (!written)
    trace("SetDomain", _T("ExecMethod failed"));
  return written;
}
