// A probe's thread: the base library's thread with a run gate. Each pass of the thread takes
// the gate, runs one time slice and lets the gate go; the controlling thread pauses the
// probe by taking the gate itself (which waits for the slice in progress) and resumes it by
// letting it go. A probe is made paused.
//
// The thread is started by launch(), which the most derived constructor calls last: a
// thread started in a base constructor would run the virtual calls of a half-built object.
#pragma once

#include <condition_variable>
#include <mutex>

#include "LUM_CThread.h"
#include "NEB_CEvent.h"
#include "NEB_CWakeEvent.h"

class NEB_CProbeThread : public LUM_CThread {
public:
  ~NEB_CProbeThread() override;

  // Takes the gate, waiting without limit for the time slice in progress to end.
  void pause();
  // Lets the gate go, so that the thread runs its next slice.
  void resume();

protected:
  NEB_CProbeThread();

  void launch();
  bool launched() const { return m_bLaunched; }

  void onTimeSlice() final;
  void onAbortedTimeSlice() override;
  // One slice of the probe's own work, run while the thread holds the gate.
  virtual void onProbeTimeSlice() = 0;
  // Runs on the probe thread after its last slice (its sockets are closed here).
  virtual void onProbeEnded() {}

  // Wakes the probe thread out of any wait, and clears that again.
  void wake() { m_wake.set(); }
  void clearWake() { m_wake.clear(); }
  const NEB_CWakeEvent &wakeEvent() const { return m_wake; }
  // Asks the thread to end after its slice in progress, without waiting for it: probes that
  // end together are each asked first and then waited for, so none waits out the others'
  // ends. endThread still waits.
  void askThreadToEnd() {
    abortThread();
    wake();
  }
  // Ends the thread: sets the abort flag, wakes the thread, lets it through the gate when
  // the controller holds it, and waits for its end. Called once by the most derived
  // destructor (later calls do nothing).
  void endThread(bool gateHeldByController);

private:
  void takeGate(bool controller);
  void releaseGate();

  std::mutex m_gateLock;
  std::condition_variable m_gateFree;
  bool m_bGateTaken;
  int m_pausersWaiting; // a waiting pause goes before the thread's next take
  NEB_CWakeEvent m_wake;
  NEB_CEvent m_threadEnded;
  bool m_bLaunched;
  bool m_bEnded;
};
