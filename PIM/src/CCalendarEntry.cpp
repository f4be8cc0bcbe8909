/*
 * Holds an entry's text as BSTRs it owns and converts its fields to and from the store's
 * appointment. readFrom fills the fields from a stored appointment and keeps a whole copy of it in
 * m_appointment; writeTo starts from that copy and lays the fields over it, so that values the
 * entry has no field for come through. After the store took the appointment, saved makes it the
 * new base. An all-day entry carries its attendees as a text block in front of the notes, other
 * entries as recipients.
 */
#include "CCalendarEntry.h"

#include "LUM_CTime.h"

namespace {

// Blocks in bodies stored earlier are recognised by these texts, so after a change to one of them
// the old blocks would count as plain notes.
const char kAttendees[] = "Attendees:";
const char kNotes[] = "Notes:";
const char kBlockEnd[] = "\r\n\r\nNotes:\r\n   ";

// An entry whose status was never put still holds INVALID; it is stored as busy and reads back as
// BUSY.
int busyStatusOf(ECalendarEntryStatus status) {
  switch (status) {
  case ECalendarEntryStatus_FREE:
    return NEB_PIM_EBusyStatus_FREE;
  case ECalendarEntryStatus_TENTATIVE:
    return NEB_PIM_EBusyStatus_TENTATIVE;
  case ECalendarEntryStatus_OUT_OF_OFFICE:
    return NEB_PIM_EBusyStatus_OUT_OF_OFFICE;
  default:
    // Busy is the appointment's default; no other status is ever set by the calendar service.
    return NEB_PIM_EBusyStatus_BUSY;
  }
}

ECalendarEntryStatus entryStatusOf(int busyStatus) {
  switch (busyStatus) {
  case NEB_PIM_EBusyStatus_FREE:
    return ECalendarEntryStatus_FREE;
  case NEB_PIM_EBusyStatus_TENTATIVE:
    return ECalendarEntryStatus_TENTATIVE;
  case NEB_PIM_EBusyStatus_BUSY:
    return ECalendarEntryStatus_BUSY;
  case NEB_PIM_EBusyStatus_OUT_OF_OFFICE:
    return ECalendarEntryStatus_OUT_OF_OFFICE;
  default:
    return ECalendarEntryStatus_INVALID;
  }
}

// The notes without an attendee block that an earlier save put in front of them.
std::string withoutBlock(const std::string &notes) {
  // sizeof counts the closing null, hence the - 1: ten characters are compared. Notes that merely
  // mention the word further on are left alone.
  if (notes.compare(0, sizeof(kAttendees) - 1, kAttendees) != 0)
    return notes;
  size_t end = notes.find(kBlockEnd);
  // The marker ends with the indent of the notes, so that goes too: "Attendees:\r\n
  // Ann\r\n\r\nNotes:\r\n   Map" gives "Map". Without the marker the text is taken for plain notes
  // and stays whole.
  return end == std::string::npos ? notes : notes.substr(end + sizeof(kBlockEnd) - 1);
}

// The caller gets a copy of its own to free. A field never set is null and is handed out as null
// with S_OK.
HRESULT handOut(BSTR field, BSTR *out) {
  if (!out)
    return E_POINTER;
  *out = pimCopyBstr(field);
  return S_OK;
}

} // namespace

HRESULT CCalendarEntry::FinalConstruct() {
  // A new entry's times are those of a zero local date.
  m_start = m_end = LUM_CTime::ConvertLocalTimeToUTC(0.0, 10);
  return S_OK;
}

// Runs when the last reference goes. Fields never set are null, which SysFreeString accepts.
void CCalendarEntry::FinalRelease() {
  SysFreeString(m_subject);
  SysFreeString(m_location);
  SysFreeString(m_notes);
  SysFreeString(m_pimId);
  clearAttendees();
}

// Takes over value, which must be a fresh allocation that nobody else frees. Callers build it
// before the call, so the old text is still there while the new one is made.
void CCalendarEntry::replace(BSTR &field, BSTR value) {
  SysFreeString(field);
  field = value;
}

// TAttendee has no destructor, so the strings must be freed before the vector drops its elements.
void CCalendarEntry::clearAttendees() {
  for (TAttendee &attendee : m_attendees) {
    SysFreeString(attendee.name);
    SysFreeString(attendee.address);
  }
  m_attendees.clear();
}

// The text is copied by its BSTR length and null becomes an empty string. Reading it back through
// handOut stops at the first null character.
STDMETHODIMP CCalendarEntry::put_subject(BSTR subject) {
  replace(m_subject, SysAllocStringLen(subject ? subject : u"", subject ? SysStringLen(subject) : 0));
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_subject(BSTR *subject) { return handOut(m_subject, subject); }

// Rounded by the same call as in readFrom, so times set by a caller and times read from the store
// have the same grain.
STDMETHODIMP CCalendarEntry::put_startTime(DATE start) {
  m_start = LUM_CTime::RoundDateToNthOfASecond(start, 10);
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_startTime(DATE *start) {
  if (!start)
    return E_POINTER;
  *start = m_start;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_endTime(DATE end) {
  m_end = LUM_CTime::RoundDateToNthOfASecond(end, 10);
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_endTime(DATE *end) {
  if (!end)
    return E_POINTER;
  *end = m_end;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_location(BSTR location) {
  replace(m_location, SysAllocStringLen(location ? location : u"", location ? SysStringLen(location) : 0));
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_location(BSTR *location) { return handOut(m_location, location); }

STDMETHODIMP CCalendarEntry::put_eventType(ECalendarEventType type) {
  m_eventType = type;
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_eventType(ECalendarEventType *type) {
  if (!type)
    return E_POINTER;
  *type = m_eventType;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_reminderOn(VARIANT_BOOL on) {
  m_reminderOn = on;
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_reminderOn(VARIANT_BOOL *on) {
  if (!on)
    return E_POINTER;
  *on = m_reminderOn;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_reminderLeadTimeMinutes(long minutes) {
  m_reminderLeadTime = minutes;
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_reminderLeadTimeMinutes(long *minutes) {
  if (!minutes)
    return E_POINTER;
  *minutes = m_reminderLeadTime;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_status(ECalendarEntryStatus status) {
  m_status = status;
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_status(ECalendarEntryStatus *status) {
  if (!status)
    return E_POINTER;
  *status = m_status;
  return S_OK;
}

STDMETHODIMP CCalendarEntry::put_notes(BSTR notes) {
  replace(m_notes, SysAllocStringLen(notes ? notes : u"", notes ? SysStringLen(notes) : 0));
  return S_OK;
}
STDMETHODIMP CCalendarEntry::get_notes(BSTR *notes) { return handOut(m_notes, notes); }

STDMETHODIMP CCalendarEntry::get_entryIdIsValid(VARIANT_BOOL *valid) {
  if (!valid)
    return E_POINTER;
  *valid = m_entryIdValid;
  return S_OK;
}

// The object id in decimal: 42 gives "42". A new entry gives "0" and a removed one still gives its
// old id, so get_entryIdIsValid has to be asked first.
STDMETHODIMP CCalendarEntry::get_entryId(BSTR *entryId) {
  if (!entryId)
    return E_POINTER;
  *entryId = pimBstrFromUtf8(std::to_string(m_objectId));
  return S_OK;
}

// The vector owns both copies from here on. Attendees are appended without a check for duplicates.
STDMETHODIMP CCalendarEntry::AddAttendee(BSTR name, BSTR emailAddress, EAttendeeType type) {
  TAttendee attendee;
  attendee.name = pimCopyBstr(name);
  attendee.address = pimCopyBstr(emailAddress);
  attendee.type = type;
  m_attendees.push_back(attendee);
  return S_OK;
}

void CCalendarEntry::readFrom(const NEB_PIM_TAppointment &appointment) {
  m_bound = true;
  m_appointment = appointment;
  replace(m_subject, pimBstrFromUtf8(appointment.subject));
  m_start = LUM_CTime::RoundDateToNthOfASecond(pimDateFromInstant(appointment.start), 10);
  // The store holds an all-day appointment's end as the midnight after its last day.
  m_end = LUM_CTime::RoundDateToNthOfASecond(pimDateFromInstant(appointment.end), 10);
  replace(m_location, pimBstrFromUtf8(appointment.location));
  m_reminderOn = appointment.reminderSet ? VARIANT_TRUE : VARIANT_FALSE;
  m_reminderLeadTime = appointment.reminderMinutes;
  replace(m_notes, pimBstrFromUtf8(appointment.body));
  m_status = entryStatusOf(appointment.busyStatus);
  m_objectId = appointment.objectId;
  m_entryIdValid = VARIANT_TRUE;
  m_eventType = appointment.allDay ? ECalendarEventType_ALL_DAY : ECalendarEventType_NORMAL;
  // An entry can be read more than once; without this the recipients would be added to those of
  // the earlier read.
  clearAttendees();
  for (const NEB_PIM_TRecipient &recipient : appointment.recipients) {
    TAttendee attendee;
    attendee.name = pimBstrFromUtf8(recipient.name);
    attendee.address = pimBstrFromUtf8(recipient.address);
    // Recipients are stored as name and address alone, so the type given to AddAttendee does not
    // come back.
    attendee.type = EAttendeeType_DONT_CARE;
    m_attendees.push_back(attendee);
  }
}

// Ann and Bob with the notes "Map" give "Attendees:\r\n   Ann,\r\n   Bob\r\n\r\nNotes:\r\n   Map".
// Addresses are left out. With no attendees the frame is still written, and withoutBlock still
// recognises it.
std::string CCalendarEntry::allDayBody(const std::vector<NEB_PIM_TRecipient> &attendees, const std::string &notes) {
  std::string body = std::string(kAttendees) + "\r\n";
  for (size_t i = 0; i < attendees.size(); ++i) {
    if (i)
      body += ",\r\n";
    body += "   " + attendees[i].name;
  }
  return body + kBlockEnd + notes;
}

void CCalendarEntry::writeTo(NEB_PIM_TAppointment &appointment, bool &recipients) const {
  // Brings along the object id, the occurrence flag and the times it was read with, which the
  // store's update needs. For an unbound entry this is a default appointment.
  appointment = m_appointment;
  appointment.subject = pimUtf8FromBstr(m_subject);
  appointment.location = pimUtf8FromBstr(m_location);
  appointment.start = pimInstantFromDate(m_start);
  appointment.end = pimInstantFromDate(m_end);
  appointment.allDay = m_eventType == ECalendarEventType_ALL_DAY;
  appointment.reminderMinutes = m_reminderLeadTime;
  appointment.reminderSet = m_reminderOn != VARIANT_FALSE;
  appointment.busyStatus = busyStatusOf(m_status);
  std::string notes = pimUtf8FromBstr(m_notes);
  appointment.body = notes;
  appointment.recipients.clear();
  for (const TAttendee &attendee : m_attendees)
    appointment.recipients.push_back({pimUtf8FromBstr(attendee.name), pimUtf8FromBstr(attendee.address)});
  // The recipients were filled in above in either case; for an all-day entry they only feed the
  // block, and false tells the store to leave its own recipients as they are.
  recipients = !appointment.allDay;
  if (!appointment.allDay)
    return;
  // An all-day entry keeps its attendees in the body. A tentative one gets a fresh block every
  // time, in place of the block an earlier save wrote (an entry read back has no attendees of its
  // own: it keeps the block it read); others keep a body that has one.
  bool hasBlock = notes.find(kAttendees) != std::string::npos && notes.find(kNotes) != std::string::npos;
  std::string plainNotes = withoutBlock(notes);
  if (m_status == ECalendarEntryStatus_TENTATIVE) {
    // plainNotes equal to notes means there was no block to strip, so one is written even for an
    // empty attendee list. With a block and no attendees the body stays as read; writing a block
    // then would wipe the names in the old one.
    if (plainNotes == notes || !appointment.recipients.empty())
      appointment.body = allDayBody(appointment.recipients, plainNotes);
  } else if (!hasBlock) {
    appointment.body = allDayBody(appointment.recipients, notes);
  }
}

// Makes the stored appointment the base of the next writeTo: after an add it carries the new
// object id, and its read times are what a later update compares with.
void CCalendarEntry::saved(const NEB_PIM_TAppointment &appointment) {
  m_bound = true;
  m_appointment = appointment;
  m_objectId = appointment.objectId;
  m_entryIdValid = VARIANT_TRUE;
}

// The entry stays bound and keeps its fields and object id; just the validity of the id is
// withdrawn.
void CCalendarEntry::removed() { m_entryIdValid = VARIANT_FALSE; }

void CCalendarEntry::setPimId(BSTR pimId) { replace(m_pimId, pimCopyBstr(pimId)); }
