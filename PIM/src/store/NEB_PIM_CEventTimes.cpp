/*
 * Turns the times of one VEVENT into UTC instants and lists the occurrences that touch a period.
 * The constructor parses once: it picks a frame for the start (device local, UTC or a named zone),
 * derives the end, and for a recurring event gathers the excluded starts. A later query merges
 * explicit dates with those of the rule, then sorts, removes duplicates and filters. Wall times
 * become instants through frameOf and instantOf, where 0 stands for failure. The event component
 * must outlive the object, because queries read its properties again.
 */
#include "NEB_PIM_CEventTimes.h"

#include "NEB_PIM_CLocalZone.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const uint64_t kSecond = 10000000ull;
// A fixed 24 hours, used only for search margins; real ends of all-day events go through addDays,
// since a local day can last 23 or 25 hours.
const uint64_t kDay = 86400ull * kSecond;
// Steps of a rule's iterator per event and query: a rule that matches rarely or never cannot hold
// the query for long.
const size_t kMaxSteps = 200000;

uint64_t utcInstant(const icaltimetype &time) {
  SYSTEMTIME st;
  std::memset(&st, 0, sizeof(st));
  st.wYear = WORD(time.year);
  st.wMonth = WORD(time.month);
  st.wDay = WORD(time.day);
  st.wHour = WORD(time.hour);
  st.wMinute = WORD(time.minute);
  // Second 60 passes isValid, but SYSTEMTIME stops at 59, so a leap second is folded into the one
  // before it.
  st.wSecond = WORD(time.second > 59 ? 59 : time.second);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft))
    return 0;
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

icaltimetype addDays(icaltimetype date, int days) {
  icaltimetype moved = date;
  icaltime_adjust(&moved, days, 0, 0, 0);
  return moved;
}

} // namespace

// m_valid stays false until the end is known, so each early return leaves an event without
// occurrences. m_allDay and m_frame must be set before the steps below that depend on them.
NEB_PIM_CEventTimes::NEB_PIM_CEventTimes(icalcomponent *event, icalcomponent *calendar)
    : m_event(event), m_calendar(calendar) {
  icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
  if (!startProperty)
    return;
  m_wallStart = icalproperty_get_dtstart(startProperty);
  if (icaltime_is_null_time(m_wallStart) || !NEB_PIM_CLocalZone::isValid(m_wallStart))
    return;
  m_allDay = m_wallStart.is_date != 0;
  m_frame = frameOf(startProperty, m_wallStart);
  if (!instantOf(m_frame, m_wallStart, m_start))
    return;

  icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
  icalproperty *durationProperty = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY);
  if (m_allDay) {
    if (endProperty) {
      icaltimetype wallEnd = icalproperty_get_dtend(endProperty);
      if (NEB_PIM_CLocalZone::isValid(wallEnd)) {
        wallEnd.is_date = 1;
        // DTEND is exclusive: 10 June to 12 June gives 2 days. An end on or before the start
        // counts as one day.
        int days = icaltime_compare_date_only(wallEnd, m_wallStart) > 0
                       ? int((icaltime_as_timet(wallEnd) - icaltime_as_timet(m_wallStart)) / 86400)
                       : 1;
        m_days = std::clamp(days, 1, 36600);
      }
    } else if (durationProperty) {
      icaldurationtype duration = icalproperty_get_duration(durationProperty);
      int days = int(duration.days + 7 * duration.weeks);
      m_days = std::clamp(days, 1, 36600);
    }
    // Calendar days are added before converting, so the end is a local midnight even when the
    // clocks change in between.
    m_end = NEB_PIM_CLocalZone::wallToUtc(addDays(m_wallStart, m_days));
  } else {
    m_end = m_start;
    if (endProperty) {
      icaltimetype wallEnd = icalproperty_get_dtend(endProperty);
      uint64_t end = 0;
      // The end gets its own frame because it may name another zone than the start. An end not
      // after the start is ignored, leaving zero length.
      if (NEB_PIM_CLocalZone::isValid(wallEnd) && instantOf(frameOf(endProperty, wallEnd), wallEnd, end) &&
          end > m_start)
        m_end = end;
    } else if (durationProperty) {
      icaldurationtype duration = icalproperty_get_duration(durationProperty);
      int seconds = icaldurationtype_as_int(duration);
      if (seconds > 0)
        m_end = m_start + uint64_t(seconds) * kSecond;
    }
    // Elapsed time, for timed events only; all-day events keep m_length at 0 and use m_days.
    m_length = m_end - m_start;
  }
  m_valid = m_end >= m_start;

  if (icalproperty *recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
    icaltimetype id = icalproperty_get_recurrenceid(recurrence);
    uint64_t instant = 0;
    if (NEB_PIM_CLocalZone::isValid(id) && instantOf(frameOf(recurrence, id), id, instant))
      m_recurrenceId = instant;
  }
  m_recurring = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
                icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
  if (m_recurring)
    collectExceptions();
}

// A DATE, a floating time, an unknown TZID and the device's own TZID for that year all yield
// LOCAL. Otherwise the calendar's VTIMEZONE is preferred to the built-in zones.
NEB_PIM_CEventTimes::TFrame NEB_PIM_CEventTimes::frameOf(icalproperty *property, const icaltimetype &time) const {
  TFrame frame;
  if (time.is_date)
    return frame;
  if (icaltime_is_utc(time)) {
    frame.kind = UTC;
    return frame;
  }
  icalparameter *tzidParameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  const char *tzid = tzidParameter ? icalparameter_get_tzid(tzidParameter) : nullptr;
  if (!tzid || !*tzid || NEB_PIM_CLocalZone::tzid(time.year) == tzid)
    return frame;
  icaltimezone *zone = m_calendar ? icalcomponent_get_timezone(m_calendar, tzid) : nullptr;
  if (!zone)
    zone = icaltimezone_get_builtin_timezone(tzid);
  if (!zone)
    zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
  if (zone) {
    frame.kind = ZONE;
    frame.zone = zone;
  }
  return frame;
}

bool NEB_PIM_CEventTimes::instantOf(const TFrame &frame, icaltimetype time, uint64_t &instant) const {
  if (!NEB_PIM_CLocalZone::isValid(time))
    return false;
  switch (frame.kind) {
  case LOCAL:
    instant = NEB_PIM_CLocalZone::wallToUtc(time);
    break;
  case UTC:
    instant = utcInstant(time);
    break;
  case ZONE: {
    // Drops any zone the value carries, so that its fields are read in the frame's zone.
    time.zone = nullptr;
    icaltimetype utc = icaltime_convert_to_zone(icaltime_set_timezone(&time, frame.zone),
                                                icaltimezone_get_utc_timezone());
    if (!NEB_PIM_CLocalZone::isValid(utc))
      return false;
    instant = utcInstant(utc);
    break;
  }
  }
  return instant != 0;
}

icaltimetype NEB_PIM_CEventTimes::wallOf(uint64_t instant) const {
  switch (m_frame.kind) {
  case UTC:
    return icaltime_from_timet_with_zone(NEB_PIM_CLocalZone::toUnix(instant), 0, icaltimezone_get_utc_timezone());
  case ZONE: {
    icaltimetype wall = icaltime_from_timet_with_zone(NEB_PIM_CLocalZone::toUnix(instant), 0, m_frame.zone);
    // Cleared to match the zoneless start given to the rule iterator; the two are then compared by
    // wall fields.
    wall.zone = nullptr;
    return wall;
  }
  default:
    return NEB_PIM_CLocalZone::utcToWall(instant);
  }
}

uint64_t NEB_PIM_CEventTimes::endOf(uint64_t start, const icaltimetype &wallStart) const {
  if (m_allDay)
    return NEB_PIM_CLocalZone::wallToUtc(addDays(wallStart, m_days));
  return start + m_length;
}

void NEB_PIM_CEventTimes::collectExceptions() {
  for (icalproperty *exdate = icalcomponent_get_first_property(m_event, ICAL_EXDATE_PROPERTY); exdate;
       exdate = icalcomponent_get_next_property(m_event, ICAL_EXDATE_PROPERTY)) {
    icaltimetype time = icalproperty_get_exdate(exdate);
    uint64_t instant = 0;
    // Reduced to its date, an EXDATE of 10 June 09:00 becomes the local midnight of 10 June and so
    // equals an all-day start.
    if (m_allDay && !time.is_date) {
      time.is_date = 1;
      time.hour = time.minute = time.second = 0;
    }
    if (instantOf(frameOf(exdate, time), time, instant))
      m_excluded.insert(instant);
  }
}

void NEB_PIM_CEventTimes::collectExtraDates(uint64_t from, uint64_t to,
                                            std::vector<std::pair<uint64_t, uint64_t>> &out) const {
  for (icalproperty *rdate = icalcomponent_get_first_property(m_event, ICAL_RDATE_PROPERTY); rdate;
       rdate = icalcomponent_get_next_property(m_event, ICAL_RDATE_PROPERTY)) {
    icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
    icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
    uint64_t start = 0;
    if (!instantOf(frameOf(rdate, time), time, start))
      continue;
    uint64_t end = endOf(start, time);
    // Both bounds are inclusive: an occurrence ending exactly at `from` is listed.
    if (start <= to && end >= from)
      out.emplace_back(start, end);
  }
}

std::vector<std::pair<uint64_t, uint64_t>> NEB_PIM_CEventTimes::occurrences(uint64_t from, uint64_t to,
                                                                          const std::set<uint64_t> &replaced) const {
  std::vector<std::pair<uint64_t, uint64_t>> found;
  if (!m_valid)
    return found;
  if (!m_recurring) {
    if (m_start <= to && m_end >= from)
      found.emplace_back(m_start, m_end);
    return found;
  }
  std::vector<std::pair<uint64_t, uint64_t>> candidates;
  collectExtraDates(from, to, candidates);
  if (icalproperty *rule = icalcomponent_get_first_property(m_event, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
    icaltimetype wallStart = m_wallStart;
    // The rule steps in wall time and each result is converted afterwards, so a weekly 09:00 stays
    // at 09:00 across a clock change.
    wallStart.zone = nullptr;
    if (m_frame.kind == UTC)
      wallStart = icaltime_set_timezone(&wallStart, icaltimezone_get_utc_timezone());
    icalrecur_iterator *iterator =
        recurrence.freq != ICAL_NO_RECURRENCE ? icalrecur_iterator_new(recurrence, wallStart) : nullptr;
    if (iterator) {
      // Without a count the iterator can start near the period instead of stepping from DTSTART.
      uint64_t span = m_allDay ? uint64_t(m_days) * kDay : m_length;
      // A COUNT must be counted from DTSTART, so such rules never jump. The margin catches
      // occurrences already running at `from`: with a span of 3 days and `from` on 20 June, the
      // search begins on 15 June. The condition also keeps the subtraction below from wrapping.
      if (recurrence.count == 0 && from > m_start + span + 2 * kDay) {
        icaltimetype jump = wallOf(from - span - 2 * kDay);
        jump.is_date = wallStart.is_date;
        if (jump.is_date)
          jump.hour = jump.minute = jump.second = 0;
        if (NEB_PIM_CLocalZone::isValid(jump) && icaltime_compare(jump, wallStart) > 0)
          icalrecur_iterator_set_start(iterator, jump);
      }
      size_t steps = 0;
      for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next) && steps < kMaxSteps;
           next = icalrecur_iterator_next(iterator), ++steps) {
        uint64_t start = 0;
        if (!instantOf(m_frame, next, start))
          break;
        // The rule yields ascending times, so the first start past `to` ends the walk. The limit
        // leaves room for entries filtered later: 2 replaced and 3 excluded starts allow 5005
        // candidates.
        if (start > to || candidates.size() >= kMaxOccurrences + replaced.size() + m_excluded.size())
          break;
        uint64_t end = endOf(start, next);
        if (end >= from)
          candidates.emplace_back(start, end);
      }
      // Leave the loop above only by break, or the iterator leaks.
      icalrecur_iterator_free(iterator);
    }
  }
  // Sorting brings equal pairs together, which unique needs; a date given by both RDATE and the
  // rule then appears once.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const auto &candidate : candidates) {
    if (found.size() >= kMaxOccurrences)
      break;
    // Matching is by exact start instant, whatever zone the exception was written in.
    if (!m_excluded.count(candidate.first) && !replaced.count(candidate.first))
      found.push_back(candidate);
  }
  return found;
}
