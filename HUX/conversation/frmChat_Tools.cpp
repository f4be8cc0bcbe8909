// The chat window's tools: the Tools menu, one tab per tool opened in the session, the current
// tool's menu and window, and the commands the window leaves to the current tool.
#include "CAppEngine.h"
#include "CfrmChat.h"
#include "CfrmChatText.h"

namespace {
// Keeps one entry per registered tool, creates its session on demand and shows the session of the
// selected tab. The tab control holds the state: each tab carries its tool's number, and
// currentTool reads it from the selection, so hiding must come before a selection change and
// showing after it. The current tool's popup is kept as the last item of the menu bar, where
// removeToolMenu looks for it. OnCmdMsg feeds in menu commands and tab changes and passes on to
// the current tool what nobody else handled.
constexpr int kNoTab = -1;

// MFC puts the notification code in the low word and WM_NOTIFY in the high word. TCN_SELCHANGE,
// -551, keeps its low word 0xFDD9 and becomes 0x004EFDD9.
int notifyCode(UINT code) { return int(MAKELONG(WORD(code), WM_NOTIFY)); }
} // namespace

void CfrmChat::initTools() {
  ToolRegistry::ToolMap registered;
  ToolRegistry::getInstance()->copyTools(registered);
  if (registered.empty())
    return;
  m_hToolsMenu = ::CreatePopupMenu();
  for (const auto &entry : registered) {
    // Creates the entry with no session yet; the session is made by openTool. The menu id is the
    // base plus the tool's number, which OnCmdMsg subtracts again.
    m_tools[entry.first].tool = entry.second;
    ::AppendMenu(m_hToolsMenu, MF_STRING, UINT_PTR(kToolCommandBase + entry.first), entry.second->getMenuText());
  }
  m_menu.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(m_hToolsMenu), chatText(IDS_CHAT_TOOLS));
  refreshMenuBar();
}

// The current tool's popup is the session's: it leaves the menu bar before the bar is destroyed.
void CfrmChat::destroyTools() {
  // Has to precede the loop, because it asks the current session for its menu.
  removeToolMenu();
  for (auto &entry : m_tools) {
    if (!entry.second.session)
      continue;
    // The tool drops its reference while the session object still exists; the reset then destroys
    // it.
    entry.second.tool->removeSessions(entry.second.session.get());
    entry.second.session.reset();
  }
}

// The current tool's popup, when the menu bar ends with it.
void CfrmChat::removeToolMenu() {
  const auto found = m_tools.find(currentTool());
  if (found == m_tools.end() || !found->second.session || m_menu.GetSafeHmenu() == nullptr)
    return;
  CMenu *menu = found->second.session->getMenu();
  const int last = int(m_menu.GetMenuItemCount()) - 1;
  // Comparing the handle makes a repeated call harmless: if the last item is something else, it
  // stays. RemoveMenu detaches the popup without destroying it, so the session can show it again
  // later.
  if (menu != nullptr && last >= 0 && ::GetSubMenu(m_menu.GetSafeHmenu(), last) == menu->GetSafeHmenu())
    m_menu.RemoveMenu(UINT(last), MF_BYPOSITION);
}

void CfrmChat::refreshMenuBar() {
  if (m_cmdBar.GetSafeHwnd() != nullptr)
    m_cmdBar.updateMenu();
}

bool CfrmChat::toolOpen(int tool) const {
  const auto found = m_tools.find(tool);
  return found != m_tools.end() && found->second.session != nullptr;
}

// Gives the number stored in the selected tab, or kNoTab. Callers look the result up in m_tools
// without testing it, so no tool may be registered under -1.
int CfrmChat::currentTool() const {
  if (m_tabs.GetSafeHwnd() == nullptr)
    return kNoTab;
  const int selected = m_tabs.GetCurSel();
  if (selected < 0)
    return kNoTab;
  TCITEM item{};
  item.mask = TCIF_PARAM;
  if (!m_tabs.SendMessage(TCM_GETITEM, WPARAM(selected), reinterpret_cast<LPARAM>(&item)))
    return kNoTab;
  return int(item.lParam);
}

int CfrmChat::tabOfTool(int tool) const {
  for (int tab = 0; tab < m_tabs.GetItemCount(); ++tab) {
    TCITEM item{};
    item.mask = TCIF_PARAM;
    if (m_tabs.SendMessage(TCM_GETITEM, WPARAM(tab), reinterpret_cast<LPARAM>(&item)) && int(item.lParam) == tool)
      return tab;
  }
  return kNoTab;
}

// Makes the session, its window and its tab; the new tab becomes current when the local user
// opened the tool or when it is the first.
bool CfrmChat::openTool(int tool, bool initiator) {
  const auto found = m_tools.find(tool);
  // A tool that is already open gives false, which keeps showTools from announcing it a second
  // time.
  if (found == m_tools.end() || found->second.session || m_tabs.GetSafeHwnd() == nullptr)
    return false;
  ToolEntry &entry = found->second;
  entry.session.reset(entry.tool->createSession(this, initiator));
  if (!entry.session)
    return false;
  entry.session->createWindow(this, UINT(kToolWindowBase + tool));
  // The window starts hidden; a tool opened by a peer beside others stays so until its tab is
  // chosen.
  if (CWnd *window = entry.session->getWindow())
    window->ShowWindow(SW_HIDE);
  const CString name = entry.tool->getName();
  TCITEM item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(name));
  item.lParam = tool;
  const int count = m_tabs.GetItemCount();
  const int tab = int(m_tabs.SendMessage(TCM_INSERTITEM, WPARAM(count), reinterpret_cast<LPARAM>(&item)));
  // The first tab makes the tab control appear, so the layout is computed before showCurrentTool
  // places the window in the tool area.
  if (count == 0) {
    m_tabs.SetCurSel(tab);
    m_tabs.ShowWindow(SW_SHOW);
    recalcLayout();
    showCurrentTool();
  } else if (initiator) {
    // Hiding relies on the old tab still being selected. SetCurSel sends no TCN_SELCHANGE, so
    // hiding and showing are done by hand here.
    hideCurrentTool();
    m_tabs.SetCurSel(tab);
    showCurrentTool();
  }
  m_menu.CheckMenuItem(UINT(kToolCommandBase + tool), MF_BYCOMMAND | MF_CHECKED);
  refreshMenuBar();
  return true;
}

// The engine is told of a tool opened on this side. onToolAdded skips that step, so a peer's
// opening is not echoed back.
void CfrmChat::showTools(int tool) {
  if (openTool(tool, true) && m_pEngine != nullptr)
    m_pEngine->addChatTool(m_uSession, m_tools[tool].tool->getId());
}

// A peer opened the tool: it gets its tab, but the tool the user looks at stays current.
void CfrmChat::onToolAdded(int tool) { openTool(tool, false); }

// Opens a tool that has no session, leaves the current one alone and otherwise switches to its
// tab, in the same order as openTool: hide, select, show.
void CfrmChat::onToolCommand(int tool) {
  const auto found = m_tools.find(tool);
  if (found == m_tools.end())
    return;
  if (!found->second.session) {
    showTools(tool);
    return;
  }
  if (currentTool() == tool)
    return;
  const int tab = tabOfTool(tool);
  if (tab == kNoTab)
    return;
  hideCurrentTool();
  m_tabs.SetCurSel(tab);
  showCurrentTool();
}

void CfrmChat::hideCurrentTool() {
  const int tool = currentTool();
  if (tool == kNoTab)
    return;
  removeToolMenu();
  refreshMenuBar();
  const auto found = m_tools.find(tool);
  if (found != m_tools.end() && found->second.session)
    if (CWnd *window = found->second.session->getWindow())
      window->ShowWindow(SW_HIDE);
}

void CfrmChat::showCurrentTool() {
  const auto found = m_tools.find(currentTool());
  if (found == m_tools.end() || !found->second.session)
    return;
  NEB_IToolSession &session = *found->second.session;
  // Appended at the end of the bar, the place removeToolMenu checks.
  if (CMenu *menu = session.getMenu())
    m_menu.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu->GetSafeHmenu()),
                      found->second.tool->getMenuText());
  refreshMenuBar();
  // Placed while still hidden, so the window does not appear at an old position first.
  placeCurrentTool();
  if (CWnd *window = session.getWindow())
    window->ShowWindow(SW_SHOW);
}

void CfrmChat::placeCurrentTool() {
  const auto found = m_tools.find(currentTool());
  if (found == m_tools.end() || !found->second.session)
    return;
  CWnd *window = found->second.session->getWindow();
  if (window == nullptr || window->GetSafeHwnd() == nullptr)
    return;
  const CRect area = m_tabs.toolArea();
  ::SetWindowPos(window->GetSafeHwnd(), HWND_TOP, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE);
}

bool CfrmChat::routeToTool(UINT id, int code, void *extra, void *handlerInfo) {
  // Control notifications are kept from the tool, whose own control ids could coincide with those
  // of this window.
  if (HIWORD(code) == WM_NOTIFY)
    return false;
  const auto found = m_tools.find(currentTool());
  if (found == m_tools.end() || !found->second.session)
    return false;
  CWnd *window = found->second.session->getWindow();
  return window != nullptr && window->OnCmdMsg(id, code, extra, handlerInfo);
}

// Commands of this part of the window, the tab control's changes, then the dialog's own map,
// then the current tool.
BOOL CfrmChat::OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) {
  if (code == int(CN_COMMAND) && id >= UINT(kToolCommandBase) && id <= UINT(kToolCommandLast)) {
    // A mere query for a handler is answered with TRUE without opening or switching a tool.
    if (handlerInfo == nullptr)
      onToolCommand(int(id) - kToolCommandBase);
    return TRUE;
  }
  if (id == UINT(ID_TABS) && (code == notifyCode(TCN_SELCHANGING) || code == notifyCode(TCN_SELCHANGE))) {
    // TCN_SELCHANGING arrives while the old tab is still selected and TCN_SELCHANGE once the new
    // one is, so both helpers find the right tool through currentTool.
    if (code == notifyCode(TCN_SELCHANGING))
      hideCurrentTool();
    else
      showCurrentTool();
    if (auto *notify = static_cast<AFX_NOTIFY *>(extra); notify != nullptr && notify->pResult != nullptr)
      *notify->pResult = 0;
    return TRUE;
  }
  if (onChatCommand(id, code, handlerInfo))
    return TRUE;
  if (CDialog::OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  return routeToTool(id, code, extra, handlerInfo) ? TRUE : FALSE;
}
