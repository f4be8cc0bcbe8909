// The main window's object: construction, binding to the engine, creation and teardown.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CLUMToolTips.h"
#include "CUIScheme.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CWindowMenu.h"
#include "frmMain_Text.h"

#include <new>

namespace {
// Keeps the main window's one object and carries it from construction to teardown. getInstance
// builds it, init binds the engine and scheme and allocates the three list objects, create makes
// the window, and release deletes the object. During create, OnCreate builds the child windows in
// dependency order; OnDestroy takes them down again while the C++ objects wait for the destructor.
// Notifications, tool commands and menu openings pass through the overrides at the end, which fall
// back on CDialog for what they don't handle.
CfrmMain *g_mainWindow = nullptr;

// Tree style bits: several items under one parent, double clicks, sorted top level, expander
// boxes, dotted lines, lines at the top level.
constexpr DWORD kTreeStyle = 0x03E4;
constexpr UINT kTreeNotify = 0x3D;
} // namespace

// Tool button ids have no entry here: OnCmdMsg launches them before this map is searched.
BEGIN_MESSAGE_MAP(CfrmMain, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_CLOSE()
ON_WM_KEYDOWN()
ON_WM_KILLFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_COMMAND(CfrmMain::ID_TOGGLE_USERS, &CfrmMain::OnToggleUsers)
ON_COMMAND(CfrmMain::ID_TOGGLE_GROUPS, &CfrmMain::OnToggleGroups)
ON_COMMAND(CfrmMain::ID_NAME_BUTTON, &CfrmMain::OnNameButton)
ON_COMMAND_RANGE(CfrmMain::ID_FIRST_ROOM, CfrmMain::ID_LAST_ROOM, &CfrmMain::OnRoomCommand)
ON_UPDATE_COMMAND_UI_RANGE(CfrmMain::ID_FIRST_ROOM, CfrmMain::ID_LAST_ROOM, &CfrmMain::OnUpdateRoomCommand)
ON_COMMAND_RANGE(CfrmMain::ID_FIRST_FILTER, CfrmMain::ID_LAST_FILTER, &CfrmMain::OnFilterCommand)
ON_UPDATE_COMMAND_UI_RANGE(CfrmMain::ID_FIRST_FILTER, CfrmMain::ID_LAST_FILTER, &CfrmMain::OnUpdateFilterCommand)
// The command table: rooms and filters above take their own ids first.
ON_COMMAND_RANGE(3000, 3300, &CfrmMain::OnCommandTable)
ON_UPDATE_COMMAND_UI_RANGE(3000, 3300, &CfrmMain::OnUpdateCommandTable)
ON_COMMAND_RANGE(2136, 2137, &CfrmMain::OnCommandTable)
ON_COMMAND(57601, &CfrmMain::showAndActivate)
ON_UPDATE_COMMAND_UI(57601, &CfrmMain::OnUpdateCommandTable)
END_MESSAGE_MAP()

CfrmMain *CfrmMain::getInstance() {
  // Built on first use. The allocation doesn't throw, so a caller can get null when memory runs
  // out.
  if (g_mainWindow == nullptr)
    g_mainWindow = new (std::nothrow) CfrmMain;
  return g_mainWindow;
}

void CfrmMain::release() {
  // The global is cleared before the delete, so nobody reaches the half-destroyed object through
  // it. A getInstance call after this builds a new, uninitialised object that needs init and
  // create again.
  CfrmMain *window = g_mainWindow;
  g_mainWindow = nullptr;
  delete window;
}

// Runs before any window exists. The main menu has to be loaded here because createBars passes it
// to the menu bar.
CfrmMain::CfrmMain() {
  registerMessages();
  m_cMainMenu.LoadMenu(IDR_MAIN_MENU);
  m_strRoomLabel = TEXT("Room:");
  m_strMyStatus = mainText(IDS_MAIN_STATUS_ONLINE);
}

// Frees the C++ objects; their windows are destroyed in OnDestroy. The engine and the scheme
// belong to others and are left alone. DestroyMenu also destroys the submenus still attached to
// the main menu, which is why OnDestroy detaches the Manage submenus it destroys itself.
CfrmMain::~CfrmMain() {
  delete m_pcUserTree;
  m_pcUserTree = nullptr;
  delete m_pcGroupList;
  m_pcGroupList = nullptr;
  delete m_pcMemberList;
  m_pcMemberList = nullptr;
  delete m_pcWindowMenu;
  m_pcWindowMenu = nullptr;
  delete m_pcListTips;
  m_pcListTips = nullptr;
  delete m_pcDragImage;
  m_pcDragImage = nullptr;
  m_cMainMenu.DestroyMenu();
  clearToolCommands();
  m_aToolCommands.RemoveAll();
}

// Registering the same text gives the same number in every process of the session, so sender and
// window agree without a shared constant. The numbers are known only at run time, so they are kept
// in fields and can't serve as case labels.
void CfrmMain::registerMessages() {
  m_nWmHuxLstDropFiles = RegisterWindowMessage(TEXT("WM_HUXLST_DROPFILES"));
  m_nWmHuxMultiCtrlDropFiles = RegisterWindowMessage(TEXT("WM_HUXMULTICTRL_DROPFILES"));
  m_nWmHuxDropVCard = RegisterWindowMessage(TEXT("WM_HUX_DROPVCARD"));
  m_nWmFilterUpdate = RegisterWindowMessage(TEXT("WM_NEB_FILTERUPDATE"));
  m_nWmUserUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  m_nWmNetworkChange = RegisterWindowMessage(TEXT("WM_NEB_NETWORKCHANGE"));
  m_nWmNetworkCommand = RegisterWindowMessage(TEXT("WM_NEB_NETWORKCOMMAND"));
  m_nWmMaxNetworkLength = RegisterWindowMessage(TEXT("WM_NEB_MAXNETWORKLENGTH"));
  m_nWmDiagInfoSuccess = RegisterWindowMessage(TEXT("WM_NEB_DIAGINFOSUCCESS"));
  m_nWmResourceUpdate = RegisterWindowMessage(TEXT("WM_RM_RESOURCEUPDATE"));
  m_nWmShutdownAbort = RegisterWindowMessage(TEXT("WM_SHUTDOWNABORT"));
  // The diagnostic program reports the support file from its own process; the window's other
  // messages carry records of this process and are refused from outside it.
  ChangeWindowMessageFilter(m_nWmDiagInfoSuccess, MSGFLT_ADD);
}

// Call once, before create: OnCreate reads both pointers and creates windows for the three lists.
// A list that could not be allocated stays null, and the methods that use the lists test for that.
// Without an engine or a scheme the window still opens, with fewer features and icons.
void CfrmMain::init(CAppEngine *engine, CUIScheme *scheme) {
  m_pcEngine = engine;
  m_pcScheme = scheme;
  m_cProfile.setEngine(engine);
  m_pcUserTree = new (std::nothrow) HUX_CMultiCtrl(1);
  m_pcGroupList = new (std::nothrow) HUX_CListCtrl(2);
  m_pcMemberList = new (std::nothrow) HUX_CListCtrl(3);
}

// WM_CREATE arrives during this call, so OnCreate has already run when it returns.
BOOL CfrmMain::create() { return CDialog::Create(IDD, CWnd::FromHandle(::GetDesktopWindow())); }

bool CfrmMain::addUser(const CUserInfo &) { return true; }

// Enter and Escape never close the main window.
void CfrmMain::OnOK() {}
void CfrmMain::OnCancel() {}

// Writes when trace bit 0x80 is set and an error handler exists. The method name is fixed to
// OnDestroy, so the helper suits that method alone, and the text is what tells its steps apart.
void CfrmMain::trace(const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x80) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x80, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__,
                                         TEXT("frmMain"), TEXT("OnDestroy"), text);
}

// A kept Manage submenu leaves the Manage menu before it is destroyed, so that destroying the
// main menu later does not destroy it a second time.
void CfrmMain::detachManageMenu(HMENU menu) {
  // Position 2 is the third entry of the main menu, counted from zero. Moving the top-level
  // entries means changing this number.
  HMENU manage = m_cMainMenu.m_hMenu != nullptr ? ::GetSubMenu(m_cMainMenu.m_hMenu, 2) : nullptr;
  if (manage == nullptr || menu == nullptr)
    return;
  // Counts down because a removal shifts the entries behind it: after taking out position 4,
  // positions 3 to 0 are still where they were. RemoveMenu unhooks the submenu without destroying
  // it, so the handle stays valid for destroyMenu.
  for (int i = ::GetMenuItemCount(manage) - 1; i >= 0; --i)
    if (::GetSubMenu(manage, i) == menu)
      ::RemoveMenu(manage, UINT(i), MF_BYPOSITION);
}

// Takes the handle by reference and clears it, so a second call does nothing. OnDestroy relies on
// this when its last loop meets a Manage menu it destroyed earlier. IsMenu skips a handle that has
// already gone along with its parent menu.
void CfrmMain::destroyMenu(HMENU &menu) {
  if (menu != nullptr && ::IsMenu(menu))
    ::DestroyMenu(menu);
  menu = nullptr;
}

int CfrmMain::OnCreate(CREATESTRUCT *cs) {
  // Returning -1 makes Windows abandon the creation, so nothing below may run on a failed base
  // call.
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  createBars();
  setMenuIcons();
  createLists();
  if (m_pcScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_pcScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_pcScheme->getAppIcon(true)));
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pcScheme->getFont(CUIScheme::FontNormal)), FALSE);
  }
  if (LUM_CApp *app = LUM_CApp::getInstance()) {
    LUM_CString name;
    app->getFullAppName(name);
    SetWindowText(CString(name.c_str()));
  }
  m_hCurArrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_hCurDropAllowed = ::LoadCursor(nullptr, IDC_ARROW);
  m_hCurSplitter = ::LoadCursor(nullptr, IDC_SIZEWE);
  m_hCurDropRefused = ::LoadCursor(nullptr, IDC_NO);
  // These flags are read before the menus and bars are built because initButtonBar uses
  // m_bNotesAvailable to decide on the replicate button. Without an engine each of them is false.
  m_bNotesAvailable = m_pcEngine != nullptr && m_pcEngine->isNORSAvailable();
  m_bNetMeetingInstalled = m_pcEngine != nullptr && m_pcEngine->isNetMeetingInstalled();
  m_bCalendarInstalled = m_pcEngine != nullptr && m_pcEngine->isCalendarInstalled();
  m_bRoomsShown = m_pcEngine != nullptr && CAppPreferences::getInstance()->getMMS_EnableNetworks();
  // The menus come before the bars: initButtonBar and initStatusBar hand menu handles to their
  // buttons and icons. initListTips needs the list windows that createLists made above.
  initMenus();
  initContextMenus();
  initButtonBar();
  initToolBar();
  initHeaders();
  initStatusBar();
  initListTips();
  m_cToolTip.Create(this, TTS_ALWAYSTIP);
  m_bCreated = true;
  setupLists();
  m_bSyncingSelection = false;
  updateProfileFromSelection();
  updateReplicationButton();
  return 0;
}

// The bars start with empty rectangles and get their place from a later layout. Both sizes are
// measured here, when the button bar has no buttons yet; the tool bar counts as zero because
// initToolBar fills it later.
void CfrmMain::createBars() {
  const RECT none{0, 0, 0, 0};
  m_cMenuBar.Create(WS_CHILD | WS_VISIBLE | 0x1, none, this, ID_MENU_BAR, &m_cMainMenu);
  m_cButtonBar.Create(WS_CHILD | WS_VISIBLE, none, this, ID_BUTTON_BAR);
  m_cToolBar.Create(WS_CHILD | WS_VISIBLE, none, this, ID_TOOL_BAR);
  if (m_pcScheme != nullptr) {
    m_cButtonBar.setImageList(&m_pcScheme->getStatusImageList());
    m_cToolBar.setImageList(&m_pcScheme->getStatusImageList());
  }
  CSize menu = m_cMenuBar.getBarSize();
  CSize buttons = m_cButtonBar.getBarSize();
  m_sizeMenuBar = {menu.cx, menu.cy};
  m_sizeButtonBar = {buttons.cx, buttons.cy};
  m_sizeToolBar = {0, 0};
}

// Icons are registered by command id for the command bar class, not for one menu, so an id has the
// same icon wherever it appears. The three status commands 3122 to 3124 have their own pictures on
// a tablet.
void CfrmMain::setMenuIcons() {
  if (m_pcScheme == nullptr)
    return;
  const bool tablet = m_pcEngine != nullptr && m_pcEngine->isTabletPC();
  struct Entry {
    int command;
    LPCTSTR icon;
  };
  const Entry entries[] = {
      {3122, tablet ? TEXT("tableton.ico") : TEXT("desktopon.ico")},
      {3123, tablet ? TEXT("tabletaway.ico") : TEXT("statusaway.ico")},
      {3124, tablet ? TEXT("tabletdnd.ico") : TEXT("statusdnd.ico")},
      {3225, TEXT("ADHOC_Disabled.ico")}, {3171, TEXT("certificate.ico")}, {3176, TEXT("lock.ico")},
      {3174, TEXT("lock.ico")}, {3284, TEXT("sharedfolder.ico")}, {3285, TEXT("sharedprinter.ico")},
      {3210, TEXT("Calendar.ico")}, {3196, TEXT("Calendar.ico")}, {3212, TEXT("NetMeeting.ico")},
      {3191, TEXT("NetMeeting.ico")}, {3167, TEXT("replicate.ico")}, {3211, TEXT("replicate.ico")},
      {3104, TEXT("creategroup.ico")}, {3134, TEXT("creategroup.ico")}, {3106, TEXT("delgroup.ico")},
      {3136, TEXT("delgroup.ico")}, {3102, TEXT("adduser.ico")}, {3132, TEXT("adduser.ico")},
      {3103, TEXT("removeuser.ico")}, {3133, TEXT("removeuser.ico")}, {3120, TEXT("removeuser.ico")},
      {3116, TEXT("about.ico")}};
  for (const Entry &entry : entries)
    NEB_CCmdBar::setCommandIcon(entry.command, m_pcScheme->getIcon(entry.icon, 16));
  for (int command : {3107, 3139, 3282, 3281})
    NEB_CCmdBar::setCommandIcon(command, m_pcScheme->getWindowsFolderIcon());
  NEB_CCmdBar::setCommandIcon(3219, m_pcScheme->getResourceIcon677());
}

// Creates the windows for the objects from init; colours, fonts and images follow in setupLists.
// The member list alone of the two lists takes a multiple selection.
void CfrmMain::createLists() {
  const RECT none{0, 0, 0, 0};
  const DWORD base = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  if (m_pcUserTree != nullptr) {
    m_pcUserTree->Create(WS_EX_STATICEDGE, base | kTreeStyle, none, this, ID_USER_TREE);
    // Adds to the flags the control already has, so its defaults stay on.
    m_pcUserTree->setNotifyFlags(m_pcUserTree->getNotifyFlags() | kTreeNotify);
  }
  if (m_pcGroupList != nullptr)
    m_pcGroupList->Create(WS_EX_STATICEDGE, base | NEB_LCS_SORTTEXT | NEB_LCS_DBLCLKS, none, this, ID_GROUP_LIST);
  if (m_pcMemberList != nullptr)
    m_pcMemberList->Create(WS_EX_STATICEDGE, base | NEB_LCS_SORTTEXT | NEB_LCS_DBLCLKS | NEB_LCS_MULTISELECT, none,
                           this, ID_MEMBER_LIST);
  for (HUX_CListCtrl *list : {m_pcGroupList, m_pcMemberList}) {
    if (list == nullptr)
      continue;
    list->enableBasicNotify(TRUE);
    list->enableSelChangeNotify(TRUE);
    list->enableKeyNotify(TRUE);
    list->setHoverTracking(TRUE);
  }
}

void CfrmMain::setupLists() {
  HFONT font = m_pcScheme != nullptr ? m_pcScheme->getFont(CUIScheme::FontNormal) : nullptr;
  if (m_pcUserTree != nullptr) {
    // The whole colour table is read first and one entry replaced, because setColorScheme takes
    // the complete table. The other colours keep the control's own values.
    COLORREF colors[NEB_MCC_COUNT];
    m_pcUserTree->getColorScheme(colors);
    colors[NEB_MCC_BACK] = RGB(255, 255, 255);
    m_pcUserTree->setColorScheme(colors);
    if (m_pcScheme != nullptr) {
      m_pcUserTree->setImageList(&m_pcScheme->getStatusImageList(), 0);
      m_pcUserTree->setStateImageList(&m_pcScheme->getSecurityImageList());
    }
    // The first delay, 1000 ms, must stay below the 1200 ms that initListTips gives the tooltip,
    // or the tip would open before its text is there.
    m_pcUserTree->setDelays(1000, 3000);
    m_pcUserTree->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    m_pcUserTree->setItemSpacing(SIZE{0, 5});
    // Registering needs the control's window, so it can't happen before createLists has run.
    // OnDestroy revokes it while that window still exists.
    m_cUserTreeDropTarget.Register(m_pcUserTree);
  }
  for (HUX_CListCtrl *list : {m_pcGroupList, m_pcMemberList}) {
    if (list == nullptr)
      continue;
    COLORREF colors[NEB_LCC_COUNT];
    list->getColorScheme(colors);
    colors[NEB_LCC_BACK] = RGB(255, 255, 255);
    list->setColorScheme(colors);
    if (m_pcScheme != nullptr) {
      list->setImageList(&m_pcScheme->getStatusImageList());
      list->setStateImageList(&m_pcScheme->getSecurityImageList());
    }
    list->setDelays(1000, 3000);
    list->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (m_pcGroupList != nullptr)
    m_cGroupListDropTarget.Register(m_pcGroupList);
  if (m_pcMemberList != nullptr)
    m_cMemberListDropTarget.Register(m_pcMemberList);
}

// Takes the window down from the outside in: running activities first, then tooltips, menus and
// drop targets, then rows, list windows and bars. A step that still needs a window comes before
// that window is destroyed.
void CfrmMain::OnDestroy() {
  trace(TEXT("entering OnDestroy()"));
  // An unfinished drag is ended without a drop while the lists it works on still exist.
  if (m_bDraggingUsers)
    endUserDrag(false, POINT{0, 0});
  if (m_nDiscoveryTimer != 0) {
    trace(TEXT("killing discovery timer"));
    KillTimer(m_nDiscoveryTimer);
    m_nDiscoveryTimer = 0;
  }
  trace(TEXT("deleting tooltips"));
  if (m_cToolTip.GetSafeHwnd() != nullptr)
    m_cToolTip.DestroyWindow();
  if (m_pcListTips != nullptr && m_pcListTips->GetSafeHwnd() != nullptr) {
    // The tools are removed while the list windows are alive, because a tooltip identifies them by
    // window.
    for (CWnd *list : {static_cast<CWnd *>(m_pcUserTree), static_cast<CWnd *>(m_pcGroupList),
                       static_cast<CWnd *>(m_pcMemberList)})
      if (list != nullptr)
        m_pcListTips->removeTool(list);
    m_pcListTips->DestroyWindow();
  }
  trace(TEXT("deleting cursors"));
  // The standard cursors are shared: forgetting them is all their release needs.
  m_hCurArrow = m_hCurSplitter = m_hCurDropAllowed = m_hCurDropRefused = nullptr;
  destroyMenu(m_hUserMenu);
  destroyMenu(m_hGroupMenu);
  destroyMenu(m_hMemberMenu);
  // With rooms hidden, this submenu is destroyed early. The loop at the end then finds a null
  // handle and skips it.
  if (!m_bRoomsShown) {
    detachManageMenu(m_ahManageMenus[1]);
    destroyMenu(m_ahManageMenus[1]);
  }
  trace(TEXT("revoking drop targets"));
  m_cUserTreeDropTarget.Revoke();
  m_cMemberListDropTarget.Revoke();
  m_cGroupListDropTarget.Revoke();
  trace(TEXT("removing all listed users"));
  // Raised while the code itself empties the lists, so that these changes can be told from a
  // user's selection, and lowered again once the rows are gone.
  m_bSyncingSelection = true;
  if (m_pcUserTree != nullptr && m_pcUserTree->GetSafeHwnd() != nullptr)
    m_pcUserTree->deleteAllItems();
  forgetUserRows();
  if (m_pcGroupList != nullptr && m_pcGroupList->GetSafeHwnd() != nullptr)
    m_pcGroupList->deleteAllItems();
  if (m_pcMemberList != nullptr && m_pcMemberList->GetSafeHwnd() != nullptr)
    m_pcMemberList->deleteAllItems();
  m_bSyncingSelection = false;
  trace(TEXT("destroying user/group list controls"));
  for (CWnd *list : {static_cast<CWnd *>(m_pcUserTree), static_cast<CWnd *>(m_pcGroupList),
                     static_cast<CWnd *>(m_pcMemberList)})
    if (list != nullptr && list->GetSafeHwnd() != nullptr)
      list->DestroyWindow();
  trace(TEXT("destroying header controls"));
  m_cUserHeader.DestroyWindow();
  m_cGroupHeader.DestroyWindow();
  m_cStatusBar.DestroyWindow();
  trace(TEXT("destroying toolbars"));
  m_cToolBar.DestroyWindow();
  m_cButtonBar.DestroyWindow();
  m_cMenuBar.DestroyWindow();
  trace(TEXT("destroying toolbar image list"));
  // Deleted after the tool bar that draws from it. Clearing the handle lets initToolBar create a
  // new list if the window is created again.
  if (m_cToolImages.GetSafeHandle() != nullptr)
    m_cToolImages.DeleteImageList();
  clearToolCommands();
  trace(TEXT("calling base member CDialog::OnDestroy()"));
  m_bCreated = false;
  CDialog::OnDestroy();
  trace(TEXT("deleting remaining menus"));
  // Detaching comes before destroying for each handle; the destructor then destroys the main menu
  // without meeting these submenus again.
  for (HMENU &menu : m_ahManageMenus) {
    detachManageMenu(menu);
    destroyMenu(menu);
  }
  trace(TEXT("leaving OnDestroy()"));
}

BOOL CfrmMain::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && (header->idFrom == ID_USER_HEADER || header->idFrom == ID_GROUP_HEADER)) {
    const bool users = header->idFrom == ID_USER_HEADER;
    // A click on button 0 and a double click anywhere on the header do the same: they open or
    // close the section.
    if ((header->code == NEB_HCN_BUTTONCLICK &&
         reinterpret_cast<const NEB_NMHCBUTTON *>(lParam)->button == 0) ||
        header->code == UINT(NM_DBLCLK)) {
      toggleSection(users);
      *result = 0;
      return TRUE;
    }
    if (!users && header->code == NEB_HCN_SIZEDRAG) {
      const int delta = reinterpret_cast<const NEB_NMHCSIZEDRAG *>(lParam)->delta;
      // The two heights change by opposite amounts, so their sum stays the same. With 100 and 200,
      // a delta of 50 gives 150 and 150. A delta of -30 would leave 70 for the tree, below the
      // minimum of 75, and the step is dropped whole instead of being cut to fit.
      if (m_bShowUsers && m_bShowGroups &&
          ((delta < 0 && m_nUserTreeHeight + delta >= 75) || (delta > 0 && m_nGroupPaneHeight - delta >= 75))) {
        m_nUserTreeHeight += delta;
        m_nGroupPaneHeight -= delta;
        recalcLayout();
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      }
      *result = 0;
      return TRUE;
    }
  }
  if (header != nullptr && m_cToolTip.GetSafeHwnd() != nullptr && header->hwndFrom == m_cToolTip.GetSafeHwnd() &&
      (header->code == TTN_NEEDTEXTA || header->code == TTN_NEEDTEXTW)) {
    // An ANSI text request goes to onToolTipText; a wide one, or one it doesn't answer, goes on to
    // CDialog. Neither reaches onListNotify.
    if (header->code == TTN_NEEDTEXTA && onToolTipText(const_cast<NMHDR *>(header)))
      return TRUE;
  } else if (onListNotify(header, lParam, result)) {
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CfrmMain::PreTranslateMessage(MSG *msg) {
  // The tooltip sees mouse messages meant for child windows only if they are relayed. The message
  // then continues on its normal way.
  if (m_cToolTip.GetSafeHwnd() != nullptr)
    m_cToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return CDialog::PreTranslateMessage(msg);
}

// The tool buttons' commands go to the launcher.
BOOL CfrmMain::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  // A null pHandlerInfo means the command is to be carried out, not just looked up. An id in the
  // range without a record falls through to CDialog. A failed launch still counts as handled.
  if (nCode == CN_COMMAND && pHandlerInfo == nullptr && nID >= ID_FIRST_TOOL && nID <= ID_LAST_TOOL &&
      findToolCommand(int(nID)) != nullptr) {
    launchToolCommand(int(nID));
    return TRUE;
  }
  return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CfrmMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A menu's entries are computed each time it opens, after the default processing; the
  // system menu keeps its own.
  if (message == WM_INITMENU || message == WM_INITMENUPOPUP) {
    LRESULT result = DefWindowProc(message, wParam, lParam);
    // For a popup, a nonzero high word of lParam marks the system menu. WM_INITMENU carries no
    // such mark and is passed on directly.
    if (message == WM_INITMENU || HIWORD(lParam) == 0)
      updateMenuItems(reinterpret_cast<HMENU>(wParam));
    return result;
  }
  if (message == WM_CAPTURECHANGED) {
    // The base class goes first, then the window that takes the capture is passed on; it is null
    // when no window does.
    LRESULT result = CDialog::WindowProc(message, wParam, lParam);
    OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
    return result;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
