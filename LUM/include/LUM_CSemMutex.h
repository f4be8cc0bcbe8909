// A kernel mutex (recursive for its owning thread).
#pragma once

#include "LUM_CSem.h"

class LUM_CSemMutex : public LUM_CSem {
public:
  // 0; 407 when already created; 405 when creation fails.
  int createMutex(bool initiallyOwned, const TCHAR *name);
  int createNamelessNonInheritableMutex(bool initiallyOwned);
  // 0; 406 when not created; 405 when the release fails.
  int releaseMutex();
};
