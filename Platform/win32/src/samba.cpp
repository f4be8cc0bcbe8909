// Locations of the machine's Samba (see win32_samba.h).
#include "win32_samba.h"
#include "win32_svc.h"

#include <cstdlib>
#include <unistd.h>

namespace win32::samba {

namespace {

// Works out where the Samba programs and the main configuration file are, taking environment
// variables first and the system paths after them. A program folder or configuration path counts
// only when it is absolute; otherwise it is treated as unset. The environment is read anew on each
// call, so nothing is cached here.
std::string variable(const char *name) {
  const char *value = getenv(name);
  return value && *value == '/' ? value : "";
}

bool deviceFolder() {
  const char *home = getenv("MARVANE_HOME");
  const char *machine = getenv("MARVANE_MACHINE_DIR");
  return (home && *home) || (machine && *machine);
}

} // namespace

std::string program(const std::string &name) {
  std::string folder = variable("MARVANE_SAMBA_PROGRAMS");
  if (!folder.empty())
    return folder + "/" + name;
  return (name == "smbd" ? "/usr/sbin/" : "/usr/bin/") + name;
}

bool installed() {
  for (const char *name : {"smbd", "smbcontrol", "smbpasswd"})
    if (access(program(name).c_str(), X_OK) != 0)
      return false;
  return true;
}

// False only when a device folder is set and no configuration is named: mainConfig then answers
// with a file under the machine folder.
bool serverReadsConfig() { return !variable("MARVANE_SAMBA_CONFIG").empty() || !deviceFolder(); }

std::string mainConfig() {
  std::string configured = variable("MARVANE_SAMBA_CONFIG");
  if (!configured.empty())
    return configured;
  if (deviceFolder())
    return machineStateFolder() + "/samba/smb.conf";
  return "/etc/samba/smb.conf";
}

} // namespace win32::samba
