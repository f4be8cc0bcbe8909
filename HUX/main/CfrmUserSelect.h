// The user picker: a modal list of candidate users restricted by a capability mask. While it
// runs it follows presence: users who go offline leave the list, arrivals that pass the mask
// join it; users outside the room and unauthenticated peers can stay listed but hidden.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;
class NEB_CListCtrl;
class NEB_CFilterToolbar;

class CfrmUserSelect : public CDialog {
public:
  // The flags: the filter bar, the room restriction (the check box), ignoring presence
  // updates, and several users chosen at once.
  CfrmUserSelect(CWnd *parent, CAppEngine *engine, CUIScheme *scheme, int filterBar, int roomRestriction,
                 int ignoreUpdates, int multipleSelection);
  ~CfrmUserSelect() override;
  void setUsers(const CUserInfoList &candidates);
  void setPreselectedUsers(const CUserInfoList &users);
  void setCapabilityFilter(int mask);
  void setCaption(const CString &caption) { m_strCaption = caption; }
  void setPrompt(const CString &prompt) { m_strPrompt = prompt; }
  void setTexts(const CString &caption, const CString &prompt) {
    setCaption(caption);
    setPrompt(prompt);
  }
  INT_PTR DoModal() override; // IDOK when users were chosen
  void getSelectedUsers(CUserInfoList &users);

  NEB_CListCtrl *list() const { return m_pList; }
  NEB_CFilterToolbar *filterBar() const { return m_pFilterBar; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnListDblClk(NMHDR *header, LRESULT *result);
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnRoomCheck();
  DECLARE_MESSAGE_MAP()

private:
  bool forceRoom() const;
  bool unauthenticatedHidden() const;
  void layout();
  void fitPrompt();
  void addOffered();
  void refreshHidden();
  LRESULT onUserUpdate(WPARAM wParam);
  LRESULT onShowFilterMenu(WPARAM wParam);
  void appendItem(int index, CUserInfoList &to) const;

  CButton m_check, m_cancel, m_ok;
  CStatic m_prompt;
  int m_nRoomCheck = 1;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  BYTE m_bFilterBar = 0;
  BYTE m_bRoomRestriction = 0;
  BYTE m_bIgnoreUpdates = 0;
  BYTE m_bMultipleSelection = 0;
  NEB_CListCtrl *m_pList = nullptr;
  CUserInfoList m_excluded;
  CUserInfoList m_offered;
  CString m_strCaption, m_strPrompt;
  int m_nCapabilities = 0;
  NEB_CFilterToolbar *m_pFilterBar = nullptr;
  UINT m_uFilterUpdate = 0, m_uShowFilterMenu = 0, m_uUserUpdate = 0;
};
