// The user chooser: the full-screen dialog in which a feature window picks peers, each caller
// with its own exclusion rules (excluded users stay listed, greyed). Every open chooser follows
// the peers' changes while it is shown. User-interface thread only.
#pragma once

#include "CCEImageButtonEx.h"
#include "CCEUserSelection.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CListCtrl.h"
#include "afxcoll.h"

#include <vector>

class CCEUserChooserDlg : public NEB_CHandheldDialog {
public:
  explicit CCEUserChooserDlg(CWnd *parent);
  CCEUserChooserDlg(LUM_MMS_IResourceMgr *resourceMgr, CWnd *parent);
  ~CCEUserChooserDlg() override;

  void setPrompt(const CString &prompt);
  // 1: several users may be chosen; 0: one.
  void setMode(int multiple);
  void setExcludedStatuses(const LUM_MMS_EUserStatus *statuses, int count);
  void setExcludedUsers(const CDWordArray &handles);
  void clearExcludedUsers();
  // Only the group's members are offered (offline ones too); the room box is then hidden.
  void setGroupRestriction(const CString &group);
  void hideRoomCheckBox() { m_bHideRoomBox = TRUE; }
  void showRoomCheckBox() { m_bHideRoomBox = FALSE; }
  void setNeedFolderSharing(BOOL need);
  void setNeedPrinterSharing(BOOL need);
  void setNeedCalendarSharing(BOOL need);
  void setNeedWebPageSharing(BOOL need);
  void setExcludeUnauthenticated(BOOL exclude);
  void setOnlyUnauthenticated(BOOL only);
  void setExcludeUntrusted(BOOL exclude);
  BOOL isExcludeUnauthenticated() const { return m_bExcludeUnauthenticated; }
  BOOL isOnlyUnauthenticated() const { return m_bOnlyUnauthenticated; }

  // The chosen users (handle and status), after DoModal.
  void getSelection(CCEUserSelection &selection) const;

  // What the frame tells every open chooser.
  static void notifyAllUserNew(unsigned int hUser);
  static void notifyAllUserChange(unsigned int hUser);
  static void notifyAllRefresh();

  // For tests: the list and the number of choosers that exist.
  NEB_CListCtrl &userList() { return m_list; }
  static size_t openCount();

protected:
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
  DECLARE_MESSAGE_MAP()

private:
  struct Item {
    LUM_MMS_TUserInfo info;
  };
  void construct(CWnd *parent);
  void fillUsers();
  void addUser(unsigned int hUser);
  void changeUser(unsigned int hUser);
  void refresh();
  void refreshItem(int index);
  bool isExcluded(const LUM_MMS_TUserInfo &info);
  UINT exclusionReason(const LUM_MMS_TUserInfo &info);
  CString whyNotChoosable(int index);
  int findUser(unsigned int hUser) const;
  void layout();
  void updateOk();
  void createControls();
  void freeItems();

  CBrush m_brGrey;
  CBrush m_brPattern;
  CBitmap m_bmpPattern;
  CString m_strPrompt;
  CString m_strOk;
  NEB_CButton m_btnOk;
  NEB_CButton m_btnClose;
  CCEImageButtonEx m_btnFilter;
  NEB_CListCtrl m_list;
  CButton m_roomBox;
  CString m_strGroup;
  CDWordArray m_groupMembers;
  std::vector<LUM_MMS_EUserStatus> m_excludedStatuses;
  CDWordArray m_excludedUsers;
  // The records the list items point at, one heap block each, in the list's order of filling.
  std::vector<Item *> m_items;
  // The items chosen when OK was tapped (the list is gone after DoModal).
  std::vector<unsigned int> m_chosen;
  BOOL m_bNeedFolderSharing = FALSE;
  BOOL m_bNeedPrinterSharing = FALSE;
  BOOL m_bOnlyUnauthenticated = FALSE;
  BOOL m_bExcludeUnauthenticated = FALSE;
  BOOL m_bNeedCalendarSharing = FALSE;
  BOOL m_bExcludeUntrusted = FALSE;
  BOOL m_bMultiple = FALSE;
  BOOL m_bRoomBoxChecked = TRUE;
  BOOL m_bHideRoomBox = FALSE;
  BOOL m_bNeedWebPageSharing = FALSE;
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr;
};
