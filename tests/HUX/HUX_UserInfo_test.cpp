// User records and their process-wide registry.
#include <gtest/gtest.h>

#include "CUserAction.h"
#include "CUserInfo.h"

#include <memory>
#include <vector>

namespace {

// Counts by address, not by user id: copies of one user are separate entries, and a record
// registered twice gives 2.
size_t registered(const CUserInfo *record) {
  size_t times = 0;
  const auto &all = CUserInfo::registry();
  // The cast serves only to index the array; nothing is written through it.
  for (INT_PTR i = 0; i < all.GetSize(); ++i)
    times += const_cast<CArray<CUserInfo *, CUserInfo *> &>(all)[i] == record ? 1 : 0;
  return times;
}

CUserInfo user(int id, const char *name) {
  CUserInfo record;
  record.m_nUserId = id;
  record.m_strName = name;
  return record;
}

TEST(UserInfo, ANewRecordHasItsDefaultsAndIsRegisteredOnce) {
  CUserInfo record;
  EXPECT_EQ(-2, record.m_nUserId);
  EXPECT_EQ(-1, record.m_nDeviceImage);
  EXPECT_EQ(0, record.m_nStatusOverlayImage);
  EXPECT_EQ(-1, record.m_nThirdImage);
  EXPECT_EQ(-1, record.m_nFourthImage);
  EXPECT_EQ(0, record.m_nFlags);
  EXPECT_EQ(1u, registered(&record));
}

TEST(UserInfo, CopyingAListOfThreeRegistersThreeAndDestroyingItRemovesExactlyThose) {
  CUserInfoList first;
  first.AddTail(user(1, "a"));
  first.AddTail(user(2, "b"));
  first.AddTail(user(3, "c"));
  // Taken once the temporaries passed to AddTail are destroyed. The registry is shared by the
  // whole process, so the checks compare against this size instead of a fixed count.
  INT_PTR before = CUserInfo::registry().GetSize();
  std::vector<const CUserInfo *> firstRecords;
  for (POSITION at = first.GetHeadPosition(); at != nullptr;)
    firstRecords.push_back(&first.GetNext(at));
  {
    // Owned by the inner block, so the copy is destroyed before the size is checked again.
    auto copy = std::make_unique<CUserInfoList>(first);
    EXPECT_EQ(before + 3, CUserInfo::registry().GetSize());
    for (POSITION at = copy->GetHeadPosition(); at != nullptr;)
      EXPECT_EQ(1u, registered(&copy->GetNext(at)));
  }
  EXPECT_EQ(before, CUserInfo::registry().GetSize());
  // The size alone would not show a mix-up: dropping one of these records and leaving one of the
  // copy's would also give the old count.
  for (const CUserInfo *record : firstRecords)
    EXPECT_EQ(1u, registered(record));
}

TEST(UserInfo, UpdateAllReachesEarlierAndLaterCopiesOfThatUserOnly) {
  CUserInfo earlier = user(7, "old");
  CUserInfo other = user(8, "someone");
  CUserInfoList list;
  list.AddTail(earlier);
  // Each field gets a different value, so two swapped arguments would show. At this point user 7
  // exists twice, as the local record and as the list's own copy.
  CUserInfo::updateAll(7, "new", 1, 2, 3, 4, 0x88);
  // Made after the update, so it can have the new values only by copying them from the updated
  // record.
  CUserInfo later(earlier);
  for (const CUserInfo *record : std::vector<const CUserInfo *>{&earlier, &list.GetHead(), &later}) {
    EXPECT_STREQ("new", record->m_strName);
    EXPECT_EQ(7, record->m_nUserId);
    EXPECT_EQ(1, record->m_nDeviceImage);
    EXPECT_EQ(2, record->m_nStatusOverlayImage);
    EXPECT_EQ(3, record->m_nThirdImage);
    EXPECT_EQ(4, record->m_nFourthImage);
    EXPECT_EQ(0x88, record->m_nFlags);
  }
  EXPECT_STREQ("someone", other.m_strName);
  CUserInfo::updateAll(4711, "nobody", 0, 0, 0, 0, 0); // no such user: nothing changes
  EXPECT_STREQ("new", earlier.m_strName);
  EXPECT_STREQ("someone", other.m_strName);
}

TEST(UserInfo, AnActionStartsWithItsDefaults) {
  CUserAction action;
  EXPECT_EQ(0, action.m_nType);
  EXPECT_EQ(-2, action.m_nNumber);
  EXPECT_EQ(0, action.m_bFlag);
  EXPECT_TRUE(action.m_users.IsEmpty());
}

} // namespace
