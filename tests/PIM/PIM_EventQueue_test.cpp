// The calendar event queue driving the real adapter: it logs on to the calendar file for work
// that needs it and logs off when it shuts down.
#include "CPdsEventQueue.h"
#include "PimTestSupport.h"

using namespace pimtest;

namespace {

// Adds one entry with the database the queue logged on to, as the calendar service's work does.
class SavingListener : public CPdsEventQueueListener {
public:
  bool loggedIn = false;
  // Borrowed from the queue, so it is never released here; it is null until the queue has logged
  // on.
  ICalendarDatabase *database = nullptr;
  LUM_CString pimId;
  // Stays ERROR if the work never runs, which the failed-login test relies on.
  ECalendarDatabaseResult added = ECalendarDatabaseResult_ERROR;
  int logOffs = 0;

  // Keeps the state the queue reports. Only a call with no login, no database and an empty id
  // counts as a log-off.
  HRESULT SetOutlookStateVariables(const LUM_CString &id, bool in, ICalendarDatabase *db) override {
    pimId = id;
    loggedIn = in;
    database = db;
    if (!in && !db && id.c_str()[0] == 0)
      ++logOffs;
    return S_OK;
  }
  // Hands back whatever the last Set call stored, so the listener is where the queue's login state
  // lives.
  HRESULT GetOutlookStateVariables(LUM_CString &id, bool &in, ICalendarDatabase *&db) override {
    id = pimId;
    in = loggedIn;
    db = database;
    return S_OK;
  }
  // Uses database unchecked: the queue must have logged on and set it before it starts this work.
  HRESULT onStartNewCalendarSessionWork(short, unsigned int *) override {
    ICalendarEntry *entry = nullptr;
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    database->CreateCalendarEntry(&entry, &result);
    Bstr subject("from the queue");
    entry->put_subject(subject);
    entry->put_startTime(utc(2026, 5, 1, 9));
    entry->put_endTime(utc(2026, 5, 1, 10));
    database->AddCalendarEntry(entry, &added);
    // The entry came through a raw pointer, so its reference has to be given back by hand.
    entry->Release();
    return S_OK;
  }
  // The remaining callbacks only satisfy the interface; S_OK keeps the queue from seeing a
  // failure.
  HRESULT onReplyMeetingRequestWork(unsigned int, NEB_PDS_EMeetingRequestReply) override { return S_OK; }
  HRESULT onQueryRequestWork(unsigned int, LUM_CMessage *) override { return S_OK; }
  HRESULT onMeetingRequestWork(unsigned int, LUM_CMessage *) override { return S_OK; }
  HRESULT Fire_onStartSessionResult(NEB_PDS_EStartSessionResult) override { return S_OK; }
  HRESULT Fire_onRequestFailed(unsigned int, NEB_PDS_ERequestFailedReason) override { return S_OK; }
  HRESULT sendRequestFailedMessage(unsigned int, NEB_PDS_ERequestFailedReason) override { return S_OK; }
  HRESULT replyMyFreeBusyTime() override { return S_OK; }
  HRESULT OnTransferVCardResult(NEB_PDS_ERequestFailedReason, const LUM_CString *, unsigned int) override {
    return S_OK;
  }
  HRESULT SaveAppointmentInOutlook(NEB_PDS_TMeetingRequest *) override { return S_OK; }
  bool getLocalUserEmail(LUM_CString &address) override {
    address = LUM_CString("me@example.org");
    return true;
  }
  // There is no adapter to offer here, as the tests pass it to the queue's constructor.
  IPimAdapter *get_pIPIM() override { return nullptr; }
  void put_pIPIM(IPimAdapter *) override {}
};

} // namespace

class PimEventQueue : public PimDevice {};

TEST_F(PimEventQueue, LogsOnForWorkAndOffAtShutdown) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  // Declared before the queue, and so destroyed after it: the queue holds a pointer to it.
  SavingListener listener;
  {
    CPdsEventQueue queue(&listener, adapter);
    ASSERT_EQ(queue.Start(), 0);
    std::unique_ptr<CPdsEvent> event = CPdsEvent::startNewSession({1});
    ASSERT_TRUE(queue.AddEvent(event));
    // The expectations below read fields that the queue's work sets, so work and log-off must be
    // finished first.
    queue.ShutdownBlockUntilComplete();
  }
  EXPECT_EQ(listener.added, ECalendarDatabaseResult_SUCCESS);
  EXPECT_FALSE(listener.loggedIn);
  EXPECT_EQ(listener.logOffs, 1);
  EXPECT_NE(calendarText().find("SUMMARY:from the queue"), std::string::npos);
  // The adapter was logged off: it has no database until the next log-on.
  ICalendarDatabase *database = nullptr;
  EPimAdapterResult result = EPimAdapterResult_SUCCESS;
  adapter->GetCalendarDatabase(&database, &result);
  EXPECT_EQ(result, EPimAdapterResult_NOT_LOGGED_IN);
}

TEST_F(PimEventQueue, ACalendarFileThatDoesNotParseFailsTheSessionAsALoginFailure) {
  writeText(calendarFile(), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  // Adds a record of the session result to the saving listener. Despite its name, failures holds
  // the last result code, not a count; -1 is its value before any call.
  struct Recorder : SavingListener {
    int failures = -1;
    HRESULT Fire_onStartSessionResult(NEB_PDS_EStartSessionResult result) override {
      failures = result;
      return S_OK;
    }
  } listener;
  {
    CPdsEventQueue queue(&listener, adapter);
    ASSERT_EQ(queue.Start(), 0);
    std::unique_ptr<CPdsEvent> event = CPdsEvent::startNewSession({1});
    // No explicit shutdown here: the end of the block destroys the queue before the listener is
    // checked.
    ASSERT_TRUE(queue.AddEvent(event));
  }
  EXPECT_EQ(listener.failures, NEB_PDS_EStartSessionResult_LOGIN_FAILED);
  // Still the initial value, so no entry was added after the login failed.
  EXPECT_EQ(listener.added, ECalendarDatabaseResult_ERROR);
  EXPECT_EQ(calendarText(), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
}
