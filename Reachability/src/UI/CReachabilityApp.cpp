#include "CReachabilityApp.h"

#include <cstdio>

#include "LUM_CApp.h"
#include "NEB_CSupportFile.h"
#include "NEB_TCommandLine.h"

CReachabilityApp::CReachabilityApp() : CWinApp(_T("Marvane Diagnostic")), m_exitCode(0) {}

BOOL CReachabilityApp::InitInstance() {
  LUM_CApp::getInstance()->initialize();
  NEB_TCommandLine line = NEB_TCommandLine::parse(m_arguments);
  if (!line.getInfo) {
    // There is no display to show the dialog on: a dialog no one can see or close would
    // keep the program running for ever.
    std::fputs("marvane-diagnostic: the tool's window needs a display; without one only "
               "\"-getinfo <file> [-reportwnd <window>]\" works\n",
               stderr);
    m_exitCode = 1;
    return FALSE;
  }
  int written = NEB_CSupportFile::write(line.path);
  UINT message = ::RegisterWindowMessage(_T("WM_NEB_DIAGINFOSUCCESS"));
  HWND window = reinterpret_cast<HWND>(line.window);
  if (window != nullptr && ::IsWindow(window))
    ::PostMessage(window, message, static_cast<WPARAM>(written), 0);
  m_exitCode = 0;
  return FALSE;
}

int CReachabilityApp::ExitInstance() {
  CWinApp::ExitInstance();
  return m_exitCode;
}
