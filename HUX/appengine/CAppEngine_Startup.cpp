// The engine's steps of start-up and shutdown, its answers to the end of the session and to a
// duplicate user id, and the Help and tray menus.
#include "CAppEngine.h"
#include "CCardControlMgr.h"

#include "CAppEngine_Internal.h"
#include "CCalendarManager.h"
#include "CChatManager.h"
#include "CFileShareMgr.h"
#include "CPagerManager.h"
#include "CQuillfenApp.h"
#include "CSecurityManager.h"
#include "CUIScheme.h"
#include "CfrmInternetConnect.h"
#include "CfrmJoinNetwork.h"
#include "CfrmMain.h"
#include "GUI_Utils.h"
#include "GSI_Text.h"
#include "LUM_CApp.h"
#include "LUM_CSystem.h"
#include "NEB_CDialogBase.h"
#include "resource.h"
#include "ToolRegistry.h"

#include <shellapi.h>

#include <new>

// The result is the identifier of the button pressed, so callers compare it with values such as
// IDYES. A null owner gives a box without an owner window, which disables no other window while it
// is open.
int CAppEngine::showEngineBox(CWnd *owner, const CString &text, const CString &caption, UINT type) {
  HWND window = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  return ::MessageBoxA(window, text, caption, type);
}

bool CAppEngine::appIsQuillfen() { return dynamic_cast<CQuillfenApp *>(AfxGetApp()) != nullptr; }

// The application object is looked up by type because the engine may run under a different one. In
// that case there is nothing of its own to shut down, and only the message loop is ended, with
// exit code 1. Otherwise the shutdown comes first and the close after it.
void CAppEngine::closeApplicationAfterShutdown() {
  auto *app = dynamic_cast<CQuillfenApp *>(AfxGetApp());
  if (app == nullptr) {
    PostQuitMessage(1);
    return;
  }
  app->shutdownApplication();
  app->closeApplication();
}

// The order follows the pointers handed on: the GSI comes first because the pager, security and
// calendar managers receive it, and the pager manager comes before the security and calendar
// managers because both receive it too. A failed nothrow allocation leaves a null member, which is
// why the rest of the engine tests these pointers before use.
void CAppEngine::createServices() {
  // Zeroed so that four zeros are passed on as the version when the application object is of
  // another type.
  unsigned short version[4] = {};
  if (auto *app = dynamic_cast<CQuillfenApp *>(AfxGetApp()))
    app->getAppVersion(version);
  m_pGSI = CGSI::getInstance();
  if (m_pGSI != nullptr) {
    m_pGSI->initialize(m_hWnd);
    m_pGSI->setLanguage(LUM_MMS_ELanguage_ENGLISH);
    m_pGSI->setAppVersion(version);
    // The postfix is cut to 512 characters. The named local keeps the converted wide text alive
    // until the call that reads it has returned.
    GSI_CWideText postfix(engineString(IDS_IMAGE_POSTFIX).Left(512));
    m_pGSI->setNonImagePostfix(postfix.get());
    restoreSharedFolder();
    // The membership service tells peers that a folder is shared only once it is told so in
    // this process: the switch kept from the last session is passed on, as the page's OK does.
    if (m_pGSI->getEnableSharedFiles())
      m_pGSI->enableSharedFiles();
  }
  // These two managers get the address of the engine's folder string, so the string has to outlive
  // them. Objects made with new here are deleted in destroyServices, while the GSI and the pager
  // manager are singletons and are given back through release.
  m_pFileShareMgr = new (std::nothrow) CFileShareMgr(m_pScheme, this, &m_strDocumentsFolder);
  m_pChatManager = new (std::nothrow) CChatManager(m_pScheme, this, &m_strDocumentsFolder);
  m_pPagerManager = CPagerManager::getInstance();
  if (m_pPagerManager != nullptr)
    m_pPagerManager->setContext(m_pScheme, m_pGSI, this);
  m_pSecurityManager =
      new (std::nothrow) CSecurityManager(m_pScheme, this, m_pGSI, m_pPreferences, m_pPagerManager);
  m_pCalendarMgr = new (std::nothrow) CCalendarManager(m_pScheme, this, m_pGSI, m_pPagerManager);
  ShowWindow(SW_HIDE);
}

// Needs a valid m_pGSI, which createServices has tested before calling. The folder kept in the
// preferences only fills a gap: if the service already reports a folder, that one stays. The
// access flag read from the service is handed back as it was.
void CAppEngine::restoreSharedFolder() {
  if (m_pPreferences == nullptr)
    return;
  const CString stored = m_pPreferences->getSharedFolder();
  CString current;
  char everyone = 0;
  m_pGSI->getSharedFolder(current, everyone);
  if (!stored.IsEmpty() && current.IsEmpty())
    m_pGSI->setSharedFolder(stored, everyone);
}

// Returns false as soon as a step says that start-up cannot go on: the first-time dialog, the
// certificate, the firewall, the listening port or a cancelled join. What was built by then, the
// main window included, is left in place for the caller to take down. True means that the tray
// icon is there and the messaging service was told to start.
bool CAppEngine::runStartupFlow() {
  ShowWindow(SW_HIDE);
  // These values stand when there are no preferences to read from.
  int x = -1, y = -1, width = 250, height = 500, online = 140, groups = 140, groupWidth = 80;
  bool onlineShown = true, groupsShown = false, onTop = false, startMinimised = false, launch = false;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getMainWndPos(x, y);
    m_pPreferences->getMainWndSize(width, height);
    m_pPreferences->getMainWndPaneSizes(online, groups, groupWidth);
    m_pPreferences->getMainWndPaneVisibility(onlineShown, groupsShown);
    onTop = m_pPreferences->getAlwaysOnTop();
    startMinimised = m_pPreferences->getStartMinFlag();
    launch = m_pPreferences->getLaunchAtStartup();
  }
  setLaunchAtStartup(launch ? 1 : 0);
  m_eMyStatus = LUM_MMS_EUserStatus_ONLINE;
  if (m_pPreferences != nullptr) {
    int stored = m_pPreferences->getUserMode();
    // Only 0 to 4 are accepted before the cast. A stored 7, for example, would name no status, so
    // the user starts as ONLINE.
    if (stored >= 0 && stored <= 4)
      m_eMyStatus = LUM_MMS_EUserStatus(stored);
  }
  m_pMainWnd = CfrmMain::getInstance();
  if (m_pMainWnd != nullptr) {
    m_pMainWnd->init(this, m_pScheme);
    m_pMainWnd->create();
    m_pMainWnd->setMyNameText(m_strMyName);
    m_pMainWnd->setListOptions(onlineShown, groupsShown);
    m_pMainWnd->setSplitterPositions(x, y, width, height, online, groups, groupWidth);
    m_pMainWnd->showMyStatus(m_eMyStatus);
    m_pMainWnd->setAlwaysOnTop(onTop);
  }
  // The Help menu is fetched from the main window, so the window has to be created before this
  // call.
  buildHelpMenu();
  buildTrayMenu();
  if (m_pMainWnd != nullptr)
    m_pMainWnd->showAndActivate();
  bool shown = false;
  if (!runFirstTimeDialog(m_pMainWnd, shown))
    return false;
  // The name is read again after the first-time dialog, so that the main window and the tray tip
  // added further down show the current one.
  updateMyNameText();
  if (!startMinimised)
    putMainWindowOnDisplay();
  // The firewall question is asked only once the certificate step has succeeded, because the
  // second call is skipped when the first fails.
  if (!ensureLocalCertificate(m_pMainWnd) || !promptXPFirewall())
    return false;
  // Networking has to be switched on before checkListenPort, which reads how the listening turned
  // out.
  if (m_pGSI != nullptr && m_pGSI->getMMSService() != nullptr)
    m_pGSI->getMMSService()->activateNetworking();
  if (!checkListenPort())
    return false;
  bool opened = false;
  checkOnlineUpdate(opened);
  // Cancelling this dialog ends the start-up. The tray icon is added only after it, so no icon is
  // left behind on that path.
  if (m_pPreferences != nullptr && m_pPreferences->getForceRoomMembership()) {
    CfrmJoinNetwork join(m_pScheme, m_pMainWnd);
    if (join.DoModal() == IDCANCEL)
      return false;
  }
  // The icon reports to the engine's own window, under a message number taken from the engine's
  // table, and not to the main window.
  UINT trayMessage = m_uMessages[EEngineMessage_NOTIFYTRAYICON];
  m_trayIcon.setIcons(m_trayIcons, 2);
  m_trayIcon.setNotifyWindow(m_hWnd, trayMessage);
  m_trayIcon.notifyIcon(NIM_ADD, 0, engineFullAppName() + ": " + m_strMyName);
  // The main window was shown earlier even for a minimised start. It is hidden only now, when the
  // tray icon is already there to bring it back.
  if (startMinimised && m_pMainWnd != nullptr)
    m_pMainWnd->ShowWindow(SW_HIDE);
  if (m_pGSI != nullptr)
    m_pGSI->activateMMS();
  return true;
}

// The main window painted and handed to the display now: the local certificate is read and
// networking comes on after it, and the peers' handshakes and arrivals that follow would
// otherwise come first, the window showing only after all of them.
void CAppEngine::putMainWindowOnDisplay() {
  if (m_pMainWnd == nullptr || !::IsWindowVisible(m_pMainWnd->GetSafeHwnd()))
    return;
  m_pMainWnd->UpdateWindow();
  // a look at the queue lets the display take what was drawn; nothing is taken from it
  MSG message;
  ::PeekMessageA(&message, m_pMainWnd->GetSafeHwnd(), WM_NULL, WM_NULL, PM_NOREMOVE);
}

// Returns false only when the service exists and listens on no port. A missing service passes, and
// so does a port other than the one asked for, after a notice.
bool CAppEngine::checkListenPort() {
  NEB_VREN_IVREN *vren = m_pGSI != nullptr ? m_pGSI->getVRENService() : nullptr;
  if (vren == nullptr)
    return true;
  char listening = 0;
  int requested = 0, highest = 0, resulting = 0;
  vren->getTCPListenInfo(&listening, &requested, &highest, &resulting);
  if (listening != 0) {
    // A requested port of 0 means that no particular one was asked for, so any result is fine.
    // With 5000 requested and 5003 obtained the user is told of both numbers and start-up goes on.
    if (requested == 0 || requested == resulting)
      return true;
    showEngineBox(m_pMainWnd, engineFormat(IDS_PORT_MOVED, {engineNumber(requested), engineNumber(resulting)}),
                  engineFullAppName(), MB_OK | MB_ICONINFORMATION);
    return true;
  }
  CString text = requested != 0 ? engineFormat(IDS_PORT_FAILED, {engineNumber(requested)}) : engineString(IDS_NO_PORT);
  showEngineBox(m_pMainWnd, text, engineFullAppName(), MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// The common look of the engine's dialogs. The content comes back without buttons, which the
// caller adds with addDialogButton before showing it.
NEB_DialogContent engineDialogContent(UINT caption, UINT text) {
  NEB_DialogContent content;
  content.fontFace = "Tahoma";
  content.fontHeight = 13;
  content.width = 310;
  content.title = engineString(caption);
  content.text = engineString(text);
  return content;
}

// Captions and identifiers are two parallel lists matched by index, so both must grow together.
// The value is what DoModal gives back when the button closes the dialog, as the callers'
// comparisons show.
void addDialogButton(NEB_DialogContent &content, UINT text, UINT value) {
  content.buttonCaptions.push_back(engineString(text));
  content.buttonIds.push_back(value);
}

// Returns false only when the firewall's configuration asks for a restart of the computer. Each
// reason not to ask counts as success: another Windows version, the check switched off, no
// service, or nothing to configure.
bool CAppEngine::promptXPFirewall() {
  NEB_VREN_IVREN *vren = m_pGSI != nullptr ? m_pGSI->getVRENService() : nullptr;
  if (!LUM_CSystem::isWinXP() || (m_pPreferences != nullptr && !m_pPreferences->getCheckXPFirewall()) || vren == nullptr)
    return true;
  char configure = 0;
  // A check that fails is treated like one that finds nothing to do, so it does not hold up the
  // start.
  if (FAILED(vren->checkNeedToConfigureXPFirewall(&configure)) || configure == 0)
    return true;
  NEB_DialogContent content = engineDialogContent(IDS_FIREWALL_CAPTION, IDS_FIREWALL_TEXT);
  content.checkText = engineString(IDS_DO_NOT_SHOW_AGAIN);
  addDialogButton(content, IDS_YES, 1);
  addDialogButton(content, IDS_NO, 2);
  addDialogButton(content, IDS_HELP, 50);
  NEB_CDialog dialog(content, m_pMainWnd);
  dialog.setHelpTopic(TEXT("#ConfiguringWindowsXPFirewall"));
  bool goOn = true;
  if (dialog.DoModal() == 1) {
    // Before Service Pack 2 an extra notice comes first; the configuration follows in either case.
    if (!LUM_CSystem::isWinXPSp2Later())
      showEngineBox(m_pMainWnd, engineString(IDS_FIREWALL_SP1_TEXT), engineString(IDS_FIREWALL_SP1_CAPTION), MB_OK);
    char restart = 0;
    vren->configureXPFirewall(&restart);
    if (restart != 0) {
      showEngineBox(m_pMainWnd, engineString(IDS_RESTART_TEXT), engineString(IDS_RESTART_CAPTION), MB_OK);
      goOn = false;
    }
  }
  // The tick counts whichever button closed the dialog, so a No with the box ticked also ends the
  // question for later starts.
  if (dialog.getCheckState() == 1 && m_pPreferences != nullptr)
    m_pPreferences->setCheckXPFirewall(false);
  return goOn;
}

// The flag is cleared first, so each early return reports false. It turns true once an address has
// been handed to the shell.
void CAppEngine::checkOnlineUpdate(bool &opened) {
  opened = false;
  if (m_pPreferences == nullptr || m_pPreferences->getDUC() || !m_pPreferences->getCheckUpdateOnStartup())
    return;
  // The question is put only if the preference asks for it; without that preference the check goes
  // straight on to the connection.
  if (m_pPreferences->getPromptUpdateOnStartup() &&
      showEngineBox(nullptr, engineString(IDS_UPDATE_QUESTION), engineFullAppName(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CfrmInternetConnect status(m_pMainWnd);
  if (status.checkConnection(engineString(IDS_UPDATE_TITLE)) != IDYES)
    return;
  CString address;
  getHelpPagePath(address, IDS_UPDATE_PAGE);
  if (!address.IsEmpty()) {
    ShellExecuteA(m_hWnd, "open", address, nullptr, nullptr, SW_SHOW);
    opened = true;
  }
}

// The groups are added before the stored selection is applied, so that the selected one is already
// in the list. The result is that of ShowWindow: it tells whether the engine's window was visible
// before, not whether groups were loaded.
BOOL CAppEngine::loadGroups() {
  if (m_pMainWnd != nullptr && m_pGSI != nullptr) {
    CList<CString, LPCTSTR> groups;
    m_pGSI->listGroups(groups);
    for (POSITION at = groups.GetHeadPosition(); at != nullptr;)
      m_pMainWnd->addGroup(groups.GetNext(at));
    if (m_pPreferences != nullptr)
      m_pMainWnd->selectGroup(m_pPreferences->getGroupSel());
  }
  return ShowWindow(SW_HIDE);
}

void CAppEngine::updateMyNameText() {
  m_strMyName = getMyDisplayName();
  if (m_pMainWnd != nullptr)
    m_pMainWnd->setMyNameText(m_strMyName);
}

// The security and calendar managers were given the GSI and the pager manager in createServices,
// so they are deleted before those two are released. Each pointer is cleared after its object
// goes, which keeps the null tests elsewhere valid. The traces show how far a shutdown came if it
// stops halfway.
void CAppEngine::destroyServices() {
  engineTrace("destroyServices", "entering function");
  engineTrace("destroyServices", "destroying card control manager");
  CCardControlMgr::release();
  engineTrace("destroyServices", "destroying tool registry");
  ToolRegistry::getInstance()->release();
  engineTrace("destroyServices", "destroying security manager");
  delete m_pSecurityManager;
  m_pSecurityManager = nullptr;
  engineTrace("destroyServices", "destroying calendar manager");
  delete m_pCalendarMgr;
  m_pCalendarMgr = nullptr;
  engineTrace("destroyServices", "destroying chat manager");
  delete m_pChatManager;
  m_pChatManager = nullptr;
  engineTrace("destroyServices", "destroying shared files manager");
  delete m_pFileShareMgr;
  m_pFileShareMgr = nullptr;
  engineTrace("destroyServices", "hiding clock sync dlg, cancelling NORS transaction");
  destroyReplicationState();
  engineTrace("destroyServices", "destroying GSI");
  if (m_pGSI != nullptr)
    CGSI::release();
  m_pGSI = nullptr;
  engineTrace("destroyServices", "destroying pager manager");
  if (m_pPagerManager != nullptr)
    CPagerManager::release();
  m_pPagerManager = nullptr;
  // The map holds bare pointers to arrays that the engine owns. RemoveAll would drop only the
  // pointers, so each array is deleted first.
  for (POSITION at = m_vcardDrops.GetStartPosition(); at != nullptr;) {
    UINT drop = 0;
    CUIntArray *ids = nullptr;
    m_vcardDrops.GetNextAssoc(at, drop, ids);
    delete ids;
  }
  m_vcardDrops.RemoveAll();
  engineTrace("destroyServices", "exiting function");
}

void CAppEngine::destroyOpenWindows() {
  for (POSITION at = m_openWindows.GetHeadPosition(); at != nullptr;) {
    // GetNext moves the position on before the window is destroyed, so a window that takes its own
    // entry off the list while closing does not spoil the loop. Handles whose windows are already
    // gone are skipped.
    HWND window = m_openWindows.GetNext(at);
    if (::IsWindow(window))
      ::DestroyWindow(window);
  }
}

// Has to run while the main window still exists, thus before destroyMainWindow, because position,
// size, panes and list options are read from it. They are the values that runStartupFlow reads
// back at the next start, together with the user's status.
void CAppEngine::deactivateMainWindow() {
  m_trayIcon.notifyIcon(NIM_DELETE, 0, CString());
  if (m_pMainWnd != nullptr && m_pPreferences != nullptr) {
    CRect rect;
    m_pMainWnd->GetWindowRect(&rect);
    m_pPreferences->setMainWndPos(rect.left, rect.top);
    m_pPreferences->setMainWndSize(rect.Width(), rect.Height());
    int online = 0, groups = 0, groupWidth = 0;
    m_pMainWnd->getSplitterPositions(online, groups, groupWidth);
    m_pPreferences->setMainWndPaneSizes(online, groups, groupWidth);
    bool onlineShown = true, groupsShown = false;
    m_pMainWnd->getListOptions(onlineShown, groupsShown);
    m_pPreferences->setMainWndPaneVisibility(onlineShown, groupsShown);
    m_pPreferences->setUserMode(int(m_eMyStatus));
  }
  if (m_pMainWnd != nullptr)
    m_pMainWnd->ShowWindow(SW_HIDE);
  if (m_pGSI != nullptr)
    m_pGSI->deactivateMMS(true);
}

HRESULT CAppEngine::preShutdownCleanup() {
  // The member is tested first, so once destroyServices has cleared it the singleton is no longer
  // asked for, and the caller gets E_POINTER.
  CGSI *gsi = m_pGSI != nullptr ? CGSI::getInstance() : nullptr;
  if (gsi == nullptr || gsi->getVRENService() == nullptr)
    return E_POINTER;
  return gsi->getVRENService()->preShutdownCleanup();
}

// The window is destroyed while its C++ object still exists, and only then is the object released.
// With the pointer cleared, a second call returns at once.
void CAppEngine::destroyMainWindow() {
  if (m_pMainWnd == nullptr)
    return;
  engineTrace("destroyMainWindow", "destroying window");
  m_pMainWnd->DestroyWindow();
  engineTrace("destroyMainWindow", "deleting main window pointer");
  CfrmMain::release();
  m_pMainWnd = nullptr;
}

// A result of 1 lets the session end and 0 refuses it. Only Windows 2000 and XP are ever refused,
// and only while an instant network, IPsec or a shared internet connection is in use.
int CAppEngine::onQueryEndSession() {
  if ((!LUM_CSystem::isWin2K() && !LUM_CSystem::isWinXP()) || m_pGSI == nullptr)
    return 1;
  bool busy = m_pMainWnd != nullptr && m_pMainWnd->isInInstantNetwork();
  if (!busy && m_pGSI->getVRENService() != nullptr) {
    char ipsec = 0;
    m_pGSI->getVRENService()->isIpsecActive(&ipsec);
    busy = ipsec != 0;
  }
  UINT host = 0;
  busy = busy || m_pGSI->getICSHostUser(host) || m_pGSI->isICSHosting();
  if (!busy)
    return 1;
  // Posted and not sent, so the refusal is returned to the system without waiting for the main
  // window to handle the message.
  if (m_pMainWnd != nullptr)
    m_pMainWnd->PostMessage(m_uMessages[EEngineMessage_SHUTDOWNABORT], 0, 0);
  return 0;
}

// On Windows the process ends with the session; here nothing else ends it, so the shutdown
// is followed by the close.
void CAppEngine::handleSystemShutdown(WPARAM ending) {
  if (ending != 1) {
    engineTrace("handleSystemShutdown", "Allowing application to continue operation");
    return;
  }
  // The login manager's notice reaches the engine twice (the window layer tells every window,
  // the engine's own watcher holds the shutdown back until the engine is done): the first closes.
  if (m_bSessionEnded)
    return;
  // Set before the close begins, since the second notice can arrive while the first is still being
  // handled.
  m_bSessionEnded = true;
  engineTrace("handleSystemShutdown", "Shutting down application");
  closeApplicationAfterShutdown();
}

void CAppEngine::onDuplicateUid() {
  if (m_bShuttingDown != 0)
    return;
  // Set before the dialog opens: DoModal keeps handling messages, and a further report of the
  // duplicate must not open a second dialog.
  m_bShuttingDown = 1;
  if (m_pGSI != nullptr)
    m_pGSI->deactivateMMS(true);
  if (m_pMainWnd != nullptr)
    m_pMainWnd->ShowWindow(SW_HIDE);
  NEB_DialogContent content = engineDialogContent(IDS_DUPLICATE_UID_CAPTION, IDS_DUPLICATE_UID_TEXT);
  addDialogButton(content, IDS_OK, 2);
  addDialogButton(content, IDS_HELP, 9);
  NEB_CDialog dialog(content, this);
  // Help opens its topic first, but the application closes whichever button was pressed.
  if (dialog.DoModal() == 9)
    showHelpTopic("#InstallingFromAnImage");
  closeApplicationAfterShutdown();
}

void CAppEngine::buildHelpMenu() {
  if (m_pMainWnd == nullptr)
    return;
  HMENU menu = m_pMainWnd->getHelpMenu();
  if (menu == nullptr)
    return;
  // Emptying the menu first lets it be rebuilt without doubled entries. Deleting at position 0
  // works because the rest moves up, and a count of -1, given on failure, ends the loop as well.
  while (GetMenuItemCount(menu) > 0)
    DeleteMenu(menu, 0, MF_BYPOSITION);
  auto item = [menu](UINT text, UINT command) { AppendMenuA(menu, MF_STRING, command, engineString(text)); };
  auto separator = [menu] { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); };
  // Without preferences the three optional entries are left out. The setting that hides the update
  // entry also stops checkOnlineUpdate.
  bool tellAFriend = m_pPreferences != nullptr && !m_pPreferences->getDSCTAF();
  bool onlineSupport = m_pPreferences != nullptr && !m_pPreferences->getDONLS();
  bool updates = m_pPreferences != nullptr && !m_pPreferences->getDUC();
  int brand = LUM_CApp::getInstance()->getAppBrand();
  if (tellAFriend) {
    item(IDS_MENU_TELL_A_FRIEND, ID_HELP_TELL_A_FRIEND);
    separator();
  }
  item(IDS_MENU_TUTORIAL, ID_HELP_TUTORIAL);
  if (brand != 3)
    item(IDS_MENU_QUICK_REFERENCE, ID_HELP_QUICK_REFERENCE);
  item(IDS_MENU_HELP_TOPICS, ID_HELP_TOPICS);
  separator();
  item(IDS_MENU_SUPPORT_FILE, ID_HELP_SUPPORT_FILE);
  item(IDS_MENU_LOG_FOLDER, ID_HELP_LOG_FOLDER);
  // Drawn only if at least one of the two entries follows; otherwise two separators would stand
  // next to each other.
  if (onlineSupport || updates)
    separator();
  if (onlineSupport)
    item(IDS_MENU_ONLINE_SUPPORT, ID_HELP_SUPPORT);
  if (updates)
    item(IDS_MENU_CHECK_UPDATES, ID_HELP_UPDATES);
  separator();
  item(IDS_MENU_PRIVACY, ID_HELP_PRIVACY);
  item(brand == 3 ? IDS_MENU_ABOUT_BRAND3 : IDS_MENU_ABOUT, ID_HELP_ABOUT);
}

// Adds to the loaded menu without emptying it, unlike buildHelpMenu, so it should run once for
// each menu loaded.
void CAppEngine::buildTrayMenu() {
  HMENU menu = m_hTrayMenu != nullptr ? GetSubMenu(m_hTrayMenu, 0) : nullptr;
  if (menu == nullptr)
    return;
  if (NEB_ITool *whiteboard = ToolRegistry::getInstance()->findTool(1))
    InsertMenuA(menu, ID_TRAY_SEND_FILES, MF_BYCOMMAND | MF_STRING, 3204, whiteboard->getName());
  // Both entries go in at position 0, so the later one ends up on top: first the separator, then
  // the open entry above it, then the entries that were there before.
  InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, ID_TRAY_OPEN, engineFormat(IDS_MENU_OPEN_APP, {engineFullAppName()}));
}
