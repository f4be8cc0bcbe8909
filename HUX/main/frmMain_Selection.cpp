// The users a command acts on: picked in the user tree, or on the group side, and let through
// by the command's capability mask.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"

namespace {
// Just these two state bits of a member row reach m_nFlags in getListUsers; its other state bits
// are masked out.
constexpr UINT kUnauthenticated = NEB_LCIS_ITALIC | NEB_LCIS_EXCLUSIVE;

// A negative count means no restriction, so ids is not read and may be null. With ids {7, 9} and a
// count of 1, 7 matches and 9 does not.
bool listedId(int id, int idCount, const int *ids) {
  if (idCount < 0)
    return true;
  if (ids == nullptr)
    return false;
  for (int i = 0; i < idCount; ++i)
    if (ids[i] == id)
      return true;
  return false;
}
} // namespace

// Matches are appended and users is not emptied first. With allItems at 0 the selected rows are
// taken and idCount and ids are ignored; otherwise the tree is walked and ids narrows the result.
void CfrmMain::getSelectedUsers(CUserInfoList &users, int capabilities, int allItems, int idCount, const int *ids) {
  if (m_pcUserTree == nullptr)
    return;
  if (allItems == 0) {
    // Child rows count too: they stand for no user (-2), which no share or presence test passes.
    CUIntArray rows;
    m_pcUserTree->getSelectedItems(rows);
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
      CUserInfo user;
      if (!userFromTreeRow(int(rows[i]), user))
        continue;
      // Without an engine the selection passes unfiltered, while the walk over all rows below
      // gives nothing.
      if (m_pcEngine == nullptr || m_pcEngine->checkUserCapabilities(user.m_nUserId, capabilities))
        users.AddTail(user);
    }
    return;
  }
  if (m_pcEngine == nullptr || idCount == 0)
    return;
  // Row 0 both starts the walk and ends it, so it can't stand for a user here.
  for (int row = m_pcUserTree->getNextItem(4, 0); row != 0; row = m_pcUserTree->getNextItem(0, row)) {
    CUserInfo user;
    if (!userFromTreeRow(row, user) || !listedId(user.m_nUserId, idCount, ids))
      continue;
    if (m_pcEngine->checkUserCapabilities(user.m_nUserId, capabilities))
      users.AddTail(user);
  }
}

void CfrmMain::getListUsers(CUserInfoList &users, int capabilities, bool wholeGroup) {
  if (m_pcMemberList == nullptr)
    return;
  CUIntArray rows;
  if (wholeGroup) {
    // List indexes start at 0, so -1 marks the start and the end, unlike in the tree.
    for (int i = m_pcMemberList->getNextItem(-1, 0); i != -1; i = m_pcMemberList->getNextItem(i, 0))
      rows.Add(UINT(i));
  } else {
    m_pcMemberList->getSelectedItems(rows);
  }
  for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
    const int index = int(rows[i]);
    const int id = int(m_pcMemberList->getItemData(index));
    if (m_pcEngine != nullptr) {
      if (!m_pcEngine->checkUserCapabilities(id, capabilities))
        continue;
      // A command on a whole group leaves out members who have not been authenticated.
      if (wholeGroup && m_pcEngine->isUserSecure(id))
        continue;
    }
    const _LC_ITEM *row = m_pcMemberList->item(index);
    if (row == nullptr)
      continue;
    CUserInfo user;
    user.m_nUserId = id;
    user.m_strName = row->text;
    user.m_nDeviceImage = row->image;
    user.m_nStatusOverlayImage = row->overlay;
    user.m_nThirdImage = row->extraImage;
    user.m_nFourthImage = row->stateImage;
    user.m_nFlags = int(row->state & kUnauthenticated);
    users.AddTail(user);
  }
}

// Focus on the group list takes the whole member list, and focus on the member list just its
// selected rows. With focus elsewhere, users stays as it was.
void CfrmMain::getFocusedUsers(CUserInfoList &users, int capabilities) {
  HWND focus = ::GetFocus();
  if (focus == nullptr)
    return;
  if (m_pcUserTree != nullptr && focus == m_pcUserTree->GetSafeHwnd())
    getSelectedUsers(users, capabilities, 0, -1, nullptr);
  else if (m_pcGroupList != nullptr && focus == m_pcGroupList->GetSafeHwnd())
    getListUsers(users, capabilities, true);
  else if (m_pcMemberList != nullptr && focus == m_pcMemberList->GetSafeHwnd())
    getListUsers(users, capabilities, false);
}
