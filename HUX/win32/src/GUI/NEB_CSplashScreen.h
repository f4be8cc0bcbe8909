// The splash screen: shows the brand's picture for a while, then closes itself and posts
// "WM_SPLASHSCREEN_REMOVED".
#pragma once

#include <afxwin.h>

class CAppEngine;

class NEB_CSplashScreen : public CWnd {
public:
  NEB_CSplashScreen(CAppEngine *engine, UINT milliseconds);
  BOOL Create();

private:
  CAppEngine *m_pEngine;
  UINT m_uMilliseconds;
};
