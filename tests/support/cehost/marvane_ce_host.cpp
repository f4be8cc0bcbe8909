// marvane_ce_host: the handheld client as its tests drive it — the application object with its
// frame, the handheld services of its folder (registered into its device's hive as the installer
// does) and their middleware, on an offscreen 240 x 320 screen, over the stand-ins of the windows
// the frame names (tests/support/cefake). Standard output carries one line per event the frame
// hands its user list ("user id=<n> status=<s> name=<UTF-8>"), each box it shows, "started" and
// "bye"; standard input takes "quit".
#include "CeFake.h"
#include "CEMessages.h"
#include "frame/CQuillfenApp.h"

#include "LUM_MMS_Types.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_string.h"
#include "win32_system.h"
#include "wince.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

CComModule _Module;

namespace {

std::mutex g_printLock;
void printLine(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_printLock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The handheld's services beside the program, registered into this device's hive.
void registerServices() {
  static const char *const services[] = {"LUM_MMS_CE", "NEB_VREN_CE", "LUM_FTS_CE", "LUM_CHS_CE",
                                         "LUM_IMS_CE", "NEB_PSS_CE",  "NEB_DBG_CE", "NEB_PDS_CE"};
  char program[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  std::string base(program, length > 0 ? size_t(length) : 0);
  base = base.substr(0, base.rfind('/') + 1);
  for (const char *service : services) {
    void *library = dlopen((base + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr) {
      printLine(std::string("error cannot load ") + service);
      continue;
    }
    if (auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")))
      registerServer();
    dlclose(library);
  }
}

DWORD g_uiThread = 0;

HWND frameWindow() {
  CWnd *main = AfxGetMainWnd();
  return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

} // namespace

int main(int argc, char **argv) {
  uihost::start(240, 320);
  wince::startShell();
  win32::setMessageBoxHook([](const std::string &caption, const std::string &text, UINT) {
    printLine("box " + caption + ": " + text);
    return IDOK;
  });
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  registerServices();
  // What the frame hands its user list, as the frame takes it (the observer also sees the post
  // on the service's thread, where the record may already be gone).
  g_uiThread = GetCurrentThreadId();
  win32ui::setMessageObserver([](HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (GetCurrentThreadId() != g_uiThread || message != WM_MMS_EVENT || message == 0 || wParam == 0 ||
        window != frameWindow())
      return;
    const auto *user = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
    printLine("user id=" + std::to_string(user->nId) + " status=" + std::to_string(int(user->eStatus)) +
              " device=" + std::to_string(int(user->eDeviceType)) + " name=" + win32::toUtf8(user->wszFriendlyName));
  });
  auto app = std::make_unique<CQuillfenApp>();
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    if (HWND frame = frameWindow()) PostMessage(frame, WM_CLOSE, 0, 0);
  }).detach();
  printLine("started");
  const int code = AfxWinMain(argc, argv);
  printLine("bye");
  std::fflush(stdout);
  std::_Exit(code);
}
