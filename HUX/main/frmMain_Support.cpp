// The Help menu's web pages, opened once the internet can be reached, and the support file that
// the diagnostic program writes and reports back to this window.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CfrmInternetConnect.h"
#include "LUM_CApp.h"
#include "frmMain_Text.h"
#include "GUI_Shared.h"

#include <afxdlgs.h>
#include <shellapi.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

CString &programFolderForTests() {
  static CString folder;
  return folder;
}

CString documentsFolder() {
  TCHAR path[MAX_PATH] = {};
  return ::SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE) ? CString(path) : CString();
}

} // namespace

void CfrmMain::setProgramFolderForTests(const CString &folder) { programFolderForTests() = folder; }

// Only a page whose address could be formed (a web host is configured) is worth the check;
// without one the user is told that the page is not available.
void CfrmMain::openWebPage(UINT command) {
  if (m_pcEngine == nullptr)
    return;
  CString address;
  switch (command) {
  case 3221:
    address = TEXT("/online/support");
    m_pcEngine->buildWebPageAddress(address);
    break;
  case 3222: m_pcEngine->buildTutorialPageUrl(address); break;
  default: m_pcEngine->buildTellAFriendPageUrl(address); break;
  }
  if (address.IsEmpty()) {
    MessageBox(mainText(IDS_MAIN_PAGE_UNAVAILABLE), mainText(IDS_MAIN_PAGE_UNAVAILABLE_CAPTION), MB_OK | MB_ICONINFORMATION);
    return;
  }
  CfrmInternetConnect check(this);
  if (check.checkConnection(CString()) != IDYES)
    return;
  ::ShellExecute(nullptr, TEXT("open"), address, nullptr, nullptr, SW_SHOWNORMAL);
}

CString CfrmMain::diagnosticToolPath() {
  CString folder = programFolderForTests();
  if (folder.IsEmpty()) {
    LUM_CString path;
    LUM_CApp::getInstance()->getAppPath(path, false);
    folder = static_cast<const TCHAR *>(path);
  }
  if (folder.IsEmpty())
    return CString();
  if (folder[folder.GetLength() - 1] != '/')
    folder += TEXT("/");
  return folder + mainText(IDS_MAIN_DIAGNOSTIC_PROGRAM);
}

bool CfrmMain::isDiagnosticToolPresent() {
  const CString path = diagnosticToolPath();
  struct stat info {};
  return !path.IsEmpty() && ::stat(static_cast<LPCTSTR>(path), &info) == 0;
}

// The program runs on its own; its result arrives later as a message to this window.
void CfrmMain::createSupportFile() {
  if (MessageBox(mainText(IDS_MAIN_CREATE_SUPPORT_FILE_QUESTION), mainText(IDS_MAIN_CREATE_SUPPORT_FILE),
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const CString title = mainText(IDS_MAIN_SUPPORT_FILE_TITLE), folder = documentsFolder();
  CFileDialog dialog(FALSE, nullptr, mainText(IDS_MAIN_SUPPORT_FILE_NAME), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     mainText(IDS_MAIN_SUPPORT_FILE_FILTER), this);
  dialog.m_ofn.lpstrTitle = title;
  if (!folder.IsEmpty())
    dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK)
    return;
  char handle[16];
  std::snprintf(handle, sizeof handle, "%08X", unsigned(reinterpret_cast<uintptr_t>(m_hWnd)));
  const CString parameters =
      TEXT("-getinfo ") + quotedArgument(dialog.GetPathName()) + TEXT(" -reportwnd ") + CString(handle);
  const CString program = diagnosticToolPath();
  LUM_CString programFolder;
  LUM_CApp::getInstance()->getAppPath(programFolder, false);
  const CString workFolder = programFolderForTests().IsEmpty() ? CString(static_cast<const TCHAR *>(programFolder))
                                                               : programFolderForTests();
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = TEXT("open");
  info.lpFile = program;
  info.lpParameters = parameters;
  info.lpDirectory = workFolder;
  info.nShow = SW_HIDE;
  if (::ShellExecuteEx(&info) && info.hProcess != nullptr)
    ::CloseHandle(info.hProcess);
}
