// The profile of the users a command acts on: counts by presence and shared capabilities.
#include "CAppEngine.h"
#include "NEB_CUserListProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds user records in memory, feeds them to a user list profile and checks the counts and
// shared-capability answers it then gives. The usual path is to add users, set the group name or
// member-list flag, call compute(), then query. compute() closes the profile to additions and
// setters, and reset() opens it again. Once computed, updateUser() is the way a single user's
// record changes. The fixture holds the engine pointer and the profile that most tests work on.
LUM_MMS_TUserInfo user(unsigned id, LUM_MMS_EUserStatus status, bool printer = true) {
  LUM_MMS_TUserInfo info;
  // Zeroing comes before the assignments, so whatever is not set below, such as the serviceProfile
  // slots, starts at 0.
  std::memset(&info, 0, sizeof(info));
  info.nId = id;
  info.eStatus = status;
  info.bEnableSharedFiles = 1;
  info.bPrinterSharingEnabled = printer ? 1 : 0;
  info.bCalendarSharingEnabled = 1;
  info.bNetMeetingInstalled = 1;
  info.bInternetShared = 1;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  return info;
}

class Profile : public ::testing::Test {
protected:
  void SetUp() override {
    m_engine = CAppEngine::getInstance();
    m_profile.setEngine(m_engine);
  }
  void TearDown() override { CAppEngine::release(m_engine); }
  // A failed ASSERT leaves only this helper: the remaining users are not added, but the calling
  // test carries on.
  void fill(const std::vector<LUM_MMS_TUserInfo> &users) {
    for (const auto &info : users)
      ASSERT_EQ(m_profile.addUser(info), 1);
  }
  CAppEngine *m_engine = nullptr;
  NEB_CUserListProfile m_profile;
};

TEST_F(Profile, AUserAddedTwiceKeepsTheLaterRecord) {
  fill({user(7, LUM_MMS_EUserStatus_ONLINE), user(8, LUM_MMS_EUserStatus_ONLINE), user(7, LUM_MMS_EUserStatus_AWAY)});
  ASSERT_EQ(m_profile.compute(), 1);
  EXPECT_EQ(m_profile.getUserCount(), 2);
  // This has to be an ASSERT, since the lines below index into the list.
  ASSERT_EQ(m_profile.users().GetSize(), 2);
  EXPECT_EQ(m_profile.users()[0].nId, 7u); // the place of the first, the record of the second
  EXPECT_EQ(m_profile.users()[0].eStatus, LUM_MMS_EUserStatus_AWAY);
  EXPECT_EQ(m_profile.countOf(LUM_MMS_EUserStatus_AWAY), 1);
}

TEST_F(Profile, NothingIsAddedOrSetAfterComputeUntilTheNextReset) {
  fill({user(1, LUM_MMS_EUserStatus_ONLINE)});
  ASSERT_EQ(m_profile.compute(), 1);
  EXPECT_EQ(m_profile.compute(), 0); // computed already
  EXPECT_EQ(m_profile.addUser(user(2, LUM_MMS_EUserStatus_ONLINE)), 0);
  EXPECT_EQ(m_profile.setGroupName("Team"), 0);
  EXPECT_EQ(m_profile.setFromMemberList(1), 0);
  EXPECT_EQ(m_profile.getUserCount(), 1);
  EXPECT_FALSE(m_profile.hasGroupName());
  // reset() also drops the users, not just the computed state: user 1 is gone, so the count after
  // adding user 2 is 1, not 2.
  m_profile.reset();
  EXPECT_EQ(m_profile.addUser(user(2, LUM_MMS_EUserStatus_ONLINE)), 1);
  EXPECT_EQ(m_profile.compute(), 1);
  EXPECT_EQ(m_profile.getUserCount(), 1);
}

TEST_F(Profile, WithoutAnEngineNothingIsComputed) {
  // Never given an engine through setEngine(), unlike the fixture's profile.
  NEB_CUserListProfile bare;
  bare.addUser(user(1, LUM_MMS_EUserStatus_ONLINE));
  EXPECT_EQ(bare.compute(), 0);
  EXPECT_FALSE(bare.isComputed());
}

// A selection loses a user who goes offline; a whole group or the member list keeps them.
TEST_F(Profile, AUserGoingOfflineLeavesASelectionButNotAGroup) {
  struct Case {
    const char *group;
    int fromMembers;
    int usersAfter;
    int offlineAfter;
  };
  // Two online users, then user 1 goes offline. With no group name and flag 0 the user is removed,
  // leaving 1 user and 0 offline. With "Team" or flag 1 the user stays, giving 2 users and 1
  // offline.
  for (const Case &c : {Case{"", 0, 1, 0}, Case{"Team", 0, 2, 1}, Case{"", 1, 2, 1}}) {
    SCOPED_TRACE(std::string(c.group) + "/" + std::to_string(c.fromMembers));
    // The previous pass left the profile computed, and it would refuse the users and settings of
    // this one.
    m_profile.reset();
    fill({user(1, LUM_MMS_EUserStatus_ONLINE), user(2, LUM_MMS_EUserStatus_ONLINE)});
    m_profile.setGroupName(c.group);
    m_profile.setFromMemberList(c.fromMembers);
    ASSERT_EQ(m_profile.compute(), 1);
    EXPECT_EQ(m_profile.updateUser(user(1, LUM_MMS_EUserStatus_OFFLINE)), 1);
    // Removing a user does not cost the profile its computed state, so no second compute() is
    // needed.
    EXPECT_TRUE(m_profile.isComputed());
    EXPECT_EQ(m_profile.getUserCount(), c.usersAfter);
    EXPECT_EQ(m_profile.countOf(LUM_MMS_EUserStatus_OFFLINE), c.offlineAfter);
    EXPECT_EQ(m_profile.hasNoOfflineUser(), c.offlineAfter == 0);
  }
}

TEST_F(Profile, AnUpdateOfAnotherUserOrBeforeComputeChangesNothing) {
  fill({user(1, LUM_MMS_EUserStatus_ONLINE)});
  EXPECT_EQ(m_profile.updateUser(user(1, LUM_MMS_EUserStatus_AWAY)), 0); // not computed
  m_profile.compute();
  EXPECT_EQ(m_profile.updateUser(user(9, LUM_MMS_EUserStatus_AWAY)), 0);
  // Still ONLINE, which shows that the update refused before compute() was not kept for later
  // either.
  EXPECT_EQ(m_profile.countOf(LUM_MMS_EUserStatus_ONLINE), 1);
  EXPECT_EQ(m_profile.updateUser(user(1, LUM_MMS_EUserStatus_DND)), 1);
  EXPECT_EQ(m_profile.countOf(LUM_MMS_EUserStatus_DND), 1);
  EXPECT_FALSE(m_profile.isAllAvailable());
}

TEST_F(Profile, ThreeUsersOneWithoutPrinterOneAway) {
  fill({user(1, LUM_MMS_EUserStatus_ONLINE), user(2, LUM_MMS_EUserStatus_ONLINE, false),
        user(3, LUM_MMS_EUserStatus_AWAY)});
  ASSERT_EQ(m_profile.compute(), 1);
  EXPECT_EQ(m_profile.getUserCount(), 3);
  // One user is enough to break an "all" answer: user 2 has no printer sharing, and user 3, being
  // away, makes isAllAvailable() false without counting as offline.
  EXPECT_FALSE(m_profile.allSharePrinters());
  EXPECT_TRUE(m_profile.allShareFiles());
  EXPECT_TRUE(m_profile.isAnyReachable());
  EXPECT_TRUE(m_profile.isAnyOnline());
  EXPECT_FALSE(m_profile.isAllAvailable());
  EXPECT_TRUE(m_profile.hasNoOfflineUser());
  // Without security every user counts as authenticated.
  EXPECT_TRUE(m_profile.isNoneUnauthenticated());
}

TEST_F(Profile, AnEmptyComputedProfile) {
  ASSERT_EQ(m_profile.compute(), 1);
  EXPECT_TRUE(m_profile.isEmpty());
  EXPECT_TRUE(m_profile.hasNoOfflineUser());
  // With no users the two presence checks hold, but the sharing and authentication checks below
  // answer false rather than being true for want of a counterexample.
  EXPECT_TRUE(m_profile.isAllAvailable());
  EXPECT_FALSE(m_profile.isAnyReachable());
  EXPECT_FALSE(m_profile.allShareFiles());
  EXPECT_FALSE(m_profile.isNoneUnauthenticated());
  m_profile.reset();
  m_profile.setGroupName("Empty group");
  m_profile.compute();
  EXPECT_FALSE(m_profile.isEmpty()); // a group without members is still a target
}

TEST_F(Profile, AnUnknownStatusCountsAsAUserOnly) {
  fill({user(1, LUM_MMS_EUserStatus(7)), user(2, LUM_MMS_EUserStatus_IDLE)});
  ASSERT_EQ(m_profile.compute(), 1);
  EXPECT_EQ(m_profile.getUserCount(), 2);
  int counted = 0;
  for (auto status : {LUM_MMS_EUserStatus_IDLE, LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE,
                      LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_AWAY})
    counted += m_profile.countOf(status);
  // Two users but a sum of 1: status 7 falls in none of the five counts, so the counts need not
  // add up to getUserCount().
  EXPECT_EQ(counted, 1);
  EXPECT_TRUE(m_profile.isAnyOnline()); // the idle one
}

TEST_F(Profile, ModeOneCountsOnlyUsersWhoCanAnswer) {
  LUM_MMS_TUserInfo away = user(1, LUM_MMS_EUserStatus_AWAY);
  away.serviceProfile[3].bServiceAvailable = 1;
  LUM_MMS_TUserInfo offline = user(2, LUM_MMS_EUserStatus_OFFLINE);
  LUM_MMS_TUserInfo online = user(3, LUM_MMS_EUserStatus_ONLINE);
  // With both capabilities cleared on the online user, a true answer below can come only from the
  // away or offline one.
  online.bNetMeetingInstalled = 0;
  online.bCalendarSharingEnabled = 0;
  fill({away, offline, online});
  m_profile.compute();
  EXPECT_TRUE(m_profile.isAnyNetMeeting(0));
  // Mode 1 passes over the away and offline users here, and the online one has no NetMeeting, so
  // nobody is left.
  EXPECT_FALSE(m_profile.isAnyNetMeeting(1));
  EXPECT_TRUE(m_profile.isAnyCalendar(1)); // away still counts for the calendar
  EXPECT_TRUE(m_profile.isAnyService(3, 0));
  EXPECT_FALSE(m_profile.isAnyService(3, 1));
  // The slot count itself, used as an index, is answered with false.
  EXPECT_FALSE(m_profile.isAnyService(LUM_VREN_SERVICE_SLOTS, 0));
  EXPECT_FALSE(m_profile.allNetMeeting());
}

} // namespace
