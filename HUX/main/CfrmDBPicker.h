// The replication windows: the store of the database list the user last chose, and the single
// "Replicate Databases" window in which the user picks databases for a replication.
#pragma once

#include <afxdisp.h>
#include <afxwin.h>

#include <mutex>

#include "CUserInfo.h"
#include "NEB_CDBInfo.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;
class NEB_CListCtrl;
struct LUM_MMS_TUserInfo;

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

// The modeless, resizable "Replicate Databases" window: the users to replicate with, up to 15
// databases, the replication settings and compression. At most one exists; it deletes itself
// once its window is gone.
class CfrmDBPicker : public CDialog {
public:
  enum { IDD = 643, MAX_DATABASES = 15 };
  enum { ID_ADD_USER = 2371, ID_REMOVE_USER = 2372, ID_DATABASES = 2373, ID_ADD_DATABASE = 2374,
         ID_REMOVE_DATABASE = 2375, ID_CHANGE_SETTINGS = 2376, ID_COMPRESSION = 2377, ID_USERS = 2378 };
  // What adding one database gave.
  enum EAdded { ADDED = 0, DUPLICATE = 1, LIST_FULL = 2, REFUSED = 3, SKIPPED = 4 };

  // The one picker; `created` tells whether it was made by this call (its window not yet).
  static CfrmDBPicker *getInstance(CUIScheme *scheme, bool &created);
  // The picker while it exists (null otherwise).
  static CfrmDBPicker *current();
  virtual BOOL create(CAppEngine *engine, CAppPreferences *preferences, CGSI *gsi);
  void addUsers(const CUserInfoList &users);
  void setDatabases(const NEB_CDBInfoList &databases);

  // Adds one file chosen or dropped by the user, as "Add Database" does.
  EAdded addDatabaseFile(const CString &path);
  // The rows in display order.
  void getDatabases(NEB_CDBInfoList &databases) const;
  void getUsers(CUserInfoList &users) const;
  bool isChanged() const { return m_bChanged || m_bCompressionToggled; }
  const COleDateTime &since() const { return m_since; }
  int mode() const { return m_nMode; }
  const CString &sinceText() const { return m_strSince; }
  const CString &modeText() const { return m_strMode; }
  NEB_CListCtrl *userList() const { return m_pUsers; }
  // The database list's sort: column (-1 none, 0 title, 1 path) and direction.
  int sortColumn() const { return m_nSortColumn; }
  bool sortAscending() const { return m_bAscending; }

protected:
  explicit CfrmDBPicker(CUIScheme *scheme);
  ~CfrmDBPicker() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  void onDropFiles(WPARAM drop);
  afx_msg void OnAddUser();
  afx_msg void OnRemoveUser();
  afx_msg void OnAddDatabase();
  afx_msg void OnRemoveDatabase();
  afx_msg void OnChangeSettings();
  afx_msg void OnCompression();
  afx_msg void OnHelp();
  afx_msg void OnColumnClick(NMHDR *header, LRESULT *result);
  afx_msg void OnDatabaseChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnDatabaseKey(NMHDR *header, LRESULT *result);
  afx_msg void OnUsersChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnUsersKey(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  struct Row;
  bool addUser(const CUserInfo &user);
  EAdded addDatabase(const NEB_CDBInfo &database);
  // Handles the result of one added file; false when the limit stops the rest.
  bool takeAddedFile(EAdded result);
  void onUserUpdate(const LUM_MMS_TUserInfo *record);
  void buildSummaries();
  void layout();
  void updateButtons();
  void sort();
  void save();
  static int compareRows(LPARAM a, LPARAM b, LPARAM picker);

  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine = nullptr;
  CAppPreferences *m_pPreferences = nullptr;
  CGSI *m_pGSI = nullptr;
  NEB_CListCtrl *m_pUsers = nullptr;
  COleDateTime m_since;
  int m_nMode = 0;
  CString m_strSince, m_strMode;
  int m_nSortColumn = -1;
  bool m_bAscending = true;
  bool m_bNextAscending = true;
  bool m_bChanged = false;
  bool m_bCompressionToggled = false;
  bool m_bLaidOut = false;
  UINT m_uUserUpdate = 0;
};
