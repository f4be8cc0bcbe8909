// The user list: the main pane of the handheld client. A header band with the local user's name
// and status, and below it the peers, or in group mode the user's groups beside the members of
// the current group. Taps become the current user selection of the UI context; groups are edited
// through the membership service. User-interface thread only.
#pragma once

#include "CEButtonTips.h"
#include "CCEImageButtonEx.h"
#include "LUM_MMS_IService.h"
#include "NEB_CButton.h"
#include "NEB_CListCtrl.h"
#include "afxcoll.h"
#include "afxwin.h"

class CCEUserListWnd : public CWnd {
public:
  CCEUserListWnd();
  ~CCEUserListWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // The filter shown, the disabled marks of the users by the filter and room, the layout.
  void refresh();
  // The local user's name in the header, from the membership service.
  void updateLocalUserCaption();
  // The status commands: clears the old state at the service and sets the new one.
  void setLocalStatus(LUM_MMS_EUserStatus status);
  // Whether a group name is being edited in place (the frame keeps the pane's place while the
  // input panel is up).
  BOOL isEditingName() const { return m_bEditing; }
  // Whether a group command can run now (the frame's menus ask).
  bool isCommandEnabled(UINT id) { return commandEnabled(id); }

  // For tests: the controls and state.
  NEB_CListCtrl &userList() { return m_userList; }
  NEB_CListCtrl &groupList() { return m_groupList; }
  CCEImageButtonEx &filterButton() { return m_btnFilter; }
  BOOL isGroupMode() const { return m_bGroupMode; }
  LUM_MMS_EUserStatus localStatus() const { return m_localStatus; }
  CString currentGroup() const;
  const CString &caption() const { return m_strCaption; }

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  // -- users (CCEUserListWnd_Users.cpp)
  bool handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onUserRecord(LUM_MMS_TUserInfo *record);
  int findUser(unsigned int hUser) const;
  bool isShownEnabled(const LUM_MMS_TUserInfo &info);
  int setUserItem(int index, LUM_MMS_TUserInfo *record);
  void fillUsers();
  void emptyUsers();
  void rebuildSelection(bool post);
  void onSelectionChanged(NEB_CListCtrl &list);
  void deselectOther(NEB_CListCtrl &list);
  void showContextMenu(NEB_CListCtrl &list, POINT screen);
  void updateStatusIcon();
  void recomputeNames();

  // -- groups (CCEUserListWnd_Groups.cpp)
  void fillGroups();
  void showGroup(const CString &name);
  void fillMembers();
  void createGroup();
  void startRename();
  LRESULT onEndLabelEdit(const NEB_NMLCLABELEDIT &edit);
  void onLabelEditClosed();
  void deleteGroup(const CString &name);
  void addUsers();
  void removeUsers();
  void toggleGroupMode();
  void applyGroupPreferences();
  int currentGroupIndex() const;
  int selectedGroupCount() const;
  bool groupNameListed(const CString &name) const;

  // -- layout and the header (CCEUserListWnd.cpp)
  // The item after `after` (-1: the first) in the order of the list's item ids. An id stays
  // with its item for the item's life, so a deleted item leaves a gap: the ids of a list are
  // not 0 to its count.
  static int nextItem(const NEB_CListCtrl &list, int after);
  void createControls();
  void layout();
  bool commandEnabled(UINT id);
  void popupUnder(CWnd &button, HMENU menu, UINT alignment);
  void sendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void postToParent(UINT message, WPARAM wParam, LPARAM lParam);

  NEB_CButton m_btnStatus;
  CEButtonTips m_tips;
  NEB_CButton m_btnGroupMode;
  CCEImageButtonEx m_btnFilter;
  NEB_CListCtrl m_groupList;
  NEB_CListCtrl m_userList;
  CString m_strNoGroups;
  CString m_strNoUsers;
  CString m_strCaption;
  CBrush m_brGrey;
  CBitmap m_bmpPattern;
  CBrush m_brPattern;
  RECT m_rcHeader{};
  RECT m_rcCaption{};
  BOOL m_bGroupMode = FALSE;
  BOOL m_bDeselecting = FALSE;
  BOOL m_bEditing = FALSE;
  LUM_MMS_EUserStatus m_localStatus = LUM_MMS_EUserStatus_ONLINE;
  LUM_MMS_IService *m_pMMS = nullptr; // the frame's
};
