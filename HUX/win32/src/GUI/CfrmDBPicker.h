// The replication windows: the store of the database list the user last chose, and the single
// "Replicate Databases" window in which the user picks databases for a replication.
#pragma once

#include <afxwin.h>

#include <mutex>

#include "CUserInfo.h"
#include "NEB_CDBInfo.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

typedef CList<NEB_CDBInfo, const NEB_CDBInfo &> NEB_CDBInfoList;

// The list lives in "DB List/DBList.txt" below the application data folder.
class CDBListStore {
public:
  // The one store, made on the first call. `error` is 0, or the code of a folder that could not
  // be made (the store exists all the same; saving then fails quietly).
  static CDBListStore *getInstance(int &error);
  static void release();
  // Appends the stored entries to `databases`; the load result (0 when read).
  int getDatabaseList(NEB_CDBInfoList &databases);
  void saveDatabaseList(const NEB_CDBInfoList &databases);
  // The file's full path; empty before the store is made.
  static const CString &filePath();

private:
  std::mutex m_lock;
};

// Copies the entry at `at` into `info` and moves `at` on (null after the last).
void getNextDBInfo(const NEB_CDBInfoList &databases, POSITION &at, NEB_CDBInfo &info);

class CfrmDBPicker : public CWnd {
public:
  // The one picker; `created` tells whether it was made by this call.
  static CfrmDBPicker *getInstance(CUIScheme *scheme, bool &created);
  virtual BOOL create(CAppEngine *engine, CAppPreferences *preferences, CGSI *gsi);
  void addUsers(const CUserInfoList &users);
  void setDatabases(const NEB_CDBInfoList &databases);

protected:
  void PostNcDestroy() override;
};
