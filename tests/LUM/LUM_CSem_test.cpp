/*
 * Checks the semaphore and mutex wrappers for their return codes and for the error reports they
 * raise. A LUM_ReportCapture declared first in a test collects the reports, so their text can be
 * compared after the calls that fail. Blocking is shown with a second thread that sets an atomic
 * flag once its wait returns. The two stale-handle tests close the raw handle directly, so the
 * wrapper still holds a value the system no longer knows.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LUM_CSemCountSem.h"
#include "LUM_CSemMutex.h"
#include "LUM_ReportCapture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reaches the handle so a test can close it behind the wrapper's back.
class ExposedSemaphore : public LUM_CSemCountSem {
public:
  HANDLE handle() const { return m_hHandle; }
};

TEST(LUM_CSemCountSem, CountsDownAndUp) {
  LUM_CSemCountSem sem;
  ASSERT_EQ(sem.createNamelessNoninheritableCountingSemaphore(1, 2), 0);
  EXPECT_EQ(sem.waitForSingleObject(0), 0); // obtains the one count
  // Atomic because the waiter writes it while this thread reads it before the join.
  std::atomic<bool> obtained{false};
  std::thread waiter([&] {
    sem.waitForSingleObjectInfiniteTime();
    obtained = true;
  });
  // Gives the waiter time to reach its blocking wait; a waiter that starts late leaves the flag
  // false too, so a slow machine cannot fail the next check.
  Sleep(20);
  EXPECT_FALSE(obtained.load());
  EXPECT_EQ(sem.releaseSemaphore(1), 0);
  waiter.join();
  EXPECT_TRUE(obtained.load());
}

// A timed-out wait answers 0 like an obtained one: the caller cannot tell them apart.
TEST(LUM_CSemCountSem, TimedOutWaitAnswersZero) {
  LUM_CSemCountSem sem;
  ASSERT_EQ(sem.createNamelessNoninheritableBinarySemaphore(true), 0);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(sem.waitForSingleObject(10), 0);
  // Two milliseconds below the requested 10, which leaves room for timer granularity.
  EXPECT_GE(msSince(start), 8);
}

TEST(LUM_CSemCountSem, SecondCreateIsRefusedAndKeepsTheFirst) {
  LUM_ReportCapture capture;
  ExposedSemaphore sem;
  ASSERT_EQ(sem.createSemaphore(0, 5, NULL), 0);
  HANDLE first = sem.handle();
  // The arguments are valid in themselves, so the 404 comes from the existing handle.
  EXPECT_EQ(sem.createSemaphore(1, 1, NULL), 404);
  EXPECT_EQ(sem.handle(), first);
  std::string text = capture.onlyText();
  EXPECT_NE(text.find("Error (404) in LUM_CSemCountSem::createSemaphore"), std::string::npos) << text;
  // The number after the colon is part of the match, so it must follow the number the report
  // prints.
  EXPECT_NE(text.find(":98\nAlready created"), std::string::npos) << text;
}

TEST(LUM_CSemCountSem, FailuresGiveTheirCodes) {
  LUM_ReportCapture capture;
  LUM_CSemCountSem sem;
  EXPECT_EQ(sem.releaseSemaphore(1), 403);
  EXPECT_EQ(sem.waitForSingleObject(0), 401);
  EXPECT_EQ(sem.closeHandle(), 401);
  // The refused create leaves the object without a handle, which is why the create after it can
  // succeed.
  EXPECT_EQ(sem.createSemaphore(2, 1, NULL), 402); // initial count above the maximum
  ASSERT_EQ(sem.createSemaphore(1, 1, NULL), 0);
  EXPECT_EQ(sem.releaseSemaphore(1), 402); // past the maximum
  // Codes 401 and 402 each stand for two different failures, so the texts tell them apart. The
  // boxes are in call order, and the successful create adds none.
  std::vector<LUM_ReportCapture::Box> boxes = capture.boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_NE(boxes[0].text.find("Cannot release closed Semaphore"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[1].text.find("Cannot wait on closed handle"), std::string::npos) << boxes[1].text;
  EXPECT_NE(boxes[2].text.find("Cannot close a closed handle"), std::string::npos) << boxes[2].text;
  EXPECT_NE(boxes[3].text.find("CreateSemaphore failed GetLastError Returned 87"), std::string::npos) << boxes[3].text;
  EXPECT_NE(boxes[4].text.find("ReleaseSemaphore failed GetLastError Returned "), std::string::npos) << boxes[4].text;
}

TEST(LUM_CSem, FailedCloseReportsTheSystemErrorAndForgetsTheHandle) {
  LUM_ReportCapture capture;
  ExposedSemaphore sem;
  ASSERT_EQ(sem.createSemaphore(0, 1, NULL), 0);
  ASSERT_TRUE(CloseHandle(sem.handle()));
  EXPECT_EQ(sem.closeHandle(), 400);
  // Taken before the last closeHandle, which raises a report of its own.
  std::string text = capture.onlyText();
  EXPECT_NE(text.find("LUM_CSem::closeHandle"), std::string::npos) << text;
  EXPECT_NE(text.find("CloseHandle failed GetLastError Returned 6"), std::string::npos) << text;
  EXPECT_EQ(sem.handle(), (HANDLE)NULL);
  // The failed close still cleared the handle, so a repeat is the closed-handle case 401 and not
  // 400 again.
  EXPECT_EQ(sem.closeHandle(), 401);
}

TEST(LUM_CSem, FailedWaitNamesTheSystemError) {
  LUM_ReportCapture capture;
  ExposedSemaphore sem;
  ASSERT_EQ(sem.createSemaphore(0, 1, NULL), 0);
  HANDLE stale = sem.handle();
  ASSERT_TRUE(CloseHandle(stale));
  // A stale handle is not NULL, so the wait reaches the system and gives 400, where an object
  // without a handle gives 401.
  EXPECT_EQ(sem.waitForSingleObject(0), 400);
  std::string text = capture.onlyText();
  EXPECT_NE(text.find("WaitForSingleObject failed. Errorcode: 6 Error message: "), std::string::npos) << text;
  sem.closeHandle(); // forgets the stale handle (reports the failed close)
}

TEST(LUM_CSem, DestructorOfAClosedObjectReportsNothing) {
  LUM_ReportCapture capture;
  {
    LUM_CSemCountSem sem;
    ASSERT_EQ(sem.createSemaphore(0, 1, NULL), 0);
    EXPECT_EQ(sem.closeHandle(), 0);
  }
  { LUM_CSemMutex never; }
  EXPECT_EQ(capture.count(), 0u);
}

TEST(LUM_CSemMutex, OwnerReentersAndOthersWait) {
  LUM_CSemMutex mutex;
  ASSERT_EQ(mutex.createNamelessNonInheritableMutex(true), 0);
  // The creating thread already owns the mutex, so this second hold means two releases are needed
  // below.
  EXPECT_EQ(mutex.waitForSingleObject(0), 0); // recursive for the owner
  std::atomic<bool> obtained{false};
  std::thread other([&] {
    mutex.waitForSingleObjectInfiniteTime();
    obtained = true;
    // A mutex belongs to a thread, so the one that obtained it has to release it before it ends.
    mutex.releaseMutex();
  });
  Sleep(20);
  EXPECT_EQ(mutex.releaseMutex(), 0);
  Sleep(10);
  // One of two holds is gone, and the other thread must still be waiting.
  EXPECT_FALSE(obtained.load());
  EXPECT_EQ(mutex.releaseMutex(), 0);
  other.join();
  EXPECT_TRUE(obtained.load());
}

TEST(LUM_CSemMutex, FailuresGiveTheirCodes) {
  LUM_ReportCapture capture;
  LUM_CSemMutex mutex;
  EXPECT_EQ(mutex.releaseMutex(), 406);
  ASSERT_EQ(mutex.createMutex(false, NULL), 0);
  EXPECT_EQ(mutex.createMutex(false, NULL), 407);
  // Created with false, so this thread never owned it; the system error is 288.
  EXPECT_EQ(mutex.releaseMutex(), 405); // not owned
  std::vector<LUM_ReportCapture::Box> boxes = capture.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].text.find("LUM_CSemMutex::releaseMutex, LUM_CSemMutex:64\nCannot release a closed handle"),
            std::string::npos)
      << boxes[0].text;
  EXPECT_NE(boxes[1].text.find("Mutex alread created"), std::string::npos) << boxes[1].text;
  EXPECT_NE(boxes[2].text.find("ReleaseMutex failed GetLastError Returned 288"), std::string::npos) << boxes[2].text;
}

} // namespace
