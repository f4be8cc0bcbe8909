// The IP helper queries the system dump makes: the adapters one by one and the machine-wide
// parameters. Results as NEB_CIPHelper gives them: 0, 614 after the last adapter, 615 when
// the system does not support the query, another code on failure.
#pragma once

#include "NEB_CAdapterInfo.h"
#include "NEB_CSystemIPInfo.h"

class NEB_IIPHelper {
public:
  virtual ~NEB_IIPHelper() = default;
  virtual int GetFirstAdapter(NEB_CAdapterInfo &info) = 0;
  virtual int GetNextAdapter(NEB_CAdapterInfo &info) = 0;
  virtual int GetSystemIP(NEB_CSystemIPInfo &info) = 0;
};
