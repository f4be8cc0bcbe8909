// The handheld shell on the window layer: its start-up in the handheld program, the screen's
// shell windows, and the storage and file calls of the handheld's core.
//
// The screen (240 x 320) gets, topmost and never activated: the task bar (class "HHTaskBar")
// across the top, 26 pixels, with the notification icons at its right end; the input-panel
// button (class "MS_SIPBUTTON") at the bottom right of the bottom row, which a command bar
// fills left of it; and, while up, the input panel just above the bottom row.
// SPI_GETWORKAREA is the screen between the task bar and the bottom row.
#pragma once

#include "sipapi.h"
#include "win32_ui.h"

#include <string>

#define WINCE_TASKBAR_CLASS u"HHTaskBar"
#define WINCE_SIPBUTTON_CLASS u"MS_SIPBUTTON"

typedef struct STORE_INFORMATION {
  DWORD dwStoreSize; // bytes, saturated at 0xFFFFFFFF
  DWORD dwFreeSize;  // bytes available to this user, saturated likewise
} STORE_INFORMATION, *LPSTORE_INFORMATION;
// The file system that holds the application data folder (statvfs).
BOOL GetStoreInformation(LPSTORE_INFORMATION info);

// The handheld's file calls for the paths its shell knows: "\windows\startUp\<name>.lnk" is
// the autostart entry SHCreateShortcut made; any other path is the native path ('\' as '/').
BOOL DeleteFileW(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
#ifndef INVALID_FILE_ATTRIBUTES
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#endif
#ifdef UNICODE
#define DeleteFile DeleteFileW
#define GetFileAttributes GetFileAttributesW
#endif

// The handheld's clipboard read: a copy of the data of one format in LocalAlloc memory that the
// caller frees with LocalFree; null when the clipboard (opened by the caller) holds none.
HANDLE GetClipboardDataAlloc(UINT format);

namespace wince {
// Geometry of the shell's windows.
constexpr int kTaskBarHeight = 26;
constexpr int kBottomRowHeight = 26;
constexpr int kSipButtonWidth = 26;
constexpr int kPanelHeight = 80;

// Made by the layer's start-up in the handheld program, on its user-interface thread, after
// the screen has its size: creates the shell's windows that are missing (a test that
// destroyed them gets new ones), puts the panel down and sets the work area. From then on the
// notification icons show in the task bar (it becomes the tray's observer).
void startShell();
HWND taskBar();
HWND sipButton();
HWND inputPanel();
// The autostart entry's file a start-up shortcut name stands for (empty when the path is not
// a start-up shortcut or its name is not a plain file name).
std::string autostartEntryFor(const std::u16string &shortcutPath);
} // namespace wince
