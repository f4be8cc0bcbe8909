// The calendar messages on the wire: golden bytes of the five types in this build's width (the
// expected bytes are built by hand here, not by the message class), the same messages as a peer
// of either width writes them read back, and the readers fed whatever a hostile peer can send.
#include "PDS_Messages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the calendar message writers and readers against byte sequences put together by hand. A
// message works as a stack: the writer pushes the type byte last, PDS_readType takes it off first,
// and the matching reader then takes the fields off in the reverse of the order they were pushed.
// Tests of whole messages go through PDS_readType, while those that feed damaged or extreme bodies
// leave the type byte out and call the reader directly. Output records often start with stale
// values, because a refused read has to clear them and not just return an error.
std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

// An empty vector may have a null data pointer, so nothing is pushed for it and the message stays
// at size 0, which is the empty input some cases want.
LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Null and empty text both come out as an empty string, so a test that cares about the difference
// has to check the pointer itself first.
std::u16string wide(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// The text must be shorter than the array so that a terminator fits. If it is not, the assertion
// leaves this function only, with the target untouched, and the calling test runs on.
template <std::size_t N> void setText(WCHAR (&target)[N], const std::u16string &text) {
  ASSERT_LT(text.size(), N);
  std::memset(target, 0, sizeof(target));
  std::copy(text.begin(), text.end(), target);
}

// Zeroing first leaves day of week and milliseconds at 0, the values expectTime wants to see after
// a read.
SYSTEMTIME timeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME time;
  std::memset(&time, 0, sizeof(time));
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  return time;
}

// Day of week and milliseconds do not travel.
void expectTime(const SYSTEMTIME &expected, const SYSTEMTIME &actual) {
  EXPECT_EQ(expected.wYear, actual.wYear);
  EXPECT_EQ(expected.wMonth, actual.wMonth);
  EXPECT_EQ(expected.wDay, actual.wDay);
  EXPECT_EQ(expected.wHour, actual.wHour);
  EXPECT_EQ(expected.wMinute, actual.wMinute);
  EXPECT_EQ(expected.wSecond, actual.wSecond);
  EXPECT_EQ(0, actual.wDayOfWeek);
  EXPECT_EQ(0, actual.wMilliseconds);
}

using testsupport::Wire;

// A period bound with distinct high and low halves.
const unsigned long long kStart = 0x01DA1234ABCD5678ull;
// Differs from kStart in both halves, so swapped bounds, or a bound joined from the halves of two,
// cannot compare equal.
const unsigned long long kEnd = 0x01DA5678DCBA4321ull;

// All six parts of this time have different values, so two parts written or read in the wrong
// order show up.
const SYSTEMTIME kT1 = timeOf(2026, 3, 9, 8, 30, 15);
const SYSTEMTIME kT2 = timeOf(2026, 3, 9, 10, 0, 0);
const SYSTEMTIME kT3 = timeOf(2026, 3, 10, 0, 0, 0);
// Zero hour and minute with a non-zero second: a reader that takes the seconds from the wrong
// place gets 0 here and not 59.
const SYSTEMTIME kT4 = timeOf(2026, 3, 11, 0, 0, 59);

// The meeting request of the golden bytes: two attendees, every field distinct.
struct Request {
  // The note is already built when this body runs, so its address can be stored. The record points
  // into this very object, so a copied Request would still point at the attendees and note of the
  // one it was copied from.
  Request() {
    std::memset(&record, 0, sizeof(record));
    setText(record.wszSubject, u"Review");
    setText(record.wszLocation, u"Room 4");
    record.stStarts = kT1;
    // This and the milliseconds below must be dropped by the writer: the golden bytes are built
    // from kT1, where both are 0.
    record.stStarts.wDayOfWeek = 1;
    record.stStarts.wMilliseconds = 500;
    record.stEnds = kT2;
    record.eAppType = NEB_PDS_EAppointmentType_ALLDAY;
    record.bReminderOn = 1;
    // Negative, so that a loss of the sign on the way is noticed.
    record.lLeadTimeMins = -15;
    record.eAppStatus = NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE;
    std::memset(attendees, 0, sizeof(attendees));
    setText(attendees[0].wsaName, u"Ann");
    setText(attendees[0].wsaEmailAddr, u"ann@x");
    attendees[0].eType = NEB_PDS_EAttendeeType_REQUIRED;
    setText(attendees[1].wsaName, u"Bob");
    setText(attendees[1].wsaEmailAddr, u"bob@y");
    attendees[1].eType = NEB_PDS_EAttendeeType_RESOURCE;
    record.nAttendees = 2;
    record.pAttendees = attendees;
    record.wszNote = note.data();
  }
  NEB_PDS_TMeetingRequest record;
  NEB_PDS_TAttendee attendees[2];
  // Giving this a new text can move its storage, so record.wszNote has to be set again afterwards.
  std::u16string note = u"Bring notes";
};

std::vector<NEB_PDS_TAppInfo> twoEntries() {
  return {{kT1, kT2, NEB_PDS_EAppointmentStatus_BUSY}, {kT3, kT4, NEB_PDS_EAppointmentStatus_TENTATIVE}};
}

// The five messages as a peer of the given width writes them, built by hand.
std::vector<unsigned char> queryRequestBytes() { return Wire().bound(kEnd).bound(kStart).byte(0).b; }
// Read from the back: type 1, start bound, PIM id, count 2, then the entry pushed last. That is
// why the tentative entry comes out before the busy one, and why the count is known before any
// entry is read.
std::vector<unsigned char> queryReplyBytes(unsigned char width) {
  return Wire(width).time(kT1).time(kT2).byte(2).time(kT3).time(kT4).byte(1).u32(2).str("me@pim").bound(kStart).byte(1).b;
}
// The attendee count follows the attendees and so is read before them. From the back a reader
// meets type 2, the note, status 3, count 2, then Bob, then Ann, and only at the very end the
// location and the subject.
std::vector<unsigned char> meetingRequestBytes(unsigned char width) {
  return Wire(width)
      .str("Review").str("Room 4").time(kT1).time(kT2).byte(1).lng(-15).byte(1)
      .str("Ann").str("ann@x").byte(2).str("Bob").str("bob@y").byte(3)
      .i32(2).byte(3).str("Bring notes").byte(2).b;
}
// A reply carries just subject, location, both times and the appointment type; attendees, note,
// reminder and status are left out.
std::vector<unsigned char> meetingReplyBytes(unsigned char width) {
  return Wire(width).str("Review").str("Room 4").time(kT1).time(kT2).byte(1).byte(3).b;
}
// Reason 2, then type 4. Like the query request it takes no width, and the reading test uses the
// same bytes for both.
std::vector<unsigned char> requestFailedBytes() { return Wire().byte(2).byte(4).b; }

// Hands back the message with its type byte gone, as the readers expect it. The checks do not stop
// the test, since a fatal assertion cannot be used in a function that returns a value.
LUM_CMessage afterType(const std::vector<unsigned char> &bytes, PDS_EMsgType expected) {
  LUM_CMessage message = messageOf(bytes);
  PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
  EXPECT_EQ(0, PDS_readType(message, type));
  EXPECT_EQ(expected, type);
  return message;
}

} // namespace

// The writers produce this build's width, so the expected bytes use Wire::OWN. The empty reply
// shows that count 0, an empty id and the start bound are still sent when there are no entries.
TEST(PdsMessages, GoldenBytesOfEveryType) {
  Request request;
  struct Case {
    const char *what;
    LUM_CMessage message;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"query request", PDS_writeQueryRequest(LUM_CTime(uint64_t(kStart)), LUM_CTime(uint64_t(kEnd))),
       queryRequestBytes()},
      {"query reply", PDS_writeQueryReply(LUM_CTime(uint64_t(kStart)), _T("me@pim"), twoEntries()),
       queryReplyBytes(Wire::OWN)},
      {"empty query reply", PDS_writeQueryReply(LUM_CTime(uint64_t(kStart)), _T(""), {}),
       Wire().u32(0).str("").bound(kStart).byte(1).b},
      {"meeting request", PDS_writeMeetingRequest(request.record), meetingRequestBytes(Wire::OWN)},
      {"meeting request reply", PDS_writeMeetingRequestReply(request.record), meetingReplyBytes(Wire::OWN)},
      {"request failed", PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED), requestFailedBytes()},
  };
  // The label in each row tells which message differs when a comparison fails.
  for (const Case &c : cases)
    EXPECT_EQ(c.bytes, bytesOf(c.message)) << c.what;
}

// Each message as a peer of either width writes it: every field lands where it belongs, and the
// lists come out in the reverse of the sender's order.
TEST(PdsMessages, MessagesOfEitherWidthRead) {
  for (unsigned char width : {1, 2}) {
    // Cast to int because an unsigned char would be printed as a character.
    SCOPED_TRACE(int(width));
    LUM_CMessage query = afterType(queryRequestBytes(), PDS_EMsgType_CAL_QUERY_REQUEST);
    LUM_CTime start, end;
    ASSERT_EQ(0, PDS_readQueryRequest(query, start, end));
    EXPECT_EQ(kStart, start.getIntervals());
    EXPECT_EQ(kEnd, end.getIntervals());

    LUM_CMessage replyMessage = afterType(queryReplyBytes(width), PDS_EMsgType_CAL_QUERY_REPLY);
    PDS_TQueryReply reply;
    ASSERT_EQ(0, PDS_readQueryReply(replyMessage, reply));
    EXPECT_EQ(kStart, reply.start.getIntervals());
    EXPECT_EQ(std::string("me@pim"), std::string(reply.pimId.mb_str()));
    ASSERT_EQ(2u, reply.entries.size());
    // Index 0 holds the entry sent last, the tentative one from kT3 to kT4.
    expectTime(kT3, reply.entries[0].starts);
    expectTime(kT4, reply.entries[0].ends);
    EXPECT_EQ(NEB_PDS_EAppointmentStatus_TENTATIVE, reply.entries[0].status);
    expectTime(kT1, reply.entries[1].starts);
    expectTime(kT2, reply.entries[1].ends);
    EXPECT_EQ(NEB_PDS_EAppointmentStatus_BUSY, reply.entries[1].status);

    LUM_CMessage requestMessage = afterType(meetingRequestBytes(width), PDS_EMsgType_CAL_MEETING_REQUEST);
    PDS_TMeetingRequestData request;
    ASSERT_EQ(0, PDS_readMeetingRequest(requestMessage, request));
    const NEB_PDS_TMeetingRequest &r = request.record;
    EXPECT_EQ(u"Review", wide(r.wszSubject));
    EXPECT_EQ(u"Room 4", wide(r.wszLocation));
    expectTime(kT1, r.stStarts);
    expectTime(kT2, r.stEnds);
    EXPECT_EQ(NEB_PDS_EAppointmentType_ALLDAY, r.eAppType);
    EXPECT_EQ(1, r.bReminderOn);
    EXPECT_EQ(-15, r.lLeadTimeMins);
    EXPECT_EQ(NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE, r.eAppStatus);
    EXPECT_EQ(u"Bring notes", wide(r.wszNote));
    ASSERT_EQ(2, r.nAttendees);
    // Attendees are reversed too: Bob was pushed last and is read first. The count of 2 is
    // asserted before, so that neither index can go past the list.
    EXPECT_EQ(u"Bob", wide(r.pAttendees[0].wsaName));
    EXPECT_EQ(u"bob@y", wide(r.pAttendees[0].wsaEmailAddr));
    EXPECT_EQ(NEB_PDS_EAttendeeType_RESOURCE, r.pAttendees[0].eType);
    EXPECT_EQ(u"Ann", wide(r.pAttendees[1].wsaName));
    EXPECT_EQ(u"ann@x", wide(r.pAttendees[1].wsaEmailAddr));
    EXPECT_EQ(NEB_PDS_EAttendeeType_REQUIRED, r.pAttendees[1].eType);

    LUM_CMessage declineMessage = afterType(meetingReplyBytes(width), PDS_EMsgType_CAL_MEETING_REQUEST_REPLY);
    // Left uninitialised on purpose of the checks below: the reader has to set even the fields
    // that do not travel in this message.
    NEB_PDS_TMeetingRequest decline;
    ASSERT_EQ(0, PDS_readMeetingRequestReply(declineMessage, decline));
    EXPECT_EQ(u"Review", wide(decline.wszSubject));
    EXPECT_EQ(u"Room 4", wide(decline.wszLocation));
    expectTime(kT1, decline.stStarts);
    expectTime(kT2, decline.stEnds);
    EXPECT_EQ(NEB_PDS_EAppointmentType_ALLDAY, decline.eAppType);
    // None of these fields is in the bytes, so zero and null must come from the reader. A leftover
    // pointer here would be followed by whoever handles the record.
    EXPECT_EQ(0, decline.nAttendees);
    EXPECT_EQ(nullptr, decline.pAttendees);
    EXPECT_EQ(nullptr, decline.wszNote);
    EXPECT_EQ(0, decline.bReminderOn);
    EXPECT_EQ(0, decline.lLeadTimeMins);

    LUM_CMessage failedMessage = afterType(requestFailedBytes(), PDS_EMsgType_CAL_REQUEST_FAILED);
    // Starts at a value other than the expected one, so the reader must really store the reason.
    NEB_PDS_ERequestFailedReason reason = NEB_PDS_ERequestFailedReason_SUCCESS;
    ASSERT_EQ(0, PDS_readRequestFailed(failedMessage, reason));
    EXPECT_EQ(NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED, reason);
  }
}

// Texts beyond the ASCII range and beyond the basic plane cross between the widths.
TEST(PdsMessages, TextsBeyondAsciiTravel) {
  Request request;
  // The last character needs two UTF-16 units, which makes this subject 10 units long: 4 for the
  // word, 2 for the ideographs, 2 for the pair and 2 spaces.
  setText(request.record.wszSubject, u"Caf\u00e9 \u65e5\u672c \U0001F600");
  request.note = u"\u00fcber";
  // The assignment above may have moved the text, so the record needs the new address.
  request.record.wszNote = request.note.data();
  LUM_CMessage message = PDS_writeMeetingRequest(request.record);
  PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
  ASSERT_EQ(0, PDS_readType(message, type));
  PDS_TMeetingRequestData read;
  ASSERT_EQ(0, PDS_readMeetingRequest(message, read));
  EXPECT_EQ(u"Caf\u00e9 \u65e5\u672c \U0001F600", wide(read.record.wszSubject));
  EXPECT_EQ(u"\u00fcber", wide(read.record.wszNote));
}

// A request without attendees or note, as the organiser's own list may be, travels as one.
TEST(PdsMessages, MeetingRequestWithoutAttendeesOrNote) {
  Request request;
  request.record.nAttendees = 0;
  request.record.pAttendees = nullptr;
  request.record.wszNote = nullptr;
  LUM_CMessage message = PDS_writeMeetingRequest(request.record);
  PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
  ASSERT_EQ(0, PDS_readType(message, type));
  PDS_TMeetingRequestData read;
  ASSERT_EQ(0, PDS_readMeetingRequest(message, read));
  EXPECT_EQ(0, read.record.nAttendees);
  EXPECT_EQ(nullptr, read.record.pAttendees);
  // A null note arrives as an empty text and not as null, unlike the attendee pointer. The pointer
  // is checked first because wide() would turn null into an empty string as well.
  ASSERT_NE(nullptr, read.record.wszNote);
  EXPECT_EQ(u"", wide(read.record.wszNote));
  EXPECT_EQ(u"Review", wide(read.record.wszSubject));
}

// Values 0 to 4 are the known types; 5, 255 and a message without any byte are refused.
TEST(PdsMessages, TypeBytes) {
  struct Case {
    std::vector<unsigned char> bytes;
    int result;
  } cases[] = {{{0}, 0}, {{1}, 0}, {{2}, 0}, {{3}, 0}, {{4}, 0}, {{5}, PDS_ERR_UNKNOWN_TYPE},
               {{255}, PDS_ERR_UNKNOWN_TYPE}, {{}, PDS_ERR_UNKNOWN_TYPE}};
  for (const Case &c : cases) {
    LUM_CMessage message = messageOf(c.bytes);
    // Starts at 4, so types 0 to 3 pass only if the reader stores them.
    PDS_EMsgType type = PDS_EMsgType_CAL_REQUEST_FAILED;
    EXPECT_EQ(c.result, PDS_readType(message, type)) << (c.bytes.empty() ? -1 : int(c.bytes[0]));
    if (c.result == 0) {
      EXPECT_EQ(int(c.bytes[0]), int(type));
    }
    // The type byte is taken off even when it is unknown.
    EXPECT_EQ(0u, message.size());
  }
}

// Whatever a peer cuts off, the reader answers an error and leaves nothing half-filled. Cut from
// the front, fields are missing: every reader must refuse. Cut from the back, the tags and bare
// bytes are off: a reader may only refuse or read a complete record.
TEST(PdsMessages, EveryCutOfEveryMessageIsRefused) {
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
  } cases[] = {{"query request", queryRequestBytes()},      {"query reply", queryReplyBytes(Wire::OWN)},
               {"meeting request", meetingRequestBytes(1)}, {"meeting request wide", meetingRequestBytes(2)},
               {"meeting reply", meetingReplyBytes(2)},     {"request failed", requestFailedBytes()}};
  for (const Case &c : cases) {
    // The type byte picks the reader in the switch below, so only the body is cut.
    std::vector<unsigned char> body(c.bytes.begin(), c.bytes.end() - 1);
    unsigned char type = c.bytes.back();
    // Runs up to the full length, so the last round hands the reader an empty message. For the
    // request failed message, whose body is one byte, that is the only round.
    for (std::size_t cut = 1; cut <= body.size(); ++cut) {
      for (bool front : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (front ? " front " : " back ") + std::to_string(cut));
        std::vector<unsigned char> part = front ? std::vector<unsigned char>(body.begin() + long(cut), body.end())
                                                : std::vector<unsigned char>(body.begin(), body.end() - long(cut));
        LUM_CMessage message = messageOf(part);
        int result = 0;
        bool filled = false;
        switch (type) {
        case PDS_EMsgType_CAL_QUERY_REQUEST: {
          // Non-zero at the start, so a refusal passes only if the reader sets both bounds back to
          // 0.
          LUM_CTime start(uint64_t(5)), end(uint64_t(5));
          result = PDS_readQueryRequest(message, start, end);
          filled = start.getIntervals() != 0 || end.getIntervals() != 0;
          break;
        }
        case PDS_EMsgType_CAL_QUERY_REPLY: {
          PDS_TQueryReply reply;
          // Three stale entries, more than the two the message holds: a reader that appends or
          // forgets to clear is caught by the limit of 2 below.
          reply.entries.resize(3);
          result = PDS_readQueryReply(message, reply);
          filled = !reply.entries.empty() || reply.start.getIntervals() != 0;
          EXPECT_LE(reply.entries.size(), 2u);
          break;
        }
        case PDS_EMsgType_CAL_MEETING_REQUEST: {
          PDS_TMeetingRequestData request;
          request.attendees.resize(4);
          // Resizing the vector can move its storage, so the record's pointer has to be renewed
          // before the object is used.
          request.repoint();
          result = PDS_readMeetingRequest(message, request);
          filled = request.record.nAttendees != 0 || request.record.wszSubject[0] != 0;
          EXPECT_LE(request.record.nAttendees, 2);
          // The note stays a usable text after a refusal too.
          EXPECT_NE(nullptr, request.record.wszNote);
          break;
        }
        case PDS_EMsgType_CAL_MEETING_REQUEST_REPLY: {
          NEB_PDS_TMeetingRequest decline;
          // Fills each field with a non-zero pattern, so the first subject unit is 0x4141. The
          // pointers are garbage as well, so the reader may overwrite them but not follow them.
          std::memset(&decline, 0x41, sizeof(decline));
          result = PDS_readMeetingRequestReply(message, decline);
          filled = decline.wszSubject[0] != 0 || decline.eAppType != 0;
          break;
        }
        default: {
          NEB_PDS_ERequestFailedReason reason = NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED;
          result = PDS_readRequestFailed(message, reason);
          filled = reason != NEB_PDS_ERequestFailedReason_SUCCESS;
          break;
        }
        }
        // The front holds what is read last. With one byte gone from the meeting request, only the
        // subject is damaged, so the reader has taken everything else by the time it fails and
        // must undo it all.
        if (front) {
          EXPECT_NE(0, result);
        }
        // A cut at the back can by chance leave bytes that still parse, so success is allowed
        // there, and only a refusal has to leave the output empty.
        if (result != 0) {
          EXPECT_FALSE(filled);
        }
      }
    }
  }
}

// Counts from a peer: refused when the bytes left cannot hold them or when they pass the cap,
// before anything is allocated; the caps themselves are read.
TEST(PdsMessages, HostileCountsOfEntries) {
  // Each refused row aims at one check: 3 with 2 sent is far below the cap but lacks bytes, while
  // 10001 really sent has the bytes and fails on the cap alone. Count 1 with 2 sent is accepted,
  // and the entry pushed first is simply not read.
  struct Case {
    const char *what;
    unsigned int count;
    unsigned int sent;
    int result;
  } cases[] = {{"2^31", 0x80000000u, 1, PDS_ERR_MALFORMED}, {"-1", 0xFFFFFFFFu, 1, PDS_ERR_MALFORMED},
               {"beyond the bytes", 3, 2, PDS_ERR_MALFORMED}, {"past the cap", 10001, 10001, PDS_ERR_MALFORMED},
               {"the cap", 10000, 10000, 0}, {"fewer than sent", 1, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Wire wire;
    for (unsigned int i = 0; i < c.sent; ++i)
      wire.time(kT1).time(kT2).byte(2);
    // The count goes on after the entries, so it can claim any number whatever was pushed before
    // it.
    LUM_CMessage message = messageOf(wire.u32(c.count).str("id").bound(kStart).b);
    PDS_TQueryReply reply;
    EXPECT_EQ(c.result, PDS_readQueryReply(message, reply));
    EXPECT_EQ(c.result == 0 ? c.count : 0u, reply.entries.size());
  }
}

// This count is signed, so 2^31 arrives as the lowest int and, like -1, must be refused and not
// pass as being below the cap. The million is tried both with all attendees present and with only
// two.
TEST(PdsMessages, HostileCountsOfAttendees) {
  struct Case {
    const char *what;
    int count;
    int sent;
    int result;
  } cases[] = {{"2^31", int(0x80000000u), 1, PDS_ERR_MALFORMED}, {"-1", -1, 1, PDS_ERR_MALFORMED},
               {"beyond the bytes", 3, 2, PDS_ERR_MALFORMED},     {"past the cap", 1001, 1001, PDS_ERR_MALFORMED},
               {"10^6 attendees", 1000000, 1000000, PDS_ERR_MALFORMED}, {"10^6 claimed", 1000000, 2, PDS_ERR_MALFORMED},
               {"the cap", 1000, 1000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Wire wire;
    wire.str("S").str("L").time(kT1).time(kT2).byte(0).lng(0).byte(0);
    // Room for about 15 bytes per attendee, some 15 MB for the million, saves repeated regrowth;
    // it does not change the bytes.
    wire.b.reserve(wire.b.size() + std::size_t(c.sent) * 15 + 64);
    for (int i = 0; i < c.sent; ++i)
      wire.str("").str("").byte(2);
    LUM_CMessage message = messageOf(wire.i32(c.count).byte(2).str("n").b);
    PDS_TMeetingRequestData request;
    EXPECT_EQ(c.result, PDS_readMeetingRequest(message, request));
    EXPECT_EQ(c.result == 0 ? c.count : 0, request.record.nAttendees);
    // The subject is the last field read, so a refused count must leave it empty.
    EXPECT_EQ(c.result == 0 ? u"S" : u"", wide(request.record.wszSubject));
  }
}

// A byte that stands for an enumeration and is outside it drops the whole message; the last
// value of each enumeration is taken.
TEST(PdsMessages, EnumerationsOutOfRangeAreMalformed) {
  auto reply = [](unsigned char status) {
    return Wire().time(kT1).time(kT2).byte(status).u32(1).str("id").bound(kStart).b;
  };
  // The row (1, 3, 3) has the highest value of each enumeration and passes. Each refused row
  // raises just one of the three bytes, so a wrong result points at the check of that byte.
  auto request = [](unsigned char type, unsigned char attendee, unsigned char status) {
    return Wire().str("S").str("L").time(kT1).time(kT2).byte(0).lng(0).byte(type)
        .str("A").str("a@x").byte(attendee).i32(1).byte(status).str("n").b;
  };
  auto decline = [](unsigned char type) { return Wire().str("S").str("L").time(kT1).time(kT2).byte(type).b; };
  auto failed = [](unsigned char reason) { return Wire().byte(reason).b; };
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
    int kind; // 1 reply, 2 request, 3 decline, 4 failed
    int result;
  } cases[] = {
      {"reply: out of office", reply(3), 1, 0},         {"reply: status 4", reply(4), 1, PDS_ERR_MALFORMED},
      {"reply: status 255", reply(255), 1, PDS_ERR_MALFORMED},
      {"request: all in range", request(1, 3, 3), 2, 0}, {"request: type 2", request(2, 3, 3), 2, PDS_ERR_MALFORMED},
      {"request: attendee 4", request(1, 4, 3), 2, PDS_ERR_MALFORMED},
      {"request: status 99", request(1, 3, 99), 2, PDS_ERR_MALFORMED},
      {"decline: all day", decline(1), 3, 0},           {"decline: type 7", decline(7), 3, PDS_ERR_MALFORMED},
      {"failed: last reason", failed(11), 4, 0},        {"failed: reason 12", failed(12), 4, PDS_ERR_MALFORMED},
      {"failed: reason 200", failed(200), 4, PDS_ERR_MALFORMED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_CMessage message = messageOf(c.bytes);
    if (c.kind == 1) {
      PDS_TQueryReply read;
      EXPECT_EQ(c.result, PDS_readQueryReply(message, read));
      EXPECT_EQ(c.result == 0 ? 1u : 0u, read.entries.size());
    } else if (c.kind == 2) {
      PDS_TMeetingRequestData read;
      EXPECT_EQ(c.result, PDS_readMeetingRequest(message, read));
      EXPECT_EQ(c.result == 0 ? 1 : 0, read.record.nAttendees);
    } else if (c.kind == 3) {
      NEB_PDS_TMeetingRequest read;
      EXPECT_EQ(c.result, PDS_readMeetingRequestReply(message, read));
      EXPECT_EQ(c.result == 0 ? u"S" : u"", wide(read.wszSubject));
    } else {
      // Neither of the two outcomes expected below, so the reader has to store a value on success
      // and on refusal alike.
      NEB_PDS_ERequestFailedReason reason = NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED;
      EXPECT_EQ(c.result, PDS_readRequestFailed(message, reason));
      EXPECT_EQ(c.result == 0 ? NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED : NEB_PDS_ERequestFailedReason_SUCCESS,
                reason);
    }
  }
}

// Writers send no more than a reader takes.
TEST(PdsMessages, WritersKeepToTheCaps) {
  std::vector<NEB_PDS_TAppInfo> entries(PDS_MAX_ENTRIES + 5, NEB_PDS_TAppInfo{kT1, kT2, NEB_PDS_EAppointmentStatus_BUSY});
  LUM_CMessage replyMessage = PDS_writeQueryReply(LUM_CTime(uint64_t(kStart)), _T("id"), entries);
  PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
  ASSERT_EQ(0, PDS_readType(replyMessage, type));
  PDS_TQueryReply reply;
  // Had the writer sent all the entries, the count would pass the cap and the reader would refuse
  // the whole message, not just the surplus.
  ASSERT_EQ(0, PDS_readQueryReply(replyMessage, reply));
  EXPECT_EQ(PDS_MAX_ENTRIES, reply.entries.size());

  Request request;
  std::vector<NEB_PDS_TAttendee> attendees(PDS_MAX_ATTENDEES + 1, request.attendees[0]);
  // Points the record at a list one longer than the cap; the vector must stay alive until the
  // message is written.
  request.record.pAttendees = attendees.data();
  request.record.nAttendees = int(attendees.size());
  LUM_CMessage requestMessage = PDS_writeMeetingRequest(request.record);
  ASSERT_EQ(0, PDS_readType(requestMessage, type));
  PDS_TMeetingRequestData read;
  ASSERT_EQ(0, PDS_readMeetingRequest(requestMessage, read));
  EXPECT_EQ(int(PDS_MAX_ATTENDEES), read.record.nAttendees);

  // A negative count with a list is no list.
  request.record.nAttendees = -3;
  LUM_CMessage negative = PDS_writeMeetingRequest(request.record);
  ASSERT_EQ(0, PDS_readType(negative, type));
  // Read into the object that still holds the attendees of the read before, so the result of 0
  // also shows that old ones are removed.
  ASSERT_EQ(0, PDS_readMeetingRequest(negative, read));
  EXPECT_EQ(0, read.record.nAttendees);
}

// A peer's overlong texts are cut to the records' arrays and terminated; the note has no array
// and comes whole.
TEST(PdsMessages, OverlongTextsAreCut) {
  const std::string longText(10000, 'x');
  for (unsigned char width : {1, 2}) {
    SCOPED_TRACE(int(width));
    Wire request(width);
    request.str(longText).str(longText).time(kT1).time(kT2).byte(0).lng(0).byte(0);
    request.str(longText).str(longText).byte(2).i32(1).byte(2).str(longText);
    LUM_CMessage message = messageOf(request.b);
    PDS_TMeetingRequestData read;
    ASSERT_EQ(0, PDS_readMeetingRequest(message, read));
    // Each length kept is the array's size less one for the terminator. The reader must still take
    // all 10000 characters off the message, or the field below would be read from the middle of
    // this text.
    EXPECT_EQ(std::u16string(265, u'x'), wide(read.record.wszSubject));
    EXPECT_EQ(std::u16string(265, u'x'), wide(read.record.wszLocation));
    ASSERT_EQ(1, read.record.nAttendees);
    EXPECT_EQ(std::u16string(264, u'x'), wide(read.record.pAttendees[0].wsaName));
    EXPECT_EQ(std::u16string(511, u'x'), wide(read.record.pAttendees[0].wsaEmailAddr));
    EXPECT_EQ(std::u16string(10000, u'x'), wide(read.record.wszNote));

    LUM_CMessage decline = messageOf(Wire(width).str(longText).str(longText).time(kT1).time(kT2).byte(0).b);
    NEB_PDS_TMeetingRequest declined;
    ASSERT_EQ(0, PDS_readMeetingRequestReply(decline, declined));
    EXPECT_EQ(std::u16string(265, u'x'), wide(declined.wszSubject));
    EXPECT_EQ(std::u16string(265, u'x'), wide(declined.wszLocation));
  }
}

// Four units hold three and a terminator. In the row with "ab" and a pair, three units would end
// on the pair's first half, so only "ab" is kept; with "a" and the pair, exactly three units fit.
TEST(PdsMessages, CopyTextCutsAndTerminates) {
  struct Case {
    std::u16string text;
    std::u16string kept;
  } cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"abcd", u"abc"},
      {u"abcdefgh", u"abc"},
      // The cut would split a pair: the pair goes whole.
      {u"ab\U0001F600", u"ab"},
      {u"a\U0001F600", u"a\U0001F600"},
  };
  for (const Case &c : cases) {
    // Filled with a visible character, so a missing terminator is not hidden by zeros that were
    // there before.
    WCHAR target[4] = {u'#', u'#', u'#', u'#'};
    PDS_copyText(target, 4, LUM_CString(c.text.c_str()));
    EXPECT_EQ(c.kept, wide(target));
  }
  // An array filled to its end without a terminator is read to its end.
  WCHAR full[3] = {u'a', u'b', u'c'};
  // The temporary string lives to the end of this expression, long enough for its text to be
  // copied.
  EXPECT_EQ(u"abc", std::u16string(static_cast<const WCHAR *>(PDS_textOf(full, 3).wc_str())));
}

// The owned request keeps its pointers on its own storage through copies and moves.
TEST(PdsMessages, MeetingRequestDataOwnsItsPointers) {
  Request request;
  // Held by pointer so that it can be destroyed before the others are checked.
  auto original = std::make_unique<PDS_TMeetingRequestData>(request.record);
  EXPECT_NE(request.record.pAttendees, original->record.pAttendees);
  EXPECT_NE(request.record.wszNote, original->record.wszNote);
  PDS_TMeetingRequestData copy(*original);
  PDS_TMeetingRequestData assigned;
  assigned = *original;
  // Comes after the copies, since a move may empty its source. A short text can be stored inside
  // the string object itself, so moving may change the note's address and the record has to be
  // pointed anew.
  PDS_TMeetingRequestData moved(std::move(*original));
  // From here on, a pointer left on the original's storage would dangle.
  original.reset();
  for (const PDS_TMeetingRequestData *data : {&copy, &assigned, &moved}) {
    ASSERT_EQ(2, data->record.nAttendees);
    EXPECT_EQ(data->attendees.data(), data->record.pAttendees);
    EXPECT_EQ(u"Bob", wide(data->record.pAttendees[1].wsaName));
    EXPECT_EQ(u"Bring notes", wide(data->record.wszNote));
    EXPECT_EQ(u"Review", wide(data->record.wszSubject));
  }
  PDS_TMeetingRequestData empty;
  EXPECT_EQ(0, empty.record.nAttendees);
  EXPECT_EQ(nullptr, empty.record.pAttendees);
  ASSERT_NE(nullptr, empty.record.wszNote);
  EXPECT_EQ(u"", wide(empty.record.wszNote));
}
