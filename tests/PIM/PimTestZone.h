// The fixed time zone of the PIM tests.
#pragma once

#include <windows.h>

#include <cstring>

namespace pimtest {

// Central European time: daylight saving from the last Sunday of March 02:00 to the last Sunday
// of October 03:00. In 2026: 29 March and 25 October.
inline TIME_ZONE_INFORMATION centralEurope() {
  TIME_ZONE_INFORMATION tz;
  std::memset(&tz, 0, sizeof(tz));
  tz.Bias = -60;
  const char16_t standard[] = u"CET";
  const char16_t daylight[] = u"CEST";
  std::memcpy(tz.StandardName, standard, sizeof(standard));
  std::memcpy(tz.DaylightName, daylight, sizeof(daylight));
  tz.StandardDate.wMonth = 10;
  tz.StandardDate.wDay = 5;
  tz.StandardDate.wHour = 3;
  tz.DaylightDate.wMonth = 3;
  tz.DaylightDate.wDay = 5;
  tz.DaylightDate.wHour = 2;
  tz.DaylightBias = -60;
  return tz;
}

} // namespace pimtest
