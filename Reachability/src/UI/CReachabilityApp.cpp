#include "CReachabilityApp.h"

#include "CReachabilityDlg.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "LUM_CApp.h"
#include "NEB_CSupportFile.h"
#include "NEB_TCommandLine.h"
#include "ui_host.h"

namespace {

// The handheld's screen.
const int kScreenWidth = 240;
const int kScreenHeight = 320;

// The display host shows the program's windows on an X display (Wayland through XWayland).
bool displayNamed() {
  const char *display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

} // namespace

CReachabilityApp::CReachabilityApp() : CWinApp(_T("Marvane Diagnostic")), m_exitCode(0) {}

BOOL CReachabilityApp::InitInstance() {
  LUM_CApp::getInstance()->initialize();
  NEB_TCommandLine line = NEB_TCommandLine::parse(m_arguments);
  if (!line.getInfo) {
    // A dialog no one can see or close would keep the program running for ever.
    if (!displayNamed()) {
      std::fputs("marvane-diagnostic: the tool's window needs a display; without one only "
                 "\"-getinfo <file> [-reportwnd <window>]\" works\n",
                 stderr);
      m_exitCode = 1;
      return FALSE;
    }
    uihost::start(kScreenWidth, kScreenHeight);
    // The dialog's result list is a common control.
    ::InitCommonControls();
    CReachabilityDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    m_exitCode = 0;
    // The program ends when the dialog closes.
    return FALSE;
  }
  // The window layer joins this user's window session, where the client's window lives.
  uihost::start(kScreenWidth, kScreenHeight);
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
