// The main window's menus: the main menu set up for the features present, the Manage menu
// rebuilt, the three context menus, and the update of a menu's entries before it opens.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "GUIUtil.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "NEB_CWindowMenu.h"
#include "ToolRegistry.h"
#include "frmMain_Text.h"

namespace {
// Used for the right-click menus: only a hit on a row's image or text counts, so a click on the
// empty part of a row opens no menu.
constexpr UINT kTreeRowParts = NEB_MCHT_IMAGE | NEB_MCHT_TEXT;
constexpr UINT kListRowParts = NEB_LCHT_IMAGE | NEB_LCHT_TEXT;

// Reads an entry's text by position. The count of 512 includes the closing zero, so at most 511
// characters come back. The zeroed buffer makes a null menu or a position past the end yield an
// empty string.
CString menuText(HMENU menu, int index) {
  TCHAR text[513] = {};
  ::GetMenuString(menu, UINT(index), text, 512, MF_BYPOSITION);
  return CString(text);
}

void appendSeparator(HMENU menu) { ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr); }

void appendCommand(HMENU menu, UINT command, UINT text) { ::AppendMenu(menu, MF_STRING, command, mainText(text)); }

// The one popup of a context or popup menu resource.
HMENU loadPopup(UINT id, HMENU &resource) {
  // The popup stays part of the resource menu handed back through the reference. The caller must
  // destroy that menu, and has to remove the popup from it first if the popup is to live on.
  resource = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  return resource != nullptr ? ::GetSubMenu(resource, 0) : nullptr;
}
} // namespace

// Looks through the top level only and returns a position, or -1 for a null menu or an absent
// command. Entries that open a submenu are passed over. The position holds only until the menu is
// next changed.
int CfrmMain::findCommand(HMENU menu, UINT command) const {
  const int count = menu != nullptr ? ::GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i)
    if (::GetSubMenu(menu, i) == nullptr && ::GetMenuItemID(menu, i) == command)
      return i;
  return -1;
}

// The text must match exactly, including case and any ampersand for the access key, because the
// menu hands back its text with the ampersand in it.
int CfrmMain::findSubmenu(HMENU menu, const CString &text) const {
  const int count = menu != nullptr ? ::GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i)
    if (::GetSubMenu(menu, i) != nullptr && menuText(menu, i) == text)
      return i;
  return -1;
}

// An absent command or a null menu is simply ignored, so callers can remove an entry without first
// asking whether this menu has it.
void CfrmMain::deleteCommand(HMENU menu, UINT command) {
  int at = findCommand(menu, command);
  if (at >= 0)
    ::DeleteMenu(menu, UINT(at), MF_BYPOSITION);
}

// The new entry takes the position of the `before` command and pushes it down. Several inserts
// before the same command therefore stand in call order: 3211 and then 3212 before 3131 gives
// 3211, 3212, 3131. If the command is absent, nothing is inserted.
void CfrmMain::insertBefore(HMENU menu, UINT before, UINT command, const CString &text) {
  int at = findCommand(menu, before);
  if (at >= 0)
    ::InsertMenu(menu, UINT(at), MF_BYPOSITION | MF_STRING, command, text);
}

// Called after insertBefore with the same `before` command, this puts the line between the new
// entry and that command, because both go directly above it.
void CfrmMain::insertSeparatorBefore(HMENU menu, UINT before) {
  int at = findCommand(menu, before);
  if (at >= 0)
    ::InsertMenu(menu, UINT(at), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// The older, service-based sharing of folders and printers, as the membership service reports it.
void CfrmMain::oldSharing(bool &folders, bool &printers) const {
  // Both answers are set to false first, so the early return without an engine or a service
  // reports no sharing instead of leaving the caller's values as they were.
  folders = printers = false;
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  LUM_MMS_IService *service = gsi != nullptr ? gsi->getMMSService() : nullptr;
  if (service == nullptr)
    return;
  // A kind of sharing counts as on only when the call returns exactly S_OK and also sets its flag;
  // a failed call reads as off.
  char folder = 0, printer = 0;
  folders = service->isOldFolderSharingEnabled(&folder) == S_OK && folder != 0;
  printers = service->isOldPrinterSharingEnabled(&printer) == S_OK && printer != 0;
}

// Folder and printer sharing on this machine, as the resource manager reports them.
void CfrmMain::newSharing(bool &folders, bool &printers) const {
  // Keeps the same rules as oldSharing: false without a resource manager, and true only for S_OK
  // with a flag that is not zero.
  folders = printers = false;
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  LUM_MMS_IResourceMgr *resources = gsi != nullptr ? gsi->getResourceManager() : nullptr;
  if (resources == nullptr)
    return;
  char folder = 0, printer = 0;
  folders = resources->isFolderSharingEnabled(&folder) == S_OK && folder != 0;
  printers = resources->isPrinterSharingEnabled(&printer) == S_OK && printer != 0;
}

// Reads the menu by fixed positions, remembers the parts of the Manage menu and then adapts all
// menus to what is present. The positions hold only for the menu as loaded: rebuildManageMenu
// empties the Manage menu and leaves entries out, after which position 0 may be something else.
void CfrmMain::initMenus() {
  HMENU main = m_cMainMenu.m_hMenu;
  if (main == nullptr)
    return;
  HMENU file = ::GetSubMenu(main, 0);
  HMENU actions = ::GetSubMenu(main, 1);
  HMENU manage = ::GetSubMenu(main, 2);
  m_hStatusMenu = ::GetSubMenu(file, 0);
  m_strSharedFoldersText = menuText(manage, 0);
  m_nSharedFoldersCommand = int(::GetMenuItemID(manage, 0));
  m_strSharedPrintersText = menuText(manage, 1);
  m_nSharedPrintersCommand = int(::GetMenuItemID(manage, 1));
  // The five submenus stand at positions 2 to 6, so slot 0 is position 2 and slot 4 is position 6.
  // These slot numbers are used again in rebuildManageMenu. Position 7 isn't kept, since the
  // rebuild appends a separator of its own.
  for (int i = 0; i < 5; ++i) {
    m_astrManageMenuText[i] = menuText(manage, 2 + i);
    m_ahManageMenus[i] = ::GetSubMenu(manage, 2 + i);
  }
  m_strOptionsText = menuText(manage, 8);
  m_nOptionsCommand = int(::GetMenuItemID(manage, 8));
  // Must come after the texts, commands and submenus above have been stored, because the rebuild
  // makes the menu anew from just these members.
  rebuildManageMenu();

  // Found by its text, not by position. The wrapper is created once; if the allocation fails the
  // pointer stays null, which addWindowMenuItem and removeWindowMenuItem allow for.
  int window = findSubmenu(main, mainText(IDS_MAIN_WINDOW_MENU));
  if (window >= 0 && m_pcWindowMenu == nullptr)
    m_pcWindowMenu = new (std::nothrow) NEB_CWindowMenu(::GetSubMenu(main, window), 1500, 495);
  m_hShareInternetMenu = nullptr;

  if (NEB_ITool *whiteboard = ToolRegistry::getInstance()->findTool(1))
    insertBefore(actions, 3201, 3204, whiteboard->getMenuText());

  // Taken only now because rebuildManageMenu destroyed the submenus read above and stored copies
  // in their place; a handle fetched before it would be dead. The filter button was given this
  // same handle, so the changes below show there as well.
  HMENU filters = m_ahManageMenus[2];
  const bool calendar = m_bCalendarInstalled;
  const int osClass = m_pcScheme != nullptr ? m_pcScheme->getOSClass() : 0;
  // Without a scheme the class is 0, which matches neither value, so the sharing entries are then
  // left out.
  const bool sharing = m_pcEngine != nullptr && m_pcEngine->isICSAvailable() && (osClass == 6 || osClass == 9);
  if (calendar || sharing) {
    // One separator serves both entries, and it is added only when at least one of them follows.
    appendSeparator(actions);
    if (calendar)
      appendCommand(actions, 3196, IDS_MAIN_SHARE_CALENDAR);
    if (sharing) {
      HMENU resource = nullptr;
      HMENU popup = loadPopup(IDR_SHARE_INTERNET_MENU, resource);
      if (popup != nullptr) {
        ::RemoveMenu(resource, 0, MF_BYPOSITION);
        ::AppendMenu(actions, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), mainText(IDS_MAIN_SHARE_INTERNET));
        // The popup now belongs to the Actions menu; the member is only a second reference to it
        // and stays null when the popup could not be loaded.
        m_hShareInternetMenu = popup;
      }
      // DestroyMenu also destroys the submenus still attached, which is why the popup was removed
      // from the resource menu before this point. The resource menu is destroyed even when it held
      // no popup.
      if (resource != nullptr)
        ::DestroyMenu(resource);
      appendCommand(filters, 3271, IDS_MAIN_FILTER_INTERNET);
    }
  }
  appendCommand(filters, 3270, IDS_MAIN_FILTER_WEB_PAGES);
  if (m_bNotesAvailable || m_bNetMeetingInstalled) {
    appendSeparator(actions);
    if (m_bNotesAvailable)
      appendCommand(actions, 3167, IDS_MAIN_REPLICATE);
    if (m_bNetMeetingInstalled)
      appendCommand(actions, 3191, IDS_MAIN_START_MEETING);
  }
  // From here on entries that the loaded menu already has are taken out when their feature is
  // missing, where the steps above added entries for features that are present.
  if (m_pcEngine == nullptr || !m_pcEngine->isSecurityInstalled())
    deleteCommand(filters, 3269);

  // The File and Actions commands depend on the older sharing alone, while a filter goes only when
  // neither kind is on. With new folder sharing on and the old one off, 3139 and 3121 are removed
  // but filter 3267 stays.
  bool oldFolders = false, oldPrinters = false, folders = false, printers = false;
  oldSharing(oldFolders, oldPrinters);
  newSharing(folders, printers);
  if (!oldPrinters)
    deleteCommand(actions, 3178);
  if (!oldFolders) {
    deleteCommand(file, 3139);
    deleteCommand(actions, 3121);
  }
  if (!printers && !oldPrinters)
    deleteCommand(filters, 3268);
  if (!folders && !oldFolders)
    deleteCommand(filters, 3267);

  // The entry stays only if there is a logger, it answers S_OK and its log is switched on; every
  // other outcome removes it.
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  LUM_MMS_ITransactionLogger *logger = gsi != nullptr ? gsi->getTransactionLogger() : nullptr;
  char history = 0;
  if (logger == nullptr || logger->isTransactionLogEnabled(&history) != S_OK || history == 0)
    deleteCommand(file, 3282);

  if (m_pcEngine != nullptr && CAppPreferences::getInstance()->getDSCTAF()) {
    appendSeparator(actions);
    appendCommand(actions, 3219, IDS_MAIN_TELL_A_FRIEND);
  }
  // The command goes in at 0 and the separator at 1, so the former first entry ends up at position
  // 2. The other changes to this menu work by command or at its end, so shifting the positions
  // does them no harm.
  if (m_pcEngine != nullptr && m_pcEngine->isInstantNetworkSupported() && m_pcEngine->isInstantNetworkSupportEnabled()) {
    ::InsertMenu(actions, 0, MF_BYPOSITION | MF_STRING, 3225, mainText(IDS_MAIN_USE_INSTANT_NETWORK));
    ::InsertMenu(actions, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
}

// Copies the five submenus, empties the menu, appends what applies now and then destroys the old
// submenus. Because their handles die with them, the button bar and the tray icon are given the
// new ones before the menu bar is updated.
void CfrmMain::rebuildManageMenu() {
  HMENU manage = m_cMainMenu.m_hMenu != nullptr ? ::GetSubMenu(m_cMainMenu.m_hMenu, 2) : nullptr;
  if (manage == nullptr)
    return;
  // All five are copied, also those that won't be shown, so a submenu hidden now is still at hand
  // in m_ahManageMenus when a later rebuild shows it again.
  HMENU copies[5];
  for (int i = 0; i < 5; ++i)
    copies[i] = copyMenu(m_ahManageMenus[i]);
  // The entries leave the menu without being destroyed; each old submenu is destroyed once below.
  while (::GetMenuItemCount(manage) > 0)
    ::RemoveMenu(manage, 0, MF_BYPOSITION);

  bool folders = false, printers = false;
  newSharing(folders, printers);
  if (folders)
    ::AppendMenu(manage, MF_STRING, UINT_PTR(m_nSharedFoldersCommand), m_strSharedFoldersText);
  if (printers)
    ::AppendMenu(manage, MF_STRING, UINT_PTR(m_nSharedPrintersCommand), m_strSharedPrintersText);
  const bool security = m_pcEngine != nullptr && m_pcEngine->isSecurityInstalled();
  const bool remote = m_pcEngine != nullptr && CAppPreferences::getInstance()->getRemoteConnect();
  // In the slot order of m_ahManageMenus: slot 2, the filters, and slot 0 are always offered,
  // while the other three depend on the rooms, the security and the remote connection.
  const bool shown[5] = {true, m_bRoomsShown, true, security, remote};
  bool any = false;
  for (int i = 0; i < 5; ++i) {
    if (!shown[i] || copies[i] == nullptr)
      continue;
    ::AppendMenu(manage, MF_POPUP, reinterpret_cast<UINT_PTR>(copies[i]), m_astrManageMenuText[i]);
    any = true;
  }
  // The separator divides the submenus from the options entry, so it is left out when no submenu
  // was appended.
  if (any)
    appendSeparator(manage);
  ::AppendMenu(manage, MF_STRING, UINT_PTR(m_nOptionsCommand), m_strOptionsText);

  // Safe to destroy at this point only because RemoveMenu detached the old submenus above. Had
  // they been deleted along with their entries, this would destroy them a second time.
  for (int i = 0; i < 5; ++i) {
    destroyMenu(m_ahManageMenus[i]);
    m_ahManageMenus[i] = copies[i];
  }
  // The button keeps a plain handle to the filter submenu, and the loop above has just destroyed
  // the one it had. A negative id means there is no such button.
  if (m_nFilterButtonId >= 0 && m_cButtonBar.GetSafeHwnd() != nullptr) {
    C32BUTTONINFO info{};
    info.mask = C32BIF_SUBMENU;
    info.submenu = m_ahManageMenus[2];
    m_cButtonBar.setButton(m_nFilterButtonId, &info);
  }
  // The status bar is given the handle from slot 3 for the same reason, but only when security is
  // installed, the condition under which that submenu is shown.
  if (security && m_cStatusBar.GetSafeHwnd() != nullptr)
    m_cStatusBar.setTrayIconData(2, reinterpret_cast<UINT_PTR>(m_ahManageMenus[3]));
  if (m_cMenuBar.GetSafeHwnd() != nullptr)
    m_cMenuBar.updateMenu();
}

// The members keep the outer resource menus, while the edits go to the popup at position 0 of
// each, the same one trackContextMenu opens. A menu that failed to load gives a null popup, which
// the helpers pass over.
void CfrmMain::initContextMenus() {
  m_hUserMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_USER_MENU));
  m_hGroupMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_GROUP_MENU));
  m_hMemberMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MEMBER_MENU));
  HMENU user = m_hUserMenu != nullptr ? ::GetSubMenu(m_hUserMenu, 0) : nullptr;
  HMENU group = m_hGroupMenu != nullptr ? ::GetSubMenu(m_hGroupMenu, 0) : nullptr;
  HMENU member = m_hMemberMenu != nullptr ? ::GetSubMenu(m_hMemberMenu, 0) : nullptr;
  if (m_pcEngine != nullptr && m_pcEngine->isSecurityInstalled()) {
    // In both menus the order becomes 3174, separator, 3128.
    for (HMENU menu : {user, member}) {
      insertBefore(menu, 3128, 3174, mainText(IDS_MAIN_AUTHENTICATE));
      insertSeparatorBefore(menu, 3128);
    }
  }
  if (NEB_ITool *whiteboard = ToolRegistry::getInstance()->findTool(1))
    for (HMENU menu : {user, group, member})
      insertBefore(menu, 3202, 3205, whiteboard->getMenuText());
  if (m_bCalendarInstalled) {
    // The group menu gets its extra entries at the end, whereas the user and member menus get them
    // above command 3131.
    appendSeparator(group);
    appendCommand(group, 3210, IDS_MAIN_SHARE_CALENDAR);
    for (HMENU menu : {user, member}) {
      insertBefore(menu, 3131, 3210, mainText(IDS_MAIN_SHARE_CALENDAR));
      insertSeparatorBefore(menu, 3131);
    }
  }
  if (m_bNotesAvailable || m_bNetMeetingInstalled) {
    appendSeparator(group);
    const struct {
      bool present;
      UINT command, text;
    } extras[] = {{m_bNotesAvailable, 3211, IDS_MAIN_REPLICATE}, {m_bNetMeetingInstalled, 3212, IDS_MAIN_START_MEETING}};
    // With the calendar and both extras present, the user menu reads 3210, separator, 3211, 3212,
    // separator, 3131. The closing separator comes after the loop, so one line ends the whole
    // group.
    for (const auto &extra : extras) {
      if (!extra.present)
        continue;
      appendCommand(group, extra.command, extra.text);
      insertBefore(user, 3131, extra.command, mainText(extra.text));
      insertBefore(member, 3131, extra.command, mainText(extra.text));
    }
    insertSeparatorBefore(user, 3131);
    insertSeparatorBefore(member, 3131);
  }
  // A menu never offers what the system cannot do: without the older sharing there is no
  // folder to view and no printer to print on, whichever outside services are present.
  bool oldFolders = false, oldPrinters = false;
  oldSharing(oldFolders, oldPrinters);
  for (HMENU menu : {user, group, member}) {
    if (!oldFolders)
      deleteCommand(menu, 3137);
    if (!oldPrinters)
      deleteCommand(menu, 3179);
  }
}

// Picks the menu from the list and the row under the cursor. When no row qualifies the menu stays
// null and trackContextMenu opens nothing.
void CfrmMain::showContextMenu(EList list) {
  POINT screen{0, 0};
  ::GetCursorPos(&screen);
  HMENU menu = nullptr;
  if (list == LIST_GROUPS && m_pcGroupList != nullptr) {
    // The group menu has no hit test: it opens wherever the group list was clicked.
    menu = m_hGroupMenu;
  } else if (list == LIST_MEMBERS && m_pcMemberList != nullptr) {
    POINT client = screen;
    m_pcMemberList->ScreenToClient(&client);
    if (m_pcMemberList->hitTest(client, kListRowParts) >= 0)
      menu = m_hMemberMenu;
  } else if (list == LIST_TREE && m_pcUserTree != nullptr) {
    POINT client = screen;
    m_pcUserTree->ScreenToClient(&client);
    // The tree reports 0 for no row, while the member list reports a negative number. A row whose
    // data is -2 stands for no user, so the user menu isn't opened on it.
    int row = m_pcUserTree->hitTest(client, int(kTreeRowParts));
    if (row != 0 && m_pcUserTree->getItemData(row) != UINT(-2))
      menu = m_hUserMenu;
  }
  trackContextMenu(menu, screen);
}

// Expects the outer menu as loaded, not the popup, and opens the popup at its first position.
// TPM_RIGHTBUTTON lets the right button choose an entry as well as the left.
void CfrmMain::trackContextMenu(HMENU menu, POINT screen) {
  HMENU popup = menu != nullptr ? ::GetSubMenu(menu, 0) : nullptr;
  if (popup != nullptr)
    trackCmdBarPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, m_hWnd);
}

void CfrmMain::OnContextMenu(CWnd *wnd, CPoint point) {
  // The mouse's menus come from the lists' right-click notifications; this is the menu key
  // (or Shift+F10), which opens the menu of the focus row below its text.
  if (wnd == nullptr || point.x != -1 || point.y != -1)
    return;
  const HWND from = wnd->GetSafeHwnd();
  if (m_pcUserTree != nullptr && from == m_pcUserTree->GetSafeHwnd()) {
    const int row = m_pcUserTree->getFocusItem();
    const _MC_ITEM *item = row != 0 ? m_pcUserTree->item(row) : nullptr;
    if (item == nullptr || m_pcUserTree->getItemData(row) == UINT(-2))
      return;
    const POINT scroll = m_pcUserTree->getScrollPos();
    // The text rectangle is relative to the row, and the row to the scrolled content. A row at
    // left 0 and top 200, with text at left 40 and bottom 16, scrolled down by 150, gives client
    // point 40, 66.
    POINT at{item->rowRect.left + item->textRect.left - scroll.x, item->rowRect.top + item->textRect.bottom - scroll.y};
    m_pcUserTree->ClientToScreen(&at);
    trackContextMenu(m_hUserMenu, at);
  } else if (m_pcMemberList != nullptr && from == m_pcMemberList->GetSafeHwnd()) {
    const _LC_ITEM *item = m_pcMemberList->item(m_pcMemberList->getFocusItem());
    if (item == nullptr)
      return;
    const POINT scroll = m_pcMemberList->getScrollPos();
    // In this list the text rectangle is already measured in the content, so only the scroll
    // position is taken off.
    POINT at{item->rcText.left - scroll.x, item->rcText.bottom - scroll.y};
    m_pcMemberList->ClientToScreen(&at);
    trackContextMenu(m_hMemberMenu, at);
  }
}

// Grays each command and then sends it through the window's update handlers, so an entry is
// enabled only if its handler enables it. The count is read once; a handler must not add or remove
// entries of this menu.
void CfrmMain::updateMenuItems(HMENU menu) {
  if (menu == nullptr || !::IsMenu(menu))
    return;
  CMenu *wrapper = CMenu::FromHandle(menu);
  CCmdUI state;
  state.m_pMenu = wrapper;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Entries that open a submenu keep their state; the commands inside one are updated only when
    // that submenu is passed in itself.
    if (::GetSubMenu(menu, i) != nullptr)
      continue;
    const UINT id = ::GetMenuItemID(menu, i);
    if (id == 0 || id == UINT(-1))
      continue;
    ::EnableMenuItem(menu, UINT(i), MF_BYPOSITION | MF_GRAYED);
    state.m_nIndex = UINT(i);
    // FALSE tells MFC not to disable an entry without a handler by itself; it has been grayed
    // already and stays so.
    state.m_nID = id;
    state.DoUpdate(this, FALSE);
  }
}

// FALSE means that there is no window menu or that it did not take the window.
BOOL CfrmMain::addWindowMenuItem(const CString &title, HWND window) {
  return m_pcWindowMenu != nullptr && m_pcWindowMenu->addItem(title, window) != nullptr;
}

void CfrmMain::removeWindowMenuItem(HWND window) {
  if (m_pcWindowMenu != nullptr)
    m_pcWindowMenu->removeItem(window);
}
