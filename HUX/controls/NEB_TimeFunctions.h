// Calendar arithmetic on SYSTEMTIME records and 64-bit time values (100 ns units since
// 1 January 1601), and local <-> UTC conversion with the machine's current zone rules, read
// afresh on every call so that a changed zone takes effect at once.
#pragma once

#include "windows.h"

// Time units in 100 ns steps.
const LONGLONG NEB_TIME_SECOND = 10000000LL;
const LONGLONG NEB_TIME_MINUTE = 60 * NEB_TIME_SECOND;
const LONGLONG NEB_TIME_HOUR = 60 * NEB_TIME_MINUTE;
const LONGLONG NEB_TIME_DAY = 24 * NEB_TIME_HOUR;

void localToUtcSystemTime(SYSTEMTIME *st);
// daylight (may be null) becomes 1 when daylight time applies at that moment, else 0.
void utcToLocalSystemTime(SYSTEMTIME *st, int *daylight = nullptr);
void localFileTimeToUtc(ULONGLONG *t);
void utcFileTimeToLocal(ULONGLONG *t, int *daylight = nullptr);
#ifdef MARVANE_HANDHELD
void localFileTimeToUtc(FILETIME *ft);
void utcFileTimeToLocal(FILETIME *ft, int *daylight = nullptr);
#endif
// Fills in the day of week; a date that does not exist is left as it is.
void normalizeSystemTime(SYSTEMTIME *st);
// 1 when the clock changes on the record's date; minutes is set to 0 and grows by the
// change (typically -60 when daylight time begins, +60 when it ends).
int getDaylightChangeOnDate(const SYSTEMTIME *st, int *minutes);
// The local moment of a day-in-month change rule (month, weekday, occurrence 1-5 with
// 5 = the last, hour, minute, second) in the given year.
ULONGLONG getTransitionTime(const SYSTEMTIME *rule, int year);
void addToSystemTime(SYSTEMTIME *st, int days, int hours, int minutes, int seconds);
void addToFileTime(FILETIME *ft, int days, int hours, int minutes, int seconds);
void addToTime64(ULONGLONG *t, int days, int hours, int minutes, int seconds);
// Whole days and the remaining hours, minutes and seconds; fractions of a second are dropped.
void splitTimeSpan(ULONGLONG span, UINT *days, UINT *hours, UINT *minutes, UINT *seconds);
ULONGLONG fileTimeToUInt64(const FILETIME *ft);
// 0 for a record that names no valid date and time.
ULONGLONG systemTimeToUInt64(const SYSTEMTIME *st);
void MakeFileTime(DWORD low, DWORD high, FILETIME *ft);
void FileTimePartsToSystemTime(DWORD low, DWORD high, SYSTEMTIME *st);
