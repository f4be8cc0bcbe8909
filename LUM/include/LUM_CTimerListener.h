// Receiver of LUM_CTimer expiries, called on the timer's thread.
#pragma once

class LUM_CTimer;

class LUM_CTimerListener {
public:
  virtual ~LUM_CTimerListener() = default;
  virtual void onTimerExpired(LUM_CTimer *timer, void *userData) = 0;
};
