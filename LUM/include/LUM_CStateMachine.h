// A queue thread that runs a sequence of states: the current state gets the queued
// messages one at a time, may work in the background while none waits, and names its
// successor with setNextState.
#pragma once

#include "LUM_CThreadMessageQueue.h"

class LUM_CState;

class LUM_CStateMachine : public LUM_CThreadMessageQueue {
public:
  LUM_CStateMachine();
  // With a queue of that many places (10 by default).
  explicit LUM_CStateMachine(int capacity);
  virtual ~LUM_CStateMachine();

  virtual void onTimeSlice();
  virtual void onAbortedTimeSlice() = 0;

  // Takes ownership; the state is entered at the machine's next step.
  void setNextState(LUM_CState *state);

protected:
  // Around the machine's sleep until its next message, on its own thread: a machine that
  // lets another thread run it meanwhile (see the three below) lets go of it here.
  virtual void onWaitStarts() {}
  virtual void onWaitEnded() {}
  // For a thread that runs the machine while its own thread sleeps, and that the own
  // thread waits for as it wakes: the message goes to the current state now (the caller
  // keeps it), and the steps that need no message are taken here.
  void processNow(LUM_CMessage *message);
  LUM_CState *getCurrentState() const { return m_pCurrentState; }
  LUM_CState *getNextState() const { return m_pNextState; }
  // Leaves the current state and enters the next one (none when the machine was aborted).
  void enterNextState();

private:
  LUM_CState *m_pCurrentState;
  LUM_CState *m_pNextState;
};
