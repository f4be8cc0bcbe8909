// The modal question for a new chat's subject.
#pragma once

#include <afxwin.h>

class CfrmSetChatSubject {
public:
  explicit CfrmSetChatSubject(CWnd *parent);
  INT_PTR DoModal();

  CString m_strSubject;
};
