// The handheld client's application object: one copy of the program at a time, the client's
// registered messages, COM, the base library's application object, the INI override and the
// brand library, and the main frame, which owns everything else. After start-up it tells the
// frame of the first idle moment and tears the process-wide objects down at exit.
#pragma once

#include "afxwin.h"

class CCEMainFrame;

// The frame's class name without the shell's "WCE_" prefix.
extern const TCHAR *const g_szMainWndClass;
// The preference override beside the program.
extern const TCHAR *const g_szIniFile;

class CQuillfenApp : public CWinApp {
public:
  CQuillfenApp();
  ~CQuillfenApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnIdle(LONG count) override;

  // The running copy's main window: a top-level window of class "WCE_" + className.
  static CWnd *findRunningInstance(LPCTSTR className);
  void initializeIniFile();
  int checkSchemeDLL();

  CCEMainFrame *m_pMainFrame = nullptr;
  BOOL m_bCOMInitialized = FALSE;
  BOOL m_bPostIdle = FALSE;
};
