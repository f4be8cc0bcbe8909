/*
 * Keeps an iCalendar file as a libical component tree and finds, queries, adds, updates and
 * removes its events by object id. Each of these calls starts with refresh, which reads the file
 * again and rebuilds the tree if the text changed, so edits by other programs are picked up.
 * Changes go into the tree first; save then serialises it, proves that the text parses and renames
 * a new file over the old one. m_text is the file text the tree stands for, and emptying it forces
 * a reload. Component pointers belong to the tree and must not be kept across a refresh.
 */
#include "NEB_PIM_CCalendarStore.h"

#include "NEB_PIM_CEventMapper.h"
#include "NEB_PIM_CEventTimes.h"
#include "NEB_PIM_CLocalZone.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

const char kProductId[] = "-//Marvane//Calendar 1.0//EN";

// The file a path names after its links (also a link to a file not yet made); false for a loop.
bool resolveLinks(const std::string &path, std::string &target) {
  target = path;
  // The cap ends a chain of links that leads back to itself.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
      return errno == ENOENT;
    if (!S_ISLNK(info.st_mode))
      return true;
    // One byte more than the link's reported length: a read that fills the buffer may have been
    // cut short and is refused below. Where the size is reported as 0, 255 is assumed.
    std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || size_t(length) >= link.size())
      return false;
    link.resize(size_t(length));
    size_t slash = target.rfind('/');
    // A relative link counts from the folder of the link itself: "/home/u/calendar.ics" pointing
    // to "sync/c.ics" gives "/home/u/sync/c.ics".
    target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
  }
  return false;
}

// Reads the whole file; false when it exists but cannot be read.
bool readFile(const std::string &path, std::string &text, bool &exists) {
  text.clear();
  exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file is a success with exists false and empty text, which parse turns into a new
  // calendar.
  if (fd < 0)
    return errno == ENOENT;
  exists = true;
  struct stat info;
  // Folders and devices are refused.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof(buffer));
    // A signal interrupted the read before it got anything; it is simply repeated.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0)
      break;
    text.append(buffer, size_t(got));
  }
  ::close(fd);
  return true;
}

bool onlyBlanks(const std::string &text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Nesting depth of BEGIN/END lines, and whether the last line that holds anything ends the
// calendar (text after it would not survive a save).
bool shapeIsSound(const std::string &text, int maxDepth) {
  // The limit bounds the nesting that recursive walks such as normaliseStamps have to follow. With
  // a limit of 2, a third BEGIN inside two open ones fails.
  int depth = 0;
  std::string lastLine;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(position, end - position);
    position = end + 1;
    // Trailing blanks and the CR of a CRLF are cut, so "END:VCALENDAR \r" still counts as the end,
    // and blank lines after it do no harm.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line.empty())
      continue;
    lastLine = line;
    // depth is raised only when the line is a BEGIN, because && evaluates its right side last.
    if (strncasecmp(line.c_str(), "BEGIN:", 6) == 0 && ++depth > maxDepth)
      return false;
    if (strncasecmp(line.c_str(), "END:", 4) == 0)
      --depth;
  }
  return strcasecmp(lastLine.c_str(), "END:VCALENDAR") == 0;
}

// Sixteen random bytes as 32 hex digits in groups of 8-4-4-4-12 with a fixed suffix. An empty
// result means that no random bytes were to be had, and add then gives up.
std::string newUid() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so it goes on behind those already there.
  while (got < sizeof(bytes)) {
    ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return {};
    got += size_t(n);
  }
  char text[64];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x@marvane", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// An event without a UID gives "", which callers must not treat as a shared UID: remove checks for
// it before matching other events.
std::string uidOf(icalcomponent *event) {
  const char *uid = icalcomponent_get_uid(event);
  return uid ? uid : "";
}

// The last year whose zone rules the file states one by one; later years follow its rules.
const int kLastZoneYear = 2037;

// The TZID of a timed value written in this device's zone (the name its year's rules give);
// empty for dates, UTC and other programs' zones.
std::string localZoneOf(icalproperty *property) {
  icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
  icalvalue *value = icalproperty_get_value(property);
  if (!tzid || !*tzid || !value || icalvalue_isa(value) != ICAL_DATETIME_VALUE)
    return {};
  icaltimetype time = icalvalue_get_datetime(value);
  // The name has to be exactly the one this device uses for that year. refreshZones rewrites the
  // definitions of the names returned here, so a foreign zone let through would have its rules
  // replaced.
  if (time.is_date || !NEB_PIM_CLocalZone::isValid(time) || NEB_PIM_CLocalZone::tzid(time.year) != tzid)
    return {};
  return tzid;
}

// The event's start, end, recurrence id and extra and excluded dates. They are gathered before
// anything else is looked up on the event: a look-up moves the event's one property iterator,
// and a walk that went on from there could come back to the same property for ever.
std::vector<icalproperty *> timesOf(icalcomponent *event) {
  std::vector<icalproperty *> times;
  for (icalproperty *property = icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); property;
       property = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
    icalproperty_kind kind = icalproperty_isa(property);
    if (kind == ICAL_DTSTART_PROPERTY || kind == ICAL_DTEND_PROPERTY || kind == ICAL_RECURRENCEID_PROPERTY ||
        kind == ICAL_EXDATE_PROPERTY || kind == ICAL_RDATE_PROPERTY)
      times.push_back(property);
  }
  return times;
}

// Time stamps are UTC date-times; another program's date-only stamp would be written back with
// VALUE=DATE, which no reader takes (this one included): it becomes midnight UTC of that date.
void normaliseStamps(icalcomponent *component) {
  static const icalproperty_kind stamps[] = {ICAL_DTSTAMP_PROPERTY,   ICAL_CREATED_PROPERTY,
                                             ICAL_LASTMODIFIED_PROPERTY, ICAL_COMPLETED_PROPERTY,
                                             ICAL_ACKNOWLEDGED_PROPERTY, ICAL_TZUNTIL_PROPERTY};
  for (icalproperty_kind kind : stamps)
    for (icalproperty *property = icalcomponent_get_first_property(component, kind); property;
         property = icalcomponent_get_next_property(component, kind)) {
      icalvalue *value = icalproperty_get_value(property);
      if (!value || icalvalue_isa(value) != ICAL_DATE_VALUE)
        continue;
      icaltimetype time = icalvalue_get_date(value);
      time.is_date = 0;
      time.hour = time.minute = time.second = 0;
      time = icaltime_set_timezone(&time, icaltimezone_get_utc_timezone());
      // The parameter has to go along with the date value, or the new date-time would still be
      // labelled as a date: DTSTAMP;VALUE=DATE:20240305 becomes DTSTAMP:20240305T000000Z.
      icalproperty_remove_parameter_by_kind(property, ICAL_VALUE_PARAMETER);
      icalproperty_set_value(property, icalvalue_new_datetime(time));
    }
  // Stamps also sit in nested components, such as TZUNTIL in a time zone or ACKNOWLEDGED in an
  // alarm.
  for (icalcomponent *inner = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); inner;
       inner = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
    normaliseStamps(inner);
}

icalcomponent *newCalendar() {
  icalcomponent *calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar, icalproperty_new_prodid(kProductId));
  return calendar;
}

} // namespace

NEB_PIM_CCalendarStore::NEB_PIM_CCalendarStore() = default;

NEB_PIM_CCalendarStore::~NEB_PIM_CCalendarStore() { close(); }

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::open(const std::string &path) {
  // The earlier calendar goes first, so a failed open leaves the store closed. The members are set
  // once the new text has parsed.
  close();
  std::string text;
  bool exists = false;
  if (!readFile(path, text, exists))
    return NEB_PIM_EStoreResult_ERROR;
  icalcomponent *calendar = nullptr;
  if (parse(text, calendar) != NEB_PIM_EStoreResult_SUCCESS)
    return NEB_PIM_EStoreResult_ERROR;
  m_path = path;
  m_calendar = calendar;
  m_text = text;
  m_fileExisted = exists;
  assignObjectIds();
  return NEB_PIM_EStoreResult_SUCCESS;
}

void NEB_PIM_CCalendarStore::close() {
  if (m_calendar)
    icalcomponent_free(m_calendar);
  m_calendar = nullptr;
  m_text.clear();
  // refresh leaves this map alone: ids given to events that carry none stay the same across
  // reloads and end here.
  m_assigned.clear();
}

// On success the caller owns the calendar and must free it; on failure it is null.
NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::parse(const std::string &text, icalcomponent *&calendar) {
  calendar = nullptr;
  // A missing or blank file counts as an empty calendar; no file is made until the first save.
  if (onlyBlanks(text)) {
    calendar = newCalendar();
    return NEB_PIM_EStoreResult_SUCCESS;
  }
  // The parser takes a C string, so text behind a null character would be dropped unseen and lost
  // at the next save.
  if (text.find('\0') != std::string::npos || !shapeIsSound(text, kMaxDepth))
    return NEB_PIM_EStoreResult_ERROR;
  icalcomponent *parsed = icalparser_parse_string(text.c_str());
  if (!parsed)
    return NEB_PIM_EStoreResult_ERROR;
  // The parser turns what it cannot read into error properties: saving those would lose the text.
  if (icalcomponent_isa(parsed) != ICAL_VCALENDAR_COMPONENT || icalcomponent_count_errors(parsed) != 0) {
    icalcomponent_free(parsed);
    return NEB_PIM_EStoreResult_ERROR;
  }
  calendar = parsed;
  return NEB_PIM_EStoreResult_SUCCESS;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::refresh() {
  if (!m_calendar)
    return NEB_PIM_EStoreResult_ERROR;
  std::string text;
  bool exists = false;
  if (!readFile(m_path, text, exists))
    return NEB_PIM_EStoreResult_ERROR;
  // Unchanged text keeps the tree and its ids. After a failed update or remove m_text is empty
  // while the file still holds the event, so the two differ and the changed tree is replaced.
  if (exists == m_fileExisted && text == m_text)
    return NEB_PIM_EStoreResult_SUCCESS;
  icalcomponent *calendar = nullptr;
  if (parse(text, calendar) != NEB_PIM_EStoreResult_SUCCESS)
    return NEB_PIM_EStoreResult_ERROR;
  // The old tree is freed only after the new one parsed. While the file cannot be read or parsed,
  // calls fail and the earlier calendar stays in memory.
  icalcomponent_free(m_calendar);
  m_calendar = calendar;
  m_text = text;
  m_fileExisted = exists;
  assignObjectIds();
  return NEB_PIM_EStoreResult_SUCCESS;
}

// A series with the UID "abc" has the key "abc"; its replaced occurrence has
// "abc|20240305T090000". An event with neither UID nor recurrence id has an empty key.
std::string NEB_PIM_CCalendarStore::keyOf(icalcomponent *event) const {
  std::string key = uidOf(event);
  if (icalproperty *recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
    const char *text = icalproperty_get_value_as_string(recurrence);
    key += "|";
    key += text ? text : "";
  }
  return key;
}

void NEB_PIM_CCalendarStore::assignObjectIds() {
  std::set<int32_t> carried; // ids the events hold themselves, each once
  std::vector<icalcomponent *> missing;
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    int32_t id = 0;
    // Of several events that carry the same id the first keeps it; insert reports false for the
    // rest, and they are numbered anew.
    if (NEB_PIM_CEventMapper::objectIdOf(event, id) && carried.insert(id).second)
      continue;
    missing.push_back(event);
  }
  std::set<int32_t> taken = carried;
  // Remembered ids count as taken even if their event is gone, so a newly numbered event does not
  // get an id under which a caller may still know another one.
  for (auto &assigned : m_assigned)
    taken.insert(assigned.second);
  std::set<int32_t> given;
  // Events of one UID and recurrence id (copies another program left) are told apart by their
  // order, so each gets an id of its own and keeps it across reloads.
  std::map<std::string, int> repeats;
  for (icalcomponent *event : missing) {
    std::string key = keyOf(event);
    if (!key.empty()) {
      // The first event with the key "abc" keeps it, the second gets "abc#1", the third "abc#2".
      int repeat = repeats[key]++;
      if (repeat > 0)
        key += "#" + std::to_string(repeat);
    }
    auto known = key.empty() ? m_assigned.end() : m_assigned.find(key);
    int32_t id;
    // A remembered id is used again unless an event now carries it itself or it was already given
    // out in this pass.
    if (known != m_assigned.end() && !carried.count(known->second) && !given.count(known->second)) {
      id = known->second;
    } else {
      int32_t top = taken.empty() ? 0 : *taken.rbegin();
      // With 3 and 7 taken the next id is 8, with none it is 1. At INT32_MAX there is no higher
      // id, so the loop looks for the lowest gap from 1 upwards.
      id = top < 1 ? 1 : top == INT32_MAX ? 1 : top + 1;
      while (taken.count(id))
        ++id;
      // Without a key there is nothing to recognise the event by after a reload, so its id is not
      // remembered.
      if (!key.empty())
        m_assigned[key] = id;
    }
    taken.insert(id);
    given.insert(id);
    NEB_PIM_CEventMapper::setObjectId(event, id);
  }
}

int32_t NEB_PIM_CCalendarStore::nextObjectId() {
  std::set<int32_t> used;
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    int32_t id = 0;
    if (NEB_PIM_CEventMapper::objectIdOf(event, id))
      used.insert(id);
  }
  // The highest id decides: 2 and 9 give 10. If no event has a positive id, numbering starts at 1;
  // if the highest is INT32_MAX, the lowest free id from 1 is taken.
  if (used.empty() || *used.rbegin() <= 0)
    return 1;
  if (*used.rbegin() < INT32_MAX)
    return *used.rbegin() + 1;
  int32_t id = 1;
  while (used.count(id))
    ++id;
  return id;
}

// The event remains part of m_calendar. Look it up after refresh, which may free the tree it came
// from.
icalcomponent *NEB_PIM_CCalendarStore::eventOf(int32_t objectId) const {
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    int32_t id = 0;
    if (NEB_PIM_CEventMapper::objectIdOf(event, id) && id == objectId)
      return event;
  }
  return nullptr;
}

bool NEB_PIM_CCalendarStore::appointmentOf(icalcomponent *event, NEB_PIM_TAppointment &appointment) const {
  NEB_PIM_CEventTimes times(event, m_calendar);
  if (!times.valid())
    return false;
  NEB_PIM_CEventMapper::read(event, appointment);
  appointment.allDay = times.allDay();
  appointment.start = appointment.readStart = times.start();
  appointment.end = appointment.readEnd = times.end();
  // An appointment found by id stands for the event itself, so update writes its times whether
  // they changed or not.
  appointment.occurrence = false;
  return true;
}

void NEB_PIM_CCalendarStore::refreshZones() {
  // The years that times in each of this device's zone names fall in; a series that repeats
  // without end reaches the last year of the zone database's changes.
  std::map<std::string, std::pair<int, int>> spans;
  auto extend = [&](const std::string &tzid, int first, int last) {
    auto found = spans.find(tzid);
    if (found == spans.end())
      spans[tzid] = {first, last};
    else
      found->second = {std::min(found->second.first, first), std::max(found->second.second, last)};
  };
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    for (icalproperty *property : timesOf(event)) {
      std::string tzid = localZoneOf(property);
      if (tzid.empty())
        continue;
      int year = icalvalue_get_datetime(icalproperty_get_value(property)).year;
      int last = year;
      if (rule && icalproperty_isa(property) == ICAL_DTSTART_PROPERTY) {
        struct icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        // A rule limited by a count has no until date either and is treated as one without end. A
        // start in 2024 with an until date in 2026 spans 2024 to 2026; without one it spans 2024
        // to 2037.
        last = icaltime_is_null_time(recurrence.until) ? std::max(year, kLastZoneYear) : recurrence.until.year;
      }
      // An until date before the start must not turn the span round.
      extend(tzid, year, std::max(year, last));
    }
  }
  for (const auto &span : spans) {
    for (icalcomponent *zone = icalcomponent_get_first_component(m_calendar, ICAL_VTIMEZONE_COMPONENT); zone;) {
      // Fetched before the current zone is removed and freed, since the walk could not go on from
      // it afterwards.
      icalcomponent *next = icalcomponent_get_next_component(m_calendar, ICAL_VTIMEZONE_COMPONENT);
      icalproperty *id = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
      // Each definition of the name goes, so that exactly one, covering the whole span, is added
      // below. Zones under names not in spans are left untouched.
      if (id && icalproperty_get_tzid(id) && span.first == icalproperty_get_tzid(id)) {
        icalcomponent_remove_component(m_calendar, zone);
        icalcomponent_free(zone);
      }
      zone = next;
    }
    // The zone database repeats its last rules after kLastZoneYear: the last run, stated without
    // end, covers later years, and a far-off year in a file costs nothing.
    int last = std::min(span.second.second, std::max(span.second.first, kLastZoneYear));
    // For 2024 to 2060 last is min(2060, max(2024, 2037)) = 2037; for 2045 to 2060 it is min(2060,
    // 2045) = 2045.
    icalcomponent_add_component(m_calendar, NEB_PIM_CLocalZone::makeVTimezone(span.first, span.second.first, last));
  }
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::add(NEB_PIM_TAppointment &appointment, bool writeRecipients) {
  NEB_PIM_EStoreResult refreshed = refresh();
  if (refreshed != NEB_PIM_EStoreResult_SUCCESS)
    return refreshed;
  std::string uid = newUid();
  if (uid.empty())
    return NEB_PIM_EStoreResult_ERROR;
  icalcomponent *event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
  // Chosen after the refresh, so events that another program has just added are counted.
  int32_t id = nextObjectId();
  NEB_PIM_CEventMapper::setObjectId(event, id);
  NEB_PIM_CEventMapper::write(appointment, event, true, writeRecipients);
  icalcomponent_add_component(m_calendar, event);
  NEB_PIM_EStoreResult saved = save();
  if (saved != NEB_PIM_EStoreResult_SUCCESS) {
    // The event never reached the file, so it is taken out again; m_text still matches the file
    // and would not trigger a reload.
    icalcomponent_remove_component(m_calendar, event);
    icalcomponent_free(event);
    return saved;
  }
  // The caller's appointment changes only once the file is written. The read times become the
  // stored ones, as if it had just been read.
  appointment.objectId = id;
  appointment.readStart = appointment.start;
  appointment.readEnd = appointment.end;
  return NEB_PIM_EStoreResult_SUCCESS;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::update(const NEB_PIM_TAppointment &appointment, bool writeRecipients) {
  NEB_PIM_EStoreResult refreshed = refresh();
  if (refreshed != NEB_PIM_EStoreResult_SUCCESS)
    return refreshed;
  icalcomponent *event = eventOf(appointment.objectId);
  if (!event)
    return NEB_PIM_EStoreResult_NOT_FOUND;
  // Occurrences share the object id of their series, and the event found here is the whole series.
  // Changing only the subject of a later occurrence must not move the start of the series to that
  // day, so its times are written only if they differ from those read.
  bool writeTimes = !appointment.occurrence || appointment.start != appointment.readStart ||
                    appointment.end != appointment.readEnd;
  NEB_PIM_CEventMapper::write(appointment, event, writeTimes, writeRecipients);
  NEB_PIM_EStoreResult saved = save();
  if (saved != NEB_PIM_EStoreResult_SUCCESS)
    m_text.clear(); // the calendar in memory no longer matches the file: the next call reloads it
  return saved;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::remove(int32_t objectId) {
  NEB_PIM_EStoreResult refreshed = refresh();
  if (refreshed != NEB_PIM_EStoreResult_SUCCESS)
    return refreshed;
  icalcomponent *event = eventOf(objectId);
  if (!event)
    return NEB_PIM_EStoreResult_NOT_FOUND;
  // Collected first and freed afterwards, because removing a component during the walk would
  // disturb the calendar's iterator.
  std::vector<icalcomponent *> doomed{event};
  // Removing a series removes the occurrences it had replaced, too.
  std::string uid = uidOf(event);
  // If the event is itself a replaced occurrence, it goes alone. An empty UID matches nothing, or
  // unrelated events without one would be removed with it.
  if (!uid.empty() && !icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
    for (icalcomponent *other = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); other;
         other = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
      // Another event with the same UID but no recurrence id is a copy of the series, and it
      // stays.
      if (other != event && uidOf(other) == uid &&
          icalcomponent_get_first_property(other, ICAL_RECURRENCEID_PROPERTY))
        doomed.push_back(other);
    }
  }
  for (icalcomponent *gone : doomed) {
    icalcomponent_remove_component(m_calendar, gone);
    icalcomponent_free(gone);
  }
  NEB_PIM_EStoreResult saved = save();
  if (saved != NEB_PIM_EStoreResult_SUCCESS)
    m_text.clear();
  return saved;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::query(uint64_t from, uint64_t to,
                                                   std::vector<NEB_PIM_TAppointment> &found) {
  found.clear();
  NEB_PIM_EStoreResult refreshed = refresh();
  if (refreshed != NEB_PIM_EStoreResult_SUCCESS)
    return refreshed;
  // Occurrences that an event of their own replaces, by UID.
  std::map<std::string, std::set<uint64_t>> replaced;
  // Gathered in a pass of its own, since a replacement may stand before or after its series in the
  // file.
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    if (!icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
      continue;
    NEB_PIM_CEventTimes times(event, m_calendar);
    if (times.recurrenceId())
      replaced[uidOf(event)].insert(times.recurrenceId());
  }
  static const std::set<uint64_t> none;
  for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
    NEB_PIM_CEventTimes times(event, m_calendar);
    if (!times.valid())
      continue;
    bool replacement = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    auto own = replaced.find(uidOf(event));
    // A series leaves out the occurrences that have been replaced. A replacement is not checked
    // against that set, which holds its own recurrence id: moved in nothing but its subject, it
    // would otherwise hide itself.
    auto occurrences = times.occurrences(from, to, replacement || own == replaced.end() ? none : own->second);
    if (occurrences.empty())
      continue;
    NEB_PIM_TAppointment appointment;
    NEB_PIM_CEventMapper::read(event, appointment);
    appointment.allDay = times.allDay();
    for (const auto &occurrence : occurrences) {
      appointment.start = appointment.readStart = occurrence.first;
      appointment.end = appointment.readEnd = occurrence.second;
      // The first occurrence begins where the event begins and counts as the event itself, so
      // update writes its times.
      appointment.occurrence = occurrence.first != times.start();
      found.push_back(appointment);
    }
  }
  // Appointments with the same start keep the order in which the file's events gave them.
  std::stable_sort(found.begin(), found.end(),
                   [](const NEB_PIM_TAppointment &a, const NEB_PIM_TAppointment &b) { return a.start < b.start; });
  return NEB_PIM_EStoreResult_SUCCESS;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::find(int32_t objectId, NEB_PIM_TAppointment &found) {
  NEB_PIM_EStoreResult refreshed = refresh();
  if (refreshed != NEB_PIM_EStoreResult_SUCCESS)
    return refreshed;
  icalcomponent *event = eventOf(objectId);
  if (!event)
    return NEB_PIM_EStoreResult_NOT_FOUND;
  // ERROR here means that the event exists but its times cannot be used.
  return appointmentOf(event, found) ? NEB_PIM_EStoreResult_SUCCESS : NEB_PIM_EStoreResult_ERROR;
}

NEB_PIM_EStoreResult NEB_PIM_CCalendarStore::save() {
  // Both steps change the tree and have to come before it is serialised: the zone definitions must
  // cover the years of events just added or changed.
  normaliseStamps(m_calendar);
  refreshZones();
  char *serialised = icalcomponent_as_ical_string_r(m_calendar);
  if (!serialised)
    return NEB_PIM_EStoreResult_ERROR;
  std::string text(serialised);
  icalmemory_free_buffer(serialised);
  // Only what this store can open again replaces the file.
  icalcomponent *check = nullptr;
  if (parse(text, check) != NEB_PIM_EStoreResult_SUCCESS)
    return NEB_PIM_EStoreResult_ERROR;
  icalcomponent_free(check);

  // A calendar that is a link to a synced file stays one: its target is replaced, with its mode.
  std::string target;
  if (!resolveLinks(m_path, target))
    return NEB_PIM_EStoreResult_ERROR;
  struct stat existing {};
  // An existing file keeps its permission bits; a new one is readable and writable by its owner
  // alone.
  mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file lies in the target's own folder, because rename can only replace a file
  // within one file system.
  std::string temporary = folder + "/." + name + ".XXXXXX";
  // mkostemp replaces the X characters in the string itself, so temporary then holds the real name
  // for rename and unlink.
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return NEB_PIM_EStoreResult_ERROR;
  bool written = fchmod(fd, mode) == 0;
  // write may take only part of the text; done counts what was written and the loop carries on
  // from there.
  for (size_t done = 0; written && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      written = false;
    else
      done += size_t(n);
  }
  // The data must be on disk before the rename, or a crash could leave the calendar's name on an
  // incomplete file.
  written = written && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; its own error also counts as a
  // failure.
  written = ::close(fd) == 0 && written;
  // Until the rename the old file is untouched, so on failure only the temporary one has to go.
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return NEB_PIM_EStoreResult_ERROR;
  }
  // Remembers the text just written, so the next refresh finds no change and keeps the tree.
  m_text = text;
  m_fileExisted = true;
  return NEB_PIM_EStoreResult_SUCCESS;
}
