// The control library's helper functions that the engine uses.
#pragma once

#include <afxwin.h>

// Opens a path or address with the shell's "open"; the second shows a box "Error" with the
// system's message when that fails.
BOOL shellOpen(const CString &target);
BOOL shellOpenWithErrorBox(const CString &target);
void showHelpTopic(const CString &anchor);
void showHelpContents();
// Creates the missing levels; whether the folder exists afterwards.
bool ensureFolderExists(const CString &path);
// The "Log Files" folder under the application data folder, created when missing.
void getLogFolder(CString &folder);
void getProductCodeText(CString &text);
void getVersionText(CString &text);
void getOSCodeText(CString &text);
void getUserModeCode(CString &text);
// Formats a string-table address pattern with the four query pieces as inserts 1 to 4.
void buildWebPageQuery(CString &address, UINT pattern);
// Blanks and double quotes escaped for a web address query.
void joinStrings(CString &out, const CString &text);
CString makeValidFileName(const CString &name);
using CommandBarTraceHook = void (*)(const char *file, int line, const char *className, const char *method,
                                     const char *text);
void setCommandBarTraceHook(CommandBarTraceHook hook);
// The text with every '^' doubled, so that it shows literally in marked-up text.
void findHyperlinks(CString &out, const CString &text, int flag);
// Moves the window to the stored position and size, or centres it when none is stored
// (negative values).
void restoreWindowPlacement(CWnd *window, int x, int y, int width, int height);
