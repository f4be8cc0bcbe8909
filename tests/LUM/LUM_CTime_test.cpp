// Local time follows the zone's rules for the value's own year. Zones are injected
// through the platform layer, so these tests do not depend on the machine's zone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "LUM_CTime.h"
#include "LUM_CTimeSpan.h"

namespace {

// Times and spans are counted in units of 100 nanoseconds, as in FILETIME, so a second is
// 10,000,000 of them.
const int64_t kSecond = 10000000;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;

std::string utf8(const LUM_CString &text) { return std::string((const char *)text.mb_str()); }

// Builds a yearly recurring switch rule in the Windows form. The year stays 0, which marks the
// date as a rule and not a fixed day. wDay is then the occurrence of the weekday within the month,
// where 5 means the last one, and weekday 0 is Sunday.
SYSTEMTIME rule(WORD month, WORD week, WORD weekday, WORD hour) {
  SYSTEMTIME at;
  std::memset(&at, 0, sizeof(at));
  at.wMonth = month;
  at.wDay = week;
  at.wDayOfWeek = weekday;
  at.wHour = hour;
  return at;
}

// Central European rules: UTC+1, daylight from the last Sunday of March 02:00 to the
// last Sunday of October 03:00.
TIME_ZONE_INFORMATION centralEurope() {
  // Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
  // DaylightBias comes on top of Bias: -60 and -60 give -120 in summer, which is UTC+2. Each
  // switch hour is read on the clock in force just before that switch.
  TIME_ZONE_INFORMATION zone;
  std::memset(&zone, 0, sizeof(zone));
  zone.Bias = -60;
  zone.DaylightBias = -60;
  zone.DaylightDate = rule(3, 5, 0, 2);
  zone.StandardDate = rule(10, 5, 0, 3);
  return zone;
}

// Southern rules: UTC+10, daylight from the first Sunday of October 02:00 to the first
// Sunday of April 03:00.
TIME_ZONE_INFORMATION southern() {
  // Daylight time begins in a later month than it ends, so its period runs across the new year. In
  // that period the offset is -600 - 60 = -660 minutes, or UTC+11.
  TIME_ZONE_INFORMATION zone;
  std::memset(&zone, 0, sizeof(zone));
  zone.Bias = -600;
  zone.DaylightBias = -60;
  zone.DaylightDate = rule(10, 1, 0, 2);
  zone.StandardDate = rule(4, 1, 0, 3);
  return zone;
}

// The zeroed switch dates have month 0, which in this structure means that the zone has no
// daylight saving.
TIME_ZONE_INFORMATION withoutDaylightSaving(LONG bias) {
  TIME_ZONE_INFORMATION zone;
  std::memset(&zone, 0, sizeof(zone));
  zone.Bias = bias;
  return zone;
}

// Keeps a zone in force for one scope. The destructor also runs when a failed ASSERT leaves the
// test early, so the zone can't leak into the next test. It passes null instead of putting back an
// earlier zone, so scopes must not be nested.
class InjectedZone {
public:
  explicit InjectedZone(const TIME_ZONE_INFORMATION &zone) { win32::setTimeZoneForTests(&zone); }
  ~InjectedZone() { win32::setTimeZoneForTests(nullptr); }
};

// Takes the fields as they are, without any zone conversion. The tests also use it to write down
// an expected local clock reading, to be compared with the result of toLocal.
LUM_CTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
  return LUM_CTime(year, month, day, hour, minute, second, ms);
}

// Reads the fields as local clock time. The detour through utc only fills in a SYSTEMTIME;
// SetLocalTime does the conversion, by the zone in force at the call, so a zone must be injected
// first.
LUM_CTime fromLocal(int year, int month, int day, int hour, int minute, int second = 0) {
  SYSTEMTIME local;
  utc(year, month, day, hour, minute, second).GetSystemTime(local);
  LUM_CTime time;
  time.SetLocalTime(local);
  return time;
}

// The result is shifted: its unconverted fields show the local clock. It must be compared with
// utc(...) of the expected clock reading, not with a real moment.
LUM_CTime toLocal(const LUM_CTime &time) {
  FILETIME local;
  time.GetLocalTime(local);
  return LUM_CTime(local);
}

// The edge cases settle clock times that are missing or occur twice. 02:00 on 28 March 2004 is
// skipped by the clock, yet counts as daylight time and gives 00:00 UTC. 02:59 on 31 October
// occurs twice and is taken as the first, daylight one: 00:59 UTC. March 2005 has only four
// Sundays, so week 5 has to fall back to the last, the 27th.
TEST(LUM_CTime, LocalToUtcUsesTheRulesOfTheValuesYear) {
  // Must come before the table, because fromLocal converts while the cases are being built.
  InjectedZone zone(centralEurope());
  struct Case {
    const char *name;
    LUM_CTime local;
    LUM_CTime expectedUtc;
  } cases[] = {
      {"summer", fromLocal(2004, 7, 15, 12, 0), utc(2004, 7, 15, 10, 0)},
      {"winter", fromLocal(2004, 1, 15, 12, 0), utc(2004, 1, 15, 11, 0)},
      {"far past summer", fromLocal(1999, 7, 15, 12, 0), utc(1999, 7, 15, 10, 0)},
      // Daylight time starts on 28 March 2004 at 02:00 local.
      {"last standard minute", fromLocal(2004, 3, 28, 1, 59), utc(2004, 3, 28, 0, 59)},
      {"first daylight minute", fromLocal(2004, 3, 28, 2, 0), utc(2004, 3, 28, 0, 0)},
      // Standard time starts on 31 October 2004 at 03:00 local daylight time.
      {"last daylight minute", fromLocal(2004, 10, 31, 2, 59), utc(2004, 10, 31, 0, 59)},
      {"first standard minute", fromLocal(2004, 10, 31, 3, 0), utc(2004, 10, 31, 2, 0)},
      // In 2005 the last Sunday of March is the 27th.
      {"week 5 of 2005", fromLocal(2005, 3, 27, 2, 30), utc(2005, 3, 27, 0, 30)},
      {"a week before, 2005", fromLocal(2005, 3, 20, 2, 30), utc(2005, 3, 20, 1, 30)},
  };
  // Comparing the serialized texts instead of the values makes a failure print both sides.
  for (const Case &c : cases)
    EXPECT_EQ(utf8(c.local.Serialize()), utf8(c.expectedUtc.Serialize())) << c.name;
}

// Both switches happen at 01:00 UTC: 02:00 at UTC+1 in spring and 03:00 at UTC+2 in autumn. The
// local clock jumps from 01:59:59 to 03:00, and later falls from 02:59:59 back to 02:00. The last
// case has different years in UTC and local time.
TEST(LUM_CTime, UtcToLocalSwitchesAtTheTransitionMoments) {
  InjectedZone zone(centralEurope());
  struct Case {
    const char *name;
    LUM_CTime utcTime;
    LUM_CTime expectedLocal;
  } cases[] = {
      {"before spring", utc(2004, 3, 28, 0, 59, 59), utc(2004, 3, 28, 1, 59, 59)},
      {"at spring", utc(2004, 3, 28, 1, 0), utc(2004, 3, 28, 3, 0)},
      {"before autumn", utc(2004, 10, 31, 0, 59, 59), utc(2004, 10, 31, 2, 59, 59)},
      {"at autumn", utc(2004, 10, 31, 1, 0), utc(2004, 10, 31, 2, 0)},
      {"new year", utc(2004, 12, 31, 23, 30), utc(2005, 1, 1, 0, 30)},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(toLocal(c.utcTime) == c.expectedLocal) << c.name << ": " << utf8(toLocal(c.utcTime));
}

// A check that daylight time lies between its start and end date within one year would fail here,
// since October comes after April. Noon in January is 01:00 UTC at UTC+11, while noon in July is
// 02:00 UTC at UTC+10.
TEST(LUM_CTime, SouthernZonesHaveDaylightTimeAroundTheNewYear) {
  InjectedZone zone(southern());
  EXPECT_TRUE(fromLocal(2004, 1, 15, 12, 0) == utc(2004, 1, 15, 1, 0));
  EXPECT_TRUE(fromLocal(2004, 7, 15, 12, 0) == utc(2004, 7, 15, 2, 0));
  EXPECT_TRUE(toLocal(utc(2004, 12, 24, 1, 0)) == utc(2004, 12, 24, 12, 0));
  EXPECT_TRUE(toLocal(utc(2004, 7, 15, 2, 0)) == utc(2004, 7, 15, 12, 0));
}

TEST(LUM_CTime, WithoutDaylightSavingOnlyTheBiasApplies) {
  // A positive bias lies west of Greenwich: 300 minutes is UTC-5, so noon is 17:00 UTC in July and
  // January alike.
  InjectedZone zone(withoutDaylightSaving(300));
  EXPECT_TRUE(fromLocal(2004, 7, 15, 12, 0) == utc(2004, 7, 15, 17, 0));
  EXPECT_TRUE(fromLocal(2004, 1, 15, 12, 0) == utc(2004, 1, 15, 17, 0));
  EXPECT_TRUE(toLocal(utc(2004, 7, 15, 17, 0)) == utc(2004, 7, 15, 12, 0));
}

// The machine's zone from the tz database: New York moved its spring change from the
// first Sunday of April to the second Sunday of March in 2007.
TEST(LUM_CTime, RulesChangeWithTheYearInTheTzDatabase) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York"))
    GTEST_SKIP() << "no tz database";
  const char *saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string savedValue = saved ? saved : "";
  // No zone is injected here, so the conversion falls back to the process's own zone. TZ is
  // process-wide, and tzset makes the C library read it again.
  setenv("TZ", "America/New_York", 1);
  tzset();
  LUM_CTime before = fromLocal(2006, 3, 20, 12, 0);
  LUM_CTime after = fromLocal(2008, 3, 20, 12, 0);
  // Restored before the expectations run. A variable that was not set is removed again, since an
  // empty TZ is not the same as none.
  if (saved)
    setenv("TZ", savedValue.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // On 20 March 2006 the change was still to come, so noon is UTC-5 and gives 17:00.
  EXPECT_TRUE(before == utc(2006, 3, 20, 17, 0)) << utf8(before);
  // In 2008 the change fell on 9 March, so the same day is already at UTC-4 and gives 16:00.
  EXPECT_TRUE(after == utc(2008, 3, 20, 16, 0)) << utf8(after);
}

TEST(LUM_CTime, DateAndTimeStringsAreLocal) {
  InjectedZone zone(centralEurope());
  // fromLocal takes no milliseconds, so the 4 ms are added as a span.
  LUM_CTime time = fromLocal(2004, 3, 5, 9, 5, 7) + LUM_CTimeSpan(0, 0, 0, 0, 4);
  // Month, day and hour are not padded; minutes and seconds get two digits and milliseconds three.
  EXPECT_EQ(utf8(time.GetDateString()), "3-5-2004");
  EXPECT_EQ(utf8(time.GetTimeString()), "9:05:07.004");
  EXPECT_EQ(utf8(LUM_CString(time)), "3-5-2004 9:05:07.004");
}

// The whole part counts days and the fraction is the time of day: 1.5 is noon on the 31st, and
// 18:00 adds 0.75.
TEST(LUM_CTime, OleDatesCountDaysFrom30December1899) {
  EXPECT_TRUE(LUM_CTime(0.0) == utc(1899, 12, 30, 0, 0));
  EXPECT_EQ(LUM_CTime(0.0).GetOleDateTime(), 0.0);
  EXPECT_TRUE(LUM_CTime(1.5) == utc(1899, 12, 31, 12, 0));
  EXPECT_DOUBLE_EQ(utc(2004, 1, 1, 18, 0).GetOleDateTime(), 37987.75);
}

TEST(LUM_CTime, RoundingToFractionsOfASecond) {
  const double second = 1.0 / 86400;
  EXPECT_DOUBLE_EQ(LUM_CTime::RoundDateToNthOfASecond(100 + 1.6 * second, 1), 100 + 2 * second);
  EXPECT_DOUBLE_EQ(LUM_CTime::RoundDateToNthOfASecond(100 + 1.4 * second, 1), 100 + 1 * second);
  EXPECT_DOUBLE_EQ(LUM_CTime::RoundDateToNthOfASecond(1.6 * second, 1), 2 * second);
  EXPECT_DOUBLE_EQ(LUM_CTime::RoundDateToNthOfASecond(1.26 * second, 10), 1.3 * second);
}

TEST(LUM_CTime, OleDateZoneConversionsRoundTrip) {
  InjectedZone zone(centralEurope());
  double localNoon = utc(2004, 7, 15, 12, 0).GetOleDateTime();
  double utcTen = utc(2004, 7, 15, 10, 0).GetOleDateTime();
  EXPECT_DOUBLE_EQ(LUM_CTime::ConvertLocalTimeToUTC(localNoon, 1), utcTen);
  EXPECT_DOUBLE_EQ(LUM_CTime::ConvertUTCToLocalTime(utcTen, 1), localNoon);
}

// The text is the 64-bit value in hex, high half first: 8 digits, a colon and 8 digits make 17
// characters. A refused text must leave the old value in place.
TEST(LUM_CTime, SerializeRoundTripsAndDeserializeRefusesJunk) {
  LUM_CTime time = utc(2004, 3, 5, 9, 5, 7, 4);
  LUM_CString text = time.Serialize();
  EXPECT_EQ(utf8(text).size(), 17u);
  EXPECT_EQ(utf8(text)[8], ':');
  LUM_CTime back;
  ASSERT_TRUE(back.Deserialize(text));
  EXPECT_TRUE(back == time);
  EXPECT_EQ(utf8(LUM_CTime((uint64_t)0x0123456789ABCDEFull).Serialize()), "01234567:89ABCDEF");
  EXPECT_FALSE(back.Deserialize(LUM_CString(_T("abc"))));
  EXPECT_TRUE(back == time);
}

TEST(LUM_CTime, FileTimesRoundTrip) {
  // The values sit on both sides of the border between the 32-bit halves, where a lost carry or a
  // sign extension would show.
  const uint64_t values[] = {0, 1, 0xFFFFFFFFull, 0x100000000ull, 127000000000000000ull, 0x7FFFFFFFFFFFFFFFull};
  for (uint64_t value : values) {
    FILETIME fileTime;
    LUM_CTime::ConvertToFileTime(value, fileTime);
    EXPECT_EQ(fileTime.dwLowDateTime, (DWORD)(value & 0xFFFFFFFF));
    EXPECT_EQ(fileTime.dwHighDateTime, (DWORD)(value >> 32));
    EXPECT_EQ(LUM_CTime::ConvertToIntervals(fileTime), value);
    FILETIME back;
    LUM_CTime(fileTime).GetFileTime(back);
    EXPECT_EQ(LUM_CTime::ConvertToIntervals(back), value);
  }
  // Through the calendar form, milliseconds included.
  LUM_CTime time = utc(2004, 2, 29, 23, 59, 59, 999);
  SYSTEMTIME calendar;
  time.GetSystemTime(calendar);
  EXPECT_EQ(calendar.wYear, 2004);
  EXPECT_EQ(calendar.wMonth, 2);
  EXPECT_EQ(calendar.wDay, 29);
  // utc was given no weekday, so this one is worked out from the date.
  EXPECT_EQ(calendar.wDayOfWeek, 0); // a Sunday
  EXPECT_EQ(calendar.wMilliseconds, 999);
  EXPECT_TRUE(LUM_CTime(calendar) == time);
}

// Span arguments are days, hours, minutes, seconds and milliseconds. 23:00 on 31 December plus one
// day and two hours crosses the year to 01:00 on 2 January. GetTotalIntervals keeps the sign, here
// -26 hours.
TEST(LUM_CTime, ArithmeticAndTheCurrentTime) {
  LUM_CTime start = utc(2004, 12, 31, 23, 0);
  LUM_CTime later = start + LUM_CTimeSpan(1, 2, 0, 0, 0);
  EXPECT_TRUE(later == utc(2005, 1, 2, 1, 0));
  EXPECT_EQ((later - start).GetTotalHours(), 26);
  EXPECT_EQ((start - later).GetTotalIntervals(), -26 * kHour);
  EXPECT_TRUE(later - LUM_CTimeSpan(1, 2, 0, 0, 0) == start);
  EXPECT_TRUE(start < later);
  LUM_CTime moving = start;
  moving += LUM_CTimeSpan(0, 0, 1, 0, 0);
  moving -= LUM_CTimeSpan(0, 0, 0, 30, 0);
  EXPECT_EQ((moving - start).GetTotalSeconds(), 30);

  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LUM_CTimeSpan drift = LUM_CTime::GetCurrentTime() - LUM_CTime(now);
  // GetTotalSeconds drops the sign, so a clock that is behind fails as well as one that is ahead.
  EXPECT_LT(drift.GetTotalSeconds(), 5);
}

TEST(LUM_CTime, TmConversionsGoFieldByField) {
  LUM_CTime time = utc(2004, 3, 5, 9, 5, 7, 4);
  SYSTEMTIME calendar;
  time.GetSystemTime(calendar);
  struct tm fields;
  LUM_CTime::convertToTm(calendar, fields);
  // struct tm counts years from 1900 and months from 0, so 2004 becomes 104 and March becomes 2.
  EXPECT_EQ(fields.tm_year, 104);
  EXPECT_EQ(fields.tm_mon, 2);
  EXPECT_EQ(fields.tm_mday, 5);
  EXPECT_EQ(fields.tm_hour, 9);
  EXPECT_EQ(fields.tm_wday, 5); // a Friday
  // The day of the year is not worked out: 5 March 2004 would be 64. Callers must not rely on this
  // field.
  EXPECT_EQ(fields.tm_yday, 0);
  // A negative value tells the C library that it is unknown whether daylight time applies.
  EXPECT_EQ(fields.tm_isdst, -1);
  SYSTEMTIME back;
  LUM_CTime::convertToSystemTime(fields, back);
  // struct tm has no milliseconds, so the 4 ms are lost on the way back.
  EXPECT_EQ(back.wMilliseconds, 0);
  EXPECT_EQ(back.wMonth, 3);
  EXPECT_EQ(back.wSecond, 7);
  EXPECT_EQ(back.wDayOfWeek, 5);
}

TEST(LUM_CTimeSpan, ElementsCarryTheSignAndTotalsCountTheMagnitude) {
  // Subtracting from an empty span gives a negative one. Each element then carries the minus sign,
  // while the total hours, minutes and seconds do not: 26 hours, 1563 minutes, 93784 seconds, with
  // the 5 ms cut off.
  LUM_CTimeSpan span = LUM_CTimeSpan() - LUM_CTimeSpan(1, 2, 3, 4, 5);
  EXPECT_EQ(span.GetDays(), -1);
  EXPECT_EQ(span.GetHours(), -2);
  EXPECT_EQ(span.GetMinutes(), -3);
  EXPECT_EQ(span.GetSeconds(), -4);
  EXPECT_EQ(span.GetMsecs(), -5);
  EXPECT_EQ(span.GetTotalHours(), 26);
  EXPECT_EQ(span.GetTotalMinutes(), 26 * 60 + 3);
  EXPECT_EQ(span.GetTotalSeconds(), (26 * 60 + 3) * 60 + 4);

  // Elements far beyond their usual range must carry into the next larger one without overflowing.
  // This span comes apart as 68311 days, 21 hours, 28 minutes, 20 seconds and 535 ms.
  LUM_CTimeSpan big(65535, 65535, 65535, 65535, 65535);
  long days;
  short hours, minutes, seconds, ms;
  big.ExtractElements(days, hours, minutes, seconds, ms);
  int64_t total = big.GetTotalIntervals();
  EXPECT_EQ(total, 65535 * (24 * kHour + kHour + kMinute + kSecond) + 65535 * 10000ll);
  EXPECT_EQ(((((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + ms) * 10000ll, total);
  EXPECT_LT(hours, 24);
  EXPECT_LT(ms, 1000);
}

} // namespace
