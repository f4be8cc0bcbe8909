// Reads a VEVENT into an appointment and writes an appointment into a VEVENT. Writing changes only
// the properties the calendar objects own; everything else of the event stays as it was.
#pragma once

#include "NEB_PIM_TAppointment.h"

#include <libical/ical.h>

class NEB_PIM_CEventMapper {
public:
  // The object id of an event ("X-MARVANE-OBJECT-ID"); false when it has none or a bad one.
  static bool objectIdOf(icalcomponent *event, int32_t &id);
  static void setObjectId(icalcomponent *event, int32_t id);

  // Texts, reminder, busy status and recipients; the caller sets the times.
  static void read(icalcomponent *event, NEB_PIM_TAppointment &appointment);

  // writeTimes false keeps the event's DTSTART, DTEND and DURATION (an occurrence of a series whose
  // times were not changed); writeRecipients false keeps its ATTENDEE properties.
  static void write(const NEB_PIM_TAppointment &appointment, icalcomponent *event, bool writeTimes,
                    bool writeRecipients);

  // The TZID under which write() states timed events of a year.
  static const char *objectIdProperty() { return "X-MARVANE-OBJECT-ID"; }
  static const char *busyStatusProperty() { return "X-MARVANE-BUSY-STATUS"; }
};
