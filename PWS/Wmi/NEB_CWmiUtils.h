// The service's access to adapter configuration and adapter events. Adapters are the links of
// the calling thread's namespace: setting id "{<link name>}", configuration index the link's
// index. Events are watched on a thread of the event layer and reach the card-event listener
// through the sink. An adapter's DNS domain is the "Domain" value of its key under
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces in the machine hive.
#pragma once

#include "NEB_CWMISink.h"
#include "NEB_ICardEventListener.h"
#include "SIpAdapterStatus.h"
#include "win32_adaptercfg.h"
#include "LUM_CString.h"

#include <memory>

class NEB_CWmiUtils {
public:
  NEB_CWmiUtils();
  virtual ~NEB_CWmiUtils();
  NEB_CWmiUtils(const NEB_CWmiUtils &) = delete;
  NEB_CWmiUtils &operator=(const NEB_CWmiUtils &) = delete;

  bool Initialize();
  void Uninitialize();
  // Arrivals, removals and carrier changes; there are no power events here.
  bool registerNdisEvents(NEB_ICardEventListener *pListener);
  // The part of the name from its first "{" is the setting id, matched whole and
  // case-sensitively ("{eth1}" is not "{eth10}").
  bool GetAdapterIndexFromSettingId(LPCWSTR pwszDeviceName, int &nIndex);
  // From the registry: the configured static settings (a link without a key: those in
  // effect); otherwise the settings in effect. Both with the DHCP flag, server and MAC address.
  bool GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool bFromRegistry);
  bool EnableDHCP(int nIndex);
  // DHCP when the state says so; otherwise its addresses and masks, then its gateways.
  bool SetIpAdapterState(int nIndex, const SIpAdapterStatus &state);
  // The longest domain GetDomain reads back; SetDomain refuses a longer one.
  static const size_t kMaxDomainLength = 510;
  bool GetDomain(LPCWSTR pwszSettingId, LUM_CString &domain);
  bool SetDomain(LPCWSTR pwszSettingId, LPCWSTR pwszDomain);

  int m_nAdapterIndex;

private:
  void unregisterEvents();

  NEB_CWMISink *m_pSink;
  std::unique_ptr<win32::adaptercfg::LinkEventWatch> m_pWatch;
  int m_bInitialized;
};
