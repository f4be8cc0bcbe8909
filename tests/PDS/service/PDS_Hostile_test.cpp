// Hostile peers against the calendar service: every message cut anywhere, implausible counts,
// overlong texts, unknown type bytes, and all of it again from an unauthenticated sender. The
// service must not crash, must cut texts to their arrays, and must save, answer and fire nothing
// for a message it cannot read whole. A request that lands in a file another program wrote in
// an order of its own is saved, and the queue goes on.
#include "PdsServiceTest.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace pdstest;

void pushTime(LUM_CMessage &message, const SYSTEMTIME &t) {
  for (unsigned int value : {unsigned(t.wSecond), unsigned(t.wMinute), unsigned(t.wHour), unsigned(t.wDay),
                             unsigned(t.wMonth), unsigned(t.wYear)})
    message.pushUnsigned(value);
}

// A meeting request as a peer could write it: any subject, any attendee count field, any
// number of attendees actually present.
LUM_CMessage meetingBytes(const std::string &subject, int countField, int present, unsigned char type = 1) {
  LUM_CMessage message;
  message.pushCString(LUM_CString(subject.c_str()));
  message.pushCString(LUM_CString("Hall"));
  pushTime(message, utc(2026, 7, 15, 9));
  pushTime(message, utc(2026, 7, 15, 10));
  message.pushByte(0);
  message.pushLong(0);
  message.pushByte(type);
  for (int i = 0; i < present; ++i) {
    message.pushCString(LUM_CString("n"));
    message.pushCString(LUM_CString("a"));
    message.pushByte(2);
  }
  message.pushInt(countField);
  message.pushByte(2);
  message.pushCString(LUM_CString("note"));
  message.pushByte(PDS_EMsgType_CAL_MEETING_REQUEST);
  return message;
}

// A free/busy answer with any count field and any number of entries present.
LUM_CMessage replyBytes(const LUM_CTime &start, unsigned int countField, int present) {
  LUM_CMessage message;
  for (int i = 0; i < present; ++i) {
    pushTime(message, utc(2026, 7, 14, 8));
    pushTime(message, utc(2026, 7, 14, 9));
    message.pushByte(2);
  }
  message.pushUnsigned(countField);
  message.pushCString(LUM_CString("pim"));
  FILETIME bound;
  start.GetFileTime(bound);
  message.pushULong(bound.dwHighDateTime);
  message.pushULong(bound.dwLowDateTime);
  message.pushByte(PDS_EMsgType_CAL_QUERY_REPLY);
  return message;
}

// The last `kept` bytes of a message: what is left when its front (the fields pushed first and
// popped last) is cut away.
LUM_CMessage tail(const LUM_CMessage &message, unsigned int kept) {
  LUM_CMessage cut;
  if (kept > 0)
    cut.push(message.data() + (message.size() - kept), kept);
  return cut;
}

// Waits for the queue to fire a line beginning with `prefix`. The queue works on one thread, and
// the service's release waits for it: a request that never finishes would hold the suite for
// good, so past a bound no machine needs the program ends there with the failure.
void requireQueueDone(Sink &events, const std::string &prefix, const std::filesystem::path &calendar) {
  bool fired = mmstest::eventually(
      [&] {
        for (const std::string &line : events.lines())
          if (line.rfind(prefix, 0) == 0)
            return true;
        return false;
      },
      std::chrono::seconds(30));
  if (fired)
    return;
  ADD_FAILURE() << "the queue has not fired \"" << prefix << "\" within 30 s; the calendar:\n" << contents(calendar);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

class PdsHostile : public ServiceFixture {
protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    writeCalendar(event("keep", "Kept", "20260714T080000Z", "20260714T090000Z"));
    m_original = contents(calendarFile());
    ASSERT_EQ(S_OK, makePds());
    m_bert = peer("Bert");
    unsigned int users[] = {m_bert};
    ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
    ASSERT_TRUE(m_events->waitFor("start 0"));
    m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
    ASSERT_FALSE(m_events->waitStarting("reply 4294967295 ").empty());
    m_events->clear();
    m_fake.clearSent();
  }

  // Waits until the queue has done everything posted before (a session restart is answered
  // on the queue's thread after the work before it).
  void settle() {
    m_pds->closeCalendarSession();
    unsigned int users[] = {m_bert};
    ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
    ASSERT_TRUE(m_events->waitFor("start 0"));
    m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
    ASSERT_FALSE(m_events->waitStarting("reply 4294967295 ").empty());
  }
  // Nothing fired but the settling, nothing sent but its query, and the calendar as it was.
  void expectNothingHappened(const std::string &what) {
    settle();
    for (const std::string &line : m_events->lines())
      EXPECT_TRUE(line == "start 0" || line.rfind("reply 4294967295 ", 0) == 0) << what << ": " << line;
    for (int type : typesSentTo(m_bert))
      EXPECT_EQ(PDS_EMsgType_CAL_QUERY_REQUEST, type) << what;
    EXPECT_EQ(m_original, contents(calendarFile())) << what;
    m_events->clear();
    m_fake.clearSent();
  }

  LUM_VREN_HUid m_bert = 0;
  std::string m_original;
};

TEST_F(PdsHostile, EveryCutOfEveryMessageIsDroppedWhole) {
  LUM_CTime week(utc(2026, 7, 13));
  NEB_PDS_TAppInfo busy = {utc(2026, 7, 14, 8), utc(2026, 7, 14, 9), NEB_PDS_EAppointmentStatus_BUSY};
  PDS_TMeetingRequestData meeting = request("Cut", NEB_PDS_EAppointmentStatus_BUSY);
  const std::vector<std::pair<std::string, LUM_CMessage>> messages = {
      {"query", PDS_writeQueryRequest(week, LUM_CTime(utc(2026, 7, 19)))},
      {"reply", PDS_writeQueryReply(week, LUM_CString("bert-pim"), {busy, busy})},
      {"meeting", PDS_writeMeetingRequest(meeting.record)},
      {"decline", PDS_writeMeetingRequestReply(meeting.record)},
      {"failed", PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS)},
  };
  for (const auto &[name, whole] : messages) {
    // The type byte alone up to one byte short of the whole message.
    for (unsigned int kept = 1; kept < whole.size(); ++kept)
      deliver(m_bert, tail(whole, kept));
    expectNothingHappened("cut " + name);
  }
}

TEST_F(PdsHostile, ImplausibleCountsAreRefused) {
  LUM_CTime week(utc(2026, 7, 13));
  struct Case {
    std::string name;
    LUM_CMessage message;
  };
  const std::vector<Case> cases = {
      {"reply count 2^31", replyBytes(week, 0x80000000u, 2)},
      {"reply count -1", replyBytes(week, 0xFFFFFFFFu, 2)},
      {"reply count beyond the bytes", replyBytes(week, 3, 2)},
      {"reply count above the cap", replyBytes(week, PDS_MAX_ENTRIES + 1, 2)},
      {"attendees 2^31", meetingBytes("Count", INT_MIN, 2)},
      {"attendees -1", meetingBytes("Count", -1, 2)},
      {"attendees beyond the bytes", meetingBytes("Count", 3, 2)},
      {"a million attendees", meetingBytes("Count", 1000000, 1001)},
      {"attendees above the cap", meetingBytes("Count", int(PDS_MAX_ATTENDEES) + 1, int(PDS_MAX_ATTENDEES) + 1)},
  };
  for (const Case &each : cases) {
    deliver(m_bert, each.message);
    expectNothingHappened(each.name);
  }
}

TEST_F(PdsHostile, UnknownTypeBytesGetNoAnswer) {
  for (unsigned char type : {5, 6, 128, 255}) {
    LUM_CMessage message = PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 19)));
    message.popByte();
    message.pushByte(type);
    deliver(m_bert, message);
    expectNothingHappened("type " + std::to_string(type));
  }
  deliver(m_bert, LUM_CMessage());
  expectNothingHappened("empty message");
}

// An overlong subject is cut to its array and the request is saved with the cut subject.
TEST_F(PdsHostile, OverlongTextsAreCutToTheirArrays) {
  std::string subject(10000, 'S');
  deliver(m_bert, meetingBytes(subject, 1, 1));
  std::string shown = m_events->waitStarting("meeting ");
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(std::string::npos, shown.find(" " + std::string(265, 'S') + "|Hall|")) << "cut to 265 characters";
  EXPECT_EQ(std::string::npos, shown.find(std::string(266, 'S')));
  std::string file = contents(calendarFile());
  EXPECT_NE(std::string::npos, file.find("SSSS")) << "saved";
  // An appointment type outside its enumeration drops the request; the next one is taken.
  deliver(m_bert, meetingBytes("Types", 1, 1, 255));
  deliver(m_bert, meetingBytes("After", 1, 1));
  EXPECT_FALSE(m_events->waitStarting("meeting " + std::to_string(m_bert) + " 1 After|").empty());
  for (const std::string &line : m_events->lines())
    EXPECT_EQ(std::string::npos, line.find(" Types|")) << line;
}

// The same from a sender the middleware did not authenticate: no answer, nothing saved or
// fired, also for messages that are well formed.
TEST_F(PdsHostile, AnUnauthenticatedSenderGetsNothing) {
  LUM_CTime week(utc(2026, 7, 13));
  NEB_PDS_TAppInfo busy = {utc(2026, 7, 14, 8), utc(2026, 7, 14, 9), NEB_PDS_EAppointmentStatus_BUSY};
  PDS_TMeetingRequestData meeting = request("Sneaky", NEB_PDS_EAppointmentStatus_BUSY);
  std::vector<LUM_CMessage> messages = {
      PDS_writeQueryRequest(week, LUM_CTime(utc(2026, 7, 19))),
      PDS_writeQueryReply(week, LUM_CString("x"), {busy}),
      PDS_writeMeetingRequest(meeting.record),
      PDS_writeMeetingRequestReply(meeting.record),
      PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS),
      replyBytes(week, 0xFFFFFFFFu, 1),
      meetingBytes(std::string(10000, 'S'), 1000000, 2),
  };
  for (const LUM_CMessage &message : messages) {
    for (unsigned int kept = 1; kept <= message.size(); ++kept)
      deliver(m_bert, tail(message, kept), false);
  }
  expectNothingHappened("unauthenticated");
  // Bert is still in the session: a refusal from him was not taken.
  deliver(m_bert, PDS_writeQueryReply(week, LUM_CString("x"), {busy}));
  EXPECT_FALSE(m_events->waitStarting("reply " + std::to_string(m_bert) + " 1 ").empty());
}

// Another program's weekly event has its rule before its times, which name this device's zone
// (UTC): a peer's request is saved beside it, and the queue goes on to the next request and to a
// query that finds all three.
TEST_F(PdsHostile, ARequestIsSavedBesideARuleBeforeTimesInTheDevicesZone) {
  TIME_ZONE_INFORMATION zone = {};
  std::memcpy(zone.StandardName, u"UTC", sizeof(u"UTC"));
  win32::setTimeZoneForTests(&zone);
  std::filesystem::copy_file(std::filesystem::path(PIM_TEST_DATA_DIR) / "weekly-rule-before-zone-utc-times.ics",
                             calendarFile(), std::filesystem::copy_options::overwrite_existing);
  const std::string bert = std::to_string(m_bert);
  PDS_TMeetingRequestData first = request("First", NEB_PDS_EAppointmentStatus_BUSY);
  deliver(m_bert, PDS_writeMeetingRequest(first.record));
  requireQueueDone(*m_events, "meeting " + bert + " 0 First|", calendarFile());
  PDS_TMeetingRequestData second = request("Second", NEB_PDS_EAppointmentStatus_BUSY);
  second.record.stStarts = utc(2026, 7, 16, 9);
  second.record.stEnds = utc(2026, 7, 16, 10);
  deliver(m_bert, PDS_writeMeetingRequest(second.record));
  requireQueueDone(*m_events, "meeting " + bert + " 1 Second|", calendarFile());

  m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
  EXPECT_TRUE(m_events->waitFor("reply 4294967295 3 2026-07-14T10:00:00/2026-07-14T11:00:00/2"
                                " 2026-07-15T09:00:00/2026-07-15T10:30:00/1 2026-07-16T09:00:00/2026-07-16T10:00:00/1"))
      << m_events->waitStarting("reply 4294967295 ") << "\n" << contents(calendarFile());
  std::string file = contents(calendarFile());
  for (const char *line : {"SUMMARY:First", "SUMMARY:Second", "UID:a@other", "RRULE:FREQ=WEEKLY;COUNT=3"})
    EXPECT_NE(std::string::npos, file.find(line)) << line << " in\n" << file;
}

} // namespace
