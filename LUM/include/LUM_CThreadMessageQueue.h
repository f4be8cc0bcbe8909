// A thread with a bounded first-in-first-out queue of messages and one optional timer
// message. A queued message belongs to the queue until qGetMsg hands it to the receiver,
// which deletes it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "LUM_CObject.h"
#include "LUM_CThread.h"
#include "win32_types.h"

class LUM_CMessage;

class LUM_CThreadMessageQueue : public LUM_CThread, public LUM_CObject {
public:
  LUM_CThreadMessageQueue();
  explicit LUM_CThreadMessageQueue(int capacity);
  virtual ~LUM_CThreadMessageQueue();

  // Blocks without limit while the queue is full.
  int qAddMsg(LUM_CMessage *message);
  // As qAddMsg, but a receiver asleep on the queue is not woken: the caller wakes it with
  // wakeReceiver later (at the end of a batch of messages), or adds with qAddMsg meanwhile.
  // A receiver that is spinning takes the message at once all the same; one asleep on a
  // full queue is woken before the caller waits for room.
  int qAddMsgQuietly(LUM_CMessage *message);
  void wakeReceiver();
  // The oldest message, or the timer message once it is due; null after the time
  // (INFINITE waits without limit).
  int qGetMsg(LUM_CMessage *&message, DWORD milliseconds);
  bool qEmpty();
  bool qFull();
  // The messages waiting (the timer message aside).
  int qCount();
  // Called by the queue's own thread only.
  void setTimer(DWORD milliseconds, LUM_CMessage *message);

protected:
  // Deletes every queued message without blocking.
  void qDeleteAll();
  // A receiver that expects its next message within moments looks for it this long
  // before it sleeps: waking a sleeping thread costs more than the wait itself.
  void setReceiveSpin(std::chrono::microseconds spin) { m_receiveSpin = spin; }

private:
  // A counting semaphore that makes a system call only when a thread has to wait or has
  // to be woken: a queue passes every message through three of them, and most of those
  // operations meet neither a waiter nor an empty count.
  class Semaphore {
  public:
    explicit Semaphore(int count) : m_count(count), m_waiters(0) {}
    // Looks for a count for up to spin before it sleeps.
    void acquire(std::chrono::microseconds spin = std::chrono::microseconds(0));
    bool tryAcquire();
    bool tryAcquireFor(std::chrono::milliseconds wait, std::chrono::microseconds spin);
    void release();
    // A count for a thread that looks (a spinning one), without waking a sleeping one.
    void releaseQuietly() { ++m_count; }
    void wakeWaiters();

  private:
    bool spinFor(std::chrono::microseconds spin);

    std::atomic<int> m_count;
    std::atomic<int> m_waiters;
    std::mutex m_mutex;
    std::condition_variable m_available;
  };

  void createQueue(int capacity);
  // Puts the message into a place already taken from m_freeSem.
  void addToRing(LUM_CMessage *message);
  LUM_CMessage *takeTimerMessage();

  Semaphore m_freeSem;
  Semaphore m_lockSem;
  Semaphore m_filledSem;
  int m_capacity;
  LUM_CMessage **m_ring;
  int m_addIndex;
  int m_removeIndex;
  int m_count;
  bool m_bTimerArmed;
  // A monotonic clock, so that a change of the wall clock neither fires nor delays it.
  std::chrono::steady_clock::time_point m_timerDue;
  LUM_CMessage *m_pTimerMsg;
  std::chrono::microseconds m_receiveSpin;
};
