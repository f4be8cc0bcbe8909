// The handheld frame over the real handheld services and the fake middleware: what peers do
// reaches the frame's user list as the membership service reports it.
#include "HandheldFixture.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

class HandheldPeers : public cetest::HandheldFixture {};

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

} // namespace
