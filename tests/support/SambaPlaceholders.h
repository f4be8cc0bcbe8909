// Samba's programs where the privileged service looks for them (MARVANE_SAMBA_PROGRAMS), for
// tests whose shares never reach a running smbd: placeholders that mark Samba as installed, so
// that these tests do not depend on the machine's packages. The service runs none of them for a
// test device: its Samba configuration has no server (win32_samba.h). empty() gives a folder
// without them: Samba is then not installed.
#pragma once

#include "TempDir.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace testsupport {

class SambaPlaceholders {
public:
  SambaPlaceholders() {
    for (const char *name : {"smbd", "smbcontrol", "smbpasswd"}) {
      std::string path = (m_dir.path() / name).string();
      std::ofstream(path) << "#!/bin/sh\nexit 1\n";
      chmod(path.c_str(), 0755);
    }
  }
  std::string folder() const { return m_dir.str(); }
  std::string empty() const { return m_empty.str(); }

private:
  TempDir m_dir, m_empty;
};

} // namespace testsupport
