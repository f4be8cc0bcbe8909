// Calls a listener after a delay, once or once per interval, on a thread of its own,
// until it is stopped.
#pragma once

#include "LUM_CThreadMessageQueue.h"
#include "LUM_CTimerListener.h"

class LUM_CTimer : public LUM_CThreadMessageQueue {
public:
  LUM_CTimer();
  virtual ~LUM_CTimer();

  virtual void onTimeSlice();
  virtual void onAbortedTimeSlice();

  // Only while no timer thread runs.
  int startTimer(DWORD milliseconds, LUM_CTimerListener *listener, void *userData, bool repeat);
  // Waits for the timer thread to end; never from the timer's own thread.
  int stopTimer();

private:
  LUM_CTimerListener *m_pListener;
  DWORD m_interval;
  void *m_pUserData;
  bool m_bRepeat;
};
