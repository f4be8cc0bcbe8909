// The File Transfer window: the files the local user sends to a list of users.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;

class CfrmFTS : public CWnd {
public:
  CfrmFTS(CUIScheme *scheme, const CString *documents);
  virtual BOOL create(CAppEngine *engine);
  void addUsers(const CUserInfoList &users);
  // Adds the local user's vCard file to the list.
  void addFiles();

protected:
  void PostNcDestroy() override;

private:
  CAppEngine *m_pEngine = nullptr;
};
