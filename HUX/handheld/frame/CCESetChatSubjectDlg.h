// The dialog that asks for a new chat's subject before the chat starts.
#pragma once

#include "afxwin.h"

class CCESetChatSubjectDlg {
public:
  explicit CCESetChatSubjectDlg(CWnd *parent);
  // IDOK with the subject typed, IDCANCEL (2) when the chat should not start.
  INT_PTR DoModal();
  CString m_strSubject;

private:
  CWnd *m_pParent;
};
