// The user picker: a modal list of candidate users restricted by a capability mask.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;

class CfrmUserSelect {
public:
  CfrmUserSelect(CWnd *parent, CAppEngine *engine, CUIScheme *scheme, int a, int b, int c);
  void setUsers(const CUserInfoList &candidates);
  void setPreselectedUsers(const CUserInfoList &users);
  void setCapabilityFilter(int mask);
  void setTexts(const CString &caption, const CString &prompt);
  INT_PTR DoModal(); // IDOK when users were chosen
  void getSelectedUsers(CUserInfoList &users);

private:
  CAppEngine *m_pEngine;
  int m_nOptions[3];
  int m_nFilter = 0;
  int m_nCandidates = 0;
  CString m_strCaption, m_strPrompt;
  CUserInfoList m_selected;
};
