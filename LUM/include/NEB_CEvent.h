// An event (manual or automatic reset) with a wait that keeps the calling thread's
// window messages flowing.
#pragma once

#include <windows.h>

class NEB_CEvent {
public:
  NEB_CEvent();
  virtual ~NEB_CEvent();
  NEB_CEvent(const NEB_CEvent &) = delete;
  NEB_CEvent &operator=(const NEB_CEvent &) = delete;

  // 0, or 522 when the event cannot be created.
  int initialize(bool manualReset, bool initiallySet, const TCHAR *name);
  int set();   // 0 or 523
  int reset(); // 0 or 524
  // 0 when signalled, 521 on time-out, 525 on any other outcome.
  int wait(DWORD milliseconds);
  int waitAndProcessMsgs(DWORD milliseconds);

private:
  HANDLE m_hEvent = NULL;
};
