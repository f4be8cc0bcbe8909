// The real service backend: the service control calls carried out by systemctl on the
// unit <service name>.service. Chosen with MARVANE_SERVICE_BACKEND=systemd (default: the
// stand-in); systemctl is run by absolute path ($MARVANE_SYSTEMCTL, else /usr/bin/systemctl
// or /bin/systemctl). Disabled maps to a masked unit, automatic start to an enabled one.
#pragma once

#include "win32_types.h"

#include <string>

namespace win32::systemd {

bool selected();
// Each answers ERROR_SUCCESS or a Windows error code.
DWORD exists(const std::string &name);
DWORD state(const std::string &name, DWORD &state);
DWORD startType(const std::string &name, DWORD &startType);
DWORD start(const std::string &name);
DWORD stop(const std::string &name);
DWORD setStartType(const std::string &name, DWORD startType);

} // namespace win32::systemd
