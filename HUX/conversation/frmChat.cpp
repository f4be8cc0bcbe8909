// The chat window: participants, the live transcript and its view, typing presence, Send, the
// subject, layout and placement.
#include "CfrmChat.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmChatLayout.h"
#include "CfrmChatLines.h"
#include "CfrmSetChatSubject.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "GUI_DialogParts.h"
#include "GUI_LinkAddress.h"
#include "LUM_CSystem.h"
#include "com_runtime.h"
#include "htmlview.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// Texts of the window (ChatWindow.rc).
enum {
  // The values run on from 7500 in the order written, so IDS_TRANSCRIPT is 7501 and IDS_TYPING,
  // the last, is 7530. They have to agree with the string table: a new name in the middle shifts
  // all the texts after it, so add new ones at the end.
  IDS_USERS = 7500,
  IDS_TRANSCRIPT,
  IDS_MESSAGE,
  IDS_TIP_INK,
  IDS_TIP_DRAW,
  IDS_TIP_IMPORT,
  IDS_TIP_ERASE,
  IDS_TIP_TRANSCRIBE,
  IDS_UNAUTHENTICATED,
  IDS_NOT_INVITED_DND,
  IDS_NOT_INVITED_AWAY,
  IDS_MAX_USERS,
  IDS_INVITED,
  IDS_WAITING,
  IDS_JOINED,
  IDS_DENIED,
  IDS_TIMED_OUT,
  IDS_LEFT,
  IDS_BECAME,
  IDS_CHANGED_NAME,
  IDS_STARTED,
  IDS_ADD_CAPTION,
  IDS_ADD_PROMPT,
  IDS_SUBJECT_CHANGED,
  IDS_SUBJECT_REMOVED,
  IDS_TITLE_SUBJECT,
  IDS_TITLE,
  IDS_NO_SUBJECT,
  IDS_FILE_ERROR,
  IDS_PENDING,
  IDS_TYPING
};
// The bits of a user's flags that a row's state carries over unchanged; 0x80 among them is tested
// on its own in rowState.
constexpr UINT kKeptFlags = 0x88;
constexpr UINT kUnauthenticatedFlag = 0x80;
// A bit derived by rowState rather than taken from the user: it is set exactly when 0x80 is
// absent. contextUserAllowed offers authentication for rows where it is clear.
constexpr UINT kAuthenticatableFlag = 0x10;
constexpr int kSelectOptions = 14;
// Stands for this client's own user wherever a user id is expected. It travels as UINT through
// onSubjectChanged and is cast back to int before the comparison.
constexpr int kLocalUser = -1;
// Marks that no row is the target of the context menu. Passed to onSubjectChanged, it changes the
// subject without a line in the transcript.
constexpr int kNoUser = -2;

CString text(UINT id) {
  CString out;
  out.LoadString(id);
  return out;
}

// A string-table text with "%1!s!"-style arguments filled in one pass, so that an argument's
// own text is never read as another argument.
CString filled(UINT id, const CString &first, const CString &second = CString()) {
  const std::string format = static_cast<LPCTSTR>(text(id));
  std::string out;
  // With "%1!s! left" and "Ann", the '%' at 0 is followed by '1' and '!', and the search from
  // index 3 finds the closing '!' at 4. "Ann" is appended, i becomes 4, and the loop goes on at 5
  // with " left". What lies between the two '!' is skipped unread. A '%' that does not fit this
  // form, such as in "100%" or "%3!s!", is copied as it stands.
  for (size_t i = 0; i < format.size(); ++i) {
    const size_t close = format[i] == '%' && i + 2 < format.size() ? format.find('!', i + 3) : std::string::npos;
    if (close != std::string::npos && format[i + 2] == '!' && (format[i + 1] == '1' || format[i + 1] == '2')) {
      out += static_cast<LPCTSTR>(format[i + 1] == '1' ? first : second);
      i = close;
      continue;
    }
    out += format[i];
  }
  return out.c_str();
}

CString number(int value) {
  CString out;
  out.Format(TEXT("%d"), value);
  return out;
}

// Flags of 0 give 0x10, 0x08 gives 0x18, and 0x88 stays 0x88. Bits outside kKeptFlags are dropped,
// so callers can pass a user's flags as they are.
UINT rowState(int flags) {
  UINT state = UINT(flags) & kKeptFlags;
  if ((UINT(flags) & kUnauthenticatedFlag) == 0)
    state |= kAuthenticatableFlag;
  return state;
}

CAppPreferences *preferences() { return CAppPreferences::getInstance(); }

// The local time of the client's clock, which tests may fix.
SYSTEMTIME localNow() {
  SYSTEMTIME now{};
  CAppPreferences::now().GetLocalTime(now);
  return now;
}
} // namespace

// The registered window messages have numbers known only at run time and are not listed here;
// DefWindowProc tests for m_uUserUpdate itself. The button and the menu command for adding users
// share one handler.
BEGIN_MESSAGE_MAP(CfrmChat, CDialog)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(CfrmChat::ID_SEND, &CfrmChat::OnSend)
ON_BN_CLICKED(CfrmChat::ID_ADD_USERS, &CfrmChat::OnAddUsers)
ON_COMMAND(CfrmChat::ID_CMD_ADD_USERS, &CfrmChat::OnAddUsers)
ON_COMMAND(CfrmChat::ID_CMD_CLOSE, &CfrmChat::OnCloseCommand)
ON_COMMAND(CfrmChat::ID_CMD_AUTHENTICATE, &CfrmChat::OnAuthenticate)
ON_COMMAND(CfrmChat::ID_CMD_SET_SUBJECT, &CfrmChat::OnSetSubject)
ON_EN_CHANGE(CfrmChat::ID_INPUT, &CfrmChat::OnInputChange)
ON_NOTIFY(NEB_LCN_CONTEXTMENU, CfrmChat::ID_LIST, &CfrmChat::OnListRightClick)
ON_NOTIFY(NM_DBLCLK, CfrmChat::ID_LIST, &CfrmChat::OnListDoubleClick)
ON_NOTIFY(HTMLVIEW_LINKCLICK, CfrmChat::ID_VIEW, &CfrmChat::OnLinkClick)
END_MESSAGE_MAP()

CfrmChat::CfrmChat(const CString &myName, UINT session, const CString &subject, CUIScheme *scheme,
                   const CString *sendFolder)
    : m_pView(std::make_unique<CHtmlViewWnd>()), m_pList(std::make_unique<NEB_CListCtrl>()),
      m_pDrawFrame(std::make_unique<NEB_CDrawFrame>()), m_pSendFolder(sendFolder), m_pScheme(scheme),
      m_uSession(session), m_strMyName(myName), m_strSubject(subject) {
  // The menu is loaded before there is a window because OnInitDialog hands it to the command bar,
  // and updateAddUsers and updateImageButtons grey its items.
  m_menu.LoadMenu(IDR_MENU);
  m_hResizeCursor = ::LoadCursor(nullptr, IDC_SIZENS);
  // Registering the same text gives the same number in any window of the session, so sender and
  // receiver agree through the text alone. The result is 0 if registration fails, which
  // DefWindowProc has to allow for.
  m_uUserUpdate = ::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  m_uDrawClose = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_CLOSE"));
  m_uDrawSend = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_SEND"));
  m_uDrawContent = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_CONTENT"));
  m_uShellOpen = ::RegisterWindowMessage(TEXT("WM_NEB_SHELLOPEN"));
  m_contextMenu.LoadMenu(IDR_CONTEXT_MENU);
  // Needs m_uSession, which the initialiser list has set by now. It has to be done before
  // OnInitDialog, whose "started" line is the first one written to the file.
  createTranscript();
  m_strTranscriptsFolder = CString(static_cast<LPCTSTR>(LUM_CSystem::systemDocDir())) + "/Marvane Chat Transcripts/";
  ensureFolderExists(m_strTranscriptsFolder);
}

CfrmChat::~CfrmChat() = default;

// The live transcript: an empty file in the session's folder, an old one of that name replaced.
void CfrmChat::createTranscript() {
  // The constructor runs before create() stores m_pEngine, so the engine is fetched from its
  // singleton here. If a link of the chain is null, the method returns without creating a file.
  CAppEngine *engine = CAppEngine::getInstance();
  CGSI *gsi = engine != nullptr ? engine->getGSI() : nullptr;
  LUM_CHS_IService *chat = gsi != nullptr ? gsi->getCHSService() : nullptr;
  LPWSTR folder = nullptr;
  if (chat == nullptr || FAILED(chat->getSessionDir(m_uSession, &folder)) || folder == nullptr)
    return;
  // GSI_narrow makes a copy of the path, after which the buffer that getSessionDir allocated is
  // freed; this method is its owner.
  m_strTranscriptPath = GSI_narrow(folder) + "/Transcript.html";
  ::CoTaskMemFree(folder);
  std::remove(static_cast<LPCTSTR>(m_strTranscriptPath));
  std::ofstream created(static_cast<LPCTSTR>(m_strTranscriptPath), std::ios::binary | std::ios::trunc);
  // The flag records whether the file could be opened. Writing, loading into the view and the
  // deletion in OnDestroy depend on it, so after a failure the window still works but has no lines
  // to show.
  m_bHasTranscript = bool(created);
  if (!m_bHasTranscript)
    AfxMessageBox(filled(IDS_FILE_ERROR, m_strTranscriptPath), MB_ICONEXCLAMATION);
}

// Builds the modeless window. On TRUE the object belongs to its window and deletes itself in
// PostNcDestroy; on FALSE it is already gone, so the caller must not touch the pointer again.
BOOL CfrmChat::create(CAppEngine *engine) {
  m_pEngine = engine;
  // The template's tab control needs its class, whichever window came first.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&classes);
  // A window that failed half-way was destroyed, and this object with it; one that never came
  // into being leaves the object to be deleted here. Either way nothing of it is left.
  bool destroyed = false;
  // Points at a local variable so that PostNcDestroy can report a deletion that happens inside
  // CDialog::Create. After that call no member may be read until the outcome is known.
  m_pDestroyed = &destroyed;
  if (CDialog::Create(IDD, CWnd::FromHandle(::GetDesktopWindow()))) {
    // Must be cleared before returning: the local goes out of scope, and PostNcDestroy would
    // otherwise write through a dangling pointer when the window closes much later.
    m_pDestroyed = nullptr;
    return TRUE;
  }
  // Without this test, a window destroyed half-way would have its object deleted twice.
  if (!destroyed)
    delete this;
  return FALSE;
}

// The last call a window gets. The flag for create() is set first, because after delete this no
// member can be reached.
void CfrmChat::PostNcDestroy() {
  if (m_pDestroyed != nullptr)
    *m_pDestroyed = true;
  CDialog::PostNcDestroy();
  delete this;
}

// Attaches the four controls that come from the dialog template. CDialog::OnInitDialog brings this
// about, so these members have no window before that call returns. The other controls are created
// in code.
void CfrmChat::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_TABS, m_tabs);
  DDX_Control(dx, ID_SEND, m_send);
  DDX_Control(dx, ID_PASTE, m_paste);
  DDX_Control(dx, ID_ADD_USERS, m_addUsers);
}

// Runs before the template's controls exist. The list and the view are made here, so both are
// there by the time OnInitDialog sets their fonts and image lists. Returning -1 makes the creation
// of the window fail.
int CfrmChat::OnCreate(CREATESTRUCT *create) {
  if (CDialog::OnCreate(create) == -1)
    return -1;
  // The rectangle of one pixel is a placeholder; recalcLayout gives the list its real place.
  m_pList->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | 0x88, CRect(0, 0, 1, 1), this, ID_LIST);
  m_pList->enableSelChangeNotify(TRUE);
  m_pList->enableBasicNotify(TRUE);
  m_pView->create(this, ID_VIEW);
  // OnCtlColor lends this brush to the system for the view's background, so it has to live as long
  // as the view does. OnDestroy deletes it.
  m_hViewBrush = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
  return 0;
}

// The order matters: the base call attaches the template controls, then the remaining ones are
// created, and only when they are complete is m_bInitialised set and the first layout made.
BOOL CfrmChat::OnInitDialog() {
  CDialog::OnInitDialog();
  m_cmdBar.Create(WS_CHILD | WS_VISIBLE | 1, CRect(0, 0, 1, 1), this, ID_CMDBAR, &m_menu);
  // Read before WM_SETFONT is sent to the dialog below, since after that WM_GETFONT may return the
  // scheme's font. It serves the icon buttons and is the fallback when there is no scheme.
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  struct IconButton {
    NEB_CXPButton *button;
    UINT id;
    DWORD style;
  } const buttons[] = {{&m_transcribe, ID_TRANSCRIBE, BS_CHECKBOX},
                       {&m_import, ID_IMPORT, BS_PUSHLIKE},
                       {&m_inkToggle, ID_INK_TOGGLE, BS_CHECKBOX},
                       {&m_draw, ID_DRAW, BS_PUSHLIKE},
                       {&m_eraseInk, ID_ERASE_INK, BS_PUSHBUTTON}};
  for (const IconButton &b : buttons) {
    b.button->Create(TEXT(""), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_ICON | b.style, CRect(0, 0, 24, 24), this,
                     b.id);
    b.button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
  }
  // The tab control stays hidden until it has a page; recalcLayout places and shows it only when
  // tabsOpen() is true.
  m_tabs.ShowWindow(SW_HIDE);
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(true)));
    // These icons are set on the command bar class, by command id, and not on this window's
    // m_cmdBar.
    NEB_CCmdBar::setCommandIcon(ID_CMD_COPY_TRANSCRIPT, m_pScheme->getIcon(TEXT("copy.ico"), 16));
    NEB_CCmdBar::setCommandIcon(ID_CMD_PASTE, m_pScheme->getIcon(TEXT("paste.ico"), 16));
    NEB_CCmdBar::setCommandIcon(ID_CMD_SAVE, m_pScheme->getIcon(TEXT("save.ico"), 16));
  }
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : dialogFont;
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (CWnd *control : {static_cast<CWnd *>(&m_addUsers), static_cast<CWnd *>(&m_send),
                        static_cast<CWnd *>(&m_paste), static_cast<CWnd *>(m_pList.get())})
    control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (m_pScheme != nullptr) {
    m_pList->setImageList(&m_pScheme->getStatusImageList());
    m_pList->setStateImageList(&m_pScheme->getSecurityImageList());
  }
  m_pView->SendMessage(HTMLVIEW_SETOPTION, 4, 1);
  // Nobody has joined and nothing is typed yet; updateSendButton enables the button once both have
  // changed.
  m_send.EnableWindow(FALSE);

  // The input takes the template edit's place and id.
  CRect inputRect(5, 300, 400, 340);
  if (CWnd *edit = GetDlgItem(ID_INPUT)) {
    // GetWindowRect gives screen coordinates, whereas a child is created in those of its parent,
    // hence the mapping of the rectangle's two corners.
    edit->GetWindowRect(&inputRect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&inputRect), 2);
    // Destroyed before the replacement is created, so that ID_INPUT names a single window and the
    // EN_CHANGE entry of the message map refers to m_input.
    edit->DestroyWindow();
  }
  m_input.Create(WS_CHILD | WS_VISIBLE, inputRect, this, ID_INPUT);
  m_input.setLimitText(kTextLimit);
  m_input.setForwardEnter(true);
  m_input.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  m_input.SetFocus();
  // Tab order follows the order of the siblings. Placing each button behind the previous one makes
  // it input, ink toggle, draw, import, erase, transcribe, whatever order they were created in.
  CWnd *after = &m_input;
  for (CWnd *button : {static_cast<CWnd *>(&m_inkToggle), static_cast<CWnd *>(&m_draw),
                       static_cast<CWnd *>(&m_import), static_cast<CWnd *>(&m_eraseInk),
                       static_cast<CWnd *>(&m_transcribe)}) {
    button->SetWindowPos(after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = button;
  }
  if (m_pScheme != nullptr) {
    struct Icon {
      CWnd *button;
      LPCTSTR file;
    } const icons[] = {{&m_inkToggle, TEXT("text.ico")},
                       {&m_draw, TEXT("draw.ico")},
                       {&m_import, TEXT("browseimage.ico")},
                       {&m_transcribe, TEXT("recognize.ico")},
                       {&m_eraseInk, TEXT("erase.ico")}};
    for (const Icon &icon : icons)
      icon.button->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_pScheme->getIcon(icon.file, 16)));
  }
  initInk();
  const SYSTEMTIME today = localNow();
  char date[32];
  // Month and day are padded to two digits, so March is 03.
  std::snprintf(date, sizeof date, "%d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
  showStatus(filled(IDS_STARTED, date), true);
  updateAddUsers();
  updateImageButtons();
  m_tips.Create(this);
  addButtonTips(m_tips, m_hWnd,
                {{&m_inkToggle, IDS_TIP_INK},
                 {&m_draw, IDS_TIP_DRAW},
                 {&m_import, IDS_TIP_IMPORT},
                 {&m_eraseInk, IDS_TIP_ERASE},
                 {&m_transcribe, IDS_TIP_TRANSCRIBE}});
  updateTitle();
  if (dialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  initTools();
  initImages();
  // Sizing messages that arrive while the window is being built find this flag false and do no
  // layout, as some controls would not exist yet. The layout missed that way is made up for by the
  // call that follows.
  m_bInitialised = true;
  recalcLayout();
  return FALSE; // the focus is on the input
}

BOOL CfrmChat::PreTranslateMessage(MSG *msg) {
  // The tooltip control must see the mouse messages meant for the buttons, and this is where they
  // pass before being dispatched to them.
  if (m_tips.GetSafeHwnd() != nullptr)
    m_tips.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return CDialog::PreTranslateMessage(msg);
}

bool CfrmChat::dialogsOnTop() const { return preferences() != nullptr && preferences()->getDialogsOnTop(); }
bool CfrmChat::pasteShown() const { return preferences() != nullptr && preferences()->getChatShowPasteButton(); }
// The handle is tested first because the control is attached only in OnInitDialog. An existing tab
// control without pages counts as closed.
bool CfrmChat::tabsOpen() const { return m_tabs.GetSafeHwnd() != nullptr && m_tabs.GetItemCount() > 0; }

// ---- transcript ----

CString CfrmChat::stamp() const {
  // Without preferences the time is shown, unlike the paste button and the on-top setting, which
  // are off in that case.
  return CfrmChatLines::timeStamp(preferences() == nullptr || preferences()->getChatTimestampsEnabled(), localNow());
}

CString CfrmChat::nameOf(int user) {
  if (user == kLocalUser)
    return m_strMyName;
  return m_pEngine != nullptr ? m_pEngine->getUserDisplayName(user) : CString();
}

// The path for lines of the transcript, whether messages, pictures or status. The line must
// already be HTML, with foreign text escaped by the caller. It goes to the file first and the view
// then loads the whole file, so the order of the first two calls must stay.
void CfrmChat::appendHtml(const CString &line) {
  writeTranscriptLine(CfrmChatLines::linkLine(line));
  reloadView();
  drawAttention();
}

void CfrmChat::writeTranscriptLine(const CString &line) {
  if (!m_bHasTranscript)
    return;
  // Opened and closed for each line, so the text is complete on disk when reloadView reads it.
  // Binary mode keeps the "\r\n" pairs as written.
  std::ofstream file(static_cast<LPCTSTR>(m_strTranscriptPath), std::ios::binary | std::ios::app);
  const std::string bytes = std::string(static_cast<LPCTSTR>(line)) + "\r\n\r\n";
  // The flush forces the bytes out now, so that a full disk shows up in this test rather than
  // unnoticed in the destructor. After a failure the flag stays set and the next line tries again.
  if (!file || !file.write(bytes.data(), std::streamsize(bytes.size())).flush())
    AfxMessageBox(filled(IDS_FILE_ERROR, m_strTranscriptPath), MB_ICONEXCLAMATION);
}

void CfrmChat::reloadView() {
  if (m_pView->GetSafeHwnd() == nullptr)
    return;
  // Taken before the load and put back after it, so a reader who has scrolled up keeps the place
  // when a new line arrives.
  m_nScrollPosition = m_pView->getScrollPosition();
  if (m_bHasTranscript)
    m_pView->loadFile(m_strTranscriptPath);
  int maximum = 0;
  // With automatic scrolling the end of the text replaces the saved position, but only if the view
  // can tell where its end is; otherwise the saved one is used. The setting belongs to the view
  // class and is shared by the chat windows.
  if (CHtmlViewWnd::autoScroll() && m_pView->scrollMaximum(maximum))
    m_nScrollPosition = maximum;
  m_pView->setScrollPosition(m_nScrollPosition);
}

// A new line while the user looks elsewhere: the caption flashes and the sound plays.
void CfrmChat::drawAttention() {
  if (m_hWnd == nullptr)
    return;
  // The drawing window counts as part of the chat: the user working there is not disturbed. A
  // minimised chat does flash, even if it is still reported as the foreground window.
  const HWND foreground = ::GetForegroundWindow();
  const HWND frame = m_pDrawFrame->GetSafeHwnd();
  if (!::IsIconic(m_hWnd) && (foreground == m_hWnd || (frame != nullptr && foreground == frame)))
    return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = m_hWnd;
  flash.dwFlags = FLASHW_ALL;
  flash.uCount = 3;
  ::FlashWindowEx(&flash);
  if (m_pEngine != nullptr)
    m_pEngine->playNotificationSound();
}

// Takes HTML, not plain text: names and subjects must have gone through escapeHtml, and foreign
// text through receivedText, before they get here.
void CfrmChat::showStatus(const CString &html, bool noBreak) {
  appendHtml(CfrmChatLines::statusLine(stamp(), html, noBreak));
}

void CfrmChat::showOwnMessage(const CString &escaped) {
  appendHtml(CfrmChatLines::messageLine(stamp(), m_strMyName, escaped, false, text(IDS_UNAUTHENTICATED)));
}

void CfrmChat::showImageLine(const CString &path, const CString &messageText, const CString &name,
                             bool unauthenticated) {
  const CString line =
      CfrmChatLines::messageLine(stamp(), name, messageText, unauthenticated, text(IDS_UNAUTHENTICATED));
  appendHtml(CfrmChatLines::imageLine(line, path));
}

void CfrmChat::onMessage(const CString &message, UINT sender) {
  const bool unauthenticated = m_pEngine != nullptr && m_pEngine->isUserSecure(int(sender));
  appendHtml(CfrmChatLines::messageLine(stamp(), nameOf(int(sender)), CfrmChatLines::receivedText(message),
                                        unauthenticated, text(IDS_UNAUTHENTICATED)));
}

void CfrmChat::onImage(const CString &imagePath, const CString &message, UINT sender) {
  const bool unauthenticated = m_pEngine != nullptr && m_pEngine->isUserSecure(int(sender));
  showImageLine(imagePath, CfrmChatLines::receivedText(message), nameOf(int(sender)), unauthenticated);
}

void CfrmChat::onMessageText(const CString &message, UINT noBreak) {
  showStatus(CfrmChatLines::receivedText(message), noBreak != 0);
}

void CfrmChat::showNotInvitedDnd(const CUserInfo &user) {
  showStatus(filled(IDS_NOT_INVITED_DND, CfrmChatLines::escapeHtml(user.m_strName)));
}

void CfrmChat::showNotInvitedAway(const CUserInfo &user) {
  showStatus(filled(IDS_NOT_INVITED_AWAY, CfrmChatLines::escapeHtml(user.m_strName)));
}

void CfrmChat::showMaxUsersReached(const CUserInfo &user) {
  showStatus(filled(IDS_MAX_USERS, CfrmChatLines::escapeHtml(user.m_strName), number(MAX_PARTICIPANTS)));
}

// The own picture is put into the transcript here, before it is sent and without waiting for the
// engine. It has no accompanying text, hence the empty strings.
void CfrmChat::sendImage(const CString &path) {
  showImageLine(path, CString(), m_strMyName, false);
  if (m_pEngine != nullptr)
    m_pEngine->sendChatImage(m_uSession, path, CString());
}

void CfrmChat::OnLinkClick(NMHDR *header, LRESULT *result) {
  *result = 1; // the window decides; the view opens nothing itself
  const auto *link = reinterpret_cast<const NMHTMLVIEWLINK *>(header);
  if (link->href == nullptr)
    return;
  // the value as the view hands it over is the escaped text: the link is what it shows
  const CString shown = CfrmChatLines::unescapeHtml(GSI_narrow(reinterpret_cast<const WCHAR *>(link->href)));
  // Filled by readLinkAddress and used only when it reports no refusal. A refused link ends in a
  // message box that shows the text of the link.
  CString target;
  const gui::ELinkRefusal why = gui::readLinkAddress(shown, target);
  if (why != gui::ELinkRefusal_NONE) {
    ::MessageBox(m_hWnd, gui::linkRefusalText(shown, why, false), gui::linkRefusalCaption(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Posting lets this notification return to the view before the link is opened. A local string
  // would be gone by then, so a heap copy travels with the message, and this window does not keep
  // a pointer to it.
  if (m_pEngine != nullptr)
    m_pEngine->PostMessage(m_uShellOpen, reinterpret_cast<WPARAM>(new CString(target)), 0);
}

HBRUSH CfrmChat::OnCtlColor(CDC *dc, CWnd *window, UINT type) {
  // The view asks for its colours as a static control. The brush returned remains this window's
  // property, so the system does not delete it.
  if (type == CTLCOLOR_STATIC && window != nullptr && window->GetSafeHwnd() == m_pView->GetSafeHwnd())
    return m_hViewBrush;
  return CDialog::OnCtlColor(dc, window, type);
}

// Called when the system colours change, since a solid brush keeps the colour it was created with.
void CfrmChat::recreateViewBrush() {
  if (m_hViewBrush != nullptr)
    ::DeleteObject(m_hViewBrush);
  m_hViewBrush = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
}

// ---- participants ----

CfrmChat::RowData *CfrmChat::rowData(int row) { return reinterpret_cast<RowData *>(m_pList->getItemData(row)); }

// A search starts with getNextItem(-1, 0) and ends at -1, which is also the result for an unknown
// user. Row numbers shift when a row is deleted, so look the row up again rather than storing its
// number.
int CfrmChat::findParticipantRow(UINT user) {
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    RowData *data = rowData(row);
    if (data != nullptr && data->user == user)
      return row;
  }
  return -1;
}

// The text in the list is the name plus the pending and typing suffixes. A comparison with an
// item's text therefore has to use this method's result and not the bare name.
CString CfrmChat::rowText(const CString &name, const RowData &data) const {
  return name + (data.pending ? text(IDS_PENDING) : CString()) + (data.typing ? text(IDS_TYPING) : CString());
}

int CfrmChat::insertRow(const CUserInfo &user, bool askIcons) {
  int image = user.m_nDeviceImage, overlay = user.m_nStatusOverlayImage, extra = user.m_nThirdImage,
      state = user.m_nFourthImage, flags = user.m_nFlags;
  // The engine is asked only if the user came without icons, that is with image -1 and overlay 0.
  // Icons already supplied are kept.
  if (askIcons && image == -1 && overlay == 0 && m_pEngine != nullptr)
    m_pEngine->getUserIcons(user.m_nUserId, image, overlay, extra, state, flags);
  // Belongs to the row from the moment of insertion, as a bare pointer in the item's data. The
  // list does not free it: removeParticipant and OnDestroy do, and a failed insertion is cleaned
  // up below.
  auto *data = new RowData;
  data->user = UINT(user.m_nUserId);
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_COLOR | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE |
              NEB_LCIF_STATEIMAGE | NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = rowText(user.m_strName, *data);
  item.color = kInvitedColor;
  item.image = image;
  item.overlay = overlay;
  item.extraImage = extra;
  item.stateImage = state;
  // The row controls three bits, 0x98 together: the two kept flags and the derived 0x10. The same
  // mask is used by later state changes, so that a bit no longer set is cleared.
  item.stateMask = kKeptFlags | kAuthenticatableFlag;
  item.state = rowState(flags);
  item.data = reinterpret_cast<DWORD_PTR>(data);
  const int row = m_pList->insertItem(-1, item);
  if (row == -1)
    delete data;
  return row;
}

// TRUE means that a new row was made. A user already listed, a full list, a missing list and a
// failed insertion give FALSE, and OnAddUsers relies on this to invite new users only.
BOOL CfrmChat::addParticipant(const CUserInfo &user) {
  if (m_pList->GetSafeHwnd() == nullptr)
    return FALSE;
  // The duplicate test comes before the limit, so a user who is already in a full list does not
  // cause the "maximum reached" line.
  if (findParticipantRow(UINT(user.m_nUserId)) == -1) {
    if (m_pList->getItemCount() < MAX_PARTICIPANTS) {
      const int row = insertRow(user, true);
      updateAddUsers();
      return row != -1;
    }
    showMaxUsersReached(user);
  }
  updateAddUsers();
  return FALSE;
}

// Someone who accepts without having a row gets one here, because the number of joined users is
// counted from the rows.
void CfrmChat::markJoined(const CUserInfo &user) {
  int row = findParticipantRow(UINT(user.m_nUserId));
  if (row == -1)
    row = insertRow(user, false);
  if (row == -1)
    return;
  RowData *data = rowData(row);
  // Cleared before the text is built, so that rowText leaves out the pending suffix and
  // countJoinedRows counts the row.
  data->pending = 0;
  m_pList->setItemText(row, rowText(user.m_strName, *data));
  const bool unauthenticated = m_pEngine != nullptr && m_pEngine->isUserSecure(user.m_nUserId);
  m_pList->setItemColor(row, unauthenticated ? kUnauthenticatedColor : kDefaultColor);
}

// Who has joined is what the rows say: a pending invitee who leaves, goes offline or refuses
// never took a place, and the same user accepting twice holds one.
int CfrmChat::countJoinedRows() {
  int joined = 0;
  if (m_pList->GetSafeHwnd() == nullptr)
    return 0;
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    const RowData *data = rowData(row);
    if (data != nullptr && data->pending == 0)
      ++joined;
  }
  return joined;
}

void CfrmChat::removeParticipant(UINT user) {
  const int row = findParticipantRow(user);
  if (row != -1) {
    // The data is reached through the row, so it must be deleted while the row still exists.
    delete rowData(row);
    m_pList->deleteItem(row);
  }
  updateAddUsers();
}

void CfrmChat::setUserTyping(const CUserInfo &user, bool typing) {
  const int row = findParticipantRow(UINT(user.m_nUserId));
  if (row == -1)
    return;
  RowData *data = rowData(row);
  data->typing = typing ? 1 : 0;
  m_pList->setItemState(row, kKeptFlags | kAuthenticatableFlag, rowState(user.m_nFlags));
  m_pList->setItemText(row, rowText(user.m_strName, *data));
  const bool unauthenticated = m_pEngine != nullptr && m_pEngine->isUserSecure(user.m_nUserId);
  // While the user types, the typing colour takes precedence over the other two; the idle status
  // comes through here again and brings back the colour that applies.
  m_pList->setItemColor(row, typing ? kTypingColor : unauthenticated ? kUnauthenticatedColor : kDefaultColor);
}

void CfrmChat::onUserStatus(const CUserInfo &user, LUM_CHS_EChatUserStatuses status) {
  CString name = user.m_strName;
  // The fallback to the list's text must come before the switch, because leaving, refusing and
  // timing out delete the row it is read from.
  if (name.IsEmpty()) {
    const int row = findParticipantRow(UINT(user.m_nUserId));
    if (row != -1)
      name = m_pList->getItemText(row);
  }
  // Escaped for the transcript only. The methods below get the user as it is, since the list shows
  // plain text.
  const CString shown = CfrmChatLines::escapeHtml(name);
  switch (status) {
  case LUM_CHS_EChatUserStatuses_NEWINVITE:
    // An invitation and the waiting status may both arrive for one user. Whichever is second finds
    // the row and adds nothing, but still writes its line.
    addParticipant(user);
    showStatus(filled(IDS_INVITED, shown));
    break;
  case LUM_CHS_EChatUserStatuses_PENDING:
    addParticipant(user);
    showStatus(filled(IDS_WAITING, shown));
    break;
  case LUM_CHS_EChatUserStatuses_ACCEPTED:
    markJoined(user);
    showStatus(filled(IDS_JOINED, shown));
    break;
  case LUM_CHS_EChatUserStatuses_DENIED:
    removeParticipant(UINT(user.m_nUserId));
    showStatus(filled(IDS_DENIED, shown));
    break;
  case LUM_CHS_EChatUserStatuses_TIMED_OUT:
    removeParticipant(UINT(user.m_nUserId));
    showStatus(filled(IDS_TIMED_OUT, shown));
    break;
  case LUM_CHS_EChatUserStatuses_EXITED:
    removeParticipant(UINT(user.m_nUserId));
    showStatus(filled(IDS_LEFT, shown));
    break;
  case LUM_CHS_EChatUserStatuses_BUSY_TYPING: setUserTyping(user, true); break;
  case LUM_CHS_EChatUserStatuses_IDLE: setUserTyping(user, false); break;
  default: break;
  }
  // Only these statuses can change who has joined, and the rows are already up to date here. If
  // the one joined user leaves, the count goes from 1 to 0 and Send and the image buttons are
  // disabled. An invitation alone does not enable them.
  if (status == LUM_CHS_EChatUserStatuses_ACCEPTED || status == LUM_CHS_EChatUserStatuses_EXITED ||
      status == LUM_CHS_EChatUserStatuses_DENIED || status == LUM_CHS_EChatUserStatuses_TIMED_OUT) {
    m_nJoined = countJoinedRows();
    updateSendButton();
    updateImageButtons();
  }
}

void CfrmChat::onUserUpdate() {
  if (m_pList->GetSafeHwnd() == nullptr || m_pEngine == nullptr)
    return;
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    RowData *data = rowData(row);
    const CString before = m_pList->getItemText(row);
    // Built with the row's own pending and typing marks, so the suffixes are the same on both
    // sides and only a changed name makes a difference.
    const CString after = rowText(m_pEngine->getUserDisplayName(int(data->user)), *data);
    if (after == before)
      continue;
    m_pList->setItemText(row, after);
    showStatus(filled(IDS_BECAME, CfrmChatLines::escapeHtml(before), CfrmChatLines::escapeHtml(after)));
  }
}

void CfrmChat::onMemberUpdate(const LUM_MMS_TUserInfo *member) {
  // A member going offline does not change the row here; rows are removed by the chat statuses in
  // onUserStatus.
  if (member == nullptr || member->eStatus == LUM_MMS_EUserStatus_OFFLINE || m_pEngine == nullptr)
    return;
  const int row = findParticipantRow(UINT(member->nId));
  if (row == -1)
    return;
  RowData *data = rowData(row);
  const CString before = m_pList->getItemText(row);
  const CString after = rowText(m_pEngine->getDisplayName(*member), *data);
  // The colours for invited and typing users say more than the security one, so a row in either
  // condition keeps its colour.
  if (!data->pending && !data->typing)
    m_pList->setItemColor(row, m_pEngine->isSecureLevel(member->eSecurityStatus) ? kUnauthenticatedColor
                                                                                  : kDefaultColor);
  if (before != after) {
    m_pList->setItemText(row, after);
    showStatus(filled(IDS_CHANGED_NAME, CfrmChatLines::escapeHtml(before), CfrmChatLines::escapeHtml(after)));
  }
  // Starting values for selectUserIcons, which takes them by reference; the row then receives all
  // five, replacing what it showed before.
  int image = -1, overlay = 0, extra = -1, state = -1, flags = 0;
  m_pEngine->selectUserIcons(member->eStatus, member->eDeviceType, member->eSecurityStatus, image, overlay, extra,
                             state, flags);
  m_pList->setItemImage(row, image);
  m_pList->setItemOverlay(row, overlay);
  m_pList->setItemExtraImage(row, extra);
  m_pList->setItemStateImage(row, state);
  m_pList->setItemState(row, kKeptFlags | kAuthenticatableFlag, rowState(flags));
}

void CfrmChat::updateAddUsers() {
  // Keeps button and menu item in step. A list without a window counts as having no room, so both
  // are disabled.
  const bool room = m_pList->GetSafeHwnd() != nullptr && m_pList->getItemCount() < MAX_PARTICIPANTS;
  if (m_addUsers.GetSafeHwnd() != nullptr)
    m_addUsers.EnableWindow(room);
  m_menu.EnableMenuItem(ID_CMD_ADD_USERS, MF_BYCOMMAND | (room ? MF_ENABLED : MF_GRAYED));
}

void CfrmChat::collectParticipants(CUserInfoList &users) {
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    CUserInfo user;
    user.m_nUserId = int(rowData(row)->user);
    user.m_strName = m_pList->getItemText(row);
    user.m_nDeviceImage = m_pList->getItemImage(row);
    user.m_nStatusOverlayImage = m_pList->getItemOverlay(row);
    user.m_nThirdImage = m_pList->getItemExtraImage(row);
    user.m_nFourthImage = m_pList->getItemStateImage(row);
    // The derived bit 0x10 is left out, because rowState works it out afresh if these users are
    // put into rows again.
    user.m_nFlags = int(m_pList->getItemState(row, kKeptFlags));
    users.AddTail(user);
  }
}

void CfrmChat::OnAddUsers() {
  if (m_pEngine == nullptr || m_pList->GetSafeHwnd() == nullptr)
    return;
  CUserInfoList users;
  collectParticipants(users);
  m_pEngine->selectUsers(users, text(IDS_ADD_CAPTION), text(IDS_ADD_PROMPT), kSelectOptions, 1, 1, 1);
  // The picker leaves only the users chosen in the list; those a row already holds, or beyond
  // the limit, stay out.
  CUserInfoList invited;
  POSITION at = users.GetHeadPosition();
  while (at != nullptr) {
    const CUserInfo &user = users.GetNext(at);
    // The row is made before the invitation goes out, so the status that follows finds the user in
    // the list. Users for whom no row was made are not invited again.
    if (addParticipant(user))
      invited.AddTail(user);
  }
  // If no one new was chosen, or the picker was left without a choice, the session is not
  // contacted.
  if (!invited.IsEmpty())
    m_pEngine->addUsersToChatSession(m_uSession, invited);
}

bool CfrmChat::contextUserAllowed(int row) {
  // The row is tested first, so the list is not asked for the state of row -1, which a click
  // beside the rows gives. A set bit 0x10 means there is nothing to authenticate for this row.
  return row != -1 && m_pEngine != nullptr && m_pEngine->isSecurityInstalled() &&
         (m_pList->getItemState(row, kAuthenticatableFlag) & kAuthenticatableFlag) == 0;
}

void CfrmChat::OnListRightClick(NMHDR *header, LRESULT *result) {
  *result = 0;
  const POINT screen = reinterpret_cast<NEB_NMLCPOINT *>(header)->pt;
  // A copy is converted for the hit test, while the popup menu needs the original screen position.
  POINT client = screen;
  m_pList->ScreenToClient(&client);
  const int row = m_pList->hitTest(client, 0);
  if (!contextUserAllowed(row)) {
    // Forgets the user of an earlier menu, so that the command cannot act on a row the user did
    // not just click.
    m_nContextUser = kNoUser;
    return;
  }
  // Stays set after the menu closes, because the chosen command arrives separately; OnAuthenticate
  // reads it and resets it.
  m_nContextUser = int(rowData(row)->user);
  CMenu *popup = m_contextMenu.GetSubMenu(0);
  if (popup != nullptr)
    trackCmdBarPopupMenu(popup->GetSafeHmenu(), 2, screen.x, screen.y, m_hWnd);
}

void CfrmChat::OnListDoubleClick(NMHDR *, LRESULT *result) {
  *result = 0;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // The notification's own data is not used; the cursor's position is read instead and turned into
  // list coordinates.
  m_pList->ScreenToClient(&cursor);
  const int row = m_pList->hitTest(cursor, 0);
  if (contextUserAllowed(row)) {
    m_nContextUser = int(rowData(row)->user);
    OnAuthenticate();
  }
  m_nContextUser = kNoUser;
}

void CfrmChat::OnAuthenticate() {
  if (m_nContextUser == kNoUser || m_pEngine == nullptr)
    return;
  CUserInfo user;
  user.m_nUserId = m_nContextUser;
  user.m_strName = m_pEngine->getUserDisplayName(m_nContextUser);
  m_pEngine->getUserIcons(m_nContextUser, user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage,
                          user.m_nFourthImage, user.m_nFlags);
  CUserInfoList users;
  users.AddTail(user);
  m_pEngine->authenticateUsers(users);
  m_nContextUser = kNoUser;
}

// ---- typing, Send ----

void CfrmChat::setTyping(int flag) {
  // Each call with 1 starts the idle period again. Typing "abc" reports the presence at the first
  // letter, while the next two merely push the timer back. After kTypingIdleMs without a change
  // OnTimer calls with 0, which reports the end. A value other than 0 or 1 just stops the timer.
  KillTimer(kTypingTimer);
  if (flag == 1)
    SetTimer(kTypingTimer, kTypingIdleMs, nullptr);
  if (m_pEngine == nullptr || (flag != 0 && flag != 1))
    return;
  // The session hears of changes only. m_bTyping remembers what was last reported, so it must be
  // set together with the call.
  if ((flag == 1) != m_bTyping) {
    m_pEngine->setChatPresence(m_uSession, flag);
    m_bTyping = flag == 1;
  }
}

bool CfrmChat::inputHasContent() {
  if (m_input.GetSafeHwnd() == nullptr)
    return false;
  CString typed;
  m_input.getWindowText(typed);
  // Handwriting counts as content too, so ink without a single typed letter also enables Send.
  return !typed.IsEmpty() || m_input.hasInk();
}

void CfrmChat::OnInputChange() {
  // A picture in progress in the drawing window counts as typing, although the Send button of this
  // window looks at the input alone.
  const bool drawing = m_pDrawFrame->GetSafeHwnd() != nullptr && !m_pDrawFrame->isEmpty();
  setTyping(inputHasContent() || drawing ? 1 : 0);
  updateSendButton();
}

void CfrmChat::OnTimer(UINT_PTR id) {
  if (id != kTypingTimer) {
    CDialog::OnTimer(id);
    return;
  }
  setTyping(0);
  KillTimer(kTypingTimer);
}

void CfrmChat::updateSendButton() {
  if (m_send.GetSafeHwnd() != nullptr)
    m_send.EnableWindow(inputHasContent() && m_nJoined > 0);
  if (m_pDrawFrame->GetSafeHwnd() != nullptr)
    m_pDrawFrame->setSendEnabled(m_nJoined > 0);
}

void CfrmChat::updateImageButtons() {
  const bool enabled = m_nJoined > 0;
  if (!enabled) {
    CWnd *focus = GetFocus();
    // The focus is moved on before the buttons are disabled: a disabled window that holds the
    // focus would swallow the keyboard input.
    if (focus != nullptr && (focus == &m_draw || focus == &m_import || focus == &m_paste))
      NextDlgCtrl();
  }
  for (CWnd *button : {static_cast<CWnd *>(&m_draw), static_cast<CWnd *>(&m_import), static_cast<CWnd *>(&m_paste)})
    if (button->GetSafeHwnd() != nullptr)
      button->EnableWindow(enabled);
  for (UINT command : {UINT(ID_CMD_SEND_FILE), UINT(ID_CMD_PASTE)})
    m_menu.EnableMenuItem(command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  // The bar shows a state of its own and has to be told that the items of its menu have changed.
  if (m_cmdBar.GetSafeHwnd() != nullptr)
    m_cmdBar.updateMenu();
}

// Enter in the dialog means Send. The base method is not called, as it would end the dialog.
void CfrmChat::OnOK() { OnSend(); }

void CfrmChat::OnSend() {
  // Enter reaches this method even when the button is disabled, so the button's state is tested
  // here as the rule for whether sending is allowed.
  if (m_send.GetSafeHwnd() == nullptr || !m_send.IsWindowEnabled())
    return;
  // Whoever sends wants to see the own line, so scrolling to the end is switched on again before
  // the line is added.
  CHtmlViewWnd::autoScroll() = true;
  // Recognition comes before the text and the ink are read, so that handwriting turned into words
  // is sent as typed text.
  if (m_input.getInkMode() && m_transcribe.GetCheck() == BST_CHECKED)
    m_input.recognizeInk();
  // Handwriting that was not turned into text goes as a picture, with the typed text as its line.
  const bool ink = m_input.getInkMode() && m_input.hasInk();
  CString typed;
  m_input.getWindowText(typed);
  const CString escaped = CfrmChatLines::escapeHtml(typed);
  m_input.setWindowText(TEXT(""));
  m_input.SetFocus();
  // sendInk is tried only if there is ink. If it returns false, the typed text still goes out as
  // an ordinary message, and when the text is empty too, nothing is sent.
  const bool sentAsPicture = ink && sendInk(escaped);
  if (!sentAsPicture && !escaped.IsEmpty()) {
    showOwnMessage(escaped);
    sendMessageText(escaped);
  }
  // Ends the typing presence at once instead of leaving it to the idle timer.
  setTyping(0);
  updateSendButton();
}

void CfrmChat::sendMessageText(const CString &escaped) {
  if (m_pEngine != nullptr)
    m_pEngine->sendChatMessage(m_uSession, escaped);
}

// ---- subject ----

void CfrmChat::OnSetSubject() { setChatSubjectCommand(); }

void CfrmChat::setChatSubjectCommand() {
  CfrmSetChatSubject dialog(FALSE, this);
  dialog.m_strSubject = m_strSubject;
  if (dialog.DoModal() != IDOK)
    return;
  if (m_pEngine != nullptr)
    m_pEngine->changeChatSubject(m_uSession, dialog.m_strSubject);
  // The own change is applied here without waiting for the session. Should the same subject come
  // back from there, onSubjectChanged finds it unchanged and writes no second line.
  onSubjectChanged(UINT(kLocalUser), dialog.m_strSubject);
}

void CfrmChat::onSubjectChanged(UINT user, const CString &newSubject) {
  // Makes repeated notifications harmless: no line and no new caption for a subject already set.
  if (newSubject == m_strSubject)
    return;
  m_strSubject = newSubject;
  if (int(user) != kNoUser) {
    const CString name = CfrmChatLines::escapeHtml(nameOf(int(user)));
    if (newSubject.IsEmpty())
      showStatus(filled(IDS_SUBJECT_REMOVED, name));
    else
      showStatus(filled(IDS_SUBJECT_CHANGED, name, CfrmChatLines::escapeHtml(newSubject)));
  }
  updateTitle();
}

void CfrmChat::updateTitle() {
  // The caption is plain text, so the subject goes in unescaped, unlike in the transcript lines.
  if (m_hWnd != nullptr)
    SetWindowText(m_strSubject.IsEmpty() ? text(IDS_TITLE) : filled(IDS_TITLE_SUBJECT, m_strSubject));
}

// ---- layout ----

void CfrmChat::recalcLayout() {
  // A minimised window has no usable client area; calculating with it would spoil the stored
  // position of the splitter.
  if (!m_bInitialised || ::IsIconic(m_hWnd))
    return;
  CRect client;
  GetClientRect(&client);
  CfrmChatLayout::Panes panes;
  panes.tabs = tabsOpen();
  panes.inkShown = m_input.getInkMode() != 0;
  panes.inkAvailable = m_input.isInkAvailable() != 0;
  panes.paste = pasteShown();
  const int barHeight = m_cmdBar.GetSafeHwnd() != nullptr ? m_cmdBar.getBarSize().cy : 0;
  const CfrmChatLayout place = CfrmChatLayout::compute(client, barHeight, panes, m_nSplitY, m_nSplitOffset);
  // The calculation may correct the split position, for example after the window has shrunk.
  // Storing the result makes the painted line, the mouse test and the saved placement agree with
  // what is shown.
  m_nSplitY = place.splitY;
  m_nSplitOffset = place.splitOffset;
  // Leaves out controls that have no window. The z-order is kept, because the tab order set up in
  // OnInitDialog depends on it.
  auto put = [](CWnd &window, const RECT &r, bool shown) {
    if (window.GetSafeHwnd() == nullptr)
      return;
    window.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  };
  put(m_cmdBar, place.bar, true);
  put(m_send, place.send, true);
  put(m_paste, place.paste, place.pasteShown);
  put(m_input, place.input, true);
  put(m_eraseInk, place.eraseInk, place.inkButtonsShown);
  put(m_transcribe, place.transcribe, place.inkButtonsShown);
  put(m_inkToggle, place.inkToggle, place.inkToggleShown);
  put(m_draw, place.draw, true);
  put(m_import, place.import, true);
  put(m_addUsers, place.addUsers, true);
  put(*m_pList, place.list, true);
  put(*m_pView, place.view, true);
  if (panes.tabs)
    put(m_tabs, place.tabControl, true);
  placeCurrentTool();
  // A new size changes how far the text can scroll, so a view that follows the end is moved there
  // again.
  int maximum = 0;
  if (CHtmlViewWnd::autoScroll() && m_pView->GetSafeHwnd() != nullptr && m_pView->scrollMaximum(maximum))
    m_pView->setScrollPosition(maximum);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CfrmChat::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  rememberNormalPlace();
  // setPlacement raises the flag just before maximising. If the next sizing message is still for
  // the restored size, its layout is skipped; one for the maximised size is laid out as usual. The
  // flag serves for one message.
  const bool skip = type == SIZE_RESTORED && m_bPlacementPending;
  m_bPlacementPending = false;
  if (m_bInitialised && !skip)
    recalcLayout();
}

void CfrmChat::OnGetMinMaxInfo(MINMAXINFO *info) {
  // Windows asks for the limits while the window is still being created, before the input exists,
  // hence the test of its handle.
  const POINT smallest = CfrmChatLayout::minimumSize(m_input.GetSafeHwnd() != nullptr && m_input.getInkMode());
  info->ptMinTrackSize = smallest;
}

BOOL CfrmChat::OnEraseBkgnd(CDC *dc) {
  // Painting only the area between the controls avoids flicker. TRUE tells the system that the
  // background is done.
  fillAroundChildren(m_hWnd, dc->GetSafeHdc());
  return TRUE;
}

void CfrmChat::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const HDC hdc = dc.GetSafeHdc();
  RECT topLine{client.left, client.top, client.right, client.top + 2};
  ::FillRect(hdc, &topLine, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (tabsOpen()) {
    // The splitter is two lines of one pixel: at a split of 300 the shadow lies in row 300 and the
    // highlight in row 301.
    RECT shadow{client.left, m_nSplitY, client.right, m_nSplitY + 1};
    RECT light{client.left, m_nSplitY + 1, client.right, m_nSplitY + 2};
    ::FillRect(hdc, &shadow, ::GetSysColorBrush(COLOR_BTNSHADOW));
    ::FillRect(hdc, &light, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  }
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal)
                                    : reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ old = ::SelectObject(hdc, font);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  drawLabelAbove(m_hWnd, hdc, m_pList.get(), text(IDS_USERS));
  drawLabelAbove(m_hWnd, hdc, m_pView.get(), text(IDS_TRANSCRIPT));
  drawLabelAbove(m_hWnd, hdc, &m_input, text(IDS_MESSAGE));
  ::SelectObject(hdc, old);
}

void CfrmChat::OnLButtonDown(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const int upper = client.top + CfrmChatLayout::kSplitMargin, lower = client.bottom - CfrmChatLayout::kSplitMargin;
  // The splitter can be caught a little beside its lines: at a split of 300, from 297 to 304. It
  // must also keep its margin from the top and bottom edges.
  if (tabsOpen() && point.y >= m_nSplitY - 3 && point.y <= m_nSplitY + 4 && point.y >= upper && point.y <= lower) {
    m_bSplitting = true;
    m_nSplitY = point.y;
    // Where the code sets m_nSplitY itself, it resets the offset to -1, so that the one belonging
    // to the old position does not enter the calculation.
    m_nSplitOffset = -1;
    recalcLayout();
    ::SetCursor(m_hResizeCursor);
  }
  m_dragOrigin = point;
  // Set for a splitter drag as well, which is why OnMouseMove tests m_bSplitting first. The
  // capture that follows keeps the moves and the button release coming when the pointer leaves the
  // window.
  m_bDragging = true;
  ::SetCapture(m_hWnd);
}

void CfrmChat::OnMouseMove(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const int upper = client.top + CfrmChatLayout::kSplitMargin;
  // With ink mode on, the input needs more height, so the splitter has to stop kInkHeight further
  // up.
  const int lower = client.bottom - CfrmChatLayout::kSplitMargin - (m_input.getInkMode() ? CfrmChatLayout::kInkHeight : 0);
  if (m_bSplitting) {
    ::SetCursor(m_hResizeCursor);
    int y = point.y < upper ? upper : point.y;
    y = y > lower ? lower : y;
    m_nSplitY = y;
    m_nSplitOffset = -1;
    recalcLayout();
    return;
  }
  if (m_bDragging) {
    CRect r;
    GetWindowRect(&r);
    // Dragging the client area moves the window. Pressed at (50, 40) and moved to (60, 45), a
    // window at (200, 100) goes to (210, 105). The pointer is then at (50, 40) of the client area
    // again, so the origin must not be updated.
    SetWindowPos(nullptr, r.left + point.x - m_dragOrigin.x, r.top + point.y - m_dragOrigin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (tabsOpen() && point.y >= m_nSplitY - 3 && point.y <= m_nSplitY + 4 && point.y >= upper && point.y <= lower)
    ::SetCursor(m_hResizeCursor);
}

// The restored place, kept while the window is maximised or minimised.
void CfrmChat::rememberNormalPlace() {
  if (m_hWnd != nullptr && !::IsZoomed(m_hWnd) && !::IsIconic(m_hWnd))
    GetWindowRect(&m_normalPlace);
}

void CfrmChat::OnLButtonUp(UINT, CPoint) {
  rememberNormalPlace();
  m_bSplitting = false;
  m_bDragging = false;
  ::ReleaseCapture();
}

void CfrmChat::setPlacement(int x, int y, int width, int height, int maximized, int splitter) {
  m_nSplitY = splitter;
  m_nSplitOffset = -1;
  // Only when both coordinates are negative is there no stored place. A pair such as (-200, 50) is
  // a real position, on a screen to the left of the main one.
  CRect place = x < 0 && y < 0 ? CRect(0, 0, width, height) : CRect(x, y, x + width, y + height);
  MoveWindow(&place, TRUE);
  // a window without a stored place opens in the middle of the screen, like the other windows
  if (x < 0 && y < 0) {
    CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
    GetWindowRect(&place);
  }
  // Stored before maximising, so that closing the maximised window still passes on the restored
  // rectangle.
  m_normalPlace = place;
  if (maximized) {
    m_bPlacementPending = true;
    ShowWindow(SW_SHOWMAXIMIZED);
  }
  if (m_pDrawFrame->GetSafeHwnd() != nullptr) {
    // Read after moving, centring and maximising, because the drawing window is placed relative to
    // where the chat has ended up.
    CRect chat;
    GetWindowRect(&chat);
    const RECT frame = CfrmChatLayout::drawFramePlace(chat, ::GetSystemMetrics(SM_CXFULLSCREEN));
    m_pDrawFrame->SetWindowPos(nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---- messages, teardown ----

LRESULT CfrmChat::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOLORCHANGE)
    recreateViewBrush();
  // A failed registration leaves m_uUserUpdate at 0, which is also the number of WM_NULL; without
  // the first test such a message would be read as a member update with a pointer in wParam.
  if (message != 0 && message == m_uUserUpdate) {
    onMemberUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam));
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// A modeless dialog has to be destroyed, not merely ended. This leads through OnDestroy to
// PostNcDestroy, where the object is deleted.
void CfrmChat::OnClose() { DestroyWindow(); }
void CfrmChat::OnCloseCommand() { DestroyWindow(); }

// The window and its children still exist at this point, so the rows, the placement and the
// maximised state can be read. The steps below take the window apart in an order that keeps what
// later ones need.
void CfrmChat::OnDestroy() {
  KillTimer(kTypingTimer);
  destroyTools();
  if (m_tips.GetSafeHwnd() != nullptr)
    m_tips.DestroyWindow();
  for (CWnd *button : {static_cast<CWnd *>(&m_transcribe), static_cast<CWnd *>(&m_import),
                       static_cast<CWnd *>(&m_inkToggle), static_cast<CWnd *>(&m_draw),
                       static_cast<CWnd *>(&m_eraseInk)})
    if (button->GetSafeHwnd() != nullptr)
      button->DestroyWindow();
  if (m_pList->GetSafeHwnd() != nullptr) {
    // The rows' data is freed first and the rows are removed right after; between the two the list
    // holds dangling pointers and must not be read.
    for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0))
      delete rowData(row);
    m_pList->deleteAllItems();
  }
  if (m_bHasTranscript) {
    // Cleared before the file is dealt with, so that a late line cannot create the file anew by
    // appending to it.
    m_bHasTranscript = false;
    CGSI *gsi = m_pEngine != nullptr ? m_pEngine->getGSI() : nullptr;
    LUM_MMS_ITransactionLogger *logger = gsi != nullptr ? gsi->getTransactionLogger() : nullptr;
    char logged = 0;
    // The transcript stays on disk only if the logger confirms that chats are logged. Without a
    // logger, after a failed query or with logging off it is deleted.
    if (logger == nullptr || FAILED(logger->isLoggingEnabled(LUM_MMS_ETransactionType_CHAT, &logged)) || !logged)
      std::remove(static_cast<LPCTSTR>(m_strTranscriptPath));
  }
  for (CWnd *window : {static_cast<CWnd *>(m_pList.get()), static_cast<CWnd *>(m_pView.get()),
                       static_cast<CWnd *>(&m_input), static_cast<CWnd *>(&m_cmdBar),
                       static_cast<CWnd *>(m_pDrawFrame.get())})
    if (window->GetSafeHwnd() != nullptr)
      window->DestroyWindow();
  // Deleted after the view is gone, as the view's background is painted with it.
  if (m_hViewBrush != nullptr) {
    ::DeleteObject(m_hViewBrush);
    m_hViewBrush = nullptr;
  }
  if (m_pEngine != nullptr) {
    rememberNormalPlace();
    // Position, size, maximised state and splitter are passed in the order in which setPlacement
    // takes them. The rectangle is the restored one, even if the window is maximised or minimised
    // now.
    m_pEngine->closeChatWindow(m_hWnd, m_uSession, m_normalPlace.left, m_normalPlace.top, m_normalPlace.Width(),
                               m_normalPlace.Height(), ::IsZoomed(m_hWnd) ? 1 : 0, m_nSplitY);
  }
  CDialog::OnDestroy();
}
