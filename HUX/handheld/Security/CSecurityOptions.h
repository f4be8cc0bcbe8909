// The Security page of the Options sheet: the authentication request time-out, the security
// mode (locked while "EnforceHighSecurity" is set), and the security manager's View My
// Certificate and Generate New Certificate. The sheet fills the fields and writes them back.
// The page raises the input panel as it becomes active; above the panel it scrolls, so that
// the time-out being typed into shows whole.
#pragma once

#include "CCEScrollingPage.h"

class CCESecurityManagerWnd;

class CSecurityOptions : public CCEScrollingPage {
public:
  CSecurityOptions();
  ~CSecurityOptions() override;

  int m_nTimeoutSeconds = 30;
  int m_bHighSecurity = 0;
  int m_bLocked = 1;
  CCESecurityManagerWnd *m_pSecurityManager = nullptr;
  // 0 High Security, 1 Dynamic Security; -1 until the page was first shown.
  int m_nModeChoice = -1;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void enable(UINT id, BOOL on);
  void onModeClicked(int choice);
  void showDetails();
  bool timeoutAccepted();
};
