// The countdown shown when a replication peer's clock differs from ours: the user cancels the
// replication or lets it go on, and the dialog posts "WM_CLOCKSYNC_CANCEL" or
// "WM_CLOCKSYNC_PROCEED" to the engine window.
#pragma once

#include <afxwin.h>

class NEB_CClockSyncDlg : public CWnd {
public:
  NEB_CClockSyncDlg(HWND engine, WPARAM countdown, void *reserved);
  BOOL Create(UINT templateId, CWnd *parent);

protected:
  void PostNcDestroy() override;

public:
  HWND m_hEngine;

private:
  WPARAM m_countdown;
};
