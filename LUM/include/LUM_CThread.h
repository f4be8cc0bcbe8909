// Base of every worker thread. The body is three steps run on the new thread:
// onStartedTimeSlice once, onTimeSlice until the stop flag is set, onAbortedTimeSlice once.
// Stopping is cooperative; the object must outlive its thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "win32_types.h"

class LUM_CThread {
public:
  LUM_CThread();
  LUM_CThread(const LUM_CThread &) = delete;
  LUM_CThread &operator=(const LUM_CThread &) = delete;
  // Lets go of the thread; it neither stops nor waits for it.
  virtual ~LUM_CThread();

  virtual void onStartedTimeSlice();
  virtual void onTimeSlice() = 0;
  virtual void onAbortedTimeSlice() = 0;

  // 0, or 1 when the thread cannot be created.
  int start();
  void manageTimeSlice();
  void abortThread();
  bool aborted() const;
  // Linux cannot end another thread safely: this sets the stop flag and lets go of the
  // thread, which ends at its next check of the flag.
  void kill();
  // true when the thread has ended (or was never started) within the time;
  // INFINITE (or -1) waits without limit.
  bool waitForExit(DWORD milliseconds);

  // For tests and benchmarks: every hand-off of work to a waiting thread (a message taken
  // from a queue, data a socket thread was woken for) is this much later, as on a
  // processor that is busy elsewhere. Zero (the default) costs one atomic load.
  static void setHandOffDelay(std::chrono::microseconds delay);
  // Called by the receiving thread at each hand-off.
  static void delayHandOff();

  // A spinning wait (look, yield, look again) pays while the process has processors to
  // itself: the awaited message usually comes before a sleeping thread could be woken. On
  // a busy processor every yield hands the rest of the time slice to another process, and
  // the waiting thread comes back long after its message: there, sleeping until woken is
  // far quicker. A yield that comes back late says so; spinning waits of the whole process
  // then sleep at once for a while.
  static bool isSpinningWorthwhile();
  // One yield of a spinning wait; false when it came back late and the wait should sleep.
  static bool yieldWhileSpinning();

  // While a thread hands a batch of work to others (the messages of one read from a
  // socket, say), it may put off waking them until the batch is done: a receiver is then
  // woken once for the batch instead of once for every message. Wake-ups are put off only
  // while a batch is open on the calling thread; its end runs them, and so must
  // wakeDeferred before the thread waits for anything (a receiver not yet woken cannot make
  // progress). Batches may nest; the outermost one's end runs the wake-ups.
  class HandOffBatch {
  public:
    HandOffBatch();
    ~HandOffBatch();
    HandOffBatch(const HandOffBatch &) = delete;
    HandOffBatch &operator=(const HandOffBatch &) = delete;
  };
  // A wake-up put off: called with the owner and id given to deferWake.
  typedef void (*DeferredWake)(void *owner, unsigned long long id);
  // Puts the wake-up off until the batch's end (once for the same owner and id); false when
  // no batch is open on this thread, and the caller wakes at once.
  static bool deferWake(DeferredWake wake, void *owner, unsigned long long id);
  // Runs the wake-ups put off so far on this thread.
  static void wakeDeferred();
  static bool hasDeferredWakes();

  // Work handed to the thread that serves a socket, to be done once it has let go of the
  // socket: work that may block (a write to a slow peer) must not keep the socket from
  // being read meanwhile. Put off only while the calling thread has a scope open; its end
  // runs the work (in the order given, once for the same work, owner and id).
  class WorkAfterTurn {
  public:
    WorkAfterTurn();
    ~WorkAfterTurn();
    WorkAfterTurn(const WorkAfterTurn &) = delete;
    WorkAfterTurn &operator=(const WorkAfterTurn &) = delete;
  };
  // False when no scope is open on this thread: the caller does the work another way.
  static bool deferWork(DeferredWake work, void *owner, unsigned long long id);
  static bool hasDeferredWork();

private:
  struct RunState;
  void releaseThread();

  std::atomic<bool> m_bAborted;
  std::thread m_thread;
  std::shared_ptr<RunState> m_pRun; // shared with the running thread
};
