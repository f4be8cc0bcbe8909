// Turns the progress reports of an instant-network switch into what the desktop user sees: the
// card-control pager, the main window's address warnings and its instant-network button. Also
// acts on the wireless card's events. User-interface thread only; a process-wide singleton.
#pragma once

#include <afx.h>

class CCardControlMgr {
public:
  static CCardControlMgr *getInstance();
  static void release();
  virtual ~CCardControlMgr() = default;

  void onCardControlStatus(UINT status);
  void onWirelessCardAvailability(UINT event);
  // Leaves `text` as it is for values without a text.
  static void getStatusText(UINT status, CString &text);

  bool renewalFailed() const { return m_bRenewalFailed != FALSE; }

private:
  CCardControlMgr() = default;
  void beginOperation(bool entering, const CString &text);
  void report(const CString &text);
  void reportWithLine(const CString &text, UINT line);
  void endOperation(UINT status, const CString &text);

  // Set by a failed renewal on the way out: the failure that follows still completed the switch.
  BOOL m_bRenewalFailed = FALSE;
  static CCardControlMgr *s_pInstance;
};
