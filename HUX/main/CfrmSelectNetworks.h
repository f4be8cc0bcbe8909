// "Share Internet Connection": a public network and the private network to share it with.
#pragma once

#include <afxwin.h>

// A modal picker that owns copies of the names offered and of the two names chosen. Callers
// construct it, run DoModal and read the results after IDOK; before that they are empty strings.
class CfrmSelectNetworks : public CDialog {
public:
  CfrmSelectNetworks(CWnd *parent, const CList<CString, LPCTSTR> &publicNetworks,
                     const CList<CString, LPCTSTR> &privateNetworks);
  INT_PTR DoModal() override;
  void getPrivateNetwork(CString &name) const { name = m_strPrivateNetwork; }
  void getPublicNetwork(CString &name) const { name = m_strPublicNetwork; }
  CString m_strPrivateNetwork, m_strPublicNetwork;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

private:
  // Attached to their windows during data exchange, so they can't be filled before OnInitDialog.
  CComboBox m_publicList, m_privateList;
  CStringList m_publicNames, m_privateNames;
  int m_nPublic = 0, m_nPrivate = 0;
};
