// The handheld frame over the real handheld services and the fake middleware: what peers do
// reaches the frame's user list as the membership service reports it, with each peer's
// security and room as the service works them out.
#include "HandheldFixture.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

class HandheldPeers : public cetest::HandheldFixture {
protected:
  // The frame's main pane.
  CCEUserListWnd *userList() const {
    return dynamic_cast<CCEUserListWnd *>(CWnd::FromHandlePermanent(::GetDlgItem(m_hwnd, 1001)));
  }
  // The row of the peer in the main pane's list; -1 when it is not listed.
  int rowOf(LUM_VREN_HUid huid) const {
    NEB_CListCtrl &list = userList()->userList();
    // a row's id stays with it: deleted rows leave gaps
    for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1)))
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(row))->nId == huid) return row;
    return -1;
  }
  UINT stateOf(LUM_VREN_HUid huid, UINT mask) const {
    const int row = rowOf(huid);
    return row < 0 ? 0 : userList()->userList().getItemState(row, mask);
  }
};

// The first idle moment activates the membership service; a peer's arrival then reaches the
// user list with its name and device type intact, its departure as offline.
TEST_F(HandheldPeers, APeerArrivesAndLeavesThroughTheRealMembershipService) {
  ASSERT_NE(nullptr, startFrame());
  ASSERT_TRUE(m_frame->m_bMembershipActivated);

  mmstest::PeerInfo info;
  info.friendly = "Zoë Ångström";
  info.deviceType = LUM_MMS_EDeviceType_PC;
  const LUM_VREN_HUid huid = peer(info);
  const std::string online = " status=" + std::to_string(int(LUM_MMS_EUserStatus_ONLINE)) +
                             " device=" + std::to_string(int(LUM_MMS_EDeviceType_PC)) + " name=Zoë Ångström";
  ASSERT_TRUE(pumpUntil([&] {
    const Lines users = userRecords();
    return std::any_of(users.begin(), users.end(), [&](const std::string &line) {
      return line.size() > online.size() && line.compare(line.size() - online.size(), std::string::npos, online) == 0;
    });
  })) << ::testing::PrintToString(userRecords());

  const size_t before = userRecords().size();
  m_fake->leave(huid);
  const std::string offline = " status=" + std::to_string(int(LUM_MMS_EUserStatus_OFFLINE));
  EXPECT_TRUE(pumpUntil([&] {
    const Lines users = userRecords();
    return std::any_of(users.begin() + long(before), users.end(),
                       [&](const std::string &line) { return line.find(offline + " ") != std::string::npos; });
  })) << ::testing::PrintToString(userRecords());
}

// The directory tells the frame of a peer once when it arrives ("WM_USER_NEW" alone), then of
// each update with the fields that changed, as the real service reports them: a status change
// (0x1), a new friendly name (0x10) with the shown name's change, and the same record again
// (0x200 alone, the name unchanged).
TEST_F(HandheldPeers, TheDirectoryTellsTheFrameOfEachPeersChanges) {
  ASSERT_NE(nullptr, startFrame());
  uitest::Recorder recorder;
  recorder.watch(m_hwnd);
  recorder.only({WM_USER_NEW, WM_USER_INFOCHANGE, WM_DISPLAYNAMECHANGE});
  recorder.start();
  mmstest::PeerInfo info;
  info.friendly = "Ida";
  const LUM_VREN_HUid ida = peer(info);
  // "<message> <mask>" for each notice about Ida, each delivery once
  auto notices = [&] {
    std::vector<std::string> got;
    for (const uitest::Recorder::Entry &entry : recorder.entries()) {
      if (entry.wp != ida) continue;
      const std::string line = entry.msg == WM_USER_NEW           ? "new"
                               : entry.msg == WM_DISPLAYNAMECHANGE ? "name"
                                                                   : "change " + std::to_string(entry.lp);
      if (got.empty() || got.back() != line) got.push_back(line);
    }
    return got;
  };
  auto sendsAndTells = [&](const mmstest::PeerInfo &update, const std::vector<std::string> &expected) {
    recorder.start();
    m_fake->deliver(ida, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(update, 1));
    EXPECT_TRUE(pumpUntil([&] { return notices().size() >= expected.size(); })) << update.friendly;
    uihost::pump();
    EXPECT_EQ(expected, notices()) << update.friendly;
  };
  ASSERT_TRUE(pumpUntil([&] { return !notices().empty(); }));
  uihost::pump();
  EXPECT_EQ(std::vector<std::string>{"new"}, notices());

  info.status = LUM_MMS_EUserStatus_AWAY;
  sendsAndTells(info, {"change " + std::to_string(0x200 | 0x1)});
  info.friendly = "Ida Bell";
  sendsAndTells(info, {"name", "change " + std::to_string(0x200 | 0x10)});
  sendsAndTells(info, {"change " + std::to_string(0x200)});
}

// A peer leaving from the top of the list leaves the other rows whole: the next records of the
// peers below it change their own rows (no second row), and a filter still greys them.
TEST_F(HandheldPeers, APeerLeavingFromTheTopLeavesTheOtherRowsWhole) {
  ASSERT_NE(nullptr, startFrame());
  mmstest::PeerInfo first, second, third;
  first.friendly = "Ann";
  second.friendly = "Bob";
  third.friendly = "Cai";
  third.sharedFiles = false;
  third.deviceType = LUM_MMS_EDeviceType_PC;
  const LUM_VREN_HUid ann = peer(first), bob = peer(second), cai = peer(third);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(ann) >= 0 && rowOf(bob) >= 0 && rowOf(cai) >= 0; }));
  m_fake->leave(ann);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(ann) < 0; }));

  third.status = LUM_MMS_EUserStatus_DND;
  m_fake->deliver(cai, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(third, 1));
  const int dnd = 3;
  NEB_CListCtrl &list = userList()->userList();
  ASSERT_TRUE(pumpUntil([&] { return rowOf(cai) >= 0 && list.getItemImage(rowOf(cai)) == dnd; }));
  EXPECT_EQ(2, list.getItemCount());
  int rows = 0;
  for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1))) ++rows;
  EXPECT_EQ(2, rows) << "one row each for Bob and Cai";

  CCEUserFilter folders;
  folders.kind = CCEUserFilter::FolderSharing;
  CCEUserDirectory::instance().setCurrentFilter(folders);
  EXPECT_TRUE(pumpUntil([&] { return stateOf(cai, 0x40u) != 0; })) << "Cai shares no folders";
  EXPECT_EQ(0u, stateOf(bob, 0x40u));
  CCEUserDirectory::instance().setCurrentFilter(CCEUserFilter());
}

// With the security provider the service tells a trusted peer, a peer whose certificate is not
// trusted and a peer without security apart; the list shows the second in italics and marks the
// third.
TEST_F(HandheldPeers, EachPeersSecurityAsTheServiceWorksItOut) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  ASSERT_TRUE(CCEUIContext::instance().m_bSecurityInstalled);
  const UINT italic = 0x08;
  const int noSecurityMarker = 1;
  const struct {
    const char *name;
    bool secure, trusted;
    bool italic;
    int stateImage;
  } cases[] = {
      {"Tru", true, true, false, -1},
      {"Sam", true, false, true, -1},
      {"Noa", false, false, false, noSecurityMarker},
  };
  for (const auto &c : cases) {
    mmstest::PeerInfo info;
    info.friendly = c.name;
    info.trusts = true;
    const LUM_VREN_HUid huid = peer(info, [&](testsupport::FakeMiddleware::Peer &played) {
      played.secure = c.secure;
      played.trusted = c.trusted;
      played.certificateUser = c.secure ? c.name : "";
    });
    ASSERT_TRUE(pumpUntil([&] { return rowOf(huid) >= 0; })) << c.name;
    EXPECT_EQ(c.italic ? italic : 0u, stateOf(huid, italic)) << c.name;
    EXPECT_EQ(c.stateImage, userList()->userList().getItemStateImage(rowOf(huid))) << c.name;
    EXPECT_EQ(0u, stateOf(huid, 0x40u)) << c.name;
  }
}

// Entering a room at the service greys the listed peers of other rooms once the service reports
// the change (the room a peer is in travels with its user information); back in the public room
// everybody is enabled again.
TEST_F(HandheldPeers, EnteringARoomGreysThePeersOfOtherRooms) {
  ASSERT_NE(nullptr, startFrame());
  mmstest::PeerInfo inLab, inPublic, inAttic;
  inLab.friendly = "Lab Lee";
  inLab.network = "lab";
  inPublic.friendly = "Pub Pia";
  inAttic.friendly = "Attic Al";
  inAttic.network = "Attic";
  const LUM_VREN_HUid lab = peer(inLab), pub = peer(inPublic), attic = peer(inAttic);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(lab) >= 0 && rowOf(pub) >= 0 && rowOf(attic) >= 0; }));
  const UINT disabled = 0x40;
  EXPECT_EQ(0u, stateOf(lab, disabled) | stateOf(pub, disabled) | stateOf(attic, disabled));

  CCEUserDirectory &directory = CCEUserDirectory::instance();
  directory.selectRoom(TEXT("Lab"));
  EXPECT_TRUE(pumpUntil([&] { return stateOf(pub, disabled) != 0 && stateOf(attic, disabled) != 0; }))
      << "the peers of other rooms stay enabled";
  EXPECT_EQ(0u, stateOf(lab, disabled)) << "a room's name in other letter case is the same room";
  EXPECT_EQ("Lab", win32::toUtf8(static_cast<LPCWSTR>(directory.getCurrentRoomName())));

  directory.selectRoom(directory.getPublicRoomLabel());
  EXPECT_TRUE(pumpUntil([&] { return stateOf(pub, disabled) == 0 && stateOf(attic, disabled) == 0; }));
  EXPECT_EQ(0u, stateOf(lab, disabled));
}

} // namespace
