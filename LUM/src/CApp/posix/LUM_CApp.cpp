// Where the program and its folders are on Linux.
#include "LUM_CApp.h"

#include "LUM_CError.h"
#include "windows.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string narrow(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// A folder that is this user's alone: not a link, owned by us, no rights for group or others.
bool isPrivateFolder(const std::string &path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

LUM_CString LUM_CApp::programFile() {
  TCHAR buffer[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileName(NULL, buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? LUM_CString(buffer, int(length)) : LUM_CString();
}

// The command line as Windows would give it: the program in quotes, then the arguments.
LUM_CString LUM_CApp::commandLine() {
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return LUM_CString();
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, size_t(got));
  close(fd);
  std::string line;
  size_t start = 0;
  for (bool first = true; start < bytes.size(); first = false) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos)
      end = bytes.size();
    std::string arg = bytes.substr(start, end - start);
    line += first ? "\"" + arg + "\"" : " " + arg;
    start = end + 1;
  }
  return LUM_CString(line.c_str());
}

#ifndef MARVANE_HANDHELD
void LUM_CApp::getInstallPath(LUM_CString &path) {
  // The library's own file is found through one of its functions.
  Dl_info info{};
  const char *hLUM = dladdr(reinterpret_cast<void *>(&LUM_CApp::getInstance), &info) != 0 ? info.dli_fname : NULL;
  LUM_ASSERT_AT(hLUM != NULL, _T("LUM/src/CApp/posix/LUM_CApp.cpp"), __LINE__, _T("LUM_CApp"), _T("getInstallPath"));
  char resolved[PATH_MAX];
  std::string file = realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  size_t slash = file.rfind('/');
  if (slash != std::string::npos)
    file.resize(slash == 0 ? 1 : slash);
  path = LUM_CString(file.c_str());
}
#endif

// The shell's application data folder ($MARVANE_HOME/AppData for a test device, else
// $XDG_DATA_HOME, else ~/.local/share), created when missing; empty when there is none.
LUM_CString LUM_CApp::userDataBase() {
  TCHAR buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPath(NULL, buffer, CSIDL_APPDATA, TRUE))
    return LUM_CString(buffer);
  LUM_CString base(static_cast<const TCHAR *>(buffer));
  while (base.strlen() > 1 && base.rightChar() == _T('/'))
    base.deleteRight(1);
  return base;
}

// The user's own folder in the system's temporary folder ($MARVANE_HOME/tmp for a test
// device, else $TMPDIR, else /tmp), named after the user id because that folder is shared.
LUM_CString LUM_CApp::tempBase() {
  TCHAR buffer[MAX_PATH + 1] = {};
  DWORD length = GetTempPath(MAX_PATH + 1, buffer);
  LUM_CString shared = length > 0 && length <= MAX_PATH ? LUM_CString(buffer, int(length)) : LUM_CString(_T("/tmp"));
  while (shared.strlen() > 1 && shared.rightChar() == _T('/'))
    shared.deleteRight(1);
  return shared + _T("/marvane-") + static_cast<unsigned long>(geteuid());
}

int LUM_CApp::makeFolder(const LUM_CString &path, bool privateFolder) {
  std::string folder = narrow(path);
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/')
      continue;
    if (mkdir(folder.substr(0, pos).c_str(), privateFolder ? 0700 : 0755) != 0 && errno != EEXIST)
      return errno;
  }
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool LUM_CApp::makePrivateFolder(const LUM_CString &base, const LUM_CString &below) {
  std::string folder = narrow(base);
  size_t slash = folder.rfind('/');
  // The shared parent may be missing (a fresh device home); it is made with ordinary rights.
  if (slash != std::string::npos && slash > 0 && makeFolder(LUM_CString(folder.substr(0, slash).c_str()), false) != 0)
    return false;
  std::string rest = narrow(below);
  for (size_t start = 0;;) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (!isPrivateFolder(folder))
      return false;
    if (start >= rest.size())
      return true;
    size_t end = rest.find('/', start);
    if (end == std::string::npos)
      end = rest.size();
    folder += "/" + rest.substr(start, end - start);
    start = end + 1;
  }
}
