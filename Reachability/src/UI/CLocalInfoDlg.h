// Shows this device's system information text.
#pragma once

#include <afxwin.h>

class CLocalInfoDlg : public CDialog {
public:
  enum { IDD = 130 };
  explicit CLocalInfoDlg(CWnd *parent = nullptr) : CDialog(IDD, parent) {}

  CString m_text;

protected:
  void DoDataExchange(CDataExchange *dx) override;
};
