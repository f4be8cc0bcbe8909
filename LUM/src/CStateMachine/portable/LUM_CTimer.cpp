#include "LUM_CTimer.h"

#include "LUM_CMessage.h"

LUM_CTimer::LUM_CTimer()
    : LUM_CThreadMessageQueue(10), m_pListener(nullptr), m_interval(0), m_pUserData(nullptr), m_bRepeat(false) {}

LUM_CTimer::~LUM_CTimer() { stopTimer(); }

int LUM_CTimer::startTimer(DWORD milliseconds, LUM_CTimerListener *listener, void *userData, bool repeat) {
  m_interval = milliseconds;
  m_pListener = listener;
  m_pUserData = userData;
  m_bRepeat = repeat;
  // A stop request left from the last run would end this one at once.
  qDeleteAll();
  return start();
}

int LUM_CTimer::stopTimer() {
  // A timer that never ran, or whose one-shot run is over, has nobody to read a
  // request; queueing one would only fill the queue.
  if (waitForExit(0))
    return 0;
  qAddMsg(new LUM_CMessage());
  waitForExit(INFINITE);
  return 0;
}

void LUM_CTimer::onTimeSlice() {
  LUM_CMessage *message = nullptr;
  qGetMsg(message, m_interval);
  if (message) {
    delete message;
    abortThread();
  } else if (m_pListener) {
    m_pListener->onTimerExpired(this, m_pUserData);
  }
  if (!m_bRepeat)
    abortThread();
}

void LUM_CTimer::onAbortedTimeSlice() {}

