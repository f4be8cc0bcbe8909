// Adds a peer by hand: four address bytes and a display name of at most 15 characters.
#pragma once

#include <afxwin.h>

class CAddIpDlg : public CDialog {
public:
  enum { IDD = 131 };
  static const int kMaxNameLength = 15;

  explicit CAddIpDlg(CWnd *parent = nullptr);

  bool m_accepted;
  CString m_displayName;
  // Built on OK: the four bytes in decimal joined by ".".
  CString m_address;
  BYTE m_bytes[4];

protected:
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  void OnCancel() override;
};
