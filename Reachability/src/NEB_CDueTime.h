// The rhythm of a sending probe: one action per period, the first at once. Between two
// actions the probe thread sleeps towards the due time in steps of a tenth of what remains
// (a second while more than ten seconds remain), and a second at a time while it is idle;
// every sleep ends early when the probe is woken.
#pragma once

#include <cstdint>

class NEB_CWakeEvent;

class NEB_CDueTime {
public:
  // Shortest period: a shorter (or unreadable, 0) one would flood the peer.
  static const int kMinimumPeriod = 100;

  explicit NEB_CDueTime(int periodMs);

  // One step: sleeps (a second when not active) and answers false, or answers true when the
  // action is due and takes now as its time.
  bool wait(bool active, const NEB_CWakeEvent &wake);
  int period() const { return m_period; }

private:
  int m_period;
  int64_t m_last; // monotonic nanoseconds of the last action
  bool m_bActedBefore;
};
