// The system's IP helper behind the dump's interface.
#pragma once

#include "NEB_CIPHelper.h"
#include "NEB_IIPHelper.h"

// Forwards each query to the one NEB_CIPHelper it owns, so first and next adapter calls reach the
// same object and result codes pass unchanged.
class NEB_CSystemIPHelper : public NEB_IIPHelper {
public:
  int GetFirstAdapter(NEB_CAdapterInfo &info) override { return m_helper.GetFirstAdapter(info); }
  int GetNextAdapter(NEB_CAdapterInfo &info) override { return m_helper.GetNextAdapter(info); }
  int GetSystemIP(NEB_CSystemIPInfo &info) override { return m_helper.GetSystemIP(info); }

private:
  NEB_CIPHelper m_helper;
};
