// The thread's last Windows error, set by the service and firewall stand-ins.
#pragma once

#include "win32_types.h"

namespace netcfg {
void setLastError(DWORD error);
}
