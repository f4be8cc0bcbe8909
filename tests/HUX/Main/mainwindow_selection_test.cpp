// The users a command reaches: from the list that has the focus, through the command's
// capability mask, with security installed so that one user is not authenticated.
#include "MainWindowPeers.h"

using maintest::PeersFixture;

namespace {

using Texts = std::vector<std::string>;

Texts names(const CUserInfoList &users) {
  Texts out;
  auto &list = const_cast<CUserInfoList &>(users);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = list.GetNext(at);
    out.push_back(std::string(user.m_strName) + (user.m_nUserId == -2 ? "#" : ""));
  }
  return out;
}

class Selection : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    m_fake->provider = true;
    ASSERT_TRUE(startClean());
    struct Peer {
      const char *name;
      int status;
      bool files, authenticated;
    } peers[] = {{"Ann", LUM_MMS_EUserStatus_ONLINE, true, true},
                 {"Bob", LUM_MMS_EUserStatus_AWAY, false, true},
                 {"Cat", LUM_MMS_EUserStatus_DND, true, true},
                 {"Uma", LUM_MMS_EUserStatus_ONLINE, false, false}};
    m_window->createGroup("Everyone", false);
    for (const Peer &p : peers) {
      mmstest::PeerInfo info;
      info.friendly = p.name;
      info.status = p.status;
      info.sharedFiles = p.files;
      info.printerSharing = info.internetShared = false;
      info.trusts = p.authenticated;
      LUM_VREN_HUid huid = peer(info, true, p.authenticated, p.name);
      ASSERT_NE(0, m_rows.emplace_back(waitForRow(huid)));
      m_ids.push_back(int(huid));
      m_engine->addMember("Everyone", UINT(huid));
    }
    m_window->selectGroup("Everyone");
    ASSERT_EQ(4, m_window->memberList()->getItemCount());
    // These tests set selections in several lists at once and move the focus between them:
    // the window's own keeping of one selection at a time is kept out by silencing the lists.
    tree().setNotifyFlags(tree().getNotifyFlags() & ~(NEB_MCNF_PLAIN | NEB_MCNF_SELECTION));
    for (HUX_CListCtrl *list : {m_window->groupList(), m_window->memberList()}) {
      list->enableBasicNotify(FALSE);
      list->enableSelChangeNotify(FALSE);
    }
  }
  void selectInTree(int row) {
    NEB_MCItemInfo select;
    select.mask = NEB_MCIF_STATE;
    select.stateMask = select.state = NEB_MCIS_SELECTED;
    tree().setItem(row, select);
  }
  Texts focused(CWnd *focus, int mask) {
    focus->SetFocus();
    CUserInfoList users;
    m_window->getFocusedUsers(users, mask);
    return names(users);
  }

  std::vector<int> m_rows, m_ids;
};

// Each list with the focus gives its users through the masks 10 (no one offline or not to be
// disturbed), 14 (nor away), 24 (file sharers not offline) and 270 (available, still to authenticate).
// The group list gives the whole current group but never an unauthenticated
// member; any other window gives no one.
TEST_F(Selection, TheFocusedListAndTheMaskDecideWhoACommandReaches) {
  // In the tree: Ann, Bob and Cat.
  for (size_t i = 0; i < 3; ++i)
    selectInTree(m_rows[i]);
  // In the member list: Bob and Uma.
  HUX_CListCtrl *members = m_window->memberList();
  for (int i = members->getNextItem(-1, 0); i != -1; i = members->getNextItem(i, 0)) {
    const int id = int(members->getItemData(i));
    if (id == m_ids[1] || id == m_ids[3])
      members->setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  }
  CWnd *treeWindow = m_window->userTree();
  CWnd *groupWindow = m_window->groupList();
  CWnd *memberWindow = m_window->memberList();
  struct Case {
    int mask;
    Texts tree, group, member;
  } cases[] = {
      {0, {"Ann", "Bob", "Cat"}, {"Ann", "Bob", "Cat"}, {"Bob", "Uma"}},
      {10, {"Ann", "Bob"}, {"Ann", "Bob"}, {"Bob", "Uma"}},
      {14, {"Ann"}, {"Ann"}, {"Uma"}},
      {24, {"Ann", "Cat"}, {"Ann", "Cat"}, {}},
      {270, {}, {}, {"Uma"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(c.tree, focused(treeWindow, c.mask));
    EXPECT_EQ(c.group, focused(groupWindow, c.mask));
    EXPECT_EQ(c.member, focused(memberWindow, c.mask));
    EXPECT_EQ(Texts{}, focused(&m_window->statusBar(), c.mask));
  }
  // A selected child row stands for no user (#): a mask that refuses offline users or asks for
  // a share lets it through no more than an unknown user.
  tree().clearSelection();
  tree().expand(m_rows[0], 2);
  selectInTree(tree().getNextItem(2, m_rows[0]));
  for (int mask : {0, 0x1, 0x8, 0x10, 10, 24}) {
    const Texts expected = (mask & 0x18) == 0 ? Texts{"Shared Folder#"} : Texts{};
    EXPECT_EQ(expected, focused(treeWindow, mask)) << mask;
  }
  // A user record of the tree carries the unauthenticated mark as the lists do.
  CUserInfoList all;
  m_window->getSelectedUsers(all, 0, 1, -1, nullptr);
  ASSERT_EQ((Texts{"Ann", "Bob", "Cat", "Uma"}), names(all));
  EXPECT_EQ(0x88, all.GetTail().m_nFlags);
  EXPECT_EQ(0, all.GetHead().m_nFlags);
}

// All rows: every user row, or only those whose ids are listed; an empty id list gives no one.
TEST_F(Selection, AllRowsFollowTheIdList) {
  const int some[] = {m_ids[3], m_ids[1], 999};
  struct Case {
    int count;
    const int *ids;
    int mask;
    Texts expected;
  } cases[] = {
      {-1, nullptr, 0, {"Ann", "Bob", "Cat", "Uma"}},
      {-1, nullptr, 14, {"Ann", "Uma"}},
      {0, some, 0, {}},
      {3, some, 0, {"Bob", "Uma"}},
      {1, some, 0, {"Uma"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.mask));
    CUserInfoList users;
    m_window->getSelectedUsers(users, c.mask, 1, c.count, c.ids);
    EXPECT_EQ(c.expected, names(users));
  }
  // The list is appended to, never emptied first.
  CUserInfoList users;
  CUserInfo first;
  first.m_strName = "Earlier";
  users.AddTail(first);
  m_window->getSelectedUsers(users, 0, 1, 1, some);
  EXPECT_EQ((Texts{"Earlier#", "Uma"}), names(users));
}

} // namespace
