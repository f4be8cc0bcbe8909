// The calendar pane on its own, under a stand-in frame, with a calendar service that keeps the
// calls it gets, the service's events posted as the event sink posts them: what the pane asks
// of the service through a session, the records it frees (each once, which the sanitizer build
// checks), answers and refusals of calendars the running query did not ask, and the mode bar.
// Over the real calendar service the pane's tests are in services/calendar_pane_peers_test.cpp.
#include "CCECalendarSharingWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
#include "CeServiceStubs.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using cetest::peerRecord;
using Lines = std::vector<std::string>;

const unsigned kAnn = 7501, kBo = 7502, kCy = 7503, kLocal = 0xFFFFFFFFu;

std::string handles(short count, const unsigned int *users) {
  std::string text;
  for (short i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(users[i]);
  return text;
}

// The calendar service as far as the pane calls it: each session call kept as a line.
class RecordingCalendar : public CeStub_NEB_PDS_IService {
public:
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP startNewCalendarSession(short count, unsigned int *users) override {
    return keep("start " + handles(count, users));
  }
  STDMETHODIMP addUsersToCalendarSession(short count, unsigned int *users) override {
    return keep("add " + handles(count, users));
  }
  STDMETHODIMP removeUsersFromCalendarSession(short count, unsigned int *users) override {
    return keep("remove " + handles(count, users));
  }
  STDMETHODIMP closeCalendarSession() override { return keep("close"); }
  STDMETHODIMP requestFreeBusyTime(SYSTEMTIME, SYSTEMTIME) override { return keep("request"); }
  Lines taken() {
    Lines got;
    got.swap(m_calls);
    return got;
  }

private:
  HRESULT keep(const std::string &call) {
    m_calls.push_back(call);
    return S_OK;
  }
  Lines m_calls;
};

// The frame as far as the pane needs it: the replies it posts, by name.
class FrameStandIn : public CWnd {
public:
  ~FrameStandIn() override {
    if (::IsWindow(m_hWnd)) DestroyWindow();
  }
  void open() {
    CreateEx(0, AfxRegisterWndClass(0), TEXT("frame"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 26, 240, 294},
             nullptr, 0);
  }
  Lines replies() {
    uihost::pump();
    Lines got;
    got.swap(m_replies);
    return got;
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CALENDARDIALOGREPLY) {
      m_replies.push_back("WM_CALENDARDIALOGREPLY " + std::to_string(wParam) + " " + std::to_string(lParam));
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

private:
  Lines m_replies;
};

class CalendarPane : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    membership.local = peerRecord(kLocal, u"Pat Pocket");
    connect(CCEUserDirectory::instance());
    arrive(peerRecord(kAnn, u"Ann"));
    arrive(peerRecord(kBo, u"Bo"));
    arrive(peerRecord(kCy, u"Cy"));
    messages();
    m_frame.open();
    ASSERT_TRUE(m_pane.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 268}, &m_frame, 1008));
    m_pane.SendMessage(WM_COMPTR_NOTIFY, 7, LPARAM(&m_calendar));
    uihost::pump();
  }
  void TearDown() override {
    m_pane.DestroyWindow();
    m_frame.DestroyWindow();
    DirectoryTest::TearDown();
  }
  void open(std::initializer_list<unsigned> users) {
    CDWordArray chosen;
    for (unsigned user : users) chosen.Add(user);
    m_pane.openForUsers(chosen, 1);
    uihost::pump();
  }
  // The service's events as the sink posts them, each with its heap record.
  void loggedIn(NEB_PDS_EStartSessionResult result = NEB_PDS_EStartSessionResult_SUCCESS) {
    auto *record = new CEPdsStartSessionRecord;
    record->eResult = result;
    m_pane.PostMessage(WM_PDS_STARTSESSIONRESULT, WPARAM(record), 0);
    uihost::pump();
  }
  void answer(unsigned user, int blocks = 1) {
    auto *record = new CEPdsQueryReplyRecord;
    record->hPeer = user;
    for (int i = 0; i < blocks; ++i)
      record->pAppts.push_back(NEB_PDS_TAppInfo{SYSTEMTIME{2027, 3, 0, 10, WORD(8 + i), 0, 0, 0},
                                                SYSTEMTIME{2027, 3, 0, 10, WORD(9 + i), 0, 0, 0},
                                                NEB_PDS_EAppointmentStatus_BUSY});
    record->nAppts = blocks;
    m_pane.PostMessage(WM_PDS_QUERYREPLY, WPARAM(record), 0);
    uihost::pump();
  }
  void refuse(unsigned user, NEB_PDS_ERequestFailedReason reason) {
    auto *record = new CEPdsRequestFailedRecord;
    record->hPeer = user;
    record->eReason = reason;
    m_pane.PostMessage(WM_PDS_REQUESTFAILED, WPARAM(record), 0);
    uihost::pump();
  }
  std::string status() {
    CString text;
    m_pane.statusLabel().GetWindowText(text);
    return win32::toUtf8(static_cast<LPCTSTR>(text));
  }

  FrameStandIn m_frame;
  RecordingCalendar m_calendar;
  CCECalendarSharingWnd m_pane;
};

// Open, log-in, the week's request, a user added and one removed through the selection page's
// messages, and Close: the session calls in order, and the reply to the frame.
TEST_F(CalendarPane, ASessionFromOpeningToClose) {
  open({kAnn, kBo});
  EXPECT_EQ((Lines{"start " + std::to_string(kAnn) + "," + std::to_string(kBo)}), m_calendar.taken());
  EXPECT_EQ("Logging into Calendar...", status());
  loggedIn();
  EXPECT_EQ((Lines{"request"}), m_calendar.taken());
  EXPECT_EQ("Calendars received: 0/3", status());
  answer(kLocal, 2);
  answer(kAnn);
  EXPECT_EQ("Calendars received: 2/3", status());

  m_pane.SendMessage(WM_CAL_USERADDED, kCy, 0);
  EXPECT_EQ((Lines{"add " + std::to_string(kCy)}), m_calendar.taken());
  EXPECT_EQ("Calendars received: 2/4", status());
  EXPECT_EQ(1, m_pane.SendMessage(WM_CAL_USERSTATUS, kCy, 0));
  m_pane.userPage().removeUser(kAnn);
  uihost::pump();
  EXPECT_EQ((Lines{"remove " + std::to_string(kAnn)}), m_calendar.taken());
  EXPECT_EQ("Calendars received: 1/3", status());
  EXPECT_EQ(2, m_pane.SendMessage(WM_CAL_USERSTATUS, kAnn, 0));

  m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), LPARAM(m_pane.closeButton().m_hWnd));
  EXPECT_EQ((Lines{"close"}), m_calendar.taken());
  EXPECT_EQ((Lines{"WM_CALENDARDIALOGREPLY 1018 0"}), m_frame.replies());
  EXPECT_EQ("", status());
  // shutdown after Close closes nothing more
  m_pane.SendMessage(WM_APP_SHUTDOWN, 0, 0);
  EXPECT_EQ(Lines{}, m_calendar.taken());
}

// Records that find no running query, or name a calendar it did not ask, are freed and change
// nothing: no count, no block, no box (a box would hold the test), no user removed.
TEST_F(CalendarPane, RecordsOutsideTheQueryChangeNothing) {
  loggedIn(); // no session was started: the result belongs to none
  EXPECT_FALSE(m_pane.loggedIn());
  EXPECT_EQ(Lines{}, m_calendar.taken());
  open({kAnn});
  answer(kAnn); // before the log-in: no query runs yet
  refuse(kAnn, NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED);
  loggedIn();
  answer(kBo);
  refuse(kBo, NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS);
  EXPECT_EQ("Calendars received: 0/2", status());
  SYSTEMTIME start{}, end{};
  m_pane.dayView().getRange(&start, &end);
  EXPECT_EQ(0, m_pane.dayView().grid().getFreeBusyInfoInRange(start, end, nullptr, 0));
  CDWordArray listed;
  m_pane.userPage().getUsers(listed);
  ASSERT_EQ(1, listed.GetSize());
  EXPECT_EQ(kAnn, listed[0]);
}

// The mode bar's buttons show one page each and check only their own button; a double tap in
// the grid opens the appointment page.
TEST_F(CalendarPane, TheModeBarShowsOnePageAtATime) {
  open({kAnn});
  const struct {
    int mode;
    CWnd *shown;
  } modes[] = {{0, &m_pane.userPage()}, {1, &m_pane.dayView()}, {2, &m_pane.dayView()}, {3, &m_pane.appointmentPage()}};
  for (const auto &m : modes) {
    m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(CCECalendarToolBar::kFirstButtonId + m.mode, BN_CLICKED),
                       LPARAM(m_pane.toolBar().m_hWnd));
    EXPECT_EQ(m.mode, m_pane.mode());
    for (CWnd *page : {static_cast<CWnd *>(&m_pane.userPage()), static_cast<CWnd *>(&m_pane.dayView()),
                       static_cast<CWnd *>(&m_pane.appointmentPage())})
      EXPECT_EQ(page == m.shown, page->IsWindowVisible() != FALSE) << m.mode;
    for (int other = 0; other < 4; ++other) EXPECT_EQ(other == m.mode, m_pane.toolBar().isModeChecked(other));
  }
  m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(CCECalendarToolBar::kFirstButtonId + 2, BN_CLICKED),
                     LPARAM(m_pane.toolBar().m_hWnd));
  m_pane.PostMessage(WM_CAL_DBLCLICKSLOT, 0, 0);
  uihost::pump();
  EXPECT_EQ(CCECalendarSharingWnd::EMode_Appointment, m_pane.mode());
}

} // namespace
