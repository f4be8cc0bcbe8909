// The Chat page of the Options sheet: the chat invitation time-out and whether a new chat asks
// for its subject. The subject preference is stored as soon as the page is left with a valid
// time-out, even when the sheet is then cancelled.
#pragma once

#include "CCEScrollingPage.h"

class CChatOptions : public CCEScrollingPage {
public:
  CChatOptions();

  int m_nTimeoutSeconds = 30;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
