// The most-recently-used list of network names, kept in "Networks/NetworkStore.mbr" below the
// application data folder: at most 10 names, most recent first, compared without regard to
// letter case. The file is rewritten whole after every change.
//
// One store per process; every operation holds the store's own lock.
#pragma once

#include "LUM_CString.h"

#include <mutex>
#include <vector>

class MMS_CNetworkStore {
public:
  static const int MAX_NETWORKS = 10;
  static const int MAX_NAME_LENGTH = 24; // characters

  enum {
    ERR_NAME_TOO_LONG = 6,
    ERR_ENTRY_NO_VALUE = 1261, // a stored entry without its name
    ERR_NAME_PRESENT = 1262,   // the new name of a rename is already listed
    ERR_NAME_ABSENT = 1263
  };

  static MMS_CNetworkStore *getInstance();
  static void shutdown();

  // Makes the folder when missing and loads the file when present.
  int initialize();
  // Puts the name first (once), keeps the 10 most recent and saves.
  int addName(const LUM_CString &name);
  int removeName(const LUM_CString &name);
  // Replaces the old name in place; the new name obeys the same length limit.
  int renameName(const LUM_CString &oldName, const LUM_CString &newName);
  int findName(const LUM_CString &name);
  void getNames(std::vector<LUM_CString> &names);
  void getFileName(LUM_CString &path);

  // Characters of a name as the interface counts them (UTF-16 units).
  static int nameLength(const LUM_CString &name);

private:
  MMS_CNetworkStore() = default;
  int load();
  int save();
  int indexOf(const LUM_CString &name) const;

  std::recursive_mutex m_lock;
  std::vector<LUM_CString> m_names;
  LUM_CString m_cPath;
};
