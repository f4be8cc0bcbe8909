// Clocks, calendar times, file times (100 ns units since 1 January 1601 UTC) and the
// time-zone rules taken from the tz database.
#pragma once

#include "win32_types.h"

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping after 49.7 days as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);

void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
// Fail with ERROR_INVALID_PARAMETER on fields out of range (year 1601..30827).
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st);
LONG CompareFileTime(const FILETIME *a, const FILETIME *b);
// Local conversions use the zone's rules of the year concerned.
BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc);
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *tz, const SYSTEMTIME *utc, LPSYSTEMTIME local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *tz, const SYSTEMTIME *local, LPSYSTEMTIME utc);

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// Only the current zone is known; a non-null dynamic zone is refused.
typedef struct _TIME_DYNAMIC_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
  WCHAR TimeZoneKeyName[128];
  BOOLEAN DynamicDaylightTimeDisabled;
} DYNAMIC_TIME_ZONE_INFORMATION, *PDYNAMIC_TIME_ZONE_INFORMATION;

// The zone's rules for the current year; returns TIME_ZONE_ID_UNKNOWN for a zone
// without daylight saving, else whether daylight saving is in force now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz);
// The rules in force in the given year (dates in day-in-month form: wYear 0, wDay the
// week 1..5 with 5 = last, wDayOfWeek the weekday).
BOOL GetTimeZoneInformationForYear(USHORT year, PDYNAMIC_TIME_ZONE_INFORMATION dtzi, LPTIME_ZONE_INFORMATION tz);

namespace win32 {
// Replaces the machine's zone for every year while set; nullptr restores the tz database.
void setTimeZoneForTests(const TIME_ZONE_INFORMATION *tz);
// Derives the rules of the given year from the process's tz setting (TZ, /etc/localtime)
// by finding the year's transitions. False when the year cannot be probed.
bool timeZoneFromTzDatabase(int year, TIME_ZONE_INFORMATION *tz);
// The date (wYear = year) on which a day-in-month rule falls in the given year.
SYSTEMTIME transitionDate(const SYSTEMTIME &rule, int year);
// UTC <-> local with the given zone's rules of the year concerned.
ULONGLONG utcToLocal(const TIME_ZONE_INFORMATION &tz, ULONGLONG utcFileTime);
ULONGLONG localToUtc(const TIME_ZONE_INFORMATION &tz, ULONGLONG localFileTime);
// File time <-> Unix time.
ULONGLONG unixToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
int64_t fileTimeToUnix(ULONGLONG fileTime);
} // namespace win32
