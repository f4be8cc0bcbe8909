// Process, thread and machine queries: ids, exit, message boxes, the Windows version the
// system branches on, memory, names and standard folders.
#pragma once

#include "win32_types.h"

#include <functional>
#include <string>

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
[[noreturn]] void ExitProcess(UINT exitCode);

// Message boxes. There is no display: the caption and text go to stderr and the answer
// is IDOK, or for a box without an OK button the answer that declines (IDNO, IDCANCEL,
// IDIGNORE). A hook set with win32::setMessageBoxHook decides instead.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL MessageBeep(UINT type);
HWND GetActiveWindow();
#ifdef UNICODE
#define MessageBox MessageBoxW
#else
#define MessageBox MessageBoxA
#endif

// Version records.
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_PLATFORM_WIN32_CE 3u
#define VER_SUITE_SMALLBUSINESS 0x0001u
#define VER_SUITE_ENTERPRISE 0x0002u
#define VER_SUITE_TERMINAL 0x0010u
#define VER_SUITE_SINGLEUSERTS 0x0100u
#define VER_SUITE_PERSONAL 0x0200u
#define VER_NT_WORKSTATION 0x01u
#define VER_NT_DOMAIN_CONTROLLER 0x02u
#define VER_NT_SERVER 0x03u
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;
typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;
// dwOSVersionInfoSize selects the plain or the extended record; any other size fails
// with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
BOOL GetVersionExW(LPOSVERSIONINFOW info);
#ifdef UNICODE
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;
typedef LPOSVERSIONINFOW LPOSVERSIONINFO;
typedef LPOSVERSIONINFOEXW LPOSVERSIONINFOEX;
#define GetVersionEx GetVersionExW
#else
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;
typedef LPOSVERSIONINFOEXA LPOSVERSIONINFOEX;
#define GetVersionEx GetVersionExA
#endif

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
// From /proc/meminfo (MemAvailable counts as available).
void GlobalMemoryStatus(LPMEMORYSTATUS status);

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256
// size: in, the buffer's characters; out, the characters written (the computer name
// without, the user name with the terminator), or on ERROR_BUFFER_OVERFLOW /
// ERROR_INSUFFICIENT_BUFFER the characters needed with the terminator.
// The computer name is the host name up to its first '.', cut at
// MAX_COMPUTERNAME_LENGTH; MARVANE_COMPUTER_NAME and MARVANE_USER_NAME stand in for the
// machine's names, so that several test devices can run on one machine.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// The temporary folder with a trailing '/': $MARVANE_HOME/tmp when MARVANE_HOME is set,
// else $TMPDIR, else /tmp. Returns the length, or the size needed (with terminator)
// when the buffer is too small.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// The folder of the running program's file name: hModule null is the program itself
// (/proc/self/exe); another module is looked up among the loaded libraries.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// There is no Windows system folder: the answer is 0 with ERROR_NOT_SUPPORTED.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
// The file system holding a folder (statfs): its name ("FAT32", "NTFS", "ext4", ...), the
// longest file name and a serial number; no volume name or flags. '\\' counts as '/'.
// There are no drives: a drive root ("C:\\") fails with ERROR_NOT_SUPPORTED.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPSTR fsName, DWORD fsNameSize);
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName, DWORD fsNameSize);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

// Shell folders. Only the documents folder ("personal") and the application data folders
// are known: documents is $MARVANE_HOME/Documents, else $XDG_DOCUMENTS_DIR, else
// ~/Documents; application data is $MARVANE_HOME/AppData, else $XDG_DATA_HOME, else
// ~/.local/share. create makes the folder when missing.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
#ifdef UNICODE
#define GetComputerName GetComputerNameW
#define GetUserName GetUserNameW
#define GetTempPath GetTempPathW
#define GetModuleFileName GetModuleFileNameW
#define GetSystemDirectory GetSystemDirectoryW
#define GetVolumeInformation GetVolumeInformationW
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW
#else
#define GetComputerName GetComputerNameA
#define GetUserName GetUserNameA
#define GetTempPath GetTempPathA
#define GetModuleFileName GetModuleFileNameA
#define GetSystemDirectory GetSystemDirectoryA
#define GetVolumeInformation GetVolumeInformationA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SHGetSpecialFolderPath SHGetSpecialFolderPathA
#endif

namespace win32 {
// Every sound the system makes (MessageBeep, and PlaySound of the shell library) goes to one
// sink: tests record it, a session plays it. Without a sink a sound is dropped.
struct SoundEvent {
  enum class Kind { Beep, File, Resource, Default };
  Kind kind = Kind::Beep;
  UINT beepType = 0;    // Beep: the MB_ICON... type (0, 0xFFFFFFFF: the simple beep)
  std::string name;     // File: its path; Resource: the name ("#114" for a number)
  const void *data = nullptr; // Resource: its wave data (the module's, alive while it is loaded)
  size_t bytes = 0;     // Resource: the size of its wave data
  bool async = false;   // SND_ASYNC
};
using SoundSink = std::function<void(const SoundEvent &)>;
void setSoundSink(SoundSink sink);
void playSound(const SoundEvent &event);
} // namespace win32

namespace win32 {
// The Windows version the layer reports. One setting for the process: the desktop
// default is XP Professional SP2 (NT 5.1.2600, "Service Pack 2"), the handheld default
// Windows CE 5.0. MARVANE_WINDOWS_VERSION names a preset to start from (see
// windowsVersionPreset); setWindowsVersion overrides both.
struct WindowsVersion {
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  std::string servicePack = "Service Pack 2";
  WORD servicePackMajor = 2;
  WORD servicePackMinor = 0;
  WORD suiteMask = VER_SUITE_SINGLEUSERTS;
  BYTE productType = VER_NT_WORKSTATION;
};
WindowsVersion desktopDefaultVersion();
WindowsVersion handheldDefaultVersion();
// Presets by name: "95", "98", "me", "2000", "2000-sp4", "xp", "xp-sp1", "xp-sp2",
// "xp-sp3", "xp-home", "xp-home-sp2", "2003", "ce". False for an unknown name.
bool windowsVersionPreset(const std::string &name, WindowsVersion *out);
void setWindowsVersion(const WindowsVersion &version);
WindowsVersion windowsVersion();
// The handheld library calls this when it loads: the handheld default replaces the
// desktop default unless a version was set or named in the environment.
void selectHandheldDefaultVersion();
// Forgets setWindowsVersion; the environment or the build's default applies again.
void resetWindowsVersion();

// Decides what a message box answers (caption and text in UTF-8). nullptr restores the
// default.
using MessageBoxHook = std::function<int(const std::string &caption, const std::string &text, UINT type)>;
void setMessageBoxHook(MessageBoxHook hook);

// The folder of the running program, without trailing '/'.
std::string installFolder();
// The folder GetVolumeInformation asks about for a root ('\\' as '/', no trailing '/');
// empty for a drive. And the Windows-style name of a statfs file-system type.
std::string volumePath(const std::string &root);
std::string fileSystemName(uint64_t type);
} // namespace win32

#ifdef MARVANE_HANDHELD
// Code built for the handheld reports Windows CE unless a version was set or named in the
// environment: loading any such library (lumcore_ce) selects the handheld default.
namespace win32::detail {
inline const bool handheldVersionSelected = (win32::selectHandheldDefaultVersion(), true);
} // namespace win32::detail
#endif
