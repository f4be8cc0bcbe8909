// The privileged network service program. "-RegServer" registers it as the local server of
// NEB_PWS_CService, "-Service" as the system service "ZIVEve" that serves the class, and
// "-UnregServer" removes both (also with "/", in any case, and only as the whole rest of the
// command line); these runs end with the registration's result. Any other command line (the bus
// starts it with "-Embedding") serves the class on the system bus.
//
// Who may call it: root, the user it runs as, and members of the group named by the preference
// AllowedGroup in its "PWS" section (default "marvane"). Registration writes that group into the
// bus policy of the service's name, and the server checks every call against it again.
#include "CServiceModule.h"

#include "LUM_CApp.h"

#include "atlcom.h"

#include <csignal>

CComModule _Module;

int main(int argc, char **argv) {
  // Standard output may be a pipe nobody reads any more (a bus that started the server).
  signal(SIGPIPE, SIG_IGN);
  LUM_CApp *app = LUM_CApp::getInstance();
  app->initialize();
  CServiceModule::readTracePreferences();
  CServiceModule module;
  int result = 0;
  switch (CServiceModule::commandLineSwitch(CServiceModule::commandLineOf(argc, argv))) {
  case CServiceModule::Switch::UnregServer:
    result = int(module.UnregisterServer());
    break;
  case CServiceModule::Switch::RegServer:
    result = int(module.RegisterServer(false));
    break;
  case CServiceModule::Switch::Service:
    result = int(module.RegisterServer(true));
    break;
  case CServiceModule::Switch::None:
    result = module.Start();
    break;
  }
  CServiceModule::closeTraceLog();
  app->shutdown();
  return result;
}
