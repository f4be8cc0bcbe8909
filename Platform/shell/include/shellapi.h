// Shell services: opening documents, folders and URLs, child processes, dropped files, the
// notification-area icon and per-type file information.
#pragma once

#include "windows.h"
#include "win32_ctl.h"
#include "win32_res.h"
#include "win32_ui.h"
#include "win32_sync.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// ---- child processes ----------------------------------------------------------------------
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE *lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE *lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

#define STILL_ACTIVE 259u
#define STARTF_USESHOWWINDOW 0x00000001u

// The program is the application name, or the command line's first argument (split by
// Windows' rules), looked up as a path and then on PATH; never run through a shell. The
// process handle is waitable and ends signalled; the thread handle is null.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER *freeToCaller, ULARGE_INTEGER *total, ULARGE_INTEGER *totalFree);
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER *freeToCaller, ULARGE_INTEGER *total,
                         ULARGE_INTEGER *totalFree);
namespace shell {
// While set, GetDiskFreeSpaceEx reports this many bytes free (to the caller and on the volume)
// for every folder that exists, so that tests of a caller's space check need no disk of that
// size; nullopt gives the file system's figures again.
void setFreeSpaceForTests(std::optional<unsigned long long> bytes);
} // namespace shell

// ---- opening files, folders and URLs ------------------------------------------------------
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u

typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void *lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;
typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void *lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

// "open" (or no verb) of: a program, which runs with the parameters split into its argument
// vector; a document, folder or URL, which is one argument to its handler: the command of
// HKEY_CLASSES_ROOT (".ext" -> type -> shell\<verb>\command, "Folder", or the URL scheme's
// key), else the desktop's opener (xdg-open) for "open". Nothing runs through a shell. A
// verb or scheme without a handler fails with SE_ERR_NOASSOC.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

// ---- dropped files ------------------------------------------------------------------------
typedef struct HDROP__ *HDROP;
// The block behind an HDROP: the header, then the names, each terminated, and one more
// terminator (UTF-16 when fWide, else UTF-8).
typedef struct _DROPFILES {
  DWORD pFiles; // offset of the names from the start of the block
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;

#define WM_DROPFILES 0x0233
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. A null buffer: the length of the name (characters;
// UTF-8 bytes for the narrow form) without its terminator. Otherwise the name is copied,
// cut on a whole character to fit and always terminated; the answer is what was copied.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT count);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count);
BOOL DragQueryPoint(HDROP drop, POINT *pt);
void DragFinish(HDROP drop);

namespace shell {
// A drop block for these files, dropped at pt (client coordinates); free with DragFinish.
HDROP makeDrop(const std::vector<std::u16string> &files, POINT pt, bool nonClient = false);
// The files of a drop block; false when the block is malformed.
bool dropFiles(HDROP drop, std::vector<std::u16string> &files);
} // namespace shell

// ---- the notification-area icon -----------------------------------------------------------
#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIM_SETFOCUS 0x00000003u
#define NIM_SETVERSION 0x00000004u
#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u

// The full record; a caller that gives the short sizes (NOTIFYICONDATA_V1_SIZE: the record
// up to a 64-character tip, as the handheld uses) is read only that far.
typedef struct _NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;
typedef struct _NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;
// The sizes the system's callers give: the desktop's 488-byte record and the handheld's
// 152-byte one, besides the sizes of the records above.
#define NOTIFYICONDATAA_V1_SIZE 88u
#define NOTIFYICONDATAW_V1_SIZE 152u
#define NOTIFYICONDATAA_V2_SIZE 488u
#define NOTIFYICONDATAW_V2_SIZE 936u
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

namespace shell {
// The icons in the notification area, for the display host that shows them and for tests.
struct TrayIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0; // 0: none set
  HICON icon = nullptr;     // the tray's own copy
  std::u16string tip;
};
std::vector<TrayIcon> trayIcons();
// Told of every change: NIM_ADD, NIM_MODIFY or NIM_DELETE and the icon as it is (as it was
// for a delete). Called on the caller's thread, after the change.
using TrayObserver = std::function<void(DWORD op, const TrayIcon &icon)>;
void setTrayObserver(TrayObserver observer);
// Whether the desktop shows a notification area now (null: it always does); without one,
// NIM_ADD fails. Asked on the caller's thread.
void setTrayAvailable(std::function<bool()> available);
// A mouse action on an icon, as the display reports it: the icon's window gets its callback
// message with wParam the icon's id and lParam the mouse message (posted, as the shell
// does). False when there is no such icon or it has no callback message.
bool trayMouse(HWND hwnd, UINT id, UINT mouseMessage);
} // namespace shell

// ---- file information ---------------------------------------------------------------------
#define SHGFI_ICON 0x000000100u
#define SHGFI_DISPLAYNAME 0x000000200u
#define SHGFI_TYPENAME 0x000000400u
#define SHGFI_ATTRIBUTES 0x000000800u
#define SHGFI_SYSICONINDEX 0x000004000u
#define SHGFI_LINKOVERLAY 0x000008000u
#define SHGFI_SELECTED 0x000010000u
#define SHGFI_LARGEICON 0x000000000u
#define SHGFI_SMALLICON 0x000000001u
#define SHGFI_OPENICON 0x000000002u
#define SHGFI_PIDL 0x000000008u
#define SHGFI_USEFILEATTRIBUTES 0x000000010u

typedef struct _SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[MAX_PATH];
  CHAR szTypeName[80];
} SHFILEINFOA;
typedef struct _SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
} SHFILEINFOW;

#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#endif

// Icons come in three kinds, drawn by us: folder (open or closed), a document of a known type,
// and any other file. With SHGFI_SYSICONINDEX the answer is the system image list (small or
// large) and iIcon its index, which is the same for the same kind every time.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA *info, UINT size, UINT flags);
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW *info, UINT size, UINT flags);

#ifdef UNICODE
#define STARTUPINFO STARTUPINFOW
#define LPSTARTUPINFO LPSTARTUPINFOW
#define CreateProcess CreateProcessW
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW
#define SHELLEXECUTEINFO SHELLEXECUTEINFOW
#define LPSHELLEXECUTEINFO LPSHELLEXECUTEINFOW
#define ShellExecuteEx ShellExecuteExW
#define ShellExecute ShellExecuteW
#define DragQueryFile DragQueryFileW
#define NOTIFYICONDATA NOTIFYICONDATAW
#define PNOTIFYICONDATA PNOTIFYICONDATAW
#define NOTIFYICONDATA_V1_SIZE NOTIFYICONDATAW_V1_SIZE
#define NOTIFYICONDATA_V2_SIZE NOTIFYICONDATAW_V2_SIZE
#define Shell_NotifyIcon Shell_NotifyIconW
#define SHFILEINFO SHFILEINFOW
#define SHGetFileInfo SHGetFileInfoW
#else
#define STARTUPINFO STARTUPINFOA
#define LPSTARTUPINFO LPSTARTUPINFOA
#define CreateProcess CreateProcessA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define SHELLEXECUTEINFO SHELLEXECUTEINFOA
#define LPSHELLEXECUTEINFO LPSHELLEXECUTEINFOA
#define ShellExecuteEx ShellExecuteExA
#define ShellExecute ShellExecuteA
#define DragQueryFile DragQueryFileA
#define NOTIFYICONDATA NOTIFYICONDATAA
#define PNOTIFYICONDATA PNOTIFYICONDATAA
#define NOTIFYICONDATA_V1_SIZE NOTIFYICONDATAA_V1_SIZE
#define NOTIFYICONDATA_V2_SIZE NOTIFYICONDATAA_V2_SIZE
#define Shell_NotifyIcon Shell_NotifyIconA
#define SHFILEINFO SHFILEINFOA
#define SHGetFileInfo SHGetFileInfoA
#endif
