// The group list and the member list with the membership service behind the engine: names of
// new groups, the limits of both lists, the current group and its deletion.
#include "MainWindowPeers.h"

using maintest::Box;
using maintest::PeersFixture;

namespace {

using Texts = std::vector<std::string>;

mmstest::PeerInfo named(const std::string &name, int status = LUM_MMS_EUserStatus_ONLINE) {
  mmstest::PeerInfo info;
  info.friendly = name;
  info.status = status;
  return info;
}

// Empty names become "Untitled", then "Untitled1", "Untitled2"; a group "untitled" already
// there makes the first one "Untitled1". A 21st group is not made and nothing is said.
TEST_F(PeersFixture, NewGroupsAreNumberedAndTheListTakesTwenty) {
  ASSERT_TRUE(startClean());
  HUX_CListCtrl *groups = m_window->groupList();
  for (int i = 0; i < 3; ++i)
    m_window->createGroup("", false);
  EXPECT_EQ((Texts{"Untitled", "Untitled1", "Untitled2"}), rowTexts(groups));
  CList<CString, LPCTSTR> stored;
  m_engine->getGSI()->listGroups(stored);
  EXPECT_EQ(3, stored.GetCount()) << "the service keeps each group";
  // A generated name is selected with the focus mark; a given name is not.
  EXPECT_EQ(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED,
            groups->getItemState(2, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED));
  EXPECT_EQ(-1, m_window->currentGroup()) << "a new group does not become current";

  clearGroups();
  m_window->createGroup("untitled", false);
  EXPECT_EQ(0u, groups->getItemState(0, NEB_LCIS_SELECTED));
  m_window->createGroup("", false);
  EXPECT_EQ((Texts{"untitled", "Untitled1"}), rowTexts(groups));

  for (int i = 2; i < 20; ++i)
    m_window->createGroup(CString(("G" + std::to_string(i)).c_str()), false);
  ASSERT_EQ(20, groups->getItemCount());
  clearBoxes();
  m_window->createGroup("", false);
  m_window->createGroup("Extra", false);
  EXPECT_EQ(20, groups->getItemCount());
  EXPECT_TRUE(boxes().empty());
}

// A group of 25 shows its first 20 members in the engine's order and one box per refused
// member; the rows carry the users' ids, names and pictures.
TEST_F(PeersFixture, TwentyFiveMembersGiveTwentyRowsAndFiveBoxes) {
  ASSERT_TRUE(startClean());
  m_window->createGroup("Team", false);
  std::vector<LUM_VREN_HUid> peers;
  for (int i = 0; i < 25; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Member%02d", i);
    peers.push_back(peer(named(name)));
  }
  for (LUM_VREN_HUid huid : peers) {
    ASSERT_TRUE(waitForUser(huid));
    m_engine->addMember("Team", UINT(huid));
  }
  clearBoxes();
  m_window->selectGroup("Team");
  HUX_CListCtrl *members = m_window->memberList();
  ASSERT_EQ(20, members->getItemCount());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(UINT(peers[size_t(i)]), UINT(members->getItemData(i)));
    EXPECT_EQ(std::string(m_engine->getUserDisplayName(int(peers[size_t(i)]))), std::string(members->getItemText(i)));
  }
  EXPECT_EQ(CUIScheme::getInstance()->getStatusIndex("portableon"), members->getItemImage(0));
  std::vector<Box> shown = boxes();
  ASSERT_EQ(5u, shown.size());
  for (const Box &box : shown) {
    EXPECT_EQ("Maximum Users Reached", box.caption);
    EXPECT_EQ("The maximum number of users has been reached (20). Some users will not be added.", box.text);
  }
  EXPECT_EQ(0, m_window->currentGroup());
  EXPECT_NE(0u, m_window->groupList()->getItemState(0, NEB_LCIS_BOLD));
}

// The current group is chosen by its exact name; a name in other letter case chooses nothing.
// Deleting the current group empties the member list and selects the first group left without
// making it current.
TEST_F(PeersFixture, DeletingTheCurrentGroupSelectsTheFirstOtherWithoutMakingItCurrent) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid kim = peer(named("Kim"));
  ASSERT_TRUE(waitForUser(kim));
  for (const char *name : {"Alpha", "Beta"})
    m_window->createGroup(name, false);
  m_engine->addMember("Beta", UINT(kim));
  HUX_CListCtrl *groups = m_window->groupList();
  HUX_CListCtrl *members = m_window->memberList();

  m_window->selectGroup("beta");
  EXPECT_EQ(-1, m_window->currentGroup());
  EXPECT_EQ(0, members->getItemCount());
  m_window->selectGroup("Beta");
  ASSERT_EQ(1, m_window->currentGroup());
  EXPECT_EQ((Texts{"Kim"}), rowTexts(members));

  // "No" keeps everything.
  m_yesNoAnswer = IDNO;
  m_window->deleteCurrentGroup();
  EXPECT_EQ(2, groups->getItemCount());
  m_yesNoAnswer = IDYES;
  clearBoxes();
  m_window->deleteCurrentGroup();
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Are you sure that you want to delete the group Beta?", boxes()[0].text);
  EXPECT_EQ((Texts{"Alpha"}), rowTexts(groups));
  EXPECT_EQ(0, members->getItemCount());
  EXPECT_EQ(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, groups->getItemState(0, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED));
  EXPECT_EQ(-1, m_window->currentGroup());
  pump();
  EXPECT_EQ(0, members->getItemCount()) << "the selection made no group current";
  CList<CString, LPCTSTR> stored;
  m_engine->getGSI()->listGroups(stored);
  EXPECT_EQ(1, stored.GetCount());
  EXPECT_EQ("Alpha", std::string(stored.GetHead()));
}

// Removing members takes their rows away and the users out of the group; a departed user's row
// in the member list shows the name the engine still has.
TEST_F(PeersFixture, RemovedMembersLeaveTheListAndTheGroup) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid lou = peer(named("Lou"));
  LUM_VREN_HUid max = peer(named("Max"));
  ASSERT_TRUE(waitForUser(lou) && waitForUser(max));
  m_window->createGroup("Crew", false);
  m_engine->addMember("Crew", UINT(lou));
  m_engine->addMember("Crew", UINT(max));
  m_window->selectGroup("Crew");
  ASSERT_EQ(2, m_window->memberList()->getItemCount());
  CUserInfoList gone;
  CUserInfo user;
  user.m_nUserId = int(lou);
  gone.AddTail(user);
  m_window->removeMembers(gone, "Crew");
  EXPECT_EQ((Texts{"Max"}), rowTexts(m_window->memberList()));
  CUserInfoList left;
  m_engine->getGroupMembers("Crew", left, 1);
  ASSERT_EQ(1, left.GetCount());
  EXPECT_EQ(int(max), left.GetHead().m_nUserId);
}

} // namespace
