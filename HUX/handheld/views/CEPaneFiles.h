// The file list the send-files and print-files panes share: each item shows a file's name and
// small system icon and owns a heap copy of its full path; no path is listed twice (compared
// without regard to case). Also the file dialog's texts and the path-length rule of both panes.
#pragma once

#include "CFileDialogLabels.h"
#include "NEB_CListCtrl.h"
#include "afxcoll.h"

namespace cepanefiles {

// The services carry every path in a buffer of this many characters, the terminator included.
const int kPathChars = 260;

bool isListed(const NEB_CListCtrl &list, const CString &path);
void addFile(NEB_CListCtrl &list, const CString &path);
void removeSelected(NEB_CListCtrl &list);
void removeAll(NEB_CListCtrl &list);
// The listed paths, in list order.
void listedPaths(const NEB_CListCtrl &list, CStringArray &out);
bool fits(const CString &path);
// Tells the user that the file's path is too long to be taken (the text's %s is the file's name).
void refuseLongPath(CWnd *owner, const CString &path, UINT textId, UINT captionId);
CFileDialogLabels dialogLabels();

} // namespace cepanefiles
