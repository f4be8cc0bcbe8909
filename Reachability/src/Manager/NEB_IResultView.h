// Where the test manager shows its results: one call per change of one peer's counter.
// Called on probe threads and on the thread that runs the test, never under the manager's
// lock; an implementation only hands the figures on (the dialog posts them to its window).
#pragma once

#include <cstdint>

#include "LUM_CString.h"

class NEB_IResultView {
public:
  // Columns of the view (not the order of the peer's counters).
  enum { MULTICAST = 0, UDP = 1, TCPIP = 2, PING = 3 };

  // received and total are the counter's figures; they are 64 bits wide, as the counters
  // are, so that a peer's jump to a large sequence number never shows a negative figure.
  virtual void updateResult(const LUM_CString &label, int quality, int column, int64_t received, int64_t total) = 0;

protected:
  ~NEB_IResultView() = default;
};
