// The user's groups and the members of the current group (the bold group row).
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "HUX_CListCtrl.h"
#include "LUM_CApp.h"
#include "frmMain_Text.h"

namespace {
// Row data of every row insertGroupRow adds, and what rename and delete demand before they touch a
// row. The step through UINT makes it 0xFFFFFFFE on 32-bit and 64-bit builds alike, since widening
// an unsigned value does not extend the sign.
constexpr DWORD_PTR kNoUser = DWORD_PTR(UINT(-2));
// Used both as the state mask and as the filter on a user's flags, so a member row replaces
// exactly these two state bits and leaves its selection and focus marks alone.
constexpr UINT kUnauthenticated = NEB_LCIS_ITALIC | NEB_LCIS_EXCLUSIVE;

// The list keeps a row's index for its life, so deleted rows leave gaps: rows are walked by
// the list's next-row search and new rows go after the last one.
int firstRow(const HUX_CListCtrl *list) { return list->getNextItem(-1, 0); }
int nextRow(const HUX_CListCtrl *list, int row) { return list->getNextItem(row, 0); }
// One past the highest row index in use, or 0 for an empty list. With rows at 0, 1 and 4 it gives
// 5, whereas the item count would give 3, an index inside the used range.
int endOfRows(const HUX_CListCtrl *list) {
  int end = 0;
  for (int row = firstRow(list); row != -1; row = nextRow(list, row))
    end = row + 1;
  return end;
}
} // namespace

CString mainCaption() {
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance())
    app->getFullAppName(name);
  return CString(name.c_str());
}

// The engine adds every stored group at start-up.
void CfrmMain::addGroup(const CString &name) { createGroup(name, false); }

// The comparison ignores case, unlike the exact match in selectGroup. A missing list and an
// unknown name both give -1.
int CfrmMain::findGroupRow(const CString &name) const {
  if (m_pcGroupList == nullptr)
    return -1;
  for (int i = firstRow(m_pcGroupList); i != -1; i = nextRow(m_pcGroupList, i))
    if (m_pcGroupList->getItemText(i).CompareNoCase(name) == 0)
      return i;
  return -1;
}

// The bold mark is the sole record of which group is current, so there is no index to keep in step
// when rows come and go. It gives -1 when no row is bold or there is no list.
int CfrmMain::currentGroup() const {
  if (m_pcGroupList == nullptr)
    return -1;
  return m_pcGroupList->getNextItem(-1, NEB_LCIS_BOLD);
}

// The caller must have checked that the list exists. The result is the new row's index, or -1 when
// the list refuses the row.
int CfrmMain::insertGroupRow(const CString &name) {
  _LC_ITEMINFO row;
  row.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_DATA;
  row.text = name;
  row.image = schemeImage(TEXT("group"));
  row.data = kNoUser;
  return m_pcGroupList->insertItem(endOfRows(m_pcGroupList), row);
}

// With edit set, the group comes from a user command: the section is opened, the list gets the
// focus and a generated name can be typed over at once. Stored groups come through addGroup
// without it. A full list ends the call before the engine is told anything.
void CfrmMain::createGroup(const CString &name, bool edit) {
  if (m_pcGroupList == nullptr || m_pcGroupList->getItemCount() >= MAX_GROUPS)
    return;
  // toggleSection flips the section, so the test is needed: without it an open group section would
  // be closed here.
  if (edit && !m_bShowGroups)
    toggleSection(false);
  if (m_pcEngine == nullptr)
    return;
  CString groupName = name;
  const bool generated = groupName.IsEmpty();
  if (generated) {
    // The bare text is tried first and numbers follow from 1: if "New" and "New1" were taken, the
    // result would be "New2". The loop ends because the list holds a limited number of rows.
    const CString untitled = mainText(IDS_MAIN_UNTITLED_GROUP);
    groupName = untitled;
    for (int n = 1; findGroupRow(groupName) != -1; ++n)
      groupName.Format(TEXT("%s%d"), static_cast<LPCTSTR>(untitled), n);
  }
  m_pcEngine->createGroup(groupName);
  const int row = insertGroupRow(groupName);
  if (edit && m_pcGroupList->GetSafeHwnd() != nullptr)
    m_pcGroupList->SetFocus();
  if (!generated || row == -1)
    return;
  // Selected for the user's next command, not made current: the state is set directly.
  const bool syncing = m_bSyncingSelection;
  // The earlier value is put back afterwards instead of false, so a caller that had already raised
  // the flag still finds it raised.
  m_bSyncingSelection = true;
  m_pcGroupList->setItemState(row, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  m_bSyncingSelection = syncing;
  // The old name is remembered only once the label editor has really opened.
  if (edit && m_pcGroupList->editLabel(row, MAX_GROUP_NAME))
    m_strEditedGroup = groupName;
}

// An unknown or empty name leaves the current group and its displayed members as they are.
void CfrmMain::selectGroup(const CString &name) {
  if (m_pcGroupList == nullptr || name.IsEmpty())
    return;
  for (int i = firstRow(m_pcGroupList); i != -1; i = nextRow(m_pcGroupList, i))
    if (m_pcGroupList->getItemText(i) == name) {
      setCurrentGroup(i);
      return;
    }
}

void CfrmMain::setCurrentGroup(int index) {
  // The item lookup also rejects -1 and the index of a deleted row, before the old bold mark is
  // taken away.
  if (m_pcGroupList == nullptr || m_pcGroupList->item(index) == nullptr)
    return;
  // The old mark goes before the new one is set, so one row at most is bold and currentGroup has a
  // single answer. Choosing the row that is already current clears and sets the same mark and
  // still reloads the members.
  const int previous = currentGroup();
  if (previous != -1)
    m_pcGroupList->setItemState(previous, NEB_LCIS_BOLD, 0);
  m_pcGroupList->setItemState(index, NEB_LCIS_BOLD, NEB_LCIS_BOLD);
  showGroupMembers();
}

// Rebuilds the member list from the engine's data for the bold row. With no current group it
// returns early and the member list keeps what it shows.
void CfrmMain::showGroupMembers() {
  if (m_pcEngine == nullptr || m_pcGroupList == nullptr || m_pcMemberList == nullptr)
    return;
  const int current = currentGroup();
  if (current == -1)
    return;
  const CString group = m_pcGroupList->getItemText(current);
  CUserInfoList members;
  m_pcEngine->getGroupMembers(group, members, 1);
  m_pcEngine->setGroupSel(group);
  // The lock spans the emptying and the refill, so an early return added between the two calls
  // would leave the list locked.
  m_pcMemberList->lockUpdate(TRUE);
  m_pcMemberList->deleteAllItems();
  for (POSITION at = members.GetHeadPosition(); at != nullptr;)
    addMember(members.GetNext(at));
  m_pcMemberList->lockUpdate(FALSE);
}

void CfrmMain::renameCurrentGroup() {
  const int current = currentGroup();
  // Without a list currentGroup gives -1, so the test stops before the list pointer is used.
  // Clearing the remembered name keeps one from an earlier edit from lingering.
  if (current == -1 || m_pcGroupList->getItemData(current) != kNoUser) {
    m_strEditedGroup.Empty();
    return;
  }
  // The old name is taken before the editor opens, while the row still shows it.
  m_strEditedGroup = m_pcGroupList->getItemText(current);
  m_pcGroupList->editLabel(current, MAX_GROUP_NAME);
}

void CfrmMain::deleteCurrentGroup() {
  if (m_pcEngine == nullptr || m_pcGroupList == nullptr)
    return;
  const int current = currentGroup();
  if (current == -1 || m_pcGroupList->getItemData(current) != kNoUser)
    return;
  // The name is copied while the row exists, because the question and the engine call both need
  // it. A group with an empty name is deleted without a question.
  const CString group = m_pcGroupList->getItemText(current);
  if (!group.IsEmpty() &&
      MessageBox(mainFormat(IDS_MAIN_DELETE_GROUP, group), mainCaption(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  m_pcEngine->deleteGroup(group);
  m_pcGroupList->deleteItem(current);
  // The deleted group was the current one, so the members on display were its own.
  if (m_pcMemberList != nullptr)
    m_pcMemberList->deleteAllItems();
  // The first group left is selected for the user's next command; it does not become current.
  focusFirstRow(m_pcGroupList);
}

// Focus to the list, its first displayed row into view, selected with the focus mark.
void CfrmMain::focusFirstRow(HUX_CListCtrl *list) {
  if (list->GetSafeHwnd() != nullptr)
    list->SetFocus();
  const int first = list->getFirstDisplayedItem();
  if (first != -1) {
    list->ensureVisible(first);
    const bool syncing = m_bSyncingSelection;
    m_bSyncingSelection = true;
    list->setItemState(first, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
    m_bSyncingSelection = syncing;
  }
  if (list->GetSafeHwnd() != nullptr)
    ::RedrawWindow(list->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

bool CfrmMain::addMember(const CUserInfo &user) {
  if (m_pcMemberList == nullptr)
    return false;
  // A user already listed is refreshed in place, so an id never gets a second row through here,
  // and this works even when the list is full. The result is true when the user has a row
  // afterwards.
  const int existing = findMemberRow(user.m_nUserId);
  if (existing != -1) {
    updateMemberRow(existing, user.m_strName);
    return true;
  }
  if (m_pcMemberList->getItemCount() >= MAX_MEMBERS) {
    CString limit;
    limit.Format(TEXT("%d"), int(MAX_MEMBERS));
    MessageBox(mainFormat(IDS_MAIN_MAX_USERS, limit), mainText(IDS_MAIN_MAX_USERS_CAPTION), MB_OK);
    return false;
  }
  _LC_ITEMINFO row;
  row.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
             NEB_LCIF_STATE | NEB_LCIF_DATA;
  row.text = user.m_strName;
  row.image = user.m_nDeviceImage;
  row.overlay = user.m_nStatusOverlayImage;
  row.extraImage = user.m_nThirdImage;
  row.stateImage = user.m_nFourthImage;
  row.stateMask = kUnauthenticated;
  row.state = UINT(user.m_nFlags) & kUnauthenticated;
  // The id is widened through UINT exactly as in findMemberRow. An id of -1 is stored and sought
  // as 0xFFFFFFFF; a different cast on one side would make the search miss on 64-bit builds.
  row.data = DWORD_PTR(UINT(user.m_nUserId));
  return m_pcMemberList->insertItem(endOfRows(m_pcMemberList), row) != -1;
}

void CfrmMain::removeMembers(const CUserInfoList &users, const CString &group) {
  if (m_pcEngine == nullptr || m_pcMemberList == nullptr || users.IsEmpty())
    return;
  // The cast serves only to walk the list; no element is changed here.
  auto &list = const_cast<CUserInfoList &>(users);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = list.GetNext(at);
    const int row = findMemberRow(user.m_nUserId);
    // A user without a row is still removed from the group in the engine further down.
    if (row != -1)
      m_pcMemberList->deleteItem(row);
    if (m_pcMemberList->GetSafeHwnd() != nullptr)
      m_pcMemberList->SetFocus();
    const int first = m_pcMemberList->getFirstDisplayedItem();
    if (first != -1) {
      m_pcMemberList->ensureVisible(first);
      m_pcMemberList->setItemState(first, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED,
                                   NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
    }
    m_pcEngine->deleteMember(group, UINT(user.m_nUserId));
  }
  if (m_pcMemberList->GetSafeHwnd() != nullptr)
    ::RedrawWindow(m_pcMemberList->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CfrmMain::updateMemberRow(int index, const CString &name) {
  if (m_pcEngine == nullptr || m_pcMemberList == nullptr || m_pcMemberList->item(index) == nullptr)
    return;
  _LC_ITEMINFO row;
  // The data field is left out of the mask, so the row keeps the user id by which it is found.
  row.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
             NEB_LCIF_STATE;
  row.text = name;
  int flags = 0;
  // The icons and flags are asked of the engine by the id stored in the row, while the name comes
  // from the caller. A new row takes all of them from the user record instead.
  m_pcEngine->getUserIcons(int(m_pcMemberList->getItemData(index)), row.image, row.overlay, row.extraImage,
                           row.stateImage, flags);
  row.stateMask = kUnauthenticated;
  row.state = UINT(flags) & kUnauthenticated;
  m_pcMemberList->setItem(index, row);
}

void CfrmMain::updateMemberName(int userId, const CString &name) {
  const int row = findMemberRow(userId);
  if (row != -1)
    updateMemberRow(row, name);
}

int CfrmMain::findMemberRow(int userId) const {
  if (m_pcMemberList == nullptr)
    return -1;
  return m_pcMemberList->findItemData(-1, DWORD_PTR(UINT(userId)));
}
