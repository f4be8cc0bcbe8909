// The memory cache of peers' folder listings: which entries of a listing are new, changed or
// unchanged since the folder was last listed, and the folders that have gone.
#include "LUM_FTS_CService.h"

#include "FTS_Text.h"
#include "LUM_CError.h"
#include "LUM_FTS_SharedFolderCache.h"

namespace {
const unsigned int kCacheTrace = 0x80;

void traceCache(int line, const TCHAR *method, const LUM_CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & kCacheTrace) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(kCacheTrace, 2, _T("LUM_FTS_CService_Cache.cpp"), line,
                                           _T("LUM_FTS_CService"), method, text);
}

std::u16string entryName(const LUM_FTS_TFileShareInfo &entry) { return std::u16string(entry.wszFileName); }

// A folder's path without one leading and one trailing separator: "" for the top.
std::u16string bareFolder(std::u16string folder) {
  if (!folder.empty() && folder.back() == u'\\')
    folder.pop_back();
  if (!folder.empty() && folder.front() == u'\\')
    folder.erase(0, 1);
  return folder;
}

// The full path of an entry of a listing: its folder's path followed by its name.
LUM_CString entryPath(const LUM_CString &folder, const std::u16string &name) {
  const std::u16string parent = bareFolder(FTS_wide(folder));
  return FTS_text((u"\\" + (parent.empty() ? name : parent + u"\\" + name)).c_str());
}
} // namespace

int LUM_FTS_CService::findCachedPeer(unsigned int huid) {
  for (int i = int(m_peerCache.size()) - 1; i >= 0; --i)
    if (m_peerCache[size_t(i)].peer == huid)
      return i;
  return -1;
}

int LUM_FTS_CService::findCachedFolder(int peerIndex, const LUM_CString &folder) {
  if (peerIndex < 0 || size_t(peerIndex) >= m_peerCache.size())
    return -1;
  const std::vector<FTS_Listing> &listings = m_peerCache[size_t(peerIndex)].listings;
  std::u16string wanted = FTS_wide(folder);
  for (int i = int(listings.size()) - 1; i >= 0; --i)
    if (FTS_wide(listings[size_t(i)].folder) == wanted)
      return i;
  return -1;
}

void LUM_FTS_CService::updateMemoryCache(unsigned int huid, int peerIndex, const FTS_Listing &listing) {
  traceCache(__LINE__, _T("updateMemoryCache()"), LUM_CString(_T("uIndex =")) + peerIndex);
  if (peerIndex < 0) {
    FTS_PeerCache node;
    node.peer = huid;
    node.listings.push_back(listing);
    m_peerCache.push_back(node);
  } else if (size_t(peerIndex) < m_peerCache.size()) {
    m_peerCache[size_t(peerIndex)].listings.push_back(listing);
  }
}

void LUM_FTS_CService::compareMemoryCachewithIncomingList(int peerIndex, int folderIndex, FTS_Listing &incoming) {
  const TCHAR *method = _T("compareMemoryCachewithIncomingList()");
  traceCache(__LINE__, method, _T("STARTING FUNCTION"));
  if (peerIndex < 0 || size_t(peerIndex) >= m_peerCache.size())
    return;
  const unsigned int peer = m_peerCache[size_t(peerIndex)].peer;
  const std::vector<FTS_Listing> &listings = m_peerCache[size_t(peerIndex)].listings;
  int count = folderIndex >= 0 && size_t(folderIndex) < listings.size()
                  ? int(listings[size_t(folderIndex)].entries.size())
                  : 0;
  for (int c = count - 1; c >= 0; --c) {
    // Looked up again each time: a folder that has gone takes listings out of the node.
    int d = findCachedFolder(peerIndex, incoming.folder);
    traceCache(__LINE__, method, LUM_CString(_T("Accessing nFolder =  ")) + d);
    if (d < 0 || size_t(c) >= listings[size_t(d)].entries.size())
      continue;
    LUM_FTS_TFileShareInfo cached = listings[size_t(d)].entries[size_t(c)];
    LUM_CString name(cached.wszFileName);
    int e = findIncomingEntry(name, incoming);
    if (e >= 0) {
      LUM_FTS_TFileShareInfo &entry = incoming.entries[size_t(e)];
      entry.status = isSameTime(entry.sLastAccessTime, cached.sLastAccessTime) ? LUM_FTS_EFileStatus_NOCHANGE
                                                                              : LUM_FTS_EFileStatus_MODIFIED;
    } else if (cached.isDir == 1) {
      // a folder that has gone, named by its path from the top of the peer's shared folder
      const LUM_CString gone = entryPath(incoming.folder, entryName(cached));
      deleteFolderAndSubfolderInMemory(peer, gone);
      traceCache(__LINE__, method, _T("Calling FTS_CSharedFolderDiskCache::deleteFolderCache()"));
      LUM_FTS_SharedFolderCache::instance()->deleteFolderCache(peer, gone);
    }
  }
  int d = findCachedFolder(peerIndex, incoming.folder);
  std::vector<FTS_Listing> &kept = m_peerCache[size_t(peerIndex)].listings;
  if (d >= 0)
    kept[size_t(d)] = incoming;
  else
    kept.push_back(incoming);
}

void LUM_FTS_CService::deleteFolderAndSubfolderInMemory(unsigned int huid, const LUM_CString &name) {
  int p = findCachedPeer(huid);
  if (p < 0)
    return;
  std::vector<FTS_Listing> &listings = m_peerCache[size_t(p)].listings;
  for (int i = int(listings.size()) - 1; i >= 0; --i) {
    traceCache(__LINE__, _T("deleteFolderAndSubfolderInMemory()"), LUM_CString(_T("Accessing Element At =")) + i);
    if (isFolderOrSubfolder(listings[size_t(i)].folder, name)) {
      traceCache(__LINE__, _T("deleteFolderAndSubfolderInMemory()"), LUM_CString(_T("Removing Element At =")) + i);
      listings.erase(listings.begin() + i);
    }
  }
}

bool LUM_FTS_CService::isSameTime(const SYSTEMTIME &first, const SYSTEMTIME &second) {
  return first.wYear == second.wYear && first.wMonth == second.wMonth && first.wDay == second.wDay &&
         first.wHour == second.wHour && first.wMinute == second.wMinute && first.wSecond == second.wSecond;
}

// Whole path components: the folder itself or one below it ("B" takes "B" and "B\\C", not
// "Backup"); the top folder is no name.
bool LUM_FTS_CService::isFolderOrSubfolder(const LUM_CString &cachedFolder, const LUM_CString &name) {
  const std::u16string folder = bareFolder(FTS_wide(cachedFolder)), wanted = bareFolder(FTS_wide(name));
  if (wanted.empty())
    return false;
  return folder == wanted || folder.rfind(wanted + u'\\', 0) == 0;
}

int LUM_FTS_CService::findIncomingEntry(const LUM_CString &name, const FTS_Listing &listing) {
  std::u16string wanted = FTS_wide(name);
  for (int i = int(listing.entries.size()) - 1; i >= 0; --i)
    if (entryName(listing.entries[size_t(i)]) == wanted)
      return i;
  return -1;
}
