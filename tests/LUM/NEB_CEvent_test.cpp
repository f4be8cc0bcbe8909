/*
 * Checks the event wrapper within one thread, across threads and by name. A wait answers 0 once
 * the event is set and 521 when its time runs out. The message-serving wait is driven by a thread
 * timer whose procedure raises the shared counter g_timerCalls; the tests that use it zero the
 * counter before starting their timer.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NEB_CEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(NEB_CEvent, AutoResetEventWakesOneWaitAndResets) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(false, false, NULL), 0);
  EXPECT_EQ(event.wait(0), 521);
  EXPECT_EQ(event.set(), 0);
  EXPECT_EQ(event.wait(0), 0);
  // The successful wait above used up the signal.
  EXPECT_EQ(event.wait(0), 521);
}

TEST(NEB_CEvent, ManualResetEventStaysSetUntilReset) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(true, true, NULL), 0);
  EXPECT_EQ(event.wait(0), 0);
  EXPECT_EQ(event.wait(0), 0);
  EXPECT_EQ(event.reset(), 0);
  EXPECT_EQ(event.wait(0), 521);
}

TEST(NEB_CEvent, WaitTimesOutAfterItsTime) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(false, false, NULL), 0);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(event.wait(30), 521);
  // Allows 5 ms less than the requested 30 for clock and timer granularity.
  EXPECT_GE(msSince(start), 25);
}

TEST(NEB_CEvent, SetFromAnotherThreadEndsTheWait) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(false, false, NULL), 0);
  std::thread setter([&] {
    Sleep(20);
    event.set();
  });
  EXPECT_EQ(event.wait(INFINITE), 0);
  // Joined before the event goes out of scope, because the thread uses it by reference.
  setter.join();
}

TEST(NEB_CEvent, NamedEventsOfOneNameAreOneEvent) {
  NEB_CEvent first;
  NEB_CEvent second;
  ASSERT_EQ(first.initialize(true, false, _T("NEB_CEvent_test shared")), 0);
  ASSERT_EQ(second.initialize(true, false, _T("NEB_CEvent_test shared")), 0);
  first.set();
  EXPECT_EQ(second.wait(0), 0);
}

// The statement runs in a child process, which must exit with code 1 and name the failed condition
// on its error output.
TEST(NEB_CEventDeathTest, UsingAnUninitialisedEventIsFatal) {
  EXPECT_EXIT(
      {
        NEB_CEvent event;
        event.set();
      },
      testing::ExitedWithCode(1), "m_hEvent != NULL");
}

std::atomic<int> g_timerCalls{0};
void countTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

TEST(NEB_CEvent, WaitAndProcessMsgsDispatchesWhileItWaits) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(false, false, NULL), 0);
  DWORD self = GetCurrentThreadId();
  // A thread needs a message queue before anything can be posted to it.
  win32::ensureMessageQueue();
  for (UINT i = 0; i < 3; ++i)
    ASSERT_TRUE(PostThreadMessage(self, WM_APP + i, i, 0));
  g_timerCalls = 0;
  UINT_PTR timer = SetTimer(NULL, 0, 10, countTimer);
  ASSERT_NE(timer, 0u);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(event.waitAndProcessMsgs(100), 521);
  long long elapsed = msSince(start);
  KillTimer(NULL, timer);

  EXPECT_GE(elapsed, 90);
  EXPECT_LT(elapsed, 1000);
  EXPECT_GE(g_timerCalls.load(), 1); // timer messages were dispatched to their procedure
  MSG msg;
  // The three posted messages must have been taken during the wait. Timer messages queued before
  // KillTimer may remain and are allowed.
  while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
    EXPECT_EQ(msg.message, (UINT)WM_TIMER) << "posted message left in the queue";
}

// Messages are served while the event is awaited, and setting it ends the wait. The event is set
// only once a message was served: set earlier, it would win over a waiting message (as on Windows),
// and a late waiter would see the event alone.
TEST(NEB_CEvent, WaitAndProcessMsgsReturnsWhenTheEventIsSet) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(false, false, NULL), 0);
  win32::ensureMessageQueue();
  g_timerCalls = 0;
  UINT_PTR timer = SetTimer(NULL, 0, 10, countTimer);
  ASSERT_NE(timer, 0u);
  std::thread other([&] {
    // Gives up after 3000 rounds of 5 ms, about 15 seconds, so a wait that serves no messages
    // fails the check below instead of hanging.
    for (int i = 0; i < 3000 && g_timerCalls.load() == 0; ++i)
      Sleep(5);
    event.set();
  });
  EXPECT_EQ(event.waitAndProcessMsgs(INFINITE), 0);
  other.join();
  KillTimer(NULL, timer);
  EXPECT_GE(g_timerCalls.load(), 1) << "no message was served while waiting";
}

TEST(NEB_CEvent, WaitAndProcessMsgsWithNoTimeStillSeesASetEvent) {
  NEB_CEvent event;
  ASSERT_EQ(event.initialize(true, true, NULL), 0);
  // A zero timeout still has to look at the event before reporting 521.
  EXPECT_EQ(event.waitAndProcessMsgs(0), 0);
  event.reset();
  EXPECT_EQ(event.waitAndProcessMsgs(0), 521);
}

} // namespace
