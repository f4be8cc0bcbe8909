// The reachability tool's application object. With "-getinfo" it writes the support file,
// tells the client's window with "WM_NEB_DIAGINFOSUCCESS" and ends; otherwise it shows the
// tool's dialog (which needs a display) and ends when the dialog closes.
#pragma once

#include <vector>

#include <afxwin.h>

#include "LUM_CString.h"

class CReachabilityApp : public CWinApp {
public:
  CReachabilityApp();

  // The program's arguments as the system split them, without the program's name.
  void setArguments(const std::vector<LUM_CString> &arguments) { m_arguments = arguments; }

  BOOL InitInstance() override;
  int ExitInstance() override;

private:
  std::vector<LUM_CString> m_arguments;
  int m_exitCode;
};
