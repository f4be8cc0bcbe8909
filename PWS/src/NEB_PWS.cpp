// The privileged network service program. Run with "-RegServer" or "-UnregServer" (also with
// "/", in any case) it registers or unregisters itself as the local server of NEB_PWS_CService
// and ends; otherwise (the bus starts it with "-Embedding") it serves the class on the system
// bus until the bus goes away.
//
// Who may call it: root, the user it runs as, and members of the group named by the preference
// AllowedGroup in its "PWS" section (default "marvane"). Registration writes that group into the
// bus policy of the service's name, and the server checks every caller against it again.
#include "NEB_PWS_CService.h"
#include "NEB_PWS_CServiceStub.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "LUM_CString.h"

#include "com_local.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

CComModule _Module;

namespace {

enum class Mode { Serve, Register, Unregister, Unknown };

Mode modeOf(int argc, char **argv) {
  if (argc < 2)
    return Mode::Serve;
  const char *arg = argv[1];
  if (*arg != '-' && *arg != '/')
    return Mode::Unknown;
  ++arg;
  if (strcasecmp(arg, "RegServer") == 0)
    return Mode::Register;
  if (strcasecmp(arg, "UnregServer") == 0)
    return Mode::Unregister;
  if (strcasecmp(arg, "Embedding") == 0)
    return Mode::Serve;
  return Mode::Unknown;
}

std::string allowedGroup() {
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  LUM_CPreferences preferences(app, _T("PWS"), _T(""));
  return preferences.getPreference(_T("AllowedGroup"), LUM_CString(_T("marvane")), false).c_str();
}

// The system bus's folders for activation files and policies; a device of the test suite
// (MARVANE_HOME) has its own under its home.
std::string busFolder() {
  const char *home = getenv("MARVANE_HOME");
  if (home && *home)
    return std::string(home) + "/dbus";
  return "/usr/share/dbus-1";
}

std::string userName() {
  struct passwd *entry = getpwuid(geteuid());
  return entry ? entry->pw_name : std::to_string(geteuid());
}

int registration(bool install) {
  std::string folder = busFolder();
  HRESULT hr = S_OK;
  if (install) {
    LUM_CString program;
    LUM_CApp::getInstance()->getAppPath(program, true);
    hr = com::local::registerLocalServer(CLSID_NEB_PWS_CService, "NEB_PWS_CService Class", program.c_str(),
                                         folder + "/system-services", folder + "/system.d", userName(),
                                         allowedGroup());
  } else {
    hr = com::local::unregisterLocalServer(CLSID_NEB_PWS_CService, folder + "/system-services", folder + "/system.d");
  }
  if (FAILED(hr)) {
    fprintf(stderr, "NEB_PWS: %s failed: 0x%08X\n", install ? "registration" : "unregistration", unsigned(hr));
    return 1;
  }
  return 0;
}

int serve() {
  com::local::LocalServerHost host(CLSID_NEB_PWS_CService, allowedGroup());
  HRESULT hr = host.connect();
  if (FAILED(hr)) {
    fprintf(stderr, "NEB_PWS: cannot serve on the bus: 0x%08X\n", unsigned(hr));
    return 1;
  }
  CComObject<NEB_PWS_CService> *service = nullptr;
  hr = CComObject<NEB_PWS_CService>::CreateInstance(&service);
  if (FAILED(hr))
    return 1;
  NEB_PWS_CServiceStub stub(host, service);
  stub.registerMethods();
  host.run();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  Mode mode = modeOf(argc, argv);
  if (mode == Mode::Unknown) {
    fprintf(stderr, "usage: NEB_PWS [-RegServer | -UnregServer | -Embedding]\n");
    return 2;
  }
  LUM_CApp *app = LUM_CApp::getInstance();
  app->initialize();
  int result = 0;
  if (mode == Mode::Serve)
    result = serve();
  else
    result = registration(mode == Mode::Register);
  app->shutdown();
  return result;
}
