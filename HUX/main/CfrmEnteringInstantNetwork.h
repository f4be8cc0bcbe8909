// The question before the main window enters an instant network: which of the saved networks.
// DoModal answers IDYES or IDNO; after IDYES the chosen network's handle is in getNetwork.
#pragma once

#include <afxwin.h>

class CUIScheme;

class CfrmEnteringInstantNetwork : public CDialog {
public:
  enum { IDD = 132 };

  CfrmEnteringInstantNetwork(CUIScheme *scheme, CWnd *parent);
  int getNetwork() const { return m_nNetwork; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  DECLARE_MESSAGE_MAP()

private:
  void fillNetworks();
  void selectLastNetwork();

  CComboBox m_cNetworks;
  CStatic m_cMessage;
  CUIScheme *m_pScheme;
  int m_nNetwork = -1;
};
