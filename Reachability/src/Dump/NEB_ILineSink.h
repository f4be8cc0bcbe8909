// Takes the logged lines of the system dump one by one (the test manager's result log).
#pragma once

#include "LUM_CString.h"

class NEB_ILineSink {
public:
  virtual void addLine(const LUM_CString &line) = 0;

protected:
  ~NEB_ILineSink() = default;
};
