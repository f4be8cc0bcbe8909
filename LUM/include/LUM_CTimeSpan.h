// The difference of two LUM_CTime values, in 100-nanosecond intervals.
#pragma once

#include <cstdint>

// Holds a length of time as one signed count, so a span can run backwards. Comparison and
// arithmetic work on the count directly, sign included. The elements keep that sign, while the
// total hours, minutes and seconds drop it: minus 90 minutes splits into -1 hour and -30 minutes,
// yet totals 90 minutes.
class LUM_CTimeSpan {
public:
  LUM_CTimeSpan();
  // The parts are unsigned, so a negative span comes from the int64_t constructor or a subtraction
  // instead.
  LUM_CTimeSpan(unsigned short days, unsigned short hours, unsigned short minutes, unsigned short seconds,
                unsigned short milliseconds);
  LUM_CTimeSpan(int64_t intervals);
  virtual ~LUM_CTimeSpan();

  LUM_CTimeSpan &operator=(const LUM_CTimeSpan &other) = default;
  LUM_CTimeSpan(const LUM_CTimeSpan &other) = default;

  bool operator==(const LUM_CTimeSpan &other) const { return m_iIntervals == other.m_iIntervals; }
  bool operator!=(const LUM_CTimeSpan &other) const { return m_iIntervals != other.m_iIntervals; }
  bool operator<(const LUM_CTimeSpan &other) const { return m_iIntervals < other.m_iIntervals; }
  bool operator<=(const LUM_CTimeSpan &other) const { return m_iIntervals <= other.m_iIntervals; }
  bool operator>(const LUM_CTimeSpan &other) const { return m_iIntervals > other.m_iIntervals; }
  bool operator>=(const LUM_CTimeSpan &other) const { return m_iIntervals >= other.m_iIntervals; }
  // The int64_t sum becomes a span through the non-explicit constructor; it must stay within about
  // 29,000 years either way.
  LUM_CTimeSpan operator+(const LUM_CTimeSpan &other) const { return m_iIntervals + other.m_iIntervals; }
  LUM_CTimeSpan operator-(const LUM_CTimeSpan &other) const { return m_iIntervals - other.m_iIntervals; }
  LUM_CTimeSpan &operator+=(const LUM_CTimeSpan &other);
  LUM_CTimeSpan &operator-=(const LUM_CTimeSpan &other);

  // Splits the magnitude into whole days and the rest; every element carries the sign.
  void ExtractElements(long &days, short &hours, short &minutes, short &seconds, short &milliseconds) const;
  long GetDays() const;
  short GetHours() const;
  short GetMinutes() const;
  short GetSeconds() const;
  short GetMsecs() const;

  // Whole units in the magnitude: a negative span counts like its opposite.
  long GetTotalHours() const;
  int64_t GetTotalMinutes() const;
  int64_t GetTotalSeconds() const;
  int64_t GetTotalIntervals() const { return m_iIntervals; }

private:
  int64_t m_iIntervals = 0;
};
