// Per-thread message queues, thread timers and the message waits.
#include "win32_msgqueue.h"
#include "win32_error.h"
#include "win32_internal.h"
#include "win32_system.h"
#include "win32_time.h"
#include "win32_timerclock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

using win32::detail::monotonicMs;
using win32::detail::waitLock;

namespace {

// Counts posts and input alike: with 10000 messages waiting, queueFor refuses the next one. Calls
// queued by callOnThread are not limited.
constexpr size_t kMaxPosted = 10000;
// SetTimer raises shorter intervals to this, so a requested 0 or 5 ms becomes 10.
constexpr UINT kMinTimerMs = 10;

// A timer stays in its thread's list until it is killed or the thread ends. No WM_TIMER is queued
// for it: takeTimerLocked makes the message when somebody looks and the due time has passed.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;   // monotonicMs, or the driven clock's time when driven
  bool announced; // its falling due was reported to message waits
  bool driven;    // a window timer on the window layer's driven clock
};

// A posted message, and whether it is the user's input (keys, pointer) rather than a post.
struct Queued {
  MSG msg;
  bool input;
};

// Everything one thread can receive, guarded by waitLock(). Other threads append and call
// notifyThread under the same lock under which the owner tests its wait condition, so a wakeup
// cannot fall between that test and the sleep.
struct ThreadQueue {
  DWORD threadId = 0;
  std::deque<Queued> posted;
  // Kept in step with `posted`: queueFor adds one for each input message, takePostedLocked
  // subtracts one when it removes such a message.
  size_t inputWaiting = 0; // input among the posted messages
  // Functions other threads want run here. runPendingCalls takes them in order, on the owning
  // thread.
  std::deque<std::function<void()>> calls;
  std::vector<Timer> timers;
  // A flag instead of a queued message, so WM_QUIT comes after whatever is posted, and repeated
  // PostQuitMessage calls before it is taken yield one WM_QUIT with the last code.
  bool quit = false;
  int quitCode = 0;
  // Kinds of input (QS_ bits) that arrived since the owner last looked at the queue.
  DWORD unseen = 0;
  // Set by wakeThread and cleared by the wait that answers it; several wakes before that count as
  // one.
  bool woken = false;
};

std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> &queues() {
  // Allocated and not freed, so threads ending during process exit can still reach the map from
  // ~QueueHolder.
  static auto *map = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
  return *map;
}

// Removes the thread's queue when the thread ends, so that a later thread that gets the
// same id starts with an empty queue.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::lock_guard<std::mutex> lock(waitLock());
    auto it = queues().find(queue->threadId);
    // The pointer is compared as well as the id, so an entry that meanwhile belongs to another
    // queue under the same id is left alone.
    if (it != queues().end() && it->second == queue) queues().erase(it);
  }
};
thread_local QueueHolder t_holder;

// The calling thread's queue, created on first use. Call with the lock held.
ThreadQueue &ownQueueLocked() {
  if (!t_holder.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = GetCurrentThreadId();
    queues()[q->threadId] = q;
    t_holder.queue = q;
  }
  return *t_holder.queue;
}

// Null when the thread has not yet used a queue. For another thread's queue the pointer holds only
// while the lock is held, since that thread may end and erase it.
ThreadQueue *findQueueLocked(DWORD threadId) {
  auto it = queues().find(threadId);
  return it == queues().end() ? nullptr : it->second.get();
}

std::mutex &hooksLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::shared_ptr<const win32::WindowHooks> &hooksSlot() {
  // Starts with an empty set, so hooks() has something to return before a window layer registers.
  // The single hooks in it may be unset, hence the test before each use.
  static auto *h = new std::shared_ptr<const win32::WindowHooks>(std::make_shared<win32::WindowHooks>());
  return *h;
}
// Returns a counted reference: a caller goes on with the set it got even if setWindowHooks
// replaces it meanwhile, and no lock is held while a hook runs.
std::shared_ptr<const win32::WindowHooks> hooks() {
  std::lock_guard<std::mutex> lock(hooksLock());
  return hooksSlot();
}

struct Filter {
  HWND hwnd;
  UINT min;
  UINT max;
  std::shared_ptr<const win32::WindowHooks> hooks;

  bool matches(HWND msgHwnd, UINT message) const {
    // Both bounds 0 means no range. Otherwise the bounds are inclusive: 0x100 to 0x109 lets 0x109
    // through and stops 0x10A.
    if (min != 0 || max != 0) {
      if (message < min || message > max) return false;
    }
    if (hwnd == nullptr) return true;
    // The window value -1 selects messages that belong to no window, while null selects those of
    // every window and of none.
    if (hwnd == reinterpret_cast<HWND>(LONG_PTR(-1))) return msgHwnd == nullptr;
    if (hooks && hooks->matchesFilter) return hooks->matchesFilter(hwnd, msgHwnd);
    return hwnd == msgHwnd;
  }
};

std::function<bool(uint64_t *)> &drivenClock() {
  static auto *f = new std::function<bool(uint64_t *)>;
  return *f;
}

// The two clocks timers run on, read once per look at a queue. Lock held.
struct Clocks {
  uint64_t real = monotonicMs();
  uint64_t driven = 0;
  bool hasDriven = false;
  // The driven clock's function runs with waitLock() held. The mutex is not recursive, so that
  // function must not call back into anything here that takes the lock.
  Clocks() { hasDriven = drivenClock() && drivenClock()(&driven); }
  uint64_t of(const Timer &t) const { return t.driven ? driven : real; }
  bool due(const Timer &t) const { return t.due <= of(t); }
};

// The next real time a timer wakes the waiting thread. A timer already due wakes it only when
// `wakes` says that the wait would take it: the clock may have reached its time after the wait
// last looked, and a wait that ignored it would sleep past it for good. Timers on a driven clock
// wake their thread when that clock moves.
uint64_t nextTimerDue(const ThreadQueue &q, const std::function<bool(const Timer &)> &wakes) {
  uint64_t now = monotonicMs();
  uint64_t next = UINT64_MAX;
  for (const auto &t : q.timers) {
    // Example: at now = 1000, a timer due at 990 that the wait would not take is passed over and
    // one due at 1200 gives 1200. Reporting 990 would end the sleep at once, again and again.
    if (!t.driven && (t.due > now || wakes(t))) next = std::min(next, t.due);
  }
  return next;
}

bool timerDue(const ThreadQueue &q) {
  Clocks clocks;
  return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer &t) { return clocks.due(t); });
}

MSG makeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

// Takes the next posted message the filter lets through, or WM_QUIT once nothing is
// posted. Lock held.
bool takePostedLocked(ThreadQueue &q, const Filter &filter, bool remove, MSG *out) {
  // Any look at the queue counts as having seen it, even one that finds nothing for its filter. A
  // later message wait without MWMO_INPUTAVAILABLE then sleeps until something new arrives.
  q.unseen = 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (filter.matches(it->msg.hwnd, it->msg.message)) {
      *out = it->msg;
      if (remove) {
        if (it->input) --q.inputWaiting;
        q.posted.erase(it);
      }
      return true;
    }
  }
  // WM_QUIT passes whatever the filter says, but it is held back while any message is still
  // posted, even one this filter rejects.
  if (q.quit && q.posted.empty()) {
    *out = makeMsg(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
    // A peek without removal leaves the flag, so the next look reports WM_QUIT again.
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

// Takes a due timer's WM_TIMER. Lock held.
bool takeTimerLocked(ThreadQueue &q, const Filter &filter, bool remove, MSG *out) {
  Clocks clocks;
  // The list is searched in the order the timers were set, and the first one that is due and
  // matches wins.
  for (auto &t : q.timers) {
    if (clocks.due(t) && filter.matches(t.hwnd, WM_TIMER)) {
      *out = makeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
      if (t.driven) out->time = DWORD(clocks.driven);
      if (remove) {
        // Counted from now, not from the missed due time, so late periods merge. A 100 ms timer
        // due at 1000 and taken at 1350 gives one WM_TIMER and is next due at 1450.
        t.due = clocks.of(t) + t.elapse;
        t.announced = false;
      }
      return true;
    }
  }
  return false;
}

// The next message in Windows' order: posted messages (and WM_QUIT), then what the
// window layer generates (painting), then due timers. The window layer's hook runs
// without the lock.
bool takeNext(const Filter &filter, bool remove, MSG *out, bool skipWhenCallsPending) {
  {
    std::lock_guard<std::mutex> lock(waitLock());
    ThreadQueue &q = ownQueueLocked();
    // A call may have arrived since the caller ran the pending ones. GetMessage asks to stop here
    // so that it can serve the call before it takes a message.
    if (skipWhenCallsPending && !q.calls.empty()) return false;
    if (takePostedLocked(q, filter, remove, out)) return true;
  }
  if (filter.hooks && filter.hooks->generate) {
    MSG generated{};
    if (filter.hooks->generate(filter.hwnd, filter.min, filter.max, remove, &generated)) {
      *out = generated;
      return true;
    }
  }
  std::lock_guard<std::mutex> lock(waitLock());
  return takeTimerLocked(ownQueueLocked(), filter, remove, out);
}

// What the queue holds now, as QS_ bits. Lock held.
DWORD contentLocked(const ThreadQueue &q) {
  DWORD bits = 0;
  // Reports what is present, seen or not, whereas `unseen` records arrivals. A message left in the
  // queue stays in these bits after its arrival was noticed.
  if (!q.posted.empty() || q.quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (timerDue(q)) bits |= QS_TIMER;
  if (!q.calls.empty()) bits |= QS_SENDMESSAGE;
  return bits;
}

// Each round runs pending calls, tries takeNext and otherwise sleeps. Whatever ends the sleep, a
// timeout included, leads back to the top, so the wait itself hands over no message. The result is
// -1 for a null msg, 0 for WM_QUIT and 1 for the rest.
BOOL getMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Filter filter{hwnd, filterMin, filterMax, hooks()};
  for (;;) {
    win32::runPendingCalls();
    if (takeNext(filter, true, msg, true)) {
      if (filter.hooks && filter.hooks->retrieved) filter.hooks->retrieved(msg, true);
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // Wait until something for this filter (or a sent call) arrives or a timer is due.
    ThreadQueue *self = nullptr;
    {
      std::lock_guard<std::mutex> lock(waitLock());
      // The pointer is used after the lock is released. That holds because t_holder keeps this
      // thread's queue alive as long as the thread runs.
      self = &ownQueueLocked();
    }
    bool display = filter.hooks && filter.hooks->displayPoll && filter.hooks->displayPoll();
    // This look removes nothing. Going round again lets calls run first and passes the message
    // through the `retrieved` hook.
    if (display && takeNext(filter, false, msg, false)) continue; // the display queued input
    // Without a display that wakes the thread, the sleep is cut into slices so that displayPoll
    // runs again after each.
    win32::detail::waitFor(
        0, nullptr, false, display && !win32::displayWaits() ? win32::kDisplaySliceMs : INFINITE,
        [&] {
          // This condition must agree with what takeNext would take. If it were true for more, the
          // loop would spin; if for less, the thread would sleep on a message it could have had.
          if (!self->calls.empty() || (self->quit && self->posted.empty())) return true;
          if (self->woken) {
            self->woken = false; // the window layer has something to generate
            return true;
          }
          for (const auto &m : self->posted) {
            if (filter.matches(m.msg.hwnd, m.msg.message)) return true;
          }
          Clocks clocks;
          for (const auto &t : self->timers) {
            if (clocks.due(t) && filter.matches(t.hwnd, WM_TIMER)) return true;
          }
          return false;
        },
        [&] { return nextTimerDue(*self, [&](const Timer &t) { return filter.matches(t.hwnd, WM_TIMER); }); });
  }
}

BOOL peekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Calls are served even when no message matches, so a thread that merely peeks still answers
  // callOnThread.
  win32::runPendingCalls();
  Filter filter{hwnd, filterMin, filterMax, hooks()};
  if (filter.hooks && filter.hooks->displayPoll) filter.hooks->displayPoll();
  if (!takeNext(filter, (removeMsg & PM_REMOVE) != 0, msg, false)) return FALSE;
  if (filter.hooks && filter.hooks->retrieved) filter.hooks->retrieved(msg, (removeMsg & PM_REMOVE) != 0);
  return TRUE;
}

LRESULT dispatchMessage(const MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // The callback gets the present tick count, not the time stored in the message, and it runs
    // even for a timer without a window.
    proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto h = hooks();
  return h->dispatch ? h->dispatch(*msg) : 0;
}

BOOL postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    // A null window posts to the calling thread, whose queue comes into being for it.
    win32::ensureMessageQueue();
    return win32::postToThread(GetCurrentThreadId(), makeMsg(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
  }
  auto h = hooks();
  DWORD owner = h->ownerThread ? h->ownerThread(hwnd) : 0;
  if (!owner) {
    if (h->elsewhere) {
      MSG m = makeMsg(hwnd, message, wParam, lParam);
      // A negative answer means the window is not known there either and falls through to the
      // error; 0 is a failed post and a positive value a successful one.
      if (int rc = h->elsewhere(hwnd, &m); rc >= 0) return rc ? TRUE : FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return win32::postToThread(owner, makeMsg(hwnd, message, wParam, lParam)) ? TRUE : FALSE;
}

// Ids for timers without a window, shared by all threads, so two threads do not get the same one
// from it.
std::atomic<UINT_PTR> g_nextTimerId{0x7FFE0001};

} // namespace

// The message has no window, so DispatchMessage drops it unless it is a WM_TIMER with a callback.
// The target must already have a queue, or the post fails.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return win32::postToThread(threadId, makeMsg(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
}
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageA(threadId, message, wParam, lParam);
}
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return getMessage(msg, hwnd, filterMin, filterMax);
}
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return getMessage(msg, hwnd, filterMin, filterMax);
}
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return peekMessage(msg, hwnd, filterMin, filterMax, removeMsg);
}
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return peekMessage(msg, hwnd, filterMin, filterMax, removeMsg);
}

BOOL TranslateMessage(const MSG *msg) {
  if (!msg) return FALSE;
  auto h = hooks();
  return h->translate && h->translate(*msg) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG *msg) { return dispatchMessage(msg); }
LRESULT DispatchMessageW(const MSG *msg) { return dispatchMessage(msg); }

// Nobody is notified, because the queue is the caller's own and the caller is not asleep.
void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue &q = ownQueueLocked();
  q.quit = true;
  q.quitCode = exitCode;
  q.unseen |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  // Waiting for all of no handles is refused.
  if ((flags & MWMO_WAITALL) && count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const bool infinite = milliseconds == INFINITE;
  // Kept finer than a millisecond: a deadline in whole milliseconds would end the wait up to one
  // early whenever the clock crosses a millisecond between here and the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
  const bool anyInput = (flags & MWMO_INPUTAVAILABLE) != 0;
  ThreadQueue *self = nullptr;
  {
    std::lock_guard<std::mutex> lock(waitLock());
    self = &ownQueueLocked();
  }
  auto h = hooks();
  for (;;) {
    DWORD left = INFINITE;
    if (!infinite) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of becoming a poll with 0.
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      left = rest.count() <= 0 ? 0 : DWORD(rest.count());
    }
    bool sliced = false;
    if (h->displayPoll && h->displayPoll()) {
      // a display that wakes the thread ends the wait early instead (answered as a timeout)
      if (win32::displayWaits()) sliced = left != 0;
      else if (left > win32::kDisplaySliceMs) {
        left = win32::kDisplaySliceMs;
        sliced = true;
      }
    }
    bool calls = false;
    DWORD r = win32::detail::waitFor(
        count, handles, (flags & MWMO_WAITALL) != 0, left,
        [&] {
          if (!self->calls.empty()) {
            calls = true;
            return true;
          }
          if (self->woken) {
            self->woken = false;
            return true;
          }
          Clocks clocks;
          for (auto &t : self->timers) {
            // Each falling due is reported once. A program that ignores the timer would otherwise
            // return from every wait at once; taking the timer or setting it again clears the
            // mark.
            if (clocks.due(t) && !t.announced) {
              t.announced = true;
              self->unseen |= QS_TIMER;
            }
          }
          DWORD bits = anyInput ? (self->unseen | contentLocked(*self)) : self->unseen;
          return (bits & wakeMask) != 0;
        },
        [&] { return nextTimerDue(*self, [](const Timer &t) { return !t.announced; }); });
    if (r == WAIT_TIMEOUT && sliced) continue;
    if (r != WAIT_OBJECT_0 + count || !calls) return r;
    // Calls sent to this thread are served here, as a sent message would be.
    win32::runPendingCalls();
    // When the mask does not ask for sent messages, the calls have been served and the wait goes
    // on with the remaining time.
    if (wakeMask & QS_SENDMESSAGE) return r;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// The high word holds what arrived since the last look, the low word what is there now. Asking
// twice after one post gives the bit in both words first, then in the low word alone. Bits outside
// `flags` keep their unseen mark.
DWORD GetQueueStatus(UINT flags) {
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue &q = ownQueueLocked();
  DWORD now = contentLocked(q) & flags;
  DWORD fresh = q.unseen & flags;
  q.unseen &= ~flags;
  return (fresh << 16) | now;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc) {
  elapse = std::max(elapse, kMinTimerMs);
  elapse = std::min(elapse, UINT(0x7FFFFFFF));
  DWORD owner = GetCurrentThreadId();
  if (hwnd) {
    auto h = hooks();
    // The timer goes to the thread that owns the window, which need not be the caller.
    owner = h->ownerThread ? h->ownerThread(hwnd) : 0;
    if (!owner) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue *q = hwnd ? findQueueLocked(owner) : &ownQueueLocked();
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return 0;
  }
  Clocks clocks;
  const bool driven = hwnd && clocks.hasDriven;
  uint64_t due = (driven ? clocks.driven : clocks.real) + elapse;
  for (auto &t : q->timers) {
    // Setting a window's timer again under the same id restarts it. Without a window, id 0 matches
    // nothing and makes a new timer.
    if (t.hwnd == hwnd && t.id == idEvent && (hwnd || idEvent != 0)) {
      t.elapse = elapse;
      t.proc = timerFunc;
      t.due = due;
      t.driven = driven;
      t.announced = false;
      // A sleeping owner worked out its wake time from the old timers and has to do so again.
      win32::detail::notifyThread(q->threadId);
      return hwnd ? idEvent : t.id;
    }
  }
  UINT_PTR id = hwnd ? idEvent : g_nextTimerId++;
  q->timers.push_back(Timer{hwnd, id, elapse, timerFunc, due, false, driven});
  win32::detail::notifyThread(q->threadId);
  // 0 would mean failure, so a window timer with id 0 answers 1. The stored id stays 0, and
  // WM_TIMER and KillTimer use that.
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
  DWORD owner = GetCurrentThreadId();
  if (hwnd) {
    auto h = hooks();
    owner = h->ownerThread ? h->ownerThread(hwnd) : 0;
    if (!owner) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue *q = findQueueLocked(owner);
  if (q) {
    // A due timer has no message of its own in the queue, so erasing the entry also cancels a
    // WM_TIMER not yet taken.
    for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
      if (it->hwnd == hwnd && it->id == idEvent) {
        q->timers.erase(it);
        return TRUE;
      }
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return postMessage(hwnd, message, wParam, lParam);
}
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return postMessage(hwnd, message, wParam, lParam);
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  auto h = hooks();
  if (h->ownerThread && h->ownerThread(hwnd) != 0) return TRUE;
  // A null message asks about the window without posting. Here 0 counts as no, unlike in
  // postMessage, where it is a failed post.
  return h->elsewhere && h->elsewhere(hwnd, nullptr) > 0 ? TRUE : FALSE;
}

namespace win32 {

// Replaces the whole set; a hook missing from newHooks is unset afterwards.
void setWindowHooks(const WindowHooks &newHooks) {
  auto copy = std::make_shared<const WindowHooks>(newHooks);
  std::lock_guard<std::mutex> lock(hooksLock());
  hooksSlot() = copy;
}

namespace {
bool queueFor(DWORD threadId, const MSG &msg, bool input) {
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue *q = findQueueLocked(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (q->posted.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q->posted.push_back(Queued{msg, input});
  if (input) ++q->inputWaiting;
  q->unseen |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  detail::notifyThread(threadId);
  return true;
}
} // namespace

bool postToThread(DWORD threadId, const MSG &msg) { return queueFor(threadId, msg, false); }

bool postInputToThread(DWORD threadId, const MSG &msg) { return queueFor(threadId, msg, true); }

bool inputWaiting() {
  std::lock_guard<std::mutex> lock(waitLock());
  return ownQueueLocked().inputWaiting > 0;
}

// Returns once the call is queued, not once it has run. Whatever fn refers to must live until the
// target thread serves it; calls still queued when that thread ends are discarded with its queue.
bool callOnThread(DWORD threadId, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue *q = findQueueLocked(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  q->calls.push_back(std::move(fn));
  q->unseen |= QS_SENDMESSAGE;
  detail::notifyThread(threadId);
  return true;
}

void runPendingCalls() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(waitLock());
      ThreadQueue &q = ownQueueLocked();
      if (q.calls.empty()) return;
      fn = std::move(q.calls.front());
      q.calls.pop_front();
    }
    // Run without the lock, since fn may post, set timers or run a message loop itself. Calls it
    // adds for this thread are served before the function returns.
    fn();
  }
}

void ensureMessageQueue() {
  std::lock_guard<std::mutex> lock(waitLock());
  ownQueueLocked();
}

// False for a running thread that has not yet touched its queue.
bool hasMessageQueue(DWORD threadId) {
  std::lock_guard<std::mutex> lock(waitLock());
  return findQueueLocked(threadId) != nullptr;
}

void wakeThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(waitLock());
  ThreadQueue *q = findQueueLocked(threadId);
  if (!q) return;
  q->woken = true;
  detail::notifyThread(threadId);
}

HWND layerActiveWindow() {
  auto h = hooks();
  return h->activeWindow ? h->activeWindow() : nullptr;
}

void setWindowTimerClock(std::function<bool(uint64_t *now)> clock) {
  std::lock_guard<std::mutex> lock(waitLock());
  drivenClock() = std::move(clock);
}

void killWindowTimers(HWND hwnd) {
  // Null would match the timers set without a window, in every thread.
  if (!hwnd) return;
  std::lock_guard<std::mutex> lock(waitLock());
  // All queues are searched, so the caller need not be the window's own thread.
  for (auto &entry : queues()) {
    auto &timers = entry.second->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer &t) { return t.hwnd == hwnd; }),
                 timers.end());
  }
}

} // namespace win32
