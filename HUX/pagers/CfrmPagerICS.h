// The pager of one request to share a peer's internet connection: on the sharing side Accept
// or Decline with a countdown; on the requesting side the attempt with a slowly advancing bar
// and, at the end, a summary of the sharing status.
#pragma once

#include "CfrmPagerRequest.h"

class CGSI;

class CfrmPagerICS : public CfrmPagerRequest {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1, ID_CANCEL = 1, ID_CLOSE = 1 };
  enum { TIMER_RETRY = 4911 };

  explicit CfrmPagerICS(CGSI *gsi) : CfrmPagerRequest(gsi), m_pGSI(gsi) {}

  // The attempt runs: the bar advances, and the attempt cannot be cancelled meanwhile.
  void startConnecting();
  void startRetryTimer();
  int getTickCount() const { return m_nTicks; }

  void updateButtons() override;
  void timeOut() override;
  void peerCancelled(int id) override;
  void completed() override;
  void permissionRefused(int id) override;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool handleCommand(UINT id) override;
  void stopRetryTimer();
  void retryTick();

  CGSI *m_pGSI;
  UINT_PTR m_uRetryTimer = 0;
  int m_nTicks = 0;
};
