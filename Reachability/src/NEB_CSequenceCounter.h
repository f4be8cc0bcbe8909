// Counts the sequence numbers of one kind of packet from one peer: how many numbers the
// packets spanned (total) and how many of those never came (lost). Written by probe
// threads, read by the user interface; every call takes the counter's lock. Counts are 64
// bits wide: a peer chooses the numbers, and a jump to a large one must not wrap them.
#pragma once

#include <cstdint>

#include "NEB_CMutex.h"

class NEB_CSequenceCounter {
public:
  NEB_CSequenceCounter();
  NEB_CSequenceCounter(const NEB_CSequenceCounter &other);
  NEB_CSequenceCounter &operator=(const NEB_CSequenceCounter &other);
  virtual ~NEB_CSequenceCounter();

  // A number not above the last one is a restarted sender: one more packet, and it becomes
  // the first and the last number.
  void update(int sequence);
  void reset();
  int64_t getTotal() const;
  int64_t getLost() const;

private:
  int64_t m_total;
  int64_t m_lost;
  int64_t m_last;
  int64_t m_first;
  bool m_bStarted;
  mutable NEB_CMutex m_lock;
};
