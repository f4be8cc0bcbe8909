// "Select Private Network": the private network to share the connection with.
#pragma once

#include <afxwin.h>

class CfrmSelectPrivateNetwork : public CDialog {
public:
  CfrmSelectPrivateNetwork(CWnd *parent, const CList<CString, LPCTSTR> &privateNetworks);
  INT_PTR DoModal() override;
  CString getSelectedNetwork() const { return m_strNetwork; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

private:
  CComboBox m_list;
  CStringList m_names;
  int m_nPrivate = 0;
  CString m_strNetwork;
};
