// When a device that is to be called by a peer calls it itself: not before the peer has had
// time to hear this device's own announcement, which a loaded machine delays.
#include <gtest/gtest.h>

#include <chrono>

#include "CTcpipNetworkConnector.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(CTcpipNetworkConnector, ThePeerToCallHasItsTimeAfterThisDevicesNextAnnouncement) {
  const Clock::time_point heard = Clock::time_point(std::chrono::hours(1));
  const milliseconds wait(CTcpipNetworkConnector::CALL_BACK_WAIT_MS);
  const milliseconds afterAnnouncement(CTcpipNetworkConnector::CALL_AFTER_ANNOUNCEMENT_MS);
  struct Case {
    const char *what;
    unsigned int announcements;
    milliseconds lastAnnouncedAfterHearing;
    Clock::time_point due;
  } cases[] = {
      // The peer heard this device only after its announcement: its call may come late.
      {"announced at once after hearing", 1, milliseconds(10), heard + milliseconds(10) + afterAnnouncement},
      {"announced late after hearing", 1, milliseconds(900), heard + milliseconds(900) + afterAnnouncement},
      {"a second announcement since", 2, milliseconds(1900), heard + wait},
      // Without an announcement the peer cannot know of this device: it is called anyway,
      // later, should this device not announce itself meanwhile.
      {"no announcement since", 0, milliseconds(-300), heard + wait + afterAnnouncement},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CTcpipNetworkConnector::callDueAt(heard, c.announcements, heard + c.lastAnnouncedAfterHearing), c.due)
        << c.what;
}

} // namespace
