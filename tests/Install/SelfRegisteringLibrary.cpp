// A library the installer can be asked to register: built once without a DllRegisterServer and
// once with one that fails as a server does when the registry refuses its keys.
#include <cstdint>

#ifdef WITH_FAILING_REGISTER
extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  return int32_t(0x80040201); // SELFREG_E_CLASS
}
#endif

extern "C" __attribute__((visibility("default"))) int selfRegisteringLibraryLoaded() { return 1; }
