// What the card-control thread reports to its owner (the service object): status codes 1 to 35
// of a switch into or out of an instant network, and the removal (1) of the adapter it drives.
#pragma once

#include <windows.h>

class NEB_ICardCtrlListener {
public:
  virtual ~NEB_ICardCtrlListener() = default;
  virtual void onCardControlStatus(unsigned int nCode) = 0;
  virtual void onCardEvent(int nEvent) = 0;
  virtual void onLaunchApplication(const WCHAR *pwszApplication) = 0;
};
