// The device's time zone as the calendar file states it: its TZID, its VTIMEZONE, and local wall
// times to and from UTC instants with the same rules the base library uses.
#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <string>

class NEB_PIM_CLocalZone {
public:
  // The zone's name in the file: standard and daylight names of the year's rules.
  static std::string tzid(int year);
  // A new VTIMEZONE under `tzid` holding the rules of every year from firstYear to lastYear (those
  // of lastYear go on without end), so that any reader finds the instants this zone gives for
  // times of those years; the caller owns it.
  static icalcomponent *makeVTimezone(const std::string &tzid, int firstYear, int lastYear);

  // Local wall time (fields only; zone and date flag ignored) to the UTC instant.
  static uint64_t wallToUtc(const icaltimetype &wall);
  // The local wall time of a UTC instant, to the second.
  static icaltimetype utcToWall(uint64_t instant);
  // The local date (as a DATE value) in which an instant falls.
  static icaltimetype utcToLocalDate(uint64_t instant);

  static uint64_t fromUnix(time_t seconds);
  static time_t toUnix(uint64_t instant);
  // False for fields outside the calendar (month 13, day 32, years the base library cannot hold).
  static bool isValid(const icaltimetype &time);
};
