// The calendar store: one iCalendar file, loaded at log-on and kept as the parsed calendar. Every
// change first reads the file again when another writer changed it since it was loaded, applies
// itself to what is on disk, and replaces the file through a temporary file in the same folder.
// A file that is a symbolic link (a synced calendar) stays one: the link's target is replaced,
// keeping its mode. A file that does not parse cleanly is never written: the store refuses to
// open it, or the change fails, and the file stays as it is; nor is a document written that the
// store could not open again. Each zone block of the device's zone states the rules of every
// year its times fall in, so other readers find the same instants.
#pragma once

#include "NEB_PIM_EStoreResult.h"
#include "NEB_PIM_TAppointment.h"

#include <libical/ical.h>

#include <map>
#include <string>
#include <vector>

class NEB_PIM_CCalendarStore {
public:
  // Deeper nesting of components is refused before the parser sees it.
  static const int kMaxDepth = 32;

  NEB_PIM_CCalendarStore();
  ~NEB_PIM_CCalendarStore();
  NEB_PIM_CCalendarStore(const NEB_PIM_CCalendarStore &) = delete;
  NEB_PIM_CCalendarStore &operator=(const NEB_PIM_CCalendarStore &) = delete;

  // Loads the file; a missing file is an empty calendar. ERROR for a file that cannot be read or
  // does not parse cleanly (the store stays closed).
  NEB_PIM_EStoreResult open(const std::string &path);
  void close();
  bool isOpen() const { return m_calendar != nullptr; }

  // Adds a new event for the appointment and sets its object id (writeRecipients false: without
  // ATTENDEE properties).
  NEB_PIM_EStoreResult add(NEB_PIM_TAppointment &appointment, bool writeRecipients);
  // Writes the appointment into the event of its object id (NOT_FOUND when it is gone).
  NEB_PIM_EStoreResult update(const NEB_PIM_TAppointment &appointment, bool writeRecipients);
  NEB_PIM_EStoreResult remove(int32_t objectId);

  // Occurrences that start no later than `to` and end no earlier than `from`, by ascending start.
  NEB_PIM_EStoreResult query(uint64_t from, uint64_t to, std::vector<NEB_PIM_TAppointment> &found);
  // The event with the object id, its first occurrence's times (NOT_FOUND when none has it).
  NEB_PIM_EStoreResult find(int32_t objectId, NEB_PIM_TAppointment &found);

private:
  NEB_PIM_EStoreResult refresh();
  NEB_PIM_EStoreResult parse(const std::string &text, icalcomponent *&calendar);
  void assignObjectIds();
  int32_t nextObjectId();
  std::string keyOf(icalcomponent *event) const;
  icalcomponent *eventOf(int32_t objectId) const;
  bool appointmentOf(icalcomponent *event, NEB_PIM_TAppointment &appointment) const;
  // Every zone block of this device's zone names, rewritten to cover the years their times span.
  void refreshZones();
  NEB_PIM_EStoreResult save();

  std::string m_path;
  icalcomponent *m_calendar = nullptr;
  // The bytes of the file as last read or written: a change on disk is a difference from them.
  std::string m_text;
  bool m_fileExisted = false;
  // Ids given to other programs' events that do not yet carry one, by UID and recurrence id, so
  // that a reload before the next save hands out the same ids.
  std::map<std::string, int32_t> m_assigned;
};
