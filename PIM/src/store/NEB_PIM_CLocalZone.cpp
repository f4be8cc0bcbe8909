#include "NEB_PIM_CLocalZone.h"

#include "LUM_CTime.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const uint64_t kSecond = 10000000ull;
const int kFirstStatedYear = 1970;

TIME_ZONE_INFORMATION rulesOf(int year) {
  TIME_ZONE_INFORMATION tz;
  std::memset(&tz, 0, sizeof(tz));
  if (year < 1601 || year > 30827 || !GetTimeZoneInformationForYear(USHORT(year), nullptr, &tz))
    std::memset(&tz, 0, sizeof(tz));
  return tz;
}

bool hasDaylight(const TIME_ZONE_INFORMATION &tz) { return tz.DaylightDate.wMonth != 0 && tz.DaylightBias != 0; }

std::string offsetText(long minutesEast) {
  char text[24];
  long magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
  std::snprintf(text, sizeof(text), "%c%02ld%02ld", minutesEast < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

std::string nameOf(const WCHAR *name, long minutesEast) {
  std::string text = win32::toUtf8(name);
  return text.empty() ? "UTC" + offsetText(minutesEast) : text;
}

bool sameTime(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

bool sameRules(const TIME_ZONE_INFORMATION &a, const TIME_ZONE_INFORMATION &b) {
  return a.Bias == b.Bias && a.StandardBias == b.StandardBias && a.DaylightBias == b.DaylightBias &&
         sameTime(a.StandardDate, b.StandardDate) && sameTime(a.DaylightDate, b.DaylightDate) &&
         win32::toUtf8(a.StandardName) == win32::toUtf8(b.StandardName) &&
         win32::toUtf8(a.DaylightName) == win32::toUtf8(b.DaylightName);
}

icaltimetype wallTime(int year, int month, int day, int hour, int minute) {
  icaltimetype time = icaltime_null_time();
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  return time;
}

// The local time (before the change) at which a rule changes the offset in a year.
icaltimetype changeIn(const SYSTEMTIME &rule, int year) {
  SYSTEMTIME date = win32::transitionDate(rule, year);
  return wallTime(year, date.wMonth, date.wDay, rule.wHour, rule.wMinute);
}

// One STANDARD or DAYLIGHT block for the years firstYear to lastYear of one set of rules: its
// first change in firstYear, given in the local time in force before the change, then every year
// on the rule's week and weekday; up to the change of lastYear unless the rules go on without end.
icalcomponent *observance(icalcomponent_kind kind, const SYSTEMTIME &rule, int firstYear, int lastYear, bool endless,
                          long fromEast, long toEast, const std::string &name) {
  icalcomponent *block = icalcomponent_new(kind);
  bool repeats = rule.wMonth != 0;
  icalcomponent_add_property(block, icalproperty_new_dtstart(repeats ? changeIn(rule, firstYear)
                                                                     : wallTime(firstYear, 1, 1, 0, 0)));
  if (repeats) {
    char text[128];
    int week = rule.wDay >= 5 ? -1 : rule.wDay;
    static const char *const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    int written = std::snprintf(text, sizeof(text), "FREQ=YEARLY;BYMONTH=%d;BYDAY=%d%s", rule.wMonth, week,
                                days[rule.wDayOfWeek % 7]);
    if (!endless) {
      // UNTIL of a zone's rule is the last change itself, in UTC.
      icaltimetype until = changeIn(rule, lastYear);
      icaltime_adjust(&until, 0, 0, int(-fromEast), 0);
      std::snprintf(text + written, sizeof(text) - size_t(written), ";UNTIL=%04d%02d%02dT%02d%02d%02dZ", until.year,
                    until.month, until.day, until.hour, until.minute, until.second);
    }
    icalcomponent_add_property(block, icalproperty_new_rrule(icalrecurrencetype_from_string(text)));
  }
  icalcomponent_add_property(block, icalproperty_new_tzoffsetfrom(int(fromEast * 60)));
  icalcomponent_add_property(block, icalproperty_new_tzoffsetto(int(toEast * 60)));
  icalcomponent_add_property(block, icalproperty_new_tzname(name.c_str()));
  return block;
}

// The blocks of one run of years with the same rules; `before` is the offset in force when the
// run begins (minutes east), updated to the one in force when it ends.
void addRun(icalcomponent *zone, const TIME_ZONE_INFORMATION &tz, int firstYear, int lastYear, bool endless,
            long &before) {
  long standardEast = -(tz.Bias + tz.StandardBias);
  long daylightEast = -(tz.Bias + tz.DaylightBias);
  if (!hasDaylight(tz)) {
    SYSTEMTIME none;
    std::memset(&none, 0, sizeof(none));
    icalcomponent_add_component(zone, observance(ICAL_XSTANDARD_COMPONENT, none, firstYear, lastYear, endless, before,
                                                 standardEast, nameOf(tz.StandardName, standardEast)));
    before = standardEast;
    return;
  }
  icalcomponent_add_component(zone, observance(ICAL_XSTANDARD_COMPONENT, tz.StandardDate, firstYear, lastYear,
                                               endless, daylightEast, standardEast,
                                               nameOf(tz.StandardName, standardEast)));
  icalcomponent_add_component(zone, observance(ICAL_XDAYLIGHT_COMPONENT, tz.DaylightDate, firstYear, lastYear,
                                               endless, standardEast, daylightEast,
                                               nameOf(tz.DaylightName, daylightEast)));
  // The later change of the year decides what is in force at its end (north: standard time).
  bool daylightLast = tz.DaylightDate.wMonth > tz.StandardDate.wMonth;
  before = daylightLast ? daylightEast : standardEast;
}

SYSTEMTIME systemTimeOf(const icaltimetype &time) {
  SYSTEMTIME st;
  std::memset(&st, 0, sizeof(st));
  st.wYear = WORD(time.year);
  st.wMonth = WORD(time.month);
  st.wDay = WORD(time.day);
  if (!time.is_date) {
    st.wHour = WORD(time.hour);
    st.wMinute = WORD(time.minute);
    st.wSecond = WORD(time.second > 59 ? 59 : time.second);
  }
  return st;
}

} // namespace

std::string NEB_PIM_CLocalZone::tzid(int year) {
  TIME_ZONE_INFORMATION tz = rulesOf(year);
  long standardEast = -(tz.Bias + tz.StandardBias);
  std::string id = nameOf(tz.StandardName, standardEast);
  if (hasDaylight(tz))
    id += "/" + nameOf(tz.DaylightName, -(tz.Bias + tz.DaylightBias));
  return id;
}

icalcomponent *NEB_PIM_CLocalZone::makeVTimezone(const std::string &tzid, int firstYear, int lastYear) {
  if (lastYear < firstYear)
    lastYear = firstYear;
  icalcomponent *zone = icalcomponent_new(ICAL_VTIMEZONE_COMPONENT);
  icalcomponent_add_property(zone, icalproperty_new_tzid(tzid.c_str()));
  TIME_ZONE_INFORMATION first = rulesOf(firstYear);
  long before = -(first.Bias + first.StandardBias);
  for (int year = firstYear; year <= lastYear;) {
    TIME_ZONE_INFORMATION tz = rulesOf(year);
    int end = year;
    while (end < lastYear && sameRules(rulesOf(end + 1), tz))
      ++end;
    // The first rules are stated from 1970 on (or earlier), as a zone of one set of rules
    // always was; no stored time falls before its first year anyway.
    int statedFrom = year == firstYear ? std::min(year, kFirstStatedYear) : year;
    addRun(zone, tz, statedFrom, end, end == lastYear, before);
    year = end + 1;
  }
  return zone;
}

uint64_t NEB_PIM_CLocalZone::wallToUtc(const icaltimetype &wall) {
  SYSTEMTIME local = systemTimeOf(wall);
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&local, &fileTime))
    return 0;
  LUM_CTime time;
  time.SetLocalTime(fileTime);
  return time.getIntervals();
}

icaltimetype NEB_PIM_CLocalZone::utcToWall(uint64_t instant) {
  SYSTEMTIME local;
  LUM_CTime(instant).GetLocalTime(local);
  icaltimetype wall = icaltime_null_time();
  wall.year = local.wYear;
  wall.month = local.wMonth;
  wall.day = local.wDay;
  wall.hour = local.wHour;
  wall.minute = local.wMinute;
  wall.second = local.wSecond;
  return wall;
}

icaltimetype NEB_PIM_CLocalZone::utcToLocalDate(uint64_t instant) {
  icaltimetype date = utcToWall(instant);
  date.hour = date.minute = date.second = 0;
  date.is_date = 1;
  return date;
}

uint64_t NEB_PIM_CLocalZone::fromUnix(time_t seconds) { return win32::unixToFileTime(int64_t(seconds)); }

time_t NEB_PIM_CLocalZone::toUnix(uint64_t instant) { return time_t(win32::fileTimeToUnix(instant)); }

bool NEB_PIM_CLocalZone::isValid(const icaltimetype &time) {
  if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > icaltime_days_in_month(time.month, time.year))
    return false;
  if (time.is_date)
    return true;
  return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 && time.second >= 0 &&
         time.second <= 60;
}
