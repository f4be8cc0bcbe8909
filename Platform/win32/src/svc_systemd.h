// The real service backend: the service control calls carried out by systemctl on the
// unit <service name>.service. Chosen with MARVANE_SERVICE_BACKEND=systemd (default: the
// stand-in); systemctl is run by absolute path ($MARVANE_SYSTEMCTL, else /usr/bin/systemctl
// or /bin/systemctl). Disabled maps to a masked unit, automatic start to an enabled one.
// Creating a service writes its unit file. A unit a package ships (in
// $MARVANE_SYSTEMD_PACKAGE_UNIT_DIR, else /lib/systemd/system) is the service's while the package is
// installed: creating the service then finds it there, and deleting it leaves the unit to the package.
#pragma once

#include "win32_types.h"

#include <string>

namespace win32 {
struct ServiceRecord;
}

namespace win32::systemd {

bool selected();
// Each answers ERROR_SUCCESS or a Windows error code.
DWORD exists(const std::string &name);
DWORD state(const std::string &name, DWORD &state);
DWORD startType(const std::string &name, DWORD &startType);
DWORD start(const std::string &name);
DWORD stop(const std::string &name);
DWORD setStartType(const std::string &name, DWORD startType);
// Writes the unit <name>.service into the unit folder ($MARVANE_SYSTEMD_UNIT_DIR, else
// /etc/systemd/system) and reloads systemd; remove() stops nothing, deletes the unit and reloads.
DWORD create(const ServiceRecord &record);
DWORD remove(const std::string &name);
// Whether a package ships the unit <name>.service.
bool packaged(const std::string &name);
// The description becomes the unit's Description (after the display name).
DWORD describe(const std::string &name, const std::string &description);

} // namespace win32::systemd
