// The times of one VEVENT as UTC instants: its start and end, and the occurrences of a recurring
// event inside a period. Times in the device's own zone and floating times are local times of the
// device; other zones are converted with the file's VTIMEZONE or the system's zone database.
#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class NEB_PIM_CEventTimes {
public:
  // At most this many occurrences of one recurring event are listed by one query.
  static constexpr size_t kMaxOccurrences = 5000;

  NEB_PIM_CEventTimes(icalcomponent *event, icalcomponent *calendar);

  // False when the event has no usable start (missing, broken or out of range).
  bool valid() const { return m_valid; }
  bool allDay() const { return m_allDay; }
  bool recurring() const { return m_recurring; }
  uint64_t start() const { return m_start; }
  uint64_t end() const { return m_end; }
  // The instant a RECURRENCE-ID names (0 when the event has none).
  uint64_t recurrenceId() const { return m_recurrenceId; }

  // Occurrences (start, end) that start no later than `to` and end no earlier than `from`,
  // in ascending order, at most kMaxOccurrences; starts listed in `replaced` are left out.
  std::vector<std::pair<uint64_t, uint64_t>> occurrences(uint64_t from, uint64_t to,
                                                         const std::set<uint64_t> &replaced) const;

private:
  enum EFrame { LOCAL, UTC, ZONE };
  struct TFrame {
    EFrame kind = LOCAL;
    icaltimezone *zone = nullptr;
  };

  TFrame frameOf(icalproperty *property, const icaltimetype &time) const;
  bool instantOf(const TFrame &frame, icaltimetype time, uint64_t &instant) const;
  // The wall time of an instant in the start's frame.
  icaltimetype wallOf(uint64_t instant) const;
  uint64_t endOf(uint64_t start, const icaltimetype &wallStart) const;
  void collectExceptions();
  void collectExtraDates(uint64_t from, uint64_t to, std::vector<std::pair<uint64_t, uint64_t>> &out) const;

  icalcomponent *m_event;
  icalcomponent *m_calendar;
  bool m_valid = false;
  bool m_allDay = false;
  bool m_recurring = false;
  icaltimetype m_wallStart{};
  TFrame m_frame;
  uint64_t m_start = 0;
  uint64_t m_end = 0;
  // Length of a timed event in 100 ns units, of an all-day event in days.
  uint64_t m_length = 0;
  int m_days = 1;
  uint64_t m_recurrenceId = 0;
  std::set<uint64_t> m_excluded;
};
