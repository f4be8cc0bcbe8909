/*
 * Stores peers' folder listings as trees of named text nodes and turns them back into entries.
 * Writing and reading share the same field names, so a change to one side needs the same change to
 * the other. Reads, writes and deletions all get their directory from getFolderCachePath, which
 * refuses each folder until initialize has set m_cFolder. The singleton pointer has its own mutex,
 * while m_lock is held as a listing file is written or loaded.
 */
#include "LUM_FTS_SharedFolderCache.h"

#include "FTS_PeerPaths.h"
#include "FTS_Text.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CUid.h"
#include "NEB_CTextStore.h"
#include "VREN_IMiddleware.h"

#include <sys/stat.h>

#include <memory>

namespace {
// Guards the pointer only. instance() drops the lock before its caller uses the object, so
// release() must wait until nobody still holds that pointer.
std::mutex s_lock;
LUM_FTS_SharedFolderCache *s_cache = nullptr;

const TCHAR *const kListingFile = _T("FolderContents.txt");
// Written first, then renamed over the listing file; hidden, so no peer folder has its name.
const TCHAR *const kNewListingFile = _T(".FolderContents.txt.new");
// These names are what the files on disk contain, and their order must match the index used by
// timeField.
const TCHAR *const kTimeFields[] = {_T("Year"), _T("Month"), _T("Day"), _T("Hour"), _T("Minute"), _T("Second")};

// The index must be 0 to 5. Weekday and milliseconds are not among the fields, so they are zero in
// an entry read back.
WORD *timeField(SYSTEMTIME &time, int index) {
  WORD *fields[] = {&time.wYear, &time.wMonth, &time.wDay, &time.wHour, &time.wMinute, &time.wSecond};
  return fields[index];
}

void addValue(NEB_CTextStoreNode *parent, const TCHAR *name, const LUM_CString &value) {
  auto *node = new NEB_CTextStoreNode(LUM_CString(name));
  node->setValue(value);
  parent->addChild(node, true);
}

NEB_CTextStoreNode *entryNode(const LUM_FTS_TFileShareInfo &entry) {
  auto *node = new NEB_CTextStoreNode(LUM_CString(_T("File Name")));
  node->setValue(LUM_CString(entry.wszFileName));
  // The flag is widened to unsigned so that it is stored as a number, which readEntry parses with
  // getUnsigned.
  addValue(node, _T("isDir"), LUM_CString() + unsigned(entry.isDir));
  addValue(node, _T("Size"), LUM_CString() + entry.lFileSize);
  addValue(node, _T("Status"), LUM_CString() + int(entry.status));
  addValue(node, _T("Has SubFolder"), LUM_CString() + unsigned(entry.hasSubFolder));
  auto *time = new NEB_CTextStoreNode(LUM_CString(_T("Last Access Time")));
  // timeField needs a modifiable SYSTEMTIME and the entry is const, hence the copy.
  SYSTEMTIME stamp = entry.sLastAccessTime;
  for (int i = 0; i < 6; ++i)
    addValue(time, kTimeFields[i], LUM_CString() + unsigned(*timeField(stamp, i)));
  node->addChild(time, true);
  return node;
}

bool named(NEB_CTextStoreNode *node, const TCHAR *name) { return FTS_wide(*node->getName()) == FTS_wide(name); }

// The walk keeps its position inside the node, so two loops over one node must not be nested.
// readEntry may call this in the middle of its own loop because this one walks a different node. A
// missing field keeps the value it had.
void readTime(NEB_CTextStoreNode *node, SYSTEMTIME &time) {
  for (NEB_CTextStoreNode *child = node->getFirstChild(); child != nullptr; child = node->getNextChild())
    for (int i = 0; i < 6; ++i)
      if (named(child, kTimeFields[i]) && child->getValue() != nullptr)
        *timeField(time, i) = WORD(child->getValue()->getUnsigned());
}

// A stored status outside the three a listing knows reads as a new entry's.
LUM_FTS_EFileStatus statusOf(int stored) {
  return stored >= LUM_FTS_EFileStatus_NEW && stored <= LUM_FTS_EFileStatus_NOCHANGE
             ? static_cast<LUM_FTS_EFileStatus>(stored)
             : LUM_FTS_EFileStatus_NEW;
}

// The node must have a value, which readFolderCache checks first. Children may come in any order,
// unknown names are ignored, and fields that are missing stay zero.
LUM_FTS_TFileShareInfo readEntry(NEB_CTextStoreNode *node) {
  LUM_FTS_TFileShareInfo entry = {};
  FTS_copyName(entry.wszFileName, *node->getValue());
  for (NEB_CTextStoreNode *child = node->getFirstChild(); child != nullptr; child = node->getNextChild()) {
    const LUM_CString *value = child->getValue();
    // Tested before the null check because entryNode gives the time node children but no value of
    // its own.
    if (named(child, _T("Last Access Time")))
      readTime(child, entry.sLastAccessTime);
    else if (value == nullptr)
      continue;
    else if (named(child, _T("isDir")))
      entry.isDir = static_cast<unsigned char>(value->getUnsigned());
    else if (named(child, _T("Size")))
      entry.lFileSize = static_cast<unsigned int>(value->getUnsignedLong(10)); // sizes up to 4 GB
    else if (named(child, _T("Status")))
      entry.status = statusOf(value->getInt());
    else if (named(child, _T("Has SubFolder")))
      entry.hasSubFolder = static_cast<unsigned char>(value->getUnsigned());
  }
  return entry;
}

// Also true when the file cannot be examined or is not a regular file. A file of exactly
// 33,554,432 bytes (32 << 20) still passes.
bool tooLarge(const LUM_CString &file) {
  struct stat status {};
  return stat(FTS_utf8(file).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
         status.st_size > LUM_FTS_SharedFolderCache::MAX_FILE_BYTES;
}
} // namespace

LUM_FTS_SharedFolderCache *LUM_FTS_SharedFolderCache::instance() {
  std::lock_guard<std::mutex> guard(s_lock);
  if (s_cache == nullptr)
    s_cache = new LUM_FTS_SharedFolderCache();
  return s_cache;
}

// A later instance() makes a new object whose folder is empty, so initialize() has to run again
// before anything is cached.
void LUM_FTS_SharedFolderCache::release() {
  std::lock_guard<std::mutex> guard(s_lock);
  delete s_cache;
  s_cache = nullptr;
}

int LUM_FTS_SharedFolderCache::initialize() {
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  LUM_CString folder = data + _T("/Shared Folder Cache");
  int result = 0;
  if (LUM_CDir::testPathExists(folder) != 0)
    result = LUM_CDir::makeDir(folder);
  if (result != 0) {
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T("LUM_FTS_SharedFolderCache.cpp"), __LINE__,
                                                 _T("LUM_FTS_SharedFolderCache"), _T("initialize"), result, 0,
                                                 _T("cannot create directory for shared folder cache"), 0);
    return result;
  }
  // Set only once the directory is known to exist; an empty m_cFolder is what switches the cache
  // off.
  m_cFolder = folder;
  return 0;
}

void LUM_FTS_SharedFolderCache::getPeerUid(unsigned int huid, LUM_CString &uid) {
  LUM_CUid found;
  if (VREN_IMiddleware *middleware = VREN_IMiddleware::get())
    middleware->getUidFromHUid(huid, found);
  uid = static_cast<const LUM_CString &>(found);
}

int LUM_FTS_SharedFolderCache::getFolderCachePath(unsigned int huid, const LUM_CString &folder, LUM_CString &path,
                                                  bool create) {
  // Cleared before any check, since readFolderCache recognises a refused folder by the empty path
  // and not by the return value.
  path = LUM_CString();
  std::vector<std::string> parts;
  // Without its own folder the cache keeps nothing, rather than starting at the top of the disk.
  if (m_cFolder.isEmpty() || !FTS_splitPeerName(folder, true, parts))
    return BAD_FOLDER;
  LUM_CString uid;
  getPeerUid(huid, uid);
  std::string below;
  for (const std::string &part : parts)
    below += part + "/";
  // For "\A\B" the parts A and B give "A/B/", so the path ends in "/Root/A/B/". With create false
  // the path is returned with 0 even when no such directory exists.
  path = m_cFolder + _T("/") + uid + _T("/Root/") + FTS_fromUtf8(below);
  if (create && LUM_CDir::testPathExists(path) != 0)
    return LUM_CDir::makeDir(path);
  return 0;
}

int LUM_FTS_SharedFolderCache::writeFolderCache(unsigned int huid, const FTS_Listing &listing) {
  LUM_CString path;
  if (getFolderCachePath(huid, listing.folder, path, true) != 0)
    return 0;
  // Held until the rename is done, because each write to a folder uses the same temporary name and
  // two at once would mix their output.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  NEB_CTextStore store(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Folder Contents")));
  for (const LUM_FTS_TFileShareInfo &entry : listing.entries)
    top->addChild(entryNode(entry), true);
  store.setTopNode(top);
  LUM_CString written = path + kNewListingFile;
  // If saving fails the rename is not tried and the old listing stays. Either failure removes the
  // temporary file.
  if (store.saveToFile(written) != 0 || LUM_CDir::replaceFile(written, path + kListingFile) != 0)
    LUM_CDir::removeFile(written);
  return 0;
}

int LUM_FTS_SharedFolderCache::readFolderCache(unsigned int huid, const LUM_CString &folder, FTS_Listing &listing) {
  LUM_CString path;
  getFolderCachePath(huid, folder, path, false);
  LUM_CString file = path + kListingFile;
  if (path.isEmpty() || LUM_CDir::testFileExists(file) != 0)
    return NOT_CACHED;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  NEB_CTextStore store(true);
  // The size is tested before loading, so an oversized file is never parsed. The answer is 0 and
  // not NOT_CACHED, because a file does exist.
  if (tooLarge(file) || store.loadFromFile(file) != 0 || store.getTopNode() == nullptr)
    return 0;
  NEB_CTextStoreNode *top = store.getTopNode();
  listing.folder = folder;
  size_t taken = 0;
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr && taken < MAX_ENTRIES;
       child = top->getNextChild()) {
    if (child->getValue() == nullptr)
      continue;
    listing.entries.push_back(readEntry(child));
    ++taken;
  }
  return 0;
}

int LUM_FTS_SharedFolderCache::deleteFolderCache(unsigned int huid, const LUM_CString &folder) {
  LUM_CString path;
  if (getFolderCachePath(huid, folder, path, false) != 0)
    return 0;
  if (LUM_CDir::testPathExists(path) != 0)
    return 0;
  // For the peer's top folder this is the whole "Root" directory, so every listing kept for that
  // peer goes at once.
  return LUM_CDir::removeDir(path, true);
}
