/*
 * Holds a signed length of time in 100-nanosecond intervals and splits it into calendar-free parts
 * from days to milliseconds. The getters for single parts share ExtractElements, which divides the
 * absolute value and puts the sign back on each part. The totals in hours, minutes and seconds
 * also start from the absolute value but return it without a sign.
 */
#include "LUM_CTimeSpan.h"

namespace {
const int64_t kMillisecond = 10000;
const int64_t kSecond = 1000 * kMillisecond;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;
const int64_t kDay = 24 * kHour;

// Negating in unsigned arithmetic also works for the lowest int64_t, which has no positive
// counterpart and gives 2^63 here.
uint64_t magnitude(int64_t intervals) {
  return intervals < 0 ? (uint64_t)0 - (uint64_t)intervals : (uint64_t)intervals;
}
} // namespace

LUM_CTimeSpan::LUM_CTimeSpan() = default;

// Parts may exceed their usual range: 90 minutes makes the same span as 1 hour and 30 minutes.
LUM_CTimeSpan::LUM_CTimeSpan(unsigned short days, unsigned short hours, unsigned short minutes, unsigned short seconds,
                             unsigned short milliseconds)
    : m_iIntervals(days * kDay + hours * kHour + minutes * kMinute + seconds * kSecond + milliseconds * kMillisecond) {}

LUM_CTimeSpan::LUM_CTimeSpan(int64_t intervals) : m_iIntervals(intervals) {}

LUM_CTimeSpan::~LUM_CTimeSpan() = default;

LUM_CTimeSpan &LUM_CTimeSpan::operator+=(const LUM_CTimeSpan &other) {
  m_iIntervals += other.m_iIntervals;
  return *this;
}

LUM_CTimeSpan &LUM_CTimeSpan::operator-=(const LUM_CTimeSpan &other) {
  m_iIntervals -= other.m_iIntervals;
  return *this;
}

void LUM_CTimeSpan::ExtractElements(long &days, short &hours, short &minutes, short &seconds,
                                    short &milliseconds) const {
  // Each part comes from what the larger units left over: -90061 seconds gives -1 day, -1 hour, -1
  // minute and -1 second.
  uint64_t rest = magnitude(m_iIntervals);
  int sign = m_iIntervals < 0 ? -1 : 1;
  days = sign * (long)(rest / kDay);
  rest %= kDay;
  hours = (short)(sign * (int)(rest / kHour));
  rest %= kHour;
  minutes = (short)(sign * (int)(rest / kMinute));
  rest %= kMinute;
  seconds = (short)(sign * (int)(rest / kSecond));
  rest %= kSecond;
  // What remains below a millisecond is dropped.
  milliseconds = (short)(sign * (int)(rest / kMillisecond));
}

long LUM_CTimeSpan::GetDays() const {
  long days;
  short hours, minutes, seconds, milliseconds;
  ExtractElements(days, hours, minutes, seconds, milliseconds);
  return days;
}

short LUM_CTimeSpan::GetHours() const {
  long days;
  short hours, minutes, seconds, milliseconds;
  ExtractElements(days, hours, minutes, seconds, milliseconds);
  return hours;
}

short LUM_CTimeSpan::GetMinutes() const {
  long days;
  short hours, minutes, seconds, milliseconds;
  ExtractElements(days, hours, minutes, seconds, milliseconds);
  return minutes;
}

short LUM_CTimeSpan::GetSeconds() const {
  long days;
  short hours, minutes, seconds, milliseconds;
  ExtractElements(days, hours, minutes, seconds, milliseconds);
  return seconds;
}

short LUM_CTimeSpan::GetMsecs() const {
  long days;
  short hours, minutes, seconds, milliseconds;
  ExtractElements(days, hours, minutes, seconds, milliseconds);
  return milliseconds;
}

// Whole hours only, without the sign: a span of -90 minutes gives 1.
long LUM_CTimeSpan::GetTotalHours() const { return (long)(magnitude(m_iIntervals) / kHour); }

int64_t LUM_CTimeSpan::GetTotalMinutes() const { return (int64_t)(magnitude(m_iIntervals) / kMinute); }

int64_t LUM_CTimeSpan::GetTotalSeconds() const { return (int64_t)(magnitude(m_iIntervals) / kSecond); }
