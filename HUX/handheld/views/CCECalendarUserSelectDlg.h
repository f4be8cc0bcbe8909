// The calendar pane's first page: the users whose calendars are compared (ten at most), with Add
// Users and Remove. It tells the pane of every user added or removed, and marks the users who
// have not yet answered the running free/busy request. User-interface thread only.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CListCtrl.h"
#include "afxcoll.h"
#include "afxwin.h"

class CCECalendarUserSelectDlg : public CDialog {
public:
  static constexpr int kMaxUsers = 10;
  enum { PendingSet = 1, PendingCleared = 2 };

  CCECalendarUserSelectDlg();
  ~CCECalendarUserSelectDlg() override;

  // Made hidden, as a child of the calendar pane with the given control id.
  BOOL create(CWnd *pane, UINT id);

  // The list becomes these users, in this order (the limit is the chooser's, not this call's).
  void setUsers(const CDWordArray &handles);
  void getUsers(CDWordArray &handles) const;
  void setPending(unsigned int hUser, int state);
  // Removes the user if listed and tells the pane.
  void removeUser(unsigned int hUser);

  // For tests: the list, and whether the user carries the pending mark.
  NEB_CListCtrl &userList() { return m_list; }
  bool isPending(unsigned int hUser) const;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void createControls();
  void layout();
  void paint();
  void eraseBackground(HDC dc);
  void addUsers();
  void removeSelected();
  void onUserInfoChange(unsigned int hUser);
  int findUser(unsigned int hUser) const;
  int listedCount() const { return m_list.getItemCount(); }
  void addItem(unsigned int hUser);
  void showUser(int index, unsigned int hUser, bool pending);
  void deleteUserItem(int index);
  void updateButtons();
  CWnd *pane() const { return GetParent(); }

  CString m_strPrompt;
  CString m_strPending;
  NEB_CListCtrl m_list;
  NEB_CButton m_btnAdd;
  NEB_CButton m_btnRemove;
};
