// The splash picture shown at start-up for a set time; when it goes away it tells the engine
// window with "WM_SPLASHSCREEN_REMOVED".
#pragma once

#include "afxwin.h"

class NEB_CSplashScreen : public CWnd {
public:
  enum { TIMER_ID = 911 };
  // The engine's window (the engine is one) receives the removal message when it exists then.
  NEB_CSplashScreen(CWnd *engine, UINT milliseconds);
  ~NEB_CSplashScreen() override;
  BOOL Create();

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  CBitmap m_bitmap;
  CBrush m_pattern;
  CBrush m_white;
  UINT m_uMilliseconds = 0;
  UINT_PTR m_timer = 0;
  CWnd *m_pEngine = nullptr;
  UINT m_msgRemoved = 0;
};
