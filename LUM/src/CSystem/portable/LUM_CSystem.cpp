/*
 * Wraps Windows queries about the machine, the user, the system version, volumes and error texts
 * in small functions that share no state. Failures do not surface as error codes: functions
 * returning text give an empty string, and the yes/no tests give 0. The version tests each fill a
 * fresh version structure and compare its platform, major and minor numbers. Builds with
 * MARVANE_HANDHELD leave out the version, volume, name and window functions.
 */
#include "LUM_CSystem.h"

#include <cstdio>
#include <cstring>

namespace {

const DWORD kTextSize = 1024;

LUM_CString systemMessage(DWORD code) {
  TCHAR text[kTextSize];
  DWORD length =
      FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, text, kTextSize, NULL);
  if (length == 0)
    return LUM_CString();
  text[length < kTextSize ? length : kTextSize - 1] = 0;
  return LUM_CString(text);
}

#ifndef MARVANE_HANDHELD
bool readVersion(OSVERSIONINFOEX &info) {
  std::memset(&info, 0, sizeof(info));
  // GetVersionEx uses this size to tell the extended structure from the basic one, so it has to be
  // set after the memset and before the call.
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionEx((OSVERSIONINFO *)&info) != FALSE;
}

// The file-system name of the volume at root ("C:\\"); empty when it cannot be queried.
LUM_CString volumeFileSystem(const LUM_CString &root) {
  TCHAR name[MAX_PATH + 1];
  if (!GetVolumeInformation(root, NULL, 0, NULL, NULL, NULL, name, MAX_PATH + 1))
    return LUM_CString();
  return LUM_CString(name);
}

bool isNtVersion(const OSVERSIONINFOEX &info, DWORD major, DWORD minor) {
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == major && info.dwMinorVersion == minor;
}
#endif

} // namespace

LUM_CSystem::~LUM_CSystem() = default;

_LUM_int64 LUM_CSystem::msTo64bitWaitTime(int milliseconds) {
  // Converts to units of 100 ns. The negative sign is the Windows convention for a relative due
  // time: 1000 ms gives -10000000.
  return (_LUM_int64)(milliseconds / 1000.0 / 0.0000001 * -1);
}

LUM_CString LUM_CSystem::systemDocDir() {
  TCHAR path[MAX_PATH];
  if (!SHGetSpecialFolderPath(NULL, path, CSIDL_PERSONAL, FALSE))
    return LUM_CString();
  return LUM_CString(path);
}

LUM_CString LUM_CSystem::systemTempDir() {
  TCHAR path[MAX_PATH];
  DWORD length = GetTempPath(MAX_PATH, path);
  // When the buffer is too small, GetTempPath returns the size it needs, so a length of MAX_PATH
  // or more means that path was not filled.
  if (length == 0 || length >= MAX_PATH)
    return LUM_CString();
  if (path[length - 1] == '\\' || path[length - 1] == '/')
    path[length - 1] = 0;
  return LUM_CString(path);
}

int LUM_CSystem::getMemoryPercentUsage() {
  MEMORYSTATUS status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  return (int)status.dwMemoryLoad;
}

// Has to be called right after the failing call, since other API calls in between can replace the
// thread's last error.
LUM_CString LUM_CSystem::getLastErrorMessage() { return systemMessage(GetLastError()); }

LUM_CString LUM_CSystem::getLastSocketErrorMessage() {
#ifdef MARVANE_HANDHELD
  DWORD code = GetLastError();
#else
  DWORD code = (DWORD)WSAGetLastError();
#endif
  LUM_CString text = systemMessage(code);
  if (!text.isEmpty())
    return text;
  // Without a system text the bare number is returned, for example "10054". A 32-bit value has at
  // most 10 digits, so 16 characters are enough.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%u", (unsigned)code);
  return LUM_CString(digits);
}

#ifndef MARVANE_HANDHELD

LUM_CString LUM_CSystem::deviceName() {
  TCHAR name[16];
  DWORD size = 16;
  if (!GetComputerName(name, &size))
    return LUM_CString();
  return LUM_CString(name);
}

LUM_CString LUM_CSystem::loginName() {
  TCHAR name[257];
  DWORD size = 257;
  if (!GetUserName(name, &size))
    return LUM_CString();
  return LUM_CString(name);
}

int LUM_CSystem::isWin98OrME() {
  OSVERSIONINFOEX info;
  if (!readVersion(info))
    return 0;
  // Windows 98 is version 4.10 and ME is 4.90, while 95 is 4.0 and falls below the limit.
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMajorVersion == 4 && info.dwMinorVersion >= 10;
}

int LUM_CSystem::isWin2K() {
  OSVERSIONINFOEX info;
  return readVersion(info) && isNtVersion(info, 5, 0);
}

int LUM_CSystem::isWinXP() {
  OSVERSIONINFOEX info;
  return readVersion(info) && isNtVersion(info, 5, 1);
}

int LUM_CSystem::isWinXPHome() {
  OSVERSIONINFOEX info;
  return readVersion(info) && isNtVersion(info, 5, 1) && (info.wSuiteMask & VER_SUITE_PERSONAL) != 0;
}

int LUM_CSystem::isWinXPSp1Later() {
  OSVERSIONINFOEX info;
  // Any non-empty service pack text counts; the number in it is not looked at.
  return readVersion(info) && isNtVersion(info, 5, 1) && info.szCSDVersion[0] != 0;
}

// Service pack texts compare as "service pack N" in lower case.
int LUM_CSystem::isWinXPSp2Later() {
  OSVERSIONINFOEX info;
  // Only version 5.1 gets past this check, so newer Windows versions yield 0 as well.
  if (!readVersion(info) || !isNtVersion(info, 5, 1))
    return 0;
  const char *wanted = "service pack 2";
  for (int i = 0; i < 14; ++i) {
    TCHAR ch = info.szCSDVersion[i];
    if (ch >= 'A' && ch <= 'Z')
      ch = (TCHAR)(ch - 'A' + 'a');
    // The first difference decides. "Service Pack 3" differs at index 13, where '3' is above '2',
    // and gives 1; "Service Pack 1" gives 0. With no service pack the terminator is below 's' and
    // gives 0.
    if (ch != (TCHAR)wanted[i])
      return ch > (TCHAR)wanted[i];
  }
  return 1;
}

int LUM_CSystem::isFAT32(const LUM_CString &drive) {
  // The drive comes without a trailing backslash, as in "C:", because the root form is built here.
  // A failed query yields an empty name, which does not match.
  return volumeFileSystem(drive + _T("\\")).strcmp(_T("FAT32")) == 0;
}

int LUM_CSystem::isNTFS(const LUM_CString &drive) { return volumeFileSystem(drive + _T("\\")).strcmp(_T("NTFS")) == 0; }

LUM_CString LUM_CSystem::windowsSystemDir() {
  TCHAR path[MAX_PATH];
  UINT length = GetSystemDirectory(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return LUM_CString();
  return LUM_CString(path);
}

void LUM_CSystem::sendWindowCloseCommand(HWND window) {
  // Posted and not sent, so this returns before the window has handled the command, and the window
  // may still decline to close.
  if (window != NULL && IsWindow(window))
    PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

#endif
