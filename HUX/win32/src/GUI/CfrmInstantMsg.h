// The Sticky Note window: the note the local user writes to one or more users.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;

class CfrmInstantMsg : public CWnd {
public:
  CfrmInstantMsg(CWnd *mainWindow, CUIScheme *scheme);
  virtual BOOL create(CAppEngine *engine);
  void addUsers(const CUserInfoList &users);

  CString m_strText;
  int m_nNumber = -2;

protected:
  void PostNcDestroy() override;
};
