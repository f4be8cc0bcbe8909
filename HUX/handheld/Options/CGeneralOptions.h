// The General page of the Options sheet: the frame's four flags (launch on reset, start
// minimized, sound, page me while in other applications). No check.
#pragma once

#include "CCEScrollingPage.h"

class CGeneralOptions : public CCEScrollingPage {
public:
  CGeneralOptions();

  int m_bLaunchOnReset = 0;
  int m_bStartMinimized = 0;
  int m_bSound = 1;
  int m_bPageOutsideApp = 1;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void DoDataExchange(CDataExchange *dx) override;
};
