// The send-files pane: the recipients, the files and a short message of a transfer. It starts
// no transfer itself: Send and Close post "WM_FILEDIALOGREPLY" to the frame, which reads the
// public members. Only the own vCard's path is asked of the membership service. User-interface
// thread only.
#pragma once

#include "CEButtonTips.h"
#include "LUM_MMS_IService.h"
#include "NEB_CButton.h"
#include "NEB_CLineEdit.h"
#include "NEB_CListCtrl.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCESendFilesWnd : public CWnd {
public:
  CCESendFilesWnd();
  ~CCESendFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Opens for the users (the first ones up to the limit), emptied first unless the frame asked
  // to keep the contents.
  void openForUsers(const CDWordArray &users);
  // Opens as openForUsers does, with the own vCard as the one file and its message.
  void sendVCard(const CDWordArray &users);
  // What Send takes.
  CDWordArray m_aRecipients;
  CStringArray m_aFiles;
  CString m_strMessage;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;

  // For tests: the controls, and the listed handles and paths in list order.
  NEB_CListCtrl &recipientList() { return m_users; }
  NEB_CListCtrl &fileList() { return m_files; }
  NEB_CLineEdit &messageEdit() { return m_edit; }
  CWnd &sendButton() { return m_btnSend; }
  CWnd &closeButton() { return m_btnClose; }
  CWnd &addUsersButton() { return m_btnAddUsers; }
  CWnd &addFilesButton() { return m_btnAddFiles; }
  CWnd &removeUserButton() { return m_btnRemoveUser; }
  CWnd &removeFileButton() { return m_btnRemoveFile; }
  CDWordArray listedHandles() const;
  CStringArray *listedPaths(CStringArray &out) const;

  enum { MaxMessageLength = 300 };

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void emptyPane(const CDWordArray &users);
  void fillItem(int index, unsigned int hUser);
  int findRecipient(unsigned int hUser) const;
  void onUserChange(unsigned int hUser, LPARAM mask);
  void addVCard();
  void OnClose();
  void OnSend();
  void OnAddUsers();
  void OnAddFiles();
  void OnRemoveUser();
  void OnRemoveFile();
  void onSelectionChange(UINT listId);
  void updateButtons();
  void layout();
  void postToFrame(UINT message, WPARAM wParam);

  CWnd *m_pFrame = nullptr;
  LUM_MMS_IService *m_pMMS = nullptr;
  NEB_CButton m_btnClose;
  NEB_CButton m_btnAddUsers;
  NEB_CButton m_btnRemoveUser;
  NEB_CButton m_btnAddFiles;
  NEB_CButton m_btnRemoveFile;
  CEButtonTips m_tips;
  NEB_CListCtrl m_users;
  NEB_CListCtrl m_files;
  NEB_CLineEdit m_edit;
  NEB_CButton m_btnSend;
  CBrush m_brBody;
  CBrush m_brHeader;
  CString m_strTitle;
  CString m_strLabel;
};
