// The window shown while the client shuts down (dialog template 1023).
#pragma once

#include <afxwin.h>

class CfrmShutdown : public CWnd {
public:
  CfrmShutdown(const CString &text, const CString &title);
  BOOL Create(UINT templateId, CWnd *parent);

private:
  CString m_strText;
  CString m_strTitle;
};
