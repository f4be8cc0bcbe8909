// The process-wide cache of peers' folder listings on disk: one text file
// "FolderContents.txt" per listed folder, under "Shared Folder Cache" in the application data
// folder, in a tree that mirrors the peer's folders below <peer UID>/Root/. A file is written
// beside its place and renamed over it, so a reader finds the old listing or the new one; a
// file that cannot be read as a listing reads as an empty one. Folder names come from peers:
// one that could leave the cache folder names no cache folder at all.
#pragma once

#include "FTS_Listing.h"
#include "LUM_CString.h"

#include <mutex>

class LUM_FTS_SharedFolderCache {
public:
  // Answer of readFolderCache when the folder has no listing file.
  static constexpr int NOT_CACHED = 123;
  // Answer of getFolderCachePath for a folder name that cannot be a cache folder, or when the
  // cache has no folder of its own.
  static constexpr int BAD_FOLDER = 161;
  // Entries read back from one file, and the largest file read at all.
  static constexpr size_t MAX_ENTRIES = 10000;
  static constexpr long long MAX_FILE_BYTES = 32ll << 20;

  virtual ~LUM_FTS_SharedFolderCache() = default;

  // The one object, made on first use; release() deletes it.
  static LUM_FTS_SharedFolderCache *instance();
  static void release();

  // Makes "Shared Folder Cache" under the application data folder; 0 or the folder's error.
  int initialize();
  const LUM_CString &folder() const { return m_cFolder; }

  // The peer's UID in its text form (all groups zero when the peer is not known).
  void getPeerUid(unsigned int huid, LUM_CString &uid);
  // The cache folder of a peer's folder ("\" or "\A\B"), ending in "/"; with create it is made
  // with its parents. 0, the folder's error, or BAD_FOLDER (path left empty).
  int getFolderCachePath(unsigned int huid, const LUM_CString &folder, LUM_CString &path, bool create);
  // Replaces the folder's listing file; always 0 (a failure leaves the old file).
  int writeFolderCache(unsigned int huid, const FTS_Listing &listing);
  // Appends the entries of the folder's listing file to the listing and sets its folder:
  // NOT_CACHED when there is no file (the listing is left alone), else 0.
  int readFolderCache(unsigned int huid, const LUM_CString &folder, FTS_Listing &listing);
  // Removes the folder's cache folder with everything below it; 0 when there is none.
  int deleteFolderCache(unsigned int huid, const LUM_CString &folder);

private:
  LUM_CString m_cFolder;
  std::recursive_mutex m_lock;
};
