// A counting (or binary) kernel semaphore.
#pragma once

#include "LUM_CSem.h"

class LUM_CSemCountSem : public LUM_CSem {
public:
  // 0; 404 when already created (the first handle stays); 402 when creation fails.
  int createSemaphore(LONG initialCount, LONG maximumCount, const TCHAR *name);
  int createNamelessNoninheritableCountingSemaphore(LONG initialCount, LONG maximumCount);
  int createNamelessNoninheritableBinarySemaphore(bool locked);
  // 0; 403 when not created; 402 when the release fails.
  int releaseSemaphore(LONG count);
};
