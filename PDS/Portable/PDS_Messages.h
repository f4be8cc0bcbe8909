// The calendar service's five peer messages, written and read apart from the service so that
// every reader can be run on hostile bytes in-process. Every message ends with a bare type byte
// (pushed last, popped first); the readers below take the message after it, in the reverse of
// the writer's push order. Both widths read each other: strings travel with their width.
//
// A reader returns 0 and fills its record, or an error code and leaves its record empty
// (zeroed), so a message that is cut anywhere is dropped whole. Counts come from the peer: a
// count that the bytes left cannot hold, or above its cap, refuses the message before anything
// is allocated. Received texts are cut to the fixed arrays of the records and terminated.
#pragma once

#include "NEB_PDS_Types.h"

#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "LUM_CTime.h"

#include <cstddef>
#include <string>
#include <vector>

enum PDS_EMsgType {
  PDS_EMsgType_CAL_QUERY_REQUEST = 0,
  PDS_EMsgType_CAL_QUERY_REPLY = 1,
  PDS_EMsgType_CAL_MEETING_REQUEST = 2,
  PDS_EMsgType_CAL_MEETING_REQUEST_REPLY = 3,
  PDS_EMsgType_CAL_REQUEST_FAILED = 4
};

// A message that is cut, holds a wrong field, or a count beyond its bytes or its cap.
inline constexpr int PDS_ERR_MALFORMED = 1;
// A type byte other than the five above (or no type byte at all).
inline constexpr int PDS_ERR_UNKNOWN_TYPE = 2;

// The most entries a free/busy answer and the most attendees a meeting request may hold. The
// writers send no more than these, so a peer of this system never sends what it would refuse.
inline constexpr unsigned int PDS_MAX_ENTRIES = 10000;
inline constexpr unsigned int PDS_MAX_ATTENDEES = 1000;

// A meeting request with the storage its two pointers point to. record.pAttendees points into
// attendees (null when there are none), record.nAttendees is their number and record.wszNote
// points into note (never null). Copies and moves keep the pointers on their own storage; call
// repoint() after changing attendees or note directly.
struct PDS_TMeetingRequestData {
  PDS_TMeetingRequestData();
  // A deep copy: the attendees (none when pAttendees is null or nAttendees is not positive) and
  // the note (empty when null).
  explicit PDS_TMeetingRequestData(const NEB_PDS_TMeetingRequest &source);
  PDS_TMeetingRequestData(const PDS_TMeetingRequestData &other);
  PDS_TMeetingRequestData(PDS_TMeetingRequestData &&other) noexcept;
  PDS_TMeetingRequestData &operator=(const PDS_TMeetingRequestData &other);
  PDS_TMeetingRequestData &operator=(PDS_TMeetingRequestData &&other) noexcept;

  void repoint();

  NEB_PDS_TMeetingRequest record;
  std::vector<NEB_PDS_TAttendee> attendees;
  std::u16string note;
};

// A free/busy answer as read.
struct PDS_TQueryReply {
  LUM_CTime start;                       // the query's start bound, as the answerer received it
  LUM_CString pimId;                     // the answerer's PIM identity
  std::vector<NEB_PDS_TAppInfo> entries; // in pop order: the answerer's last entry first
};

// Copies text into a fixed array of `capacity` characters, terminator included: cut to
// capacity - 1 characters (never in the middle of a surrogate pair) and terminated.
void PDS_copyText(WCHAR *target, std::size_t capacity, const LUM_CString &text);
// The text of a fixed array, up to its terminator or its end.
LUM_CString PDS_textOf(const WCHAR *source, std::size_t capacity);

// Pops the bare type byte. 0 for the five types; PDS_ERR_UNKNOWN_TYPE for an empty message or
// any other byte (which the receiver ignores); the byte is taken either way.
int PDS_readType(LUM_CMessage &message, PDS_EMsgType &type);

// 0: asks for the busy periods between two bounds.
LUM_CMessage PDS_writeQueryRequest(const LUM_CTime &start, const LUM_CTime &end);
int PDS_readQueryRequest(LUM_CMessage &message, LUM_CTime &start, LUM_CTime &end);

// 1: the answer. entries in the answerer's order (its calendar's); at most PDS_MAX_ENTRIES
// of them are sent, and the count sent is the number pushed.
LUM_CMessage PDS_writeQueryReply(const LUM_CTime &start, const LUM_CString &pimId,
                                 const std::vector<NEB_PDS_TAppInfo> &entries);
int PDS_readQueryReply(LUM_CMessage &message, PDS_TQueryReply &reply);

// 2: a meeting request with its attendee list (record.pAttendees, record.nAttendees; at most
// PDS_MAX_ATTENDEES are sent). Texts are read up to their terminator or the end of their array.
LUM_CMessage PDS_writeMeetingRequest(const NEB_PDS_TMeetingRequest &request);
// The attendees arrive in the reverse of the sender's list; the times with day of week and
// milliseconds 0.
int PDS_readMeetingRequest(LUM_CMessage &message, PDS_TMeetingRequestData &request);

// 3: the invitee declined: subject, location, start, end and appointment type of the request.
LUM_CMessage PDS_writeMeetingRequestReply(const NEB_PDS_TMeetingRequest &request);
// Fills a zeroed record with those five fields; no attendees, wszNote null.
int PDS_readMeetingRequestReply(LUM_CMessage &message, NEB_PDS_TMeetingRequest &request);

// 4: a refusal or failure with its reason (the byte as sent).
LUM_CMessage PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason reason);
int PDS_readRequestFailed(LUM_CMessage &message, NEB_PDS_ERequestFailedReason &reason);
