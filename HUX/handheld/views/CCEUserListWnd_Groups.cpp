// The user list's groups: the group list, the current group and its members, creating,
// renaming and deleting groups, adding and removing members, and group mode.
#include "CCEUserListWnd.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CEShellCalls.h"

namespace {

// commandEnabled in CCEUserListWnd.cpp has the same two limits as plain numbers; change them
// together.
const int kMaxMembers = 20;
const int kMaxGroups = 10;
const int kMaxGroupNameCharacters = 24;
const int kGroupIcon = 16;
const WPARAM kGroupFull = 14; // the frame's notice: a group holds 20 users at most
const COLORREF kCurrentGroupColour = 0x0BF4EF;
const COLORREF kGroupColour = RGB(192, 192, 192);

// The service takes names as LPWSTR, so the const is cast away. The pointer is the string's own
// buffer and is good only while that string lives unchanged.
LPWSTR groupText(const CString &text) { return const_cast<LPWSTR>(static_cast<LPCWSTR>(text)); }

LUM_CPreferences *general() { return CCEUIContext::instance().m_pPrefGeneral.get(); }

CString generalPreference(const TCHAR *name, const TCHAR *fallback) {
  LUM_CPreferences *preferences = general();
  // Without a preferences object every setting reads as its fallback.
  if (preferences == nullptr) return fallback;
  return CString(static_cast<const TCHAR *>(preferences->getPreference(name, LUM_CString(fallback), false)));
}

} // namespace

// The current group is not kept in a member: it is the bold row of the group list. The name is
// empty when no row is bold, and callers test for that.
CString CCEUserListWnd::currentGroup() const {
  const int index = currentGroupIndex();
  return index >= 0 ? m_groupList.getItemText(index) : CString();
}

int CCEUserListWnd::currentGroupIndex() const {
  for (int index = nextItem(m_groupList, -1); index >= 0; index = nextItem(m_groupList, index))
    if (m_groupList.getItemState(index, NEB_LCIS_BOLD)) return index;
  return -1;
}

int CCEUserListWnd::selectedGroupCount() const { return m_groupList.getSelectedCount(); }

bool CCEUserListWnd::groupNameListed(const CString &name) const {
  return m_groupList.findItemText(-1, name) >= 0;
}

void CCEUserListWnd::fillGroups() {
  CStringArray names;
  // When the names cannot be had, the list is left as it was.
  if (!CCEUserDirectory::instance().getGroupNames(names)) return;
  // Read before the rows go, because the bold mark that tells the current group goes with them. If
  // that group is no longer among the names, no group is current afterwards.
  const CString current = currentGroup();
  m_groupList.deleteAllItems();
  for (INT_PTR index = 0; index < names.GetSize(); ++index) {
    const int item = m_groupList.insertItemText(m_groupList.getItemCount(), names[index], kGroupIcon);
    m_groupList.setItemColor(item, kGroupColour);
  }
  if (!current.IsEmpty() && groupNameListed(current)) showGroup(current);
}

// The group of that name (the first one for an empty name) becomes current: drawn bold in
// yellow, every other group silver and neither selected nor bold.
void CCEUserListWnd::showGroup(const CString &name) {
  // Nothing to do for the group that is already current, so its members are not filled again.
  // After fillGroups has emptied the list no row is bold, and the same name passes.
  if (currentGroupIndex() >= 0 && name == currentGroup()) return;
  const int chosen = name.IsEmpty() ? nextItem(m_groupList, -1) : m_groupList.findItemText(-1, name);
  for (int index = nextItem(m_groupList, -1); index >= 0; index = nextItem(m_groupList, index)) {
    const bool current = index == chosen || (!name.IsEmpty() && m_groupList.getItemText(index) == name);
    m_groupList.setItemColor(index, current ? kCurrentGroupColour : kGroupColour);
    if (current) m_groupList.setItemState(index, NEB_LCIS_BOLD, NEB_LCIS_BOLD);
    else m_groupList.setItemState(index, NEB_LCIS_BOLD | NEB_LCIS_SELECTED, 0);
  }
  // The "no users" text makes sense only when there is a group to be empty; without a current
  // group the text is blank.
  m_userList.setEmptyText(currentGroupIndex() >= 0 ? static_cast<LPCTSTR>(m_strNoUsers) : TEXT(""));
  // Outside group mode the user list holds the peers, which the members must not replace.
  if (m_bGroupMode) fillMembers();
}

void CCEUserListWnd::fillMembers() {
  emptyUsers();
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  CDWordArray members;
  if (!directory.getGroupMembers(currentGroup(), members)) return;
  m_userList.lockUpdate(TRUE);
  for (INT_PTR index = 0; index < members.GetSize(); ++index) {
    // The record goes with its row: setUserItem hangs it on the item, and removeUsers deletes it
    // with the item. A member whom the directory does not know gets no row, and the record is
    // deleted here.
    auto *record = new LUM_MMS_TUserInfo{};
    if (directory.getUserInfo(members[index], record)) setUserItem(-1, record);
    else delete record;
  }
  m_userList.lockUpdate(FALSE);
}

void CCEUserListWnd::createGroup() {
  if (m_pMMS == nullptr || m_groupList.getItemCount() >= kMaxGroups) return;
  // Done first, because switching the mode fills the lists again for the group that was current
  // until now.
  if (!m_bGroupMode) toggleGroupMode();
  CString name;
  name.LoadString(IDS_CE_UNTITLED);
  CString format;
  format.LoadString(IDS_CE_UNTITLED_N);
  // Tries the plain name, then numbers from 1 up. If the plain name and number 1 are listed, the
  // loop stops at number 2.
  for (int number = 1; groupNameListed(name); ++number) name.Format(format, number);
  // The service creates the group first; the row is added only after S_OK, so the list shows no
  // group that the service refused.
  if (m_pMMS->createGroup(groupText(name)) != S_OK) return;
  const int item = m_groupList.insertItemText(m_groupList.getItemCount(), name, kGroupIcon);
  m_groupList.setItemColor(item, kGroupColour);
  // startRename edits the current group, so the new one must be made current before it is called.
  showGroup(name);
  startRename();
}

void CCEUserListWnd::startRename() {
  const int index = currentGroupIndex();
  if (index < 0) return;
  // the editor counts units; the name is cut to its characters when the edit ends
  if (!m_groupList.editLabel(index, kMaxGroupNameCharacters * 2)) return;
  // Set only once the editor is open; onLabelEditClosed clears it and takes the input panel down
  // again.
  m_bEditing = TRUE;
  if (CWnd *parent = GetParent()) ceshell::sipPreference(parent->m_hWnd, SIP_UP);
}

void CCEUserListWnd::onLabelEditClosed() {
  if (!m_bEditing) return;
  m_bEditing = FALSE;
  if (CWnd *parent = GetParent()) ceshell::sipPreference(parent->m_hWnd, SIP_FORCEDOWN);
}

// The list never stores the edited text itself (the answer is 1): the service renames first.
LRESULT CCEUserListWnd::onEndLabelEdit(const NEB_NMLCLABELEDIT &edit) {
  const CString oldName = m_groupList.getItemText(edit.item);
  // Control characters are removed before the cut, so they do not use up any of the 24 characters.
  const CString newName = FirstCharacters(StripControlChars(CString(edit.text), FALSE), kMaxGroupNameCharacters);
  // Has to come before the test for a listed name, which would find the row's own name and report
  // a duplicate.
  if (newName == oldName) {
    m_groupList.setItemText(edit.item, oldName);
    return 1;
  }
  if (groupNameListed(newName)) {
    sendToParent(WM_GROUPALREADYEXISTS, reinterpret_cast<WPARAM>(new CString(newName)), 0);
    return 1;
  }
  if (!HasVisibleChars(newName) || m_pMMS == nullptr) return 1;
  if (m_pMMS->modifyGroupName(groupText(oldName), groupText(newName)) != S_OK) return 1;
  m_groupList.setItemText(edit.item, newName);
  // Both strings are locals passed by address, which works because sendToParent waits for the
  // parent.
  sendToParent(WM_GROUPNAMECHANGE, reinterpret_cast<WPARAM>(&oldName), reinterpret_cast<LPARAM>(&newName));
  rebuildSelection(true);
  return 1;
}

void CCEUserListWnd::deleteGroup(const CString &name) {
  const int index = m_groupList.findItemText(-1, name);
  if (index < 0 || m_pMMS == nullptr || m_pMMS->deleteGroup(groupText(name)) != S_OK) return;
  // Decided before the row is deleted, because the bold mark goes with it.
  const bool wasCurrent = index == currentGroupIndex();
  const CString deleted = name;
  m_groupList.deleteItem(index);
  if (wasCurrent) {
    // An empty name makes the first remaining group current.
    showGroup(CString());
    if (m_groupList.getItemCount() == 0 && m_bGroupMode) emptyUsers();
  }
  sendToParent(WM_GROUPDELETED, reinterpret_cast<WPARAM>(&deleted), 0);
  rebuildSelection(true);
}

void CCEUserListWnd::addUsers() {
  const CString group = currentGroup();
  if (group.IsEmpty() || m_pMMS == nullptr || m_userList.getItemCount() >= kMaxMembers) return;
  CCEUserChooserDlg chooser(GetParent());
  CString title;
  title.LoadString(IDS_CE_ADD_GROUP_USERS);
  chooser.setPrompt(title);
  chooser.setMode(1);
  CDWordArray listed;
  // Users already in the group are kept out of the chooser, along with those offline,
  // unauthenticated or untrusted.
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index))
    if (const LUM_MMS_TUserInfo *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(m_userList.getItemData(index)))
      listed.Add(record->nId);
  chooser.setExcludedUsers(listed);
  const LUM_MMS_EUserStatus offline[] = {LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(offline, 1);
  chooser.setExcludeUnauthenticated(TRUE);
  chooser.setExcludeUntrusted(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  bool leftOut = false;
  for (const CCEUserSelection::User &user : chosen.users()) {
    // Tested again after the dialog, since messages were handled while it was open and the list
    // may have changed.
    if (findUser(user.hUser) >= 0) continue;
    // With 18 members and 4 users chosen, two are added and two are left out. The loop goes on
    // after the limit, and one notice is posted for all of them at the end.
    if (m_userList.getItemCount() >= kMaxMembers) {
      leftOut = true;
      continue;
    }
    // A user whom the service refuses is passed over and gets no row; the others are still tried.
    if (m_pMMS->addMember(groupText(group), user.hUser) != S_OK) continue;
    auto *record = new LUM_MMS_TUserInfo{};
    if (CCEUserDirectory::instance().getUserInfo(user.hUser, record)) setUserItem(-1, record);
    else delete record;
  }
  if (leftOut) postToParent(WM_ALERT_MAXIMUMCOUNT, kGroupFull, 0);
  rebuildSelection(true);
}

void CCEUserListWnd::removeUsers() {
  const CString group = currentGroup();
  if (group.IsEmpty() || m_pMMS == nullptr) return;
  CDWordArray removed;
  // With one group selected the users to remove are chosen in a dialog limited to that group;
  // otherwise they are the members selected in the user list.
  if (m_groupList.getSelectedCount() == 1) {
    CCEUserChooserDlg chooser(GetParent());
    CString title;
    title.LoadString(IDS_CE_REMOVE_GROUP_USERS);
    chooser.setPrompt(title);
    chooser.setMode(1);
    chooser.setGroupRestriction(group);
    chooser.hideRoomCheckBox();
    if (chooser.DoModal() != IDOK) return;
    CCEUserSelection chosen;
    chooser.getSelection(chosen);
    for (const CCEUserSelection::User &user : chosen.users()) removed.Add(user.hUser);
  } else {
    for (int index = m_userList.getNextItem(-1, NEB_LCIS_SELECTED); index >= 0;
         index = m_userList.getNextItem(index, NEB_LCIS_SELECTED))
      removed.Add(reinterpret_cast<const LUM_MMS_TUserInfo *>(m_userList.getItemData(index))->nId);
  }
  // The ids were collected first, so deleting rows here does not disturb a walk through the
  // selection. Each row is looked up again by its user, as it may have gone while the dialog was
  // open.
  for (INT_PTR at = 0; at < removed.GetSize(); ++at) {
    const int index = findUser(removed[at]);
    if (index < 0 || m_pMMS->deleteMember(groupText(group), removed[at]) != S_OK) continue;
    // The row owns its record, so the record is freed with it. This comes first because the
    // pointer is read from the item.
    delete reinterpret_cast<const LUM_MMS_TUserInfo *>(m_userList.getItemData(index));
    m_userList.deleteItem(index);
  }
  rebuildSelection(true);
}

void CCEUserListWnd::toggleGroupMode() {
  if (m_bGroupMode) {
    // The flag is up just for this call and marks the change of selection as the pane's own and
    // not the user's.
    m_bDeselecting = TRUE;
    m_groupList.deselectAllExcept(-1);
    m_bDeselecting = FALSE;
  }
  m_bGroupMode = !m_bGroupMode;
  m_btnGroupMode.setIcon(CCEUIContext::instance().m_pImageList12.get(), m_bGroupMode ? 20 : 15, -1);
  m_btnGroupMode.redraw();
  // The rows of the old mode go before refresh, which would otherwise set disabled marks on them
  // by the rules of the new mode.
  emptyUsers();
  m_userList.setEmptyText(m_bGroupMode && currentGroupIndex() >= 0 ? static_cast<LPCTSTR>(m_strNoUsers) : TEXT(""));
  refresh();
  if (LUM_CPreferences *preferences = general()) {
    preferences->setPreference(TEXT("Group Mode"), LUM_CString(m_bGroupMode ? TEXT("1") : TEXT("0")));
    // The bold mark outlives the deselecting above, so the current group is stored when leaving
    // group mode too and can be restored.
    preferences->setPreference(TEXT("Current Group"), LUM_CString(static_cast<LPCTSTR>(currentGroup())));
  }
  layout();
  if (m_bGroupMode) fillMembers();
  else fillUsers();
  rebuildSelection(false);
  // Posted, so the parent acts on it after the switch is complete.
  postToParent(WM_TOGGLEUSERGROUPMODE, 0, 0);
}

// "Current Group" when it is still listed, else the first group; then the stored mode.
void CCEUserListWnd::applyGroupPreferences() {
  const CString stored = generalPreference(TEXT("Current Group"), TEXT(""));
  // The group is made current before the mode is switched, because toggleGroupMode fills the
  // members of the current group and stores its name.
  showGroup(groupNameListed(stored) ? stored : CString());
  const bool groupMode = generalPreference(TEXT("Group Mode"), TEXT("0")) == TEXT("1");
  // toggleGroupMode only flips the mode, so it is called just when the stored mode differs; a
  // second call with the same preferences changes nothing.
  if (groupMode != (m_bGroupMode != FALSE)) toggleGroupMode();
}
