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

private:
  LUM_CState *m_pCurrentState;
  LUM_CState *m_pNextState;
};
