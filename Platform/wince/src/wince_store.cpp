// The handheld's storage query and the file calls for the paths its shell knows.
#include "wince_internal.h"

#include "win32_error.h"
#include "win32_string.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {
DWORD saturated(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(v); }

// The application data folder's root as the base library places it: the test device's home,
// or the user's data folder. The nearest folder that exists is asked.
std::string dataFolder() {
  std::string path;
  if (const char *home = getenv("MARVANE_HOME"); home && *home) path = home;
  else if (const char *data = getenv("XDG_DATA_HOME"); data && *data) path = data;
  else if (const char *h = getenv("HOME"); h && *h) path = std::string(h) + "/.local/share";
  else path = "/";
  struct stat st;
  while (path.size() > 1 && stat(path.c_str(), &st) != 0) path = path.substr(0, std::max<size_t>(1, path.rfind('/')));
  return path;
}

std::string nativePath(const std::u16string &path) {
  std::string out = win32::toUtf8(path);
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}
} // namespace

BOOL GetStoreInformation(LPSTORE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct statvfs vfs;
  if (statvfs(dataFolder().c_str(), &vfs) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  info->dwStoreSize = saturated((unsigned long long)vfs.f_blocks * vfs.f_frsize);
  info->dwFreeSize = saturated((unsigned long long)vfs.f_bavail * vfs.f_frsize);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string p(reinterpret_cast<const char16_t *>(path));
  std::string file = wince::autostartEntryFor(p);
  if (file.empty()) file = nativePath(p);
  if (unlink(file.c_str()) == 0) return TRUE;
  SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path) return INVALID_FILE_ATTRIBUTES;
  std::u16string p(reinterpret_cast<const char16_t *>(path));
  std::string file = wince::autostartEntryFor(p);
  if (file.empty()) file = nativePath(p);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return 0x10u; // FILE_ATTRIBUTE_DIRECTORY
  return (st.st_mode & S_IWUSR) ? 0x80u : 0x01u; // FILE_ATTRIBUTE_NORMAL or READONLY
}
