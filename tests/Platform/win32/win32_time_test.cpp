// Calendar and file times, and time-zone rules derived from the tz database.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// The weekday stays 0 whatever the date, as SystemTimeToFileTime does not use it. Nothing is
// checked here, so impossible dates can be built for the tests of refusal.
SYSTEMTIME st(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

// Gives the count of 100-nanosecond steps since the start of 1601 as one number. The high half is
// widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG ticks(const SYSTEMTIME &t) {
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The inverse of ticks: the conversion to DWORD keeps the low 32 bits, and the shift brings down
// the high ones. The weekday is filled in by the call.
SYSTEMTIME fromTicks(ULONGLONG v) {
  FILETIME ft{DWORD(v), DWORD(v >> 32)};
  SYSTEMTIME t{};
  EXPECT_TRUE(FileTimeToSystemTime(&ft, &t));
  return t;
}

std::string text(const SYSTEMTIME &t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return buf;
}

// Sets TZ for one test and restores the previous value.
class ZoneGuard {
public:
  explicit ZoneGuard(const char *zone) {
    const char *old = std::getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    // setenv alone changes only the environment; tzset makes the C library take up the new zone.
    // The destructor needs it for the same reason.
    tzset();
  }
  ~ZoneGuard() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool m_had = false;
  std::string m_old;
};

TEST(Win32FileTime, KnownInstantsAndWeekdays) {
  EXPECT_EQ(ticks(st(1601, 1, 1)), 0u);
  // 1970 begins 11644473600 seconds after 1601, and each second has 10000000 ticks.
  EXPECT_EQ(ticks(st(1970, 1, 1)), 116444736000000000ULL);
  // One millisecond less than a day is 86399.999 seconds, which is 863999990000 ticks.
  EXPECT_EQ(ticks(st(2000, 2, 29, 23, 59, 59, 999)) - ticks(st(2000, 2, 29)), 863999990000ULL);
  SYSTEMTIME t = fromTicks(ticks(st(2004, 3, 5, 9, 5, 7, 4)));
  EXPECT_EQ(text(t), "2004-03-05 09:05:07.004");
  EXPECT_EQ(t.wDayOfWeek, 5); // a Friday
  EXPECT_EQ(fromTicks(0).wDayOfWeek, 1); // 1 January 1601 was a Monday
  EXPECT_EQ(text(fromTicks(ticks(st(30827, 12, 31, 23, 59, 59, 999)))), "30827-12-31 23:59:59.999");
}

TEST(Win32FileTime, RoundTripsKeepEveryMillisecond) {
  // Spread over the whole range, including leap days and century years.
  ULONGLONG step = 0x7FFFFFFFFFFFFFFFULL / 997;
  // The step is roughly 29 years and no whole number of days, so the samples also fall on
  // different times of day.
  for (ULONGLONG v = 12345; v < 0x7FFF000000000000ULL; v += step) {
    ULONGLONG ms = v - v % 10000; // a SYSTEMTIME holds milliseconds
    SYSTEMTIME t = fromTicks(ms);
    if (t.wYear > 30827) break;
    ASSERT_EQ(ticks(t), ms) << text(t);
  }
  for (WORD y : {1700, 1900, 2000, 2024, 2100}) {
    SYSTEMTIME feb28 = st(y, 2, 28, 12);
    // 864000000000 ticks are 24 hours. From noon on 28 February this leads to 29 February in 2000
    // and 2024, but to 1 March in 1700, 1900 and 2100, because century years are leap years only
    // when divisible by 400.
    SYSTEMTIME next = fromTicks(ticks(feb28) + 864000000000ULL);
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    EXPECT_EQ(next.wMonth, leap ? 2 : 3) << y;
  }
}

TEST(Win32FileTime, InvalidFieldsAreRefused) {
  // Each entry has one field just outside its range, such as hour 24 or 31 April, so a missing
  // check on a single field shows up. The first is the day before file times begin.
  SYSTEMTIME bad[] = {st(1600, 12, 31), st(2023, 2, 29), st(2024, 13, 1), st(2024, 0, 1), st(2024, 4, 31),
                      st(2024, 1, 1, 24),  st(2024, 1, 1, 0, 60), st(2024, 1, 1, 0, 0, 60), st(2024, 1, 1, 0, 0, 0, 1000)};
  for (const auto &t : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << text(t);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The top bit of the high half makes the 64-bit value negative when read as signed, and such
  // times are refused.
  FILETIME negative{0, 0x80000000u};
  SYSTEMTIME out;
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
}

TEST(Win32FileTime, SystemTimeMatchesTheClock) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // The difference below is unsigned, so the earlier reading must be the one subtracted.
  // GetSystemTime also drops everything below a millisecond, which can only make the first value
  // smaller.
  ULONGLONG a = ticks(now);
  ULONGLONG b = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  EXPECT_LT(b - a, 10000000ULL); // within a second
  EXPECT_NEAR(double(win32::fileTimeToUnix(b)), double(std::time(nullptr)), 2.0);
}

TEST(Win32Clock, TickCountAdvancesWithSleep) {
  DWORD start = GetTickCount();
  Sleep(30);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(Win32TimeZone, TransitionDatesOfDayInMonthRules) {
  // Year 0 marks a yearly rule instead of a fixed date. The day field then holds the week within
  // the month, from 1 to 5, where 5 means the last one.
  auto rule = [](WORD month, WORD dow, WORD week) {
    SYSTEMTIME r{};
    r.wMonth = month;
    r.wDayOfWeek = dow;
    r.wDay = week;
    r.wHour = 2;
    return r;
  };
  // Week 5 must fall back when the month has only four such weekdays. February 2024 has Thursdays
  // on 1, 8, 15, 22 and 29, so the result is 29; in 2023 they are 2, 9, 16 and 23, so it is 23.
  struct Case {
    SYSTEMTIME rule;
    int year;
    int day;
  } cases[] = {
      {rule(3, 0, 5), 2024, 31}, // last Sunday of March, on the last day
      {rule(3, 0, 5), 2025, 30},
      {rule(10, 0, 5), 2024, 27},
      {rule(3, 0, 2), 2024, 10}, // second Sunday
      {rule(11, 0, 1), 2024, 3},
      {rule(2, 4, 5), 2024, 29}, // last Thursday of a leap February
      {rule(2, 4, 5), 2023, 23},
      {rule(9, 1, 1), 2024, 2}, // first Monday, day 1 a Sunday
  };
  for (const auto &c : cases) {
    SYSTEMTIME d = win32::transitionDate(c.rule, c.year);
    EXPECT_EQ(d.wYear, c.year);
    EXPECT_EQ(d.wMonth, c.rule.wMonth);
    EXPECT_EQ(d.wDay, c.day) << "month " << c.rule.wMonth << " year " << c.year;
    EXPECT_EQ(d.wHour, 2);
  }
}

// A central European zone: bias -60, daylight from the last Sunday of March 02:00
// to the last Sunday of October 03:00.
TIME_ZONE_INFORMATION centralEurope() {
  TIME_ZONE_INFORMATION tz{};
  // A bias is the number of minutes to add to local time to get UTC, so zones east of Greenwich
  // are negative. The daylight bias comes on top: -60 and -60 put summer time two hours ahead.
  tz.Bias = -60;
  tz.DaylightBias = -60;
  tz.DaylightDate.wMonth = 3;
  tz.DaylightDate.wDay = 5;
  // Hours are given on the clock in force before the change. 02:00 standard time and 03:00
  // daylight time are therefore both 01:00 UTC, the moment tested for each change.
  tz.DaylightDate.wHour = 2;
  tz.StandardDate.wMonth = 10;
  tz.StandardDate.wDay = 5;
  tz.StandardDate.wHour = 3;
  return tz;
}

TEST(Win32TimeZone, RulesConvertEachYearByItsOwnDates) {
  TIME_ZONE_INFORMATION tz = centralEurope();
  // In March 00:59:59 UTC plus one hour is 01:59:59, and a second later 01:00 plus two hours is
  // 03:00, so local hour 2 is missing. In October the clock goes from 02:59:59 back to 02:00, so
  // that hour occurs twice. The 1999 case changes on the 28th, that year's last Sunday.
  struct Case {
    SYSTEMTIME utc;
    std::string local;
  } cases[] = {
      {st(2024, 7, 15, 10), "2024-07-15 12:00:00.000"},
      {st(2024, 1, 15, 11), "2024-01-15 12:00:00.000"},
      {st(2024, 3, 31, 0, 59, 59), "2024-03-31 01:59:59.000"}, // last second of standard time
      {st(2024, 3, 31, 1), "2024-03-31 03:00:00.000"},
      {st(2024, 10, 27, 0, 59, 59), "2024-10-27 02:59:59.000"},
      {st(2024, 10, 27, 1), "2024-10-27 02:00:00.000"},
      {st(1999, 3, 28, 1), "1999-03-28 03:00:00.000"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text(fromTicks(win32::utcToLocal(tz, ticks(c.utc)))), c.local) << text(c.utc);
  }
  EXPECT_EQ(text(fromTicks(win32::localToUtc(tz, ticks(st(2024, 7, 15, 12))))), "2024-07-15 10:00:00.000");
  EXPECT_EQ(text(fromTicks(win32::localToUtc(tz, ticks(st(2024, 1, 15, 12))))), "2024-01-15 11:00:00.000");

  TIME_ZONE_INFORMATION plain{};
  // Without months in the two dates there is no daylight time, so July gets the plain bias: 12:00
  // less 300 minutes is 07:00.
  plain.Bias = 300;
  EXPECT_EQ(text(fromTicks(win32::utcToLocal(plain, ticks(st(2024, 7, 1, 12))))), "2024-07-01 07:00:00.000");
}

TEST(Win32TimeZone, SouthernZoneWrapsTheYear) {
  TIME_ZONE_INFORMATION tz{};
  // Daylight time starts in month 10 and ends in month 4, so it covers both ends of the calendar
  // year. January and December are 11 hours ahead and July is 10, which takes 20:00 on 31 December
  // to 07:00 on 1 January.
  tz.Bias = -600;
  tz.DaylightBias = -60;
  tz.DaylightDate = SYSTEMTIME{0, 10, 0, 1, 2, 0, 0, 0};  // first Sunday of October 02:00
  tz.StandardDate = SYSTEMTIME{0, 4, 0, 1, 3, 0, 0, 0};   // first Sunday of April 03:00
  EXPECT_EQ(text(fromTicks(win32::utcToLocal(tz, ticks(st(2024, 1, 15))))), "2024-01-15 11:00:00.000");
  EXPECT_EQ(text(fromTicks(win32::utcToLocal(tz, ticks(st(2024, 7, 15))))), "2024-07-15 10:00:00.000");
  EXPECT_EQ(text(fromTicks(win32::utcToLocal(tz, ticks(st(2024, 12, 31, 20))))), "2025-01-01 07:00:00.000");
}

struct DerivedCase {
  const char *zone;
  int year;
  LONG bias;
  LONG daylightBias;
  SYSTEMTIME daylight; // month, weekday, week, hour as a rule
  SYSTEMTIME standard;
};

SYSTEMTIME rule(WORD month, WORD dow, WORD week, WORD hour) { return SYSTEMTIME{0, month, dow, week, hour, 0, 0, 0}; }

// Year 0 is checked because a fixed date there would hold for one year only.
void expectRule(const SYSTEMTIME &actual, const SYSTEMTIME &expected, const std::string &what) {
  EXPECT_EQ(actual.wYear, 0) << what;
  EXPECT_EQ(actual.wMonth, expected.wMonth) << what;
  EXPECT_EQ(actual.wDayOfWeek, expected.wDayOfWeek) << what;
  EXPECT_EQ(actual.wDay, expected.wDay) << what;
  EXPECT_EQ(actual.wHour, expected.wHour) << what;
  EXPECT_EQ(actual.wMinute, 0) << what;
}

// The derived rules must reproduce the tz database's own local time for the whole year.
void expectAgreesWithTzDatabase(const TIME_ZONE_INFORMATION &tz, int year, const std::string &zone) {
  // Ticks become whole seconds since 1601, and the seconds between 1601 and 1970 are then
  // subtracted to get Unix time.
  time_t start = time_t((ticks(st(WORD(year), 1, 1)) / 10000000ULL) - 11644473600ULL);
  // The step of 3 hours 17 minutes does not divide a day, so the samples drift through the hours
  // and come near the changes from different sides. They cover 366 days, enough for a leap year.
  for (time_t t = start; t < start + 366 * 86400; t += 3 * 3600 + 17 * 60) {
    struct tm tm {};
    localtime_r(&t, &tm);
    ULONGLONG utc = win32::unixToFileTime(t);
    SYSTEMTIME local = fromTicks(win32::utcToLocal(tz, utc));
    ASSERT_EQ(local.wHour, tm.tm_hour) << zone << " at unix " << t;
    ASSERT_EQ(local.wDay, tm.tm_mday) << zone << " at unix " << t;
  }
}

TEST(Win32TimeZone, DerivedFromPosixZoneRules) {
  // POSIX offsets count westward, so "CET-1" gives bias -60 and "EST5" gives 300. M3.5.0 means
  // month 3, week 5, weekday 0, while rule() takes the weekday before the week. A change without a
  // time happens at 02:00, and "/3" moves it to 03:00.
  DerivedCase cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2024, -60, -60, rule(3, 0, 5, 2), rule(10, 0, 5, 3)},
      {"EST5EDT,M3.2.0,M11.1.0", 2024, 300, -60, rule(3, 0, 2, 2), rule(11, 0, 1, 2)},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2024, -600, -60, rule(10, 0, 1, 2), rule(4, 0, 1, 3)},
      {"<+0530>-5:30", 2024, -330, 0, rule(0, 0, 0, 0), rule(0, 0, 0, 0)},
  };
  for (const auto &c : cases) {
    ZoneGuard zone(c.zone);
    TIME_ZONE_INFORMATION tz;
    ASSERT_TRUE(GetTimeZoneInformationForYear(USHORT(c.year), nullptr, &tz)) << c.zone;
    EXPECT_EQ(tz.Bias, c.bias) << c.zone;
    EXPECT_EQ(tz.StandardBias, 0) << c.zone;
    EXPECT_EQ(tz.DaylightBias, c.daylightBias) << c.zone;
    expectRule(tz.DaylightDate, c.daylight, std::string(c.zone) + " daylight");
    expectRule(tz.StandardDate, c.standard, std::string(c.zone) + " standard");
    expectAgreesWithTzDatabase(tz, c.year, c.zone);
  }
}

TEST(Win32TimeZone, RulesFollowTheYearAsked) {
  // Zone files: New York changed its rules in 2007; Dublin flags its winter time as the
  // saving one, which must still read as standard time with bias 0.
  struct FileCase {
    const char *zone;
    // Its zone text stays empty because the name comes from the field above. Dublin's hours 1 and
    // 2 are both 01:00 UTC, read on the winter and the summer clock.
    DerivedCase expected;
    const char *standardName;
  } cases[] = {
      {"America/New_York", {"", 2006, 300, -60, rule(4, 0, 1, 2), rule(10, 0, 5, 2)}, "EST"},
      {"America/New_York", {"", 2024, 300, -60, rule(3, 0, 2, 2), rule(11, 0, 1, 2)}, "EST"},
      {"Europe/Dublin", {"", 2024, 0, -60, rule(3, 0, 5, 1), rule(10, 0, 5, 2)}, "GMT"},
      {"Asia/Tokyo", {"", 2024, -540, 0, rule(0, 0, 0, 0), rule(0, 0, 0, 0)}, "JST"},
  };
  for (const auto &c : cases) {
    // The C library does not report an unknown zone name, so without this check a missing file
    // would look like wrong rules.
    if (access((std::string("/usr/share/zoneinfo/") + c.zone).c_str(), R_OK) != 0) GTEST_SKIP() << "no tz files";
    ZoneGuard zone(c.zone);
    TIME_ZONE_INFORMATION tz;
    std::string what = std::string(c.zone) + " " + std::to_string(c.expected.year);
    ASSERT_TRUE(GetTimeZoneInformationForYear(USHORT(c.expected.year), nullptr, &tz)) << what;
    EXPECT_EQ(tz.Bias, c.expected.bias) << what;
    EXPECT_EQ(tz.DaylightBias, c.expected.daylightBias) << what;
    expectRule(tz.DaylightDate, c.expected.daylight, what + " daylight");
    expectRule(tz.StandardDate, c.expected.standard, what + " standard");
    EXPECT_EQ(win32::toUtf8(tz.StandardName), c.standardName) << what;
    expectAgreesWithTzDatabase(tz, c.expected.year, what);
  }
}

TEST(Win32TimeZone, InjectedZoneReplacesTheDatabase) {
  // The environment says UTC while the injected zone has bias -60, so each result shows which of
  // the two was used.
  ZoneGuard zone("UTC0");
  TIME_ZONE_INFORMATION tz = centralEurope();
  win32::setTimeZoneForTests(&tz);
  TIME_ZONE_INFORMATION got;
  ASSERT_TRUE(GetTimeZoneInformationForYear(1990, nullptr, &got));
  EXPECT_EQ(got.Bias, -60);
  DWORD id = GetTimeZoneInformation(&got);
  // Which one it is depends on the season in which the test runs.
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);

  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  // There are 600000000 ticks in a minute. The two clocks are read one after the other and the
  // division drops fractions, so a minute less than the full offset is accepted as well.
  LONGLONG diffMinutes = (LONGLONG(ticks(local)) - LONGLONG(ticks(utc))) / 600000000LL;
  EXPECT_TRUE(diffMinutes == 60 || diffMinutes == 120 || diffMinutes == 59 || diffMinutes == 119) << diffMinutes;

  FILETIME u{}, l{};
  ULONGLONG july = ticks(st(2024, 7, 15, 10));
  // A July time gets the summer offset of two hours whatever the season of the run, so the
  // conversion goes by the date it is given and not by today's offset.
  u = FILETIME{DWORD(july), DWORD(july >> 32)};
  ASSERT_TRUE(FileTimeToLocalFileTime(&u, &l));
  EXPECT_EQ(text(fromTicks((ULONGLONG(l.dwHighDateTime) << 32) | l.dwLowDateTime)), "2024-07-15 12:00:00.000");

  // Null ends the injection, and the UTC setting made at the top takes effect again: no bias, no
  // daylight time and no change dates.
  win32::setTimeZoneForTests(nullptr);
  ASSERT_TRUE(GetTimeZoneInformationForYear(2024, nullptr, &got));
  EXPECT_EQ(got.Bias, 0);
  EXPECT_EQ(GetTimeZoneInformation(&got), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(got.StandardDate.wMonth, 0);
}

// Local time follows the zone setting as it is now, even when the setting changed without the
// C library being asked to read it again (as a test's or a program's own setenv does).
TEST(Win32TimeZone, LocalTimeFollowsAZoneSettingChangedMeanwhile) {
  // The loop below changes the variable directly, so this guard is what restores the original
  // setting at the end.
  ZoneGuard restore("UTC0");
  const struct {
    const char *zone;
    // Counts eastward, so its sign is opposite to that of a bias: "EST5" is -300. The last case
    // returns to UTC to show that an earlier zone is not kept.
    LONGLONG minutesEast;
  } cases[] = {{"UTC0", 0}, {"EST5", -300}, {"<+09>-9", 540}, {"UTC0", 0}};
  for (const auto &c : cases) {
    setenv("TZ", c.zone, 1); // no tzset(): GetLocalTime must notice by itself
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    // Both values are made signed before subtracting, since zones west of Greenwich give a
    // negative difference. The half minute allowed below covers the time between the two readings.
    double minutesEast = double(LONGLONG(ticks(local)) - LONGLONG(ticks(utc))) / 600000000.0;
    EXPECT_NEAR(minutesEast, double(c.minutesEast), 0.5) << c.zone;
  }
}

TEST(Win32TimeZone, BadArgumentsFail) {
  TIME_ZONE_INFORMATION tz;
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  // A dynamic zone record is refused even with a valid place for the result, so callers have to
  // pass null and use the current zone.
  EXPECT_FALSE(GetTimeZoneInformationForYear(2024, &dynamic, &tz));
  EXPECT_FALSE(GetTimeZoneInformationForYear(2024, nullptr, nullptr));
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

} // namespace
