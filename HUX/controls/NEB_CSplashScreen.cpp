// NEB_CSplashScreen: a tool window of the brand's picture that destroys itself on its timer.
#include "NEB_CSplash.h"

#include "CSchemeDLL.h"
#include "LUM_CError.h"

// Loads a bitmap, shows it centred in a popup of the same size and destroys that popup when a
// one-shot timer fires. The picture is drawn as a pattern brush while the background is erased.
// WM_DESTROY is the common exit, by timer or destructor: it frees the drawing objects and posts
// the registered message to the engine's window.
BEGIN_MESSAGE_MAP(NEB_CSplashScreen, CWnd)
END_MESSAGE_MAP()

namespace {
void splashTrace(const char *method, const char *text) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x80) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr) return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x80, LUM_ETraceDirection_INFO, __FILE__, __LINE__, "NEB_CSplashScreen",
                                         method, text);
}
} // namespace

NEB_CSplashScreen::NEB_CSplashScreen(CWnd *engine, UINT milliseconds)
    : m_uMilliseconds(milliseconds), m_pEngine(engine) {
  m_msgRemoved = ::RegisterWindowMessage(TEXT("WM_SPLASHSCREEN_REMOVED"));
}

NEB_CSplashScreen::~NEB_CSplashScreen() {
  // Done while the object is still of this class, so that WM_DESTROY reaches the override below
  // and the engine is told.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL NEB_CSplashScreen::Create() {
  CSchemeDLL scheme;
  if (!scheme.loadSplashScreen(m_bitmap)) return FALSE;
  m_pattern.CreatePatternBrush(&m_bitmap);
  BITMAP bm{};
  m_bitmap.GetObject(sizeof bm, &bm);
  LPCTSTR cls = AfxRegisterWndClass(CS_CLASSDC);
  if (!CreateEx(WS_EX_TOOLWINDOW, cls, TEXT(""), WS_POPUP, 0, 0, bm.bmWidth, bm.bmHeight, ::GetDesktopWindow(),
                nullptr))
    return FALSE;
  CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
  ShowWindow(SW_SHOW);
  UpdateWindow();
  splashTrace("Create", "Splash Screen Visible");
  m_timer = SetTimer(TIMER_ID, m_uMilliseconds, nullptr);
  return TRUE;
}

LRESULT NEB_CSplashScreen::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: m_white.CreateSolidBrush(0xFFFFFF); break;
  case WM_ERASEBKGND: {
    HDC dc = HDC(wParam);
    RECT client;
    GetClientRect(&client);
    // WindowFromDC gives null for a memory DC, so the picture goes to a window's own DC and other
    // targets are filled with white.
    const bool window = ::WindowFromDC(dc) != nullptr && m_pattern.GetSafeHandle();
    if (window) ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::FillRect(dc, &client, window ? HBRUSH(m_pattern.GetSafeHandle()) : HBRUSH(m_white.GetSafeHandle()));
    return 1;
  }
  case WM_TIMER:
    if (wParam == TIMER_ID && m_timer) {
      KillTimer(m_timer);
      // With m_timer at 0, a WM_TIMER that was already queued falls through to default processing.
      m_timer = 0;
      if (m_hWnd && ::IsWindow(m_hWnd)) {
        DestroyWindow();
        splashTrace("OnTimer", "Splash Screen Hidden");
      }
      return 0;
    }
    break;
  case WM_DESTROY:
    m_white.DeleteObject();
    m_pattern.DeleteObject();
    m_bitmap.DeleteObject();
    // The engine object is dereferenced here, so it must outlive this window even when its own
    // window is already gone.
    if (m_pEngine && ::IsWindow(m_pEngine->GetSafeHwnd())) ::PostMessage(m_pEngine->GetSafeHwnd(), m_msgRemoved, 0, 0);
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
