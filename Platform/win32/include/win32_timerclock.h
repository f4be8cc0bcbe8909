// The clock window timers run on. The window layer plugs in its own clock so that tests
// which drive that clock also decide when window timers fall due; thread timers keep the
// real clock.
#pragma once

#include "win32_types.h"

#include <cstdint>
#include <functional>

namespace win32 {
// clock answers false while the real clock holds, else true with the driven time in ms.
// It runs with the queue layer's lock held: it must not block or call back into it.
// Whoever moves a driven clock wakes the threads that own windows (wakeThread).
void setWindowTimerClock(std::function<bool(uint64_t *now)> clock);
} // namespace win32
