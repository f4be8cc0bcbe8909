// The file dialog's folder rules on POSIX paths: the root is "/", a folder is named without a
// trailing '/' except the root, and a folder restricted to the documents folder must be that
// folder or lie below it once links are resolved. Folders are read with the directory calls.
#pragma once

#include "afx.h"

#include <vector>

namespace cefolders {

struct Entry {
  CString name;
  bool folder = false;
  // false for a name that cannot be handed back as the same path: not valid UTF-8 on disk, or
  // holding a character that a chosen name may not hold
  bool choosable = true;
};

// The user's documents folder, made when missing.
CString documentsFolder();
// A folder without its trailing '/' ("/" stays).
CString normalised(const CString &folder);
// The folder with a trailing '/', ready for a name.
CString working(const CString &folder);
// The folder above; empty for "/" and for a path without '/'.
CString parentOf(const CString &folder);
// An existing folder that, unless anywhere, is the documents folder or lies below it on a
// separator boundary, compared by canonical paths.
bool isAllowed(const CString &folder, const CString &documents, bool anywhere);
bool exists(const CString &path);
// The folder's entries, folders first, each group by name; names starting with '.' are hidden
// files and are left out. FALSE when the folder cannot be read.
bool read(const CString &folder, std::vector<Entry> &entries);

} // namespace cefolders
