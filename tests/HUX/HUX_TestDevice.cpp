/*
 * Prepares the test process once, before the first test: the device home comes first, then its
 * settings, and only then the application object, COM and the window layer, which start with those
 * settings in place. Tests share that one home through device().
 */
#include "HUX_TestDevice.h"

#include <gtest/gtest.h>

#include <ctime>
#include <dlfcn.h>

#include "LUM_CApp.h"
#include "atlcom.h"
#include "com_runtime.h"
#include "win32_ui.h"

CComModule _Module;

namespace huxtest {

namespace {
std::unique_ptr<testsupport::DeviceHome> s_home;

class Environment : public ::testing::Environment {
public:
  void SetUp() override {
    // Called for its side effect: it fills s_home, which the lines below dereference.
    device();
    // The print server of this device only: nothing reaches the machine's.
    s_home->set("CUPS_SERVER", (s_home->path() / "no-print-server.sock").string());
    s_home->set("HOME", s_home->str());
    s_home->set("TZ", "UTC");
    tzset();
    LUM_CApp::getInstance()->initialize();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    win32ui::startup();
    quietBoxes();
  }
};

// Initialized before main runs the tests, so GoogleTest already knows the environment; it also
// takes ownership of the object.
const bool s_registered = [] {
  ::testing::AddGlobalTestEnvironment(new Environment);
  return true;
}();
} // namespace

const char *const kServices[10] = {"LUM_MMS", "NEB_VREN", "LUM_IMS", "LUM_CHS", "LUM_FTS",
                                   "NEB_PSS", "NEB_PDS", "NEB_WBS", "NEB_DBG", "NEB_PIM_OUTLOOK"};

HRESULT registerLibrary(const std::string &path) {
  void *library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr)
    return CO_E_DLLNOTFOUND;
  auto registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, "DllRegisterServer"));
  HRESULT result = registerServer != nullptr ? registerServer() : CO_E_ERRORINDLL;
  // Must follow the call: registerServer may point into unmapped code afterwards.
  dlclose(library);
  return result;
}

void quietBoxes() {
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
}

testsupport::DeviceHome &device() {
  if (!s_home)
    s_home = std::make_unique<testsupport::DeviceHome>();
  return *s_home;
}

} // namespace huxtest
