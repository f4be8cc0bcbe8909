// The main window's bars: the button bar with the own status and name, the custom tool bar
// from the preferences, the two header bars, the status bar and the list tooltips.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CLUMToolTips.h"
#include "CUIScheme.h"
#include "GUIUtil.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_CApp.h"
#include "frmMain_Text.h"

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Fills the bars that createBars left empty and later updates single buttons in place. A button is
// described by a C32BUTTONINFO whose mask says which fields count, and insertAt returns the id
// that setButton needs later. A negative id means the button was not made, and the update methods
// then do nothing. The tool bar is built from the preferences: initToolBar passes its items to
// addToolButton, which stores a TBCommand under an id that launchToolCommand looks up on a click.
// The status bar and header methods read the engine's or window's current state, so they can be
// called again after a change.
int insertAt(NEB_CCmdBar &bar, int index, C32BUTTONINFO &info) { return bar.insertButton(index, &info); }

// Without a scheme the index is -1, which stands for no picture.
int statusImage(CUIScheme *scheme, LPCTSTR name) {
  return scheme != nullptr ? scheme->getStatusIndex(name) : -1;
}

// The command bar draws its texts with prefixes: a literal '&' is written twice.
CString literal(const CString &text) {
  CString out = text;
  out.Replace(TEXT("&"), TEXT("&&"));
  return out;
}

// Folders and other special files don't count, and neither does a path that can't be read.
bool isFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A tool's program can be found: a path that names a file, or a bare name found on PATH.
bool programExists(const CString &program) {
  std::string name = static_cast<LPCTSTR>(program);
  if (name.empty())
    return false;
  // A name with a slash or backslash is taken as a path and not searched on PATH. Backslashes are
  // turned round in this copy alone, so the stored program text keeps its own form.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    for (char &c : name)
      if (c == '\\')
        c = '/';
    return isFile(name);
  }
  const char *path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  size_t start = 0;
  // The <= lets the last folder be read, as no ':' follows it. For "/usr/bin::/bin" (14
  // characters) start goes 0, 9, 10 and then 15, which ends the loop; the empty entry at 9 is
  // skipped. An empty PATH makes one pass and finds nothing.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos)
      end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && isFile(folder + "/" + name))
      return true;
    start = end + 1;
  }
  return false;
}
} // namespace

int CfrmMain::insertSeparator(NEB_CCmdBar &bar, int index) {
  C32BUTTONINFO info{};
  info.mask = C32BIF_SEPARATOR;
  info.separator = 1;
  return insertAt(bar, index, info);
}

// Adds the buttons from left to right, so the order of the calls is the order on screen. Status
// and name are present in every case; the print, replicate and instant network buttons depend on
// the engine and preferences. The menus must exist by now, because their handles are stored in the
// buttons.
void CfrmMain::initButtonBar() {
  C32BUTTONINFO status{};
  CString statusTip = mainText(IDS_MAIN_STATUS_TIP);
  status.mask = C32BIF_IMAGE | C32BIF_SUBMENU | C32BIF_TOOLTIP;
  status.image = statusImage(m_pcScheme, TEXT("desktopon"));
  status.submenu = m_hStatusMenu;
  // The field wants a writable pointer, so the text is lent through GetBuffer. The string must
  // stay alive and unchanged until insertAt has returned; ReleaseBuffer then gives the buffer
  // back.
  status.tooltip = statusTip.GetBuffer();
  m_nStatusButtonId = insertAt(m_cButtonBar, -1, status);
  statusTip.ReleaseBuffer();

  C32BUTTONINFO name{};
  name.mask = C32BIF_COMMAND | C32BIF_SPRING;
  name.command = ID_NAME_BUTTON;
  name.spring = 1;
  m_nNameButtonId = insertAt(m_cButtonBar, -1, name);

  // Puts a separator in front of its button, so a button that isn't offered leaves no stray line.
  // A zero command or null submenu is left out of the mask: the filter button has just a menu, the
  // print button just a command.
  auto addImageButton = [this](LPCTSTR icon, int command, HMENU submenu, UINT tipId) {
    insertSeparator(m_cButtonBar, -1);
    CString tip = mainText(tipId);
    C32BUTTONINFO info{};
    info.mask = C32BIF_IMAGE | C32BIF_TOOLTIP | (command != 0 ? C32BIF_COMMAND : 0u) |
                (submenu != nullptr ? C32BIF_SUBMENU : 0u);
    info.image = statusImage(m_pcScheme, icon);
    info.command = command;
    info.submenu = submenu;
    info.tooltip = tip.GetBuffer();
    int index = insertAt(m_cButtonBar, -1, info);
    tip.ReleaseBuffer();
    return index;
  };
  // The engine is tested first because printSharingOffered uses it without a check of its own.
  if (m_pcEngine != nullptr && printSharingOffered())
    m_nPrintButtonId = addImageButton(TEXT("printer"), 3178, nullptr, IDS_MAIN_PRINT_FILES_TIP);
  if (m_bNotesAvailable)
    m_nReplicateButtonId = addImageButton(TEXT("replicate"), 3167, nullptr, IDS_MAIN_REPLICATE_TIP);
  m_nFilterButtonId = addImageButton(TEXT("filter"), 0, m_ahManageMenus[2], IDS_MAIN_FILTER_TIP);
  if (m_pcEngine != nullptr && m_pcEngine->isInstantNetworkSupported() && m_pcEngine->isInstantNetworkSupportEnabled())
    m_nInstantNetworkButtonId =
        addImageButton(TEXT("ADHOC_Disabled"), 3000, nullptr, IDS_MAIN_INSTANT_NETWORK_TIP);

  m_bInInstantNetwork = false;
  m_bLeaveRequested = false;
  CClientDC dc(this);
  // The label is measured in the bold font, since the width depends on the font selected. The old
  // font goes back before the device context is released. If the measuring fails, the size stays
  // zero.
  HGDIOBJ old = nullptr;
  if (m_pcScheme != nullptr)
    old = ::SelectObject(dc.GetSafeHdc(), m_pcScheme->getFont(CUIScheme::FontBold));
  SIZE extent{0, 0};
  ::GetTextExtentPoint32(dc.GetSafeHdc(), m_strRoomLabel, m_strRoomLabel.GetLength(), &extent);
  m_sizeRoomLabel = extent;
  if (old != nullptr)
    ::SelectObject(dc.GetSafeHdc(), old);
  m_cRoomSelector.Create(RECT{0, 0, 0, 0}, this, ID_ROOM_SELECTOR);
  if (m_pcScheme != nullptr)
    m_cRoomSelector.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pcScheme->getFont(CUIScheme::FontNormal)),
                                FALSE);
}

// The older, membership-service printer sharing with the preference to show the button.
bool CfrmMain::printSharingOffered() const {
  // Needs an engine. The service must answer exactly S_OK and set the flag, and the preference is
  // asked last; a missing facade or service means the button isn't offered.
  CGSI *gsi = m_pcEngine->getGSI();
  LUM_MMS_IService *service = gsi != nullptr ? gsi->getMMSService() : nullptr;
  char enabled = 0;
  return service != nullptr && service->isOldPrinterSharingEnabled(&enabled) == S_OK && enabled != 0 &&
         CAppPreferences::getInstance()->getShowPrintFilesButton();
}

// The array owns its records, so they are deleted before it is emptied. Numbering starts again at
// ID_FIRST_TOOL, which means an id belongs to one filling of the bar, and pointers from
// findToolCommand end here.
void CfrmMain::clearToolCommands() {
  for (INT_PTR i = 0; i < m_aToolCommands.GetSize(); ++i)
    delete m_aToolCommands[i];
  m_aToolCommands.RemoveAll();
  m_nNextToolCommand = ID_FIRST_TOOL;
}

// Returns null for an unknown id. The record stays with the array; callers must not delete it.
TBCommand *CfrmMain::findToolCommand(int command) const {
  for (INT_PTR i = 0; i < m_aToolCommands.GetSize(); ++i)
    if (m_aToolCommands[i]->nCommand == command)
      return m_aToolCommands[i];
  return nullptr;
}

// "program" args, or program args. The folder is the program's text up to its last '/' or
// '\'. An opening quote without its closing one takes the rest of the text as the program.
TBCommand *CfrmMain::parseToolCommand(const CString &text) {
  auto *record = new TBCommand;
  // The id is used up even if the program turns out to be empty; launchToolCommand refuses such a
  // record.
  record->nCommand = m_nNextToolCommand++;
  std::string command = static_cast<LPCTSTR>(text);
  std::string program;
  std::string rest;
  if (!command.empty() && command[0] == '"') {
    size_t close = command.find('"', 1);
    if (close == std::string::npos) {
      program = command.substr(1);
    } else {
      program = command.substr(1, close - 1);
      // Skips the closing quote and the blank after it. In "/a b/run" -v, with its quotes, the
      // closing quote is at 9, so the arguments start at 11: -v. If the text ends at the quote,
      // close + 2 lies past the end, where substr would throw; the test gives empty arguments
      // instead.
      rest = close + 2 <= command.size() ? command.substr(close + 2) : std::string();
    }
  } else {
    // Without a blank, substr takes the whole text as the program and the arguments stay empty.
    size_t blank = command.find(' ');
    program = command.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : command.substr(blank + 1);
  }
  // Trims blanks and tabs at both ends. Text made of nothing else has no first character to keep
  // and becomes empty.
  const size_t first = rest.find_first_not_of(" \t");
  const size_t last = rest.find_last_not_of(" \t");
  rest = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
  // For /a b/run the folder is /a b. A bare name such as run has no folder, and the launch then
  // passes no start directory.
  const size_t slash = program.find_last_of("/\\");
  record->strProgram = program.c_str();
  record->strArguments = rest.c_str();
  record->strFolder = slash == std::string::npos ? CString() : CString(program.substr(0, slash).c_str());
  m_aToolCommands.Add(record);
  return record;
}

// The program runs with its argument text split into its argument vector; a document opens
// in its handler. Nothing passes through a shell.
BOOL CfrmMain::launchToolCommand(int command) {
  TBCommand *record = findToolCommand(command);
  if (record == nullptr || record->strProgram.IsEmpty())
    return FALSE;
  // The text pointers lead into the record, which must outlive the call. Empty arguments or an
  // empty folder are passed as null, meaning none given.
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof(info);
  info.hwnd = m_hWnd;
  info.lpVerb = TEXT("open");
  info.lpFile = record->strProgram;
  info.lpParameters = record->strArguments.IsEmpty() ? nullptr : static_cast<LPCTSTR>(record->strArguments);
  info.lpDirectory = record->strFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(record->strFolder);
  info.nShow = SW_SHOWNORMAL;
  return ::ShellExecuteEx(&info);
}

void CfrmMain::initToolBar() {
  // Old records go first, so the new buttons start from the first tool id.
  clearToolCommands();
  if (m_pcEngine == nullptr)
    return;
  CArray<ToolBarItem *, ToolBarItem *> items;
  CAppPreferences::getInstance()->getToolBarItems(items);
  if (items.GetSize() == 0)
    return;
  // The image list is created once and kept for later calls. It starts empty and grows by 5
  // pictures at a time.
  if (m_cToolImages.GetSafeHandle() == nullptr)
    m_cToolImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 5);
  LUM_CString appFolder;
  LUM_CApp::getInstance()->getAppPath(appFolder, false);
  CString schemeFolder(appFolder.c_str());
  // Adds the slash if it is missing, so /opt/app and /opt/app/ both give /opt/app/scheme/.
  if (schemeFolder.IsEmpty() || schemeFolder.Right(1) != TEXT("/"))
    schemeFolder += TEXT("/");
  schemeFolder += TEXT("scheme/");
  for (INT_PTR i = 0; i < items.GetSize(); ++i)
    addToolButton(*items[i], schemeFolder);
  // The count is taken after the loop because addToolButton can turn down an item. If it turned
  // down all of them, the bar stays empty and gets no spring.
  if (m_cToolBar.getButtonCount() > 0) {
    C32BUTTONINFO spring{};
    spring.mask = C32BIF_SPRING | C32BIF_INERT;
    spring.spring = 1;
    spring.inert = 1;
    insertAt(m_cToolBar, 0, spring);
  }
  // Replaces the status pictures that createBars had set: the buttons' image numbers count within
  // this list.
  m_cToolBar.setImageList(&m_cToolImages);
  // The items can be freed now, since the buttons were made from copies of their texts.
  CAppPreferences::getInstance()->freeToolBarItems(items);
}

void CfrmMain::addToolButton(const ToolBarItem &item, const CString &schemeFolder) {
  CString label = item.m_strLabel;
  CString tip = item.m_strToolTip;
  label.Trim();
  tip.Trim();
  // -1 stands for no picture, whether no icon is named, the file can't be loaded or the list
  // refuses it.
  int image = -1;
  if (!item.m_strIcon.IsEmpty()) {
    HICON icon = static_cast<HICON>(
        ::LoadImage(nullptr, schemeFolder + item.m_strIcon, IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    if (icon != nullptr) {
      // The image list keeps its own copy of the icon, so the loaded one is destroyed at once.
      image = m_cToolImages.Add(icon);
      ::DestroyIcon(icon);
    }
  }
  // With neither text nor picture there is nothing to show. Leaving here, before the command is
  // parsed and the separator inserted, uses up no id and leaves no trace on the bar.
  if (label.IsEmpty() && image < 0)
    return;
  C32BUTTONINFO info{};
  info.mask = C32BIF_TEXT | C32BIF_TOOLTIP;
  info.text = label.GetBuffer();
  info.tooltip = tip.GetBuffer();
  if (image >= 0) {
    info.mask |= C32BIF_IMAGE;
    info.image = image;
  }
  // An item without a command becomes a plain label that can't be clicked.
  if (item.m_strCommand.IsEmpty()) {
    info.mask |= C32BIF_INERT;
    info.inert = 1;
  } else {
    TBCommand *record = parseToolCommand(item.m_strCommand);
    info.mask |= C32BIF_COMMAND | C32BIF_ENABLED;
    info.command = record->nCommand;
    // Checked once, when the button is built: a program installed later stays greyed until
    // initToolBar runs again.
    info.enabled = programExists(record->strProgram) ? 1 : 0;
  }
  insertSeparator(m_cToolBar, -1);
  insertAt(m_cToolBar, -1, info);
  label.ReleaseBuffer();
  tip.ReleaseBuffer();
}

void CfrmMain::initHeaders() {
  HFONT bold = m_pcScheme != nullptr ? m_pcScheme->getFont(CUIScheme::FontBold) : nullptr;
  const RECT none{0, 0, 0, 0};
  m_cUserHeader.Create(0, WS_CHILD | WS_VISIBLE, none, this, ID_USER_HEADER);
  m_cGroupHeader.Create(0, WS_CHILD | WS_VISIBLE, none, this, ID_GROUP_HEADER);
  for (NEB_CHeaderCtrl *header : {&m_cUserHeader, &m_cGroupHeader})
    header->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
  m_cUserHeader.SetWindowText(mainText(IDS_MAIN_ONLINE_USERS));
  m_cGroupHeader.SetWindowText(mainText(IDS_MAIN_GROUP_MEMBERSHIP));
}

// Icon 1 belongs to internet sharing and icon 2 to security, so the two can change independently.
// The security icon is set once here; the other follows updateICSStatus.
void CfrmMain::initStatusBar() {
  m_cStatusBar.Create(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 20}, this, ID_STATUS_BAR);
  if (m_pcScheme != nullptr)
    m_cStatusBar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pcScheme->getFont(CUIScheme::FontNormal)),
                             FALSE);
  if (m_pcEngine != nullptr && m_pcEngine->isSecurityInstalled() && m_pcScheme != nullptr)
    m_cStatusBar.setTrayIcon(2, m_pcScheme->getIcon(TEXT("lock.ico"), 16), mainText(IDS_MAIN_SECURITY_ACTIVE),
                             reinterpret_cast<UINT_PTR>(m_ahManageMenus[3]));
  updateFilterPane();
  if (m_pcEngine != nullptr && m_pcEngine->isICSAvailable())
    updateICSStatus();
}

void CfrmMain::updateICSStatus() {
  // Callable at any time: before the bar exists or after it is destroyed it does nothing.
  if (m_cStatusBar.GetSafeHwnd() == nullptr || m_pcEngine == nullptr || m_pcScheme == nullptr)
    return;
  const UINT_PTR menu = reinterpret_cast<UINT_PTR>(m_hShareInternetMenu);
  UINT host = 0;
  // Another user's sharing takes precedence over this computer's own. The engine fills in the
  // host's id, and the name goes into the tip. When neither applies the icon is removed, so an old
  // state can't linger.
  if (m_pcEngine->getICSHostUserId(host)) {
    CString tip = fillInserts(mainText(IDS_MAIN_ICS_CLIENT), {m_pcEngine->getUserDisplayName(int(host))});
    m_cStatusBar.setTrayIcon(1, m_pcScheme->getIcon(TEXT("ICSCLIENT.ico"), 16), tip, menu);
  } else if (m_pcEngine->isICSHosting()) {
    m_cStatusBar.setTrayIcon(1, m_pcScheme->getIcon(TEXT("ICSHOST.ico"), 16), mainText(IDS_MAIN_ICS_HOST), menu);
  } else {
    m_cStatusBar.removeTrayIcon(1);
  }
}

// Only the sharing flow's end changes who shares; its steps before leave the icon alone.
void CfrmMain::OnICSStatus(int *status) {
  // Both ends count: 46 and 49 refresh the icon, 45 doesn't. A null status is ignored.
  if (status != nullptr && *status >= 46 && *status <= 49)
    updateICSStatus();
}

void CfrmMain::OnICSHostDisconnect() { updateICSStatus(); }

void CfrmMain::updateFilterPane() {
  if (m_cStatusBar.GetSafeHwnd() == nullptr)
    return;
  CString name;
  // Filter number 0, also used when there is no engine, shows the text for no filter. Other
  // numbers show the name the engine filled in.
  const int filter = m_pcEngine != nullptr ? m_pcEngine->getCurrentFilter(name) : 0;
  _SB_PANE pane;
  pane.text = filter == 0 ? mainText(IDS_MAIN_NO_FILTER) : name;
  pane.tooltip = mainText(IDS_MAIN_FILTER_PANE_TIP);
  pane.width = 120;
  pane.border = 1;
  m_cStatusBar.setPane(1, pane);
}

// The engine names the room whose filter is in force; the pane shows the filter's name.
void CfrmMain::updateStatusBar(const CString &) { updateFilterPane(); }

void CfrmMain::initListTips() {
  // A tooltip from an earlier call is deleted first, so the method can run again.
  delete m_pcListTips;
  m_pcListTips = new CLUMToolTips;
  m_pcListTips->Create(this, TTS_BALLOON);
  m_pcListTips->setMaxTipWidth(100);
  for (CWnd *list : {static_cast<CWnd *>(m_pcUserTree), static_cast<CWnd *>(m_pcGroupList),
                     static_cast<CWnd *>(m_pcMemberList)})
    if (list != nullptr && list->GetSafeHwnd() != nullptr)
      m_pcListTips->addTool(list, TTF_ABSOLUTE, TEXT(""));
  // A list fills its tip's text when the pointer has rested for its hover delay (1000 ms): the
  // tip waits a little longer, or it would find no text and stay hidden.
  m_pcListTips->SendMessage(TTM_SETDELAYTIME, TTDT_INITIAL, 1200);
}

void CfrmMain::setMyNameText(const CString &name) {
  m_strMyName = name;
  refreshNameButton();
}

// Writes both texts of the name button, so it runs after a change of either the name or the
// status.
void CfrmMain::refreshNameButton() {
  if (m_nNameButtonId < 0 || m_cButtonBar.GetSafeHwnd() == nullptr)
    return;
  // The bar takes one level of '&' markers off the bold text when it stores it and draws what it
  // stored with markers again: the name's own '&' has to survive both.
  CString bold = literal(literal(m_strMyName));
  CString status = literal(m_strMyStatus);
  C32BUTTONINFO info{};
  info.mask = C32BIF_TEXT | C32BIF_TEXT2;
  info.text = status.GetBuffer();
  info.text2 = bold.GetBuffer();
  m_cButtonBar.setButton(m_nNameButtonId, &info);
  status.ReleaseBuffer();
  bold.ReleaseBuffer();
}

void CfrmMain::showMyStatus(int status) {
  const bool tablet = m_pcEngine != nullptr && m_pcEngine->isTabletPC();
  // Online is the starting value, so a status without a case of its own is shown as online.
  UINT text = IDS_MAIN_STATUS_ONLINE;
  LPCTSTR image = tablet ? TEXT("tableton") : TEXT("desktopon");
  switch (status) {
  case LUM_MMS_EUserStatus_IDLE:
    text = IDS_MAIN_STATUS_IDLE;
    image = tablet ? TEXT("tabletidle") : TEXT("statusidle");
    break;
  case LUM_MMS_EUserStatus_DND:
    text = IDS_MAIN_STATUS_DND;
    image = tablet ? TEXT("tabletdnd") : TEXT("statusdnd");
    break;
  case LUM_MMS_EUserStatus_AWAY:
    text = IDS_MAIN_STATUS_AWAY;
    image = tablet ? TEXT("tabletaway") : TEXT("statusaway");
    break;
  default: break;
  }
  // Kept even when there is no bar yet; the next refreshNameButton shows it.
  m_strMyStatus = mainText(text);
  if (m_nStatusButtonId >= 0 && m_cButtonBar.GetSafeHwnd() != nullptr) {
    C32BUTTONINFO info{};
    // The mask names the image alone, so the button's menu and tooltip stay as they were.
    info.mask = C32BIF_IMAGE;
    info.image = statusImage(m_pcScheme, image);
    m_cButtonBar.setButton(m_nStatusButtonId, &info);
  }
  refreshNameButton();
}

void CfrmMain::updateHeaderIcons() {
  if (m_pcScheme == nullptr)
    return;
  HICON open = m_pcScheme->getIcon(TEXT("doubleup.ico"), 12);
  HICON closed = m_pcScheme->getIcon(TEXT("doubledown.ico"), 12);
  if (m_cUserHeader.GetSafeHwnd() != nullptr)
    m_cUserHeader.setButton(0, m_bShowUsers ? open : closed);
  if (m_cGroupHeader.GetSafeHwnd() != nullptr) {
    m_cGroupHeader.setButton(0, m_bShowGroups ? open : closed);
    // The divider can be dragged only while both sections are open, the same condition OnNotify
    // checks before it moves the heights.
    m_cGroupHeader.enableSizing(m_bShowUsers && m_bShowGroups);
  }
}

void CfrmMain::updateReplicationButton() {
  if (m_nReplicateButtonId < 0 || m_cButtonBar.GetSafeHwnd() == nullptr)
    return;
  C32BUTTONINFO info{};
  info.mask = C32BIF_ENABLED;
  // Greyed while a replication runs. The button exists only if notes were available when the bar
  // was built.
  info.enabled = m_bNotesAvailable && (m_pcEngine == nullptr || !m_pcEngine->isReplicationInProgress()) ? 1 : 0;
  m_cButtonBar.setButton(m_nReplicateButtonId, &info);
}

// The options sheet opens on its first page once the engine offers it; until then the name
// button answers nothing.
void CfrmMain::OnNameButton() {}
