// The access list the sharing pages of the options sheet share: the users and groups that may
// use a shared resource, shown by display name with the engine's icons, with Add and Remove.
// Entries the list cannot show (users the engine does not know now) are kept aside and written
// back where they were unless their user is taken out of the lists meanwhile, and a list that
// could not be read is never written.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

#include <vector>

class CAppEngine;
class CUIScheme;
class NEB_CListCtrl;
struct LUM_MMS_TUserInfo;

namespace options {

class CAccessList {
public:
  CAccessList(CAppEngine *engine, CUIScheme *scheme);
  ~CAccessList();
  CAccessList(const CAccessList &) = delete;
  CAccessList &operator=(const CAccessList &) = delete;

  // At WM_CREATE: the list control as a child of the page (1 x 1 until placed).
  bool create(CWnd *page, UINT id);
  // Inside the group box, between the last radio button and the Add button.
  void place(int groupBox, int lastRadio, int addButton);
  // The stored list as read; `readOk` false: the list and its buttons stay disabled for good.
  void load(const CUserInfoList &stored, bool readOk);
  // Enables the list, Add and Remove (Remove only with a selection) when `on`.
  void enable(bool on, int addButton, int removeButton);
  void updateRemove(int removeButton);
  // The picker over the present entries; adds what it returns.
  void addUsers(CWnd *parent);
  void removeSelected();
  bool updateUser(LUM_MMS_TUserInfo *record, const CString &name);
  bool removeUser(int user);

  bool readOk() const { return m_readOk; }
  bool empty() const;
  // The entries to store, in list order with the hidden ones in their places.
  CUserInfoList entries() const;
  // The entries to store over the list as it is stored now (read again just before writing):
  // what was taken out or put in elsewhere since the page read it stays so, and the page's own
  // additions and removals are made on top. The same as entries() when nothing changed.
  CUserInfoList entriesOver(const CUserInfoList &storedNow) const;
  NEB_CListCtrl *list() const { return m_pList; }

private:
  bool addEntry(const CUserInfo &user);
  CUserInfo entryAt(int row) const;

  CAppEngine *m_pEngine;
  CUIScheme *m_pScheme;
  CWnd *m_pPage = nullptr;
  NEB_CListCtrl *m_pList = nullptr;
  std::vector<CUserInfo> m_stored;
  std::vector<bool> m_hidden;
  // hidden entries of users taken out of the lists since
  std::vector<bool> m_dropped;
  bool m_readOk = true;
};

} // namespace options
