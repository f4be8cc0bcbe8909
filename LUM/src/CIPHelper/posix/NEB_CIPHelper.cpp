/*
 * Turns the platform's linked adapter and network-parameter structures into the program's own info
 * objects. GetFirstAdapter fetches the adapter list into a block the helper owns and reports its
 * first entry; GetNextAdapter then moves a pointer through that same block, so it needs a
 * successful first call. The system-wide parameters are read into a block that lives for one call
 * only.
 */
#include "NEB_CIPHelper.h"

#include <cstdio>
#include <ctime>
#include <new>

namespace {

// The platform's two-step list query: size first, then the list into a block of that size.
template <class Query> int fetchList(Query query, std::vector<BYTE> &block) {
  ULONG size = 0;
  DWORD answer = query(nullptr, &size);
  if (answer == ERROR_NOT_SUPPORTED)
    return NEB_CIPHelper_NOT_SUPPORTED;
  // Overflow is the one answer that comes with a usable size, so even a plain success counts as
  // unexpected here.
  if (answer != ERROR_BUFFER_OVERFLOW)
    return NEB_CIPHelper_UNEXPECTED_ANSWER;
  try {
    block.assign(size, 0);
  } catch (const std::bad_alloc &) {
    return NEB_CIPHelper_QUERY_FAILED;
  }
  // If the list grew between the two calls, the block is too small and this call fails too. The
  // block is emptied so that no partly filled list is left behind.
  if (query(block.data(), &size) != ERROR_SUCCESS) {
    block.clear();
    return NEB_CIPHelper_QUERY_FAILED;
  }
  return 0;
}

} // namespace

NEB_CIPHelper::NEB_CIPHelper() : m_pCurrentAdapter(nullptr) {}

NEB_CIPHelper::~NEB_CIPHelper() = default;

int NEB_CIPHelper::GetFirstAdapter(NEB_CAdapterInfo &info) {
  m_adapterList.clear();
  // The pointer aims into the block just cleared, so it must go as well; should the fetch fail,
  // GetNextAdapter then answers that there is no list.
  m_pCurrentAdapter = nullptr;
  int result = fetchList(
      [](BYTE *buffer, ULONG *size) { return GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer), size); },
      m_adapterList);
  if (result != 0)
    return result;
  m_pCurrentAdapter = reinterpret_cast<PIP_ADAPTER_INFO>(m_adapterList.data());
  return GetCurrentAdapterInfo(info);
}

int NEB_CIPHelper::GetNextAdapter(NEB_CAdapterInfo &info) {
  if (!m_pCurrentAdapter)
    return NEB_CIPHelper_NO_LIST;
  // The pointer stays on the last entry, so asking again gives the same answer.
  if (!m_pCurrentAdapter->Next)
    return NEB_CIPHelper_NO_MORE_ADAPTERS;
  m_pCurrentAdapter = m_pCurrentAdapter->Next;
  return GetCurrentAdapterInfo(info);
}

int NEB_CIPHelper::GetSystemIP(NEB_CSystemIPInfo &info) {
  std::vector<BYTE> block;
  int result = fetchList(
      [](BYTE *buffer, ULONG *size) { return GetNetworkParams(reinterpret_cast<PFIXED_INFO>(buffer), size); },
      block);
  if (result != 0)
    return result;
  const auto *params = reinterpret_cast<const FIXED_INFO *>(block.data());
  LUM_CArray<NEB_CIPAddress> list;
  // Strings and lists are set only when the platform supplied something; otherwise info keeps what
  // it held before.
  if (GetIPList(&params->DnsServerList, list) > 0)
    info.setDNSServerList(list);
  list.removeAll();
  if (params->CurrentDnsServer && GetIPList(params->CurrentDnsServer, list) > 0)
    info.setCurrentDNS(list);
  if (params->ScopeId[0])
    info.setDHCPScopeName(LUM_CString(params->ScopeId));
  if (params->DomainName[0])
    info.setDomainName(LUM_CString(params->DomainName));
  if (params->HostName[0])
    info.setHostName(LUM_CString(params->HostName));
  info.setActingAsProxy(params->EnableProxy != 0);
  info.setDNSEnabled(params->EnableDns != 0);
  info.setRoutingEnabled(params->EnableRouting != 0);
  // The parameters carry no DHCP switch; a NetBIOS node type stands for it.
  info.setUsingDHCP(params->NodeType != 0);
  return 0;
}

int NEB_CIPHelper::GetIPList(const IP_ADDR_STRING *list, LUM_CArray<NEB_CIPAddress> &out) {
  int appended = 0;
  for (const IP_ADDR_STRING *entry = list; entry; entry = entry->Next) {
    NEB_CIPAddress address;
    bool any = false;
    if (entry->IpAddress.String[0]) {
      address.setIpAddress(LUM_CString(entry->IpAddress.String));
      any = true;
    }
    if (entry->IpMask.String[0]) {
      address.setSubNetMask(LUM_CString(entry->IpMask.String));
      any = true;
    }
    if (any) {
      out.add(address);
      ++appended;
    }
  }
  return appended;
}

// Gives local time in the fixed asctime layout, including its trailing newline, or an empty string
// when the conversion fails.
LUM_CString NEB_CIPHelper::GetTimeAsString(long time) {
  time_t value = static_cast<time_t>(time);
  char text[32] = {};
  struct tm local {};
  if (!localtime_r(&value, &local) || !asctime_r(&local, text))
    return LUM_CString();
  return LUM_CString(text);
}

int NEB_CIPHelper::GetCurrentAdapterInfo(NEB_CAdapterInfo &info) {
  const IP_ADAPTER_INFO *adapter = m_pCurrentAdapter;
  // Callers pass the same object for one adapter after another, and several fields below are set
  // only when present, so old values must go first.
  info.resetAllAdapterInfo();
  if (adapter->Description[0])
    info.setDescription(LUM_CString(adapter->Description));
  LUM_CArray<NEB_CIPAddress> list;
  // Unlike the other lists, the gateway is left unset when empty: the interface selection takes a
  // successful getDefaultGateway as proof that there is one.
  if (GetIPList(&adapter->GatewayList, list) > 0)
    info.setDefaultGateway(list);
  info.setDHCPEnabled(adapter->DhcpEnabled != 0);
  list.removeAll();
  GetIPList(&adapter->DhcpServer, list);
  info.setDHCPServer(list);
  if (adapter->AddressLength > 0) {
    char mac[4 * MAX_ADAPTER_ADDRESS_LENGTH] = {};
    // The first byte goes in without a dash and each later one as a dash and two digits, so bytes
    // 0, 26, 43 become "00-1a-2b". At three characters per byte the text fits the four reserved.
    int used = snprintf(mac, sizeof(mac), "%02x", adapter->Address[0]);
    for (UINT i = 1; i < adapter->AddressLength && i < MAX_ADAPTER_ADDRESS_LENGTH; ++i)
      used += snprintf(mac + used, sizeof(mac) - static_cast<size_t>(used), "-%02x", adapter->Address[i]);
    info.setMacAddress(LUM_CString(mac));
  }
  list.removeAll();
  GetIPList(&adapter->IpAddressList, list);
  info.setIpAddress(list);
  if (adapter->LeaseExpires > 0)
    info.setLeaseExpires(GetTimeAsString(static_cast<long>(adapter->LeaseExpires)));
  if (adapter->LeaseObtained > 0)
    info.setLeaseObtained(GetTimeAsString(static_cast<long>(adapter->LeaseObtained)));
  if (adapter->AdapterName[0])
    info.setName(LUM_CString(adapter->AdapterName));
  list.removeAll();
  GetIPList(&adapter->PrimaryWinsServer, list);
  info.setPrimaryWINS(list);
  list.removeAll();
  GetIPList(&adapter->SecondaryWinsServer, list);
  info.setSecondaryWINS(list);
  info.setType(static_cast<NEB_CAdapterType>(adapter->Type));
  info.setUsesWINS(adapter->HaveWins != 0);
  return 0;
}
