// Base of the kernel semaphore and mutex wrappers: owns one handle and waits on it.
#pragma once

#include <windows.h>

class LUM_CSem {
public:
  LUM_CSem();
  virtual ~LUM_CSem();
  LUM_CSem(const LUM_CSem &) = delete;
  LUM_CSem &operator=(const LUM_CSem &) = delete;

  // 0; 401 when already closed; 400 when the close fails. The handle is forgotten anyway.
  int closeHandle();
  // 0 once the wait ended (signalled, timed out or abandoned alike); 401 or 400.
  int waitForSingleObject(DWORD milliseconds);
  int waitForSingleObjectInfiniteTime();

protected:
  HANDLE m_hHandle = NULL;
};
