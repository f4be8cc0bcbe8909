// Per-thread message queues, thread timers and message waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long elapsedMs(Clock::time_point since) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A thread with a queue that runs a body; its id is known once the queue exists.
class QueueThread {
public:
  // The constructor returns only once the new thread has a queue and has stored its id, so id()
  // can be posted to straight away. The body is copied into the thread, but anything it captures
  // by reference has to outlive the join in the destructor.
  template <typename Body>
  explicit QueueThread(Body body) {
    m_thread = std::thread([this, body] {
      // This comes before the id is stored: a post to a thread without a queue is refused, so
      // publishing the id first would let an early post get lost.
      win32::ensureMessageQueue();
      m_id = GetCurrentThreadId();
      body();
    });
    while (!m_id) std::this_thread::yield();
  }
  // Joining blocks until the body returns. A body that loops on GetMessage therefore needs its
  // quit request before the object leaves scope, or the test hangs here.
  ~QueueThread() { m_thread.join(); }
  DWORD id() const { return m_id; }

private:
  std::atomic<DWORD> m_id{0};
  std::thread m_thread;
};

// The tests that use the main thread share its one queue, so leftovers of one test would show up
// in the next. Peeking takes WM_QUIT out too and returns at once when the queue is empty, where
// GetMessage would block.
void drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(Win32MessageQueue, PostedMessagesArriveInOrderUntilQuit) {
  std::vector<UINT> seen;
  std::vector<WPARAM> params;
  int quitCode = 0;
  // seen, params and quitCode are plain variables written by the worker alone. The test reads them
  // only after hasMessageQueue turns false for the worker, which happens after the body is done.
  QueueThread worker([&] {
    MSG msg;
    BOOL r;
    // GetMessage gives 0 for WM_QUIT and -1 for an error, and both end this loop. The check of r
    // afterwards tells a proper quit from a failure.
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      seen.push_back(msg.message);
      params.push_back(msg.wParam);
    }
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    quitCode = int(msg.wParam);
  });
  EXPECT_TRUE(PostThreadMessageA(worker.id(), WM_USER + 1, 10, 0));
  EXPECT_TRUE(PostThreadMessageW(worker.id(), WM_USER + 2, 20, 0));
  EXPECT_TRUE(PostThreadMessageA(worker.id(), WM_APP, 30, 0));
  // The worker ends itself through PostQuitMessage, posted like any other request.
  win32::callOnThread(worker.id(), [] { PostQuitMessage(7); });
  while (win32::hasMessageQueue(worker.id())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_APP}));
  EXPECT_EQ(params, (std::vector<WPARAM>{10, 20, 30}));
  EXPECT_EQ(quitCode, 7);
}

TEST(Win32MessageQueue, PostingToAThreadWithoutQueueFails) {
  std::atomic<DWORD> id{0};
  std::thread noQueue([&] { id = GetCurrentThreadId(); });
  noQueue.join();
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
}

TEST(Win32MessageQueue, PostMessageWithoutWindowGoesToTheCallingThread) {
  std::atomic<bool> got{false};
  // A plain thread rather than a QueueThread, which would make the queue beforehand. A failed
  // ASSERT leaves only this lambda; got then stays false and the final check fails as well.
  std::thread fresh([&] {
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 0, 0)); // makes the queue it needs
    MSG msg;
    got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_USER + 3 && msg.hwnd == nullptr;
  });
  fresh.join();
  EXPECT_TRUE(got);
}

TEST(Win32MessageQueue, QueueEndsWithItsThread) {
  DWORD id = 0;
  {
    QueueThread t([] {});
    id = t.id();
  }
  EXPECT_FALSE(win32::hasMessageQueue(id));
  EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
}

TEST(Win32MessageQueue, PeekRemovesOrLeavesAndFilters) {
  drain();
  DWORD self = GetCurrentThreadId();
  // WM_USER + 5 goes in ahead of WM_USER + 1, so the filtered peek has to reach past the head. The
  // queue holds 5 and 1, then 5 after the filtered removal, then nothing.
  ASSERT_TRUE(PostThreadMessageA(self, WM_USER + 5, 1, 0));
  ASSERT_TRUE(PostThreadMessageA(self, WM_USER + 1, 2, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  // A range filter skips ahead without disturbing the order of the others.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE));
  // Only thread messages for the (HWND)-1 filter; a window filter matches none here.
  EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(uintptr_t(0x1234)), 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(LONG_PTR(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Win32MessageQueue, QuitComesAfterPostedMessagesAndOnlyOnce) {
  drain();
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  // Looking with PM_NOREMOVE does not use up the quit: the GetMessageA that follows still returns
  // it, with the exit code 3 in wParam. Only then is it gone and the next peek finds nothing.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(Win32MessageQueue, FullQueueRefusesFurtherPosts) {
  drain();
  DWORD self = GetCurrentThreadId();
  // Post number 10001 is refused, which leaves accepted at 10000. The limit of 20000 in the loop
  // only matters if posts are never refused, so that it still ends.
  int accepted = 0;
  while (PostThreadMessageA(self, WM_USER, 0, 0) && accepted < 20000) ++accepted;
  EXPECT_EQ(accepted, 10000);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
  drain();
  EXPECT_TRUE(PostThreadMessageA(self, WM_USER, 0, 0));
  drain();
}

TEST(Win32MessageWait, ReturnsForAPostedMessage) {
  drain();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD self = GetCurrentThreadId();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostThreadMessageA(self, WM_USER + 9, 0, 0);
  });
  auto start = Clock::now();
  // With one handle, index 0 stands for the event and index 1, the handle count, for a message.
  // The wait leaves the message in the queue, so it is still there for the peek below.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_LT(elapsedMs(start), 4000);
  poster.join();
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 9u);
  CloseHandle(event);
}

TEST(Win32MessageWait, ManyPostersLoseNoMessageAndNoWakeUp) {
  drain();
  DWORD self = GetCurrentThreadId();
  // All posters together send 4 * 300 = 1200 messages, well under the 10000 a queue takes. The
  // retry loop covers a refused post anyway.
  constexpr int kPosters = 4, kEach = 300;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([self] {
      for (int i = 0; i < kEach; ++i) {
        while (!PostThreadMessageA(self, WM_USER, 0, 0)) std::this_thread::yield();
      }
    });
  }
  int received = 0;
  // Each round empties the queue before it waits, since a wait answers to new messages and one
  // wake-up may stand for many posts. The second check of the count keeps the thread from waiting
  // after message 1200, when nobody posts any more.
  while (received < kPosters * kEach) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ++received;
    if (received < kPosters * kEach) {
      // A lost wake-up would stall here until the time-out.
      ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0) << received;
    }
  }
  for (auto &t : posters) t.join();
  EXPECT_EQ(received, kPosters * kEach);
}

TEST(Win32MessageWait, ReturnsForTheHandleAndTimesOut) {
  drain();
  // Auto-reset, so the first successful wait takes the signal away. That is why the second wait on
  // the same event runs into its 40 ms time-out.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  setter.join();
  auto start = Clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 40, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(elapsedMs(start), 40);
  HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0xBAD0));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(event);
}

TEST(Win32MessageWait, MessageAlreadySeenDoesNotWakeButNewOneDoes) {
  drain();
  DWORD self = GetCurrentThreadId();
  PostThreadMessageA(self, WM_USER + 1, 0, 0);
  MSG msg;
  // Looked at but left in the queue: no longer new.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  // Unless the caller asks for any input that is available.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  // A message of a kind outside the wake mask does not wake either.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_TIMER, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
  drain();
}

TEST(Win32MessageWait, CallsSentToTheThreadRunWhileItWaits) {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> result{0};
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  QueueThread waiter([&] { result = MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_POSTMESSAGE); });
  ASSERT_TRUE(win32::callOnThread(waiter.id(), [&] {
    ran = true;
    // ran is already true before this call, so seeing ran does not mean that the event is no
    // longer in use. WAIT_OBJECT_0 is 0, like the start value of result, so in the passing case
    // the second loop below holds back CloseHandle until the waiter's queue has ended.
    SetEvent(event);
  }));
  // The destructor joins; the call ran on the waiting thread and the wait ended on the event.
  while (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (result == 0 && win32::hasMessageQueue(waiter.id())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(Win32MessageWait, WakeThreadEndsTheWaitOnce) {
  std::atomic<DWORD> first{0}, second{0};
  std::atomic<bool> woken{false};
  QueueThread waiter([&] {
    // No handles and no posted messages here, so wakeThread is what ends this wait early. It is
    // reported like a message, as WAIT_OBJECT_0 plus a handle count of 0.
    first = MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT);
    woken = true;
    second = MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
  });
  // A wake that comes before the thread waits is kept for its wait.
  win32::wakeThread(waiter.id());
  while (!woken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (second == 0 && win32::hasMessageQueue(waiter.id())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(first, WAIT_OBJECT_0);
  EXPECT_EQ(second, WAIT_TIMEOUT); // the wake was used up
}

TEST(Win32Timer, ThreadTimerPostsWmTimerAndRepeats) {
  drain();
  UINT_PTR id = SetTimer(nullptr, 0, 30, nullptr);
  ASSERT_NE(id, 0u);
  auto start = Clock::now();
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  // The bound sits 5 ms below the 30 ms period, so a slightly early tick passes but an immediate
  // one does not. The second tick is checked the same way: 2 * 30 - 5 = 55.
  EXPECT_GE(elapsedMs(start), 25);
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE); // repeats
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_GE(elapsedMs(start), 55);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_ALLINPUT), WAIT_TIMEOUT);
}

TEST(Win32Timer, PostedMessagesComeBeforeADueTimerAndOnlyOneIsPending) {
  drain();
  UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // several periods pass
  // Posted after the timer fell due and still delivered first: the order goes by kind of message,
  // not by time.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // no backlog of missed periods
  KillTimer(nullptr, id);
}

TEST(Win32Timer, DispatchCallsTheTimerProcAndResetKeepsTheId) {
  drain();
  // TIMERPROC is a plain function pointer, so the lambda cannot capture and has to reach its
  // counters through statics. They keep their values if the test is repeated in one process, hence
  // the reset of calls.
  static std::atomic<int> calls{0};
  static std::atomic<UINT_PTR> calledId{0};
  calls = 0;
  TIMERPROC proc = [](HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, WM_TIMER);
    calledId = id;
    ++calls;
  };
  UINT_PTR id = SetTimer(nullptr, 0, 20, proc);
  EXPECT_EQ(SetTimer(nullptr, id, 15, proc), id); // resets the same timer
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  DispatchMessageA(&msg);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledId, id);
  KillTimer(nullptr, id);
}

TEST(Win32Timer, DueTimerOutsideTheFilterNeitherSpinsNorWakesTwice) {
  drain();
  UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The timer is due but the caller asks for other messages: the wait must sleep.
  DWORD self = GetCurrentThreadId();
  std::thread poster([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostThreadMessageA(self, WM_USER + 4, 0, 0);
  });
  // clock() counts processor time of the process, not elapsed time. A wait that spins until the
  // post at 50 ms would use about 0.05 s, above the 0.03 s allowed.
  clock_t cpuBefore = clock();
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, WM_USER, WM_USER + 10), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 4u);
  poster.join();
  EXPECT_LT(double(clock() - cpuBefore) / CLOCKS_PER_SEC, 0.03); // not spinning for 50 ms
  // The due timer wakes a message wait; once the queue was looked at, it wakes no more
  // until it is taken and falls due again.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER), WAIT_OBJECT_0);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_TIMER), WAIT_TIMEOUT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000, QS_TIMER), WAIT_OBJECT_0);
  KillTimer(nullptr, id);
  drain();
}

TEST(Win32Timer, WaitReturnsWhenATimerFallsDue) {
  drain();
  UINT_PTR id = SetTimer(nullptr, 0, 30, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0);
  EXPECT_GE(elapsedMs(start), 25);
  EXPECT_LT(elapsedMs(start), 4000);
  KillTimer(nullptr, id);
  drain();
}

TEST(Win32WindowHooks, WindowTimersBelongToTheWindowsThread) {
  drain();
  const HWND window = reinterpret_cast<HWND>(uintptr_t(0x7000));
  DWORD self = GetCurrentThreadId();
  win32::WindowHooks hooks;
  // The window handles are made-up numbers, and this hook alone decides which of them exist.
  // Returning 0 means no owner, which makes SetTimer refuse 0x7100 with 0.
  hooks.ownerThread = [&](HWND h) { return h == window ? self : 0u; };
  win32::setWindowHooks(hooks);
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(uintptr_t(0x7100)), 1, 10, nullptr), 0u); // no such window
  EXPECT_EQ(SetTimer(window, 5, 10, nullptr), 5u);
  MSG msg;
  // The window filter lets the window's timer through and nothing else.
  ASSERT_EQ(GetMessageA(&msg, window, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.wParam, 5u);
  // Timers are told apart by window and id together, so id 5 without a window names nothing while
  // the window's timer 5 is alive.
  EXPECT_FALSE(KillTimer(nullptr, 5)); // a thread timer of that id does not exist
  EXPECT_TRUE(KillTimer(window, 5));
  // The hooks hold references to locals of this test, so they are replaced by empty ones before
  // those go out of scope.
  win32::setWindowHooks(win32::WindowHooks{});
}

// The wait looks at the timers, then works out when to wake. A timer that falls due between
// the two still ends the wait: here the look is held up (a filter check of another window's timer
// that takes 50 ms) until the window's timer is due. Without it the wait would sleep for good; a
// timer set from another thread after 3 s ends such a wait and shows it.
TEST(Win32WindowHooks, ATimerFallingDueWhileTheWaitLooksStillEndsTheWait) {
  drain();
  const HWND window = reinterpret_cast<HWND>(uintptr_t(0x7000));
  const HWND other = reinterpret_cast<HWND>(uintptr_t(0x7001));
  DWORD self = GetCurrentThreadId();
  std::atomic<int> checks{0};
  win32::WindowHooks hooks;
  hooks.ownerThread = [&](HWND h) { return h == window || h == other ? self : 0u; };
  hooks.matchesFilter = [&](HWND filter, HWND msgHwnd) {
    // The second check of the other window's timer sleeps for 50 ms, longer than the 25 ms period
    // of timer 2, so that timer falls due in the middle of the look.
    if (msgHwnd == other && ++checks == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return msgHwnd == filter;
  };
  win32::setWindowHooks(hooks);
  ASSERT_EQ(SetTimer(other, 1, 10, nullptr), 1u); // due from here on, never asked for
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(SetTimer(window, 2, 25, nullptr), 2u);
  auto start = Clock::now();
  std::atomic<bool> done{false};
  // After 300 * 10 ms = 3 s this sets timer 9 on the same window, which turns an endless wait into
  // a wrong wParam of 9. Setting done lets the loop end within about one 10 ms step.
  std::thread rescue([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) SetTimer(window, 9, 0, nullptr);
  });
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, window, 0, 0), TRUE);
  done = true;
  rescue.join();
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 2u) << "the wait slept past the timer";
  EXPECT_LT(elapsedMs(start), 2500);
  EXPECT_GE(checks.load(), 2);
  KillTimer(window, 2);
  KillTimer(window, 9);
  KillTimer(other, 1);
  win32::setWindowHooks(win32::WindowHooks{});
  drain();
}

TEST(Win32WindowHooks, GeneratedMessagesComeAfterPostedAndBeforeTimers) {
  drain();
  const HWND window = reinterpret_cast<HWND>(uintptr_t(0x8000));
  constexpr UINT kPaint = 0x000F;
  std::atomic<bool> invalid{false};
  win32::WindowHooks hooks;
  // min and max both 0 mean no range, so kPaint passes; otherwise it has to lie inside. Only a
  // removing call clears invalid, so a mere look leaves the message to be generated again.
  hooks.generate = [&](HWND, UINT min, UINT max, bool remove, MSG *out) {
    if (!invalid || ((min || max) && (kPaint < min || kPaint > max))) return false;
    if (remove) invalid = false;
    *out = MSG{window, kPaint, 0, 0, GetTickCount(), {0, 0}};
    return true;
  };
  win32::setWindowHooks(hooks);

  UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
  // Long enough for the 10 ms timer to fall due. With invalid set and a message posted, all three
  // kinds are ready before the first peek, and the order found comes from priority alone.
  Sleep(20);
  invalid = true;
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  MSG msg;
  std::vector<UINT> order;
  for (int i = 0; i < 3 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) order.push_back(msg.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, kPaint, WM_TIMER}));
  KillTimer(nullptr, timer);

  // Something to generate that appears while the thread waits: the window layer wakes it.
  DWORD self = GetCurrentThreadId();
  std::thread invalidator([&] {
    Sleep(30);
    // Set before the wake-up: the other way round, the woken thread could look, find nothing to
    // generate and sleep again.
    invalid = true;
    win32::wakeThread(self);
  });
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kPaint);
  EXPECT_EQ(msg.hwnd, window);
  invalidator.join();
  win32::setWindowHooks(win32::WindowHooks{});
  drain();
}

TEST(Win32WindowHooks, WindowMessagesGoToTheOwnerThreadAndDispatcher) {
  const HWND window = reinterpret_cast<HWND>(uintptr_t(0x5000));
  // The owner's id exists only once ui has been built, after the hooks are installed. The hook
  // reads owner at each call, and until it is set the window counts as unknown.
  std::atomic<DWORD> owner{0};
  std::vector<UINT> dispatched;
  win32::WindowHooks hooks;
  hooks.ownerThread = [&](HWND h) { return h == window ? owner.load() : 0u; };
  hooks.dispatch = [&](const MSG &m) -> LRESULT {
    dispatched.push_back(m.message);
    return 42;
  };
  win32::setWindowHooks(hooks);

  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x6000))));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x6000)), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

  LRESULT result = 0;
  QueueThread ui([&] {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      result = DispatchMessageA(&msg);
    }
  });
  owner = ui.id();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0));
  // The quit runs on the ui thread, perhaps before WM_SYSCOMMAND is fetched. Since WM_QUIT comes
  // after posted messages, the loop still dispatches that one message first.
  win32::callOnThread(ui.id(), [] { PostQuitMessage(0); });
  while (win32::hasMessageQueue(ui.id())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched.empty() ? 0u : dispatched[0], WM_SYSCOMMAND);
  EXPECT_EQ(result, 42);
  win32::setWindowHooks(win32::WindowHooks{});
}

} // namespace
