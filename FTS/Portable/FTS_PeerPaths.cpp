/*
 * Turns names sent by peers into local paths and lists folders for them. The split functions work
 * on the text alone and touch no disk; the parts they yield go to FTS_pathBelow, which joins them
 * to a local folder and looks at each step on disk. Both calls must succeed before the path may be
 * used. FTS_listFolder leaves out hidden names, shortcuts and links by the same rules, so what
 * these rules refuse is not offered in a listing either.
 */
#include "FTS_PeerPaths.h"

#include "LUM_CDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>

namespace {
bool hidden(const std::string &name) { return !name.empty() && name[0] == '.'; }

// Only the text after the last dot counts: "a.lnk" is a shortcut, "a.lnk.txt" is not.
bool shortcut(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && name.substr(dot + 1) == "lnk";
}

bool caseLess(const FTS_TListEntry &a, const FTS_TListEntry &b) {
  return strcasecmp(FTS_utf8(a.name).c_str(), FTS_utf8(b.name).c_str()) < 0;
}

// Stops at the first match. The error_code overloads keep an unreadable folder from throwing; it
// simply counts as having no subfolder.
bool hasVisibleSubfolder(const std::filesystem::path &folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code statError;
    if (!hidden(name) && std::filesystem::is_directory(it->status(statError)))
      return true;
  }
  return false;
}
} // namespace

std::string FTS_utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

LUM_CString FTS_fromUtf8(const std::string &text) { return LUM_CString(text.c_str()); }

// The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
std::string FTS_withoutFinalSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// "\sub\file" loses its leading separator and gives "sub" and "file"; "a\\b" fails on the empty
// middle part. After false, parts may still hold the pieces found so far.
bool FTS_splitPeerName(const LUM_CString &name, bool trailingAllowed, std::vector<std::string> &parts) {
  parts.clear();
  std::string text = FTS_utf8(name);
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (!text.empty() && separator(text.front()))
    text.erase(0, 1);
  if (trailingAllowed && !text.empty() && separator(text.back()))
    text.pop_back();
  if (text.empty())
    return true;
  std::string part;
  // Runs one step past the end, so that the end of the text closes the last part like a separator.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator(text[i])) {
      // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and would be refused
      // as control characters.
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == 0x7F || c == ':')
        return false;
      part += text[i];
      continue;
    }
    if (part.empty() || part == "." || part == "..")
      return false;
    parts.push_back(part);
    part.clear();
  }
  return true;
}

// The path grows by one part per turn and is checked each time. lstat follows links in all but the
// last component, so a single check of the full path would miss a link in the middle. The starting
// folder itself is not checked, and path is meaningful only after true.
bool FTS_pathBelow(const std::string &folder, const std::vector<std::string> &parts, std::string &path) {
  path = FTS_withoutFinalSeparator(folder);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (hidden(parts[i]) || (i + 1 == parts.size() && shortcut(parts[i])))
      return false;
    path += "/" + parts[i];
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
      return false;
  }
  return true;
}

bool FTS_splitOfferedName(const LUM_CString &name, bool trailingAllowed, std::vector<std::string> &parts) {
  parts.clear();
  std::string text = FTS_utf8(name);
  // Tested before the split, because FTS_splitPeerName would silently drop one leading separator.
  if (text.empty() || text[0] == '\\' || text[0] == '/')
    return false;
  return FTS_splitPeerName(name, trailingAllowed, parts) && !parts.empty();
}

std::vector<FTS_TListEntry> FTS_listFolder(const std::string &folder, bool foldersOnly) {
  std::vector<FTS_TListEntry> folders, files;
  LUM_CDir listing;
  LUM_SDirFileAttributes attributes;
  bool found = false;
  std::string base = FTS_withoutFinalSeparator(folder);
  for (listing.findFirst(FTS_fromUtf8(base + "/*"), attributes, found); found; listing.findNext(attributes, found)) {
    std::string name = FTS_utf8(attributes.m_name);
    std::string path = base + "/" + name;
    struct stat entry {};
    // The listing shows what a link points to: the link itself is looked at to leave it out.
    if (name == "." || name == ".." || attributes.m_bHidden || shortcut(name) || lstat(path.c_str(), &entry) != 0 ||
        S_ISLNK(entry.st_mode))
      continue;
    bool isFolder = S_ISDIR(entry.st_mode);
    // Besides folders only regular files are listed; devices, pipes and sockets are left out.
    if (!isFolder && (foldersOnly || !S_ISREG(entry.st_mode)))
      continue;
    FTS_TListEntry item;
    item.name = attributes.m_name;
    item.isDir = isFolder ? 1 : 0;
    item.hasSubFolder = isFolder && hasVisibleSubfolder(path) ? 1 : 0;
    item.size = isFolder ? 0 : attributes.m_size;
    const SYSTEMTIME &time = attributes.m_lastWriteTime;
    item.year = time.wYear;
    item.month = time.wMonth;
    item.day = time.wDay;
    item.hour = time.wHour;
    item.minute = time.wMinute;
    item.second = time.wSecond;
    (isFolder ? folders : files).push_back(item);
  }
  listing.findClose();
  std::sort(folders.begin(), folders.end(), caseLess);
  std::sort(files.begin(), files.end(), caseLess);
  // Reversed because the message is a stack. Folders A, B and files x, y give y, x, B, A here, and
  // the receiver pops A, B, x, y.
  std::vector<FTS_TListEntry> list(files.rbegin(), files.rend());
  list.insert(list.end(), folders.rbegin(), folders.rend());
  return list;
}
