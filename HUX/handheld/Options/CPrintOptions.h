// The Print page of the Options sheet: the print request time-out.
#pragma once

#include "CCEScrollingPage.h"

class CPrintOptions : public CCEScrollingPage {
public:
  CPrintOptions();

  int m_nTimeoutSeconds = 30;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
};
