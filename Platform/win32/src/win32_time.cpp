// Clocks, calendar and file times, and time-zone rules from the tz database.
#include "win32_time.h"
#include "win32_error.h"
#include "win32_internal.h"
#include "win32_string.h"

#include <cerrno>
#include <sched.h>
#include <unistd.h>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Converts between Windows time forms (SYSTEMTIME fields and FILETIME ticks of 100 ns since 1601)
// and the system clock, and shifts times between UTC and local time. Calls go through one 64-bit
// tick count: calendar fields become ticks, a zone bias is added or subtracted, and the ticks
// become fields again. Zone rules come from a test zone when one is set, otherwise from probing
// the tz database for the year in question, with the answers cached. The test zone, the cache and
// the last seen TZ value are shared between threads, each behind its own mutex.
constexpr int64_t kUnixEpochSeconds = 11644473600LL; // 1601-01-01 .. 1970-01-01
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kTicksPerMinute = 60ULL * kTicksPerSecond;
constexpr ULONGLONG kTicksPerDay = 86400ULL * kTicksPerSecond;

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table directly; callers check or clamp it first.
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, which puts the leap day at the end
  // of the counted year, so the day-of-year formula needs no leap case.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The month term counts days from 1 March: March gives 0, January gives (153 * 10 + 2) / 5 =
  // 306. For 1970-01-01 that leads to day 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// Inverse of daysFromCivil: it splits the day count into 400-year eras of 146097 days, then into
// year, day of year and a month counted from March. The last line moves January and February back
// into the following calendar year.
void civilFromDays(int64_t z, int &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(yy + (m <= 2));
}

// Weekday (0 = Sunday) of days since 1970-01-01 (a Thursday).
int weekday(int64_t days) { return int(((days % 7) + 11) % 7); }

// The month test has to come before the daysInMonth call, which would otherwise index outside its
// table. wDayOfWeek is not examined, so callers may leave it unset.
bool validSystemTime(const SYSTEMTIME &st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

ULONGLONG toTicks(const SYSTEMTIME &st) {
  // The shift from 1970 to 1601 is 11644473600 / 86400 = 134774 whole days, so no time of day is
  // lost in the division.
  int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kUnixEpochSeconds / 86400;
  return ULONGLONG(days) * kTicksPerDay + ULONGLONG(st.wHour) * 3600 * kTicksPerSecond +
         ULONGLONG(st.wMinute) * kTicksPerMinute + ULONGLONG(st.wSecond) * kTicksPerSecond +
         ULONGLONG(st.wMilliseconds) * 10000;
}

// Accepts every 64-bit value: the largest falls in the year 60056, which still fits wYear. Parts
// below a millisecond are dropped, so toTicks does not restore them.
SYSTEMTIME fromTicks(ULONGLONG ticks) {
  SYSTEMTIME st{};
  int64_t days = int64_t(ticks / kTicksPerDay);
  ULONGLONG rest = ticks % kTicksPerDay;
  int y;
  unsigned m, d;
  int64_t unixDays = days - kUnixEpochSeconds / 86400;
  civilFromDays(unixDays, y, m, d);
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  st.wDayOfWeek = WORD(weekday(unixDays));
  st.wHour = WORD(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  st.wMinute = WORD(rest / kTicksPerMinute);
  rest %= kTicksPerMinute;
  st.wSecond = WORD(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  st.wMilliseconds = WORD(rest / 10000);
  return st;
}

// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
ULONGLONG join(const FILETIME &ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME split(ULONGLONG v) { return FILETIME{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)}; }

ULONGLONG nowTicks() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return win32::unixToFileTime(ts.tv_sec, uint32_t(ts.tv_nsec));
}

// The mutex is allocated once and never freed, so it stays usable while other static objects are
// being destroyed at exit. testZone below does the same.
std::mutex &zoneLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::optional<TIME_ZONE_INFORMATION> &testZone() {
  static auto *z = new std::optional<TIME_ZONE_INFORMATION>;
  return *z;
}
// Returns a copy made under the lock, so callers can go on using the zone while another thread
// replaces it.
std::optional<TIME_ZONE_INFORMATION> currentTestZone() {
  std::lock_guard<std::mutex> lock(zoneLock());
  return testZone();
}

// A month of 0 marks a change date as absent; both dates are needed before daylight time is
// considered.
bool hasDaylight(const TIME_ZONE_INFORMATION &tz) { return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0; }

// Whether the given time lies in daylight time, all values in the same frame.
bool inDaylight(ULONGLONG t, ULONGLONG daylightStart, ULONGLONG standardStart) {
  // When daylight time starts later in the year than it ends, as in the southern hemisphere, it
  // wraps around New Year: with a start in October and an end in April, January passes by the
  // second test. The starting tick belongs to the new period in both cases.
  if (daylightStart < standardStart) return t >= daylightStart && t < standardStart;
  return t >= daylightStart || t < standardStart;
}

ULONGLONG ruleTicks(const SYSTEMTIME &rule, int year) {
  SYSTEMTIME d = win32::transitionDate(rule, year);
  // Seconds and milliseconds above their range are capped so that they cannot carry the change
  // into the next minute.
  d.wSecond = std::min<WORD>(d.wSecond, 59);
  d.wMilliseconds = std::min<WORD>(d.wMilliseconds, 999);
  return toTicks(d);
}

// Signed on purpose: biases are negative east of Greenwich, and the daylight bias usually is too.
LONGLONG minutes(LONG m) { return LONGLONG(m) * LONGLONG(kTicksPerMinute); }

// Keeps at most 31 UTF-16 units, leaving room for the terminator in the 32-unit field.
void copyName(WCHAR (&dst)[32], const char *name) {
  std::u16string w = win32::toUtf16(name ? name : "");
  size_t n = std::min<size_t>(w.size(), 31);
  std::copy(w.begin(), w.begin() + long(n), dst);
  dst[n] = 0;
}

// The local state at a Unix time, from the tz database.
struct LocalState {
  long offset; // seconds east of UTC
  int isDst;
  std::string name;
};
LocalState stateAt(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  // The name is copied because tm_zone points at storage of the C library, which a later tzset may
  // change.
  return LocalState{tm.tm_gmtoff, tm.tm_isdst > 0 ? 1 : 0, tm.tm_zone ? tm.tm_zone : ""};
}

// The C library reads the zone setting (TZ) once unless asked again: read it again whenever it
// changed since the last look, so local times follow the setting as the zone look-ups do.
void followZoneSetting() {
  static auto *lock = new std::mutex;
  static auto *seen = new std::optional<std::string>;
  const char *tzEnv = std::getenv("TZ");
  // An optional keeps an unset TZ distinct from one that is set but empty.
  std::optional<std::string> now = tzEnv ? std::optional<std::string>(tzEnv) : std::nullopt;
  std::lock_guard<std::mutex> guard(*lock);
  if (*seen == now) return;
  tzset();
  *seen = std::move(now);
}

// The name is left out, so a new abbreviation at the same offset does not count as a change.
bool sameState(const LocalState &a, const LocalState &b) { return a.offset == b.offset && a.isDst == b.isDst; }

// The rule (month, weekday, week 1..5 with 5 = last, time of day) for a local time.
SYSTEMTIME ruleFor(time_t utc, long offset) {
  int64_t local = int64_t(utc) + offset;
  // Rounds down for negative values too, so that the seconds of the day stay in 0..86399 before
  // 1970.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  SYSTEMTIME rule{};
  rule.wMonth = WORD(m);
  rule.wDayOfWeek = WORD(weekday(days));
  // A weekday with no later occurrence in its month is written as 5, "last", even if it is the
  // fourth. In March the 25th gives 5, since 32 > 31, while the 24th gives 23 / 7 + 1 = 4.
  rule.wDay = WORD(int(d) + 7 > daysInMonth(y, int(m)) ? 5 : (d - 1) / 7 + 1);
  rule.wHour = WORD(secs / 3600);
  rule.wMinute = WORD((secs % 3600) / 60);
  rule.wSecond = WORD(secs % 60);
  return rule;
}

struct Transition {
  time_t at; // first second of the new state
  LocalState before;
  LocalState after;
};

void probeYear(int year, TIME_ZONE_INFORMATION *tz);

} // namespace

// ---- clocks -----------------------------------------------------------------------------

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after each handled signal, so the loop is what makes the wait endless.
    for (;;) pause();
  }
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into ts, so a signal resumes the rest of the wait
  // instead of restarting it.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned
// subtraction of two readings still works across one wrap.
DWORD GetTickCount() { return DWORD(win32::detail::monotonicMs()); }
ULONGLONG GetTickCount64() { return win32::detail::monotonicMs(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Counts nanoseconds, which must agree with the frequency of 1000000000 reported below.
  count->QuadPart = LONGLONG(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

// ---- calendar and file times --------------------------------------------------------------

void GetSystemTime(LPSYSTEMTIME st) { *st = fromTicks(nowTicks()); }

void GetLocalTime(LPSYSTEMTIME st) {
  ULONGLONG utc = nowTicks();
  if (auto tz = currentTestZone()) {
    *st = fromTicks(win32::utcToLocal(*tz, utc));
    return;
  }
  // Must run before stateAt, since localtime_r need not notice a changed TZ by itself. The current
  // offset is then used directly, without building yearly rules.
  followZoneSetting();
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *st = fromTicks(win32::unixToFileTime(ts.tv_sec + stateAt(ts.tv_sec).offset, uint32_t(ts.tv_nsec)));
}

void GetSystemTimeAsFileTime(LPFILETIME ft) { *ft = split(nowTicks()); }

BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft) {
  if (!st || !ft || !validSystemTime(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = split(toTicks(*st));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st) {
  // The high bit is refused first. The remaining range still runs into the year 30828, which the
  // year check below catches.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEMTIME r = fromTicks(join(*ft));
  if (r.wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *st = r;
  return TRUE;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b) {
  ULONGLONG x = join(*a), y = join(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Uses the rules for the year of the time being converted, not today's, so a summer time gets its
// summer offset in any season. A year the zone look-up refuses makes the call fail with *local
// unchanged.
BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local) {
  TIME_ZONE_INFORMATION tz;
  ULONGLONG u = join(*utc);
  if (!GetTimeZoneInformationForYear(fromTicks(u).wYear, nullptr, &tz)) return FALSE;
  *local = split(win32::utcToLocal(tz, u));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc) {
  TIME_ZONE_INFORMATION tz;
  ULONGLONG l = join(*local);
  // The year is read from the local value itself, because the UTC year is not known until the bias
  // is.
  if (!GetTimeZoneInformationForYear(fromTicks(l).wYear, nullptr, &tz)) return FALSE;
  *utc = split(win32::localToUtc(tz, l));
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *tz, const SYSTEMTIME *utc, LPSYSTEMTIME local) {
  if (!utc || !local || !validSystemTime(*utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Declared outside the branch because tz may point to it until the conversion is done.
  TIME_ZONE_INFORMATION own;
  if (!tz) {
    if (!GetTimeZoneInformationForYear(utc->wYear, nullptr, &own)) return FALSE;
    tz = &own;
  }
  *local = fromTicks(win32::utcToLocal(*tz, toTicks(*utc)));
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *tz, const SYSTEMTIME *local, LPSYSTEMTIME utc) {
  if (!utc || !local || !validSystemTime(*local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION own;
  if (!tz) {
    if (!GetTimeZoneInformationForYear(local->wYear, nullptr, &own)) return FALSE;
    tz = &own;
  }
  *utc = fromTicks(win32::localToUtc(*tz, toTicks(*local)));
  return TRUE;
}

// ---- time zones ------------------------------------------------------------------------------

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  ULONGLONG now = nowTicks();
  if (!GetTimeZoneInformationForYear(fromTicks(now).wYear, nullptr, tz)) return TIME_ZONE_ID_INVALID;
  if (!hasDaylight(*tz)) return TIME_ZONE_ID_UNKNOWN;
  ULONGLONG local = win32::utcToLocal(*tz, now);
  // Works out what standard time would read now and compares. With Bias 300 and DaylightBias -60,
  // summer local time is now - 240 minutes against now - 300, so the result is daylight. A
  // negative bias wraps in the cast, and the unsigned subtraction undoes it.
  ULONGLONG standard = now - ULONGLONG(minutes(tz->Bias + tz->StandardBias));
  return local == standard ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_DAYLIGHT;
}

BOOL GetTimeZoneInformationForYear(USHORT year, PDYNAMIC_TIME_ZONE_INFORMATION dtzi, LPTIME_ZONE_INFORMATION tz) {
  // A dynamic zone is not supported here, so dtzi has to be null.
  if (dtzi || !tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The test zone answers for whatever year is asked and bypasses the tz database and its cache.
  if (auto test = currentTestZone()) {
    *tz = *test;
    return TRUE;
  }
  if (!win32::timeZoneFromTzDatabase(year, tz)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace win32 {

// Stores a copy, so the caller's structure need not outlive the call. Null returns to the tz
// database.
void setTimeZoneForTests(const TIME_ZONE_INFORMATION *tz) {
  std::lock_guard<std::mutex> lock(zoneLock());
  if (tz)
    testZone() = *tz;
  else
    testZone().reset();
}

bool timeZoneFromTzDatabase(int year, TIME_ZONE_INFORMATION *tz) {
  if (!tz || year < 1601 || year > 30827) return false;
  // Probing a year takes a few hundred look-ups, and callers convert times one by one:
  // remember the answers per zone setting and year.
  static auto *cacheLock = new std::mutex;
  static auto *cache = new std::map<std::pair<std::string, int>, TIME_ZONE_INFORMATION>;
  const char *tzEnv = std::getenv("TZ");
  // A set TZ gives a key starting with "=", so it cannot collide with the key for an unset one.
  std::pair<std::string, int> key(tzEnv ? std::string("=") + tzEnv : std::string(), year);
  {
    std::lock_guard<std::mutex> lock(*cacheLock);
    auto it = cache->find(key);
    if (it != cache->end()) {
      *tz = it->second;
      return true;
    }
  }
  // Probing runs without the cache lock so that other threads are not held up. Two threads may
  // probe the same year and store the answer twice, which does no harm.
  probeYear(year, tz);
  std::lock_guard<std::mutex> lock(*cacheLock);
  // Bounds the cache by dropping everything once it exceeds 256 entries; later calls simply probe
  // again.
  if (cache->size() > 256) cache->clear();
  (*cache)[key] = *tz;
  return true;
}

} // namespace win32

namespace {

void probeYear(int year, TIME_ZONE_INFORMATION *tz) {
  tzset();
  *tz = TIME_ZONE_INFORMATION{};
  const time_t start = time_t(daysFromCivil(year, 1, 1) * 86400);
  const time_t end = time_t(daysFromCivil(year + 1, 1, 1) * 86400);

  // Walk the year a day at a time and pin each change of state to its second.
  std::vector<Transition> transitions;
  LocalState prev = stateAt(start);
  // The bound includes the first instant of the next year, so a change during 31 December is still
  // seen.
  for (time_t t = start + 86400; t <= end; t += 86400) {
    LocalState cur = stateAt(t);
    if (sameState(cur, prev)) continue;
    time_t lo = t - 86400, hi = t; // lo in prev state, hi in the new one
    // Halving a span of 86400 seconds needs at most 17 look-ups to reach the exact second.
    while (hi - lo > 1) {
      time_t mid = lo + (hi - lo) / 2;
      if (sameState(stateAt(mid), prev))
        lo = mid;
      else
        hi = mid;
    }
    transitions.push_back(Transition{hi, prev, stateAt(hi)});
    prev = cur;
  }
  const LocalState last = prev;

  // Daylight saving is a pair of changes between two offsets: the lower one is standard
  // time. Going by the offsets rather than the tz database's daylight flag also reads
  // zones that flag their winter time as the saving one (negative daylight saving).
  const Transition *toDaylight = nullptr;
  const Transition *toStandard = nullptr;
  // Takes the first change in each direction. The pointers refer into the vector, so nothing may
  // be added to it from here on.
  for (const auto &tr : transitions) {
    if (!toDaylight && tr.after.offset > tr.before.offset) toDaylight = &tr;
    if (!toStandard && tr.after.offset < tr.before.offset) toStandard = &tr;
  }
  // Both changes must join the same two offsets, for example -18000 to -14400 in spring and back
  // in autumn. A lasting move of the zone's offset therefore does not pass for daylight saving.
  bool pair = toDaylight && toStandard && toDaylight->before.offset == toStandard->after.offset &&
              toDaylight->after.offset == toStandard->before.offset;
  // The change dates keep the zeros set at the top, which is how hasDaylight recognises a year
  // without daylight time.
  if (!pair) {
    // No daylight saving in this year (or a one-way change): the state the year ends in.
    tz->Bias = LONG(-last.offset / 60);
    copyName(tz->StandardName, last.name.c_str());
    copyName(tz->DaylightName, last.name.c_str());
    return;
  }
  const LocalState &standard = toDaylight->before;
  const LocalState &daylight = toDaylight->after;
  // Windows counts minutes to add to local time to reach UTC, the opposite sign of the tz offset:
  // -18000 seconds becomes 300.
  tz->Bias = LONG(-standard.offset / 60);
  tz->StandardBias = 0;
  tz->DaylightBias = LONG(-(daylight.offset - standard.offset) / 60);
  copyName(tz->StandardName, standard.name.c_str());
  copyName(tz->DaylightName, daylight.name.c_str());
  // Windows states each change in the local time that was in force before it.
  tz->DaylightDate = ruleFor(toDaylight->at, toDaylight->before.offset);
  tz->StandardDate = ruleFor(toStandard->at, toStandard->before.offset);
}

} // namespace

namespace win32 {

// Turns a yearly rule into the date it falls on in the given year; the time of day is carried over
// as it is.
SYSTEMTIME transitionDate(const SYSTEMTIME &rule, int year) {
  SYSTEMTIME r = rule;
  if (rule.wYear != 0) return r; // an absolute date
  r.wYear = WORD(year);
  // An out-of-range month becomes January, which keeps the daysInMonth index valid.
  int month = rule.wMonth < 1 || rule.wMonth > 12 ? 1 : rule.wMonth;
  int dow = rule.wDayOfWeek % 7;
  int day;
  if (rule.wDay >= 5) {
    int lastDay = daysInMonth(year, month);
    int lastDow = weekday(daysFromCivil(year, unsigned(month), unsigned(lastDay)));
    // Steps back from the month's last day to the wanted weekday: 31 March 2024 is a Sunday, so
    // "last Sunday" steps back 0 days.
    day = lastDay - (lastDow - dow + 7) % 7;
  } else {
    int week = rule.wDay < 1 ? 1 : rule.wDay;
    int firstDow = weekday(daysFromCivil(year, unsigned(month), 1));
    // For the second Sunday of March 2024 the 1st is a Friday (5), so the day is 1 + 2 + 7 = 10.
    // Week 4 reaches day 28 at most, which every month has.
    day = 1 + (dow - firstDow + 7) % 7 + 7 * (week - 1);
  }
  r.wMonth = WORD(month);
  r.wDay = WORD(day);
  r.wDayOfWeek = WORD(dow);
  return r;
}

ULONGLONG utcToLocal(const TIME_ZONE_INFORMATION &tz, ULONGLONG utc) {
  if (!hasDaylight(tz)) return ULONGLONG(LONGLONG(utc) - minutes(tz.Bias));
  int year = fromTicks(utc).wYear;
  // Each change is stated in the local time before it, so the start of daylight time is moved to
  // UTC with the standard bias and its end with the daylight bias. With Bias 300 and DaylightBias
  // -60, changes at 02:00 become 07:00 and 06:00 UTC.
  ULONGLONG d = ULONGLONG(LONGLONG(ruleTicks(tz.DaylightDate, year)) + minutes(tz.Bias + tz.StandardBias));
  ULONGLONG s = ULONGLONG(LONGLONG(ruleTicks(tz.StandardDate, year)) + minutes(tz.Bias + tz.DaylightBias));
  LONG bias = tz.Bias + (inDaylight(utc, d, s) ? tz.DaylightBias : tz.StandardBias);
  return ULONGLONG(LONGLONG(utc) - minutes(bias));
}

ULONGLONG localToUtc(const TIME_ZONE_INFORMATION &tz, ULONGLONG local) {
  if (!hasDaylight(tz)) return ULONGLONG(LONGLONG(local) + minutes(tz.Bias));
  int year = fromTicks(local).wYear;
  // The rules are already local times and are compared directly. With a change at 02:00, a
  // repeated 01:30 in autumn counts as daylight time, its first occurrence, and a skipped 02:30 in
  // spring is read with the daylight bias as well.
  ULONGLONG d = ruleTicks(tz.DaylightDate, year);
  ULONGLONG s = ruleTicks(tz.StandardDate, year);
  LONG bias = tz.Bias + (inDaylight(local, d, s) ? tz.DaylightBias : tz.StandardBias);
  return ULONGLONG(LONGLONG(local) + minutes(bias));
}

// Expects seconds no earlier than 1601, since a negative sum would wrap in the unsigned cast.
// Nanoseconds are cut to whole 100 ns ticks.
ULONGLONG unixToFileTime(int64_t seconds, uint32_t nanoseconds) {
  return ULONGLONG(seconds + kUnixEpochSeconds) * kTicksPerSecond + nanoseconds / 100;
}

// Dividing before subtracting the epoch rounds down on both sides of 1970: half a second before it
// gives -1, not 0.
int64_t fileTimeToUnix(ULONGLONG fileTime) { return int64_t(fileTime / kTicksPerSecond) - kUnixEpochSeconds; }

} // namespace win32
