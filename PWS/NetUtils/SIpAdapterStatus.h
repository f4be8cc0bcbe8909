// One adapter's IP state. It has ten address and mask slots and six gateway slots but keeps
// at most nine addresses, nine masks and five gateways; further additions are dropped.
#pragma once

#include <windows.h>

#include "com_runtime.h"

struct SIpAdapterStatus {
  enum : int { AddressSlots = 10, GatewaySlots = 6, MaxAddresses = 9, MaxGateways = 5 };

  SIpAdapterStatus();
  virtual ~SIpAdapterStatus();
  SIpAdapterStatus(const SIpAdapterStatus &) = delete;
  SIpAdapterStatus &operator=(const SIpAdapterStatus &) = delete;

  void clear();
  void addIpAddress(LPCWSTR pAddress);
  void addSubnet(LPCWSTR pMask);
  void addGateway(LPCWSTR pGateway, unsigned short nMetric);
  void setMacAddress(LPCWSTR pMac);
  void setDhcpServer(LPCWSTR pServer);
  void getFirstIpAddress(BSTR *pAddress) const;
  void getDhcpServer(BSTR *pServer) const;
  bool getIpAddress(int nIndex, BSTR *pAddress, BSTR *pMask) const;
  bool isAutoConfigAddress(int nIndex) const;
  bool isNullAddress(int nIndex) const;
  void DebugTracePrintStatus() const;

  BSTR m_bstrMacAddress;
  int m_nDhcpEnabled;
  BSTR m_bstrDhcpServer;
  ULONG m_nIpAddressCount;
  ULONG m_nSubnetCount;
  ULONG m_nGatewayCount;
  BSTR m_bstrIpAddresses[AddressSlots];
  BSTR m_bstrSubnets[AddressSlots];
  BSTR m_bstrGateways[GatewaySlots];
  unsigned short m_nGatewayMetrics[GatewaySlots];
  BSTR m_bstrGatewayMetrics[GatewaySlots];
};
