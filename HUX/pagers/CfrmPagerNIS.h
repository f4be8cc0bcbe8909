// A conference invitation: on the invited side Accept or Decline with a countdown, on the
// inviting side the invited users' rows with Cancel. The conferencing service behind the
// facade does the rest.
#pragma once

#include "CfrmPagerRequest.h"

class CGSI;

class CfrmPagerNIS : public CfrmPagerRequest {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1, ID_CLOSE = 1, ID_CANCEL = 2 };

  explicit CfrmPagerNIS(CGSI *gsi);
  void updateButtons() override;
  void timeOut() override;
  // The inviter withdrew the invitation (the inviter's user handle).
  void peerCancelled(int user) override;

private:
  bool handleCommand(UINT id) override;

  CGSI *m_pGSI;
};
