// An in-process lock (critical section); the owning thread may take it again.
#pragma once

#include <windows.h>

class NEB_CMutex {
public:
  NEB_CMutex();
  virtual ~NEB_CMutex();
  NEB_CMutex(const NEB_CMutex &) = delete;
  NEB_CMutex &operator=(const NEB_CMutex &) = delete;

  void get();
  void release();

private:
  CRITICAL_SECTION m_cCriticalSection;
};
