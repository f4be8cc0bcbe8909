// A peer's calendar meeting request: Accept or Decline, without a countdown. Accepting also
// puts the meeting into the local user's open calendar.
#pragma once

#include "CfrmPager.h"

class CGSI;

class CfrmPagerPDS : public CfrmPager {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1 };

  // `status`: the meeting's free/busy status, handed to the calendar on Accept.
  CfrmPagerPDS(CGSI *gsi, const SYSTEMTIME &start, const SYSTEMTIME &end, UINT request, int status = 2);
  void updateButtons() override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  CGSI *m_pGSI;
  SYSTEMTIME m_start;
  SYSTEMTIME m_end;
  UINT m_uRequest;
  int m_nStatus;
};
