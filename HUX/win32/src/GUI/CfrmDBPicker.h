// The replication windows: the store of the database list the user last chose, and the single
// "Replicate Databases" window in which the user picks databases for a replication.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"
#include "NEB_CDBInfo.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

typedef CList<NEB_CDBInfo, const NEB_CDBInfo &> NEB_CDBInfoList;

class CDBListStore {
public:
  // Null (and error set) when the store cannot be used.
  static CDBListStore *getInstance(int &error);
  static void release();
  void getDatabaseList(NEB_CDBInfoList &databases);
  void saveDatabaseList(const NEB_CDBInfoList &databases);

private:
  NEB_CDBInfoList m_databases;
};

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
