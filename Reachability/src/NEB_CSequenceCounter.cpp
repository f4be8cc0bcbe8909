/*
 * Keeps running totals from a stream of sequence numbers: update() compares each number with the
 * last one and books the distance, and the getters read the results. All calls on one counter
 * share its lock, so totals never show half an update.
 */
#include "NEB_CSequenceCounter.h"

#include "NEB_CScopeLock.h"

NEB_CSequenceCounter::NEB_CSequenceCounter() : m_total(0), m_lost(0), m_last(0), m_first(0), m_bStarted(false) {}

NEB_CSequenceCounter::NEB_CSequenceCounter(const NEB_CSequenceCounter &other) : NEB_CSequenceCounter() {
  *this = other;
}

NEB_CSequenceCounter &NEB_CSequenceCounter::operator=(const NEB_CSequenceCounter &other) {
  if (this == &other)
    return *this;
  int64_t total, lost, last, first;
  bool started;
  {
    // The source is read under its own lock, released before this object's is taken. Holding both
    // could deadlock two threads assigning a pair of counters to each other.
    NEB_CScopeLock guard(other.m_lock);
    total = other.m_total;
    lost = other.m_lost;
    last = other.m_last;
    first = other.m_first;
    started = other.m_bStarted;
  }
  NEB_CScopeLock guard(m_lock);
  m_total = total;
  m_lost = lost;
  m_last = last;
  m_first = first;
  m_bStarted = started;
  return *this;
}

NEB_CSequenceCounter::~NEB_CSequenceCounter() = default;

void NEB_CSequenceCounter::update(int sequence) {
  NEB_CScopeLock guard(m_lock);
  int64_t number = sequence;
  if (number <= m_last) {
    ++m_total;
    m_first = m_last = number;
  } else if (m_bStarted) {
    // After 1 and 2, a 5 gives gap 3: two numbers lost, total 5.
    int64_t gap = number - m_last;
    m_last = number;
    m_lost += gap - 1;
    m_total += gap;
  } else {
    m_first = m_last = number;
    m_bStarted = true;
    m_total = 1;
  }
}

void NEB_CSequenceCounter::reset() {
  NEB_CScopeLock guard(m_lock);
  m_total = m_lost = m_last = m_first = 0;
  m_bStarted = false;
}

int64_t NEB_CSequenceCounter::getTotal() const {
  NEB_CScopeLock guard(m_lock);
  return m_total;
}

int64_t NEB_CSequenceCounter::getLost() const {
  NEB_CScopeLock guard(m_lock);
  return m_lost;
}
