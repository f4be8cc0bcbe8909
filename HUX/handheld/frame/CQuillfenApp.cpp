#include "CQuillfenApp.h"

#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CEBrandLibrary.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "NEB_CIniManager.h"
#include "NEB_CMessageBox.h"

const TCHAR *const g_szMainWndClass = TEXT("Quillfen_MainWnd");
const TCHAR *const g_szIniFile = TEXT("marvane.ini");

CQuillfenApp::CQuillfenApp() : CWinApp(nullptr) {
  RegisterAppMessages();
  if (CWnd *running = findRunningInstance(g_szMainWndClass))
    running->SendMessage(WM_APP_REMOTEACTIVATE, 0, 0);
}

CQuillfenApp::~CQuillfenApp() = default;

CWnd *CQuillfenApp::findRunningInstance(LPCTSTR className) {
  const CString registered = CString(TEXT("WCE_")) + className;
  return CWnd::FromHandle(::FindWindow(registered, nullptr));
}

BOOL CQuillfenApp::InitInstance() {
  // The constructor has already brought the running copy to the front.
  if (findRunningInstance(g_szMainWndClass) != nullptr) return FALSE;
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_bCOMInitialized = TRUE;
  LUM_CApp::getInstance()->initialize();
  if (!checkSchemeDLL()) return FALSE;
  initializeIniFile();
  auto *frame = new (std::nothrow) CCEMainFrame();
  if (frame == nullptr) return FALSE;
  m_pMainFrame = frame;
  if (!m_pMainFrame->Create(g_szMainWndClass, nullptr)) {
    if (!m_pMainFrame->m_bCreated) delete m_pMainFrame;
    m_pMainFrame = nullptr;
    return FALSE;
  }
  m_pMainWnd = m_pMainFrame;
  // without the membership service (its registration gone with the folder it named) nothing works
  if (m_pMainFrame->m_pMMS == nullptr) {
    CString text, caption;
    text.LoadString(IDS_CE_NO_SERVICES);
    caption.LoadString(IDS_CE_APP_TITLE);
    ShowMessageBox(m_pMainFrame, text, caption, MB_OK | MB_ICONERROR);
  }
  if (CCEMainFrame::generalFlag(TEXT("DFE"), TEXT("0")) && m_pMainFrame->m_pVREN != nullptr)
    m_pMainFrame->m_pVREN->addRemotePeersFromList();
  m_bPostIdle = TRUE;
  return TRUE;
}

BOOL CQuillfenApp::OnIdle(LONG count) {
  if (m_pMainFrame != nullptr && m_bPostIdle) {
    m_pMainFrame->PostMessage(WM_APP_IDLE, 0, 0);
    m_bPostIdle = FALSE;
  }
  return CWinApp::OnIdle(count);
}

int CQuillfenApp::ExitInstance() {
  // A frame whose window went has deleted itself and cleared the main window; one still shown
  // is destroyed here (the loop has ended: no quit message is due) and deletes itself then.
  if (m_pMainFrame != nullptr && m_pMainWnd == m_pMainFrame && m_pMainFrame->GetSafeHwnd() != nullptr) {
    m_pMainWnd = nullptr;
    m_pMainFrame->DestroyWindow();
  }
  m_pMainFrame = nullptr;
  m_pMainWnd = nullptr;
  CEBrandLibrary().unload();
  NEB_CIniManager::getInstance()->shutdown();
  if (m_bCOMInitialized) ::CoUninitialize();
  m_bCOMInitialized = FALSE;
  return CWinApp::ExitInstance();
}

void CQuillfenApp::initializeIniFile() {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  CString path(static_cast<const TCHAR *>(folder));
  if (path.IsEmpty() || path[path.GetLength() - 1] != TEXT('/')) path += TEXT('/');
  path += g_szIniFile;
  // A missing file leaves the preferences as they are.
  NEB_CIniManager::getInstance()->initialize(path);
}

int CQuillfenApp::checkSchemeDLL() {
  if (CEBrandLibrary().load()) return 1;
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  const CString appName(static_cast<const TCHAR *>(name));
  CString format, text;
  format.LoadString(IDS_CE_NO_SCHEME_DLL);
  text.Format(format, static_cast<LPCTSTR>(appName));
  ShowMessageBox(nullptr, text, appName, MB_ICONERROR);
  return 0;
}
