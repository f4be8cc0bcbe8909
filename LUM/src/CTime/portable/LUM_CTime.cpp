/*
 * Keeps a moment as one unsigned count of 100-nanosecond intervals since the start of 1601, the
 * FILETIME scale, and converts it to and from calendar fields, OLE dates, local time and text.
 * Calendar fields go through the Windows conversion calls, while a year's zone rules are turned
 * into transition moments here and compared with the moment at hand. Local values travel in the
 * same types as UTC ones, so a caller has to know which of the two a FILETIME or SYSTEMTIME holds.
 */
#include "LUM_CTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

const int64_t kMillisecond = 10000;
const int64_t kSecond = 1000 * kMillisecond;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;
const int64_t kDay = 24 * kHour;
// 30 December 1899 00:00, the origin of OLE dates, on the file-time scale.
const int64_t kOleOrigin = 109205 * kDay;

// Fields that form no valid date, such as month 13, give 0, the start of the scale.
uint64_t toIntervals(const SYSTEMTIME &systemTime) {
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&systemTime, &fileTime))
    return 0;
  return LUM_CTime::ConvertToIntervals(fileTime);
}

SYSTEMTIME toSystemTime(uint64_t intervals) {
  FILETIME fileTime;
  LUM_CTime::ConvertToFileTime(intervals, fileTime);
  SYSTEMTIME systemTime;
  // Zeroed first so that the fields have defined values even if the conversion refuses the count.
  std::memset(&systemTime, 0, sizeof(systemTime));
  FileTimeToSystemTime(&fileTime, &systemTime);
  return systemTime;
}

// 1 January 1601 was a Monday; 0 is Sunday as in SYSTEMTIME.
int weekdayOf(uint64_t intervals) { return (int)((intervals / kDay + 1) % 7); }

// Adds minutes to a time, staying on the scale.
uint64_t addMinutes(uint64_t intervals, int64_t minutes) {
  // Signed arithmetic, because minutes may be negative; a result before 1601 becomes 0 instead of
  // wrapping to a huge time.
  int64_t result = (int64_t)intervals + minutes * kMinute;
  return result < 0 ? 0 : (uint64_t)result;
}

// The local moment in the given year at which a day-in-month rule takes effect.
uint64_t transitionDate(int year, const SYSTEMTIME &rule) {
  SYSTEMTIME day;
  std::memset(&day, 0, sizeof(day));
  day.wYear = (WORD)year;
  day.wMonth = rule.wMonth;
  uint64_t date;
  // In a rule wDay is the week of the month, not a date, and 5 stands for the last one. For the
  // last Sunday of October 2023 the loop ends on the 31st, a Tuesday (2), and (2 - 0 + 7) % 7 = 2
  // days back is the 29th.
  if (rule.wDay == 5) {
    // The last such weekday: from the month's last day back to the weekday.
    day.wDay = 28;
    // Every month has a 28th, so the walk starts on a valid date and takes at most three steps.
    date = toIntervals(day);
    while (toSystemTime(date + kDay).wMonth == rule.wMonth)
      date += kDay;
    date -= (uint64_t)((weekdayOf(date) - rule.wDayOfWeek + 7) % 7) * kDay;
  } else {
    int week = rule.wDay < 1 ? 1 : rule.wDay;
    day.wDay = 1;
    date = toIntervals(day);
    // For the second Sunday of March 2024 the 1st is a Friday (5): (0 - 5 + 7) % 7 = 2 days plus
    // one week gives the 10th.
    date += (uint64_t)((rule.wDayOfWeek - weekdayOf(date) + 7) % 7 + 7 * (week - 1)) * kDay;
  }
  return date + rule.wHour * kHour + rule.wMinute * kMinute;
}

// The two start moments mean something only when daylightSaving is true; otherwise they stay 0.
struct ZoneYear {
  TIME_ZONE_INFORMATION info;
  bool daylightSaving;
  uint64_t daylightStart; // local standard time
  uint64_t standardStart; // local daylight time
};

ZoneYear zoneFor(int year) {
  ZoneYear zone;
  std::memset(&zone, 0, sizeof(zone));
  // If the system has no rules for the year, the zeroed record gives a zero bias and no daylight
  // time, so local time equals UTC.
  if (!GetTimeZoneInformationForYear((USHORT)year, nullptr, &zone.info))
    std::memset(&zone.info, 0, sizeof(zone.info));
  zone.daylightSaving = zone.info.DaylightDate.wMonth != 0 && zone.info.StandardDate.wMonth != 0;
  if (zone.daylightSaving) {
    zone.daylightStart = transitionDate(year, zone.info.DaylightDate);
    zone.standardStart = transitionDate(year, zone.info.StandardDate);
  }
  return zone;
}

// Northern zones have daylight time between the two dates, southern ones around them.
bool isDaylight(uint64_t moment, uint64_t daylightStart, uint64_t standardStart) {
  // The starting moment already counts as daylight time, the ending one no longer does.
  if (daylightStart < standardStart)
    return daylightStart <= moment && moment < standardStart;
  return moment >= daylightStart || moment < standardStart;
}

} // namespace

LUM_CTime::LUM_CTime() = default;

LUM_CTime::LUM_CTime(const SYSTEMTIME &utc) : m_uIntervals(toIntervals(utc)) {}

LUM_CTime::LUM_CTime(const FILETIME &fileTime) : m_uIntervals(ConvertToIntervals(fileTime)) {}

LUM_CTime::LUM_CTime(uint64_t intervals) : m_uIntervals(intervals) {}

LUM_CTime::LUM_CTime(int year, int month, int day, int hour, int minute, int second, int milliseconds) {
  SYSTEMTIME systemTime;
  std::memset(&systemTime, 0, sizeof(systemTime));
  systemTime.wYear = (WORD)year;
  systemTime.wMonth = (WORD)month;
  systemTime.wDay = (WORD)day;
  systemTime.wHour = (WORD)hour;
  systemTime.wMinute = (WORD)minute;
  systemTime.wSecond = (WORD)second;
  systemTime.wMilliseconds = (WORD)milliseconds;
  m_uIntervals = toIntervals(systemTime);
}

LUM_CTime::LUM_CTime(double oleDate) {
  // The fraction is part of a day: 1.5 is 36 hours after the origin, noon on 31 December 1899.
  int64_t intervals = kOleOrigin + (int64_t)(oleDate * (double)kDay);
  m_uIntervals = intervals < 0 ? 0 : (uint64_t)intervals;
}

LUM_CTime::~LUM_CTime() = default;

LUM_CTime LUM_CTime::operator+(const LUM_CTimeSpan &span) const {
  // A negative span wraps to a large unsigned number, and the modular addition then moves the time
  // back by its length.
  return LUM_CTime(m_uIntervals + (uint64_t)span.GetTotalIntervals());
}

LUM_CTime LUM_CTime::operator-(const LUM_CTimeSpan &span) const {
  return LUM_CTime(m_uIntervals - (uint64_t)span.GetTotalIntervals());
}

LUM_CTime &LUM_CTime::operator+=(const LUM_CTimeSpan &span) {
  m_uIntervals += (uint64_t)span.GetTotalIntervals();
  return *this;
}

LUM_CTime &LUM_CTime::operator-=(const LUM_CTimeSpan &span) {
  m_uIntervals -= (uint64_t)span.GetTotalIntervals();
  return *this;
}

LUM_CTimeSpan LUM_CTime::operator-(const LUM_CTime &other) const {
  // The wrapped unsigned difference reads as a negative span when the other time is the later one.
  return LUM_CTimeSpan((int64_t)(m_uIntervals - other.m_uIntervals));
}

double LUM_CTime::GetOleDateTime() const { return (double)((int64_t)m_uIntervals - kOleOrigin) / (double)kDay; }

LUM_CTime LUM_CTime::GetCurrentTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return LUM_CTime(now);
}

void LUM_CTime::GetSystemTime(SYSTEMTIME &utc) const { utc = toSystemTime(m_uIntervals); }

void LUM_CTime::GetFileTime(FILETIME &fileTime) const { ConvertToFileTime(m_uIntervals, fileTime); }

void LUM_CTime::SetLocalTime(const SYSTEMTIME &local) {
  FILETIME fileTime;
  // The temporary object serves only to turn the fields into a FILETIME; its value is still local
  // time.
  LUM_CTime(local).GetFileTime(fileTime);
  SetLocalTime(fileTime);
}

void LUM_CTime::SetLocalTime(const FILETIME &local) {
  uint64_t moment = ConvertToIntervals(local);
  ZoneYear zone = zoneFor(toSystemTime(moment).wYear);
  int64_t bias = zone.info.Bias;
  // Local time can be compared directly, as each start is given in the local time in force before
  // it. In the hour repeated in autumn, daylight time is chosen.
  if (zone.daylightSaving && isDaylight(moment, zone.daylightStart, zone.standardStart))
    bias += zone.info.DaylightBias;
  else
    bias += zone.info.StandardBias;
  m_uIntervals = addMinutes(moment, bias);
}

void LUM_CTime::GetLocalTime(SYSTEMTIME &local) const {
  FILETIME fileTime;
  GetLocalTime(fileTime);
  local = toSystemTime(ConvertToIntervals(fileTime));
}

void LUM_CTime::GetLocalTime(FILETIME &local) const {
  ZoneYear zone = zoneFor(toSystemTime(m_uIntervals).wYear);
  int64_t bias = zone.info.Bias + zone.info.StandardBias;
  if (zone.daylightSaving) {
    // The transition moments in UTC: each is given in the local time that it ends.
    uint64_t daylightStart = addMinutes(zone.daylightStart, zone.info.Bias + zone.info.StandardBias);
    // With Bias 300, StandardBias 0 and DaylightBias -60, a change at 02:00 falls at 07:00 UTC in
    // spring and at 06:00 UTC in autumn.
    uint64_t standardStart = addMinutes(zone.standardStart, zone.info.Bias + zone.info.DaylightBias);
    if (isDaylight(m_uIntervals, daylightStart, standardStart))
      bias = zone.info.Bias + zone.info.DaylightBias;
  }
  // The bias is UTC minus local time in minutes, so it is subtracted here and added in
  // SetLocalTime.
  ConvertToFileTime(addMinutes(m_uIntervals, -bias), local);
}

LUM_CString LUM_CTime::GetDateString() const {
  SYSTEMTIME local;
  GetLocalTime(local);
  char text[32];
  std::snprintf(text, sizeof(text), "%d-%d-%d", local.wMonth, local.wDay, local.wYear);
  return LUM_CString(text);
}

LUM_CString LUM_CTime::GetTimeString() const {
  SYSTEMTIME local;
  GetLocalTime(local);
  char text[32];
  std::snprintf(text, sizeof(text), "%d:%02d:%02d.%03d", local.wHour, local.wMinute, local.wSecond,
                local.wMilliseconds);
  return LUM_CString(text);
}

LUM_CTime::operator LUM_CString() const { return GetDateString() + _T(" ") + GetTimeString(); }

LUM_CString LUM_CTime::Serialize() const {
  char text[32];
  // The high half comes first and both are padded to eight digits, so a count of 1 reads
  // 00000000:00000001.
  std::snprintf(text, sizeof(text), "%08X:%08X", (unsigned)(m_uIntervals >> 32),
                (unsigned)(m_uIntervals & 0xFFFFFFFFu));
  return LUM_CString(text);
}

bool LUM_CTime::Deserialize(const LUM_CString &text) {
  std::string narrow;
  // The serial form is plain ASCII; anything else cannot belong to it.
  for (const TCHAR *chars = text; *chars; ++chars) {
    unsigned int ch = (std::make_unsigned_t<TCHAR>)*chars;
    narrow += ch < 0x80 ? (char)ch : '?';
  }
  unsigned int high = 0;
  unsigned int low = 0;
  // Parsing goes into locals, so a text without two hex numbers leaves the stored time as it was.
  if (std::sscanf(narrow.c_str(), "%x:%x", &high, &low) < 2)
    return false;
  m_uIntervals = ((uint64_t)high << 32) | low;
  return true;
}

void LUM_CTime::ConvertToFileTime(uint64_t intervals, FILETIME &fileTime) {
  fileTime.dwLowDateTime = (DWORD)(intervals & 0xFFFFFFFFu);
  fileTime.dwHighDateTime = (DWORD)(intervals >> 32);
}

uint64_t LUM_CTime::ConvertToIntervals(const FILETIME &fileTime) {
  return ((uint64_t)fileTime.dwHighDateTime << 32) | fileTime.dwLowDateTime;
}

double LUM_CTime::ConvertLocalTimeToUTC(double oleDate, int n) {
  LUM_CTime time(oleDate);
  FILETIME local;
  time.GetFileTime(local);
  // The object held local time up to here; this replaces it with the UTC moment.
  time.SetLocalTime(local);
  return RoundDateToNthOfASecond(time.GetOleDateTime(), n);
}

double LUM_CTime::ConvertUTCToLocalTime(double oleDate, int n) {
  LUM_CTime time(oleDate);
  FILETIME local;
  time.GetLocalTime(local);
  return RoundDateToNthOfASecond(LUM_CTime(local).GetOleDateTime(), n);
}

double LUM_CTime::RoundDateToNthOfASecond(double oleDate, int n) {
  // n must be positive. With n = 1 a fraction of 43200.6 seconds becomes 43201, while exactly half
  // a unit goes down.
  double unit = 1.0 / ((double)n * 86400.0);
  double days = std::trunc(oleDate);
  double units = (oleDate - days) / unit;
  double whole = std::floor(units);
  if (units - whole > 0.5)
    whole += 1.0;
  return days + whole * unit;
}

void LUM_CTime::convertToTm(const SYSTEMTIME &systemTime, struct tm &out) {
  std::memset(&out, 0, sizeof(out));
  out.tm_year = systemTime.wYear - 1900;
  out.tm_mon = systemTime.wMonth - 1;
  out.tm_mday = systemTime.wDay;
  out.tm_hour = systemTime.wHour;
  out.tm_min = systemTime.wMinute;
  out.tm_sec = systemTime.wSecond;
  out.tm_wday = systemTime.wDayOfWeek;
  out.tm_yday = 0;
  // A negative value leaves it to mktime to find out whether daylight time applies.
  out.tm_isdst = -1;
}

void LUM_CTime::convertToSystemTime(const struct tm &in, SYSTEMTIME &systemTime) {
  systemTime.wYear = (WORD)(in.tm_year + 1900);
  systemTime.wMonth = (WORD)(in.tm_mon + 1);
  systemTime.wDay = (WORD)in.tm_mday;
  systemTime.wHour = (WORD)in.tm_hour;
  systemTime.wMinute = (WORD)in.tm_min;
  systemTime.wSecond = (WORD)in.tm_sec;
  systemTime.wDayOfWeek = (WORD)in.tm_wday;
  systemTime.wMilliseconds = 0;
}
