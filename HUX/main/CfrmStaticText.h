// A captioned busy window: a message and a bar that moves on by itself until the owner
// destroys the window.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

class CfrmStaticText : public CDialog {
public:
  enum { IDD = 675, TIMER_ID = 1000, TIMER_PERIOD = 200 };

  // Creates the window at once, modeless, with this parent, caption and message.
  CfrmStaticText(CWnd *parent, const CString &caption, const CString &message);

  CStatic m_cMessage;
  CProgressCtrl m_cProgress;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};
