// What the main window does with its lists' notifications: one list's selection at a time and the
// profile of the users it points at, double clicks, clicks on a user's shares, renaming a group in
// place, the Delete key, the lists' hover tips and the window's own tooltips.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CLUMToolTips.h"
#include "CUserAction.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "frmMain_Text.h"

#include <string>

namespace {
// The data of a row that stands for no user; a flag row in the tree also has it as extra data,
// where a resource row has its handle.
constexpr UINT kNoUser = UINT(-2);
constexpr UINT kTreeRowParts = NEB_MCHT_IMAGE | NEB_MCHT_TEXT;
constexpr UINT kTreeCode(int code) { return UINT(code); }


// The first `count` characters of a UTF-8 text, never ending inside a character.
CString firstCharacters(const CString &text, int count) {
  // The bytes after the first of a UTF-8 character have 10 as their top two bits and are skipped
  // together with it. For "aéb", four bytes long, a count of 2 stops at byte 3, after the é. A
  // shorter text comes back whole.
  const char *bytes = static_cast<LPCTSTR>(text);
  int at = 0;
  for (int seen = 0; bytes[at] != '\0'; ++seen) {
    if (seen == count)
      break;
    ++at;
    while ((static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
      ++at;
  }
  return text.Left(at);
}

// Counts the bytes that begin a character, so "aéb" gives 3 though it takes four bytes.
int characterCount(const CString &text) {
  int count = 0;
  for (const char *c = static_cast<LPCTSTR>(text); *c != '\0'; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
      ++count;
  return count;
}

// Kept outside the function because the tooltip control reads the text through a pointer after
// onToolTipText has returned. The next request overwrites it.
CString g_toolTipText;
} // namespace

// Sorts the notifications of the three lists to their handlers. True means that the notification
// was dealt with and the result is set; false leaves it to the caller. Nothing is handled until
// the window is fully created.
bool CfrmMain::onListNotify(const NMHDR *header, LPARAM lParam, LRESULT *result) {
  if (!m_bCreated || header == nullptr)
    return false;
  const UINT from = UINT(header->idFrom);
  const UINT code = header->code;
  // Both the control id and the window handle must match, so a notification from another window
  // with the same id isn't taken for the tree's.
  if (from == ID_USER_TREE && m_pcUserTree != nullptr && header->hwndFrom == m_pcUserTree->GetSafeHwnd()) {
    if (code == NEB_MCN_HOVER) {
      const auto *hover = reinterpret_cast<const NEB_NMMCHOVER *>(lParam);
      onListHover(from, hover->item, hover->show == 1);
    } else if (code == NEB_MCN_SELCHANGED) {
      const auto *change = reinterpret_cast<const NEB_NMMCSELCHANGED *>(lParam);
      // Changes that are flagged as cascaded are passed over, so that the selection handling does
      // not run for them as well.
      if (change->cascaded != 1)
        onSelectionChanged(from, change->item, change->selected != 0);
    } else if (code == kTreeCode(NM_SETFOCUS)) {
      onListFocus(from);
    } else if (code == kTreeCode(NM_DBLCLK)) {
      onTreeDoubleClick();
    } else if (code == kTreeCode(NM_RCLICK)) {
      showContextMenu(LIST_TREE);
    } else if (code == NEB_MCN_BEGINDRAG) {
      beginUserDrag(m_pcUserTree->GetSafeHwnd(), reinterpret_cast<const NEB_NMMCITEMPOINT *>(lParam)->pt);
    } else if (code == NEB_MCN_LINKCLICK) {
      onResourceClick(reinterpret_cast<const NEB_NMMCITEM *>(lParam)->item, false);
    } else if (code != NEB_MCN_ITEMEXPANDING) {
      // NEB_MCN_ITEMEXPANDING has no branch of its own but doesn't end here either: it counts as
      // handled and is answered with 0.
      return false;
    }
    *result = 0;
    return true;
  }
  HUX_CListCtrl *list = from == ID_GROUP_LIST ? m_pcGroupList : from == ID_MEMBER_LIST ? m_pcMemberList : nullptr;
  if (list == nullptr || header->hwndFrom != list->GetSafeHwnd())
    return false;
  const bool groups = from == ID_GROUP_LIST;
  *result = 0;
  if (code == NEB_LCN_HOVER) {
    const auto *hover = reinterpret_cast<const NEB_NMLCHOVER *>(lParam);
    onListHover(from, hover->item, hover->shown == 1);
  } else if (code == NEB_LCN_KEYUP) {
    if (reinterpret_cast<const NEB_NMLCKEY *>(lParam)->vk == VK_DELETE) {
      if (groups)
        deleteCurrentGroup();
      else
        onRemoveMembers();
    }
  } else if (code == NEB_LCN_SELCHANGED) {
    const auto *change = reinterpret_cast<const NEB_NMLCSELCHANGED *>(lParam);
    // While more changes are announced nothing is done; the last one of the series triggers the
    // work once.
    if (change->moreToFollow != 1)
      onSelectionChanged(from, change->item, change->selected != 0);
  } else if (code == UINT(NM_SETFOCUS)) {
    onListFocus(from);
  } else if (code == UINT(NM_DBLCLK)) {
    if (groups)
      onGroupDoubleClick();
    else
      onMemberDoubleClick();
  } else if (code == UINT(NM_RCLICK)) {
    showContextMenu(groups ? LIST_GROUPS : LIST_MEMBERS);
  } else if (groups && code == NEB_LCN_ENDLABELEDIT) {
    *result = onRenameGroup(reinterpret_cast<const NEB_NMLCLABELEDIT *>(lParam));
  } else if (!groups && code == NEB_LCN_BEGINDRAG) {
    beginUserDrag(list->GetSafeHwnd(), reinterpret_cast<const NEB_NMLCDRAG *>(lParam)->pt);
  } else {
    return false;
  }
  return true;
}

// ---- one list's selection at a time ----

void CfrmMain::clearOtherSelections(UINT keep) {
  // Deselecting can make a list report a selection change in turn, so callers set
  // m_bSyncingSelection around this. The -1 names no row, which means that nothing stays selected.
  if (keep != ID_USER_TREE && m_pcUserTree != nullptr)
    m_pcUserTree->clearSelection();
  if (keep != ID_GROUP_LIST && m_pcGroupList != nullptr)
    m_pcGroupList->deselectAllExcept(-1);
  if (keep != ID_MEMBER_LIST && m_pcMemberList != nullptr)
    m_pcMemberList->deselectAllExcept(-1);
}

// Changes reported while the flag is set come from this window's own deselecting and are ignored;
// without that, clearing one list would go on to clear the list the user has just used.
void CfrmMain::onSelectionChanged(UINT list, int row, bool selected) {
  if (m_bSyncingSelection)
    return;
  m_bSyncingSelection = true;
  clearOtherSelections(list);
  // A deselected group row leaves the current group as it is. The call is made under the flag, so
  // selection changes it may cause aren't taken for the user's.
  if (list == ID_GROUP_LIST && selected)
    setCurrentGroup(row);
  m_bSyncingSelection = false;
  // Comes after the flag is cleared and the current group is set, because the profile of a group
  // is read from the rows of the member list.
  updateProfileFromSelection();
  updateReplicationButton();
}

void CfrmMain::onListFocus(UINT list) {
  // With an empty profile no selection is cleared on a change of focus. The profile is recomputed
  // either way, since its source is the list that has the focus.
  if (!m_bSyncingSelection && !m_cProfile.isEmpty()) {
    m_bSyncingSelection = true;
    clearOtherSelections(list);
    m_bSyncingSelection = false;
  }
  updateProfileFromSelection();
  updateReplicationButton();
}

// Builds the profile anew from the list that has the focus: it collects user ids, looks each one
// up and has the profile evaluated. If none of the three lists has the focus, the profile ends up
// empty.
void CfrmMain::updateProfileFromSelection() {
  m_cProfile.reset();
  CUIntArray ids;
  HWND focus = ::GetFocus();
  if (m_bShowUsers && m_pcUserTree != nullptr && focus == m_pcUserTree->GetSafeHwnd()) {
    CUIntArray rows;
    m_pcUserTree->getSelectedItems(rows);
    // Only rows without a parent are users; selected share rows below a user add nothing.
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
      if (m_pcUserTree->getNextItem(3, int(rows[i])) == 0)
        ids.Add(m_pcUserTree->getItemData(int(rows[i])));
  } else if (m_bShowGroups && m_pcGroupList != nullptr && focus == m_pcGroupList->GetSafeHwnd()) {
    // The group counts only when it is the sole one selected. Its users are taken from all rows of
    // the member list, selected or not, since a state of 0 asks for no particular state.
    if (m_pcGroupList->getSelectedCount() == 1) {
      m_cProfile.setGroupName(m_pcGroupList->getItemText(m_pcGroupList->getNextItem(-1, NEB_LCIS_SELECTED)));
      for (int i = m_pcMemberList != nullptr ? m_pcMemberList->getNextItem(-1, 0) : -1; i != -1;
           i = m_pcMemberList->getNextItem(i, 0))
        ids.Add(UINT(m_pcMemberList->getItemData(i)));
    }
  } else if (m_bShowGroups && m_pcMemberList != nullptr && focus == m_pcMemberList->GetSafeHwnd()) {
    // Set as soon as the member list has the focus, even if no row is selected in it.
    m_cProfile.setFromMemberList(1);
    CUIntArray rows;
    m_pcMemberList->getSelectedItems(rows);
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
      ids.Add(UINT(m_pcMemberList->getItemData(int(rows[i]))));
  }
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  // A user whom the service no longer knows is left out. Without the service the loop doesn't run
  // at all.
  for (INT_PTR i = 0; gsi != nullptr && i < ids.GetSize(); ++i) {
    UINT id = ids[i];
    LUM_MMS_TUserInfo info{};
    if (gsi->getRemoteUserInfo(id, info))
      m_cProfile.addUser(info);
  }
  // Must follow the last addUser, and is also called when no user was added.
  m_cProfile.compute();
}

// ---- double clicks and clicks on shares ----

void CfrmMain::onTreeDoubleClick() {
  // Works on the first selected row. A user row starts action 1; a flag or resource row acts for
  // the user it stands under.
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  const int row = m_pcUserTree->getNextWithState(0, NEB_MCIS_SELECTED);
  if (row == 0)
    return;
  NEB_MCItemInfo item;
  item.mask = NEB_MCIF_TEXT | NEB_MCIF_DATA | NEB_MCIF_EXTRADATA;
  if (!m_pcUserTree->getItem(row, item))
    return;
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  if (item.data != kNoUser) {
    // Only a status known to be do-not-disturb stops the action; an offline user, or one whose
    // status can't be had, still gets it.
    if (m_pcEngine->getUserStatus(int(item.data), status) && status == LUM_MMS_EUserStatus_DND)
      return;
    auto *action = new CUserAction;
    action->m_nType = 1;
    CUserInfo user;
    if (userFromTreeRow(row, user))
      action->m_users.AddTail(user);
    handAction(action);
    return;
  }
  const int parent = m_pcUserTree->getNextItem(3, row);
  if (parent == 0)
    return;
  // The row carries no user, so it is either a flag row or a resource. A resource has a handle as
  // its extra data and goes to onResourceClick.
  const EFlagRow kind = flagKindOf(row);
  if (kind == FLAG_ROW_NONE) {
    if (item.extraData != kNoUser)
      onResourceClick(row, true);
    return;
  }
  CUserInfo user;
  if (!userFromTreeRow(parent, user))
    return;
  const bool known = m_pcEngine->getUserStatus(user.m_nUserId, status);
  // Away and do-not-disturb don't count as available, and neither does a status that couldn't be
  // read.
  const bool available = known && (status == LUM_MMS_EUserStatus_ONLINE || status == LUM_MMS_EUserStatus_IDLE);
  // Type 0 stands for no action and ends the method below.
  int type = 0;
  if (kind == FLAG_ROW_PRINTER) {
    type = available ? 4 : 0;
  } else if (kind == FLAG_ROW_FOLDER) {
    // Printers need an available user, but a folder is refused only if security is installed, the
    // user is secure and not available. For an away user who isn't secure the type is still 3.
    type = m_pcEngine->isSecurityInstalled() && m_pcEngine->isUserSecure(user.m_nUserId) && !available ? 0 : 3;
  } else if (kind == FLAG_ROW_INTERNET) {
    UINT host = 0;
    // The value -1 means that no user is the host. A failed query doesn't count as that, so no
    // action follows from it.
    const bool noHost = m_pcEngine->queryICSHostUser(host) && host == UINT(-1);
    type = noHost && !m_pcEngine->isICSClientIdle() && available ? 11 : 0;
  }
  if (type == 0)
    return;
  auto *action = new CUserAction;
  action->m_nType = type;
  action->m_users.AddTail(user);
  handAction(action);
}

void CfrmMain::onGroupDoubleClick() {
  if (m_pcEngine == nullptr || m_pcGroupList == nullptr)
    return;
  const int row = m_pcGroupList->getNextItem(-1, NEB_LCIS_SELECTED);
  if (row == -1)
    return;
  auto *action = new CUserAction;
  action->m_nType = 5;
  // The engine fills the action's own user list.
  m_pcEngine->getGroupMembers(m_pcGroupList->getItemText(row), action->m_users, 0);
  handAction(action);
}

void CfrmMain::onMemberDoubleClick() {
  if (m_pcEngine == nullptr || m_pcMemberList == nullptr)
    return;
  const int row = m_pcMemberList->getNextItem(-1, NEB_LCIS_SELECTED);
  const _LC_ITEM *item = row != -1 ? m_pcMemberList->item(row) : nullptr;
  if (item == nullptr)
    return;
  const int id = int(item->data);
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  // The result isn't tested: the status starts as offline, so if it isn't filled in, the check
  // below ends the method.
  m_pcEngine->getUserStatus(id, status);
  // A secure user must also be reachable; this is asked only where security is installed.
  if (m_pcEngine->isSecurityInstalled() && m_pcEngine->isUserSecure(id) && !userReachable(id))
    return;
  if (status == LUM_MMS_EUserStatus_DND || status == LUM_MMS_EUserStatus_OFFLINE)
    return;
  CUserInfo user;
  user.m_nUserId = id;
  user.m_strName = item->text;
  user.m_nDeviceImage = item->image;
  user.m_nStatusOverlayImage = item->overlay;
  user.m_nThirdImage = item->extraImage;
  user.m_nFourthImage = item->stateImage;
  // Keeps the bits 0x08 and 0x80 of the row's state, the same two that onResourceClick puts
  // together for its user.
  user.m_nFlags = int(item->state & 0x88u);
  auto *action = new CUserAction;
  action->m_nType = 1;
  action->m_users.AddTail(user);
  handAction(action);
}

// Opens a shared resource of the user above the row. The single click on a link and the double
// click both end here and differ only in the flags they pass on.
void CfrmMain::onResourceClick(int row, bool doubleClick) {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  NEB_MCItemInfo resource;
  resource.mask = NEB_MCIF_TEXT | NEB_MCIF_KEYTEXT | NEB_MCIF_EXTRADATA;
  const int parent = m_pcUserTree->getNextItem(3, row);
  CUserInfo user;
  if (!m_pcUserTree->getItem(row, resource) || parent == 0 || !userFromTreeRow(parent, user))
    return;
  NEB_MCItemInfo owner;
  owner.mask = NEB_MCIF_STATE;
  owner.stateMask = 0x1200;
  m_pcUserTree->getItem(parent, owner);
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  if (!m_pcEngine->getUserStatus(user.m_nUserId, status) || status == LUM_MMS_EUserStatus_OFFLINE)
    return;
  CGSI *gsi = m_pcEngine->getGSI();
  if (gsi == nullptr)
    return;
  // A peer who is away or doesn't want to be disturbed is approached only if already
  // authenticated.
  if (status == LUM_MMS_EUserStatus_DND || status == LUM_MMS_EUserStatus_AWAY) {
    UINT id = UINT(user.m_nUserId);
    LUM_MMS_TUserInfo info{};
    if (!gsi->getRemoteUserInfo(id, info) || info.eSecurityStatus != LUM_MMS_ESecurityStatuses_AUTHENTICATED)
      return;
  }
  const bool italic = (owner.state & NEB_MCIS_ITALIC) != 0, exclusive = (owner.state & NEB_MCIS_EXCLUSIVE) != 0;
  // A single click passes each mark by itself, a double click passes both or nothing. For a row
  // that is italic but not exclusive, the single click gives 8 and the double click 0; with both
  // marks, each gives 136.
  user.m_nFlags = doubleClick ? (italic && exclusive ? 136 : 0) : (italic ? 0x08 : 0) + (exclusive ? 0x80 : 0);
  LUM_MMS_IResourceMgr *resources = gsi->getResourceManager();
  LUM_MMS_TSharedResource info{};
  // The row holds only the handle, so the details are asked for now. If the peer's resource can't
  // be found, the click has no effect.
  if (resources == nullptr ||
      resources->getPeerResourceInfo(UINT(user.m_nUserId), resource.extraData, &info) != S_OK)
    return;
  // Created only after the last early return, so no path leaves it behind undeleted.
  auto *action = new CUserAction;
  action->m_users.AddTail(user);
  // A web page is passed on by its address, a folder or printer by its resource handle.
  if (info.eType == LUM_MMS_EResourceType_WEB_PAGE) {
    action->m_nType = 15;
    action->m_strSecondText = GSI_narrow(info.wszURL);
  } else {
    action->m_nType = info.eShareType == LUM_MMS_ENetworkShareType_PRINTER ? 17 : 16;
    action->m_hResource = resource.extraData;
  }
  handAction(action);
}

// ---- renaming a group in place ----

LRESULT CfrmMain::onRenameGroup(const NEB_NMLCLABELEDIT *edit) {
  // Trims and checks the new name, proposes another if it is taken, and asks the engine before the
  // row is changed. Each path returns 1; the row gets its new text only from the setItemText call
  // here.
  CString name = edit->text != nullptr ? CString(edit->text) : CString();
  name.TrimLeft();
  // Taken and cleared at once, so the old name doesn't linger after any of the returns below.
  const CString old = m_strEditedGroup;
  m_strEditedGroup.Empty();
  // Compares without regard to case but skips the edited row, so a group can be renamed to the
  // same name in different capitals.
  auto takenByOther = [this, edit](const CString &candidate) {
    for (int i = m_pcGroupList->getNextItem(-1, 0); i != -1; i = m_pcGroupList->getNextItem(i, 0))
      if (i != edit->item && m_pcGroupList->getItemText(i).CompareNoCase(candidate) == 0)
        return true;
    return false;
  };
  // A name made up of spaces is empty after the trimming and ends here too.
  if (name.IsEmpty()) {
    MessageBox(mainText(IDS_MAIN_GROUP_NAME_EMPTY), mainText(IDS_MAIN_GROUP_NAME_CAPTION), MB_ICONEXCLAMATION);
    return 1;
  }
  if (takenByOther(name)) {
    CString proposal;
    for (int n = 1;; ++n) {
      CString number;
      number.Format(TEXT("%d"), n);
      // Starts from the typed name in each round, so the numbers don't pile up: if "Team" and
      // "Team1" are taken, the proposal is "Team2", not "Team12".
      CString base = name;
      // Counted in characters: a cut never splits one.
      if (characterCount(base) + number.GetLength() > MAX_GROUP_NAME - 1)
        base = firstCharacters(base, MAX_GROUP_NAME - number.GetLength());
      proposal = base + number;
      if (!takenByOther(proposal))
        break;
    }
    // Any answer but Yes gives up the renaming and leaves the group as it was.
    if (MessageBox(mainFormat(IDS_MAIN_GROUP_NAME_TAKEN, proposal), mainText(IDS_MAIN_GROUP_NAME_CAPTION),
                   MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return 1;
    name = proposal;
  }
  // The engine comes first: if it refuses the name, the row keeps the old one and the list and the
  // engine still agree.
  if (m_pcEngine != nullptr && m_pcEngine->modifyGroupName(old, name))
    m_pcGroupList->setItemText(edit->item, name);
  return 1;
}

// ---- tips ----

void CfrmMain::clearListTips() {
  // Empties the title and the texts but leaves the lists registered as tools, so onListHover only
  // has to set new texts.
  if (m_pcListTips == nullptr || m_pcListTips->GetSafeHwnd() == nullptr)
    return;
  m_pcListTips->setTitle(0, TEXT(""));
  for (CWnd *list : {static_cast<CWnd *>(m_pcUserTree), static_cast<CWnd *>(m_pcGroupList),
                     static_cast<CWnd *>(m_pcMemberList)})
    if (list != nullptr)
      m_pcListTips->updateToolText(list, TEXT(""));
}

// Fills the tip for the row under the mouse. A row that is gone, or that stands for no user,
// clears the tip, so the text of the row before it doesn't stay.
void CfrmMain::onListHover(UINT list, int item, bool shown) {
  if (m_pcListTips == nullptr || m_pcListTips->GetSafeHwnd() == nullptr)
    return;
  if (!shown) {
    clearListTips();
    return;
  }
  CWnd *tool = nullptr;
  UINT user = kNoUser;
  if (list == ID_USER_TREE) {
    NEB_MCItemInfo row;
    row.mask = NEB_MCIF_DATA;
    if (!m_pcUserTree->getItem(item, row) || row.data == kNoUser) {
      clearListTips();
      return;
    }
    tool = m_pcUserTree;
    user = row.data;
  } else if (list == ID_GROUP_LIST) {
    if (m_pcGroupList->item(item) == nullptr) {
      clearListTips();
      return;
    }
    // A group has no contact data: it gets a fixed title with its name as the text, and the method
    // ends here.
    m_pcListTips->setTitle(1, mainText(IDS_MAIN_GROUP_TIP));
    m_pcListTips->updateToolText(m_pcGroupList, m_pcGroupList->getItemText(item));
    return;
  } else {
    if (m_pcMemberList->item(item) == nullptr) {
      clearListTips();
      return;
    }
    tool = m_pcMemberList;
    user = UINT(m_pcMemberList->getItemData(item));
  }
  CString name, email, phone;
  // Without an engine the three texts stay empty, and the tip then has no name in its title.
  if (m_pcEngine != nullptr)
    m_pcEngine->getUserContactInfo(int(user), name, email, phone);
  m_pcListTips->setTitle(1, name);
  m_pcListTips->updateToolText(tool, email + TEXT("\n") + phone);
}

// Supplies the text when the tooltip control asks for it. False means that the id is not one of
// this window's own, and the request is left as it came.
bool CfrmMain::onToolTipText(NMHDR *header) {
  auto *info = reinterpret_cast<NMTTDISPINFOA *>(header);
  UINT id = UINT(header->idFrom);
  // With this flag idFrom holds a window handle, not an id, as for the header bars added in
  // updateToolTips. The handle is turned into the control id that the switch expects.
  if ((info->uFlags & TTF_IDISHWND) != 0)
    id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
  UINT text = 0;
  switch (id) {
  case 2004: text = IDS_MAIN_STATUS_TIP; break;
  case 2075: text = IDS_MAIN_FILTER_TIP; break;
  case 2136: text = IDS_MAIN_REPLICATE; break;
  case 2137: text = IDS_MAIN_SELECT_DATABASES; break;
  // Chosen at the moment of asking, so the tip names what a click would do in the present state of
  // the list.
  case ID_USER_HEADER: text = m_bShowUsers ? IDS_MAIN_HIDE_USERS_TIP : IDS_MAIN_SHOW_USERS_TIP; break;
  case ID_GROUP_HEADER: text = m_bShowGroups ? IDS_MAIN_HIDE_GROUPS_TIP : IDS_MAIN_SHOW_GROUPS_TIP; break;
  case 3167: text = IDS_MAIN_REPLICATE_TIP; break;
  default: return false;
  }
  g_toolTipText = mainText(text);
  info->lpszText = const_cast<LPSTR>(static_cast<LPCTSTR>(g_toolTipText));
  return true;
}

// Switches the tips off, removes and adds the header tools again, and switches them on, so no tip
// comes up while the tools are being changed.
void CfrmMain::updateToolTips() {
  if (m_cToolTip.GetSafeHwnd() == nullptr)
    return;
  m_cToolTip.SendMessage(TTM_ACTIVATE, FALSE, 0);
  for (CWnd *header : {static_cast<CWnd *>(&m_cUserHeader), static_cast<CWnd *>(&m_cGroupHeader)}) {
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND;
    // The control finds a tool by its window and id together, so both must be the same here as
    // when it was added below. Removing a tool that isn't there has no effect, which covers the
    // first call.
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(header->GetSafeHwnd());
    m_cToolTip.SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
  if (m_nInstantNetworkButtonId >= 0 && m_cButtonBar.GetSafeHwnd() != nullptr) {
    CString tip = m_bInInstantNetwork ? mainFormat(IDS_MAIN_CURRENT_NETWORK, m_strInstantNetworkName)
                                      : mainText(IDS_MAIN_INSTANT_NETWORK_TIP);
    C32BUTTONINFO info{};
    info.mask = C32BIF_TOOLTIP;
    // The structure takes a pointer that isn't const, hence GetBuffer. The pointer is good only
    // while the string is untouched, so the button is set before ReleaseBuffer.
    info.tooltip = tip.GetBuffer();
    m_cButtonBar.setButton(m_nInstantNetworkButtonId, &info);
    tip.ReleaseBuffer();
  }
  // Each header bar is one tool given by its window: the tool layer asks the tool's window for a
  // callback text, and only the main window knows it.
  for (NEB_CHeaderCtrl *header : {&m_cUserHeader, &m_cGroupHeader}) {
    if (header->GetSafeHwnd() == nullptr)
      continue;
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    // TTF_SUBCLASS has the control watch the header's mouse messages itself, so the window need
    // not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(header->GetSafeHwnd());
    // No text is stored in the tool; the control asks for it each time, and onToolTipText answers.
    tool.lpszText = LPSTR_TEXTCALLBACK;
    m_cToolTip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
  m_cToolTip.SendMessage(TTM_ACTIVATE, TRUE, 0);
}
