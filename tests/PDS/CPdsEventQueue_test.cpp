// The calendar event queue with a listener that records what it is asked and an adapter that
// fails on request.
#include "CPdsEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives log text the same form in both builds: wide strings are converted to UTF-8, narrow ones
// are taken as they are.
std::string utf8(const LUM_CString &text) {
#ifdef UNICODE
  return win32::toUtf8(text.c_str());
#else
  return text.c_str();
#endif
}

// A database that is only ever handed around.
struct FakeDatabase : ICalendarDatabase {
  // The reference count is a constant, because the object is a member of TestAdapter and must not
  // delete itself. The calendar calls return E_NOTIMPL, since the tests look just at whether a
  // database pointer was handed on.
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(CreateCalendarEntry)(ICalendarEntry **, ECalendarDatabaseResult *) override { return E_NOTIMPL; }
  STDMETHOD(AddCalendarEntry)(ICalendarEntry *, ECalendarDatabaseResult *) override { return E_NOTIMPL; }
  STDMETHOD(RemoveCalendarEntry)(ICalendarEntry *, ECalendarDatabaseResult *) override { return E_NOTIMPL; }
  STDMETHOD(UpdateCalendarEntry)(ICalendarEntry *, ECalendarDatabaseResult *) override { return E_NOTIMPL; }
  STDMETHOD(GetCalendarEntriesForPeriod)(DATE, DATE, ICalendarEntryList **, ECalendarDatabaseResult *) override {
    return E_NOTIMPL;
  }
  STDMETHOD(GetCalendarEntryById)(BSTR, ICalendarEntry **, ECalendarDatabaseResult *) override { return E_NOTIMPL; }
};

// Finds no contact, as the adapter's contacts shell does.
struct EmptyContacts : IContactsDatabase {
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  // The call itself succeeds and the miss is told through the result code, so the queue has to
  // look at both. The second look-up below answers in the same way.
  STDMETHOD(GetContactByName)(BSTR, BSTR, IContactEntry **entry, EContactsDatabaseResult *result) override {
    *entry = nullptr;
    *result = EContactsDatabaseResult_NO_ITEM_FOUND;
    return S_OK;
  }
  STDMETHOD(GetContactByMagicBytes)(unsigned long, IContactEntry **entry, EContactsDatabaseResult *result) override {
    *entry = nullptr;
    *result = EContactsDatabaseResult_NO_ITEM_FOUND;
    return S_OK;
  }
};

// Everything the queue does is written to one log, in order.
class Log {
public:
  // Called from the queue's thread while the test thread may read, hence the lock.
  void add(const std::string &line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  // Returns a copy. It is complete once the queue has been shut down; before that, lines may still
  // be added.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  // Mutable so that the const lines() can lock it.
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Logs the calls whose order matters and answers them from the public settings. The settings are
// plain fields read on the queue's thread, so a test sets them before it starts the queue. The
// adapter owns both databases and therefore has to outlive the queue.
class TestAdapter : public IPimAdapter {
public:
  explicit TestAdapter(Log &log) : m_log(log) {}
  // A call can fail in two ways, through its HRESULT or through its result code with S_OK. logonHr
  // drives the first, the result fields below the second.
  HRESULT logonHr = S_OK;
  EPimAdapterResult logonResult = EPimAdapterResult_SUCCESS;
  EPimAdapterResult databaseResult = EPimAdapterResult_SUCCESS;
  EPimAdapterResult logoffResult = EPimAdapterResult_SUCCESS;
  FakeDatabase database;
  EmptyContacts contacts;
  // The last id given to SetMyPimId. It is written on the queue's thread, so read it after the
  // shutdown.
  std::string pimId;

  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  // Not logged, so a call to it does not show in the expected lines.
  STDMETHOD(CheckForPimDatabase)(EPimDatabase, EPimDatabaseVersion *, VARIANT_BOOL *available) override {
    *available = VARIANT_TRUE;
    return S_OK;
  }
  // When logonHr is a failure, neither output is written, as a COM caller must expect.
  STDMETHOD(Logon)(BSTR *id, EPimAdapterResult *result) override {
    m_log.add("adapter Logon");
    if (FAILED(logonHr))
      return logonHr;
    *result = logonResult;
    // The log-on succeeds with an empty id, which makes the queue fall back on the local user's
    // address. The caller frees the string.
    if (logonResult == EPimAdapterResult_SUCCESS)
      *id = SysAllocString(u"");
    return S_OK;
  }
  STDMETHOD(Logoff)(EPimAdapterResult *result) override {
    m_log.add("adapter Logoff");
    *result = logoffResult;
    return S_OK;
  }
  // The output pointer is written on success alone; otherwise the caller keeps the value it had.
  STDMETHOD(GetCalendarDatabase)(ICalendarDatabase **out, EPimAdapterResult *result) override {
    m_log.add("adapter GetCalendarDatabase");
    *result = databaseResult;
    if (databaseResult == EPimAdapterResult_SUCCESS)
      *out = &database;
    return S_OK;
  }
  // Hands out the contacts without a log line, so the vCard test sees just the log-on, the result
  // and the log-off.
  STDMETHOD(GetContactsDatabase)(IContactsDatabase **out, EPimAdapterResult *result) override {
    *out = &contacts;
    *result = EPimAdapterResult_SUCCESS;
    return S_OK;
  }
  STDMETHOD(SetMyPimId)(BSTR id, EPimAdapterResult *result) override {
    // A null BSTR counts as an empty string by COM convention, while std::u16string must not be
    // built from null.
    pimId = win32::toUtf8(std::u16string(id ? id : u""));
    m_log.add("adapter SetMyPimId " + pimId);
    *result = EPimAdapterResult_SUCCESS;
    return S_OK;
  }
  STDMETHOD(Test)(BSTR) override { return S_OK; }

private:
  // Shared with the listener, so that calls to either land in one common order.
  Log &m_log;
};

// Work a thread still does as it ends, after its procedure returned: the destructor of a
// thread-local object, which runs on that thread's exit. It takes a while, then says it is done.
struct LastWork {
  // Shared with the test, so the flag stays valid whichever of the thread and the test ends first.
  std::shared_ptr<std::atomic<bool>> done;
  ~LastWork() {
    // A thread that was given no flag ends without the delay.
    if (done == nullptr)
      return;
    // The delay makes an early return visible: a shutdown that did not wait for the thread's end
    // would find the flag still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done->store(true);
  }
};
// One object per thread, made on the first use there and destroyed when that thread ends.
thread_local LastWork t_lastWork;

// Plays the service's part: it keeps the log-on state that the queue sets and hands it back when
// asked, and logs the work the queue passes on. The state is plain fields, so a test reads them
// after the shutdown.
class TestListener : public CPdsEventQueueListener {
public:
  explicit TestListener(Log &log) : m_log(log) {}
  std::string email = "me@example.org";
  bool emailKnown = true;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  LUM_CString pimId;
  // When set, the thread that asks for the state is given last work that sets this.
  std::shared_ptr<std::atomic<bool>> lastWorkDone;

  HRESULT SetOutlookStateVariables(const LUM_CString &id, bool in, ICalendarDatabase *db) override {
    m_log.add("set state '" + utf8(id) + "' " + (in ? "in" : "out") + (db ? " db" : " null"));
    pimId = id;
    loggedIn = in;
    database = db;
    return S_OK;
  }
  // Not logged, so the expected lines do not depend on how often the queue asks.
  HRESULT GetOutlookStateVariables(LUM_CString &id, bool &in, ICalendarDatabase *&db) override {
    // This runs on the asking thread, so the flag goes to that thread's own t_lastWork.
    if (lastWorkDone != nullptr)
      t_lastWork.done = lastWorkDone;
    id = pimId;
    in = loggedIn;
    db = database;
    return S_OK;
  }
  // The count comes first, then the peers: peers 3 and 4 give "session work 2 3 4".
  HRESULT onStartNewCalendarSessionWork(short count, unsigned int *peers) override {
    std::string line = "session work " + std::to_string(count);
    for (short i = 0; i < count; ++i)
      line += " " + std::to_string(peers[i]);
    m_log.add(line);
    return S_OK;
  }
  HRESULT onReplyMeetingRequestWork(unsigned int app, NEB_PDS_EMeetingRequestReply reply) override {
    m_log.add("reply work " + std::to_string(app) + " " + std::to_string(reply));
    return S_OK;
  }
  // Popping the integer shows that the message came through with its content; a missing message is
  // logged as -1.
  HRESULT onQueryRequestWork(unsigned int peer, LUM_CMessage *message) override {
    m_log.add("query work " + std::to_string(peer) + " " + std::to_string(message ? message->popInt() : -1));
    return S_OK;
  }
  HRESULT onMeetingRequestWork(unsigned int peer, LUM_CMessage *message) override {
    m_log.add("meeting work " + std::to_string(peer) + " " + std::to_string(message ? message->popInt() : -1));
    return S_OK;
  }
  HRESULT Fire_onStartSessionResult(NEB_PDS_EStartSessionResult result) override {
    m_log.add("fire start session result " + std::to_string(result));
    return S_OK;
  }
  HRESULT Fire_onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override {
    m_log.add("fire request failed " + std::to_string(peer) + " " + std::to_string(reason));
    return S_OK;
  }
  HRESULT sendRequestFailedMessage(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override {
    m_log.add("send request failed " + std::to_string(peer) + " " + std::to_string(reason));
    return S_OK;
  }
  HRESULT replyMyFreeBusyTime() override {
    m_log.add("free busy");
    return S_OK;
  }
  // A missing file name is written as "null", which tells it apart from an empty one.
  HRESULT OnTransferVCardResult(NEB_PDS_ERequestFailedReason result, const LUM_CString *file,
                                unsigned int handle) override {
    m_log.add("vcard result " + std::to_string(result) + " " + (file ? utf8(*file) : "null") + " " +
              std::to_string(handle));
    return S_OK;
  }
  // Follows the attendee and note pointers on the queue's thread, so a request that still pointed
  // into the poster's memory would show changed text here.
  HRESULT SaveAppointmentInOutlook(NEB_PDS_TMeetingRequest *request) override {
    std::string line = "save appointment " + win32::toUtf8(std::u16string(request->wszSubject)) + " " +
                       std::to_string(request->nAttendees);
    for (int i = 0; i < request->nAttendees; ++i)
      line += " " + win32::toUtf8(std::u16string(request->pAttendees[i].wsaName));
    line += " " + win32::toUtf8(std::u16string(request->wszNote));
    m_log.add(line);
    return S_OK;
  }
  // Returning false leaves the address untouched, which stands for a device where the local user's
  // address is not known.
  bool getLocalUserEmail(LUM_CString &address) override {
    if (!emailKnown)
      return false;
    address = LUM_CString(email.c_str());
    return true;
  }
  IPimAdapter *get_pIPIM() override { return nullptr; }
  void put_pIPIM(IPimAdapter *) override {}

private:
  Log &m_log;
};

class PdsEventQueue : public ::testing::Test {
protected:
  // Declared before the adapter and the listener, which both hold a reference to it.
  Log log;
  TestAdapter adapter{log};
  TestListener listener{log};

  // AddEvent takes the pointer by reference and empties it when it accepts the event. A refused
  // event stays with the caller, here this parameter, and is destroyed on return.
  void post(CPdsEventQueue &queue, std::unique_ptr<CPdsEvent> event) { ASSERT_TRUE(queue.AddEvent(event)); }
  // Runs the events through a started queue and shuts it down: everything posted is handled.
  std::vector<std::string> run(std::vector<std::unique_ptr<CPdsEvent>> events) {
    CPdsEventQueue queue(&listener, &adapter);
    EXPECT_EQ(queue.Start(), 0);
    for (auto &event : events)
      EXPECT_TRUE(queue.AddEvent(event));
    // Returns after the posted events are handled and the thread has ended, so the log read next
    // is final and includes the log-off lines.
    queue.ShutdownBlockUntilComplete();
    return log.lines();
  }
  // The payload is ten times the peer, so query(2) must be logged as "query work 2 20". The
  // received message is gone when this returns, so the event has to carry the content itself.
  static std::unique_ptr<CPdsEvent> query(unsigned int peer) {
    LUM_CMessage received;
    received.pushInt(int(peer) * 10);
    return CPdsEvent::queryRequest(peer, received);
  }
  static std::unique_ptr<CPdsEvent> meeting(unsigned int peer) {
    LUM_CMessage received;
    received.pushInt(int(peer) * 10);
    return CPdsEvent::meetingRequest(peer, received);
  }
  // A unique_ptr cannot be copied out of an initializer list, so a list of one event is built by
  // moving.
  static std::vector<std::unique_ptr<CPdsEvent>> one(std::unique_ptr<CPdsEvent> event) {
    std::vector<std::unique_ptr<CPdsEvent>> events;
    events.push_back(std::move(event));
    return events;
  }
};

// The lines of a successful log-on. The state is set twice: first with the id but logged out, then
// logged in once the calendar database is there.
const std::vector<std::string> kLogon = {"adapter Logon",
                                         "adapter SetMyPimId me@example.org",
                                         "set state 'me@example.org' out null",
                                         "adapter GetCalendarDatabase",
                                         "set state 'me@example.org' in db"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

} // namespace

TEST_F(PdsEventQueue, FailedLogonIsReportedPerEvent) {
  enum Failure { LOGON_HRESULT, LOGON_RESULT, DATABASE_ERROR, DATABASE_GET_CAL_DB_FAILED };
  // Each case pairs an event with one point of failure and lists the reports expected after the
  // log-off. A failure is fired to the local client, sent to the peer, or both, as in the query
  // case without a calendar. 4294967295 is the largest 32-bit unsigned value, reported in place of
  // a peer.
  struct Case {
    const char *name;
    long code;
    Failure failure;
    std::vector<std::string> reports;
  } cases[] = {
      {"session, log-on refused", WM_USER_START_NEW_SESSION, LOGON_RESULT, {"fire start session result 2"}},
      {"session, log-on fails", WM_USER_START_NEW_SESSION, LOGON_HRESULT, {"fire start session result 2"}},
      {"session, no database", WM_USER_START_NEW_SESSION, DATABASE_ERROR, {"fire start session result 2"}},
      {"session, no calendar", WM_USER_START_NEW_SESSION, DATABASE_GET_CAL_DB_FAILED, {"fire start session result 1"}},
      {"reply", WM_USER_REPLY_MEETING_REQUEST, LOGON_RESULT, {"fire request failed 4294967295 3"}},
      {"reply, no calendar", WM_USER_REPLY_MEETING_REQUEST, DATABASE_GET_CAL_DB_FAILED,
       {"fire request failed 4294967295 3"}},
      {"query", WM_USER_ON_QUERY_REQUEST, LOGON_RESULT, {"send request failed 7 3"}},
      {"query, no calendar", WM_USER_ON_QUERY_REQUEST, DATABASE_GET_CAL_DB_FAILED,
       {"send request failed 7 3", "fire request failed 4294967295 11"}},
      {"meeting request", WM_USER_ON_MEETING_REQUEST, LOGON_HRESULT, {"send request failed 7 3"}},
      {"meeting request, no calendar", WM_USER_ON_MEETING_REQUEST, DATABASE_GET_CAL_DB_FAILED,
       {"send request failed 7 3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh objects per case, so that lines and state do not carry over; the fixture's own are not
    // used here.
    Log caseLog;
    TestAdapter failing(caseLog);
    TestListener recorder(caseLog);
    // One setting is changed per case, and before the queue starts, since its thread reads the
    // settings.
    if (c.failure == LOGON_HRESULT)
      failing.logonHr = E_FAIL;
    if (c.failure == LOGON_RESULT)
      failing.logonResult = EPimAdapterResult_ERROR;
    if (c.failure == DATABASE_ERROR)
      failing.databaseResult = EPimAdapterResult_ERROR;
    if (c.failure == DATABASE_GET_CAL_DB_FAILED)
      failing.databaseResult = EPimAdapterResult_GET_CAL_DB_FAILED;
    {
      CPdsEventQueue queue(&recorder, &failing);
      ASSERT_EQ(queue.Start(), 0);
      std::unique_ptr<CPdsEvent> event;
      switch (c.code) {
      case WM_USER_START_NEW_SESSION:
        event = CPdsEvent::startNewSession({7});
        break;
      case WM_USER_REPLY_MEETING_REQUEST:
        // The 5 does not come back in the reports: a failed reply is expected with 4294967295
        // instead.
        event = CPdsEvent::replyMeetingRequest(5, NEB_PDS_EMeetingRequestReply_ACCEPT);
        break;
      case WM_USER_ON_QUERY_REQUEST:
        event = query(7);
        break;
      default:
        // The remaining code in the table is the meeting request. Its peer 7 is the one expected
        // in "send request failed 7 3".
        event = meeting(7);
        break;
      }
      ASSERT_TRUE(queue.AddEvent(event));
      queue.ShutdownBlockUntilComplete();
    }
    // A failed Logon stops right there. When the database fails, the id has already been set, so
    // three more lines come first: "session, no calendar" expects Logon, SetMyPimId, the
    // logged-out state, GetCalendarDatabase, Logoff and then result 1.
    std::vector<std::string> expected = {"adapter Logon"};
    if (c.failure == DATABASE_ERROR || c.failure == DATABASE_GET_CAL_DB_FAILED)
      expected = {"adapter Logon", "adapter SetMyPimId me@example.org", "set state 'me@example.org' out null",
                  "adapter GetCalendarDatabase"};
    // The log-off is expected even when Logon itself failed, and it comes before the reports.
    expected.push_back("adapter Logoff");
    expected.insert(expected.end(), c.reports.begin(), c.reports.end());
    EXPECT_EQ(caseLog.lines(), expected);
    // Holds for the database failures too, because the state was set just once, as logged out.
    EXPECT_FALSE(recorder.loggedIn);
  }
}

// Seven events of different kinds share one log-on, and their lines must come in posting order.
TEST_F(PdsEventQueue, LogsOnOnceForEventsInARowAndRunsThemInPostingOrder) {
  std::vector<std::unique_ptr<CPdsEvent>> events;
  events.push_back(CPdsEvent::startNewSession({3, 4}));
  events.push_back(CPdsEvent::startNewSession({5}));
  events.push_back(std::make_unique<CPdsEvent>(WM_USER_REPLY_FREE_BUSY_TIME));
  events.push_back(CPdsEvent::replyMeetingRequest(9, NEB_PDS_EMeetingRequestReply_DECLINE));
  events.push_back(query(2));
  events.push_back(meeting(6));
  // This event is made without any contact data and adds no line of its own: the expected log goes
  // straight from the meeting work to the log-off.
  events.push_back(std::make_unique<CPdsEvent>(WM_USER_CREATE_VCARD_FOR_CONTACT_BY_FN_LN));
  auto lines = run(std::move(events));
  // The log-on lines appear once, before the first session, and the two log-off lines come from
  // the shutdown.
  EXPECT_EQ(lines, joined({kLogon,
                           {"session work 2 3 4", "session work 1 5", "free busy", "reply work 9 1", "query work 2 20",
                            "meeting work 6 60", "adapter Logoff", "set state '' out null"}}));
}

TEST_F(PdsEventQueue, AnEventPostedRightAfterStartIsHandled) {
  // Whether the new thread can already take messages when Start returns is a matter of timing, so
  // the test is repeated to give a lost event more chances to show.
  for (int round = 0; round < 20; ++round) {
    Log roundLog;
    TestListener recorder(roundLog);
    TestAdapter roundAdapter(roundLog);
    CPdsEventQueue queue(&recorder, &roundAdapter);
    ASSERT_EQ(queue.Start(), 0);
    std::unique_ptr<CPdsEvent> event = std::make_unique<CPdsEvent>(WM_USER_REPLY_FREE_BUSY_TIME);
    ASSERT_TRUE(queue.AddEvent(event));
    queue.ShutdownBlockUntilComplete();
    // The free/busy reply runs without a log-on, so no adapter line is expected around it.
    EXPECT_EQ(roundLog.lines(), std::vector<std::string>{"free busy"});
  }
}

TEST_F(PdsEventQueue, LogoffWhileLoggedOffOnlyTraces) {
  auto lines = run(one(std::make_unique<CPdsEvent>(WM_USER_LOGOFF)));
  // Neither the log-off event nor the shutdown after it may call the adapter or set the state.
  EXPECT_TRUE(lines.empty());
}

TEST_F(PdsEventQueue, LogoffWhileLoggedInClearsTheStateEvenWhenTheAdapterFails) {
  // Logoff still returns S_OK and reports the error in its result code; the state has to be
  // cleared all the same.
  adapter.logoffResult = EPimAdapterResult_ERROR;
  std::vector<std::unique_ptr<CPdsEvent>> events;
  events.push_back(CPdsEvent::startNewSession({1}));
  events.push_back(std::make_unique<CPdsEvent>(WM_USER_LOGOFF));
  // By now the state is logged out, so this second log-off and the shutdown add nothing: one
  // "adapter Logoff" is expected in all.
  events.push_back(std::make_unique<CPdsEvent>(WM_USER_LOGOFF));
  auto lines = run(std::move(events));
  EXPECT_EQ(lines, joined({kLogon, {"session work 1 1", "adapter Logoff", "set state '' out null"}}));
}

TEST_F(PdsEventQueue, ShutdownWhileLoggedInLogsOffBeforeItReturns) {
  CPdsEventQueue queue(&listener, &adapter);
  ASSERT_EQ(queue.Start(), 0);
  post(queue, CPdsEvent::startNewSession({1}));
  queue.ShutdownBlockUntilComplete();
  // No log-off event was posted, so the last two lines come from the shutdown itself.
  EXPECT_EQ(log.lines(), joined({kLogon, {"session work 1 1", "adapter Logoff", "set state '' out null"}}));
  EXPECT_FALSE(listener.loggedIn);
  // A second shutdown returns at once, and nothing more can be posted.
  queue.ShutdownBlockUntilComplete();
  // The refused event must stay with the caller, which is why the pointer is checked for not being
  // null afterwards.
  std::unique_ptr<CPdsEvent> late = std::make_unique<CPdsEvent>(WM_USER_REPLY_FREE_BUSY_TIME);
  EXPECT_FALSE(queue.AddEvent(late));
  EXPECT_NE(late, nullptr);
}

// Shutdown returns once the thread has ended, not merely left its loop: the service's library
// may be unloaded right after, and its code must no longer be running then.
TEST_F(PdsEventQueue, ShutdownReturnsOnceTheThreadHasEnded) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Set before the start, because the thread picks it up when it asks for the state. No event is
  // posted here, so the test relies on the thread asking at some time before it ends.
  listener.lastWorkDone = done;
  CPdsEventQueue queue(&listener, &adapter);
  ASSERT_EQ(queue.Start(), 0);
  queue.ShutdownBlockUntilComplete();
  EXPECT_TRUE(done->load()) << "the queue's thread was still running when the shutdown returned";
}

TEST_F(PdsEventQueue, OtherThreadMessagesDoNotEndTheLoopButAQuitDoes) {
  CPdsEventQueue queue(&listener, &adapter);
  ASSERT_EQ(queue.Start(), 0);
  // A message number the queue does not know; the loop has to pass over it.
  ASSERT_TRUE(PostThreadMessageW(queue.threadId(), WM_USER + 500, 1, 2));
  // A known number, but posted as a bare thread message with no event behind it. It must leave no
  // line and not end the loop.
  ASSERT_TRUE(PostThreadMessageW(queue.threadId(), WM_USER_LOGOFF, 0, 0));
  // Posted after the two stray messages, so its line in the log shows that the loop was still
  // running.
  post(queue, std::make_unique<CPdsEvent>(WM_USER_REPLY_FREE_BUSY_TIME));
  // Thread messages are taken in posting order, so the free/busy event is handled before the quit
  // ends the loop.
  ASSERT_TRUE(PostThreadMessageW(queue.threadId(), WM_QUIT, 0, 0));
  // The loop has ended without a shutdown event: shutting down still returns.
  queue.ShutdownBlockUntilComplete();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"free busy"});
}

TEST_F(PdsEventQueue, EmptyPimIdBecomesTheLocalUsersAddressOrStaysEmpty) {
  auto lines = run(one(CPdsEvent::startNewSession({1})));
  // The adapter keeps the address it was given, while the listener's id is empty again because the
  // log-off at shutdown cleared it.
  EXPECT_EQ(adapter.pimId, "me@example.org");
  EXPECT_EQ(utf8(listener.pimId), "");

  Log otherLog;
  TestListener anonymous(otherLog);
  // Without an address there is nothing to replace the empty id with.
  anonymous.emailKnown = false;
  TestAdapter otherAdapter(otherLog);
  {
    CPdsEventQueue queue(&anonymous, &otherAdapter);
    ASSERT_EQ(queue.Start(), 0);
    std::unique_ptr<CPdsEvent> event = CPdsEvent::startNewSession({1});
    ASSERT_TRUE(queue.AddEvent(event));
  } // destruction shuts the queue down
  // In a normal log-on the second line is SetMyPimId. Here the state follows directly on "adapter
  // Logon", so the adapter was given no id.
  EXPECT_EQ(otherLog.lines()[1], "set state '' out null");
  EXPECT_EQ(otherAdapter.pimId, "");
}

TEST_F(PdsEventQueue, SaveAppointmentGetsItsOwnCopyOfTheRequest) {
  // Zeroed, because copy() below writes no terminator: the zero after "Review" has to be there
  // already. The attendee names rely on the same.
  NEB_PDS_TMeetingRequest request{};
  std::u16string subject = u"Review";
  subject.copy(reinterpret_cast<char16_t *>(request.wszSubject), subject.size());
  NEB_PDS_TAttendee attendees[2] = {};
  std::u16string a = u"Ann", b = u"Bo";
  a.copy(reinterpret_cast<char16_t *>(attendees[0].wsaName), a.size());
  b.copy(reinterpret_cast<char16_t *>(attendees[1].wsaName), b.size());
  request.nAttendees = 2;
  // The request merely points at the attendees and the note, so a plain copy of the record would
  // still share them with the poster.
  request.pAttendees = attendees;
  std::u16string note = u"Agenda";
  request.wszNote = note.data();
  auto event = CPdsEvent::saveAppointment(request);
  // The poster's record may go before the event is handled.
  std::memset(attendees, 0, sizeof(attendees));
  // As long as "Agenda", so the text is overwritten in the same buffer that wszNote points at. An
  // event that had kept the pointer would log "xxxxxx".
  note.assign(u"xxxxxx");
  auto lines = run(one(std::move(event)));
  // No adapter lines are expected: the queue passes this event on without logging on.
  EXPECT_EQ(lines, std::vector<std::string>{"save appointment Review 2 Ann Bo Agenda"});
}

TEST_F(PdsEventQueue, VCardOfAContactThatIsNotFoundReportsTheLookUpAndLogsOffAgain) {
  // The first argument, 44, comes back as the handle in the result. No contact is found, so the
  // file name is null.
  auto lines = run(one(CPdsEvent::createVCardByMagicBytes(44, 0x1234, 1, LUM_CString("card.vcf"))));
  // This log-on is for the one event: no state is set and no calendar is fetched, and the log-off
  // follows the result.
  EXPECT_EQ(lines, (std::vector<std::string>{"adapter Logon", "vcard result 7 null 44", "adapter Logoff"}));

  Log failLog;
  TestAdapter failing(failLog);
  failing.logonHr = E_FAIL;
  TestListener recorder(failLog);
  {
    CPdsEventQueue queue(&recorder, &failing);
    ASSERT_EQ(queue.Start(), 0);
    std::unique_ptr<CPdsEvent> event = CPdsEvent::createVCardByMagicBytes(45, 1, 1, LUM_CString("x.vcf"));
    ASSERT_TRUE(queue.AddEvent(event));
  }
  // When the log-on fails the order is the other way round, the log-off first and then the result,
  // with code 6 instead of 7.
  EXPECT_EQ(failLog.lines(), (std::vector<std::string>{"adapter Logon", "adapter Logoff", "vcard result 6 null 45"}));
}
