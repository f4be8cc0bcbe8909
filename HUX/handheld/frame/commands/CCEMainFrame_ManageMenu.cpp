// The command bar's Manage menu, rebuilt from its kept parts whenever the rooms switch,
// security or remote connect change, and the commands of its Filters and Rooms submenus.
#include "CCEMainFrame.h"

#include "CCEFilterDlg.h"
#include "CCERoomsDlg.h"
#include "CEFrameCommandsInternal.h"
#include "CEHelpers.h"
#include "CEResource.h"

using namespace cecommands;

namespace {

// Takes the Manage menu apart once, keeps its submenus and labels, and puts it together again from
// copies whenever a switch changes. keepManageMenu has to run first, since rebuildManageMenu does
// nothing without the kept menu handle. The kept handles for rooms and filters live in
// CCEUIContext, where the commands below read item labels from them. A named filter or a room is
// identified by its label: the command id leads to the text, and the text goes to
// CCEUserDirectory, which holds the current choice.
constexpr int kManageButton = 2;
// Entries 0 to 4 are the submenus and the last is the options command at position 6. Position 5 is
// passed over; the rebuild adds a separator of its own.
constexpr int kKeptPositions[6] = {0, 1, 2, 3, 4, 6};
constexpr int kMaxNamedFilters = 10;
// These bounds must match the numeric rows of the command table, which send the ids here.
constexpr UINT kFirstNamedFilter = 1067, kLastNamedFilter = 1166;
constexpr UINT kFirstRoom = 1198, kLastRoom = 1209;

void destroyIfMenu(HMENU &menu) {
  // IsMenu is asked because a submenu may already have been destroyed along with the menu that
  // held it. Clearing the handle makes a second call harmless.
  if (menu != nullptr && ::IsMenu(menu)) ::DestroyMenu(menu);
  menu = nullptr;
}

CString itemText(HMENU menu, UINT id) {
  CString label;
  if (menu != nullptr) GetMenuStringByHandle(menu, id, label, MF_BYCOMMAND);
  return label;
}

} // namespace

void CCEMainFrame::keepManageMenu() {
  CMenu *manage = m_wndCommandBar.GetMenu(kManageButton);
  if (manage == nullptr || manage->m_hMenu == nullptr) return;
  m_hManageMenu = manage->m_hMenu;
  // Labels, handles and the options id have to be read before the rebuild below, which empties the
  // menu they come from.
  for (int part = 0; part < 6; ++part)
    GetMenuStringByHandle(m_hManageMenu, UINT(kKeptPositions[part]), m_strManageLabels[part], MF_BYPOSITION);
  CCEUIContext &context = CCEUIContext::instance();
  m_hGroupsMenu = ::GetSubMenu(m_hManageMenu, 0);
  context.m_hRoomsMenu = ::GetSubMenu(m_hManageMenu, 1);
  context.m_hFiltersMenu = ::GetSubMenu(m_hManageMenu, 2);
  m_hSecurityMenu = ::GetSubMenu(m_hManageMenu, 3);
  m_hRemoteMenu = ::GetSubMenu(m_hManageMenu, 4);
  m_nOptionsCommand = GetMenuItemIDByHandle(m_hManageMenu, 6);
  // The rebuild replaces the submenus by copies and destroys the originals, so the authenticate
  // items and the directory's entries are added afterwards, to the handles that stay.
  rebuildManageMenu();
  if (context.m_bSecurityInstalled) context.addAuthenticateMenuItems();
  CCEUserDirectory::instance().buildMenus();
}

void CCEMainFrame::rebuildManageMenu() {
  if (m_hManageMenu == nullptr) return;
  CCEUIContext &context = CCEUIContext::instance();
  // The order of this array is shared with copies, shown and m_strManageLabels; a new submenu
  // needs its place in all of them.
  HMENU *const kept[5] = {&m_hGroupsMenu, &context.m_hRoomsMenu, &context.m_hFiltersMenu, &m_hSecurityMenu,
                          &m_hRemoteMenu};
  HMENU copies[5] = {};
  for (int part = 0; part < 5; ++part) copies[part] = CopyMenu(*kept[part]);
  // The old submenus leave the menu without being destroyed, and go once their copies are in.
  while (::GetMenuItemCount(m_hManageMenu) > 0) ::RemoveMenu(m_hManageMenu, 0, MF_BYPOSITION);
  const bool shown[5] = {true, context.m_bRoomsEnabled, true, context.m_bSecurityInstalled, context.m_bRemoteConnect};
  bool anyPopup = false;
  for (int part = 0; part < 5; ++part) {
    // A hidden submenu is left out of the menu, but its copy is still kept below, so a later
    // rebuild can show it. With rooms and remote connect off and security on, the menu holds
    // groups, filters, security, the separator and options.
    if (!shown[part] || copies[part] == nullptr) continue;
    ::AppendMenu(m_hManageMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(copies[part]),
                 m_strManageLabels[part]);
    anyPopup = true;
  }
  if (anyPopup) ::AppendMenu(m_hManageMenu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenu(m_hManageMenu, MF_STRING, m_nOptionsCommand, m_strManageLabels[5]);
  // Last step: the old submenus are free of the menu by now and can be destroyed, and the copies
  // take their place in the kept handles.
  for (int part = 0; part < 5; ++part) {
    destroyIfMenu(*kept[part]);
    *kept[part] = copies[part];
  }
}

void CCEMainFrame::destroyManageMenus() {
  CCEUIContext &context = CCEUIContext::instance();
  // Those the menu bar holds went with it; the others are still menus of their own.
  for (HMENU *menu : {&m_hGroupsMenu, &context.m_hRoomsMenu, &context.m_hFiltersMenu, &m_hSecurityMenu, &m_hRemoteMenu})
    destroyIfMenu(*menu);
  // With this cleared, a later rebuildManageMenu returns at once instead of working on a dead
  // menu.
  m_hManageMenu = nullptr;
}

// -- filters and rooms

namespace cecommands {

void createFilter(CCEMainFrame &frame) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  // The tenth named filter can still be made, when nine exist; with ten the command does nothing.
  if (frame.m_pMMS == nullptr || directory.getFilterCount() >= kMaxNamedFilters) return;
  CCEFilterDlg dialog(CCEFilterDlg::Create, &frame);
  dialog.setInitialName(CString());
  CStringArray named;
  directory.getFilterNames(named);
  // Existing filters and four built-in menu names are reserved, since filters are told apart by
  // name.
  for (INT_PTR i = 0; i < named.GetSize(); ++i) dialog.addReservedName(named[i]);
  for (UINT reserved : {IDS_CE_NO_FILTER, IDS_CE_FOLDER_SHARING, IDS_CE_PRINTER_SHARING, IDS_CE_WEB_PAGE_SHARING})
    dialog.addReservedName(text(reserved));
  // Set just for the time the dialog runs, and cleared before the result is looked at, so
  // cancelling clears it too.
  frame.m_bModalDialogOpen = TRUE;
  const INT_PTR result = dialog.DoModal();
  frame.m_bModalDialogOpen = FALSE;
  if (result != IDOK) return;
  CCEUserFilter filter;
  filter.kind = CCEUserFilter::Named;
  filter.name = dialog.getResultName();
  directory.setCurrentFilter(filter);
}

// Modify and Remove act on named filters, which the handheld never makes.
void modifyFilter(CCEMainFrame &frame) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  if (frame.m_pMMS == nullptr || directory.getFilterCount() == 0) return;
  CCEFilterDlg choose(CCEFilterDlg::SelectToModify, &frame);
  if (choose.DoModal() != IDOK) return;
  const CString old = choose.getResultName();
  CCEFilterDlg rename(CCEFilterDlg::Rename, &frame);
  rename.setInitialName(old);
  if (rename.DoModal() != IDOK) return;
  // The old filter is removed only after both dialogs were confirmed; cancelling either leaves it
  // as it was. The renamed filter then becomes the current one.
  directory.removeFilter(old);
  CCEUserFilter filter;
  filter.kind = CCEUserFilter::Named;
  filter.name = rename.getResultName();
  directory.setCurrentFilter(filter);
}

void removeFilter(CCEMainFrame &frame) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  if (frame.m_pMMS == nullptr || directory.getFilterCount() == 0) return;
  CCEFilterDlg dialog(CCEFilterDlg::Remove, &frame);
  if (dialog.DoModal() == IDOK) directory.removeFilter(dialog.getResultName());
}

int filterKindOf(UINT id) {
  switch (id) {
  case ID_CE_NO_FILTER: return CCEUserFilter::None;
  case ID_CE_FILTER_FOLDERS: return CCEUserFilter::FolderSharing;
  case ID_CE_FILTER_PRINTERS: return CCEUserFilter::PrinterSharing;
  case ID_CE_FILTER_WEB_PAGES: return CCEUserFilter::WebPageSharing;
  case ID_CE_FILTER_AUTHENTICATED: return CCEUserFilter::Authenticated;
  // Marks an id that is none of the five fixed choices. Named filter ids must be sorted out before
  // this is called, as both callers do.
  default: return -1;
  }
}

bool isNamedFilterItem(UINT id) { return id >= kFirstNamedFilter && id <= kLastNamedFilter; }
bool isRoomItem(UINT id) { return id >= kFirstRoom && id <= kLastRoom; }

void chooseFilter(CCEMainFrame &frame, UINT id) {
  if (frame.m_pMMS == nullptr) return;
  CCEUserFilter filter;
  if (isNamedFilterItem(id)) {
    filter.kind = CCEUserFilter::Named;
    // The name is read back from the menu item, so the label has to be the filter's exact name.
    filter.name = itemText(CCEUIContext::instance().m_hFiltersMenu, id);
  } else {
    filter.kind = filterKindOf(id);
    // Without security a filter on authenticated users falls back to no filter.
    if (filter.kind == CCEUserFilter::Authenticated && !CCEUIContext::instance().m_bSecurityInstalled)
      filter.kind = CCEUserFilter::None;
  }
  CCEUserDirectory::instance().setCurrentFilter(filter);
}

void updateFilter(const CCEMainFrame &frame, CCmdUI &state) {
  const CCEUserFilter &current = CCEUserDirectory::instance().getCurrentFilter();
  state.Enable(frame.m_pMMS != nullptr);
  if (isNamedFilterItem(state.m_nID)) {
    const CString name = itemText(CCEUIContext::instance().m_hFiltersMenu, state.m_nID);
    // Both the kind and the name must agree, the name without regard to case.
    state.SetCheck(current.kind == CCEUserFilter::Named && name.CompareNoCase(current.name) == 0);
  } else {
    state.SetCheck(current.kind == filterKindOf(state.m_nID));
  }
}

void updateFilterDialogs(const CCEMainFrame &frame, CCmdUI &state) {
  const int count = CCEUserDirectory::instance().getFilterCount();
  // With ten filters Create is disabled while Modify and Remove stay enabled; with none it is the
  // other way round.
  state.Enable(frame.m_pMMS != nullptr && (state.m_nID == ID_CE_CREATE_FILTER ? count < kMaxNamedFilters : count > 0));
}

void enterRoom(CCEMainFrame &frame, UINT id) {
  HMENU rooms = CCEUIContext::instance().m_hRoomsMenu;
  if (rooms == nullptr || frame.m_pMMS == nullptr) return;
  // The room is chosen by the label of its menu item, not by its position in the id range.
  CCEUserDirectory::instance().selectRoom(itemText(rooms, id));
}

void updateRoom(const CCEMainFrame &frame, CCmdUI &state) {
  HMENU rooms = CCEUIContext::instance().m_hRoomsMenu;
  // Enable comes before the early return, so the item is disabled and not left in its former state
  // when the menu or the service is absent.
  state.Enable(rooms != nullptr && frame.m_pMMS != nullptr);
  if (rooms == nullptr || frame.m_pMMS == nullptr) return;
  state.SetCheck(itemText(rooms, state.m_nID).CompareNoCase(CCEUserDirectory::instance().getCurrentRoomName()) == 0);
}

void createRoom(CCEMainFrame &frame) {
  CCERoomsDlg dialog(CCERoomsDlg::Create, &frame);
  dialog.setInitialName(CString());
  // Reserves the texts of the two room commands, as rooms are selected by their label.
  dialog.addReservedName(text(IDS_CE_CREATE_ROOM));
  dialog.addReservedName(text(IDS_CE_ORGANIZE_ROOMS));
  frame.m_bModalDialogOpen = TRUE;
  const INT_PTR result = dialog.DoModal();
  frame.m_bModalDialogOpen = FALSE;
  if (result == IDOK) CCEUserDirectory::instance().selectRoom(dialog.getResultName());
}

void organizeRooms(CCEMainFrame &frame) {
  CCERoomsDlg dialog(CCERoomsDlg::Organize, &frame);
  // No result is read here, so whatever the dialog changes it must do itself; the flag just
  // brackets the time it is open.
  frame.m_bModalDialogOpen = TRUE;
  dialog.DoModal();
  frame.m_bModalDialogOpen = FALSE;
}

} // namespace cecommands
