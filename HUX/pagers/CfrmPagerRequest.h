// Base of the pagers of a request one peer puts to another (replication, conferencing,
// connection sharing): the request's buttons by state and the click handling they share.
#pragma once

#include "CfrmPager.h"

class CfrmPagerButtonList;

class CfrmPagerRequest : public CfrmPagerProgress {
public:
  explicit CfrmPagerRequest(CGSI *facade) : CfrmPagerProgress(facade) {}

protected:
  // Cancel (with the pager's own id) while the request is sent or runs, Accept and Decline while
  // it is asked, Close once it is over; sets the transaction-active flag to match.
  void addRequestButtons(CfrmPagerButtonList &buttons, UINT cancelId);
  // A click stops the countdown and goes to handleCommand while the pager has its facade and a
  // live engine; whatever it leaves takes the default way.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // False for a command the pager leaves to the default handling. Closing deletes the pager.
  virtual bool handleCommand(UINT id) = 0;
};
