// CfrmStaticText: the bar goes on by 5 every 200 ms and starts again after 100.
#include "CfrmStaticText.h"

#include <commctrl.h>

// Shows a message and a bar moved by a timer, not by real progress. The constructor creates the
// window and OnInitDialog() starts the timer.
BEGIN_MESSAGE_MAP(CfrmStaticText, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CfrmStaticText::CfrmStaticText(CWnd *parent, const CString &caption, const CString &message) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls); // the bar's class
  // Without a window the controls were never attached, so their setup is skipped.
  if (!Create(IDD, parent))
    return;
  SetWindowText(caption);
  m_cMessage.SetWindowText(message);
  m_cProgress.SetRange32(0, 100);
  m_cProgress.SetPos(0);
}

void CfrmStaticText::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 2379, m_cMessage);
  DDX_Control(dx, 2380, m_cProgress);
}

BOOL CfrmStaticText::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  SetTimer(TIMER_ID, TIMER_PERIOD, nullptr);
  return TRUE;
}

void CfrmStaticText::OnTimer(UINT_PTR id) {
  int position = m_cProgress.GetPos() + 5;
  // After 100 the next step would be 105, so the bar returns to 0: 21 positions, or 4.2 seconds a
  // round.
  if (position > 100)
    position = 0;
  m_cProgress.SetPos(position);
  CDialog::OnTimer(id);
}
