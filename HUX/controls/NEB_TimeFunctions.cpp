// Date and time functions over the platform's FILETIME conversions.
#include "NEB_TimeFunctions.h"

namespace {

// Converts between local time and UTC and does calendar arithmetic, with 64-bit FILETIME counts as
// the common currency. System time records are turned into a count, shifted, and turned back. A
// count of 0 signals a record that could not be converted, and callers then leave their argument
// alone. The zone rules are read afresh for each conversion, and their yearly change moments are
// computed for the year of the time in hand.
struct ZoneRules {
  TIME_ZONE_INFORMATION tz{};
  bool daylight = false;
};

ZoneRules readRules() {
  ZoneRules z;
  // If the zone cannot be read, all biases become zero and local time equals UTC.
  if (GetTimeZoneInformation(&z.tz) == TIME_ZONE_ID_INVALID) z.tz = TIME_ZONE_INFORMATION{};
  z.daylight = z.tz.StandardDate.wMonth != 0 || z.tz.DaylightDate.wMonth != 0;
  return z;
}

ULONGLONG fromRecord(const SYSTEMTIME &st) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  return fileTimeToUInt64(&ft);
}

SYSTEMTIME toRecord(ULONGLONG t) {
  // Zeroed first because a failed conversion leaves the record as it was.
  SYSTEMTIME st{};
  FileTimePartsToSystemTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), &st);
  return st;
}

// Negative minutes work too: the unsigned addition wraps around and so subtracts.
ULONGLONG plusMinutes(ULONGLONG t, LONG minutes) { return t + ULONGLONG(LONGLONG(minutes) * NEB_TIME_MINUTE); }

int yearOf(ULONGLONG t) { return toRecord(t).wYear; }

// Daylight time within one calendar year runs from d to s; across the turn of the year it
// runs from d to the year's end and from its start to s.
bool inDaylight(ULONGLONG t, ULONGLONG d, ULONGLONG s) { return d < s ? (d <= t && t < s) : (t >= d || t < s); }

bool sameDate(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

// Expects a rule in day-in-month form, where wDay is the occurrence from 1 to 5 and 5 means the
// last one in the month. The result is in the rule's own wall-clock time, or 0 if the date cannot
// be formed.
ULONGLONG getTransitionTime(const SYSTEMTIME *rule, int year) {
  SYSTEMTIME st = *rule;
  st.wYear = WORD(year);
  st.wMilliseconds = 0;
  const int occurrence = rule->wDay;
  const int target = rule->wDayOfWeek;
  if (occurrence == 5) {
    // walk from the 28th to the month's last day, then back to its last such weekday
    st.wDay = 28;
    ULONGLONG t = fromRecord(st);
    if (!t) return 0;
    while (toRecord(t + NEB_TIME_DAY).wMonth == rule->wMonth) t += NEB_TIME_DAY;
    const int w = toRecord(t).wDayOfWeek;
    // October 2023 ends on Tuesday (2). For Sunday (0) the step is -2, giving the 29th; for
    // Saturday (6) it is 6 - 2 - 7 = -3, giving the 28th.
    if (w != target) addToTime64(&t, target < w ? target - w : target - w - 7, 0, 0, 0);
    return t;
  }
  st.wDay = 1;
  ULONGLONG t = fromRecord(st);
  if (!t) return 0;
  const int w = toRecord(t).wDayOfWeek;
  // The remainder can be negative in C++, hence the added 7. For the second Sunday of March 2024,
  // the 1st is a Friday (5), e is 2, and 7 + 2 days later is the 10th.
  const int e = ((target - w) % 7 + 7) % 7;
  addToTime64(&t, (occurrence - 1) * 7 + e, 0, 0, 0);
  return t;
}

void localFileTimeToUtc(ULONGLONG *t) {
  const ZoneRules z = readRules();
  if (!z.daylight) {
    *t = plusMinutes(*t, z.tz.Bias + z.tz.StandardBias);
    return;
  }
  // Both the time and the change moments are local here, so they compare directly. In the hour
  // that repeats when daylight time ends, a time lies before s and is taken as daylight time.
  const int year = yearOf(*t);
  const ULONGLONG d = getTransitionTime(&z.tz.DaylightDate, year);
  const ULONGLONG s = getTransitionTime(&z.tz.StandardDate, year);
  *t = plusMinutes(*t, z.tz.Bias + (inDaylight(*t, d, s) ? z.tz.DaylightBias : z.tz.StandardBias));
}

void utcFileTimeToLocal(ULONGLONG *t, int *daylight) {
  const ZoneRules z = readRules();
  bool on = false;
  if (z.daylight) {
    const int year = yearOf(*t);
    // the change moments are local wall-clock times of the time in force before each change
    const ULONGLONG d = plusMinutes(getTransitionTime(&z.tz.DaylightDate, year), z.tz.Bias + z.tz.StandardBias);
    // With Bias and DaylightBias at -60 and StandardBias at 0, changes at 02:00 and 03:00 local
    // both fall at 01:00 UTC.
    const ULONGLONG s = plusMinutes(getTransitionTime(&z.tz.StandardDate, year), z.tz.Bias + z.tz.DaylightBias);
    on = inDaylight(*t, d, s);
  }
  *t = plusMinutes(*t, -(z.tz.Bias + (on ? z.tz.DaylightBias : z.tz.StandardBias)));
  if (daylight) *daylight = on ? 1 : 0;
}

#ifdef MARVANE_HANDHELD
void localFileTimeToUtc(FILETIME *ft) {
  ULONGLONG t = fileTimeToUInt64(ft);
  localFileTimeToUtc(&t);
  MakeFileTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), ft);
}

void utcFileTimeToLocal(FILETIME *ft, int *daylight) {
  ULONGLONG t = fileTimeToUInt64(ft);
  utcFileTimeToLocal(&t, daylight);
  MakeFileTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), ft);
}
#endif

void localToUtcSystemTime(SYSTEMTIME *st) {
  ULONGLONG t = fromRecord(*st);
  if (!t) return;
  localFileTimeToUtc(&t);
  *st = toRecord(t);
}

void utcToLocalSystemTime(SYSTEMTIME *st, int *daylight) {
  ULONGLONG t = fromRecord(*st);
  // An invalid record returns here with both st and *daylight untouched.
  if (!t) return;
  utcFileTimeToLocal(&t, daylight);
  *st = toRecord(t);
}

// The round trip recomputes wDayOfWeek, which the conversion to a count ignores. An impossible
// date, such as 31 February, is left as it is.
void normalizeSystemTime(SYSTEMTIME *st) {
  const ULONGLONG t = fromRecord(*st);
  if (t) *st = toRecord(t);
}

// Returns 1 if the clocks change on that date and sets *minutes to the change in the day's length.
// With DaylightBias -60 and StandardBias 0, that is -60 on the 23-hour day and 60 on the 25-hour
// one.
int getDaylightChangeOnDate(const SYSTEMTIME *st, int *minutes) {
  *minutes = 0;
  const ZoneRules z = readRules();
  if (!z.daylight) return 0;
  const SYSTEMTIME d = toRecord(getTransitionTime(&z.tz.DaylightDate, st->wYear));
  const SYSTEMTIME s = toRecord(getTransitionTime(&z.tz.StandardDate, st->wYear));
  if (sameDate(*st, d)) {
    *minutes += z.tz.DaylightBias - z.tz.StandardBias;
    return 1;
  }
  if (sameDate(*st, s)) {
    *minutes += z.tz.StandardBias - z.tz.DaylightBias;
    return 1;
  }
  return 0;
}

void addToTime64(ULONGLONG *t, int days, int hours, int minutes, int seconds) {
  // Each factor is widened before multiplying, because a single day in these units already
  // overflows 32 bits. Negative amounts move the time back.
  const LONGLONG span = LONGLONG(days) * NEB_TIME_DAY + LONGLONG(hours) * NEB_TIME_HOUR +
                        LONGLONG(minutes) * NEB_TIME_MINUTE + LONGLONG(seconds) * NEB_TIME_SECOND;
  *t += ULONGLONG(span);
}

void addToFileTime(FILETIME *ft, int days, int hours, int minutes, int seconds) {
  ULONGLONG t = fileTimeToUInt64(ft);
  addToTime64(&t, days, hours, minutes, seconds);
  MakeFileTime(DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32), ft);
}

void addToSystemTime(SYSTEMTIME *st, int days, int hours, int minutes, int seconds) {
  ULONGLONG t = fromRecord(*st);
  if (!t) return;
  addToTime64(&t, days, hours, minutes, seconds);
  *st = toRecord(t);
}

// Fractions of a second are dropped. A span of 90061 seconds gives m = 1501 and h = 25, so 1 day,
// 1 hour, 1 minute and 1 second.
void splitTimeSpan(ULONGLONG span, UINT *days, UINT *hours, UINT *minutes, UINT *seconds) {
  const ULONGLONG s = span / ULONGLONG(NEB_TIME_SECOND);
  const ULONGLONG m = s / 60;
  const ULONGLONG h = m / 60;
  *days = UINT(h / 24);
  *hours = UINT(h - 24 * ULONGLONG(*days));
  *minutes = UINT(m - 60 * h);
  *seconds = UINT(s - 60 * m);
}

ULONGLONG fileTimeToUInt64(const FILETIME *ft) { return (ULONGLONG(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }

ULONGLONG systemTimeToUInt64(const SYSTEMTIME *st) { return fromRecord(*st); }

void MakeFileTime(DWORD low, DWORD high, FILETIME *ft) {
  ft->dwLowDateTime = low;
  ft->dwHighDateTime = high;
}

void FileTimePartsToSystemTime(DWORD low, DWORD high, SYSTEMTIME *st) {
  FILETIME ft;
  MakeFileTime(low, high, &ft);
  FileTimeToSystemTime(&ft, st);
}
