/*
 * Translates between an iCalendar event component and an appointment record, in both directions
 * and without keeping state of its own. Writing works in place: each property it handles is
 * removed in all its copies and added afresh, while properties it does not handle stay in the
 * event. Reading takes the first match and falls back to an empty or default value. The object id
 * travels separately on the way out: write leaves it alone and setObjectId stores it, whereas read
 * picks it up with the rest. Nodes taken out are freed here; nodes added belong to the event.
 */
#include "NEB_PIM_CEventMapper.h"

#include "NEB_PIM_CLocalZone.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char kOutOfOffice[] = "OOF";

// Names are compared without regard to case, and the first match wins. The search moves the
// event's own property cursor, so it must not be called inside a first/next loop over the same
// event.
icalproperty *findX(icalcomponent *event, const char *name) {
  for (icalproperty *property = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); property;
       property = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
    const char *xName = icalproperty_get_x_name(property);
    if (xName && strcasecmp(xName, name) == 0)
      return property;
  }
  return nullptr;
}

void removeX(icalcomponent *event, const char *name) {
  // The search restarts from the top after each removal, so no cursor has to survive the freed
  // node. Removing only detaches a property; freeing it is a separate duty.
  while (icalproperty *property = findX(event, name)) {
    icalcomponent_remove_property(event, property);
    icalproperty_free(property);
  }
}

void removeAll(icalcomponent *event, icalproperty_kind kind) {
  while (icalproperty *property = icalcomponent_get_first_property(event, kind)) {
    icalcomponent_remove_property(event, property);
    icalproperty_free(property);
  }
}

// Clearing first leaves exactly one property of this name, even if the event held duplicates.
void setX(icalcomponent *event, const char *name, const char *value) {
  removeX(event, name);
  icalproperty *property = icalproperty_new_x(value);
  icalproperty_set_x_name(property, name);
  icalcomponent_add_property(event, property);
}

// A text value keeps its line breaks as bare LF in the file; the calendar objects use CR LF.
std::string withCrLf(const char *text) {
  // Dropping every CR and adding one before each LF gives the same result for both forms: "a\nb"
  // and "a\r\nb" each become "a\r\nb". A lone CR vanishes.
  std::string result;
  for (const char *ch = text; *ch; ++ch) {
    if (*ch == '\r')
      continue;
    if (*ch == '\n')
      result += '\r';
    result += *ch;
  }
  return result;
}

// Drops a CR only when an LF follows directly; a CR elsewhere in the text is kept.
std::string withoutCr(const std::string &text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    result += text[i];
  }
  return result;
}

// Any kind other than summary or location is read with the description getter, so only these three
// text kinds may be passed. A missing property and an empty one both give an empty string.
std::string textOf(icalcomponent *event, icalproperty_kind kind) {
  icalproperty *property = icalcomponent_get_first_property(event, kind);
  if (!property)
    return {};
  const char *text = nullptr;
  switch (kind) {
  case ICAL_SUMMARY_PROPERTY:
    text = icalproperty_get_summary(property);
    break;
  case ICAL_LOCATION_PROPERTY:
    text = icalproperty_get_location(property);
    break;
  default:
    text = icalproperty_get_description(property);
    break;
  }
  return text ? withCrLf(text) : "";
}

void setText(icalcomponent *event, icalproperty_kind kind, const std::string &value) {
  removeAll(event, kind);
  // An empty value is stored as the absence of the property, which textOf reads back as empty.
  if (value.empty())
    return;
  std::string text = withoutCr(value);
  switch (kind) {
  case ICAL_SUMMARY_PROPERTY:
    icalcomponent_add_property(event, icalproperty_new_summary(text.c_str()));
    break;
  case ICAL_LOCATION_PROPERTY:
    icalcomponent_add_property(event, icalproperty_new_location(text.c_str()));
    break;
  default:
    icalcomponent_add_property(event, icalproperty_new_description(text.c_str()));
    break;
  }
}

// The reminder is the first alarm that counts back from the start.
icalcomponent *firstAlarm(icalcomponent *event) {
  for (icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
       alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
    icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger)
      continue;
    icaltriggertype value = icalproperty_get_trigger(trigger);
    // An absolute trigger fills in the time; a relative one leaves it null and carries a duration.
    // The sign of the duration is not tested, so an alarm after the start qualifies too and reads
    // as negative minutes.
    if (icaltime_is_null_time(value.time))
      return alarm;
  }
  return nullptr;
}

void writeReminder(const NEB_PIM_TAppointment &appointment, icalcomponent *event) {
  // Without a reminder every alarm goes, including those with an absolute time that firstAlarm
  // passes over.
  if (!appointment.reminderSet) {
    while (icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT)) {
      icalcomponent_remove_component(event, alarm);
      icalcomponent_free(alarm);
    }
    return;
  }
  icaltriggertype trigger;
  std::memset(&trigger, 0, sizeof(trigger));
  trigger.time = icaltime_null_time();
  long minutes = appointment.reminderMinutes;
  // The property holds a 32-bit count of seconds.
  if (minutes > 35791394)
    minutes = 35791394;
  if (minutes < -35791394)
    minutes = -35791394;
  // Minutes before the start become a negative duration: 15 gives -900 seconds. At the limit,
  // 35791394 * 60 is 2147483640, which still fits in an int; one minute more would not.
  trigger.duration = icaldurationtype_from_int(int(-minutes * 60));
  icalcomponent *alarm = firstAlarm(event);
  // An existing relative alarm keeps its action and description and only has its trigger replaced.
  // Other alarms of the event stay as they are.
  if (alarm) {
    removeAll(alarm, ICAL_TRIGGER_PROPERTY);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    return;
  }
  alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  icalcomponent_add_property(alarm, icalproperty_new_description("Reminder"));
  icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
  icalcomponent_add_component(event, alarm);
}

void writeBusyStatus(int status, icalcomponent *event) {
  removeAll(event, ICAL_TRANSP_PROPERTY);
  removeX(event, NEB_PIM_CEventMapper::busyStatusProperty());
  icalproperty *statusProperty = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
  // Taken before anything touches STATUS, so that leaving the tentative state can be told from a
  // status such as CONFIRMED or CANCELLED, which must survive a change to busy or free.
  bool tentativeNow = statusProperty && icalproperty_get_status(statusProperty) == ICAL_STATUS_TENTATIVE;
  icalcomponent_add_property(event, icalproperty_new_transp(status == NEB_PIM_EBusyStatus_FREE
                                                                ? ICAL_TRANSP_TRANSPARENT
                                                                : ICAL_TRANSP_OPAQUE));
  if (status == NEB_PIM_EBusyStatus_TENTATIVE) {
    removeAll(event, ICAL_STATUS_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_status(ICAL_STATUS_TENTATIVE));
  } else if (tentativeNow) {
    removeAll(event, ICAL_STATUS_PROPERTY);
  }
  // Out of office is also written as opaque above, so programs that ignore this extra property
  // still see the time as taken.
  if (status == NEB_PIM_EBusyStatus_OUT_OF_OFFICE)
    setX(event, NEB_PIM_CEventMapper::busyStatusProperty(), kOutOfOffice);
}

int readBusyStatus(icalcomponent *event) {
  // The order of the tests decides: out of office is looked for first because such an event is
  // opaque as well and would otherwise read as busy. An event both transparent and tentative reads
  // as free, and one with none of these marks as busy.
  icalproperty *oof = findX(event, NEB_PIM_CEventMapper::busyStatusProperty());
  if (oof && icalproperty_get_x(oof) && strcasecmp(icalproperty_get_x(oof), kOutOfOffice) == 0)
    return NEB_PIM_EBusyStatus_OUT_OF_OFFICE;
  icalproperty *transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY);
  if (transp && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT)
    return NEB_PIM_EBusyStatus_FREE;
  icalproperty *status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
  if (status && icalproperty_get_status(status) == ICAL_STATUS_TENTATIVE)
    return NEB_PIM_EBusyStatus_TENTATIVE;
  return NEB_PIM_EBusyStatus_BUSY;
}

void readRecipients(icalcomponent *event, std::vector<NEB_PIM_TRecipient> &recipients) {
  recipients.clear();
  for (icalproperty *attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); attendee;
       attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
    NEB_PIM_TRecipient recipient;
    const char *address = icalproperty_get_attendee(attendee);
    recipient.address = address ? address : "";
    // The scheme is matched in any case and its 7 characters are cut off; writeRecipients puts it
    // back.
    if (strncasecmp(recipient.address.c_str(), "mailto:", 7) == 0)
      recipient.address.erase(0, 7);
    icalparameter *cn = icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER);
    if (cn && icalparameter_get_cn(cn))
      recipient.name = icalparameter_get_cn(cn);
    recipients.push_back(std::move(recipient));
  }
}

void writeRecipients(const std::vector<NEB_PIM_TRecipient> &recipients, icalcomponent *event) {
  // The list is replaced as a whole, and the new entries carry an address and at most a name.
  // Other parameters of the old attendees, such as a reply status, are not carried over.
  removeAll(event, ICAL_ATTENDEE_PROPERTY);
  for (const NEB_PIM_TRecipient &recipient : recipients) {
    std::string address = "mailto:" + recipient.address;
    icalproperty *attendee = icalproperty_new_attendee(address.c_str());
    if (!recipient.name.empty())
      icalproperty_add_parameter(attendee, icalparameter_new_cn(recipient.name.c_str()));
    icalcomponent_add_property(event, attendee);
  }
}

icaltimetype dateAfter(icaltimetype date, int days) {
  // The adjustment normalises the date, so one day after 31 January is 1 February.
  icaltime_adjust(&date, days, 0, 0, 0);
  return date;
}

void writeTimes(const NEB_PIM_TAppointment &appointment, icalcomponent *event) {
  removeAll(event, ICAL_DTSTART_PROPERTY);
  removeAll(event, ICAL_DTEND_PROPERTY);
  // An event may not carry both DTEND and DURATION, so an old duration has to go before an end is
  // added.
  removeAll(event, ICAL_DURATION_PROPERTY);
  if (appointment.allDay) {
    icaltimetype startDate = NEB_PIM_CLocalZone::utcToLocalDate(appointment.start);
    // The end is exclusive: an end during a day covers that day too.
    icaltimetype endDate = NEB_PIM_CLocalZone::utcToLocalDate(appointment.end);
    icaltimetype endWall = NEB_PIM_CLocalZone::utcToWall(appointment.end);
    // An end at 3 May 00:00 local time stays 3 May, making 2 May the last day covered; an end at 3
    // May 14:00 becomes 4 May.
    if (endWall.hour || endWall.minute || endWall.second)
      endDate = dateAfter(endDate, 1);
    // An end on or before the start date would cover no day, so the event is given one full day.
    if (icaltime_compare_date_only(endDate, startDate) <= 0)
      endDate = dateAfter(startDate, 1);
    icalcomponent_add_property(event, icalproperty_new_dtstart(startDate));
    icalcomponent_add_property(event, icalproperty_new_dtend(endDate));
    return;
  }
  // An end before the start is raised to the start, giving an event of zero length.
  uint64_t end = appointment.end < appointment.start ? appointment.start : appointment.end;
  const uint64_t instants[2] = {appointment.start, end};
  for (int i = 0; i < 2; ++i) {
    icaltimetype wall = NEB_PIM_CLocalZone::utcToWall(instants[i]);
    icalproperty *property;
    // A wall time in the hour repeated at the end of daylight saving names its first pass; the
    // second pass is written in UTC so that it reads back as the same instant.
    uint64_t whole = instants[i] - instants[i] % 10000000ull;
    // A wall time holds nothing finer than a second, so the remainder is cut off before the
    // comparison; left in, it would send ordinary times to the UTC branch. Start and end are
    // judged separately, so one may be in UTC and the other in the zone.
    if (NEB_PIM_CLocalZone::wallToUtc(wall) != whole) {
      icaltimetype utc = icaltime_from_timet_with_zone(NEB_PIM_CLocalZone::toUnix(instants[i]), 0,
                                                       icaltimezone_get_utc_timezone());
      property = i == 0 ? icalproperty_new_dtstart(utc) : icalproperty_new_dtend(utc);
    } else {
      property = i == 0 ? icalproperty_new_dtstart(wall) : icalproperty_new_dtend(wall);
      // The zone name is asked for by the year of each time. Only the reference is written here;
      // the matching zone block must be put into the calendar elsewhere.
      icalproperty_add_parameter(property, icalparameter_new_tzid(NEB_PIM_CLocalZone::tzid(wall.year).c_str()));
    }
    icalcomponent_add_property(event, property);
  }
}

} // namespace

bool NEB_PIM_CEventMapper::objectIdOf(icalcomponent *event, int32_t &id) {
  icalproperty *property = findX(event, objectIdProperty());
  const char *text = property ? icalproperty_get_x(property) : nullptr;
  if (!text || !*text)
    return false;
  errno = 0;
  char *rest = nullptr;
  long long value = std::strtoll(text, &rest, 10);
  // The whole text must be a nonzero number that fits 32 bits: "12a", "0" and "4294967296" are all
  // refused, and id is then left untouched. errno is cleared beforehand because strtoll sets it on
  // overflow but never resets it.
  if (errno || *rest || value < INT32_MIN || value > INT32_MAX || value == 0)
    return false;
  id = int32_t(value);
  return true;
}

void NEB_PIM_CEventMapper::setObjectId(icalcomponent *event, int32_t id) {
  setX(event, objectIdProperty(), std::to_string(id).c_str());
}

// Start, end and the all-day flag are not filled in here, so the caller has to supply them.
void NEB_PIM_CEventMapper::read(icalcomponent *event, NEB_PIM_TAppointment &appointment) {
  appointment.subject = textOf(event, ICAL_SUMMARY_PROPERTY);
  appointment.location = textOf(event, ICAL_LOCATION_PROPERTY);
  appointment.body = textOf(event, ICAL_DESCRIPTION_PROPERTY);
  icalcomponent *alarm = firstAlarm(event);
  appointment.reminderSet = alarm != nullptr;
  appointment.reminderMinutes = 0;
  if (alarm) {
    icaltriggertype trigger = icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
    // firstAlarm returns only alarms that have a trigger, so the lookup above finds one. A
    // duration of -900 seconds gives 15 minutes; division drops part minutes, so -90 seconds gives
    // 1.
    appointment.reminderMinutes = -long(icaldurationtype_as_int(trigger.duration)) / 60;
  }
  appointment.busyStatus = readBusyStatus(event);
  readRecipients(event, appointment.recipients);
  int32_t id = 0;
  // Zero means the event has no usable id, which is why objectIdOf refuses a stored zero.
  appointment.objectId = objectIdOf(event, id) ? id : 0;
}

// With times or recipients false, the event's existing start and end or its attendees stay exactly
// as they were.
void NEB_PIM_CEventMapper::write(const NEB_PIM_TAppointment &appointment, icalcomponent *event, bool times,
                                 bool recipients) {
  setText(event, ICAL_SUMMARY_PROPERTY, appointment.subject);
  setText(event, ICAL_LOCATION_PROPERTY, appointment.location);
  if (times)
    writeTimes(appointment, event);
  writeReminder(appointment, event);
  writeBusyStatus(appointment.busyStatus, event);
  setText(event, ICAL_DESCRIPTION_PROPERTY, appointment.body);
  if (recipients)
    writeRecipients(appointment.recipients, event);
  // The stamp is renewed in UTC on every write, whichever parts were written.
  removeAll(event, ICAL_DTSTAMP_PROPERTY);
  icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())));
}
