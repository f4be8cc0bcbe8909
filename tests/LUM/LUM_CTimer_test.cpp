// One-shot and repeating timers on their own threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "LUM_CTimer.h"

namespace {

// Called on the timer's thread and read from the test's. The lock guards the count and the last
// arguments; the two flags are atomic because they are used without it.
struct CountingListener : LUM_CTimerListener {
  std::mutex lock;
  std::condition_variable fired;
  int calls = 0;
  std::atomic<bool> stopped{false};
  std::atomic<bool> lateCall{false};
  LUM_CTimer *lastTimer = nullptr;
  void *lastUserData = nullptr;

  void onTimerExpired(LUM_CTimer *timer, void *userData) override {
    // Tested before taking the lock, so a call that begins after the test has set stopped is noted
    // even if it then has to wait.
    if (stopped)
      lateCall = true;
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    lastTimer = timer;
    lastUserData = userData;
    fired.notify_all();
  }
  bool waitForCalls(int count) {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers calls made before the wait began and ignores spurious wake-ups. A
    // repeating timer may overshoot the count, hence >=. False means that five seconds passed.
    return fired.wait_for(guard, std::chrono::seconds(5), [&] { return calls >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

} // namespace

TEST(LUM_CTimer, OneShotTimerFiresOnceWithItsUserDataAndItsThreadEnds) {
  CountingListener listener;
  LUM_CTimer timer;
  int userData = 7;
  // Taken before the start, so the measured time can't come out shorter than the timer's own wait.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(timer.startTimer(100, &listener, &userData, false), 0);
  ASSERT_TRUE(listener.waitForCalls(1));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  // Once the thread has ended no second call can come, and the last arguments can be read without
  // the lock.
  ASSERT_TRUE(timer.waitForExit(5000));
  EXPECT_EQ(listener.count(), 1);
  EXPECT_EQ(listener.lastTimer, &timer);
  EXPECT_EQ(listener.lastUserData, &userData);
}

TEST(LUM_CTimer, RepeatingTimerFiresUntilStoppedAndNeverAfterStopReturns) {
  CountingListener listener;
  LUM_CTimer timer;
  ASSERT_EQ(timer.startTimer(10, &listener, nullptr, true), 0);
  ASSERT_TRUE(listener.waitForCalls(3));
  timer.stopTimer();
  // Set only after stopTimer has returned, so a call still running during the stop is not counted
  // as late.
  listener.stopped = true;
  EXPECT_TRUE(timer.waitForExit(0));
  int calls = listener.count();
  // Long enough for about five more periods of 10 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(listener.count(), calls);
  EXPECT_FALSE(listener.lateCall);
}

TEST(LUM_CTimer, TimerStartsAgainAfterStop) {
  CountingListener listener;
  LUM_CTimer timer;
  // The minute-long period can't expire during the test, so stopTimer has to end a wait that is
  // still under way.
  ASSERT_EQ(timer.startTimer(60000, &listener, nullptr, true), 0);
  timer.stopTimer();
  EXPECT_EQ(listener.count(), 0);

  ASSERT_EQ(timer.startTimer(10, &listener, nullptr, false), 0);
  ASSERT_TRUE(listener.waitForCalls(1));
  ASSERT_TRUE(timer.waitForExit(5000));
  // A one-shot timer that has fired stops at once.
  timer.stopTimer();
  EXPECT_EQ(listener.count(), 1);
}

TEST(LUM_CTimer, DestroyingARunningTimerStopsIt) {
  // Declared outside the block so that it outlives the timer, whose thread calls it until the
  // destructor has finished.
  CountingListener listener;
  {
    LUM_CTimer timer;
    ASSERT_EQ(timer.startTimer(10, &listener, nullptr, true), 0);
    ASSERT_TRUE(listener.waitForCalls(1));
  }
  listener.stopped = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(listener.lateCall);
}
