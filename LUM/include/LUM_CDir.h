// Operations on the file system outside one open file: existence tests, folder trees,
// rename, copy, move, secure removal (wiping), listings by wildcard pattern, attributes.
// Paths are native paths with '/' between their parts.
#pragma once

#include "LUM_CObject.h"
#include "LUM_CString.h"
#include "win32_types.h"

// One entry of a listing, or the attributes of one file.
struct LUM_SDirFileAttributes {
  LUM_CString m_name;
  bool m_bArchive = false;
  bool m_bReadOnly = false;
  bool m_bHidden = false;
  bool m_bSystem = false;
  bool m_bDirectory = false;
  bool m_bIsFile = false;
  DWORD m_size = 0; // 0xFFFFFFFF for files of 4 GB and more
  SYSTEMTIME m_creationTime = {};
  SYSTEMTIME m_lastAccessTime = {};
  SYSTEMTIME m_lastWriteTime = {};
};

class LUM_CDir : public LUM_CObject {
public:
  LUM_CDir();
  // A copy never shares an open listing: it starts without one.
  LUM_CDir(const LUM_CDir &other);
  LUM_CDir &operator=(const LUM_CDir &other);
  virtual ~LUM_CDir();

  static int testFileExists(const LUM_CString &path);
  static int testPathExists(const LUM_CString &path);
  static int makeDir(const LUM_CString &path);
  static int removeFile(const LUM_CString &path);
  static int removeDir(const LUM_CString &path, bool recursive);
  static int rename(const LUM_CString &oldPath, const LUM_CString &newPath);
  // Puts the file at source in target's place in one step, its bytes on disk first: a reader
  // or a crash finds the old file or the new one, never a part of it.
  static int replaceFile(const LUM_CString &source, const LUM_CString &target);
  static int copy(const LUM_CString &source, const LUM_CString &target);
  static int copy(const LUM_CString &source, const LUM_CString &target, int failIfExists);
  static int moveFile(const LUM_CString &source, const LUM_CString &target, bool replace, bool secure);
  static int wipeFile(const LUM_CString &path);
  static int wipeDir(const LUM_CString &path);
  static void setWipeFileEnabled(bool enabled);
  static int getAttributes(const LUM_CString &path, LUM_SDirFileAttributes &attributes);
  static int setFileAttributes(const LUM_CString &path, const LUM_SDirFileAttributes &attributes);
#ifndef MARVANE_HANDHELD
  static int getCurrentDirectory(LUM_CString &path);
  int setCurrentDir(const LUM_CString &path);
#endif

  int findFirst(const LUM_CString &pattern, LUM_SDirFileAttributes &attributes, bool &found);
  int findNext(LUM_SDirFileAttributes &attributes, bool &found);
  int findClose();

  static bool m_bWipeFileEnabled;

private:
  struct FindState;
  FindState *m_pFind; // the open listing, null while none is open
};
