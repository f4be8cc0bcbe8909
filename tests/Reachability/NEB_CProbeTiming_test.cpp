// When a connector sends: its first packet at once, then one per period; and a stop that
// does not wait out the connector's sleep. (Not in the sanitizer variants, which slow
// every thread down.)
#include "NEB_CUdpConnector.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

namespace {

using reachtest::Clock;
using reachtest::PlainSocket;
using reachtest::ProbeEvent;
using reachtest::RecordingReporter;
using std::chrono::milliseconds;

TEST(NEB_CConnectorTiming, FirstPacketAtOnceThenOnePerPeriod) {
  RecordingReporter reporter;
  PlainSocket receiver(SOCK_DGRAM);
  int port = receiver.bind("127.0.0.1", 0);
  NEB_CUdpConnector connector(&reporter, "127.0.0.1", port, "p", 1000);
  Clock::time_point started = Clock::now();
  ASSERT_EQ(0, connector.StartSending());
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::SENT, 4));
  std::vector<ProbeEvent> sent = reporter.events(ProbeEvent::SENT);
  EXPECT_LT(sent[0].at - started, milliseconds(500)) << "the first packet is due at once";
  for (int i = 1; i < 4; ++i) {
    // Never early: packet i is due a period after packet i - 1 was due, so i periods after
    // the start at the soonest. (Two reports can come closer than a period when the earlier
    // one was held up after its send.) Late only by the machine's scheduling.
    EXPECT_GE(sent[i].at - started, milliseconds(1000 * i));
    EXPECT_LT(sent[i].at - sent[i - 1].at, milliseconds(2000));
  }
}

// With 20 s to the next packet the connector sleeps in steps of a second; stopping it
// during such a sleep wakes it instead of waiting for the step to end.
TEST(NEB_CConnectorTiming, StopDuringTheSleepReturnsBeforeTheStepEnds) {
  RecordingReporter reporter;
  PlainSocket receiver(SOCK_DGRAM);
  int port = receiver.bind("127.0.0.1", 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    NEB_CUdpConnector connector(&reporter, "127.0.0.1", port, "p", 20000);
    size_t before = reporter.count(ProbeEvent::SENT);
    ASSERT_EQ(0, connector.StartSending());
    ASSERT_TRUE(reporter.waitFor(ProbeEvent::SENT, before + 1));
    Clock::time_point stopping = Clock::now();
    EXPECT_EQ(0, connector.StopSending());
    // Well before the one-second step would end, with room for a busy machine.
    EXPECT_LT(Clock::now() - stopping, milliseconds(900));
    // Destroyed paused: the shutdown lets it through the gate and waits for its end.
  }
}

} // namespace

namespace {

// Period 0 (what an unknown unit reads as) sends every 100 ms, not on every pass; a period
// of five minutes sends once meanwhile (a 32-bit remainder in 100 ns units overflowed above
// 214 s and sent on every pass).
TEST(NEB_CConnectorTiming, PeriodsOutsideTheUsualRange) {
  RecordingReporter shortReporter, longReporter;
  PlainSocket receiver(SOCK_DGRAM);
  int port = receiver.bind("127.0.0.1", 0);
  NEB_CUdpConnector shortest(&shortReporter, "127.0.0.1", port, "s", 0);
  NEB_CUdpConnector longest(&longReporter, "127.0.0.1", port, "l", 300000);
  ASSERT_EQ(0, longest.StartSending());
  ASSERT_TRUE(longReporter.waitFor(ProbeEvent::SENT, 1));
  // Measured from the start: a report can come late after its send, which shortens the gap
  // to the next one.
  Clock::time_point started = Clock::now();
  ASSERT_EQ(0, shortest.StartSending());
  ASSERT_TRUE(shortReporter.waitFor(ProbeEvent::SENT, 6));
  std::vector<ProbeEvent> sent = shortReporter.events(ProbeEvent::SENT);
  for (size_t i = 1; i < sent.size(); ++i)
    EXPECT_GE(sent[i].at - started, milliseconds(100 * i)) << "packet " << i;
  EXPECT_EQ(1u, longReporter.count(ProbeEvent::SENT));
}

} // namespace
