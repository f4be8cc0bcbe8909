// "Generate Security Certificate": the user name and device name of a new certificate.
#pragma once

#include <afxwin.h>

class CUIScheme;

class CfrmNewCertificateDlg {
public:
  CfrmNewCertificateDlg(int mode, CUIScheme *scheme, CWnd *parent);
  INT_PTR DoModal();

  CString m_strUserName;
  CString m_strDeviceName; // can be preset before DoModal

private:
  int m_nMode;
};
