// Critical sections, kernel objects behind handles, and waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <DeviceHome.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long elapsedMs(Clock::time_point since) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Win32CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs); // the owner may enter again
  // -1 is neither TRUE nor FALSE, so the first check also shows that the other thread has stored
  // its result.
  std::atomic<int> got{-1};
  // The try comes from another thread because the owner's own try would succeed by recursion.
  std::thread other([&] { got = TryEnterCriticalSection(&cs); });
  other.join();
  EXPECT_EQ(got, FALSE);
  LeaveCriticalSection(&cs);
  std::thread stillHeld([&] { got = TryEnterCriticalSection(&cs); });
  stillHeld.join();
  EXPECT_EQ(got, FALSE); // one Leave per Enter
  LeaveCriticalSection(&cs);
  std::thread free([&] {
    got = TryEnterCriticalSection(&cs);
    // A critical section belongs to the thread that entered it, so this thread gives it back
    // itself before it ends; it is free when deleted.
    if (got) LeaveCriticalSection(&cs);
  });
  free.join();
  EXPECT_EQ(got, TRUE);
  DeleteCriticalSection(&cs);
}

TEST(Win32Event, AutoResetReleasesOneWaitManualResetStaysSet) {
  // The second argument selects manual reset, the third the initial state: this one starts set and
  // resets itself.
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(autoEvent, nullptr);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT); // the wait reset it

  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(autoEvent);
  CloseHandle(manual);
}

TEST(Win32Event, SetFromAnotherThreadWakesTheWaiter) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([&] {
    // The delay makes it likely that the main thread is already waiting. If it is not, the event
    // stays set until the wait takes it, so the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SetEvent(event);
  });
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_LT(elapsedMs(start), 4000);
  setter.join();
  CloseHandle(event);
}

TEST(Win32Event, TimedWaitTimesOutAfterAboutTheTime) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  EXPECT_GE(elapsedMs(start), 50);
  CloseHandle(event);
}

TEST(Win32Semaphore, CountsAndRefusesPostsBeyondTheMaximum) {
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 2, nullptr);
  ASSERT_NE(sem, nullptr);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 10), WAIT_TIMEOUT);
  LONG previous = -1;
  // The count is 0 here, and adding 2 reaches the maximum. The next release would make 3, so it
  // fails and changes nothing: exactly two waits succeed after it.
  EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  CloseHandle(sem);

  struct Bad {
    LONG initial, maximum;
  } bad[] = {{-1, 1}, {2, 1}, {0, 0}};
  for (const auto &b : bad) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
}

TEST(Win32Semaphore, ConcurrentProducersAndConsumersLoseNothing) {
  // The maximum lies far above the 4 * 500 = 2000 releases, so none is refused for going over it.
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 100000, nullptr);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k) ReleaseSemaphore(sem, 1, nullptr);
    });
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k) {
        // The time-out turns a lost release into a count below 2000 instead of a test that hangs.
        if (WaitForSingleObject(sem, 5000) == WAIT_OBJECT_0) ++taken;
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(taken, 2000);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  CloseHandle(sem);
}

TEST(Win32Mutex, IsRecursiveAndOwnedByOneThread) {
  // TRUE makes this thread the owner at once, with count 1. The wait below raises it to 2, so the
  // first ReleaseMutex still keeps others out.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // owner again: count 2
  DWORD other = 0;
  std::thread t([&] {
    other = WaitForSingleObject(mutex, 0);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  });
  t.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread stillOwned([&] { other = WaitForSingleObject(mutex, 0); });
  stillOwned.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex)); // no longer owned
  CloseHandle(mutex);
}

TEST(Win32Mutex, OwnerThreadEndingAbandonsIt) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  // The thread ends while it owns the mutex. The next wait reports WAIT_ABANDONED but still hands
  // over ownership, which is why ReleaseMutex succeeds afterwards.
  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  owner.join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // abandoned only once
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(Win32Wait, MultipleObjectsAnyAndAll) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  HANDLE handles[] = {a, b, sem};
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest signalled index
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_TIMEOUT);
  // An all-wait that times out takes nothing: the semaphore keeps its count.
  HANDLE bc[] = {b, sem};
  SetEvent(a);
  // All three are signalled now, and success takes the semaphore from 1 to 0. The manual-reset
  // events stay set, so only the semaphore holds up the wait on bc.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, bc, TRUE, 0), WAIT_TIMEOUT); // semaphore was taken
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(sem);
}

TEST(Win32Wait, BadHandlesAndArgumentsFail) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0xDEAD0));
  HANDLE mixed[] = {event, bogus};
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
  // The handle itself is good; naming it twice in an all-wait is the error, so the code is
  // ERROR_INVALID_PARAMETER and not ERROR_INVALID_HANDLE.
  HANDLE twice[] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(bogus));
  // An object of another kind is no event.
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(SetEvent(sem));
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  CloseHandle(sem);
  CloseHandle(event);
}

TEST(Win32Handle, CloseTwiceFailsWithInvalidHandle) {
  // Compared against a starting count because other handles may be open already; the failed closes
  // must not lower it.
  size_t before = win32::openHandleCount();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(win32::openHandleCount(), before + 1);
  EXPECT_TRUE(CloseHandle(event));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(win32::openHandleCount(), before);
  // A closed handle never names a newer object.
  HANDLE next = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(next, event);
  CloseHandle(next);
}

TEST(Win32Handle, ClosingOneHandleKeepsTheObjectForOthers) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  // The copy is a second handle to the same object, not a second event, so closing the first
  // leaves it usable.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  CloseHandle(event);
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  CloseHandle(copy);
}

TEST(Win32Handle, NamedObjectsAreSharedInsideTheProcess) {
  testsupport::DeviceHome device; // keeps the names away from other test runs
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "marvane-test-event");
  EXPECT_EQ(GetLastError(), 0u);
  // The name already exists, so this opens the first event, and its own arguments (auto-reset,
  // initially set) have no effect.
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"marvane-test-event");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  ASSERT_NE(second, nullptr);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // same (manual-reset) object
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "marvane-test-event"), nullptr); // name taken by an event
  CloseHandle(first);
  CloseHandle(second);
  // Once every handle is closed the name is free again.
  HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, "marvane-test-event");
  EXPECT_EQ(GetLastError(), 0u);
  // The old event had been set, so an unset one shows that a new object is behind the name.
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

TEST(Win32Handle, NamedObjectOfAnotherProcessIsSeenToExist) {
  testsupport::DeviceHome device;
  // ready carries the child's report to the parent, done tells the child to end. Together they
  // make the child's event exist for the whole time the parent looks.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Marvane Desktop Event");
    // Sent over the pipe, since a failed check in the child would not count in the parent's test
    // run.
    char c = (h && GetLastError() == 0) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1); // hold the event until the parent has looked
    // Ends the child right here, without running exit handlers inherited from the parent or going
    // on with the parent's half of the test.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  HANDLE mine = CreateEventA(nullptr, TRUE, FALSE, "Marvane Desktop Event");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(mine);
  (void)!write(done[1], "x", 1);
  int status = 0;
  // Waiting for the child makes sure its handles are gone; without it the name might still be
  // taken.
  waitpid(child, &status, 0);
  // With the other process gone, the name is new again.
  HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "Marvane Desktop Event");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(again);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// The shared place's folder of names made by somebody else (here: open to every user, as
// another user's would be no use either): the names are still seen across processes, through a
// folder in the user's own home.
TEST(Win32Handle, NamesCrossProcessesWhenTheSharedFolderIsSomebodyElses) {
  testsupport::DeviceHome device;
  const char *home = std::getenv("MARVANE_HOME");
  ASSERT_NE(home, nullptr);
  const std::string squatted = std::string(home) + "/tmp/marvane-objects-" + std::to_string(geteuid());
  ASSERT_EQ(0, mkdir((std::string(home) + "/tmp").c_str(), 0700));
  ASSERT_EQ(0, mkdir(squatted.c_str(), 0777));
  // The mode given to mkdir is cut down by the umask, so it takes chmod to open the folder to
  // everyone whatever the umask is.
  ASSERT_EQ(0, chmod(squatted.c_str(), 0777));
  ASSERT_EQ(0, mkdir((std::string(home) + "/user").c_str(), 0700));
  // Saves HOME, points it elsewhere and puts it back in the destructor, which runs even when an
  // ASSERT leaves the test early. An unset HOME is saved as an empty string and removed again. The
  // object is made before fork, so both processes use the same home.
  struct HomeScope {
    std::string saved;
    explicit HomeScope(const std::string &home) : saved(std::getenv("HOME") ? std::getenv("HOME") : "") {
      setenv("HOME", home.c_str(), 1);
    }
    ~HomeScope() { saved.empty() ? unsetenv("HOME") : setenv("HOME", saved.c_str(), 1); }
  } userHome(std::string(home) + "/user");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = CreateMutexA(nullptr, FALSE, "Marvane Instance 0");
    char c = (h && GetLastError() == 0) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  HANDLE mine = CreateMutexA(nullptr, FALSE, "Marvane Instance 0");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the second copy sees the first one's number";
  CloseHandle(mine);
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  struct stat st {};
  // The folder under HOME now exists, which shows that the names went there and not into the one
  // open to all.
  EXPECT_EQ(0, stat((std::string(home) + "/user/.cache/marvane-objects-" + std::to_string(geteuid())).c_str(), &st));
}

TEST(Win32Handle, WaitingThreadKeepsAClosedObjectAlive) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  // 0xFFFF differs from WAIT_OBJECT_0, so the final check cannot pass on the start value alone.
  std::atomic<DWORD> result{0xFFFF};
  std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  CloseHandle(event);
  // The handle the waiter was given is closed by now. Setting the event through the copy reaches
  // the same object and ends the wait.
  SetEvent(copy);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(copy);
}

TEST(Win32Interlocked, OperationsReturnWindowsValues) {
  LONG v = 5;
  // Increment and decrement return the new value, the exchange functions the old one. v goes 5, 6,
  // 5, 9, 10, stays 10 when compared with 3, and ends at 0.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 1), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 0, 3), 10); // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 0, 10), 10);
  EXPECT_EQ(v, 0);
}

// A waitable of another part of the layer joins the handle table.
TEST(Win32Handle, ExternalWaitablesJoinWaits) {
  // signalled only reports the state and takes nothing, so once set the flag behaves like a
  // manual-reset event.
  struct Flag : win32::Waitable {
    bool set = false;
    bool signalled(DWORD) const override { return set; }
  };
  auto flag = std::make_shared<Flag>();
  HANDLE h = win32::createHandle(flag);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The change goes through changeWaitableState, since set is a plain bool that the waiting
    // thread reads and that would not end a wait by itself.
    win32::changeWaitableState([&] { flag->set = true; });
  });
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_TRUE(CloseHandle(h));
}

} // namespace
