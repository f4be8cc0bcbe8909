/*
 * Passes the adapter's IP state and DHCP changes straight to the NEB_CWmiUtils it was constructed
 * with, and releases a lease by finding the adapter in the IP helper's interface table.
 */
#include "NEB_CCardIpConfig.h"

#include "win32_iphlp.h"

#include <vector>

bool NEB_CCardIpConfig::GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool fromRegistry) {
  return m_wmi.GetIpAdapterState(nIndex, state, fromRegistry);
}

bool NEB_CCardIpConfig::EnableDHCP(int nIndex) { return m_wmi.EnableDHCP(nIndex); }

bool NEB_CCardIpConfig::SetIpAdapterState(int nIndex, const SIpAdapterStatus &state) {
  return m_wmi.SetIpAdapterState(nIndex, state);
}

// The interface whose whole name is the adapter's ("\DEVICE\TCPIP_{eth1}" is not that of
// "eth10"): its lease is released.
DWORD NEB_CCardIpConfig::releaseAdapterAddress(const std::u16string &guid) {
  ULONG size = 0;
  // Without a buffer the call yields just the size needed; any other result goes back to the
  // caller unchanged.
  DWORD result = GetInterfaceInfo(nullptr, &size);
  if (result != ERROR_INSUFFICIENT_BUFFER)
    return result;
  std::vector<unsigned char> buffer(size);
  auto *table = reinterpret_cast<PIP_INTERFACE_INFO>(buffer.data());
  result = GetInterfaceInfo(table, &size);
  if (result != NO_ERROR)
    return result;
  const std::u16string wanted = u"\\DEVICE\\TCPIP_{" + guid + u"}";
  for (LONG i = 0; i < table->NumAdapters; ++i) {
    if (wanted == std::u16string(table->Adapter[i].Name))
      return IpReleaseAddress(&table->Adapter[i]);
  }
  // No name matched: result is still NO_ERROR, so the caller gets 0 with nothing released.
  return result;
}
