#include "NEB_PIM_CLocalZone.h"

#include "LUM_CTime.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const uint64_t kSecond = 10000000ull;

TIME_ZONE_INFORMATION rulesOf(int year) {
  TIME_ZONE_INFORMATION tz;
  std::memset(&tz, 0, sizeof(tz));
  if (year < 1601 || year > 30827 || !GetTimeZoneInformationForYear(USHORT(year), nullptr, &tz))
    std::memset(&tz, 0, sizeof(tz));
  return tz;
}

bool hasDaylight(const TIME_ZONE_INFORMATION &tz) { return tz.DaylightDate.wMonth != 0 && tz.DaylightBias != 0; }

std::string offsetText(long minutesEast) {
  char text[16];
  long magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
  std::snprintf(text, sizeof(text), "%c%02ld%02ld", minutesEast < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

std::string nameOf(const WCHAR *name, long minutesEast) {
  std::string text = win32::toUtf8(name);
  return text.empty() ? "UTC" + offsetText(minutesEast) : text;
}

// One STANDARD or DAYLIGHT block: the rule's first date in 1970, given in the local time in force
// before the change, repeating every year on the rule's week and weekday.
icalcomponent *observance(icalcomponent_kind kind, const SYSTEMTIME &rule, long fromEast, long toEast,
                          const std::string &name) {
  icalcomponent *block = icalcomponent_new(kind);
  icaltimetype start = icaltime_null_time();
  start.year = 1970;
  start.month = 1;
  start.day = 1;
  if (rule.wMonth != 0) {
    SYSTEMTIME first = win32::transitionDate(rule, 1970);
    start.month = first.wMonth;
    start.day = first.wDay;
    start.hour = rule.wHour;
    start.minute = rule.wMinute;
  }
  icalcomponent_add_property(block, icalproperty_new_dtstart(start));
  if (rule.wMonth != 0) {
    char text[80];
    int week = rule.wDay >= 5 ? -1 : rule.wDay;
    static const char *const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    std::snprintf(text, sizeof(text), "FREQ=YEARLY;BYMONTH=%d;BYDAY=%d%s", rule.wMonth, week,
                  days[rule.wDayOfWeek % 7]);
    icalcomponent_add_property(block, icalproperty_new_rrule(icalrecurrencetype_from_string(text)));
  }
  icalcomponent_add_property(block, icalproperty_new_tzoffsetfrom(int(fromEast * 60)));
  icalcomponent_add_property(block, icalproperty_new_tzoffsetto(int(toEast * 60)));
  icalcomponent_add_property(block, icalproperty_new_tzname(name.c_str()));
  return block;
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

icalcomponent *NEB_PIM_CLocalZone::makeVTimezone(int year) {
  TIME_ZONE_INFORMATION tz = rulesOf(year);
  long standardEast = -(tz.Bias + tz.StandardBias);
  long daylightEast = -(tz.Bias + tz.DaylightBias);
  icalcomponent *zone = icalcomponent_new(ICAL_VTIMEZONE_COMPONENT);
  icalcomponent_add_property(zone, icalproperty_new_tzid(tzid(year).c_str()));
  if (!hasDaylight(tz)) {
    SYSTEMTIME none;
    std::memset(&none, 0, sizeof(none));
    icalcomponent_add_component(zone, observance(ICAL_XSTANDARD_COMPONENT, none, standardEast, standardEast,
                                                 nameOf(tz.StandardName, standardEast)));
    return zone;
  }
  icalcomponent_add_component(zone, observance(ICAL_XSTANDARD_COMPONENT, tz.StandardDate, daylightEast,
                                               standardEast, nameOf(tz.StandardName, standardEast)));
  icalcomponent_add_component(zone, observance(ICAL_XDAYLIGHT_COMPONENT, tz.DaylightDate, standardEast,
                                               daylightEast, nameOf(tz.DaylightName, daylightEast)));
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
