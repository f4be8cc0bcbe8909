#include "netcfg_lasterror.h"

// The layer's SetLastError, when it is linked in; weak so that these files build on their own.
void SetLastError(DWORD error) __attribute__((weak));

namespace netcfg {

void setLastError(DWORD error) {
  if (SetLastError)
    SetLastError(error);
}

} // namespace netcfg
