// Free functions the desktop client's windows and engine share: opening documents, folders,
// addresses and help pages through the shell, folder creation, the writable-folder browser,
// file names, web-address escaping, the identification codes of the program's web pages,
// the log folder and menu copies.
#pragma once

#include "GUI_Shared.h"
#include "afxwin.h"

#include <vector>

// Strings of the resource script (HUX/controls/HUXGUI.rc).
#define IDS_HELPFILE_NOT_FOUND 248
#define IDS_HELPFILE_NOT_FOUND_CAPTION 249
#define IDS_HELPFILE_NO_OPENER 8246
#define IDS_HELPFILE_NO_OPENER_CAPTION 8247
#define IDS_OSCODE_OTHER 546
#define IDS_OSCODE_WIN32S_9X 547
#define IDS_OSCODE_NT 548
#define IDS_OSCODE_2000 549
#define IDS_OSCODE_ME 550
#define IDS_OSCODE_CLASS8 551
#define IDS_OSCODE_XP 552

int shellOpenWithErrorBox(LPCTSTR target);
void shellOpen(LPCTSTR path);
bool ensureFolderExists(LPCTSTR path);
void showHelpTopic(LPCTSTR anchor);
void showQuickReference(LPCTSTR anchor);
void showPrivacyPolicy(LPCTSTR anchor);
CString makeValidFileName(LPCTSTR name);
bool browseForFolder(HWND owner, LPCTSTR title, LPCTSTR initialFolder, CString &result);
bool isFolderWritable(LPCTSTR folder);
CString getVersionText();
// The version digits of major, minor and build, padded to four characters.
CString versionText(unsigned major, unsigned minor, unsigned build);
CString getOSCodeText();
// The text of an OS class as getOSCodeText gives it.
CString osCodeText(int osClass);
CString getBrandCodeText();
CString buildWebPageQuery(LPCTSTR format);
CString getLogFolder();
// The user's pictures folder: XDG_PICTURES_DIR, as the environment or user-dirs.dirs names it,
// else ~/Pictures.
CString getPicturesFolder();
CString getDefaultBrowser();
int openFileInBrowser(LPCTSTR path);
int readRegistryDefault(HKEY root, LPCTSTR subKey, CString &value);

// Fills %1 to %9 of a message text (also written %n!s!) with the values given.
CString fillInserts(const CString &format, const std::vector<CString> &values);

// What browseForFolder's callback decides for a selected folder: OK is enabled only for a
// local folder that can be written.
bool folderAcceptable(LPCTSTR path);
