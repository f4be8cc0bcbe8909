// marvane-ce-setup: the handheld installer's part that runs in the user's session against the
// device home (MARVANE_HOME). "install" asks the set-up library whether to go on, registers the
// handheld's services beside the program, writes the help path and, last, the device's record,
// then offers to start the client; "remove" takes the services, the record, the start-up
// shortcut and the maker's settings away again, and refuses a device set up from another folder. Boxes show on the user's display; without one
// they go to standard error and take their declining answer. "installed" answers the launcher
// whether the device records an installation from this folder (exit 0) or not (1), and registers
// the services added to the folder since this device was set up from it.
#include "ComServerList.h"
#include "CeSetupRecord.h"
#include "cesetup.h"

#include "ui_host.h"
#include "win32_error.h"
#include "win32_msgboxdisplay.h"
#include "win32_registry.h"
#include "win32_res.h"
#include "win32_string.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

struct SetupLibrary {
  decltype(&Install_Init) installInit = nullptr;
  decltype(&Install_Exit) installExit = nullptr;
  decltype(&Uninstall_Init) uninstallInit = nullptr;
  decltype(&Uninstall_Exit) uninstallExit = nullptr;
};

void say(const std::string &text) { std::fprintf(stderr, "marvane-ce-setup: %s\n", text.c_str()); }

std::string programFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, size_t(length));
  return program.substr(0, program.find_last_of('/'));
}

// The user's display for the boxes; without one the window layer runs offscreen (the client's
// window is still looked for in the device's session) and a box answers on standard error.
void startWindowLayer() {
  std::string reason;
  if (uihost::startOnDisplay(kScreenWidth, kScreenHeight, reason)) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(kScreenWidth, kScreenHeight);
  win32::setMessageBoxDisplay(nullptr);
}

template <class Function> Function entryPoint(HMODULE module, const char *name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool loadSetupLibrary(SetupLibrary &library) {
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"cesetup.dll"));
  if (module == nullptr) return false;
  library.installInit = entryPoint<decltype(&Install_Init)>(module, "Install_Init");
  library.installExit = entryPoint<decltype(&Install_Exit)>(module, "Install_Exit");
  library.uninstallInit = entryPoint<decltype(&Uninstall_Init)>(module, "Uninstall_Init");
  library.uninstallExit = entryPoint<decltype(&Uninstall_Exit)>(module, "Uninstall_Exit");
  return library.installInit && library.installExit && library.uninstallInit && library.uninstallExit;
}


bool runRegsvr32(const std::string &folder, const std::string &server, bool unregister) {
  const std::string program = folder + "/regsvr32", library = folder + "/" + server;
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  if (unregister) argv.push_back(const_cast<char *>("/u"));
  argv.push_back(const_cast<char *>("/s"));
  argv.push_back(const_cast<char *>(library.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The client's help page, where its Help commands look for it.
bool writeHelpPath(const std::string &folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(u"Software\\Marvane Networks\\Marvane Workgroup"),
                      0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::u16string help = win32::toUtf16(folder + "/" MARVANE_HANDHELD_HELP_PAGE);
  const bool ok = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Help"), 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(help.c_str()),
                                 DWORD((help.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Whether an install folder still holds the handheld's services, as its list names them.
bool holdsServices(const std::string &folder) {
  const std::vector<std::string> servers = comServersOfWidth(folder, "wide");
  for (const std::string &server : servers)
    if (access((folder + "/" + server).c_str(), R_OK) != 0) return false;
  return !servers.empty();
}

// A recorded installation whose folder no longer holds its services (a checkout since deleted)
// is none: its record and registrations lead nowhere, so this installation replaces them. One
// whose services are still there is another product, which the set-up library refuses.
void forgetVanishedInstallation(const std::u16string &installDir) {
  if (cesetup::recordedInstallation(installDir) != cesetup::RecordState::OtherFolder) return;
  const std::string recorded = win32::toUtf8(cesetup::recordedFolder());
  if (holdsServices(recorded)) return;
  say("the installation recorded from " + recorded + " is gone; this one replaces it");
  cesetup::deleteRecord();
}

int install(const SetupLibrary &library, const std::string &folder) {
  const std::u16string installDir = win32::toUtf16(folder);
  const LPCWSTR dir = reinterpret_cast<LPCWSTR>(installDir.c_str());
  forgetVanishedInstallation(installDir);
  const bool previously = cesetup::recordedInstallation(installDir) == cesetup::RecordState::ThisFolder;
  if (library.installInit(nullptr, TRUE, previously ? TRUE : FALSE, dir) != codeINSTALL_INIT_CONTINUE) {
    say("the installation was cancelled");
    return 1;
  }
  const std::vector<std::string> servers = comServersOfWidth(folder, "wide");
  for (const std::string &server : servers)
    if (!runRegsvr32(folder, server, false)) {
      say("the service " + server + " could not be registered; the handheld is not installed");
      return 1;
    }
  if (!writeHelpPath(folder) || !cesetup::writeRecord(installDir, servers)) {
    say("the device's settings could not be written; the handheld is not installed");
    return 1;
  }
  library.installExit(nullptr, dir, 0, 0, 0, 0, 0);
  return 0;
}

// Removal acts on the installation of this folder only: a device set up from another folder
// keeps its registrations, record and settings, and is named.
int remove(const SetupLibrary &library, const std::string &folder) {
  const std::u16string installDir = win32::toUtf16(folder);
  if (cesetup::recordedInstallation(installDir) == cesetup::RecordState::OtherFolder) {
    say("this device was set up from " + win32::toUtf8(cesetup::recordedFolder()) +
        "; remove the handheld from that folder");
    return 1;
  }
  library.uninstallInit(nullptr, reinterpret_cast<LPCWSTR>(installDir.c_str()));
  for (const std::string &server : comServersOfWidth(folder, "wide"))
    if (!runRegsvr32(folder, server, true)) say("the service " + server + " could not be unregistered");
  cesetup::deleteRecord();
  library.uninstallExit(nullptr);
  return 0;
}

// The launcher's question: 0 when the device records an installation from this folder, else 1
// (the launcher then sets up). A device set up from this folder before the folder had all of its
// services (an update that brought a new one) gets the ones its record does not list registered
// now, so that it need not be set up again; one that cannot be registered is named, and the
// device starts without it.
int checkInstalled(const std::string &folder) {
  const cesetup::RecordState state = cesetup::recordedInstallation(win32::toUtf16(folder));
  if (state != cesetup::RecordState::ThisFolder) return 1;
  const std::vector<std::string> servers = comServersOfWidth(folder, "wide");
  const std::vector<std::string> recorded = cesetup::recordedServices();
  bool complete = true;
  for (const std::string &server : servers)
    if (std::find(recorded.begin(), recorded.end(), server) == recorded.end() && !runRegsvr32(folder, server, false)) {
      say("the service " + server + " could not be registered");
      complete = false;
    }
  if (complete && recorded != servers) cesetup::writeRecordedServices(servers);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string command = argc == 2 ? argv[1] : "";
  if (command != "install" && command != "remove" && command != "installed") {
    std::fprintf(stderr, "usage: marvane-ce-setup install|remove|installed\n");
    return 2;
  }
  const std::string folder = programFolder();
  // the launcher's question: does this device record an installation from this folder? Else the
  // launcher sets up, which replaces a vanished installation and refuses one still there.
  if (command == "installed") return checkInstalled(folder);
  startWindowLayer();
  SetupLibrary library;
  if (!loadSetupLibrary(library)) {
    say("the set-up library cesetup.so beside the program is missing or damaged");
    return 1;
  }
  const int code = command == "install" ? install(library, folder) : remove(library, folder);
  std::fflush(stderr);
  std::_Exit(code);
}
