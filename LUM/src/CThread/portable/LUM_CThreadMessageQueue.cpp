/*
 * Passes messages between threads through a ring of fixed size. m_freeSem counts the free slots,
 * m_filledSem the messages ready to take, and m_lockSem, with its single count, serves as the lock
 * on the ring. A sender takes a free slot, stores the message and raises the filled count; a
 * receiver goes the other way round. The receiver's wait also covers one timer message, which is
 * kept outside the ring. Messages still held at destruction are deleted, so the queue owns what it
 * is given until a receiver takes it.
 */
#include "LUM_CThreadMessageQueue.h"

#include <thread>

#include "LUM_CError.h"
#include "LUM_CMessage.h"
#include "LUM_CString.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CThread/portable/LUM_CThreadMessageQueue");
const TCHAR *const kClass = _T("LUM_CThreadMessageQueue");
const unsigned kQueueTraceMask = 0x10;

bool queueTraceOn() {
  return LUM_CError::m_pcErrorHandlerGlb &&
         (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & kQueueTraceMask);
}

// The direction is 0 on entry, 1 on return and 2 for a detail in between.
void traceQueue(int direction, int line, const TCHAR *method, const TCHAR *text) {
  if (queueTraceOn())
    LUM_CError::m_pcErrorHandlerGlb->trace(kQueueTraceMask, direction, kFile, line, kClass, method, text);
}

} // namespace

// A waiter counts itself before it looks at the count and a releaser raises the count
// before it looks for waiters, so one of the two always sees the other.
bool LUM_CThreadMessageQueue::Semaphore::tryAcquire() {
  int count = m_count.load();
  while (count > 0) {
    // A failed exchange loads the present value into count, so the loop tries again with it and
    // gives up at zero; the count never goes below zero.
    if (m_count.compare_exchange_weak(count, count - 1))
      return true;
  }
  return false;
}

// Yields between looks, so that a thread that shares the processor goes on meanwhile; on a
// busy processor it sleeps at once (see LUM_CThread::isSpinningWorthwhile).
bool LUM_CThreadMessageQueue::Semaphore::spinFor(std::chrono::microseconds spin) {
  if (spin.count() <= 0 || !LUM_CThread::isSpinningWorthwhile())
    return false;
  auto end = std::chrono::steady_clock::now() + spin;
  do {
    // The plain look comes first, so that waiting threads don't keep writing to the shared count.
    if (m_count.load(std::memory_order_relaxed) > 0 && tryAcquire())
      return true;
    // A late yield ends the spinning, but a count may have arrived during it, so there is one last
    // try.
    if (!LUM_CThread::yieldWhileSpinning())
      return tryAcquire();
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

void LUM_CThreadMessageQueue::Semaphore::acquire(std::chrono::microseconds spin) {
  if (tryAcquire() || spinFor(spin))
    return;
  std::unique_lock<std::mutex> guard(m_mutex);
  ++m_waiters;
  // The condition takes the count itself, so when the wait returns it is already held. A thread
  // woken after another has taken the count sleeps on.
  m_available.wait(guard, [this] { return tryAcquire(); });
  --m_waiters;
}

bool LUM_CThreadMessageQueue::Semaphore::tryAcquireFor(std::chrono::milliseconds wait,
                                                       std::chrono::microseconds spin) {
  if (tryAcquire())
    return true;
  // A wait of zero only polls.
  if (wait.count() <= 0)
    return false;
  // Spinning is used only when shorter than the wait: with a wait of 1 ms and a spin of 2000 us it
  // becomes 0 and is left out. Its time is not taken off the sleep below.
  if (spinFor(spin < wait ? spin : std::chrono::microseconds(0)))
    return true;
  std::unique_lock<std::mutex> guard(m_mutex);
  ++m_waiters;
  bool got = m_available.wait_for(guard, wait, [this] { return tryAcquire(); });
  --m_waiters;
  return got;
}

void LUM_CThreadMessageQueue::Semaphore::release() {
  ++m_count;
  // Read after the count is raised; with nobody asleep the mutex is not touched.
  if (m_waiters.load() > 0) {
    // Under the mutex, so that a waiter between its last look and its sleep hears it.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_available.notify_one();
  }
}

// After counts released quietly: every sleeper looks again (one per count would do, but
// how many came is not known here; a sleeper that finds none sleeps again).
void LUM_CThreadMessageQueue::Semaphore::wakeWaiters() {
  if (m_waiters.load() > 0) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_available.notify_all();
  }
}

LUM_CThreadMessageQueue::LUM_CThreadMessageQueue() : m_freeSem(1), m_lockSem(1), m_filledSem(0) {
  createQueue(1);
}

// The semaphore and the ring must get the same corrected capacity, or more senders would be let in
// than there are slots.
LUM_CThreadMessageQueue::LUM_CThreadMessageQueue(int capacity)
    : m_freeSem(capacity > 0 ? capacity : 1), m_lockSem(1), m_filledSem(0) {
  traceQueue(0, 26, _T("LUM_CThreadMessageQueue"), _T("constructor"));
  createQueue(capacity > 0 ? capacity : 1);
  traceQueue(1, 60, _T("LUM_CThreadMessageQueue"), _T(""));
}

void LUM_CThreadMessageQueue::createQueue(int capacity) {
  m_capacity = capacity;
  m_ring = new LUM_CMessage *[capacity]();
  m_addIndex = 0;
  m_removeIndex = 0;
  m_count = 0;
  m_bTimerArmed = false;
  m_pTimerMsg = nullptr;
  m_receiveSpin = std::chrono::microseconds(0);
}

LUM_CThreadMessageQueue::~LUM_CThreadMessageQueue() {
  // The filled slots may wrap round: with capacity 4, m_removeIndex 3 and m_count 2, these are
  // slots 3 and 0.
  for (int i = 0; i < m_count; ++i)
    delete m_ring[(m_removeIndex + i) % m_capacity];
  delete[] m_ring;
  delete m_pTimerMsg;
}

// The caller must already hold a count of m_freeSem; otherwise this could overwrite a message not
// yet taken.
void LUM_CThreadMessageQueue::addToRing(LUM_CMessage *message) {
  m_lockSem.acquire();
  m_ring[m_addIndex] = message;
  m_addIndex = (m_addIndex + 1) % m_capacity;
  ++m_count;
  m_lockSem.release();
}

// Blocks while the queue is full. The filled count rises only after the message is in the ring, so
// a receiver that gets a count finds a message. From then on the receiver may delete it, so the
// sender must not touch it again.
int LUM_CThreadMessageQueue::qAddMsg(LUM_CMessage *message) {
  traceQueue(0, 163, _T("qAddMsg"), _T(""));
  m_freeSem.acquire();
  addToRing(message);
  m_filledSem.release();
  traceQueue(1, 175, _T("qAddMsg"), _T(""));
  return 0;
}

// Leaves a sleeping receiver asleep; the caller follows up with wakeReceiver, so that several
// messages can cost one wake-up.
int LUM_CThreadMessageQueue::qAddMsgQuietly(LUM_CMessage *message) {
  // A full queue is emptied only by its receiver: woken first, or this would wait for ever.
  if (!m_freeSem.tryAcquire()) {
    m_filledSem.wakeWaiters();
    m_freeSem.acquire();
  }
  addToRing(message);
  m_filledSem.releaseQuietly();
  return 0;
}

void LUM_CThreadMessageQueue::wakeReceiver() { m_filledSem.wakeWaiters(); }

// Disarms the timer, so it fires once, and passes ownership of the message to the caller.
LUM_CMessage *LUM_CThreadMessageQueue::takeTimerMessage() {
  LUM_CMessage *message = m_pTimerMsg;
  m_pTimerMsg = nullptr;
  m_bTimerArmed = false;
  return message;
}

// Returns 0 in every case; a null message tells the caller that the wait ran out.
int LUM_CThreadMessageQueue::qGetMsg(LUM_CMessage *&message, DWORD milliseconds) {
  traceQueue(0, 106, _T("qGetMsg"), _T(""));
  message = nullptr;
  bool timerLimits = false;
  DWORD wait = milliseconds;
  if (m_bTimerArmed) {
    // Rounded up, so the timer never fires early: 0.3 ms left counts as 1 ms. A timer already due
    // goes ahead of messages in the ring.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timerDue - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      message = takeTimerMessage();
      traceQueue(1, 157, _T("qGetMsg"), _T(""));
      return 0;
    }
    // With a limit of 100 ms and 30 ms left, the wait is 30 ms and its end delivers the timer
    // message. If both are equal, the caller's limit wins and the next call delivers it.
    if (milliseconds == INFINITE || left.count() < static_cast<long long>(milliseconds)) {
      wait = static_cast<DWORD>(left.count());
      timerLimits = true;
    }
  }
  bool got = wait == INFINITE ? (m_filledSem.acquire(m_receiveSpin), true)
                              : m_filledSem.tryAcquireFor(std::chrono::milliseconds(wait), m_receiveSpin);
  if (!got) {
    if (timerLimits)
      message = takeTimerMessage();
    traceQueue(1, 134, _T("qGetMsg"), _T("wait timed out"));
    return 0;
  }
  // Done before the lock is taken, so that a delay here doesn't keep senders from the ring.
  delayHandOff();
  m_lockSem.acquire();
  message = m_ring[m_removeIndex];
  m_ring[m_removeIndex] = nullptr;
  // Checked here as well, so that the string is built only when it will be traced.
  if (queueTraceOn())
    traceQueue(2, 147, _T("qGetMsg"), LUM_CString(_T("myRemoveIndex is ")) + m_removeIndex);
  m_removeIndex = (m_removeIndex + 1) % m_capacity;
  --m_count;
  m_lockSem.release();
  // Only now, with the slot emptied, may a waiting sender use it.
  m_freeSem.release();
  traceQueue(1, 157, _T("qGetMsg"), _T(""));
  return 0;
}

bool LUM_CThreadMessageQueue::qEmpty() {
  m_lockSem.acquire();
  bool empty = m_count == 0;
  m_lockSem.release();
  return empty;
}

bool LUM_CThreadMessageQueue::qFull() {
  m_lockSem.acquire();
  bool full = m_count == m_capacity;
  m_lockSem.release();
  return full;
}

// A snapshot that other threads may change at once. A message is counted here shortly before
// m_filledSem lets a receiver take it.
int LUM_CThreadMessageQueue::qCount() {
  m_lockSem.acquire();
  int count = m_count;
  m_lockSem.release();
  return count;
}

// The queue owns the message until it fires or another replaces it; passing the same one again
// only moves its due time. A receiver already asleep is not woken and keeps its old limit.
void LUM_CThreadMessageQueue::setTimer(DWORD milliseconds, LUM_CMessage *message) {
  if (m_pTimerMsg != message)
    delete m_pTimerMsg;
  m_pTimerMsg = message;
  m_timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  m_bTimerArmed = true;
}

// Empties the ring without ever waiting for a message, and frees each slot as qGetMsg does, so
// blocked senders go on. The timer and its message stay as they are.
void LUM_CThreadMessageQueue::qDeleteAll() {
  while (m_filledSem.tryAcquire()) {
    m_lockSem.acquire();
    LUM_CMessage *message = m_ring[m_removeIndex];
    m_ring[m_removeIndex] = nullptr;
    m_removeIndex = (m_removeIndex + 1) % m_capacity;
    --m_count;
    m_lockSem.release();
    m_freeSem.release();
    delete message;
  }
}
