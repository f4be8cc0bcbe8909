// The countdown shown when a replication peer's clock differs from ours: the user cancels the
// replication or lets it go on, and the dialog posts "WM_CLOCKSYNC_CANCEL" or
// "WM_CLOCKSYNC_PROCEED" to the engine window. It has no owner and deletes itself once its
// window is gone.
#pragma once

#include <afxwin.h>

#include "NEB_CTextFormat.h"

class NEB_CClockSyncDlg : public CDialog {
public:
  enum { IDD = 645, TIMER_ID = 1, TIMER_PERIOD = 1000 };
  enum { IDC_EXPLANATION = 2391, IDC_COUNTDOWN = 2392 };

  // `countdown` is the wait in seconds; the dialog never has a parent.
  NEB_CClockSyncDlg(HWND engine, WPARAM countdown, CWnd *parent);
  // Made from the template without an owner, whatever `parent` is.
  BOOL Create(UINT templateId, CWnd *parent);
  int remaining() const { return m_nWait; }
  bool counting() const { return m_bTimer; }
  CString countdownText() const;

  HWND m_hEngine;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void stopTimer();
  void answer(UINT message);
  CRect areaOf(int id) const;

  int m_nWait;
  UINT m_uCancel;
  UINT m_uProceed;
  bool m_bTimer = false;
  CFont m_font;
  NEB_CTextFormat m_explanation;
  NEB_CTextFormat m_countdown;
};
