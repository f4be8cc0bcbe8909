// A caption-less progress window (message line and bar) that its owner creates, drives and
// destroys itself.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

class CfrmProgress : public CDialog {
public:
  enum { IDD = 9021 };

  // Creates the window at once, modeless, with this parent.
  explicit CfrmProgress(CWnd *parent);

  CProgressCtrl m_cProgress;
  CStatic m_cMessage;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  void OnCancel() override;
  DECLARE_MESSAGE_MAP()
};
