// Registers or unregisters a COM server library by calling its DllRegisterServer or
// DllUnregisterServer, like the Windows tool of the same name:
//   regsvr32 [/u] [/s] <library>
// /u unregisters, /s prints nothing. Exit codes: 0 done, 1 bad arguments, 3 the library does not
// load, 4 it lacks the entry point, 5 the entry point failed.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string>

namespace {

typedef long (*EntryPoint)();

bool isSwitch(const char *arg, char letter) {
  return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') && arg[2] == 0;
}

// Switches are two characters ("/u", "-s"); a path such as "/usr/lib/x.so" is not one.
bool isOption(const char *arg) { return (arg[0] == '/' || arg[0] == '-') && arg[1] != 0 && arg[2] == 0; }

} // namespace

int main(int argc, char **argv) {
  bool unregister = false;
  bool silent = false;
  bool badArguments = false;
  const char *library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (isSwitch(argv[i], 'u'))
      unregister = true;
    else if (isSwitch(argv[i], 's'))
      silent = true;
    else if (isOption(argv[i]) || library)
      badArguments = true;
    else
      library = argv[i];
  }
  if (!library || badArguments) {
    fprintf(stderr, "usage: regsvr32 [/u] [/s] <library>\n");
    return 1;
  }
  // The library registers the path it is loaded from, so load it by its full path.
  char full[PATH_MAX];
  std::string path = realpath(library, full) ? full : library;
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (!silent)
      fprintf(stderr, "regsvr32: cannot load %s: %s\n", path.c_str(), dlerror());
    return 3;
  }
  const char *entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryName));
  if (!entry) {
    if (!silent)
      fprintf(stderr, "regsvr32: %s has no %s\n", path.c_str(), entryName);
    dlclose(handle);
    return 4;
  }
  // HRESULTs are 32-bit: a failure has the top bit set.
  int32_t result = int32_t(entry());
  dlclose(handle);
  if (result < 0) {
    if (!silent)
      fprintf(stderr, "regsvr32: %s in %s failed with 0x%08X\n", entryName, path.c_str(), unsigned(result));
    return 5;
  }
  if (!silent)
    printf("%s in %s succeeded.\n", entryName, path.c_str());
  return 0;
}
