// CfrmProgress: a window the owner uses through its two controls.
#include "CfrmProgress.h"

#include <commctrl.h>

BEGIN_MESSAGE_MAP(CfrmProgress, CDialog)
END_MESSAGE_MAP()

CfrmProgress::CfrmProgress(CWnd *parent) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls); // the bar's class
  Create(IDD, parent);
}

void CfrmProgress::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 2299, m_cProgress);
  DDX_Control(dx, 2281, m_cMessage);
}

void CfrmProgress::OnOK() { CDialog::OnOK(); }
void CfrmProgress::OnCancel() { CDialog::OnCancel(); }
