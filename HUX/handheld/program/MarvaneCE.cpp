// MarvaneCE, the handheld client as users run it: the handheld's 240 x 320 screen with its shell
// (task bar, input-panel button) on the user's X display, then the application object, which
// creates the frame, the services and the middleware and runs until the user exits. Every box
// shows to the user; the program reads nothing from standard input.
#include "CQuillfenApp.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "NEB_CMessageBox.h"
#include "atlbase.h"
#include "ui_host.h"
#include "win32_string.h"
#include "wince.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The program's COM module: the frame's event sink is an object of it.
CComModule _Module;

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

// A copy of the program holds this lock in its home while it runs. A copy whose window did not
// answer the search (a stopped or hung process) still holds it.
bool anotherCopyHoldsTheHome() {
  const char *home = std::getenv("MARVANE_HOME");
  const std::string path = std::string(home != nullptr && *home ? home : "/tmp") + "/MarvaneCE.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // kept open (and locked) until the process ends
  return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

void sayNotAnswering() {
  LUM_CApp::getInstance()->initialize();
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  CString format, text;
  format.LoadString(IDS_CE_NOT_ANSWERING);
  text.Format(format, static_cast<const TCHAR *>(name));
  std::fprintf(stderr, "MarvaneCE: %s\n", win32::toUtf8(static_cast<LPCTSTR>(text)).c_str());
  ShowMessageBox(nullptr, text, CString(static_cast<const TCHAR *>(name)), MB_ICONERROR);
}

} // namespace

int main(int argc, char **argv) {
  std::string reason;
  if (!uihost::startOnDisplay(kScreenWidth, kScreenHeight, reason)) {
    std::fprintf(stderr, "MarvaneCE: %s; the client shows its windows on an X display (start it in a desktop "
                         "session, or under Xvfb)\n", reason.c_str());
    return 1;
  }
  wince::startShell();
  // The application object looks for a running copy as it is made, which needs the window
  // session the layer joined at its start: it is made here rather than at load time.
  auto app = std::make_unique<CQuillfenApp>();
  int code = 0;
  if (CQuillfenApp::findRunningInstance(g_szMainWndClass) == nullptr && anotherCopyHoldsTheHome()) {
    sayNotAnswering();
    code = 1;
  } else {
    code = AfxWinMain(argc, argv);
  }
  // The services' threads end with the frame; what stays of them at exit belongs to the system.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
