// The handheld setup library (cesetup.so): the four functions the handheld installer calls by
// name while it installs or removes the handheld client, in this order over a package's life.
#pragma once

#include "win32_types.h"

enum codeINSTALL_INIT { codeINSTALL_INIT_CONTINUE = 0, codeINSTALL_INIT_CANCEL = 1 };
enum codeINSTALL_EXIT { codeINSTALL_EXIT_DONE = 0 };
enum codeUNINSTALL_INIT { codeUNINSTALL_INIT_CONTINUE = 0 };
enum codeUNINSTALL_EXIT { codeUNINSTALL_EXIT_DONE = 0 };

extern "C" {
// Before the files are copied: refuses while the client runs or another installation is recorded.
codeINSTALL_INIT Install_Init(HWND parent, BOOL firstCall, BOOL previouslyInstalled, LPCWSTR installDir);
// After the files are copied: offers to start the client.
codeINSTALL_EXIT Install_Exit(HWND parent, LPCWSTR installDir, WORD failedDirs, WORD failedFiles, WORD failedRegKeys,
                              WORD failedRegValues, WORD failedShortcuts);
// Before the files are removed: the client's start-up shortcut goes.
codeUNINSTALL_INIT Uninstall_Init(HWND parent, LPCWSTR installDir);
// After the files are removed: the maker's machine-wide settings go.
codeUNINSTALL_EXIT Uninstall_Exit(HWND parent);
}
