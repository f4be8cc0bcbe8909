/*
 * Paces a probe thread by the monotonic clock, so setting the system time neither delays nor
 * hastens an action. A false answer covers one sleep only; the caller checks its own state and
 * calls again.
 */
#include "NEB_CDueTime.h"

#include <chrono>

#include "NEB_CWakeEvent.h"

namespace {

const int64_t kNanosPerMs = 1000000;
const int64_t kLongWait = 10000 * kNanosPerMs;
const int kIdleSleep = 1000;

int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

NEB_CDueTime::NEB_CDueTime(int periodMs)
    : m_period(periodMs < kMinimumPeriod ? kMinimumPeriod : periodMs), m_last(0), m_bActedBefore(false) {}

bool NEB_CDueTime::wait(bool active, const NEB_CWakeEvent &wake) {
  int64_t now = monotonicNow();
  int64_t remaining = 0;
  if (m_bActedBefore) {
    int64_t due = m_last + m_period * kNanosPerMs;
    remaining = due > now ? due - now : 0;
  }
  if (!active) {
    wake.sleep(kIdleSleep);
    return false;
  }
  if (remaining > 0) {
    // With 5000 ms left it sleeps 500, then 450 of the remaining 4500; below 10 ms it sleeps the
    // whole rest.
    int64_t step = remaining < kLongWait ? remaining / 10 : kIdleSleep * kNanosPerMs;
    if (step < kNanosPerMs)
      step = remaining; // the last few milliseconds in one step instead of a spin
    wake.sleep(static_cast<int>((step + kNanosPerMs - 1) / kNanosPerMs));
    return false;
  }
  // The next period counts from now, not from the missed due time, so a late action brings no
  // burst.
  m_last = now;
  m_bActedBefore = true;
  return true;
}
