// Helpers for the main window's menu, command and list-notification tests: menus as text lines,
// the actions the window hands to the engine, peers added in one call, and clicks on rows.
#pragma once

#include "MainWindowPeers.h"

#include "CUserAction.h"
#include "NEB_CListCtrl.h"
#include "NEB_CMultiCtrl.h"

#include <algorithm>
#include <string>
#include <vector>

namespace maintest {

using Lines = std::vector<std::string>;

class CommandsFixture : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    // the chats these commands start go without the subject question, a modal dialog of its own
    setPreference("CHS", "CHS_PromptForSubject", "0");
    s_actions.clear();
    CfrmMain::setActionObserver(&CommandsFixture::observe);
  }
  void TearDown() override {
    CfrmMain::setActionObserver(nullptr);
    PeersFixture::TearDown();
  }

  // "type users=<names> [text=<second text>] [resource=<handle>]".
  static void observe(const CUserAction &action) {
    std::string line = std::to_string(action.m_nType) + " users=";
    bool first = true;
    auto &users = const_cast<CUserInfoList &>(action.m_users);
    for (POSITION at = users.GetHeadPosition(); at != nullptr; first = false)
      line += (first ? "" : ",") + std::string(users.GetNext(at).m_strName);
    if (!action.m_strSecondText.IsEmpty())
      line += " text=" + std::string(action.m_strSecondText);
    if (action.m_hResource != 0)
      line += " resource=" + std::to_string(action.m_hResource);
    s_actions.push_back(line);
  }
  static Lines takeActions() {
    Lines taken;
    taken.swap(s_actions);
    return taken;
  }

  // Each entry as "text id state" ("-" for a separator, "text >" and indented lines for a
  // submenu); state is on, off, on+checked.
  static void menuLines(HMENU menu, Lines &out, const std::string &indent = "") {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      TCHAR text[256] = {};
      ::GetMenuString(menu, UINT(i), text, 255, MF_BYPOSITION);
      const UINT state = ::GetMenuState(menu, UINT(i), MF_BYPOSITION);
      if (HMENU sub = ::GetSubMenu(menu, i)) {
        out.push_back(indent + text + " >");
        menuLines(sub, out, indent + "  ");
      } else if (state & MF_SEPARATOR) {
        out.push_back(indent + "-");
      } else {
        std::string line = indent + text + " " + std::to_string(::GetMenuItemID(menu, i));
        line += (state & MF_GRAYED) ? " off" : " on";
        if (state & MF_CHECKED)
          line += "+checked";
        out.push_back(line);
      }
    }
  }
  static Lines lines(HMENU menu) {
    Lines out;
    if (menu != nullptr)
      menuLines(menu, out);
    return out;
  }
  // The texts and ids only, for set-up snapshots where the states do not matter.
  static Lines entries(HMENU menu) {
    Lines out = lines(menu);
    for (std::string &line : out)
      for (const char *state : {" on+checked", " off", " on"})
        if (line.size() > std::string(state).size() &&
            line.compare(line.size() - std::string(state).size(), std::string::npos, state) == 0) {
          line.erase(line.size() - std::string(state).size());
          break;
        }
    return out;
  }
  HMENU mainSubmenu(int index) { return ::GetSubMenu(m_window->getMainMenu().m_hMenu, index); }
  static bool has(const Lines &lines, const std::string &wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  }
  // The state of one command after the window updated the menu that holds it.
  std::string stateOf(HMENU menu, UINT command) {
    m_window->updateMenuItems(menu);
    const UINT state = ::GetMenuState(menu, command, MF_BYCOMMAND);
    if (state == UINT(-1))
      return "absent";
    return std::string((state & MF_GRAYED) ? "off" : "on") + ((state & MF_CHECKED) ? "+checked" : "");
  }
  void command(UINT id) {
    m_window->SendMessage(WM_COMMAND, id, 0);
    pump();
  }

  // A peer with this name and status; its user id once its row shows.
  int addPeer(const char *name, int status, bool authenticated = true, bool secure = false) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.status = status;
    info.trusts = authenticated;
    info.printerSharing = false;
    LUM_VREN_HUid huid = peer(info, secure, authenticated, name);
    waitForRow(huid);
    return int(huid);
  }

  // Selections set behind the window's back, as if the user had made them at once in two lists.
  void quietly(const std::function<void()> &change) {
    HUX_CListCtrl *lists[] = {m_window->groupList(), m_window->memberList()};
    const UINT treeFlags = tree().getNotifyFlags();
    tree().setNotifyFlags(treeFlags & ~NEB_MCNF_SELECTION);
    for (HUX_CListCtrl *list : lists)
      list->enableSelChangeNotify(FALSE);
    change();
    for (HUX_CListCtrl *list : lists)
      list->enableSelChangeNotify(TRUE);
    tree().setNotifyFlags(treeFlags);
  }
  void selectInTree(int row) {
    NEB_MCItemInfo select;
    select.mask = NEB_MCIF_STATE;
    select.stateMask = select.state = NEB_MCIS_SELECTED;
    tree().setItem(row, select);
  }
  int memberRow(int userId) { return m_window->findMemberRow(userId); }

  // Screen points on a row's text.
  POINT treeRowPoint(int row) {
    const _MC_ITEM *item = tree().item(row);
    POINT scroll = tree().getScrollPos();
    POINT p{item->rowRect.left + item->textRect.left + 3 - scroll.x,
            item->rowRect.top + (item->textRect.top + item->textRect.bottom) / 2 - scroll.y};
    tree().ClientToScreen(&p);
    return p;
  }
  static POINT listRowPoint(HUX_CListCtrl *list, int index) {
    const _LC_ITEM *item = list->item(index);
    POINT scroll = list->getScrollPos();
    POINT p{item->rcText.left + 3 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    list->ClientToScreen(&p);
    return p;
  }
  static void click(POINT p, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(down, p);
    win32ui::injectMouse(up, p);
    pump();
  }
  // Both clicks queued at once, as a user's come: on a loaded machine serving the first before
  // the second is typed could take longer than the double-click time.
  static void doubleClick(POINT p) {
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    for (int i = 0; i < 2; ++i) {
      win32ui::injectMouse(WM_LBUTTONDOWN, p);
      win32ui::injectMouse(WM_LBUTTONUP, p);
    }
    pump();
  }

  static inline Lines s_actions;
};

} // namespace maintest

namespace maintest {

// The command bar's open popup owned by the window, or null.
inline HWND openPopupOf(HWND owner) {
  for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window != nullptr;
       window = ::GetWindow(window, GW_HWNDNEXT)) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (::GetWindow(window, GW_OWNER) == owner && ::IsWindowVisible(window) &&
        std::string(name) == NEBCMDBAR32_CLASS)
      return window;
  }
  return nullptr;
}

inline RECT screenRectOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

} // namespace maintest
