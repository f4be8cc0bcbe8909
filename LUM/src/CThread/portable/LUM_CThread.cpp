#include "LUM_CThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// What the running thread and its object share. The thread holds its own reference, so
// it may finish after the object has let go of it.
struct LUM_CThread::RunState {
  std::mutex lock;
  std::condition_variable endedSignal;
  bool ended = false;
};

namespace {
std::atomic<long long> s_handOffDelayUs(0);
} // namespace

void LUM_CThread::setHandOffDelay(std::chrono::microseconds delay) { s_handOffDelayUs = delay.count(); }

void LUM_CThread::delayHandOff() {
  long long delay = s_handOffDelayUs.load(std::memory_order_relaxed);
  if (delay > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
}

namespace {
// A yield longer than this lost the processor to another thread.
const std::chrono::microseconds kLateYield(50);
// How long spinning waits sleep at once after a late yield: long against a time slice, so
// that a busy processor costs one lost slice in that time, short enough to spin again soon
// once the processors are free.
const std::chrono::milliseconds kNoSpinAfterLateYield(200);
// Steady clock ticks before which spinning waits sleep at once.
std::atomic<long long> s_noSpinUntil(0);

long long ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
} // namespace

namespace {
struct TDeferredWake {
  LUM_CThread::DeferredWake wake;
  void *owner;
  unsigned long long id;
};
// The open batches of the calling thread and the wake-ups they put off.
struct TWakeBatch {
  int depth = 0;
  std::vector<TDeferredWake> wakes;
  // The work put off until the thread has let go of its socket, and its open scopes.
  int workDepth = 0;
  std::vector<TDeferredWake> work;
};
thread_local TWakeBatch t_wakeBatch;

void addOnce(std::vector<TDeferredWake> &list, const TDeferredWake &entry) {
  for (const TDeferredWake &deferred : list)
    if (deferred.wake == entry.wake && deferred.owner == entry.owner && deferred.id == entry.id)
      return;
  list.push_back(entry);
}
} // namespace

LUM_CThread::HandOffBatch::HandOffBatch() { ++t_wakeBatch.depth; }

LUM_CThread::HandOffBatch::~HandOffBatch() {
  if (--t_wakeBatch.depth == 0)
    wakeDeferred();
}

bool LUM_CThread::deferWake(DeferredWake wake, void *owner, unsigned long long id) {
  if (t_wakeBatch.depth == 0)
    return false;
  addOnce(t_wakeBatch.wakes, {wake, owner, id});
  return true;
}

LUM_CThread::WorkAfterTurn::WorkAfterTurn() { ++t_wakeBatch.workDepth; }

LUM_CThread::WorkAfterTurn::~WorkAfterTurn() {
  if (--t_wakeBatch.workDepth > 0)
    return;
  // Work may hand over more work (and wake-ups): each is done before the scope ends.
  while (!t_wakeBatch.work.empty()) {
    std::vector<TDeferredWake> work;
    work.swap(t_wakeBatch.work);
    for (const TDeferredWake &deferred : work) {
      deferred.wake(deferred.owner, deferred.id);
      wakeDeferred();
    }
  }
}

bool LUM_CThread::deferWork(DeferredWake work, void *owner, unsigned long long id) {
  if (t_wakeBatch.workDepth == 0)
    return false;
  addOnce(t_wakeBatch.work, {work, owner, id});
  return true;
}

bool LUM_CThread::hasDeferredWork() { return !t_wakeBatch.work.empty(); }

bool LUM_CThread::hasDeferredWakes() { return !t_wakeBatch.wakes.empty(); }

void LUM_CThread::wakeDeferred() {
  // A wake-up may hand over more (and put that off): the list is taken before it runs.
  std::vector<TDeferredWake> wakes;
  while (!t_wakeBatch.wakes.empty()) {
    wakes.swap(t_wakeBatch.wakes);
    for (const TDeferredWake &deferred : wakes)
      deferred.wake(deferred.owner, deferred.id);
    wakes.clear();
  }
  t_wakeBatch.wakes.swap(wakes); // keeps the room for the next batch
}

bool LUM_CThread::isSpinningWorthwhile() { return ticksNow() >= s_noSpinUntil.load(std::memory_order_relaxed); }

bool LUM_CThread::yieldWhileSpinning() {
  auto before = std::chrono::steady_clock::now();
  std::this_thread::yield();
  auto after = std::chrono::steady_clock::now();
  if (after - before < kLateYield)
    return true;
  s_noSpinUntil.store((after + kNoSpinAfterLateYield).time_since_epoch().count(), std::memory_order_relaxed);
  return false;
}

LUM_CThread::LUM_CThread() : m_bAborted(false) {}

LUM_CThread::~LUM_CThread() { releaseThread(); }

void LUM_CThread::onStartedTimeSlice() {}

void LUM_CThread::releaseThread() {
  if (!m_thread.joinable())
    return;
  bool ended = false;
  if (m_pRun) {
    std::lock_guard<std::mutex> guard(m_pRun->lock);
    ended = m_pRun->ended;
  }
  if (ended && m_thread.get_id() != std::this_thread::get_id())
    m_thread.join();
  else
    m_thread.detach();
}

int LUM_CThread::start() {
  m_bAborted = false;
  releaseThread();
  auto run = std::make_shared<RunState>();
  try {
    m_thread = std::thread([this, run] {
      manageTimeSlice();
      std::lock_guard<std::mutex> guard(run->lock);
      run->ended = true;
      run->endedSignal.notify_all();
    });
  } catch (const std::system_error &) {
    m_pRun.reset();
    return 1;
  }
  m_pRun = run;
  return 0;
}

void LUM_CThread::manageTimeSlice() {
  onStartedTimeSlice();
  while (!aborted())
    onTimeSlice();
  onAbortedTimeSlice();
}

void LUM_CThread::abortThread() { m_bAborted = true; }

bool LUM_CThread::aborted() const { return m_bAborted; }

void LUM_CThread::kill() {
  if (!m_thread.joinable())
    return;
  m_bAborted = true;
  m_thread.detach();
  m_pRun.reset();
}

bool LUM_CThread::waitForExit(DWORD milliseconds) {
  std::shared_ptr<RunState> run = m_pRun;
  if (!run)
    return true;
  std::unique_lock<std::mutex> guard(run->lock);
  if (milliseconds == INFINITE)
    run->endedSignal.wait(guard, [&] { return run->ended; });
  else
    run->endedSignal.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return run->ended; });
  return run->ended;
}
