// A date and time held as UTC in 100-nanosecond intervals since 1 January 1601.
// Local forms use the zone's rules for the value's own year, not today's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <ctime>

#include "LUM_CString.h"
#include "LUM_CTimeSpan.h"

// Holds a moment as one unsigned count, m_uIntervals, and converts it to and from system, file,
// OLE, local and text forms. Comparisons look at that count alone, so no zone rule enters into
// them. Adding a LUM_CTimeSpan moves a time, and subtracting two times gives a span.
class LUM_CTime {
public:
  LUM_CTime();
  LUM_CTime(const SYSTEMTIME &utc);
  LUM_CTime(const FILETIME &fileTime);
  // The argument's type picks the unit: uint64_t means intervals, double means days. A plain int
  // converts equally well to both, so it needs a cast to compile.
  LUM_CTime(uint64_t intervals);
  LUM_CTime(int year, int month, int day, int hour, int minute, int second, int milliseconds);
  // Days since 30 December 1899 00:00; fractions are the time of day.
  LUM_CTime(double oleDate);
  LUM_CTime(const LUM_CTime &other) = default;
  virtual ~LUM_CTime();

  LUM_CTime &operator=(const LUM_CTime &other) = default;
  bool operator==(const LUM_CTime &other) const { return m_uIntervals == other.m_uIntervals; }
  bool operator!=(const LUM_CTime &other) const { return m_uIntervals != other.m_uIntervals; }
  bool operator<(const LUM_CTime &other) const { return m_uIntervals < other.m_uIntervals; }
  bool operator<=(const LUM_CTime &other) const { return m_uIntervals <= other.m_uIntervals; }
  bool operator>(const LUM_CTime &other) const { return m_uIntervals > other.m_uIntervals; }
  bool operator>=(const LUM_CTime &other) const { return m_uIntervals >= other.m_uIntervals; }
  LUM_CTime operator+(const LUM_CTimeSpan &span) const;
  LUM_CTime operator-(const LUM_CTimeSpan &span) const;
  LUM_CTime &operator+=(const LUM_CTimeSpan &span);
  LUM_CTime &operator-=(const LUM_CTimeSpan &span);
  LUM_CTimeSpan operator-(const LUM_CTime &other) const;

  double GetOleDateTime() const;
  static LUM_CTime GetCurrentTime();

  void GetSystemTime(SYSTEMTIME &utc) const;
  void GetFileTime(FILETIME &fileTime) const;
  void SetLocalTime(const SYSTEMTIME &local);
  void SetLocalTime(const FILETIME &local);
  // When clocks go back, an hour of local time occurs twice: two values an hour apart then give
  // the same fields, and SetLocalTime cannot tell which was meant.
  void GetLocalTime(SYSTEMTIME &local) const;
  void GetLocalTime(FILETIME &local) const;

  LUM_CString GetDateString() const;
  LUM_CString GetTimeString() const;
  operator LUM_CString() const;

  LUM_CString Serialize() const;
  bool Deserialize(const LUM_CString &text);

  uint64_t getIntervals() const { return m_uIntervals; }

  static void ConvertToFileTime(uint64_t intervals, FILETIME &fileTime);
  static uint64_t ConvertToIntervals(const FILETIME &fileTime);
  static double ConvertLocalTimeToUTC(double oleDate, int n);
  static double ConvertUTCToLocalTime(double oleDate, int n);
  static double RoundDateToNthOfASecond(double oleDate, int n);
  // The two types count differently: March 2024 is wYear 2024, wMonth 3 in a SYSTEMTIME but
  // tm_year 124, tm_mon 2 here, and a tm has no milliseconds.
  static void convertToTm(const SYSTEMTIME &systemTime, struct tm &out);
  static void convertToSystemTime(const struct tm &in, SYSTEMTIME &systemTime);

private:
  uint64_t m_uIntervals = 0;
};
