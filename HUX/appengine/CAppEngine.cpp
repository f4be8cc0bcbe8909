/*
 * Creates the engine singleton and its hidden window, and routes the messages that reach that
 * window. The constructor registers a table of message names, and DefWindowProc compares an
 * incoming number with the registered ones to find its row. dispatch then hands the row to a
 * handler or a manager, or passes it on to dispatchConversation and dispatchOutside. Many rows
 * carry a heap record as a pointer in wParam or lParam, and ownership travels with the message, so
 * the receiving side has to free it. Call getInstance first, then createEngineWindow, whose
 * OnCreate loads the tray menu and starts idle watching. DestroyWindow and release undo this.
 */
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CCalendarManager.h"
#include "CCardControlMgr.h"
#include "CResourceConnectionManager.h"
#include "CSecurityManager.h"
#include "CUIScheme.h"
#include "CfrmDBPicker.h"
#include "CfrmMain.h"
#include "COutOfProcCommandInfo.h"
#include "GSI_Records.h"
#include "GSI_Trace.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "LUM_CSystem.h"
#include "NEB_UserMonitor.h"
#include "resource.h"

#include <new>

CAppEngine *CAppEngine::s_pInstance = nullptr;

namespace {

// The position in this array is the row number, so the order must match EEngineMessage exactly. A
// name inserted in only one of the two places shifts the later rows, and their wParam would then
// be cast to the wrong record type.
const char *const kMessageNames[EEngineMessage_COUNT] = {
    "WM_LAUNCH_COMMAND", "WM_QUILLFEN_CHECK", "WM_NOTIFYTRAYICON", "WM_NEB_UMDLL_ACTIVITY_DETECTED",
    "WM_NEB_FILTERUPDATE", "WM_NEB_NETWORKSUPDATE", "WM_NEB_USERUPDATE", "WM_NEB_REMOVEUSERFROMACL",
    "WM_NEB_SHELLOPEN", "WM_MMS_UPDATE", "WM_MMS_LOCALCERTINVALID", "WM_MMS_SECURITYREQUEST",
    "WM_MMS_SECURITYSTATUS", "WM_MMS_NETWORKCHANGE", "WM_MMS_GENERICERROR", "WM_MMS_DISCOVERYACTIVE",
    "WM_MMS_DUPLICATE_UID", "WM_MMS_IPSEC_REQUEST_STATUS", "WM_IMS_UPDATE", "WM_CHS_INVITE", "WM_CHS_USERSTATUS",
    "WM_CHS_MESSAGE", "WM_CHS_IMAGE", "WM_CHS_TOOL_ADDED", "WM_CHS_SUBJECT_UPDATE", "WM_FTS_UPDATE", "WM_FTS_QUERY",
    "WM_FTS_SHAREDFILES_UPDATE", "WM_FTS_SHAREDFILES_START", "WM_FTS_SHAREDFILES_ERROR", "WM_FTS_SHAREDFILES_PUT",
    "WM_FTS_SHAREDFILELISTPROGRESS", "WM_PSS_REQUEST", "WM_PSS_STATUS", "WM_NORS_REQUEST", "WM_NORS_UPDATE",
    "WM_NORS_CLOCK_SYNC", "WM_ICS_REQUEST", "WM_ICS_REQUEST_CANCEL", "WM_ICS_STATUS", "WM_ICS_CLIENT_CONNECT",
    "WM_ICS_HOST_DISCONNECT", "WM_ICS_INVOKE_PAGER", "WM_NIS_INVITE", "WM_NIS_STATUS", "WM_PDS_START_RESULT",
    "WM_PDS_QUERY_REPLY", "WM_PDS_REQUEST_FAILED", "WM_PDS_MEETING_REQUEST", "WM_PDS_MEETING_REPLY",
    "WM_PDS_VCARD_TRANSFER", "WM_HUXMULTICTRL_DROPFILES", "WM_WBS_EVENT", "WM_VREN_CARD_CONTROL_STATUS",
    "WM_VREN_INTERNET_AVAILABILITY", "WM_VREN_WIRELESS_CARD_AVAILABILITY", "WM_REMOTE_CONNECTIONFAILED",
    "WM_CLOCKSYNC_CANCEL", "WM_CLOCKSYNC_PROCEED", "WM_SPLASHSCREEN_REMOVED", "WM_SHUTDOWNABORT", "WM_RM_EVENT",
    "WM_RM_RESOURCEUPDATE", "WM_RM_RESOURCE_CONNECT_STATUS"};

// The GetSystemMetrics index that Windows calls SM_TABLETPC.
constexpr int kSMTabletPC = 86;

} // namespace

// Only these four messages have map entries. The registered messages have none, so MFC lets them
// fall through to DefWindowProc, where the table is searched.
BEGIN_MESSAGE_MAP(CAppEngine, CWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

const char *CAppEngine::messageName(int row) {
  // A row outside the table, such as -1 or EEngineMessage_COUNT, gives an empty string, so callers
  // need no null check.
  return row >= 0 && row < EEngineMessage_COUNT ? kMessageNames[row] : "";
}

CAppEngine *CAppEngine::getInstance() {
  // The pointer is assigned only after the constructor has returned. Code called from the
  // constructor must therefore not call getInstance, which would still see null and build a second
  // engine. When memory runs out the result is null and the next call tries again.
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CAppEngine;
  return s_pInstance;
}

void CAppEngine::release(CAppEngine *engine) {
  // The pointer is cleared before the delete, so existingInstance already answers null while the
  // destructor runs. Nothing called from the destructor may use getInstance, because that would
  // build a new engine.
  if (engine == s_pInstance)
    s_pInstance = nullptr;
  delete engine;
}

CAppEngine::CAppEngine() {
  // Preferences come first because the idle timeout below is read from them.
  m_pPreferences = CAppPreferences::getInstance();
  for (int row = 0; row < EEngineMessage_COUNT; ++row)
    m_uMessages[row] = RegisterWindowMessageA(kMessageNames[row]);
  // Other copies of the program ask for this copy's number; every other message of the engine
  // carries records of this process and is refused from outside it.
  ChangeWindowMessageFilter(m_uMessages[EEngineMessage_QUILLFEN_CHECK], MSGFLT_ADD);
  m_pScheme = CUIScheme::getInstance();
  m_strDocumentsFolder = static_cast<const TCHAR *>(LUM_CSystem::systemDocDir());
  // The preference is text in minutes and the timer wants milliseconds: "5" becomes 5 * 60000 =
  // 300000. Without preferences 2 minutes apply, which gives the same 120000 as the member's
  // initial value.
  int minutes = m_pPreferences != nullptr ? atoi(m_pPreferences->getIdleTimeout()) : 2;
  m_uIdleTimeout = UINT(minutes) * 60000u;
  NEB_UMDLL_SetHook();
  m_eMyStatus = LUM_MMS_EUserStatus_ONLINE;
  m_strMyName = engineString(IDS_UNKNOWN_NAME);
  m_strDefaultRoom = engineString(IDS_DEFAULT_ROOM);
  m_bTablet = GetSystemMetrics(kSMTabletPC) == 1 ? 1 : 0;
  int storeError = 0;
  m_pDBListStore = CDBListStore::getInstance(storeError);
  setLogging(true);
}

// Undoes the constructor's work while logging is still on, so that each step leaves a trace.
// Logging is switched off after the last trace, and the preferences are released last of all.
CAppEngine::~CAppEngine() {
  engineTrace("~CAppEngine", "Destroying resource connection manager");
  CResourceConnectionManager::release();
  engineTrace("~CAppEngine", "calling NEB_UMDLL_UnHook");
  NEB_UMDLL_UnHook();
  engineTrace("~CAppEngine", "destroying UI scheme");
  CUIScheme::release();
  m_pScheme = nullptr;
  engineTrace("~CAppEngine", "destroying DB store");
  // Only a store the constructor really obtained is released.
  if (m_pDBListStore != nullptr)
    CDBListStore::release();
  m_pDBListStore = nullptr;
  engineTrace("~CAppEngine", "cleaning up ATL");
  engineTrace("~CAppEngine", "shutting down error logging");
  setLogging(false);
  CAppPreferences::release();
  m_pPreferences = nullptr;
}

// Makes a 1 by 1 popup without WS_VISIBLE. It has no parent and is an ordinary top-level window,
// which it must stay: a message-only window would miss broadcasts such as TaskbarCreated. OnCreate
// runs inside CreateEx, so the tray menu and the idle timer are settled before this returns.
BOOL CAppEngine::createEngineWindow() {
  LPCTSTR windowClass = AfxRegisterWndClass(0);
  LUM_CString fullName;
  LUM_CApp::getInstance()->getFullAppName(fullName);
  return CreateEx(WS_EX_TOPMOST, windowClass, static_cast<const TCHAR *>(fullName), WS_POPUP, 0, 0, 1, 1, nullptr,
                  nullptr);
}

BOOL CAppEngine::DestroyWindow() {
  // The menu is not attached to the window, so Windows would not free it along with the window.
  // Setting the handle to null makes a second call harmless.
  if (m_hTrayMenu != nullptr) {
    DestroyMenu(m_hTrayMenu);
    m_hTrayMenu = nullptr;
  }
  return CWnd::DestroyWindow();
}

int CAppEngine::OnCreate(CREATESTRUCT *cs) {
  // Returning -1 makes Windows abandon the creation, and createEngineWindow then reports FALSE.
  if (CWnd::OnCreate(cs) == -1)
    return -1;
  if (m_pScheme != nullptr) {
    // WM_SETICON takes 1 for the large icon and 0 for the small one, while the argument of
    // getAppIcon runs the other way: false goes with the large icon, true with the small. The
    // window class was registered without an icon.
    SendMessage(WM_SETICON, 1, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, 0, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(true)));
  }
  m_hTrayMenu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_TRAY_MENU));
  // Failure here does not stop the start-up. The window stays, but the idle timer is not started
  // and isRegisteredWithUserMonitor keeps answering false.
  if (NEB_UMDLL_RegisterWindow(m_hWnd) == 1) {
    m_bUserMonitorRegistered = true;
    StartIdleTimer();
  } else {
    engineReport("OnCreate", "Failed to register with User Monitor");
  }
  ShowWindow(SW_HIDE);
  return 0;
}

// Bringing the engine window to the front (a second copy's search) must never show it: the
// main window comes to the front in its place, restored when it was minimised.
void CAppEngine::OnSetFocus(CWnd *old) {
  CWnd::OnSetFocus(old);
  ShowWindow(SW_HIDE);
  HWND main = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr;
  // A main window that is hidden stays hidden. A minimised one still counts as visible to
  // IsWindowVisible, so it passes this test and is restored below.
  if (main == nullptr || !::IsWindowVisible(main))
    return;
  if (::IsIconic(main))
    ::ShowWindow(main, SW_RESTORE);
  ::SetForegroundWindow(main);
}

BOOL CAppEngine::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  bool filter = nID == 3266 || nID == 3267 || nID == 3268 || nID == 3269 || nID == 3271;
  // Code 0 is a command that was really chosen. Menu state updates come with another code, and a
  // non-null pHandlerInfo only asks who would handle the command. Both go to the base class, since
  // applying the filter for them would change it without a choice by the user.
  if (filter && nCode == 0 && pHandlerInfo == nullptr) {
    applyFilter(nID);
    return TRUE;
  }
  return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CAppEngine::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (int row = 0; row < EEngineMessage_COUNT; ++row) {
    // A row whose registration failed holds 0. Without the first test, WM_NULL, which is also 0,
    // would match such a row.
    if (m_uMessages[row] == 0 || message != m_uMessages[row])
      continue;
    LRESULT result = 0;
    if (dispatch(row, wParam, lParam, result))
      return result;
    // The handler may already have freed the record behind wParam or lParam, so nothing from here
    // on may read through them.
    return CWnd::DefWindowProc(message, wParam, lParam);
  }
  // A notification area that starts after us (or starts again) announces itself: the icon,
  // refused while there was none, is added again.
  static const UINT trayCreated = RegisterWindowMessageA("TaskbarCreated");
  // The number is registered once, on the first call. The test against 0 keeps WM_NULL from adding
  // the icon if that registration failed.
  if (message == trayCreated && trayCreated != 0) {
    m_trayIcon.notifyIcon(NIM_ADD, 0, engineFullAppName() + ": " + m_strMyName);
    return 0;
  }
  switch (message) {
  case WM_SETTINGCHANGE:
    onSettingChange(wParam);
    break;
  case WM_QUERYENDSESSION:
    engineTrace("DefWindowProc",
                "received WM_QUERYENDSESSION, determining whether system shutdown sequence should be aborted");
    // The answer goes straight back to Windows: zero objects to the end of the session, nonzero
    // agrees.
    return onQueryEndSession();
  case WM_ENDSESSION:
    engineTrace("DefWindowProc", "received WM_ENDSESSION");
    // wParam is zero when the session is not ending after all, for instance because another
    // program objected, so the handler has to be given it.
    handleSystemShutdown(wParam);
    return 0;
  case WM_USER:
    onShareRequestStatus(reinterpret_cast<CShareRequestStatusRecord *>(wParam));
    break;
  default:
    break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// One row of the table; true when the row answers itself without the default processing.
bool CAppEngine::dispatch(int row, WPARAM wParam, LPARAM lParam, LRESULT &result) {
  switch (row) {
  case EEngineMessage_LAUNCH_COMMAND: {
    auto *command = reinterpret_cast<COutOfProcCommandInfo *>(wParam);
    if (m_pMainWnd != nullptr && command != nullptr)
      m_pMainWnd->OnLaunchCommand(command);
    // The record is freed here with or without a main window, so OnLaunchCommand must not keep the
    // pointer.
    delete command;
    return false;
  }
  case EEngineMessage_QUILLFEN_CHECK:
    // The added bit keeps the answer from being 0, which is what a window that does not know the
    // message would return. Instance 3 answers 0x10003. This is the only row that returns true,
    // because default processing would lose the result.
    result = LRESULT(LUM_CApp::getInstance()->getAppInstance() | 0x10000);
    return true;
  case EEngineMessage_NOTIFYTRAYICON:
    onTrayIconNotify(wParam, lParam);
    return false;
  case EEngineMessage_UMDLL_ACTIVITY_DETECTED:
    onActivity();
    return false;
  case EEngineMessage_SHELLOPEN:
    onShellOpen(reinterpret_cast<CString *>(wParam));
    return false;
  case EEngineMessage_MMS_UPDATE:
    onMMSUpdate(reinterpret_cast<LUM_MMS_TUserInfo *>(wParam), lParam);
    return false;
  case EEngineMessage_MMS_LOCALCERTINVALID:
    onLocalCertInvalid();
    return false;
  case EEngineMessage_MMS_NETWORKCHANGE:
    // This row carries its string in lParam, unlike the other records here, which come in wParam.
    onNetworkChange(reinterpret_cast<CString *>(lParam));
    return false;
  case EEngineMessage_MMS_GENERICERROR:
    onGenericError(reinterpret_cast<CGenericErrorRecord *>(wParam));
    return false;
  case EEngineMessage_MMS_DISCOVERYACTIVE:
    if (m_pMainWnd != nullptr)
      m_pMainWnd->OnDiscoveryActive(wParam);
    return false;
  case EEngineMessage_MMS_DUPLICATE_UID:
    onDuplicateUid();
    return false;
  case EEngineMessage_REMOTE_CONNECTIONFAILED:
    // The event is dropped unless the remote connection preference is on.
    if (m_pPreferences != nullptr && m_pPreferences->getRemoteConnect())
      onRemoteConnectionFailed();
    return false;
  case EEngineMessage_VREN_INTERNET_AVAILABILITY:
    CfrmInternetConnectNotify(wParam);
    return false;
  case EEngineMessage_PDS_START_RESULT:
    if (m_pCalendarMgr != nullptr)
      m_pCalendarMgr->onStartSessionResult(wParam);
    return false;
  case EEngineMessage_MMS_SECURITYREQUEST:
    // The manager takes over the record. Without a manager it is deleted here, through its
    // concrete type so that its destructor runs. The security status and resource connect status
    // rows follow the same pattern.
    if (m_pSecurityManager != nullptr)
      m_pSecurityManager->onSecurityRequest(reinterpret_cast<CSecurityRequestRecord *>(wParam));
    else
      delete reinterpret_cast<CSecurityRequestRecord *>(wParam);
    return false;
  case EEngineMessage_MMS_SECURITYSTATUS:
    if (m_pSecurityManager != nullptr)
      m_pSecurityManager->onSecurityStatus(reinterpret_cast<CSecurityStatusRecord *>(wParam));
    else
      delete reinterpret_cast<CSecurityStatusRecord *>(wParam);
    return false;
  case EEngineMessage_VREN_CARD_CONTROL_STATUS:
    if (CCardControlMgr *cards = CCardControlMgr::getInstance())
      cards->onCardControlStatus(UINT(wParam));
    return false;
  case EEngineMessage_VREN_WIRELESS_CARD_AVAILABILITY:
    if (CCardControlMgr *cards = CCardControlMgr::getInstance())
      cards->onWirelessCardAvailability(UINT(wParam));
    return false;
  case EEngineMessage_RM_RESOURCE_CONNECT_STATUS:
    if (CResourceConnectionManager *connections = CResourceConnectionManager::getInstance())
      connections->onConnectStatus(reinterpret_cast<CConnectStatusRecord *>(wParam));
    else
      delete reinterpret_cast<CConnectStatusRecord *>(wParam);
    return false;
  case EEngineMessage_RM_EVENT:
    // The event is passed on under another registered number with both parameters unchanged. The
    // window is checked as well as the pointer, since the frame object can outlive its window.
    // SendMessage returns only after the main window has handled it.
    if (m_pMainWnd != nullptr && ::IsWindow(m_pMainWnd->GetSafeHwnd()))
      m_pMainWnd->SendMessage(m_uMessages[EEngineMessage_RM_RESOURCEUPDATE], wParam, lParam);
    return false;
  default:
    // Every row that carries a record has its handler; the rest carry none to free.
    if (!dispatchConversation(row, wParam, lParam))
      dispatchOutside(row, wParam, lParam);
    return false;
  }
}

// Only an existing local path, or an http, https, ftp or mailto address, is handed to the shell,
// and always as one argument: a string another window built from a peer's text must not
// start a program or reach an opener with a scheme of its choosing.
void CAppEngine::onShellOpen(CString *target) {
  if (target == nullptr)
    return;
  // The text is copied and the original freed at once, so neither the refusal nor the opening
  // below has anything to clean up, however long a box stays open.
  CString copy = *target;
  delete target;
  // A refused target is only shown as the text of the error box and never reaches the shell.
  if (!isOpenableTarget(copy)) {
    showEngineBox(this, copy, "Error", MB_OK | MB_ICONERROR);
    return;
  }
  shellOpenWithErrorBox(copy);
}
