// Holds a NEB_CMutex for its own lifetime; lives on the stack of the locking thread.
#pragma once

#include "NEB_CMutex.h"

class NEB_CScopeLock {
public:
  explicit NEB_CScopeLock(NEB_CMutex &mutex);
  virtual ~NEB_CScopeLock();
  NEB_CScopeLock(const NEB_CScopeLock &) = delete;
  NEB_CScopeLock &operator=(const NEB_CScopeLock &) = delete;

private:
  NEB_CMutex *m_pcMutex;
};
