// Registering a COM server library the installer has copied: load it and call its
// DllRegisterServer. Its dependencies are found through its own run path, so the process's
// PATH plays no part.
#include "NEB_INST.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

typedef long (*RegisterEntry)();

// The server registers the path it was loaded from, so it is loaded by its full path.
std::string libraryPath(const char *folder, const char *file) {
  std::string path = file[0] == '/' ? std::string(file) : std::string(folder) + "/" + file;
  char full[PATH_MAX];
  return realpath(path.c_str(), full) ? std::string(full) : path;
}

} // namespace

int registerNORS(const char *folder, const char *libraryFile) {
  if (!folder || !*folder || !libraryFile || !*libraryFile)
    return 0;
  void *library = dlopen(libraryPath(folder, libraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return 0;
  auto entry = reinterpret_cast<RegisterEntry>(dlsym(library, "DllRegisterServer"));
  // HRESULTs are 32 bits wide: a failure has the top bit set.
  bool registered = entry && int32_t(entry()) >= 0;
  dlclose(library);
  return registered ? 1 : 0;
}
