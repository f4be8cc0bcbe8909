// "Add Remote Device": the address of a peer that discovery cannot reach. After IDOK the
// caller reads m_strAddress (any non-empty text; the membership service interprets it).
#pragma once

#include <afxwin.h>

class frmRemoteAddUser : public CDialog {
public:
  enum { IDD = 625 };

  explicit frmRemoteAddUser(CWnd *parent);
  INT_PTR DoModal() override;

  CString m_strAddress;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()
};
