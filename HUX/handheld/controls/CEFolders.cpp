// The file dialog's folder rules.
#include "CEFolders.h"

#include "win32_string.h"
#include "win32_system.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace cefolders {

namespace {

// '/' is not listed because a directory entry's name cannot contain it.
const TCHAR kUnchoosable[] = TEXT("\\:*?<>|\"");

std::string utf8(const CString &path) { return win32::toUtf8(path.str()); }

// Resolves links and ".." to an absolute path. realpath allocates the result with malloc, hence
// free as the deleter; an empty string means the path could not be resolved.
std::string canonical(const std::string &path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// stat follows links, so a link to a folder counts as a folder and a broken link does not.
bool isFolder(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Folders come first, then names without regard to case. Names that differ only in case are
// ordered by an exact comparison, so their order is fixed.
bool byName(const Entry &a, const Entry &b) {
  if (a.folder != b.folder) return a.folder;
  const int order = a.name.CompareNoCase(b.name);
  return order != 0 ? order < 0 : a.name.Compare(b.name) < 0;
}

} // namespace

CString documentsFolder() {
  // Zeroed, so that a failed call leaves an empty path.
  TCHAR path[MAX_PATH] = {};
  SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE);
  return normalised(path);
}

// "/a/b//" becomes "/a/b"; the length test keeps "/" itself.
CString normalised(const CString &folder) {
  CString out = folder;
  while (out.GetLength() > 1 && out.GetAt(out.GetLength() - 1) == TEXT('/')) out = out.Left(out.GetLength() - 1);
  return out;
}

CString working(const CString &folder) {
  const CString plain = normalised(folder);
  return plain == TEXT("/") ? plain : plain + TEXT("/");
}

// "/a/b" gives "/a", "/a" gives "/", and "/" or a name without a slash gives an empty string.
CString parentOf(const CString &folder) {
  const CString plain = normalised(folder);
  if (plain == TEXT("/")) return CString();
  const int slash = plain.ReverseFind(TEXT('/'));
  if (slash < 0) return CString();
  return slash == 0 ? CString(TEXT("/")) : plain.Left(slash);
}

bool isAllowed(const CString &folder, const CString &documents, bool anywhere) {
  if (folder.IsEmpty() || !isFolder(utf8(folder))) return false;
  if (anywhere) return true;
  // Both paths are resolved before comparing, so a link or ".." inside the documents folder that
  // leads out of it is judged by its target.
  const std::string path = canonical(utf8(folder)), base = canonical(utf8(documents));
  if (path.empty() || base.empty()) return false;
  // A base of "/" needs its own case, since the test below expects a '/' right behind the base.
  if (path == base || base == "/") return true;
  // The '/' behind the base keeps "/docs2" from passing as a part of "/docs".
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

bool exists(const CString &path) {
  struct stat st {};
  return !path.IsEmpty() && ::stat(utf8(path).c_str(), &st) == 0;
}

// The list is emptied even when the folder cannot be opened and false is returned.
bool read(const CString &folder, std::vector<Entry> &entries) {
  entries.clear();
  const std::string base = utf8(working(folder));
  struct Closer {
    void operator()(DIR *d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Closer> dir(opendir(base.c_str()));
  if (!dir) return false;
  while (const dirent *e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue; // ".", ".." and hidden files
    Entry entry;
    entry.name = CString(win32::toUtf16(name));
    // handed back only as the very same name: valid UTF-8, and none of the characters a typed
    // name may not hold (a quote would split the list of several names)
    entry.choosable = win32::toUtf8(entry.name.str()) == name && entry.name.FindOneOf(kUnchoosable) < 0;
    // Uses the raw name, so the type is also right for a name that does not convert cleanly; base
    // already ends in '/'.
    entry.folder = isFolder(base + name);
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), byName);
  return true;
}

} // namespace cefolders
