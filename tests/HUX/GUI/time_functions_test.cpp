// Date and time functions: calendar arithmetic and zone conversion with zones set through TZ.
#include "NEB_TimeFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
public:
  explicit ZoneScope(const char *zone) {
    const char *old = getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  bool m_had = false;
  std::string m_old;
};

SYSTEMTIME at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME st{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(s), 0};
  normalizeSystemTime(&st);
  return st;
}

std::string show(const SYSTEMTIME &st) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u w%u", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond, st.wDayOfWeek);
  return buf;
}

const char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
const char kSydney[] = "AEST-10AEDT,M10.1.0,M4.1.0/3";

TEST(TimeFunctions, TransitionRulesFindTheOccurrenceOfTheWeekday) {
  // February 2026 has four of every weekday; March 2026 five Sundays, Mondays and Tuesdays.
  struct {
    WORD month, weekday, occurrence;
    const char *want;
  } table[] = {
      {2, 6, 5, "2026-02-28 02:00:00 w6"}, // last Saturday of a month with four
      {2, 0, 5, "2026-02-22 02:00:00 w0"},
      {3, 0, 4, "2026-03-22 02:00:00 w0"}, // fourth of five is not the last
      {3, 0, 5, "2026-03-29 02:00:00 w0"},
      {3, 2, 5, "2026-03-31 02:00:00 w2"}, // the month's last day itself
      {3, 0, 2, "2026-03-08 02:00:00 w0"},
      {11, 0, 1, "2026-11-01 02:00:00 w0"}, // the month begins on the weekday
      {10, 6, 1, "2026-10-03 02:00:00 w6"},
  };
  for (auto &c : table) {
    SYSTEMTIME rule{0, c.month, c.weekday, c.occurrence, 2, 0, 0, 0};
    ULONGLONG t = getTransitionTime(&rule, 2026);
    SYSTEMTIME got;
    FileTimePartsToSystemTime(DWORD(t), DWORD(t >> 32), &got);
    EXPECT_EQ(show(got), c.want) << c.month << " " << c.weekday << " " << c.occurrence;
  }
}

TEST(TimeFunctions, ZoneConversionTable) {
  struct {
    const char *zone;
    SYSTEMTIME local;
    const char *utc;
    int daylight;
  } table[] = {
      // no daylight time: the bias alone, every day of the year
      {"JST-9", at(2026, 7, 1, 12), "2026-07-01 03:00:00 w3", 0},
      {"JST-9", at(2026, 1, 1, 3), "2025-12-31 18:00:00 w3", 0},
      // exactly at the change to daylight time the daylight bias applies, a second before not
      {kNewYork, at(2026, 3, 8, 1, 59, 59), "2026-03-08 06:59:59 w0", 0},
      {kNewYork, at(2026, 3, 8, 3, 0, 0), "2026-03-08 07:00:00 w0", 1},
      // exactly at the return to standard time the standard bias applies
      {kNewYork, at(2026, 11, 1, 1, 59, 59), "2026-11-01 05:59:59 w0", 1},
      {kNewYork, at(2026, 11, 1, 2, 0, 0), "2026-11-01 07:00:00 w0", 0},
      // a southern zone is in daylight time in January, not in July
      {kSydney, at(2026, 1, 15, 12), "2026-01-15 01:00:00 w4", 1},
      {kSydney, at(2026, 7, 15, 12), "2026-07-15 02:00:00 w3", 0},
  };
  for (auto &c : table) {
    ZoneScope zone(c.zone);
    SYSTEMTIME st = c.local;
    localToUtcSystemTime(&st);
    EXPECT_EQ(show(st), c.utc) << c.zone << " " << show(c.local);
    int daylight = -1;
    utcToLocalSystemTime(&st, &daylight);
    EXPECT_EQ(show(st), show(c.local)) << c.zone;
    EXPECT_EQ(daylight, c.daylight) << c.zone << " " << show(c.local);
  }
}

TEST(TimeFunctions, LocalToUtcAtTheChangeMoments) {
  ZoneScope zone(kNewYork);
  // the hour skipped in March already counts as daylight time from its first second
  SYSTEMTIME st = at(2026, 3, 8, 2, 0, 0);
  localToUtcSystemTime(&st);
  EXPECT_EQ(show(st), "2026-03-08 06:00:00 w0");
  // UTC moments around the changes, with the flag
  struct {
    SYSTEMTIME utc;
    const char *local;
    int daylight;
  } table[] = {
      {at(2026, 3, 8, 6, 59, 59), "2026-03-08 01:59:59 w0", 0},
      {at(2026, 3, 8, 7, 0, 0), "2026-03-08 03:00:00 w0", 1},
      {at(2026, 11, 1, 5, 59, 59), "2026-11-01 01:59:59 w0", 1},
      {at(2026, 11, 1, 6, 0, 0), "2026-11-01 01:00:00 w0", 0},
  };
  for (auto &c : table) {
    SYSTEMTIME t = c.utc;
    int daylight = -1;
    utcToLocalSystemTime(&t, &daylight);
    EXPECT_EQ(show(t), c.local);
    EXPECT_EQ(daylight, c.daylight) << c.local;
  }
  ULONGLONG t = systemTimeToUInt64(&table[1].utc);
  utcFileTimeToLocal(&t); // the flag may be left out
  EXPECT_EQ(t, systemTimeToUInt64(&table[1].utc) - 4 * NEB_TIME_HOUR);
}

TEST(TimeFunctions, ChangeDays) {
  struct {
    const char *zone;
    SYSTEMTIME date;
    int answer, minutes;
  } table[] = {
      {kNewYork, at(2026, 3, 8), 1, -60},  {kNewYork, at(2026, 11, 1), 1, 60},
      {kNewYork, at(2026, 3, 9), 0, 0},    {kNewYork, at(2027, 3, 14, 23), 1, -60},
      {kSydney, at(2026, 4, 5), 1, 60},    {kSydney, at(2026, 10, 4), 1, -60},
  };
  for (auto &c : table) {
    ZoneScope zone(c.zone);
    int minutes = 999;
    EXPECT_EQ(getDaylightChangeOnDate(&c.date, &minutes), c.answer) << c.zone << " " << show(c.date);
    EXPECT_EQ(minutes, c.minutes) << c.zone << " " << show(c.date);
  }
  ZoneScope zone("JST-9");
  SYSTEMTIME day = at(2026, 1, 1);
  for (int i = 0; i < 365; ++i, addToSystemTime(&day, 1, 0, 0, 0)) {
    int minutes = 999;
    ASSERT_EQ(getDaylightChangeOnDate(&day, &minutes), 0) << show(day);
    ASSERT_EQ(minutes, 0);
  }
}

TEST(TimeFunctions, Arithmetic) {
  struct {
    SYSTEMTIME from;
    int days, hours, minutes, seconds;
    const char *want;
  } table[] = {
      {at(2024, 3, 1), -1, 0, 0, 0, "2024-02-29 00:00:00 w4"}, // leap year
      {at(2026, 3, 1), -1, 0, 0, 0, "2026-02-28 00:00:00 w6"}, // common year
      {at(2100, 3, 1), -1, 0, 0, 0, "2100-02-28 00:00:00 w0"}, // a century that is no leap year
      {at(2026, 12, 31, 23, 59, 59), 0, 0, 0, 1, "2027-01-01 00:00:00 w5"},
      {at(2026, 1, 1), 0, -1, -1, -1, "2025-12-31 22:58:59 w3"},
      {at(2026, 1, 1), 400, 25, 61, 3601, "2027-02-06 03:01:01 w6"},
  };
  for (auto &c : table) {
    SYSTEMTIME st = c.from;
    addToSystemTime(&st, c.days, c.hours, c.minutes, c.seconds);
    EXPECT_EQ(show(st), c.want) << show(c.from);
    FILETIME ft;
    ULONGLONG t = systemTimeToUInt64(&c.from);
    MakeFileTime(DWORD(t), DWORD(t >> 32), &ft);
    addToFileTime(&ft, c.days, c.hours, c.minutes, c.seconds);
    EXPECT_EQ(fileTimeToUInt64(&ft), systemTimeToUInt64(&st));
  }
}

TEST(TimeFunctions, SplittingSpans) {
  struct {
    ULONGLONG span;
    UINT days, hours, minutes, seconds;
  } table[] = {
      {90061ULL * NEB_TIME_SECOND, 1, 1, 1, 1},
      {90061ULL * NEB_TIME_SECOND + 9999999, 1, 1, 1, 1}, // fractions dropped
      {0, 0, 0, 0, 0},
      {86399ULL * NEB_TIME_SECOND, 0, 23, 59, 59},
      {400ULL * NEB_TIME_DAY, 400, 0, 0, 0},
  };
  for (auto &c : table) {
    UINT d = 9, h = 9, m = 9, s = 9;
    splitTimeSpan(c.span, &d, &h, &m, &s);
    EXPECT_EQ(d, c.days);
    EXPECT_EQ(h, c.hours);
    EXPECT_EQ(m, c.minutes);
    EXPECT_EQ(s, c.seconds);
  }
}

#ifdef MARVANE_HANDHELD
TEST(TimeFunctions, HandheldConvertsFileTimesInPlace) {
  ZoneScope zone(kSydney);
  SYSTEMTIME local = at(2026, 1, 15, 12);
  ULONGLONG t = systemTimeToUInt64(&local);
  FILETIME ft;
  MakeFileTime(DWORD(t), DWORD(t >> 32), &ft);
  localFileTimeToUtc(&ft);
  EXPECT_EQ(fileTimeToUInt64(&ft), t - 11 * NEB_TIME_HOUR);
  int daylight = -1;
  utcFileTimeToLocal(&ft, &daylight);
  EXPECT_EQ(fileTimeToUInt64(&ft), t);
  EXPECT_EQ(daylight, 1);
}
#endif

} // namespace
