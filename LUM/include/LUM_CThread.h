// Base of every worker thread. The body is three steps run on the new thread:
// onStartedTimeSlice once, onTimeSlice until the stop flag is set, onAbortedTimeSlice once.
// Stopping is cooperative; the object must outlive its thread.
#pragma once

#include <atomic>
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

private:
  struct RunState;
  void releaseThread();

  std::atomic<bool> m_bAborted;
  std::thread m_thread;
  std::shared_ptr<RunState> m_pRun; // shared with the running thread
};
