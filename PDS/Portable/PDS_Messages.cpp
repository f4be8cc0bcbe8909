/*
 * Turns calendar queries, answers, meeting requests and failures into byte messages and back. A
 * message works as a stack: a writer pushes its fields and finish pushes the type byte last, so
 * PDS_readType pops the type first and a reader takes the fields in the reverse of the writer's
 * order. A writer and its reader must therefore change together. Readers pull fields through
 * Popper, which remembers the first failure, and fill a local record that reaches the caller only
 * if the whole message was good; otherwise the caller gets a reset value. PDS_TMeetingRequestData
 * owns the attendees and note that a plain meeting request only points to.
 */
#include "PDS_Messages.h"

#include <algorithm>
#include <cstring>

namespace {
// The fewest bytes a field can take on the wire: an unsigned is four bytes and its tag, a
// string its tag, width byte and length as a typed unsigned.
const unsigned int UNSIGNED_BYTES = 5;
// One byte of tag, one of width and five for the length make 7, the size of an empty string.
const unsigned int STRING_BYTES = 7;
// Six fields of 5 bytes, 30 in all; day of week and milliseconds are not sent.
const unsigned int SYSTEMTIME_BYTES = 6 * UNSIGNED_BYTES;
// An entry of an answer: start, end, status byte. An attendee: name, address, type byte.
const unsigned int ENTRY_BYTES = 2 * SYSTEMTIME_BYTES + 1;
// Two empty strings and a type byte: 15 bytes. Like ENTRY_BYTES, a minimum used to test a claimed
// count, so it must not exceed what a real item can take.
const unsigned int ATTENDEE_BYTES = 2 * STRING_BYTES + 1;

// Taken from the record's arrays, so these limits follow when an array is resized.
const std::size_t SUBJECT_CHARS = sizeof(NEB_PDS_TMeetingRequest::wszSubject) / sizeof(WCHAR);
const std::size_t LOCATION_CHARS = sizeof(NEB_PDS_TMeetingRequest::wszLocation) / sizeof(WCHAR);
const std::size_t NAME_CHARS = sizeof(NEB_PDS_TAttendee::wsaName) / sizeof(WCHAR);
const std::size_t ADDRESS_CHARS = sizeof(NEB_PDS_TAttendee::wsaEmailAddr) / sizeof(WCHAR);

bool isHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Must be a writer's last push, since the receiver pops the type before anything else.
void finish(LUM_CMessage &message, PDS_EMsgType type) { message.pushByte(static_cast<unsigned char>(type)); }

// A bound travels as its two 32-bit halves, the high half pushed first.
void pushBound(LUM_CMessage &message, const LUM_CTime &bound) {
  FILETIME fileTime;
  bound.GetFileTime(fileTime);
  message.pushULong(fileTime.dwHighDateTime);
  message.pushULong(fileTime.dwLowDateTime);
}

// Pushed from second to year so that Popper::systemTime pops the year first.
void pushSystemTime(LUM_CMessage &message, const SYSTEMTIME &time) {
  message.pushUnsigned(time.wSecond);
  message.pushUnsigned(time.wMinute);
  message.pushUnsigned(time.wHour);
  message.pushUnsigned(time.wDay);
  message.pushUnsigned(time.wMonth);
  message.pushUnsigned(time.wYear);
}

// Pops the fields of a peer's message and remembers the first failure, so that a reader can
// take every field in order and look once at the end. A message whose error is already set
// is refused as a whole: its pops could not be told apart from failed ones.
class Popper {
public:
  explicit Popper(LUM_CMessage &message) : m_message(message), m_bOk(message.error() == 0) {}

  // A failure may be noted here, by a range or count check, or in the message by one of its own
  // pops; both have to be clear.
  bool ok() const { return m_bOk && m_message.error() == 0; }
  unsigned int left() const { return m_message.size(); }
  void fail() { m_bOk = false; }

  // A bare byte has no tag, and popping one from an empty message reports nothing.
  unsigned char bare() {
    if (!ok())
      return 0;
    if (m_message.size() == 0) {
      m_bOk = false;
      return 0;
    }
    return m_message.popByte();
  }
  // A bare byte that stands for a value of an enumeration: one above `last` fails the message.
  unsigned char enumerated(unsigned char last) {
    // With last = 3, a byte of 3 is returned as it is, while 4 marks the message as failed and
    // yields 0, so no out-of-range value reaches an enumeration.
    unsigned char value = bare();
    if (value > last)
      m_bOk = false;
    return ok() ? value : 0;
  }
  // This and the pops below return zero without touching the message once anything has failed, so
  // a reader may run on to its end before looking at ok().
  unsigned int u32() { return ok() ? m_message.popUnsigned() : 0; }
  unsigned long ulong() { return ok() ? m_message.popULong() : 0; }
  int i32() { return ok() ? m_message.popInt() : 0; }
  long i32long() { return ok() ? m_message.popLong() : 0; }
  LUM_CString text() {
    LUM_CString value;
    if (ok())
      m_message.popCString(value);
    return ok() ? value : LUM_CString();
  }
  void text(WCHAR *target, std::size_t capacity) { PDS_copyText(target, capacity, text()); }
  LUM_CTime bound() {
    FILETIME fileTime;
    // The low half was pushed last and so comes off first. Separate statements fix that order.
    fileTime.dwLowDateTime = static_cast<DWORD>(ulong());
    fileTime.dwHighDateTime = static_cast<DWORD>(ulong());
    return LUM_CTime(fileTime);
  }
  SYSTEMTIME systemTime() {
    SYSTEMTIME time;
    // Clears the day of week and milliseconds, which no pop below fills.
    std::memset(&time, 0, sizeof(time));
    time.wYear = static_cast<WORD>(u32());
    time.wMonth = static_cast<WORD>(u32());
    time.wDay = static_cast<WORD>(u32());
    time.wHour = static_cast<WORD>(u32());
    time.wMinute = static_cast<WORD>(u32());
    time.wSecond = static_cast<WORD>(u32());
    return time;
  }
  // A count the bytes left can hold, each entry taking at least entryBytes, and within cap.
  bool count(unsigned int value, unsigned int entryBytes, unsigned int cap) {
    // Dividing the bytes left avoids the overflow that value * entryBytes could have. With 130
    // bytes left and 61 per entry, 2 passes and 3 fails. Readers call this before reserving
    // memory, so a false count cannot cause a large allocation.
    if (ok() && value <= cap && value <= left() / entryBytes)
      return true;
    m_bOk = false;
    return false;
  }

private:
  LUM_CMessage &m_message;
  bool m_bOk;
};

// Never reads beyond capacity; a result equal to capacity means no terminator was found.
std::size_t lengthOf(const WCHAR *source, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && source[length] != 0)
    ++length;
  return length;
}
} // namespace

// After this the record has no attendees and a null array, but its note points to an empty string,
// not to null.
PDS_TMeetingRequestData::PDS_TMeetingRequestData() {
  std::memset(&record, 0, sizeof(record));
  repoint();
}

// The record is first copied with the source's pointers. The attendees and note are then copied
// into own storage, and repoint replaces the borrowed pointers.
PDS_TMeetingRequestData::PDS_TMeetingRequestData(const NEB_PDS_TMeetingRequest &source) : record(source) {
  if (source.pAttendees != nullptr && source.nAttendees > 0)
    attendees.assign(source.pAttendees, source.pAttendees + source.nAttendees);
  if (source.wszNote != nullptr)
    note = source.wszNote;
  repoint();
}

// A memberwise copy would leave the new record pointing into the other object's storage.
PDS_TMeetingRequestData::PDS_TMeetingRequestData(const PDS_TMeetingRequestData &other)
    : record(other.record), attendees(other.attendees), note(other.note) {
  repoint();
}

// Both sides are repointed: a moved short string can change its address, and the emptied object
// must not keep pointers to storage it gave away.
PDS_TMeetingRequestData::PDS_TMeetingRequestData(PDS_TMeetingRequestData &&other) noexcept
    : record(other.record), attendees(std::move(other.attendees)), note(std::move(other.note)) {
  repoint();
  other.repoint();
}

PDS_TMeetingRequestData &PDS_TMeetingRequestData::operator=(const PDS_TMeetingRequestData &other) {
  if (this != &other) {
    record = other.record;
    attendees = other.attendees;
    note = other.note;
    repoint();
  }
  return *this;
}

PDS_TMeetingRequestData &PDS_TMeetingRequestData::operator=(PDS_TMeetingRequestData &&other) noexcept {
  if (this != &other) {
    record = other.record;
    attendees = std::move(other.attendees);
    note = std::move(other.note);
    repoint();
    other.repoint();
  }
  return *this;
}

// Restores the rule that the record's count and pointers match the owned vector and string. Must
// run after any change to either, since growth can move their storage.
void PDS_TMeetingRequestData::repoint() {
  record.nAttendees = static_cast<int>(attendees.size());
  record.pAttendees = attendees.empty() ? nullptr : attendees.data();
  record.wszNote = note.data();
}

// Cuts the text to fit and terminates it; a capacity of zero writes nothing. For capacity 5 and
// seven units, the scan stops at 5 and 4 are kept, or 3 if the fourth is the first half of a
// surrogate pair.
void PDS_copyText(WCHAR *target, std::size_t capacity, const LUM_CString &text) {
  if (capacity == 0)
    return;
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *units = wide;
  std::size_t length = lengthOf(units, capacity);
  std::size_t kept = std::min(length, capacity - 1);
  // Half a pair is no character: a cut never leaves one behind.
  if (kept < length && kept > 0 && isHighSurrogate(units[kept - 1]))
    --kept;
  std::copy(units, units + kept, target);
  target[kept] = 0;
}

// Accepts an array without a terminator by copying the bounded text into a string that adds one.
// Null gives an empty text.
LUM_CString PDS_textOf(const WCHAR *source, std::size_t capacity) {
  if (source == nullptr)
    return LUM_CString();
  std::u16string units(source, lengthOf(source, capacity));
  return LUM_CString(units.c_str());
}

int PDS_readType(LUM_CMessage &message, PDS_EMsgType &type) {
  type = PDS_EMsgType_CAL_QUERY_REQUEST;
  // Tested first because popping a bare byte from an empty message reports no error.
  if (message.size() == 0)
    return PDS_ERR_UNKNOWN_TYPE;
  unsigned char value = message.popByte();
  if (value > PDS_EMsgType_CAL_REQUEST_FAILED)
    return PDS_ERR_UNKNOWN_TYPE;
  type = static_cast<PDS_EMsgType>(value);
  return 0;
}

LUM_CMessage PDS_writeQueryRequest(const LUM_CTime &start, const LUM_CTime &end) {
  LUM_CMessage message;
  // The end goes in first so that the reader meets the start first.
  pushBound(message, end);
  pushBound(message, start);
  finish(message, PDS_EMsgType_CAL_QUERY_REQUEST);
  return message;
}

int PDS_readQueryRequest(LUM_CMessage &message, LUM_CTime &start, LUM_CTime &end) {
  Popper popper(message);
  LUM_CTime readStart = popper.bound();
  LUM_CTime readEnd = popper.bound();
  // Both outputs are reset before the check, so a malformed query leaves default times and not
  // half-read ones.
  start = LUM_CTime();
  end = LUM_CTime();
  if (!popper.ok())
    return PDS_ERR_MALFORMED;
  start = readStart;
  end = readEnd;
  return 0;
}

LUM_CMessage PDS_writeQueryReply(const LUM_CTime &start, const LUM_CString &pimId,
                                 const std::vector<NEB_PDS_TAppInfo> &entries) {
  LUM_CMessage message;
  // Entries beyond PDS_MAX_ENTRIES are left out, which keeps the count within what the reader
  // accepts.
  std::size_t count = std::min<std::size_t>(entries.size(), PDS_MAX_ENTRIES);
  for (std::size_t i = 0; i < count; ++i) {
    pushSystemTime(message, entries[i].starts);
    pushSystemTime(message, entries[i].ends);
    message.pushByte(static_cast<unsigned char>(entries[i].status));
  }
  // Pushed after the entries so that the reader knows the count before it pops the first of them.
  message.pushUnsigned(static_cast<unsigned int>(count));
  message.pushCString(pimId);
  pushBound(message, start);
  finish(message, PDS_EMsgType_CAL_QUERY_REPLY);
  return message;
}

// Entries come off last first: periods written as 9:00 then 11:00 are stored here as 11:00 then
// 9:00. Code that needs them by time must not rely on their order.
int PDS_readQueryReply(LUM_CMessage &message, PDS_TQueryReply &reply) {
  reply = PDS_TQueryReply();
  Popper popper(message);
  PDS_TQueryReply read;
  read.start = popper.bound();
  read.pimId = popper.text();
  unsigned int count = popper.u32();
  if (!popper.count(count, ENTRY_BYTES, PDS_MAX_ENTRIES))
    return PDS_ERR_MALFORMED;
  read.entries.reserve(count);
  for (unsigned int i = 0; i < count && popper.ok(); ++i) {
    NEB_PDS_TAppInfo entry;
    entry.status = static_cast<NEB_PDS_EAppointmentStatus>(popper.enumerated(NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE));
    entry.ends = popper.systemTime();
    entry.starts = popper.systemTime();
    read.entries.push_back(entry);
  }
  if (!popper.ok())
    return PDS_ERR_MALFORMED;
  reply = std::move(read);
  return 0;
}

LUM_CMessage PDS_writeMeetingRequest(const NEB_PDS_TMeetingRequest &request) {
  LUM_CMessage message;
  message.pushCString(PDS_textOf(request.wszSubject, SUBJECT_CHARS));
  message.pushCString(PDS_textOf(request.wszLocation, LOCATION_CHARS));
  pushSystemTime(message, request.stStarts);
  pushSystemTime(message, request.stEnds);
  message.pushByte(static_cast<unsigned char>(request.bReminderOn));
  message.pushLong(request.lLeadTimeMins);
  message.pushByte(static_cast<unsigned char>(request.eAppType));
  // A null array or a count below one is sent as zero attendees, and a longer list is cut to
  // PDS_MAX_ATTENDEES.
  int count = request.pAttendees != nullptr && request.nAttendees > 0
                  ? std::min(request.nAttendees, static_cast<int>(PDS_MAX_ATTENDEES))
                  : 0;
  for (int i = 0; i < count; ++i) {
    const NEB_PDS_TAttendee &attendee = request.pAttendees[i];
    message.pushCString(PDS_textOf(attendee.wsaName, NAME_CHARS));
    message.pushCString(PDS_textOf(attendee.wsaEmailAddr, ADDRESS_CHARS));
    message.pushByte(static_cast<unsigned char>(attendee.eType));
  }
  message.pushInt(count);
  message.pushByte(static_cast<unsigned char>(request.eAppStatus));
  message.pushCString(request.wszNote != nullptr ? LUM_CString(request.wszNote) : LUM_CString());
  finish(message, PDS_EMsgType_CAL_MEETING_REQUEST);
  return message;
}

int PDS_readMeetingRequest(LUM_CMessage &message, PDS_TMeetingRequestData &request) {
  request = PDS_TMeetingRequestData();
  Popper popper(message);
  PDS_TMeetingRequestData read;
  // The note was the writer's last field before the type, so it is the first to come off.
  LUM_CCharBuffer<WCHAR> note = popper.text().wc_str();
  read.note = static_cast<const WCHAR *>(note);
  NEB_PDS_TMeetingRequest &record = read.record;
  record.eAppStatus =
      static_cast<NEB_PDS_EAppointmentStatus>(popper.enumerated(NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE));
  int count = popper.i32();
  // The count is signed on the wire; a negative one is refused before the conversion to unsigned.
  if (count < 0 || !popper.count(static_cast<unsigned int>(count), ATTENDEE_BYTES, PDS_MAX_ATTENDEES))
    return PDS_ERR_MALFORMED;
  read.attendees.resize(static_cast<std::size_t>(count));
  for (NEB_PDS_TAttendee &attendee : read.attendees) {
    std::memset(&attendee, 0, sizeof(attendee));
    attendee.eType = static_cast<NEB_PDS_EAttendeeType>(popper.enumerated(NEB_PDS_EAttendeeType_RESOURCE));
    popper.text(attendee.wsaEmailAddr, ADDRESS_CHARS);
    popper.text(attendee.wsaName, NAME_CHARS);
  }
  record.eAppType = static_cast<NEB_PDS_EAppointmentType>(popper.enumerated(NEB_PDS_EAppointmentType_ALLDAY));
  record.lLeadTimeMins = popper.i32long();
  // Taken without a range check because users of this field only distinguish zero from non-zero.
  record.bReminderOn = static_cast<char>(popper.bare());
  record.stEnds = popper.systemTime();
  record.stStarts = popper.systemTime();
  popper.text(record.wszLocation, LOCATION_CHARS);
  popper.text(record.wszSubject, SUBJECT_CHARS);
  if (!popper.ok())
    return PDS_ERR_MALFORMED;
  // The attendees and note were filled directly, so until this call the record still describes the
  // empty ones it was built with.
  read.repoint();
  request = std::move(read);
  return 0;
}

// Carries only what identifies the meeting: subject, location, times and type. Attendees, note and
// the user's choice are not sent.
LUM_CMessage PDS_writeMeetingRequestReply(const NEB_PDS_TMeetingRequest &request) {
  LUM_CMessage message;
  message.pushCString(PDS_textOf(request.wszSubject, SUBJECT_CHARS));
  message.pushCString(PDS_textOf(request.wszLocation, LOCATION_CHARS));
  pushSystemTime(message, request.stStarts);
  pushSystemTime(message, request.stEnds);
  message.pushByte(static_cast<unsigned char>(request.eAppType));
  finish(message, PDS_EMsgType_CAL_MEETING_REQUEST_REPLY);
  return message;
}

// On success the count is zero and the attendee and note pointers are null, as the message has
// none of them. The plain record therefore needs no owner for extra storage.
int PDS_readMeetingRequestReply(LUM_CMessage &message, NEB_PDS_TMeetingRequest &request) {
  std::memset(&request, 0, sizeof(request));
  Popper popper(message);
  NEB_PDS_TMeetingRequest read;
  std::memset(&read, 0, sizeof(read));
  read.eAppType = static_cast<NEB_PDS_EAppointmentType>(popper.enumerated(NEB_PDS_EAppointmentType_ALLDAY));
  read.stEnds = popper.systemTime();
  read.stStarts = popper.systemTime();
  popper.text(read.wszLocation, LOCATION_CHARS);
  popper.text(read.wszSubject, SUBJECT_CHARS);
  if (!popper.ok())
    return PDS_ERR_MALFORMED;
  request = read;
  return 0;
}

LUM_CMessage PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason reason) {
  LUM_CMessage message;
  message.pushByte(static_cast<unsigned char>(reason));
  finish(message, PDS_EMsgType_CAL_REQUEST_FAILED);
  return message;
}

int PDS_readRequestFailed(LUM_CMessage &message, NEB_PDS_ERequestFailedReason &reason) {
  reason = NEB_PDS_ERequestFailedReason_SUCCESS;
  Popper popper(message);
  // A byte of 11 is the highest accepted. With 12 the result is PDS_ERR_MALFORMED and reason keeps
  // the SUCCESS set above.
  unsigned char value = popper.enumerated(NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED);
  if (!popper.ok())
    return PDS_ERR_MALFORMED;
  reason = static_cast<NEB_PDS_ERequestFailedReason>(value);
  return 0;
}
