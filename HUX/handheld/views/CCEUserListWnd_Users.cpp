// The user list's users: the records the frame hands it, the disabled marks by filter and room,
// the current selection and the context menus.
#include "CCEUserListWnd.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

// Keeps the user list, the group list and the shared selection in step with messages from the
// frame. Each user item's data points to a heap record that the item owns, so code that removes
// items here deletes the record first. Incoming records pass through onUserRecord, which copies
// them and lets setUserItem draw the row. Selection changes go through onSelectionChanged, which
// leaves one list selected and then has rebuildSelection refill the shared selection from what is
// listed and marked. m_bDeselecting silences the handlers while one list is cleared on behalf of
// the other.
const int kUserMenu = 2;
const int kGroupMenu = 3;
const int kGroupUserMenu = 4;

const LUM_MMS_TUserInfo *recordOf(const NEB_CListCtrl &list, int index) {
  // The item data is cast back unchecked, so nothing but a LUM_MMS_TUserInfo pointer or null may
  // be stored in the user list.
  return reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(index));
}

} // namespace

bool CCEUserListWnd::handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  if (message == WM_COMPTR_NOTIFY) {
    if (wParam == 2) m_pMMS = reinterpret_cast<LUM_MMS_IService *>(lParam);
  } else if (message == WM_MMS_SERVICEONLINE) {
    // Without the service pointer from WM_COMPTR_NOTIFY the message counts as handled but nothing
    // is filled.
    if (m_pMMS == nullptr) return true;
    updateLocalUserCaption();
    LUM_MMS_TUserInfo local{};
    if (m_pMMS->getUserInfo(&local) == S_OK) m_localStatus = local.eStatus;
    updateStatusIcon();
    refresh();
    fillGroups();
    applyGroupPreferences();
    // In group mode the user list holds members of a group, so the full fill is skipped.
    if (!m_bGroupMode) fillUsers();
  } else if (message == WM_MMS_EVENT) {
    // The message hands over ownership: onUserRecord deletes the record on every path, so it must
    // not be touched afterwards.
    onUserRecord(reinterpret_cast<LUM_MMS_TUserInfo *>(wParam));
  } else if (message == WM_RM_EVENT) {
    // This message carries just a user handle, so a record is built here; it goes to onUserRecord
    // on success and is freed here on failure.
    auto *record = new LUM_MMS_TUserInfo{};
    if (directory.getUserInfo(unsigned(wParam), record)) onUserRecord(record);
    else delete record;
  } else if (message == WM_PREFERENCESCHANGE) {
    updateLocalUserCaption();
    recomputeNames();
  } else if (message == WM_USER_INFOCHANGE) {
    if ((lParam & 0x1) && CCEUIContext::instance().m_userSelection.hasUser(unsigned(wParam))) rebuildSelection(true);
  } else if (message == WM_DISPLAYNAMECHANGE) {
    // A new display name refreshes the stored selection without posting WM_USER_SELCHANGE, unlike
    // the user info change above.
    if (CCEUIContext::instance().m_userSelection.hasUser(unsigned(wParam))) rebuildSelection(false);
  } else if (message == WM_DELETEGROUP) {
    if (wParam != 0) deleteGroup(*reinterpret_cast<const CString *>(wParam));
  } else if (message == WM_CURRENTFILTERCHANGE) {
    refresh();
  } else if (message == WM_SEC_REFRESHCURRENTGROUP) {
    if (m_bGroupMode) fillMembers();
  } else {
    return false;
  }
  return true;
}

// A linear walk over the items; -1 means not listed, which setUserItem in turn reads as a request
// for a new item.
int CCEUserListWnd::findUser(unsigned int hUser) const {
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index)) {
    const LUM_MMS_TUserInfo *record = recordOf(m_userList, index);
    if (record != nullptr && record->nId == hUser) return index;
  }
  return -1;
}

// Outside group mode a user is enabled when the current filter and room both take them.
bool CCEUserListWnd::isShownEnabled(const LUM_MMS_TUserInfo &info) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  return directory.matchesCurrentFilter(info) && directory.isInCurrentRoom(info);
}

// The item at index (or a new one when index is -1) shows the record, which the item then
// owns; the item's id.
int CCEUserListWnd::setUserItem(int index, LUM_MMS_TUserInfo *record) {
  _LC_ITEMINFO item;
  CCEUserDirectory::instance().fillListItem(*record, item, FALSE);
  // Group mode enables every member, whatever the filter and room say; 0x40 is the state bit for a
  // disabled row.
  const bool enabled = m_bGroupMode || isShownEnabled(*record);
  if (!enabled) item.state |= 0x40u;
  if (index < 0) return m_userList.insertItem(m_userList.getItemCount(), item);
  // the selection and focus marks stay as they are
  item.stateMask &= ~0x40u;
  // An unchanged name keeps its place and the list's width: a presence change then repaints one
  // row instead of measuring every row again.
  const _LC_ITEM *shown = m_userList.item(index);
  // Clearing the text bit makes setItem leave the name alone. A user going from idle to busy under
  // the same name therefore updates without its text being set again.
  if (shown != nullptr && (item.mask & NEB_LCIF_TEXT) && shown->text == CString(item.text)) item.mask &= ~NEB_LCIF_TEXT;
  m_userList.setItem(index, item);
  // The disabled mark was taken out of the state mask above, so it is written separately here, and
  // cleared again when the user becomes enabled.
  m_userList.setItemState(index, 0x40u, enabled ? 0 : 0x40u);
  return index;
}

// Takes ownership of the record. A listed user's own record is overwritten in place, so the item's
// pointer stays valid; a new user gets a fresh record.
void CCEUserListWnd::onUserRecord(LUM_MMS_TUserInfo *record) {
  if (record == nullptr) return;
  const int index = findUser(record->nId);
  // Group mode drops records of users who are not listed but keeps offline members; outside it,
  // offline users are dropped. An offline record for the user at index 3 thus removes item 3 and
  // is then deleted itself.
  const bool ignored = (m_bGroupMode && index < 0) ||
                       (!m_bGroupMode && record->eStatus == LUM_MMS_EUserStatus_OFFLINE);
  if (!m_bGroupMode && record->eStatus == LUM_MMS_EUserStatus_OFFLINE && index >= 0) {
    // The record must be freed before the item goes, because the item data is how it is reached.
    delete recordOf(m_userList, index);
    m_userList.deleteItem(index);
  }
  if (ignored) {
    delete record;
    return;
  }
  LUM_MMS_TUserInfo *kept = index >= 0 ? const_cast<LUM_MMS_TUserInfo *>(recordOf(m_userList, index)) : nullptr;
  if (kept == nullptr) kept = new LUM_MMS_TUserInfo{};
  *kept = *record;
  delete record;
  const int shown = setUserItem(index, kept);
  // The parent hears only of users whose row is enabled after the update.
  if (!m_userList.getItemState(shown, 0x40u)) sendToParent(WM_MMS_VISIBLEUSERACTIVITY, 0, 0);
}

// Starts from an empty list, so every record can be inserted with index -1 without a search for
// duplicates.
void CCEUserListWnd::fillUsers() {
  emptyUsers();
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  CDWordArray handles;
  directory.getUserHandles(handles);
  m_userList.lockUpdate(TRUE);
  for (INT_PTR index = 0; index < handles.GetSize(); ++index) {
    auto *record = new LUM_MMS_TUserInfo{};
    // Handles the directory cannot resolve and offline users get no item, so their record is freed
    // at once.
    if (!directory.getUserInfo(handles[index], record) || record->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
      delete record;
      continue;
    }
    setUserItem(-1, record);
  }
  m_userList.lockUpdate(FALSE);
}

void CCEUserListWnd::emptyUsers() {
  // The items can be walked only while the control's window exists.
  if (!::IsWindow(m_userList.m_hWnd)) return;
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index))
    delete recordOf(m_userList, index);
  // Between the loop and this call the items hold dangling pointers, so nothing may read them in
  // between.
  m_userList.deleteAllItems();
}

void CCEUserListWnd::recomputeNames() {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index))
    if (const LUM_MMS_TUserInfo *record = recordOf(m_userList, index))
      m_userList.setItemText(index, directory.formatDisplayName(*record));
}

// The selection from the lists: the chosen groups with every member listed, or the chosen users.
void CCEUserListWnd::rebuildSelection(bool post) {
  CCEUserSelection &selection = CCEUIContext::instance().m_userSelection;
  selection.clear();
  // A chosen group takes in all listed members, selected or not: one group with five members
  // listed and none highlighted yields the group and five users.
  const bool groups = m_bGroupMode && m_groupList.getSelectedCount() > 0;
  if (groups) {
    for (int index = m_groupList.getNextItem(-1, NEB_LCIS_SELECTED); index >= 0;
         index = m_groupList.getNextItem(index, NEB_LCIS_SELECTED))
      selection.addGroup(m_groupList.getItemText(index));
  }
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index)) {
    if (!groups && !m_userList.getItemState(index, NEB_LCIS_SELECTED)) continue;
    if (const LUM_MMS_TUserInfo *record = recordOf(m_userList, index)) selection.addUser(record->nId, record->eStatus);
  }
  // The selection is refilled in any case; only the notice to the parent is held back.
  if (post && !m_bDeselecting) postToParent(WM_USER_SELCHANGE, 0, 0);
}

void CCEUserListWnd::onSelectionChanged(NEB_CListCtrl &list) {
  if (m_bDeselecting) return;
  // The other list is cleared before the rebuild; a group left selected would make
  // rebuildSelection add every listed member instead of the one just picked.
  if (list.getSelectedCount() > 0) deselectOther(list);
  if (&list == &m_groupList) {
    const int selected = m_groupList.getNextItem(-1, NEB_LCIS_SELECTED);
    // Members are shown only for a single chosen group, and before the rebuild, which reads the
    // users listed at that moment.
    if (selected >= 0 && m_groupList.getSelectedCount() == 1) showGroup(m_groupList.getItemText(selected));
  }
  rebuildSelection(true);
}

void CCEUserListWnd::deselectOther(NEB_CListCtrl &list) {
  NEB_CListCtrl &other = &list == &m_userList ? m_groupList : m_userList;
  if (other.getSelectedCount() == 0) return;
  // Selection changes reported during the call return at once from onSelectionChanged, so the two
  // lists cannot keep clearing each other.
  m_bDeselecting = TRUE;
  other.deselectAllExcept(-1);
  m_bDeselecting = FALSE;
}

void CCEUserListWnd::showContextMenu(NEB_CListCtrl &list, POINT screen) {
  HMENU popups = CCEUIContext::instance().m_hPopupMenus;
  const int submenu = &list == &m_groupList ? kGroupMenu : m_bGroupMode ? kGroupUserMenu : kUserMenu;
  // Without loaded menus, or without that submenu, nothing pops up.
  HMENU menu = popups ? ::GetSubMenu(popups, submenu) : nullptr;
  CWnd *parent = GetParent();
  if (menu != nullptr)
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, parent ? parent->m_hWnd : m_hWnd,
                     nullptr);
}
