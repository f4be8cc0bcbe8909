// The first-run dialog: the user's name, e-mail address and phone number.
#pragma once

#include <afxwin.h>

class CAppEngine;

class CfrmFirstTime {
public:
  CfrmFirstTime(CWnd *parent, const CString &title, const CString &friendlyName, const CString &email,
                const CString &phone, CAppEngine *engine);
  INT_PTR DoModal();

  CString m_strFriendlyName;
  CString m_strEmail;
  CString m_strPhone;

private:
  CString m_strTitle;
};
