/*
 * Holds one adapter's addresses, masks, gateways, MAC address and DHCP server as strings the
 * object owns. Each write goes through replace, which frees the slot's old string and stores a
 * copy, so callers keep their own text. Addresses and masks are counted separately and paired by
 * index alone, so they have to be added in the same order.
 */
#include "SIpAdapterStatus.h"

#include "NEB_PWS_Trace.h"

#include <cstdio>

namespace {

const unsigned int kTraceWmi = 0x10000;

// The old string is freed before the new one is copied, so text must not point into the slot
// itself. A null text leaves the slot null.
void replace(BSTR &slot, LPCWSTR text) {
  SysFreeString(slot);
  slot = text ? SysAllocString(text) : nullptr;
}

void trace(const LUM_CString &text) { NEB_PWS_TRACE(kTraceWmi, "SIpAdapterStatus", "DebugTracePrintStatus", text); }

// A text shorter than the prefix fails at its terminating zero, so nothing behind it is read.
bool startsWith(BSTR text, const WCHAR *prefix) {
  if (!text)
    return false;
  for (size_t i = 0; prefix[i] != 0; ++i)
    if (text[i] != prefix[i])
      return false;
  return true;
}

} // namespace

// The slots must start as null because replace frees whatever a slot holds.
SIpAdapterStatus::SIpAdapterStatus()
    : m_bstrMacAddress(nullptr), m_nDhcpEnabled(0), m_bstrDhcpServer(nullptr), m_nIpAddressCount(0),
      m_nSubnetCount(0), m_nGatewayCount(0), m_bstrIpAddresses(), m_bstrSubnets(), m_bstrGateways(),
      m_nGatewayMetrics(), m_bstrGatewayMetrics() {}

SIpAdapterStatus::~SIpAdapterStatus() { clear(); }

// Empties every slot, not just the counted ones, and sets the counts to 0 so that the object can
// be filled again.
void SIpAdapterStatus::clear() {
  replace(m_bstrMacAddress, nullptr);
  replace(m_bstrDhcpServer, nullptr);
  for (int i = 0; i < AddressSlots; ++i) {
    replace(m_bstrIpAddresses[i], nullptr);
    replace(m_bstrSubnets[i], nullptr);
  }
  for (int i = 0; i < GatewaySlots; ++i) {
    replace(m_bstrGateways[i], nullptr);
    replace(m_bstrGatewayMetrics[i], nullptr);
    m_nGatewayMetrics[i] = 0;
  }
  m_nIpAddressCount = m_nSubnetCount = m_nGatewayCount = 0;
  m_nDhcpEnabled = 0;
}

// A null address still takes a slot and is counted, which keeps later indexes in step with the
// masks.
void SIpAdapterStatus::addIpAddress(LPCWSTR pAddress) {
  if (m_nIpAddressCount < MaxAddresses)
    replace(m_bstrIpAddresses[m_nIpAddressCount++], pAddress);
}

void SIpAdapterStatus::addSubnet(LPCWSTR pMask) {
  if (m_nSubnetCount < MaxAddresses)
    replace(m_bstrSubnets[m_nSubnetCount++], pMask);
}

void SIpAdapterStatus::addGateway(LPCWSTR pGateway, unsigned short nMetric) {
  if (m_nGatewayCount >= MaxGateways)
    return;
  replace(m_bstrGateways[m_nGatewayCount], pGateway);
  m_nGatewayMetrics[m_nGatewayCount] = nMetric;
  char digits[16];
  snprintf(digits, sizeof digits, "%d", nMetric);
  // The temporary UTF-16 string lives until the end of this statement, long enough for replace to
  // copy it.
  replace(m_bstrGatewayMetrics[m_nGatewayCount], win32::toUtf16(digits).c_str());
  ++m_nGatewayCount;
}

void SIpAdapterStatus::setMacAddress(LPCWSTR pMac) { replace(m_bstrMacAddress, pMac); }

void SIpAdapterStatus::setDhcpServer(LPCWSTR pServer) { replace(m_bstrDhcpServer, pServer); }

// The caller receives a new string to free with SysFreeString, an empty one if there is no
// address.
void SIpAdapterStatus::getFirstIpAddress(BSTR *pAddress) const {
  *pAddress = SysAllocString(m_nIpAddressCount > 0 && m_bstrIpAddresses[0] ? m_bstrIpAddresses[0] : u"");
}

// A stored server is shown only while m_nDhcpEnabled is set; otherwise the new string is empty.
void SIpAdapterStatus::getDhcpServer(BSTR *pServer) const {
  *pServer = SysAllocString(m_nDhcpEnabled && m_bstrDhcpServer ? m_bstrDhcpServer : u"");
}

// Hands out the object's own strings, which the caller must not free and which end with the next
// clear. An index within the slots but past the count succeeds too.
bool SIpAdapterStatus::getIpAddress(int nIndex, BSTR *pAddress, BSTR *pMask) const {
  if (nIndex < 0 || nIndex >= AddressSlots)
    return false;
  *pAddress = m_bstrIpAddresses[nIndex];
  *pMask = m_bstrSubnets[nIndex];
  return true;
}

// 169.254 is the IPv4 link-local range a host picks from when no DHCP server answers.
bool SIpAdapterStatus::isAutoConfigAddress(int nIndex) const {
  return nIndex >= 0 && nIndex < AddressSlots && startsWith(m_bstrIpAddresses[nIndex], u"169.254");
}

// An unused slot counts as a null address, but an index outside the slots gives false.
bool SIpAdapterStatus::isNullAddress(int nIndex) const {
  if (nIndex < 0 || nIndex >= AddressSlots)
    return false;
  BSTR address = m_bstrIpAddresses[nIndex];
  return !address || address[0] == 0 || startsWith(address, u"0.0.0.0");
}

void SIpAdapterStatus::DebugTracePrintStatus() const {
  if (!NEB_PWS_tracing(kTraceWmi))
    return;
  trace(_T("************ IP Adapter Status ************"));
  trace(LUM_CString(_T("Dhcp enabled = ")) + m_nDhcpEnabled);
  trace(LUM_CString(_T("Num Ip Addresses: ")) + int(m_nIpAddressCount));
  for (ULONG i = 0; i < m_nIpAddressCount; ++i)
    trace(LUM_CString(_T("    Ip Address[")) + int(i) + _T("]: ") +
          LUM_CString(m_bstrIpAddresses[i] ? m_bstrIpAddresses[i] : u""));
  trace(LUM_CString(_T("Num Ip Subnets: ")) + int(m_nSubnetCount));
  for (ULONG i = 0; i < m_nSubnetCount; ++i)
    trace(LUM_CString(_T("    Ip Subnet[")) + int(i) + _T("]: ") + LUM_CString(m_bstrSubnets[i] ? m_bstrSubnets[i] : u""));
  trace(_T("*******************************************"));
}
