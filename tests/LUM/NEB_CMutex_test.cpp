/*
 * Two threads at a time compete for one mutex, to check that its owner may take it again and that
 * others wait for the last release.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "NEB_CMutex.h"
#include "NEB_CScopeLock.h"

namespace {

TEST(NEB_CMutex, OwnerReentersAndOthersWaitForTheLastRelease) {
  NEB_CMutex mutex;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    NEB_CScopeLock outer(mutex);
    {
      NEB_CScopeLock inner(mutex); // the same thread takes it again
      other = std::thread([&] {
        NEB_CScopeLock lock(mutex);
        entered = true;
      });
    }
    Sleep(20);
    EXPECT_FALSE(entered.load()) << "entered while the owner still held the outer lock";
  }
  // The join comes after the outer lock is gone; inside that block both threads would wait
  // forever.
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(NEB_CMutex, ExcludesOtherThreads) {
  NEB_CMutex mutex;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      mutex.get();
      // Read and write are separate steps, so an overlap of the two threads loses increments and
      // the total falls below 20000.
      int seen = counter;
      counter = seen + 1;
      mutex.release();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

} // namespace
