// The Rooms page of the Options sheet: whether rooms are on, and the status that users of the
// public room see while this user is in another room.
#pragma once

#include "LUM_MMS_IService.h"
#include "CCEScrollingPage.h"

class CNetworksOptions : public CCEScrollingPage {
public:
  CNetworksOptions();

  int m_nPublicStatus = LUM_MMS_EPublicStatus_OFFLINE;
  int m_bRoomsEnabled = 0;
  // The radio button shown: 0 my current status, 1 do not disturb, 2 offline.
  int m_nStatusChoice = 0;

protected:
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange *dx) override;

private:
  void enableStatusChoice();
};
