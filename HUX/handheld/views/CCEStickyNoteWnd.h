// The sticky-note pane: the recipients, a one-line message, the Broadcast switch and Send. It
// calls no service: Send and Close post "WM_MESSAGEDIALOGREPLY" to the frame, which reads the
// recipients and the text from the public members. User-interface thread only.
#pragma once

#include "CEButtonTips.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CLineEdit.h"
#include "NEB_CListCtrl.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCEStickyNoteWnd : public CWnd {
public:
  CCEStickyNoteWnd();
  ~CCEStickyNoteWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Opens for the users, keeping what the pane holds when the frame asked it to, else emptied
  // first.
  void openForUsers(const CDWordArray &users);
  void resetForUsers(const CDWordArray &users);
  // What Send takes: the recipients and the text.
  CDWordArray m_aRecipients;
  CString m_strMessage;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients and text.
  BOOL m_bKeepContents = FALSE;
  BOOL m_bBroadcast = FALSE;
  // The chosen recipients put aside while Broadcast is on.
  CDWordArray m_aSavedRecipients;

  // For tests: the controls.
  NEB_CListCtrl &recipientList() { return m_list; }
  NEB_CLineEdit &messageEdit() { return m_edit; }
  CWnd &sendButton() { return m_btnSend; }
  CWnd &addUsersButton() { return m_btnAddUsers; }
  CWnd &removeButton() { return m_btnRemove; }
  CButton &broadcastBox() { return m_chkBroadcast; }
  // The handles of the listed recipients, in list order.
  CDWordArray listedHandles() const;

  enum { MaxRecipients = 50, MaxMessageLength = 300 };

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void emptyPane();
  void addListed(const CDWordArray &users);
  void fillItem(int index, unsigned int hUser);
  int findRecipient(unsigned int hUser) const;
  bool addRecipient(unsigned int hUser, bool excludeDnd);
  bool qualifies(const LUM_MMS_TUserInfo &info, bool excludeDnd) const;
  void onUserChange(unsigned int hUser);
  void onUserNew(unsigned int hUser);
  void OnClose();
  void OnSend();
  void OnAddUsers();
  void OnRemoveUser();
  void OnBroadcast();
  void setBroadcast(BOOL on);
  void updateSend();
  void updateListButtons();
  void layout();
  void postReply(UINT id);
  void postReplyAlert();

  CWnd *m_pFrame = nullptr;
  NEB_CButton m_btnClose;
  NEB_CListCtrl m_list;
  NEB_CLineEdit m_edit;
  NEB_CButton m_btnAddUsers;
  NEB_CButton m_btnRemove;
  CEButtonTips m_tips;
  CButton m_chkBroadcast;
  NEB_CButton m_btnSend;
  CBrush m_brBody;
  CBrush m_brGrey;
  CString m_strTitle;
  CString m_strLabel;
};
