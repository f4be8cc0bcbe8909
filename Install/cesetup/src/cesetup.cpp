// The handheld setup library: refuses to install while the client runs or while another
// installation is recorded, offers to start the client afterwards, and on removal takes away
// the client's start-up shortcut and the maker's machine-wide settings. Every text comes from
// the library's own string table; the window, registry and file calls are the layers' shared
// libraries, the same the loading program uses, so the client's window is looked for in the
// device's window session.
#include "cesetup.h"

#include "CeSetupRecord.h"
#include "CeSetupStrings.h"

#include "win32_error.h"
#include "win32_registry.h"
#include "win32_res.h"
#include "win32_string.h"
#include "win32_system.h"
#include "win32_ui.h"
#include "wince.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

const char16_t kClientWindowClass[] = u"WCE_Quillfen_MainWnd";
const char16_t kStartUpShortcut[] = u"\\Windows\\Startup\\zov.lnk";
const char16_t kMakersTree[] = u"Software\\Marvane Networks";

// This library's module while it is loaded: its string table is looked up there.
HMODULE g_module = nullptr;

__attribute__((constructor)) void findOwnModule() {
  Dl_info info{};
  link_map *map = nullptr;
  if (dladdr1(reinterpret_cast<void *>(&findOwnModule), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP))
    g_module = reinterpret_cast<HMODULE>(map);
}

__attribute__((destructor)) void forgetOwnModule() { g_module = nullptr; }

LPCWSTR wide(const char16_t *text) { return reinterpret_cast<LPCWSTR>(text); }

std::u16string loadString(UINT id) {
  LPCWSTR text = nullptr;
  const int length = LoadStringW(g_module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::u16string(reinterpret_cast<const char16_t *>(text), size_t(length)) : std::u16string();
}

int ask(HWND parent, UINT textId, UINT captionId, UINT style) {
  return MessageBoxW(parent, wide(loadString(textId).c_str()), wide(loadString(captionId).c_str()), style);
}

bool clientRunning() { return FindWindowW(wide(kClientWindowClass), nullptr) != nullptr; }

bool isFolder(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Starts the program with no arguments, without a shell, in a session of its own so that it
// outlives the set-up, holding neither the set-up's input nor its output (the client writes its
// messages to the error output, which it keeps). The set-up program ends right after: the
// client is then the system's child, and the library leaves no thread behind to reap it.
void startDetached(const std::string &program) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t child = -1;
  posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

// Deletes a key with every key below it; a missing key is no error.
LONG deleteTree(HKEY parent, const std::u16string &name) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(parent, wide(name.c_str()), 0, KEY_READ | KEY_WRITE, &key);
  if (result != ERROR_SUCCESS) return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
  std::vector<std::u16string> children;
  for (DWORD index = 0;; ++index) {
    char16_t child[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, reinterpret_cast<LPWSTR>(child), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    children.emplace_back(child, length);
  }
  for (const std::u16string &child : children) deleteTree(key, child);
  RegCloseKey(key);
  return RegDeleteKeyW(parent, wide(name.c_str()));
}

} // namespace

#define CESETUP_EXPORT __attribute__((visibility("default")))

extern "C" {

CESETUP_EXPORT codeINSTALL_INIT Install_Init(HWND parent, BOOL, BOOL previouslyInstalled, LPCWSTR installDir) {
  while (clientRunning())
    if (ask(parent, IDS_CLIENT_RUNNING, IDS_INSTALL_ERROR_CAPTION, MB_RETRYCANCEL) != IDRETRY)
      return codeINSTALL_INIT_CANCEL;
  if (previouslyInstalled) return codeINSTALL_INIT_CONTINUE;
  const std::u16string folder = installDir ? reinterpret_cast<const char16_t *>(installDir) : u"";
  if (cesetup::recordedInstallation(folder) == cesetup::RecordState::OtherFolder) {
    ask(parent, IDS_ANOTHER_PRODUCT, IDS_INSTALL_ERROR_CAPTION, MB_OK | MB_ICONSTOP);
    return codeINSTALL_INIT_CANCEL;
  }
  return codeINSTALL_INIT_CONTINUE;
}

// Strings 12 and 13 name the same program in this build: it is started once.
CESETUP_EXPORT codeINSTALL_EXIT Install_Exit(HWND parent, LPCWSTR installDir, WORD, WORD, WORD, WORD, WORD) {
  if (ask(parent, IDS_START_NOW, IDS_INSTALL_CAPTION, MB_YESNO | MB_ICONQUESTION) != IDYES || !installDir)
    return codeINSTALL_EXIT_DONE;
  const std::string folder = win32::toUtf8(installDir);
  if (!isFolder(folder)) return codeINSTALL_EXIT_DONE;
  const std::u16string first = loadString(IDS_CLIENT_PROGRAM), second = loadString(IDS_SECOND_PROGRAM);
  startDetached(folder + win32::toUtf8(wide(first.c_str())));
  if (second != first) startDetached(folder + win32::toUtf8(wide(second.c_str())));
  return codeINSTALL_EXIT_DONE;
}

CESETUP_EXPORT codeUNINSTALL_INIT Uninstall_Init(HWND, LPCWSTR) {
  DeleteFileW(wide(kStartUpShortcut));
  return codeUNINSTALL_INIT_CONTINUE;
}

CESETUP_EXPORT codeUNINSTALL_EXIT Uninstall_Exit(HWND) {
  deleteTree(HKEY_LOCAL_MACHINE, kMakersTree);
  return codeUNINSTALL_EXIT_DONE;
}
}
