// "Local IP Addresses": this computer's addresses as the middleware sees them, sorted as text.
#pragma once

#include <afxwin.h>

class frmDisplayIPAddresses : public CDialog {
public:
  enum { IDD = 629 };

  explicit frmDisplayIPAddresses(CWnd *parent);
  INT_PTR DoModal() override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

private:
  CListBox m_cAddresses;
};
