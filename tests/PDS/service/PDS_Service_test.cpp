// The calendar service alone, over the fake middleware, with the real membership service and
// the real PIM adapter over a calendar file in the device home: settings, the calendar session,
// free/busy answers both ways, meeting requests both ways, the idle log-off and release.
#include "PdsServiceTest.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace pdstest;

// Drives a calendar service built by makePds through m_pds and checks it in three places: the
// event lines in m_events, the messages m_fake kept for a peer, and the calendar file. Calendar
// work runs on a queue, so a test waits for an event line, a sent message or a file change before
// it asserts on that work; after startNewCalendarSession the line to wait for is "start 0". What a
// peer's message fires directly is checked without waiting. Adapter choice, stored preferences and
// the pending-check interval are set before makePds, because they must be in place when the
// service starts.
class PdsService : public ServiceFixture {};

// ---- construction and settings ----

TEST_F(PdsService, FirstStartWritesTheFourDefaults) {
  ASSERT_EQ(S_OK, makePds());
  EXPECT_EQ("0", preference(_T("calendarFirstDay")));
  EXPECT_EQ("0", preference(_T("calendarAcl")));
  EXPECT_EQ("1", preference(_T("calendarEnabled")));
  EXPECT_EQ("15", preference(_T("OutlookIdleLogoutMins")));
  // The preference counts minutes and the timeout milliseconds: 15 * 60 * 1000 = 900000.
  EXPECT_EQ(900000u, m_pds->idleTimeout());
  // 7 is neither off nor on, so a getter that left the flag untouched would fail the check.
  char flag = 7;
  EXPECT_EQ(S_OK, m_pds->isCalendarInstalled(&flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(S_OK, m_pds->isCalendarEnabled(&flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(S_OK, m_pds->getCalendarShareWithEveryone(&flag));
  EXPECT_EQ(1, flag);
  // The empty calendar access list exists after the first start.
  char exists = 0;
  std::u16string acl = u"Calendar Sharing ACL";
  m_service->doesACLExist(LUM_VREN_EServiceIds_PDS, acl.data(), &exists);
  EXPECT_NE(0, exists);
  // Both outputs start with values the call would not produce. For an empty list only the count is
  // written, so a caller must look at the count before using or freeing the pointer.
  int count = 5;
  LUM_MMS_TACLEntry *entries = reinterpret_cast<LUM_MMS_TACLEntry *>(0x1);
  EXPECT_EQ(S_OK, m_pds->getCalendarACL(&count, &entries));
  EXPECT_EQ(0, count);
  EXPECT_EQ(reinterpret_cast<LUM_MMS_TACLEntry *>(0x1), entries) << "not written for an empty list";
}

TEST_F(PdsService, SettingsAreStoredAsTheSwitchesSay) {
  // The form with three arguments writes a preference, the one with a single argument reads it.
  // The stored flag is the inverse of sharing with everyone: "1" here reads back as 0.
  preference(_T("PDS"), _T("calendarAcl"), "1");
  ASSERT_EQ(S_OK, makePds());
  char flag = 7;
  m_pds->getCalendarShareWithEveryone(&flag);
  EXPECT_EQ(0, flag) << "an access list in force means not everyone";

  EXPECT_EQ(S_OK, m_pds->setCalendarShareWithEveryone(1));
  EXPECT_EQ("0", preference(_T("calendarAcl")));
  m_pds->getCalendarShareWithEveryone(&flag);
  EXPECT_EQ(1, flag);
  EXPECT_EQ(S_OK, m_pds->setCalendarShareWithEveryone(0));
  EXPECT_EQ("1", preference(_T("calendarAcl")));

  // The preference and the getter differ on purpose in this check: 7 is stored as "1" and Sunday
  // as "0", while the getter still gives 7.
  EXPECT_EQ(S_OK, m_pds->setCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek(7)));
  EXPECT_EQ("1", preference(_T("calendarFirstDay")));
  NEB_PDS_EFirstDayOfWeek day = NEB_PDS_EFirstDayOfWeek_SUNDAY;
  m_pds->getCalendarFirstDayOfWeek(&day);
  EXPECT_EQ(7, int(day)) << "kept in memory as given";
  m_pds->setCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek_SUNDAY);
  EXPECT_EQ("0", preference(_T("calendarFirstDay")));

  EXPECT_EQ(S_OK, m_pds->disableCalendarSharing());
  EXPECT_EQ("0", preference(_T("calendarEnabled")));
  // The sharing switch has to reach the local user's record in the membership service as well as
  // the preference, and both are already changed when the call returns.
  LUM_MMS_TUserInfo info = {};
  m_service->getUserInfo(&info);
  EXPECT_EQ(0, info.bCalendarSharingEnabled);
  EXPECT_EQ(S_OK, m_pds->enableCalendarSharing());
  EXPECT_EQ("1", preference(_T("calendarEnabled")));
  m_service->getUserInfo(&info);
  EXPECT_NE(0, info.bCalendarSharingEnabled);
}

TEST_F(PdsService, CalendarAccessListGoesThroughTheMembershipService) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = bert;
  EXPECT_EQ(S_OK, m_pds->setCalendarACL(1, &entry));
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  EXPECT_EQ(S_OK, m_pds->getCalendarACL(&count, &entries));
  ASSERT_EQ(1, count);
  ASSERT_NE(nullptr, entries);
  EXPECT_EQ(bert, entries[0].hUID);
  // A list that is not empty comes in memory the caller owns and must free with CoTaskMemFree.
  CoTaskMemFree(entries);
}

// A missing calendar does not stop creation. The service runs, reports itself neither installed
// nor enabled, and refuses calendar calls with one code, whatever the stored switch says.
TEST_F(PdsService, AnAdapterWithoutCalendarLeavesSharingOff) {
  TestPds::s_adapter = TestPds::NO_CALENDAR;
  ASSERT_EQ(S_OK, makePds());
  char flag = 7;
  m_pds->isCalendarInstalled(&flag);
  EXPECT_EQ(0, flag);
  m_pds->isCalendarEnabled(&flag);
  EXPECT_EQ(0, flag);
  EXPECT_EQ("1", preference(_T("calendarEnabled"))) << "the preference keeps its value";
  EXPECT_EQ(NEB_PDS_E_NOT_INSTALLED, m_pds->enableCalendarSharing());
  unsigned int users[] = {1};
  EXPECT_EQ(NEB_PDS_E_NOT_INSTALLED, m_pds->startNewCalendarSession(1, users));
  // No request 0 was ever received, yet the code is the one for a missing calendar.
  EXPECT_EQ(NEB_PDS_E_NOT_INSTALLED, m_pds->replyMeetingRequest(0, NEB_PDS_EMeetingRequestReply_ACCEPT));
  // Unlike the calls above, this one succeeds without a calendar, even with a null first argument.
  EXPECT_EQ(S_OK, m_pds->createAndTransferVCardFromContact(nullptr, 0, 0));
  // Peers are told the calendar is not shared.
  LUM_VREN_HUid bert = peer("Bert");
  deliver(bert, PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 20))));
  EXPECT_EQ(NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED, refusalTo(bert));
}

TEST_F(PdsService, WithoutAdapterTheServiceIsNotCreated) {
  TestPds::s_adapter = TestPds::NONE;
  // CreateInstance is called directly so that the failure code and the pointer can both be
  // checked. ATL destroys the object when its construction fails, so a registration left behind
  // would point to a dead object.
  CComObject<TestPds> *made = nullptr;
  EXPECT_EQ(NEB_PDS_E_NO_PIM_ADAPTER, CComObject<TestPds>::CreateInstance(&made));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_PDS)) << "nothing stays registered";
}

TEST_F(PdsService, WithoutMembershipOrRegistrationCreationFails) {
  TestPds::s_membership = nullptr;
  CComObject<TestPds> *made = nullptr;
  EXPECT_EQ(NEB_PDS_E_NO_MEMBERSHIP, CComObject<TestPds>::CreateInstance(&made));
  // Membership is put back first, so that the next failure can only come from the refused
  // registration.
  TestPds::s_membership = m_service;
  m_fake.refuseRegistrations(true);
  EXPECT_EQ(NEB_PDS_E_REGISTRATION_FAILED, CComObject<TestPds>::CreateInstance(&made));
  m_fake.refuseRegistrations(false);
  // A creation after two failed ones succeeds, which shows that neither left anything behind that
  // blocks a new service.
  EXPECT_EQ(S_OK, makePds());
}

// ---- the calendar session ----

TEST_F(PdsService, SessionCodes) {
  ASSERT_EQ(S_OK, makePds());
  // These handles belong to no peer. The calls below fail for want of a session, and the later
  // start accepts the handles all the same.
  unsigned int users[] = {1, 2};
  SYSTEMTIME from = utc(2026, 7, 13), to = utc(2026, 7, 20);
  NEB_PDS_TMeetingRequest meeting = request("x", NEB_PDS_EAppointmentStatus_BUSY).record;
  short dndCount = 0;
  unsigned int *dnd = nullptr;
  EXPECT_EQ(NEB_PDS_E_NO_SESSION, m_pds->addUsersToCalendarSession(2, users));
  EXPECT_EQ(NEB_PDS_E_NO_SESSION, m_pds->removeUsersFromCalendarSession(2, users));
  EXPECT_EQ(NEB_PDS_E_NO_SESSION, m_pds->requestFreeBusyTime(from, to));
  EXPECT_EQ(NEB_PDS_E_NO_SESSION, m_pds->sendMeetingRequest(&meeting, &dndCount, &dnd));
  EXPECT_EQ(S_OK, m_pds->closeCalendarSession()) << "closing without a session";
  EXPECT_EQ(S_OK, m_pds->startNewCalendarSession(2, users));
  // A running session is not replaced; the client has to close it before starting another.
  EXPECT_EQ(NEB_PDS_E_SESSION_ACTIVE, m_pds->startNewCalendarSession(2, users));
  EXPECT_TRUE(m_events->waitFor("start 0"));
  EXPECT_EQ(S_OK, m_pds->closeCalendarSession());
  EXPECT_EQ(NEB_PDS_E_NO_SESSION, m_pds->requestFreeBusyTime(from, to));
}

TEST_F(PdsService, QueriesGoOncePerUserAndPeriod) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert"), carl = peer("Carl");
  unsigned int twice[] = {bert, bert};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(2, twice));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  SYSTEMTIME from = utc(2026, 7, 13), to = utc(2026, 7, 20);
  ASSERT_EQ(S_OK, m_pds->requestFreeBusyTime(from, to));
  // Queries to peers leave within requestFreeBusyTime, so no wait is needed. The list holds one
  // message type per message sent, and 0 is the query.
  EXPECT_EQ(std::vector<int>{0}, typesSentTo(bert)) << "a handle given twice makes one user";
  auto sent = sentTo(bert);
  LUM_CTime start, end;
  ASSERT_EQ(0, PDS_readQueryRequest(sent[0].second, start, end));
  EXPECT_TRUE(start == LUM_CTime(from) && end == LUM_CTime(to));

  // Bert is in the session already and Carl is new. Adding both sends one query, to Carl, without
  // another call to requestFreeBusyTime.
  unsigned int more[] = {bert, carl};
  ASSERT_EQ(S_OK, m_pds->addUsersToCalendarSession(2, more));
  EXPECT_EQ(std::vector<int>{0}, typesSentTo(bert)) << "asked already";
  EXPECT_EQ(std::vector<int>{0}, typesSentTo(carl)) << "the new user is asked for the current period";

  // The local answer is queued and every user asked again for a new period.
  ASSERT_TRUE(m_events->waitFor("reply 4294967295 0"));
  // The next local answer has the same text as the one just seen, so the old line must go or the
  // later wait would be met by it. 4294967295, the largest 32-bit value, stands in the place of
  // the peer's handle for the local answer, and 0 is the number of entries.
  m_events->clear();
  ASSERT_EQ(S_OK, m_pds->requestFreeBusyTime(utc(2026, 7, 20), utc(2026, 7, 27)));
  EXPECT_EQ((std::vector<int>{0, 0}), typesSentTo(bert));
  EXPECT_EQ((std::vector<int>{0, 0}), typesSentTo(carl));
  EXPECT_TRUE(m_events->waitFor("reply 4294967295 0"));

  unsigned int gone[] = {carl};
  EXPECT_EQ(S_OK, m_pds->removeUsersFromCalendarSession(1, gone));
  // Carl's two earlier queries are dropped here, or the check that he gets none would fail.
  m_fake.clearSent();
  // Returning to the first period after another one asks Bert again: the comparison is with the
  // current period, not with all periods ever asked for.
  ASSERT_EQ(S_OK, m_pds->requestFreeBusyTime(from, to));
  EXPECT_EQ(std::vector<int>{0}, typesSentTo(bert));
  EXPECT_TRUE(typesSentTo(carl).empty());
}

// The local answer: the calendar's entries in order with complete times; the answer to a
// peer: the same entries, read back by the requester in reverse order.
TEST_F(PdsService, FreeBusyAnswersLocalAndToPeers) {
  // The weekly event starts on 6 July and has four occurrences, on 6, 13, 20 and 27 July; only the
  // one on 13 July falls in the period asked for. The holiday covers the local day of 16 July,
  // which in UTC runs from 22:00 on the 15th to 22:00 on the 16th, two hours ahead of UTC.
  writeCalendar(event("a", "Timed", "20260714T080000Z", "20260714T093000Z") +
                event("b", "Holiday", "20260716", "20260717", "TRANSP:TRANSPARENT\r\n") +
                event("c", "Weekly", "20260706T120000Z", "20260706T130000Z",
                      "RRULE:FREQ=WEEKLY;COUNT=4\r\nSTATUS:TENTATIVE\r\n"));
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  unsigned int users[] = {bert};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  ASSERT_EQ(S_OK, m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19, 23, 59)));
  std::string local = m_events->waitStarting("reply 4294967295 ");
  // After the handle and the count come start, end and status of each entry, sorted by start. The
  // status is 1 for the tentative event, 2 for the plain one and 0 for the transparent one.
  EXPECT_EQ("reply 4294967295 3 2026-07-13T12:00:00/2026-07-13T13:00:00/1 "
            "2026-07-14T08:00:00/2026-07-14T09:30:00/2 2026-07-15T22:00:00/2026-07-16T22:00:00/0",
            local);

  // Bert asks this device for the same week.
  deliver(bert, PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 19, 23, 59))));
  ASSERT_TRUE(waitForSent(bert, PDS_EMsgType_CAL_QUERY_REPLY));
  PDS_TQueryReply reply;
  // Bert is also a session user, so the service has sent him a query of its own; the loop picks
  // the reply out by its type.
  for (auto &each : sentTo(bert))
    if (each.first == PDS_EMsgType_CAL_QUERY_REPLY) {
      ASSERT_EQ(0, PDS_readQueryReply(each.second, reply));
    }
  EXPECT_TRUE(reply.start == LUM_CTime(utc(2026, 7, 13)));
  EXPECT_EQ("anna@example.org", text(reply.pimId)) << "an empty PIM identity becomes the e-mail address";
  ASSERT_EQ(3u, reply.entries.size());
  EXPECT_EQ("2026-07-15T22:00:00", timeText(reply.entries[0].starts)) << "read back in reverse order";
  EXPECT_EQ("2026-07-13T12:00:00", timeText(reply.entries[2].starts));
}

// An answer counts when its start matches the period asked for last and its sender is in the
// session. The two are tried one at a time: Bert with the old week, then Carl with the right week.
TEST_F(PdsService, PeerAnswersCountOnlyForTheCurrentPeriodAndSession) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert"), carl = peer("Carl");
  unsigned int users[] = {bert};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  LUM_CTime week1(utc(2026, 7, 6)), week2(utc(2026, 7, 13));
  m_pds->requestFreeBusyTime(utc(2026, 7, 6), utc(2026, 7, 12));
  m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
  // Both local answers are in before the peers' answers come.
  ASSERT_TRUE(mmstest::eventually([&] { return m_events->lines().size() == 3; }));
  // The three lines are "start 0" and one local answer for each request. With them gone, any line
  // that appears next comes from a peer's message.
  m_events->clear();
  NEB_PDS_TAppInfo busy = {utc(2026, 7, 14, 8), utc(2026, 7, 14, 9), NEB_PDS_EAppointmentStatus_BUSY};
  NEB_PDS_TAppInfo free = {utc(2026, 7, 15, 8), utc(2026, 7, 15, 9), NEB_PDS_EAppointmentStatus_FREE};
  deliver(bert, PDS_writeQueryReply(week1, LUM_CString("bert-pim"), {busy}));
  deliver(carl, PDS_writeQueryReply(week2, LUM_CString("carl-pim"), {busy}));
  EXPECT_TRUE(m_events->lines().empty()) << "an earlier week and an outsider fire nothing";
  deliver(bert, PDS_writeQueryReply(week2, LUM_CString("bert-pim"), {busy, free}));
  // The reader returns entries in reverse, so the free entry of 15 July, sent second, comes first
  // with status 0, and the busy one follows with status 2.
  EXPECT_TRUE(m_events->has("reply " + std::to_string(bert) +
                            " 2 2026-07-15T08:00:00/2026-07-15T09:00:00/0 2026-07-14T08:00:00/2026-07-14T09:00:00/2"));
  // A second answer for the same period is passed on too, and an empty list is a valid answer with
  // count 0.
  deliver(bert, PDS_writeQueryReply(week2, LUM_CString("bert-pim"), {}));
  EXPECT_TRUE(m_events->has("reply " + std::to_string(bert) + " 0"));

  // A refusal takes the peer out of the session; a later one, or one from outside, fires nothing.
  deliver(bert, PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED));
  // The last number is the reason: 2 for a disabled calendar.
  EXPECT_TRUE(m_events->has("failed " + std::to_string(bert) + " 2"));
  size_t before = m_events->lines().size();
  deliver(bert, PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS));
  deliver(bert, PDS_writeQueryReply(week2, LUM_CString("bert-pim"), {busy}));
  EXPECT_EQ(before, m_events->lines().size());
  m_fake.clearSent();
  m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
  EXPECT_TRUE(typesSentTo(bert).empty()) << "out of the session";
}

// When a peer goes offline the session itself lives on, and a request for a new period is no
// longer sent to him.
TEST_F(PdsService, APeerThatGoesLeavesTheSessionSilently) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  unsigned int users[] = {bert};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
  m_fake.leave(bert);
  m_fake.clearSent();
  m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
  EXPECT_TRUE(typesSentTo(bert).empty());
}

// Sharing off, or an access list that leaves the peer out: refused with the reason; an
// unauthenticated sender, or another service, gets no answer at all.
TEST_F(PdsService, AdmissionOfPeers) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert"), carl = peer("Carl");
  LUM_CMessage query = PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 19)));
  LUM_CMessage meeting = PDS_writeMeetingRequest(request("Plans", NEB_PDS_EAppointmentStatus_BUSY).record);

  // The last argument marks the sender as not authenticated. Both message types are tried, since a
  // refusal would already tell such a sender something.
  deliver(bert, query, false);
  deliver(bert, meeting, false);
  LUM_CMessage copy(query);
  m_fake.deliver(bert, LUM_VREN_EServiceIds_CHS, copy);
  // Called past the middleware's routing and with an authenticated sender, so only the service's
  // own check of the service id can reject the message.
  m_pds->onReceiveMsg(bert, LUM_VREN_EServiceIds_CHS, copy, true);
  EXPECT_TRUE(typesSentTo(bert).empty());

  // This puts the access list in force while it is still empty, so Bert is refused; afterwards
  // Carl alone is listed.
  m_pds->setCalendarShareWithEveryone(0);
  deliver(bert, query);
  EXPECT_EQ(NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS, refusalTo(bert));
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = carl;
  m_pds->setCalendarACL(1, &entry);
  deliver(carl, query);
  EXPECT_TRUE(waitForSent(carl, PDS_EMsgType_CAL_QUERY_REPLY)) << "a listed peer is answered";

  // Being on the list does not help once sharing is off. The meeting request, not a query, is used
  // here, so both kinds of message are seen to be refused.
  m_pds->disableCalendarSharing();
  m_fake.clearSent();
  deliver(carl, meeting);
  EXPECT_EQ(NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED, refusalTo(carl));
}

// ---- meeting requests ----

TEST_F(PdsService, SendingAMeetingRequestWithoutUsersSavesTheLocalCopy) {
  ASSERT_EQ(S_OK, makePds());
  // A session with no users and a null array is valid; it is enough for saving a meeting of one's
  // own.
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(0, nullptr));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  PDS_TMeetingRequestData mine = request("Own meeting", NEB_PDS_EAppointmentStatus_BUSY);
  // Seconds other than zero are set because the call cuts both times to whole minutes, and does so
  // in the caller's own record.
  mine.record.stStarts.wSecond = 42;
  mine.record.stEnds.wSecond = 17;
  mine.record.nAttendees = 0;
  mine.record.pAttendees = nullptr;
  short count = 9;
  unsigned int *dnd = nullptr;
  ASSERT_EQ(S_OK, m_pds->sendMeetingRequest(&mine.record, &count, &dnd));
  EXPECT_EQ(0, count);
  // Even with count 0 an array is allocated here, unlike the access list getter, so the caller has
  // to free it in any case.
  EXPECT_NE(nullptr, dnd);
  CoTaskMemFree(dnd);
  EXPECT_EQ(0, mine.record.stStarts.wSecond);
  EXPECT_EQ(0, mine.record.stEnds.wSecond);
  // The call returns before the queue has written the file, hence the wait.
  EXPECT_TRUE(mmstest::eventually([&] { return contents(calendarFile()).find("Own meeting") != std::string::npos; }));
  std::string file = contents(calendarFile());
  EXPECT_NE(std::string::npos, file.find("anna@example.org")) << "the local user is the one attendee";
}

// Users in DND are handed back to the caller and get no meeting request. The free/busy query still
// reaches them.
TEST_F(PdsService, MeetingRequestsToSessionUsersLeaveOutThoseInDnd) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert"), dora = peer("Dora", LUM_MMS_EUserStatus_DND);
  unsigned int users[] = {bert, dora};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(2, users));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  // Bert's answer names him by his PIM identity in later requests.
  m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
  // The name in this answer is remembered for the session and replaces his own name in the
  // attendee list checked below.
  deliver(bert, PDS_writeQueryReply(LUM_CTime(utc(2026, 7, 13)), LUM_CString("Bert B."), {}));
  PDS_TMeetingRequestData mine = request("Review", NEB_PDS_EAppointmentStatus_BUSY);
  short count = 0;
  unsigned int *dnd = nullptr;
  ASSERT_EQ(S_OK, m_pds->sendMeetingRequest(&mine.record, &count, &dnd));
  ASSERT_EQ(1, count);
  EXPECT_EQ(dora, dnd[0]);
  CoTaskMemFree(dnd);
  EXPECT_EQ(std::vector<int>{0}, typesSentTo(dora)) << "only the query";
  PDS_TMeetingRequestData sent;
  for (auto &each : sentTo(bert))
    if (each.first == PDS_EMsgType_CAL_MEETING_REQUEST) {
      ASSERT_EQ(0, PDS_readMeetingRequest(each.second, sent));
    }
  // Bert and the local user make two; Dora, who was left out, is not named as an attendee either.
  ASSERT_EQ(2, sent.record.nAttendees);
  // Read back in reverse: Bert (by identity, with his address) first, the local user last.
  EXPECT_EQ("Bert B.", narrow(sent.attendees[0].wsaName));
  EXPECT_EQ("Bert@example.org", narrow(sent.attendees[0].wsaEmailAddr));
  EXPECT_EQ("anna@example.org", narrow(sent.attendees[1].wsaName));
  EXPECT_EQ(NEB_PDS_EAttendeeType_REQUIRED, sent.attendees[1].eType);
  EXPECT_EQ("Review", narrow(sent.record.wszSubject));
  EXPECT_EQ("Bring the figures.", narrow(sent.record.wszNote));
}

TEST_F(PdsService, AReceivedRequestIsTentativeUntilAnswered) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  deliver(bert, PDS_writeMeetingRequest(request("Accept me", NEB_PDS_EAppointmentStatus_BUSY).record));
  std::string shown = m_events->waitStarting("meeting ");
  // The number after the sender is the request id that replyMeetingRequest takes; it starts at 0
  // and the next request gets 1. Then follow subject, place, start, end, type, number of attendees
  // and their names.
  EXPECT_EQ("meeting " + std::to_string(bert) +
                " 0 Accept me|Room 4|2026-07-15T09:00:00|2026-07-15T10:30:00|0|2|Anna,Bert",
            shown);
  // The file is read without waiting: the tentative entry has to be saved before the client hears
  // of the request.
  std::string file = contents(calendarFile());
  EXPECT_NE(std::string::npos, file.find("STATUS:TENTATIVE")) << file;
  EXPECT_NE(std::string::npos, file.find("Accept me"));

  ASSERT_EQ(S_OK, m_pds->replyMeetingRequest(0, NEB_PDS_EMeetingRequestReply_ACCEPT));
  EXPECT_TRUE(mmstest::eventually([&] { return contents(calendarFile()).find("TENTATIVE") == std::string::npos; }))
      << "accepted: the requested status";

  deliver(bert, PDS_writeMeetingRequest(request("Decline me", NEB_PDS_EAppointmentStatus_BUSY,
                                                NEB_PDS_EAppointmentType_ALLDAY).record));
  ASSERT_FALSE(m_events->waitStarting("meeting " + std::to_string(bert) + " 1 ").empty());
  // Declining does two things, each awaited on its own: it sends the answer to the organiser and
  // removes the tentative entry from the file.
  ASSERT_EQ(S_OK, m_pds->replyMeetingRequest(1, NEB_PDS_EMeetingRequestReply_DECLINE));
  ASSERT_TRUE(waitForSent(bert, PDS_EMsgType_CAL_MEETING_REQUEST_REPLY));
  NEB_PDS_TMeetingRequest declined;
  for (auto &each : sentTo(bert))
    if (each.first == PDS_EMsgType_CAL_MEETING_REQUEST_REPLY) {
      ASSERT_EQ(0, PDS_readMeetingRequestReply(each.second, declined));
    }
  // The answer carries the request's own fields back, so the organiser can tell which meeting is
  // meant. The final 1 is the all-day type.
  EXPECT_EQ("Decline me|Room 4|2026-07-15T09:00:00|2026-07-15T10:30:00|1", Sink::fields(declined));
  EXPECT_TRUE(mmstest::eventually([&] { return contents(calendarFile()).find("Decline me") == std::string::npos; }));
  EXPECT_NE(std::string::npos, contents(calendarFile()).find("Accept me"));

  // A second answer to the same request does nothing; acceptance never sent anything.
  m_pds->replyMeetingRequest(1, NEB_PDS_EMeetingRequestReply_DECLINE);
  // Request 0 was accepted above, so a later decline is ignored: no message goes out for it.
  m_pds->replyMeetingRequest(0, NEB_PDS_EMeetingRequestReply_DECLINE);
  m_pds->requestFreeBusyTime(utc(2026, 1, 1), utc(2026, 1, 2)); // no session: a no-op
  m_pds->startNewCalendarSession(0, nullptr);
  ASSERT_TRUE(m_events->waitFor("start 0")); // the queue has done the answers before this
  int replies = 0;
  for (int type : typesSentTo(bert))
    replies += type == PDS_EMsgType_CAL_MEETING_REQUEST_REPLY ? 1 : 0;
  // The one answer is the first decline of request 1; the acceptance and the two late declines add
  // none.
  EXPECT_EQ(1, replies);
}

// Here this device is the organiser. The event is fired while the message is delivered, and no
// session has to be open for it.
TEST_F(PdsService, ADeclineFromAPeerReachesTheClientWithoutSession) {
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  deliver(bert, PDS_writeMeetingRequestReply(request("Ours", NEB_PDS_EAppointmentStatus_BUSY).record));
  EXPECT_TRUE(m_events->has("answer " + std::to_string(bert) +
                            " 1 Ours|Room 4|2026-07-15T09:00:00|2026-07-15T10:30:00|0"));
}

TEST_F(PdsService, ARequestReceivedInDndIsShownOnceTheUserIsBack) {
  // Pending requests are looked at every 50 ms, so each pause of 200 ms below spans about four
  // checks.
  TestPds::s_pendingCheckMs = 50;
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  ASSERT_EQ(S_OK, m_service->setUserDND(1));
  deliver(bert, PDS_writeMeetingRequest(request("Later", NEB_PDS_EAppointmentStatus_BUSY).record));
  // DND holds back only the event; the entry goes into the calendar straight away.
  EXPECT_TRUE(mmstest::eventually([&] { return contents(calendarFile()).find("Later") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(m_events->lines().empty()) << "nothing shown while in DND";
  ASSERT_EQ(S_OK, m_service->setUserDND(0));
  EXPECT_FALSE(m_events->waitStarting("meeting " + std::to_string(bert) + " 0 Later|").empty());
  // Further checks run in this time and must not show the request a second time.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, m_events->lines().size()) << "shown once";
  ASSERT_EQ(S_OK, m_pds->replyMeetingRequest(0, NEB_PDS_EMeetingRequestReply_DECLINE));
  EXPECT_TRUE(waitForSent(bert, PDS_EMsgType_CAL_MEETING_REQUEST_REPLY));
}

// ---- the idle log-off and release ----

TEST_F(PdsService, IdleLogoffAtZeroMinutesLogsOffAfterWorkOutsideASession) {
  // With zero minutes the log-off follows the work at once, so the test can watch it without a
  // long wait.
  preference(_T("PDS"), _T("OutlookIdleLogoutMins"), "0");
  ASSERT_EQ(S_OK, makePds());
  EXPECT_EQ(0u, m_pds->idleTimeout());
  LUM_VREN_HUid bert = peer("Bert");
  deliver(bert, PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 19))));
  ASSERT_TRUE(waitForSent(bert, PDS_EMsgType_CAL_QUERY_REPLY));
  EXPECT_TRUE(mmstest::eventually([&] { return !m_pds->loggedIn(); }));

  // In a session the store stays open.
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(0, nullptr));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  deliver(bert, PDS_writeQueryRequest(LUM_CTime(utc(2026, 7, 13)), LUM_CTime(utc(2026, 7, 19))));
  // The count covers all replies so far: one from before the session and one sent during it.
  EXPECT_TRUE(mmstest::eventually([&] {
    int replies = 0;
    for (int type : typesSentTo(bert))
      replies += type == PDS_EMsgType_CAL_QUERY_REPLY ? 1 : 0;
    return replies == 2;
  }));
  // The timer would have fired long before this pause ends, so a store still open shows that the
  // session keeps it so.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m_pds->loggedIn());
  m_pds->closeCalendarSession();
  EXPECT_TRUE(mmstest::eventually([&] { return !m_pds->loggedIn(); }));
}

// A client that ends the session from an event fired on a middleware thread (which holds the
// service's lock) while the idle timer fires at once: the timer's restart waits until the lock
// is let go, and the log-off still comes.
TEST_F(PdsService, AClientClosingTheSessionFromAnEventDoesNotHang) {
  preference(_T("PDS"), _T("OutlookIdleLogoutMins"), "0");
  ASSERT_EQ(S_OK, makePds());
  LUM_VREN_HUid bert = peer("Bert");
  unsigned int users[] = {bert};
  ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(1, users));
  ASSERT_TRUE(m_events->waitFor("start 0"));
  ASSERT_TRUE(m_pds->loggedIn());
  TestPds *service = m_pds;
  // The hook runs on the thread that fires the event, and the event "start 0" is past by now; the
  // filter leaves just the refusal.
  m_events->hook = [service](const std::string &line) {
    if (line.rfind("failed ", 0) != 0)
      return;
    // The first close starts the timer, whose work needs the lock this thread holds. If the second
    // close then waited for that work to end, each would wait for the other for good.
    service->closeCalendarSession();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the timer fires meanwhile
    service->closeCalendarSession();
  };
  deliver(bert, PDS_writeRequestFailed(NEB_PDS_ERequestFailedReason_PIM_FAILED));
  EXPECT_TRUE(m_events->has("failed " + std::to_string(bert) + " 3"));
  EXPECT_TRUE(mmstest::eventually([&] { return !m_pds->loggedIn(); }));
}

// The service goes while its timer fires and while its queue fires an event into a client
// that calls back: release finishes every time.
TEST_F(PdsService, ReleaseWhileTheTimerOrTheQueueFiresFinishes) {
  preference(_T("PDS"), _T("OutlookIdleLogoutMins"), "0");
  // The outcome depends on timing, so many rounds are run, each with a new service and a new event
  // sink.
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(S_OK, makePds());
    std::atomic<int> events{0};
    TestPds *service = m_pds;
    // The call back into the service and the short pause stretch each event, which makes it
    // likelier that the release arrives while one is under way.
    m_events->hook = [&, service](const std::string &) {
      ++events;
      char flag = 0;
      service->isCalendarEnabled(&flag);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_EQ(S_OK, m_pds->startNewCalendarSession(0, nullptr));
    m_pds->requestFreeBusyTime(utc(2026, 7, 13), utc(2026, 7, 19));
    m_pds->closeCalendarSession(); // the timer fires at once and posts the log-off
    m_pds->startNewCalendarSession(0, nullptr);
    m_pds->closeCalendarSession();
    // Odd rounds wait for a first event, so the release meets the queue at work; even rounds
    // release at once, while the timer is firing.
    if (round % 2 == 1)
      mmstest::eventually([&] { return events.load() > 0; });
    // Released with the client still advised, so that events may be under way; a release that
    // hangs cannot be undone, so the program ends with the failure.
    std::promise<void> released;
    std::future<void> done = released.get_future();
    CComObject<TestPds> *object = m_pds;
    // Release runs on a thread of its own so that the test can put a limit on it; the thread is
    // detached because one that hangs could never be joined.
    std::thread([object, &released] {
      object->Release();
      released.set_value();
    }).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "release did not finish in round " << round;
      // _Exit does not flush the output streams, so the failure text is written out first.
      // Returning instead would destroy locals that the hanging thread and the hook still refer
      // to.
      std::fflush(nullptr);
      std::_Exit(1);
    }
    // Both references are given up by hand in each round, so the pointers are cleared to keep them
    // from being used or released again before the next makePds.
    m_pds = nullptr;
    m_events->Release();
    m_events = nullptr;
  }
}

} // namespace
