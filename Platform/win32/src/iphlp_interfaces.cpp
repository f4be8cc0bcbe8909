// The interface table and lease release of the IP helper, over the adapter layer.
#include "win32_iphlp.h"

#include "win32_adaptercfg.h"
#include "win32_string.h"

#include <cstddef>
#include <cstring>

// Lists the adapter layer's links, loopback left out, as a Windows interface table, and releases a
// DHCP lease by the index such a table carries. A caller asks twice: a null or short buffer only
// gets the needed size back, the second call gets the entries.
DWORD GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen) {
  if (!dwOutBufLen)
    return ERROR_INVALID_PARAMETER;
  std::vector<win32::adaptercfg::LinkRecord> links, adapters;
  if (!win32::adaptercfg::listLinks(links))
    return ERROR_NO_DATA;
  for (const auto &link : links)
    if (link.name != "lo")
      adapters.push_back(link);
  // Room for one entry is asked even with no adapter, so the size covers the structure's declared
  // array.
  size_t entries = adapters.empty() ? 1 : adapters.size();
  ULONG needed = static_cast<ULONG>(offsetof(IP_INTERFACE_INFO, Adapter) + entries * sizeof(IP_ADAPTER_INDEX_MAP));
  if (!pIfTable || *dwOutBufLen < needed) {
    *dwOutBufLen = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memset(pIfTable, 0, needed);
  pIfTable->NumAdapters = static_cast<LONG>(adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    std::u16string name = u"\\DEVICE\\TCPIP_{" + win32::toUtf16(adapters[i].name) + u"}";
    IP_ADAPTER_INDEX_MAP &entry = pIfTable->Adapter[i];
    entry.Index = static_cast<ULONG>(adapters[i].index);
    // Copies one character less than the field holds; the zeroed table supplies the terminator.
    memcpy(entry.Name, name.c_str(), std::min<size_t>(name.size(), MAX_ADAPTER_NAME - 1) * sizeof(WCHAR));
  }
  return NO_ERROR;
}

DWORD IpReleaseAddress(PIP_ADAPTER_INDEX_MAP AdapterInfo) {
  if (!AdapterInfo)
    return ERROR_INVALID_PARAMETER;
  return win32::adaptercfg::releaseDhcpLease(static_cast<int>(AdapterInfo->Index)) ? NO_ERROR : ERROR_NOT_FOUND;
}
