// marvane-desktop, the desktop client as users run it: the application object starts the engine,
// its services and the main window on the user's X display and runs until the user exits.
// Every box and dialog shows to the user; the program reads nothing from standard input and
// prints nothing on standard output.
#include "CQuillfenApp.h"
#include "atlbase.h"
#include "ui_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

// The program's COM module: the automation object's server lives in it.
CComModule _Module;

namespace {
CQuillfenApp theApp;

// The layer's virtual screen when the display gives none; the X screen's own size wins.
const int kScreenWidth = 1024;
const int kScreenHeight = 768;
// The installer registers the automation server with "-RegServer" where no display may be:
// that run shows no window, so it needs none.
bool registrationOnly(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    for (const char *name : {"-RegServer", "/RegServer", "-UnregServer", "/UnregServer"})
      if (strcasecmp(argv[i], name) == 0)
        return true;
  return false;
}
} // namespace

int main(int argc, char **argv) {
  std::string reason;
  if (registrationOnly(argc, argv))
    uihost::start(kScreenWidth, kScreenHeight);
  else if (!uihost::startOnDisplay(kScreenWidth, kScreenHeight, reason)) {
    std::fprintf(stderr, "marvane-desktop: %s; the client shows its windows on an X display (start it in a desktop "
                         "session, or under Xvfb)\n", reason.c_str());
    return 1;
  }
  const int code = AfxWinMain(argc, argv);
  // The services' threads end with the engine; what stays of them at exit belongs to the
  // system, so the process ends without running the libraries' static destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
