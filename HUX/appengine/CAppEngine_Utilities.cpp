// Services of the engine that are not tied to one peer service: the general options, the
// start with the session, the log file, the exit with its question, window placement and the
// program's web pages.
#include "CAppEngine.h"

#include "CChatManager.h"
#include "CPagerManager.h"

#include "CAppEngine_Internal.h"
#include "CQuillfenApp.h"
#include "NEB_CApplication.h"
#include "CfrmMain.h"
#include "GUI_Utils.h"
#include "GSI_Text.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CConfigFile.h"
#include "resource.h"

#include <afxdlgs.h>

namespace {
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// A window that keeps landing on another's corner is not moved across the screen for ever.
constexpr int kMaxPlacementMoves = 100;
} // namespace

// Carries the stored preferences to the three places that act on them: the main window, the Run
// key and the idle timer. It does nothing until both the preferences and the main window exist,
// and it can be repeated after each change of the options.
void CAppEngine::applyGeneralOptions() {
  if (m_pPreferences == nullptr || m_pMainWnd == nullptr)
    return;
  m_pMainWnd->setAlwaysOnTop(m_pPreferences->getAlwaysOnTop());
  setLaunchAtStartup(m_pPreferences->getLaunchAtStartup() ? 1 : 0);
  if (m_bUserMonitorRegistered) {
    // The preference is text holding minutes, and the timeout is kept in milliseconds: "10"
    // becomes 600000. Text that doesn't start with a number counts as 0.
    m_uIdleTimeout = UINT(atoi(m_pPreferences->getIdleTimeout())) * 60000u;
    StartIdleTimer();
  }
}

// The name is stored in m_strMyName first, because the tray text and the main window are both set
// from that member. The redraw at the end paints at once instead of waiting for the next paint
// message.
void CAppEngine::updateStatusDisplay() {
  if (m_pPreferences == nullptr || m_pMainWnd == nullptr)
    return;
  m_strMyName = getMyDisplayName();
  m_trayIcon.setIcon(engineFullAppName() + ": " + m_strMyName);
  m_pMainWnd->setMyNameText(m_strMyName);
  m_pMainWnd->refreshUserNames();
  if (m_pChatManager != nullptr)
    m_pChatManager->forEachWindow();
  ::RedrawWindow(m_pMainWnd->GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// A launch value of 1 writes the entry and every other value deletes it. Both branches use the
// same value name, "company - application"; if the two ever differed, switching the option off
// would leave the old entry starting the program.
void CAppEngine::setLaunchAtStartup(BYTE launch) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, const_cast<LPSTR>(""), REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  LUM_CString company, application, path;
  LUM_CApp::getInstance()->getCompanyName(company);
  LUM_CApp::getInstance()->getAppName(application);
  CString name = CString(static_cast<const TCHAR *>(company)) + " - " + static_cast<const TCHAR *>(application);
  if (launch == 1) {
    LUM_CApp::getInstance()->getAppPath(path, true);
    const char *data = static_cast<const TCHAR *>(path);
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data), DWORD(strlen(data) + 1));
  } else {
    RegDeleteValueA(key, name);
  }
  RegCloseKey(key);
}

// Without preferences, an error handler or the log file option, the call has no effect in either
// direction. Switching on builds the path as the log folder plus the application's name and
// ".log".
void CAppEngine::setLogging(bool on) {
  if (m_pPreferences == nullptr || !m_pPreferences->getLogFileEnabled() || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  if (!on) {
    LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
    return;
  }
  CString folder;
  getLogFolder(folder);
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  CString path = folder + "/" + static_cast<const TCHAR *>(application) + ".log";
  // The block starts zeroed, so version and build are 0 when the application object is not a
  // CQuillfenApp.
  VS_FIXEDFILEINFO_BLOCK block{};
  if (auto *app = dynamic_cast<CQuillfenApp *>(AfxGetApp()))
    app->getFixedFileInfo(block);
  unsigned int version = (HIWORD(block.dwFileVersionMS) & 0xFF) << 24 | (LOWORD(block.dwFileVersionMS) & 0xFF) << 16 |
                         (HIWORD(block.dwFileVersionLS) & 0xFF) << 8;
  unsigned int build = LOWORD(block.dwFileVersionLS);
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(m_pPreferences->getLogFileTraceMask());
  LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(static_cast<LPCTSTR>(path)), application, version, build,
                                               m_pPreferences->getLogFileMaxKiloBytes(),
                                               m_pPreferences->getLogFileHistory());
}

// The user picker, the properties dialog and the options sheet join with their windows; the
// sheet's modal run ends as cancelled first, so the engine's own run of it returns.
void CAppEngine::closeAllWindows() {
  if (auto *sheet = dynamic_cast<CPropertySheet *>(m_pOptionsSheet))
    if (::IsWindow(sheet->GetSafeHwnd()))
      sheet->EndDialog(IDCANCEL);
  // The loop walks the addresses of the members so that each one can be set to null after its
  // window is destroyed. A member whose window has already gone is cleared too, which makes a
  // second call harmless.
  for (CWnd **window : {&m_pUserSelectDlg, &m_pPropertiesDlg, &m_pOptionsSheet}) {
    if (*window != nullptr && ::IsWindow((*window)->GetSafeHwnd()))
      (*window)->DestroyWindow();
    *window = nullptr;
  }
  if (m_pPagerManager != nullptr)
    m_pPagerManager->destroyAllPagers();
}

// At most one question is asked, and the first matching reason wins: open tools, then pagers
// awaiting a reply, then a running transfer. With a tool open during a transfer, only the tools
// are mentioned. With no reason the exit goes ahead unasked.
void CAppEngine::exitApplication() {
  UINT question = 0;
  if (NEB_CApplication::getToolCount() > 0)
    question = IDS_EXIT_TOOLS;
  else if (m_pPagerManager != nullptr && m_pPagerManager->hasPagersAwaitingReply())
    question = IDS_EXIT_PAGERS;
  else if (m_pGSI != nullptr && m_pGSI->checkTransferInProgress())
    question = IDS_EXIT_TRANSFER;
  // Any answer but Yes returns before anything has been shut down. The box has no owner window, so
  // MB_TASKMODAL is what blocks the thread's other top-level windows while it is open.
  if (question != 0 && ::MessageBoxA(nullptr, engineFormat(question, {engineFullAppName()}), engineFullAppName(),
                                   MB_YESNO | MB_TASKMODAL | MB_TOPMOST) != IDYES)
    return;
  if (m_pGSI != nullptr)
    m_pGSI->deactivateMMS(true);
  closeAllWindows();
  closeApplicationAfterShutdown();
}

void CAppEngine::showHelp() {
  if (m_pMainWnd != nullptr)
    showHelpContents();
}

namespace {
// The pages' host comes from config.xml; without one no address is formed and nothing opens.
void onWebHost(CString &address) {
  LUM_CString host = NEB_CConfigFile::getInstance()->getWebHost();
  // An empty address stays empty, so a failed query never turns into a link to the bare host.
  if (host.isEmpty() || address.IsEmpty())
    address.Empty();
  else
    address = CString(static_cast<const TCHAR *>(host)) + address;
}
} // namespace

// The query must be built first, since onWebHost() puts the host in front of whatever the address
// already holds.
void CAppEngine::getHelpPagePath(CString &address, UINT pattern) {
  buildWebPageQuery(address, pattern);
  onWebHost(address);
}

void CAppEngine::buildWebPageAddress(CString &address) { onWebHost(address); }

void CAppEngine::buildTutorialPageUrl(CString &address) { getHelpPagePath(address, IDS_TUTORIAL_QUERY); }

// Without user information the name and e-mail stay empty and the address is still formed. The
// certificate name is preferred, with the friendly name used only when it is empty.
void CAppEngine::buildTellAFriendPageUrl(CString &address) {
  LUM_MMS_TUserInfo info{};
  CString name, email;
  if (m_pGSI != nullptr && m_pGSI->getUserInfo(info)) {
    name = GSI_narrow(info.wszCertificateName);
    if (name.IsEmpty())
      name = GSI_narrow(info.wszFriendlyName);
    email = GSI_narrow(info.wszEmailAddr);
  }
  CString escapedName, escapedEmail, pieces[4];
  joinStrings(escapedName, name);
  joinStrings(escapedEmail, email);
  getProductCodeText(pieces[0]);
  getVersionText(pieces[1]);
  getOSCodeText(pieces[2]);
  getUserModeCode(pieces[3]);
  address = engineFormat(IDS_TELL_A_FRIEND_QUERY, {pieces[0], pieces[1], pieces[2], pieces[3], escapedName, escapedEmail});
  onWebHost(address);
}

// Repeats two tests until a pass moves nothing: is the top left corner on the desktop, and does
// another window start at the same point? A window at (-50, 20) is first pulled to (0, 0); if
// another one starts there, it goes on to (10, 10) and is tested again. Returns 1 if the window
// was moved at all, otherwise 0, also for null.
int keepWindowOnScreen(CWnd *window) {
  if (window == nullptr)
    return 0;
  bool movedEver = false;
  for (int moves = 0; moves < kMaxPlacementMoves;) {
    CRect rect, desktop;
    window->GetWindowRect(&rect);
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    bool moved = false;
    // Only the top left corner counts; a window hanging over the right or bottom edge stays where
    // it is. The right and bottom edges themselves are already outside.
    if (rect.left < desktop.left || rect.top < desktop.top || rect.left >= desktop.right || rect.top >= desktop.bottom) {
      window->SetWindowPos(nullptr, desktop.left, desktop.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The rectangle is read again because the corner test below must use the new position.
      window->GetWindowRect(&rect);
      moved = true;
      ++moves;
    }
    POINT corner{rect.left, rect.top};
    // This finds the frontmost window at the corner, so a window that lies behind this one causes
    // no move.
    HWND under = WindowFromPoint(corner);
    CRect other;
    if (under != nullptr && under != window->GetSafeHwnd() && ::GetWindowRect(under, &other) &&
        other.left == rect.left && other.top == rect.top) {
      window->SetWindowPos(nullptr, rect.left + 10, rect.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      movedEver = true;
      ++moves;
      // Skips the exit test, so the shifted position is checked against the desktop and other
      // windows as well.
      continue;
    }
    movedEver = movedEver || moved;
    if (!moved)
      break;
  }
  return movedEver ? 1 : 0;
}
