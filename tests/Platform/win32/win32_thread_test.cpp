// Threads behind waitable handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// The fields written by the new thread are atomic because the test thread reads them while it may
// still be running. A null event lets the thread function finish without waiting.
struct Shared {
  std::atomic<DWORD> id{0};
  std::atomic<bool> ran{false};
  HANDLE go = nullptr;
};

DWORD returnsSeven(LPVOID arg) {
  auto *shared = static_cast<Shared *>(arg);
  // The id is stored before the flag, so a reader that sees ran as true also sees the id.
  shared->id = GetCurrentThreadId();
  shared->ran = true;
  if (shared->go) WaitForSingleObject(shared->go, INFINITE);
  return 7;
}

DWORD exitsEarly(LPVOID arg) {
  // The flag is set by a destructor, so it becomes true only if ExitThread unwinds this stack
  // instead of simply stopping the thread.
  struct Cleanup {
    std::atomic<bool> *flag;
    ~Cleanup() { *flag = true; }
  } cleanup{static_cast<std::atomic<bool> *>(arg)};
  ExitThread(42);
}

TEST(Win32Thread, HandleSignalsTheEndAndKeepsTheExitCode) {
  Shared shared;
  // The event starts unset and holds the thread back, so the timeout and STILL_ACTIVE checks below
  // do not depend on speed. It is set only after them.
  shared.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, returnsSeven, &shared, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(shared.go);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(shared.id, id); // the id given out is the thread's own
  EXPECT_TRUE(CloseHandle(thread));
  CloseHandle(shared.go);
}

TEST(Win32Thread, ExitThreadUnwindsAndSetsTheCode) {
  std::atomic<bool> cleaned{false};
  HANDLE thread = CreateThread(nullptr, 64 * 1024, exitsEarly, &cleaned, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(cleaned); // destructors on its stack ran
  CloseHandle(thread);
}

TEST(Win32Thread, SuspendedThreadWaitsForResume) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, returnsSeven, &shared, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // Gives a thread that wrongly started at once the time to set the flag.
  Sleep(20);
  EXPECT_FALSE(shared.ran);
  // The return value is the suspend count before the call: 1 for the suspended thread, and 0
  // further down once it has ended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(shared.ran);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(Win32Thread, ClosingTheHandleEarlyIsSafeAndBadHandlesFail) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, returnsSeven, &shared, 0, nullptr);
  EXPECT_TRUE(CloseHandle(thread)); // the thread runs on
  while (!shared.ran) Sleep(1);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(ResumeThread(event), DWORD(-1)); // an event is no thread
  CloseHandle(event);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

} // namespace
