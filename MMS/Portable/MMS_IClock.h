// The clock of the membership service's timed work (the presence thread's ticks, the dates
// of the transaction history). The real clock is the system's; tests step one of their own.
#pragma once

#include "LUM_CThreadMessageQueue.h"
#include "LUM_CTime.h"

class MMS_IClock {
public:
  virtual ~MMS_IClock() = default;
  virtual LUM_CTime now() = 0;
  // Waits up to milliseconds of this clock's time for the next queue message (null when
  // none came). May return early: callers look at the time again.
  virtual int waitForMessage(LUM_CThreadMessageQueue &queue, LUM_CMessage *&message, DWORD milliseconds) = 0;

  static MMS_IClock *system();
  // The clock of every service object made afterwards; null puts the system's back.
  static void install(MMS_IClock *clock);
  static MMS_IClock *get();
};
