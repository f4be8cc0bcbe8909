/*
 * Runs the handheld's main window and ties its panes, pagers, tray icon and services together. The
 * constructor makes the pane objects without windows; Create then makes the frame, and OnCreate,
 * running inside that call, builds the child windows, COM clients, security manager and tray icon
 * in an order the later steps rely on. Service messages reach the user directory and the panes
 * through notifyViews and postToViews, while layoutPanes places the list, current pager and lower
 * pane from the state of the input panel. OnDestroy undoes the work before the windows go, and
 * PostNcDestroy deletes a frame that was fully created.
 */
#include "CCEMainFrame.h"

#include "CCECalendarSharingWnd.h"
#include "CCECertificateBrowserWnd.h"
#include "CCEPagerWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "CEFrameTrace.h"
#include "CCEDialogBackdrop.h"
#include "CEBrandLibrary.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "wince.h"

namespace {

constexpr UINT kTrayIconId = 1028;
constexpr UINT kPrevPagerId = 1061;
constexpr UINT kNextPagerId = 1062;
constexpr UINT_PTR kFrameTimerEvent = 9898;
constexpr UINT kFrameTimerMs = 500;
constexpr int kPaneGap = 3;
constexpr int kLowerAreaHeight = 145;
constexpr int kLowerAreaWithPagerHeight = 125;
constexpr int kTallPagerHeight = 55;
constexpr int kPagerButtonSize = 16;
// The frame's window style; WS_VISIBLE is added unless the user starts the program minimised.
constexpr DWORD kFrameStyle = 0x00008000u;
constexpr DWORD kBackdropExStyle = 8;
constexpr DWORD kBackdropStyle = 0x90000000u;

// Together with the closing zero this fills the 64 characters of the tip.
constexpr int kTrayTipUnits = 63;

} // namespace

// Static because the timer callback gets no frame. Zero means that no countdown may run: it holds
// until OnCreate has finished and again from OnDestroy on, and runFrameTimer then does nothing.
UINT_PTR CCEMainFrame::s_frameTimerId = 0;

// A title of 70 units is cut to 63, or to 62 when the 63rd is the first half of a surrogate pair.
CString CCEMainFrame::trayTip(const CString &title) {
  if (title.GetLength() <= kTrayTipUnits) return title;
  // never half of a surrogate pair at the end
  const TCHAR last = title[kTrayTipUnits - 1];
  return title.Left(last >= 0xD800 && last <= 0xDBFF ? kTrayTipUnits - 1 : kTrayTipUnits);
}

// Only the exact text "1" counts as set. The fallback decides when the general preferences are not
// loaded, and is also handed to the lookup as its default.
bool CCEMainFrame::generalFlag(LPCTSTR key, LPCTSTR fallback) {
  LUM_CPreferences *general = CCEUIContext::instance().m_pPrefGeneral.get();
  if (general == nullptr) return CString(fallback) == TEXT("1");
  return CString(static_cast<const TCHAR *>(general->getPreference(key, LUM_CString(fallback), false))) == TEXT("1");
}

BEGIN_MESSAGE_MAP(CCEMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_HELP, &CCEMainFrame::OnHelp)
ON_COMMAND(ID_CE_CHAT, &CCEMainFrame::OnChat)
ON_COMMAND(ID_CE_SEND_FILES, &CCEMainFrame::OnSendFiles)
ON_COMMAND(ID_CE_VIEW_SHARED_FOLDERS, &CCEMainFrame::OnViewSharedFolders)
ON_COMMAND(ID_CE_VIEW_WEB_PAGES, &CCEMainFrame::OnViewWebPages)
ON_COMMAND(ID_CE_SEND_STICKY_NOTE, &CCEMainFrame::OnSendStickyNote)
ON_COMMAND(ID_CE_PRINT_FILES, &CCEMainFrame::OnPrintFiles)
ON_COMMAND(ID_CE_SHARE_CALENDAR, &CCEMainFrame::OnShareCalendar)
ON_COMMAND(ID_CE_SEND_MY_VCARD, &CCEMainFrame::OnSendMyVCard)
ON_COMMAND(ID_CE_SEND_VCARD, &CCEMainFrame::OnSendVCardToUsers)
END_MESSAGE_MAP()

CCEMainFrame::CCEMainFrame() {
  CCEUIContext::instance().loadResources(this, &CEBrandLibrary());
  CCEUserDirectory::instance().setOwnerWindow(this);
  loadPreferences();
  // The list of pagers is static, like the timer id, so a new frame has to start it empty.
  pagers().clear();
  s_frameTimerId = 0;
  m_pBackdrop = std::make_unique<CCEDialogBackdrop>();
  m_pUserList = std::make_unique<CCEUserListWnd>();
  m_pActivityStrip = std::make_unique<CCEServiceActivityStrip>();
  m_pSendFiles = std::make_unique<CCESendFilesWnd>();
  m_pPrintFiles = std::make_unique<CCEPrintFilesWnd>();
  m_pSharedFolders = std::make_unique<CCESharedFoldersWnd>();
  m_pStickyNote = std::make_unique<CCEStickyNoteWnd>();
  m_pCalendar = std::make_unique<CCECalendarSharingWnd>();
  m_pCertificateBrowser = std::make_unique<CCECertificateBrowserWnd>();
  m_pSharedWebPages = std::make_unique<CCESharedWebPagesWnd>();
}

CCEMainFrame::~CCEMainFrame() {
  CCEUserDirectory::instance().setOwnerWindow(nullptr);
  // The panes go in the reverse order of their making, and the shared resources are released only
  // after them.
  m_pSharedWebPages.reset();
  m_pCertificateBrowser.reset();
  m_pCalendar.reset();
  m_pStickyNote.reset();
  m_pSharedFolders.reset();
  m_pPrintFiles.reset();
  m_pSendFiles.reset();
  m_pActivityStrip.reset();
  m_pUserList.reset();
  m_pBackdrop.reset();
  CCEUIContext::instance().releaseResources();
}

BOOL CCEMainFrame::Create(LPCTSTR className, CWnd *parent) {
  // The start-up splash, closed once the frame has made its children and services.
  m_pBackdrop->create(kBackdropExStyle, kBackdropStyle);
  // The shell's class registration puts "WCE_" before every name; a second copy and the setup
  // library look for the frame by that name.
  const CString registered = CString(TEXT("WCE_")) + className;
  WNDCLASS windowClass{};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // MFC puts its own window procedure in place while CreateEx runs, so the default one registered
  // here is just the starting point.
  windowClass.lpfnWndProc = ::DefWindowProc;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_CE_APPLICATION));
  windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
  windowClass.lpszClassName = registered;
  if (!AfxRegisterClass(&windowClass)) return FALSE;
  CString title;
  title.LoadString(IDS_CE_APP_TITLE);
  const bool startMinimised = generalFlag(TEXT("StartMinFlag"), TEXT("0"));
  // OnCreate reads this style bit again: without WS_VISIBLE it makes no command bar and does not
  // take the foreground.
  const DWORD style = startMinimised ? kFrameStyle : (kFrameStyle | WS_VISIBLE);
  if (!CreateEx(0, registered, title, style, getWorkArea(), parent, 0)) return FALSE;
  // Set only once CreateEx has succeeded. Until then the frame belongs to its creator; from here
  // on PostNcDestroy deletes it, so it must live on the heap.
  m_bCreated = TRUE;
  Invalidate();
  UpdateWindow();
  return TRUE;
}

// Starts from the area with the panel down and moves only the bottom edge up while the input panel
// is shown.
CRect CCEMainFrame::getWorkArea() {
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  const bool panelUp = ::SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON);
  CRect area = getWorkAreaPanelDown();
  if (panelUp) area.bottom = sip.rcVisibleDesktop.bottom;
  return area;
}

// On a 240 by 320 screen with a task bar ending at 26 and a panel button starting at 294, the area
// is (0, 26, 240, 293). If either window is not found, the screen's own edge stands.
CRect CCEMainFrame::getWorkAreaPanelDown() {
  CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  RECT rect{};
  if (HWND taskBar = ::FindWindow(WINCE_TASKBAR_CLASS, nullptr); taskBar && ::GetWindowRect(taskBar, &rect))
    area.top = rect.bottom;
  if (HWND sipButton = ::FindWindow(WINCE_SIPBUTTON_CLASS, nullptr); sipButton && ::GetWindowRect(sipButton, &rect))
    area.bottom = rect.top - 1;
  return area;
}

std::vector<CWnd *> CCEMainFrame::views() const {
  return {m_pUserList.get(),   m_pActivityStrip.get(), m_pSendFiles.get(),
          m_pPrintFiles.get(), m_pSharedFolders.get(), m_pStickyNote.get(),
          m_pCalendar.get(),   m_pCertificateBrowser.get(), m_pSharedWebPages.get()};
}

// The directory handles the message first, so panes that ask it for names find it up to date. Each
// pane's answer replaces the one before, so the caller gets that of the last in views(), the
// shared web pages pane; reordering views() changes the result.
LRESULT CCEMainFrame::notifyViews(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CCEUserDirectory::instance().handleMessage(message, wParam, lParam);
  for (CWnd *view : views())
    result = ::SendMessage(view->GetSafeHwnd(), message, wParam, lParam);
  return result;
}

// Posting only queues the messages, so when this is called on the windows' own thread the
// directory still handles the message before the panes do, although its call comes last.
void CCEMainFrame::postToViews(UINT message, WPARAM wParam, LPARAM lParam) {
  for (CWnd *view : views())
    ::PostMessage(view->GetSafeHwnd(), message, wParam, lParam);
  CCEUserDirectory::instance().handleMessage(message, wParam, lParam);
}

void CCEMainFrame::showActivityTab(int tab) {
  m_pActivityStrip->showService(tab);
  // With no view shown the strip is already the visible pane, as shownView has it, so only another
  // view needs replacing.
  if (m_bViewShown) showView(EView_ActivityStrip);
}

CString CCEMainFrame::getUserDisplayName(unsigned int hUser) const {
  return CCEUserDirectory::instance().getDisplayName(hUser);
}

// Ownership is judged by the module that registered the focused window's class, not by its chain
// of parents. No focus gives FALSE.
BOOL CCEMainFrame::isFocusInOwnWindow() const {
  const HWND focus = ::GetFocus();
  if (focus == nullptr) return FALSE;
  return HINSTANCE(::GetClassLongPtr(focus, GCLP_HMODULE)) == AfxGetInstanceHandle();
}

// -- creation

int CCEMainFrame::OnCreate(CREATESTRUCT *createStruct) {
  if (CFrameWnd::OnCreate(createStruct) == -1) return -1;
  readVersion();
  openLogFile();
  CCEUIContext &context = CCEUIContext::instance();
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(context.m_hIconLarge));
  SendMessage(WM_SETICON, ICON_SMALL, LPARAM(context.m_hIconSmall));
  // Buttons and panes must exist before layoutPanes, which returns at once if the list, the strip
  // or either button has no window. They also come before the COM clients, so that the
  // service-online message below finds its receivers.
  createPagerButtons();
  createViewWindows();
  layoutPanes();
  CreateCOMClients();
  loadSecurityPreferences();
  notifyViews(WM_MMS_SERVICEONLINE, 0, 0);
  // Made after CreateCOMClients because it is given m_pMMS.
  m_pSecurityManager = std::make_unique<CCESecurityManagerWnd>(m_pMMS, this);
  addTrayIcon();
  if (createStruct->style & WS_VISIBLE) createCommandBar();
  showView(EView_ActivityStrip);
  showActivityTab(0);
  updateTitle();
  // A missing preference counts as off, so the rooms are refreshed then too.
  if (!generalFlag(TEXT("MMS_EnableNetworks"), TEXT("0")))
    CCEUserDirectory::instance().refreshRooms();
  if (createStruct->style & WS_VISIBLE) ::SetForegroundWindow(m_hWnd);
  m_pBackdrop->close();
  if (m_pMMS != nullptr) {
    // Without a local certificate the program ends, but through the message loop: creation still
    // reports success, so Create finishes normally and the posted quit message is met afterwards.
    // The timer id stays zero on this path.
    if (!m_pSecurityManager->ensureLocalCertificate(this)) {
      ::PostQuitMessage(0);
      return 0;
    }
    m_bActivateAtIdle = TRUE;
  }
  // the pagers' countdown timer: it runs while a pager is up (addPager starts it)
  s_frameTimerId = kFrameTimerEvent;
  return 0;
}

// Setting a timer that already runs under the same id restarts its 500 ms instead of adding a
// second one, so repeated calls do no harm.
void CCEMainFrame::runFrameTimer(bool run) {
  if (s_frameTimerId == 0) return;
  if (run)
    ::SetTimer(m_hWnd, s_frameTimerId, kFrameTimerMs, frameTimerProc);
  else
    ::KillTimer(m_hWnd, s_frameTimerId);
}

// Any failure leaves the version fields as they were. The fixed information points into the local
// block and is therefore copied out before the return.
void CCEMainFrame::readVersion() {
  TCHAR path[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSize(path, &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (!::GetFileVersionInfo(path, handle, size, block.data()) ||
      !::VerQueryValue(block.data(), TEXT("\\"), reinterpret_cast<LPVOID *>(&fixed), &length) || fixed == nullptr)
    return;
  const DWORD file[2] = {fixed->dwFileVersionMS, fixed->dwFileVersionLS};
  const DWORD product[2] = {fixed->dwProductVersionMS, fixed->dwProductVersionLS};
  // Even indexes take the high word and odd ones the low word, and i / 2 picks the half:
  // 0x00020001 and 0x00030004 give 2, 1, 3, 4.
  for (int i = 0; i < 4; ++i) {
    m_wFileVersion[i] = WORD(i % 2 == 0 ? HIWORD(file[i / 2]) : LOWORD(file[i / 2]));
    m_wProductVersion[i] = WORD(i % 2 == 0 ? HIWORD(product[i / 2]) : LOWORD(product[i / 2]));
    m_aAppVersion[i] = m_wFileVersion[i];
  }
}

// Both buttons start hidden and without size; placePagerButtons gives them their place once there
// are two pagers to move between.
void CCEMainFrame::createPagerButtons() {
  const CCEUIContext &context = CCEUIContext::instance();
  const CRect none(0, 0, 0, 0);
  m_btnPrevPager.Create(TEXT(""), WS_CHILD, none, this, kPrevPagerId);
  m_btnNextPager.Create(TEXT(""), WS_CHILD, none, this, kNextPagerId);
  m_btnPrevPager.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), 0);
  m_btnNextPager.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), 0);
  m_btnPrevPager.setIcons(12, 12, 183, 185);
  m_btnNextPager.setIcons(12, 12, 187, 189);
  m_tips.add(m_btnPrevPager, IDS_CE_TIP_PREVIOUS_NOTICE);
  m_tips.add(m_btnNextPager, IDS_CE_TIP_NEXT_NOTICE);
}

// The empty rectangles are filled in by layoutPanes, which sizes hidden panes as well. Only the
// list and the strip start visible.
void CCEMainFrame::createViewWindows() {
  const CRect none(0, 0, 0, 0);
  const DWORD hiddenPane = WS_CHILD | WS_BORDER;
  m_pUserList->Create(WS_CHILD | WS_VISIBLE, none, this, 1001);
  m_pActivityStrip->Create(WS_CHILD | WS_VISIBLE, none, this, this, 1002);
  m_pSendFiles->Create(hiddenPane, none, this, 1003);
  m_pPrintFiles->Create(hiddenPane, none, this, 1004);
  m_pSharedFolders->Create(hiddenPane, none, this, 1005);
  m_pStickyNote->Create(hiddenPane, none, this, 1006);
  m_pCertificateBrowser->Create(hiddenPane, none, this, 1007);
  m_pCalendar->Create(hiddenPane, none, this, 1008);
  m_pSharedWebPages->Create(hiddenPane, none, this, 1009);
}

void CCEMainFrame::addTrayIcon() {
  m_nid = NOTIFYICONDATA{};
  // the handheld's record, with its 64-character tip
  m_nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
  m_nid.hWnd = m_hWnd;
  m_nid.uID = kTrayIconId;
  m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_nid.uCallbackMessage = WM_TASKBARNOTIFY;
  m_nid.hIcon = CCEUIContext::instance().m_hIconSmall;
  CString title;
  GetWindowText(title);
  const CString tip = trayTip(title);
  // The copy includes the closing zero, and trayTip has already limited the text to what szTip
  // holds. The record is kept in the frame because later changes and the removal of the icon must
  // name the same window and id.
  std::copy(static_cast<LPCTSTR>(tip), static_cast<LPCTSTR>(tip) + tip.GetLength() + 1, m_nid.szTip);
  ::Shell_NotifyIcon(NIM_ADD, &m_nid);
}

void CCEMainFrame::frameTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  // Once OnDestroy has zeroed the id, a late tick matches nothing and no pager is touched.
  if (id != s_frameTimerId) return;
  // A floater may close itself on its last step: walk a copy of the list.
  const std::vector<CCEPagerWnd *> floaters = pagers();
  // The copy protects against a pager leaving the list, not against a deleted one: a step must not
  // delete another pager that is still to come in this walk.
  for (CCEPagerWnd *pager : floaters)
    pager->countdownStep(id);
}

// -- shutdown

void CCEMainFrame::OnDestroy() {
  cetrace::frame(TEXT("OnDestroy"), TEXT("GUI: Beginning Shutdown Sequence"));
  if (m_pBackdrop->GetSafeHwnd() != nullptr) m_pBackdrop->DestroyWindow();
  // The countdown stops first, so that no tick reaches a pager while the pagers are being deleted
  // below.
  if (s_frameTimerId != 0) ::KillTimer(m_hWnd, s_frameTimerId);
  s_frameTimerId = 0;
  stopNoDiscoveryTimer();
  savePreferences();
  // Sent while the panes still have windows and the COM clients still live, so that each pane can
  // finish its own work with them.
  notifyViews(WM_APP_SHUTDOWN, 0, 0);
  ::Shell_NotifyIcon(NIM_DELETE, &m_nid);
  cetrace::frame(TEXT("OnDestroy"), TEXT("GUI: Shutting Down COM Clients..."));
  if (m_pMMS != nullptr && m_bMembershipActivated) {
    m_pMMS->deactivate();
    m_bMembershipActivated = FALSE;
    PostMessage(WM_MMS_DISCOVERYACTIVE, 0, 0);
  }
  // The manager was given m_pMMS, so it has to go before the COM clients are released.
  m_pSecurityManager.reset();
  ReleaseCOMClients();
  cetrace::frame(TEXT("OnDestroy"), TEXT("GUI: COM Clients Successfully Shutdown"));
  destroyChildWindows();
  // The frame owns the pagers. This loop walks the list itself, not a copy, so destroying a
  // pager's window must neither change the list nor delete the pager.
  for (CCEPagerWnd *pager : pagers()) {
    pager->DestroyWindow();
    delete pager;
  }
  pagers().clear();
  // OnActivate and layoutPanes test this pointer, and messages may still reach the frame after its
  // pagers are gone.
  m_pCurrentPager = nullptr;
  if (m_wndCommandBar.GetSafeHwnd() != nullptr) m_wndCommandBar.DestroyWindow();
  destroyManageMenus();
  cetrace::frame(TEXT("OnDestroy"), TEXT("GUI: Shutdown Sequence Complete - Have a nice day! :)"));
  closeLogFile();
  ShowWindow(SW_HIDE);
  CFrameWnd::OnDestroy();
}

void CCEMainFrame::destroyChildWindows() {
  CWnd *const children[] = {&m_btnPrevPager,          &m_btnNextPager,    m_pUserList.get(),
                            m_pActivityStrip.get(),   m_pSendFiles.get(), m_pPrintFiles.get(),
                            m_pSharedFolders.get(),   m_pStickyNote.get(), m_pCertificateBrowser.get(),
                            m_pCalendar.get(),        m_pSharedWebPages.get()};
  for (CWnd *child : children)
    if (child->GetSafeHwnd() != nullptr) child->DestroyWindow();
}

void CCEMainFrame::PostNcDestroy() {
  // The frame's end ends the program's message loop, as the main window's does.
  CWinApp *app = AfxGetApp();
  // The application's pointer is cleared before the frame is deleted, so that it does not outlive
  // the object.
  if (app != nullptr && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  // A frame whose creation failed is deleted by its creator.
  if (m_bCreated) delete this;
}

// -- windows

void CCEMainFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  // Sizes also arrive while the frame is being created; layoutPanes ignores them until its
  // children exist.
  layoutPanes();
}

void CCEMainFrame::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CFrameWnd::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) return;
  bringToFront();
  if (m_pCurrentPager != nullptr) m_pCurrentPager->hideFloatingCopy();
}

// Taps on the frame's own background go nowhere.
void CCEMainFrame::OnLButtonDown(UINT, CPoint) {}

// The pagers' countdown does not pass here: a timer set with a callback has that called directly
// when its message is dispatched.
void CCEMainFrame::OnTimer(UINT_PTR id) {
  onFrameTimer(id);
}

// The popup's own items, then those of every nested popup, so that the Manage menu's submenus
// have their states as soon as the top popup opens.
void CCEMainFrame::OnInitMenuPopup(CMenu *popup, UINT index, BOOL sysMenu) {
  CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  if (sysMenu || popup == nullptr) return;
  // An invalid menu counts as -1 and the loop is skipped. Windows sends this message again when a
  // nested popup opens, so the items' update handlers run more than once and must bear that.
  const int count = ::GetMenuItemCount(popup->m_hMenu);
  for (int position = 0; position < count; ++position)
    if (HMENU nested = ::GetSubMenu(popup->m_hMenu, position))
      OnInitMenuPopup(CMenu::FromHandle(nested), UINT(position), FALSE);
}

LRESULT CCEMainFrame::OnHelp(WPARAM, LPARAM) {
  onHelpKey();
  return TRUE;
}

BOOL CCEMainFrame::OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) {
  // The first taker wins: the frame's message map and the usual MFC route, then the frame's
  // further commands, then the user list, which is asked only while it has a window.
  if (CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  if (runFrameCommand(id, code, extra, handlerInfo)) return TRUE;
  return m_pUserList != nullptr && m_pUserList->GetSafeHwnd() != nullptr &&
         m_pUserList->OnCmdMsg(id, code, extra, handlerInfo);
}

CWnd *CCEMainFrame::shownView() const {
  if (!m_bViewShown) return m_pActivityStrip.get();
  switch (m_nCurrentView) {
  case EView_SendFiles: return m_pSendFiles.get();
  case EView_SharedFolders: return m_pSharedFolders.get();
  case EView_PrintFiles: return m_pPrintFiles.get();
  case EView_StickyNote: return m_pStickyNote.get();
  case EView_CertificateBrowser: return m_pCertificateBrowser.get();
  case EView_CalendarSharing: return m_pCalendar.get();
  case EView_SharedWebPages: return m_pSharedWebPages.get();
  default: return m_pActivityStrip.get();
  }
}

void CCEMainFrame::layoutPanes() {
  if (m_pUserList->GetSafeHwnd() == nullptr || m_pActivityStrip->GetSafeHwnd() == nullptr ||
      m_btnPrevPager.GetSafeHwnd() == nullptr || m_btnNextPager.GetSafeHwnd() == nullptr)
    return;
  CRect area;
  GetClientRect(&area);
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  const bool panelUp = ::SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON);
  CRect pagerRect;
  if (m_pCurrentPager != nullptr) m_pCurrentPager->GetWindowRect(&pagerRect);
  // The pager keeps its own height; only its place and width are set here.
  const int pagerHeight = m_pCurrentPager != nullptr ? pagerRect.Height() : 0;

  const bool paneHidesList = m_bViewShown && (m_nCurrentView == EView_SharedFolders ||
                                              m_nCurrentView == EView_CalendarSharing ||
                                              m_nCurrentView == EView_SharedWebPages);
  // A pager taller than 55 pixels takes the list's room, as do the three views named above.
  bool listShown = !paneHidesList && pagerHeight <= kTallPagerHeight;
  // The lowest a pane reaches. With the activity strip shown, the panes are placed as with the
  // panel down and the strip ends above the panel: its tabs stay where the user's taps aim.
  LONG lowest = area.bottom - kPaneGap;
  if (listShown && panelUp) {
    // While the user types into the list or its filter, the layout is that of a lowered panel: the
    // panel's height is added back, and the lower pane may reach behind the panel.
    if (m_pUserList->isEditingName() || CCEUserDirectory::instance().isFilterDialogOpen()) {
      area.bottom += sip.rcSipRect.bottom - sip.rcSipRect.top;
      lowest = area.bottom - kPaneGap;
    } else if (!m_bViewShown) {
      POINT whole{0, getWorkAreaPanelDown().bottom};
      ::ScreenToClient(m_hWnd, &whole);
      area.bottom = whole.y;
    } else {
      // Any other view needs the little height left above the panel, so the list gives way.
      listShown = false;
    }
  }
  area.DeflateRect(kPaneGap, kPaneGap);

  const bool buttons = pagers().size() >= 2 && m_pCurrentPager != nullptr;
  const int floaterWidth = buttons ? area.Width() - kPagerButtonSize - kPaneGap : area.Width();
  CRect lower = area, floater, list;
  if (listShown) {
    // In a client area 268 high without a pager, the inner area runs from 3 to 265, the lower pane
    // starts at 120 and the list ends at 117. With a pager 40 high the pane starts at 140, the
    // pager takes 97 to 137 and the list ends at 94.
    lower.top = area.bottom - (m_pCurrentPager != nullptr ? kLowerAreaWithPagerHeight : kLowerAreaHeight);
    int listBottom = lower.top - kPaneGap;
    if (m_pCurrentPager != nullptr) {
      floater = CRect(area.left, lower.top - kPaneGap - pagerHeight, area.left + floaterWidth, lower.top - kPaneGap);
      listBottom = floater.top - kPaneGap;
    }
    // On a very short window the list becomes empty instead of turning upside down.
    list = CRect(area.left, area.top, area.right, std::max(area.top, listBottom));
  } else if (m_pCurrentPager != nullptr) {
    floater = CRect(area.left, area.top, area.left + floaterWidth, area.top + pagerHeight);
    lower.top = floater.bottom + kPaneGap;
  }

  m_pUserList->ShowWindow(listShown ? SW_SHOW : SW_HIDE);
  if (listShown) m_pUserList->MoveWindow(&list);
  if (m_pCurrentPager != nullptr) {
    m_pCurrentPager->MoveWindow(&floater);
    m_pCurrentPager->ShowWindow(SW_SHOW);
  }
  placePagerButtons(floater, buttons);
  // The raised panel may end above the pane's top; the outer limit then gives a height of zero,
  // not a negative one.
  lower.bottom = std::max(lower.top, std::min(lower.bottom, lowest));
  // Hidden panes get the same rectangle, so switching views needs no new size.
  for (CWnd *view : views())
    if (view != m_pUserList.get() && view->GetSafeHwnd() != nullptr) view->MoveWindow(&lower);
}

void CCEMainFrame::placePagerButtons(const CRect &floater, bool show) {
  m_btnPrevPager.ShowWindow(show ? SW_SHOW : SW_HIDE);
  m_btnNextPager.ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (!show) return;
  // In an inner area from 3 to 237 the pager is 215 wide, so the buttons start at 221 and end
  // exactly at 237.
  const int left = floater.right + kPaneGap;
  m_btnPrevPager.MoveWindow(left, floater.top, kPagerButtonSize, kPagerButtonSize);
  m_btnNextPager.MoveWindow(left, floater.top + kPagerButtonSize, kPagerButtonSize, kPagerButtonSize);
  const std::vector<CCEPagerWnd *> &list = pagers();
  // The first and last entries may be read without a test because show is passed as true only with
  // two or more pagers. At either end of the list the button leading further is disabled.
  m_btnPrevPager.EnableWindow(list.front() != m_pCurrentPager);
  m_btnNextPager.EnableWindow(list.back() != m_pCurrentPager);
}

// -- notification icon

void CCEMainFrame::onTrayNotify(WPARAM iconId, LPARAM mouseMessage) {
  if (iconId != kTrayIconId || mouseMessage != WM_LBUTTONDOWN) return;
  HMENU popups = CCEUIContext::instance().m_hPopupMenus;
  // The tray menu is the second popup of the shared menu resource. It belongs to the context, so
  // it is not destroyed after use, and its commands arrive at this frame.
  HMENU tray = popups != nullptr ? ::GetSubMenu(popups, 1) : nullptr;
  if (tray == nullptr) return;
  // The menu hangs from the tapped icon in the task bar, below it and inside the screen.
  POINT at{0, 0};
  ::GetCursorPos(&at);
  RECT work{};
  if (::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && at.y < work.top) at.y = work.top;
  ::TrackPopupMenu(tray, TPM_RIGHTALIGN | TPM_TOPALIGN, at.x, at.y, 0, m_hWnd, nullptr);
}

void CCEMainFrame::setTrayActivityIcon(WPARAM kind) {
  const CCEUIContext &context = CCEUIContext::instance();
  // Kind 1 selects the icon numbered 2 and kind 2 the one numbered 1; any other value brings back
  // the normal icon. The flags set in addTrayIcon still stand, so the tip is sent again with it.
  m_nid.hIcon = kind == 1 ? context.m_hIconActivity2 : kind == 2 ? context.m_hIconActivity1 : context.m_hIconSmall;
  ::Shell_NotifyIcon(NIM_MODIFY, &m_nid);
}
