// What the instant-network properties dialog asks of the list of saved profiles that opened
// it (the options page keeps that list and stores the profiles).
#pragma once

#include "NEB_VREN_IVREN.h"

class CInstantNetworkNames {
public:
  // 1 when another profile of the list than `record` has exactly this friendly name, else 0.
  virtual int isNetworkNameUsed(const WCHAR *name, const NEB_VREN_TNetworkInfo *record) = 0;

protected:
  ~CInstantNetworkNames() = default;
};
