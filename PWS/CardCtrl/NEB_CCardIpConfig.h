// The service's adapter IP configuration for the card-control thread: the adapter
// configuration layer of NEB_CWmiUtils, and the IP helper's interface table for releasing a
// lease.
#pragma once

#include "NEB_CWmiUtils.h"
#include "NEB_ICardIpConfig.h"

class NEB_CCardIpConfig : public NEB_ICardIpConfig {
public:
  explicit NEB_CCardIpConfig(NEB_CWmiUtils &wmi) : m_wmi(wmi) {}

  bool GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool fromRegistry) override;
  bool EnableDHCP(int nIndex) override;
  bool SetIpAdapterState(int nIndex, const SIpAdapterStatus &state) override;
  DWORD releaseAdapterAddress(const std::u16string &guid) override;

private:
  NEB_CWmiUtils &m_wmi;
};
