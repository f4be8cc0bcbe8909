// The service's adapter IP configuration for the card-control thread, over the adapter
// configuration layer of NEB_CWmiUtils.
#pragma once

#include "NEB_CWmiUtils.h"
#include "NEB_ICardIpConfig.h"

class NEB_CCardIpConfig : public NEB_ICardIpConfig {
public:
  explicit NEB_CCardIpConfig(NEB_CWmiUtils &wmi) : m_wmi(wmi) {}

  bool GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool fromRegistry) override;
  bool EnableDHCP(int nIndex) override;
  bool SetIpAdapterState(int nIndex, SIpAdapterStatus &state) override;
  DWORD releaseAdapterAddress(const std::u16string &guid) override;

private:
  NEB_CWmiUtils &m_wmi;
};
