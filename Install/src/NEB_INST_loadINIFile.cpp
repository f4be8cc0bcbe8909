// Copying an INI override file into the product's machine-wide registry key at installation.
#include "NEB_INST.h"

#include "NEB_CIniManager.h"

int loadINIFile(const char *path) {
  if (!path || !*path)
    return 0;
  NEB_CIniManager *ini = NEB_CIniManager::getInstance();
  int result = ini->initialize(LUM_CString(path));
  if (result == 0)
    result = ini->writeToRegistry(HKEY_LOCAL_MACHINE, LUM_CString("Software\\Marvane Networks\\Marvane"));
  // Shut down also after a failure: the manager is the process's, and a half-loaded file must
  // not stay behind as the process's override.
  ini->shutdown();
  return result == 0 ? 1 : 0;
}
