// The adapter IP configuration the card-control thread needs: the adapter's configured and
// current IP state, switching it to DHCP or back to its static settings, and giving up its
// lease. NEB_CCardIpConfig is the service's own; tests put their own in its place.
#pragma once

#include "SIpAdapterStatus.h"

#include <windows.h>

#include <string>

class NEB_ICardIpConfig {
public:
  virtual ~NEB_ICardIpConfig() = default;
  // fromRegistry: the configured static settings; else the settings in effect.
  virtual bool GetIpAdapterState(int nIndex, SIpAdapterStatus &state, bool fromRegistry) = 0;
  virtual bool EnableDHCP(int nIndex) = 0;
  virtual bool SetIpAdapterState(int nIndex, const SIpAdapterStatus &state) = 0;
  // Releases the lease of the adapter whose setting id is guid (without braces); 0 on success.
  virtual DWORD releaseAdapterAddress(const std::u16string &guid) = 0;
};
