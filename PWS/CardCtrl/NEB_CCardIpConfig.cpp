#include "NEB_CCardIpConfig.h"

// The adapter configuration layer does not read or change IP settings yet: every step fails,
// so a switch into an instant network ends in its failure path with nothing changed.
bool NEB_CCardIpConfig::GetIpAdapterState(int, SIpAdapterStatus &state, bool) {
  state.clear();
  return false;
}

bool NEB_CCardIpConfig::EnableDHCP(int) { return false; }

bool NEB_CCardIpConfig::SetIpAdapterState(int, SIpAdapterStatus &) { return false; }

DWORD NEB_CCardIpConfig::releaseAdapterAddress(const std::u16string &) { return ERROR_NOT_SUPPORTED; }
