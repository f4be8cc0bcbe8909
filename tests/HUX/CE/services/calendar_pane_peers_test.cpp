// The calendar pane in the frame over the real calendar service and the device's calendar (an
// iCalendar file in the device home, read by the PIM adapter), the peers played at the fake
// middleware: the session's log-in and its failure, the count of the calendars received as the
// status text shows it, a new week asked again, the peers' refusals, unasked answers, the users
// the selection page loses, and a sent appointment in the grid. The zone is pinned an hour east
// of UTC.
#include "HandheldFixture.h"

#include "CCECalendarSharingWnd.h"
#include "CCEPagerWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "GuiTest.h"
#include "NEB_CMessageBox.h"
#include "PDS_Messages.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using guitest::u8;
using Lines = std::vector<std::string>;

const unsigned int kLocal = 0xFFFFFFFFu;

std::string shown(const SYSTEMTIME &t) {
  char text[40];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

// Today (the local date) at that hour: UTC where the service carries it, local where the grid
// lists it (an hour later in the pinned zone).
SYSTEMTIME today(int hour, int minute = 0) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // the local day: a zone an hour east of UTC may be a day ahead of it
  SYSTEMTIME t{WORD(local.tm_year + 1900), WORD(local.tm_mon + 1), 0, WORD(local.tm_mday), WORD(hour), WORD(minute), 0, 0};
  return t;
}

// Answers the next `count` message boxes with OK as they come up, keeping each as "caption:
// text". The boxes come from messages the services post, so the answerer waits for a box to be
// the active window (and gives up after 20 seconds).
class BoxAnswerer {
public:
  explicit BoxAnswerer(int count) : m_left(count), m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20)) {
    static const bool registered = [] {
      WNDCLASS windowClass{};
      windowClass.lpfnWndProc = proc;
      windowClass.lpszClassName = TEXT("CalendarPaneBoxAnswerer");
      return RegisterClass(&windowClass) != 0;
    }();
    (void)registered;
    current() = this;
    m_driver = CreateWindowEx(0, TEXT("CalendarPaneBoxAnswerer"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    PostMessage(m_driver, WM_APP, 0, 0);
  }
  ~BoxAnswerer() {
    current() = nullptr;
    DestroyWindow(m_driver);
  }
  bool done() const { return m_left == 0; }
  Lines boxes;

private:
  static BoxAnswerer *&current() {
    static BoxAnswerer *answerer = nullptr;
    return answerer;
  }
  static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BoxAnswerer *self = current();
    if (message != WM_APP || self == nullptr || self->m_left == 0) return DefWindowProc(window, message, wParam, lParam);
    const HWND active = GetActiveWindow();
    auto *box = active != nullptr ? dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(active)) : nullptr;
    if (box != nullptr) {
      // the modal loop shows its box once the queue runs dry, which these posts never let happen
      if (!IsWindowVisible(active)) ShowWindow(active, SW_SHOWNORMAL);
      self->boxes.push_back(u8(box->shownCaption()) + ": " + u8(box->text()));
      --self->m_left;
      guitest::pressButton(active, IDOK);
    }
    if (self->m_left > 0 && std::chrono::steady_clock::now() < self->m_deadline) PostMessage(window, WM_APP, 0, 0);
    return 0;
  }
  int m_left;
  std::chrono::steady_clock::time_point m_deadline;
  HWND m_driver = nullptr;
};

class CalendarPaneWithPeers : public cetest::HandheldFixture {
protected:
  void SetUp() override {
    HandheldFixture::SetUp();
    // the device's calendar: one appointment today from 9:00 to 10:00 local time
    const SYSTEMTIME day = today(0);
    char date[16];
    snprintf(date, sizeof date, "%04u%02u%02u", day.wYear, day.wMonth, day.wDay);
    std::ofstream(calendarFile(), std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
        << "BEGIN:VEVENT\r\nUID:own1\r\nSUMMARY:Standup\r\nDTSTART:" << date << "T090000\r\nDTEND:" << date
        << "T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, TEXT("PIM"), TEXT(""))
        .setPreference(TEXT("CalendarFile"), LUM_CString(CString(win32::toUtf16(calendarFile().string()))));
    m_pim = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, m_pim) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_pim, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
    ASSERT_NE(nullptr, startFrame());
  }
  void TearDown() override {
    m_answerer.reset();
    HandheldFixture::TearDown();
    CCEUIContext::instance().releaseResources();
    if (m_pim) dlclose(m_pim);
  }
  fs::path calendarFile() { return home.path() / "calendar.ics"; }
  CCECalendarSharingWnd &pane() { return *m_frame->m_pCalendar; }

  // A peer known to the frame by `name` in that state; its handle, which is also its handle at
  // the middleware.
  unsigned int arrived(const std::string &name, int status = LUM_MMS_EUserStatus_ONLINE) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.status = status;
    const LUM_VREN_HUid huid = peer(info);
    m_infos[huid] = info;
    const std::string tail = " name=" + name;
    std::string line;
    pumpUntil([&] {
      for (const std::string &record : userRecords())
        if (record.size() > tail.size() && record.compare(record.size() - tail.size(), std::string::npos, tail) == 0)
          line = record;
      return !line.empty();
    });
    EXPECT_FALSE(line.empty()) << name;
    const unsigned int user = line.empty() ? 0 : unsigned(std::stoul(line.substr(3)));
    EXPECT_EQ(huid, user) << name;
    return user;
  }
  // The peer's presence changes (its membership service sends its record again).
  void becomes(unsigned int user, int status) {
    mmstest::PeerInfo info = m_infos[user];
    info.status = status;
    m_fake->deliver(user, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
  }

  // From here on every text the status line takes is kept, in order (the frame's record of
  // user records stops: the users are known by then).
  void watchStatus() {
    const HWND label = pane().statusLabel().m_hWnd;
    const DWORD thread = GetCurrentThreadId();
    win32ui::setMessageObserver([this, label, thread](HWND window, UINT message, WPARAM, LPARAM lParam) {
      if (window != label || message != WM_SETTEXT || GetCurrentThreadId() != thread) return;
      const std::string text = lParam != 0 ? win32::toUtf8(reinterpret_cast<LPCTSTR>(lParam)) : "";
      if (m_statuses.empty() || m_statuses.back() != text) m_statuses.push_back(text);
    });
  }
  Lines statuses() {
    Lines kept;
    kept.swap(m_statuses);
    return kept;
  }
  std::string status() {
    CString text;
    pane().statusLabel().GetWindowText(text);
    return u8(text);
  }
  bool statusBecomes(const std::string &text) {
    const bool reached = pumpUntil([&] { return status() == text; });
    EXPECT_TRUE(reached) << "status stays \"" << status() << "\", not \"" << text << "\"";
    return reached;
  }

  // Command 13 with these users, as the frame gives it; the pane opens.
  void open(std::initializer_list<unsigned int> users) {
    auto *command = new CCEUserCommand;
    command->m_nCode = CCEUserCommand::OpenCalendarSharing;
    for (unsigned int user : users) command->m_aUsers.Add(user);
    m_frame->dispatchUserCommand(command);
    uihost::pump();
  }

  // The free/busy queries the service sent the peer: the start bound of each.
  std::vector<LUM_CTime> queries(unsigned int user) {
    std::vector<LUM_CTime> found;
    for (const auto &sent : m_fake->sentTo(user)) {
      if (sent.destination != LUM_VREN_EServiceIds_PDS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      PDS_EMsgType type{};
      LUM_CTime start, end;
      if (PDS_readType(message, type) == 0 && type == PDS_EMsgType_CAL_QUERY_REQUEST &&
          PDS_readQueryRequest(message, start, end) == 0)
        found.push_back(start);
    }
    return found;
  }
  // Waits for the peer's query number `count` (from 1) and answers it with these entries.
  void answer(unsigned int user, const std::vector<NEB_PDS_TAppInfo> &entries, size_t count = 1) {
    ASSERT_TRUE(pumpUntil([&] { return queries(user).size() >= count; })) << "no query reached " << user;
    m_fake->deliver(user, LUM_VREN_EServiceIds_PDS, PDS_writeQueryReply(queries(user).back(), LUM_CString(), entries));
    uihost::pump();
  }
  void refuse(unsigned int user, NEB_PDS_ERequestFailedReason reason) {
    m_fake->deliver(user, LUM_VREN_EServiceIds_PDS, PDS_writeRequestFailed(reason));
  }

  // Every box the pane shows from now on, up to `count`, is kept as "caption: text" and closed
  // with OK.
  void answerBoxes(int count) { m_answerer = std::make_unique<BoxAnswerer>(count); }
  bool boxesShown() {
    const bool all = pumpUntil([&] { return m_answerer->done(); });
    m_boxes = m_answerer->boxes;
    m_answerer.reset();
    return all;
  }

  // The blocks of the shown week in the grid: "<user> <status> <start>-<end>", in local time as
  // the grid lists them.
  Lines blocks() {
    SYSTEMTIME start{}, end{};
    pane().dayView().getRange(&start, &end);
    FB_FREEBUSYINFO *records = nullptr;
    const int count = pane().dayView().grid().getFreeBusyInfoInRange(start, end, &records, 1);
    std::unique_ptr<FB_FREEBUSYINFO[]> owned(records);
    Lines found;
    for (int i = 0; i < count && records != nullptr; ++i)
      found.push_back(std::to_string(unsigned(records[i].key)) + " " + std::to_string(records[i].state) + " " +
                      shown(records[i].start) + "-" + shown(records[i].end).substr(11));
    std::sort(found.begin(), found.end());
    return found;
  }
  Lines listed() {
    CDWordArray users;
    pane().userPage().getUsers(users);
    Lines out;
    for (INT_PTR i = 0; i < users.GetSize(); ++i) out.push_back(std::to_string(users[i]));
    return out;
  }
  bool hasEntry(unsigned int user) {
    for (const CCECalendarQueryEntry &entry : pane().entries())
      if (entry.hUser == user) return true;
    return false;
  }
  // What the selection page asks the pane of a user, as it asks.
  LRESULT userStatus(unsigned int user) { return pane().SendMessage(WM_CAL_USERSTATUS, WPARAM(user), 0); }
  // A record as the service event sink posts it to the frame.
  void postQueryReply(unsigned int user, const std::vector<NEB_PDS_TAppInfo> &entries) {
    auto *record = new CEPdsQueryReplyRecord;
    record->hPeer = user;
    record->nAppts = int(entries.size());
    record->pAppts = entries;
    ::PostMessage(m_hwnd, WM_PDS_QUERYREPLY, WPARAM(record), 0);
    uihost::pump();
  }

  cetest::EnvScope m_zone{"TZ", "CET-1"};
  void *m_pim = nullptr;
  std::map<unsigned int, mmstest::PeerInfo> m_infos;
  Lines m_statuses;
  Lines m_boxes;
  std::unique_ptr<BoxAnswerer> m_answerer;
};

NEB_PDS_TAppInfo block(const SYSTEMTIME &start, const SYSTEMTIME &end, NEB_PDS_EAppointmentStatus status) {
  return NEB_PDS_TAppInfo{start, end, status};
}

// Two users and the local calendar: 0 of 3 until the answers come, the local calendar's among
// them; each answer shows its blocks and ends its user's pending mark, which the selection page
// reads back as 1 while pending and 2 after.
TEST_F(CalendarPaneWithPeers, TwoUsersAreCountedWithTheLocalCalendar) {
  const unsigned int ada = arrived("Ada"), bo = arrived("Bo");
  watchStatus();
  open({ada, bo});
  EXPECT_TRUE(pane().IsWindowVisible());
  EXPECT_EQ(CCECalendarSharingWnd::EMode_FreeSlots, pane().mode());
  EXPECT_TRUE(pane().toolBar().isModeChecked(1));
  ASSERT_TRUE(statusBecomes("Calendars received: 1/3"));
  EXPECT_EQ((Lines{"Logging into Calendar...", "Calendars received: 0/3", "Calendars received: 1/3"}), statuses());
  // the local calendar's appointment, 9:00-10:00 local
  EXPECT_EQ((Lines{std::to_string(kLocal) + " 2 " + shown(today(9)) + "-10:00"}), blocks());
  EXPECT_EQ(1, userStatus(ada));
  EXPECT_TRUE(pane().userPage().isPending(ada));

  answer(ada, {block(today(12), today(13), NEB_PDS_EAppointmentStatus_BUSY)});
  ASSERT_TRUE(statusBecomes("Calendars received: 2/3"));
  EXPECT_EQ(2, userStatus(ada));
  EXPECT_FALSE(pane().userPage().isPending(ada));
  EXPECT_EQ(1, userStatus(bo));
  answer(bo, {block(today(14), today(15, 30), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE)});
  ASSERT_TRUE(statusBecomes("Calendars received: 3/3"));
  EXPECT_EQ((Lines{std::to_string(ada) + " 2 " + shown(today(13)) + "-14:00",
                   std::to_string(bo) + " 3 " + shown(today(15)) + "-16:30",
                   std::to_string(kLocal) + " 2 " + shown(today(9)) + "-10:00"}),
            blocks());
  EXPECT_EQ(2, userStatus(bo));
}

// A week on asks every calendar again for the new week and counts from 0; the first week's
// answers are gone from the grid.
TEST_F(CalendarPaneWithPeers, AWeekOnAsksAgainAndRestartsTheCount) {
  const unsigned int ada = arrived("Ada"), bo = arrived("Bo");
  open({ada, bo});
  answer(ada, {block(today(12), today(13), NEB_PDS_EAppointmentStatus_BUSY)});
  answer(bo, {});
  ASSERT_TRUE(statusBecomes("Calendars received: 3/3"));
  const LUM_CTime firstWeek = queries(ada).front();

  watchStatus();
  pane().dayView().SendMessage(WM_COMMAND, MAKEWPARAM(1233, BN_CLICKED),
                               LPARAM(pane().dayView().forwardButton().m_hWnd));
  ASSERT_TRUE(pumpUntil([&] { return queries(ada).size() == 2 && queries(bo).size() == 2; }));
  const uint64_t hour = 36000000000ull; // in 100 ns
  EXPECT_EQ(7u * 24u, (queries(ada).back().getIntervals() - firstWeek.getIntervals()) / hour);
  ASSERT_TRUE(statusBecomes("Calendars received: 1/3"));
  EXPECT_EQ((Lines{"Calendars received: 0/3", "Calendars received: 1/3"}), statuses());
  EXPECT_TRUE(pane().userPage().isPending(ada));
  EXPECT_EQ(Lines{}, blocks()) << "the local calendar holds nothing in the next week";
  answer(ada, {}, 2);
  ASSERT_TRUE(statusBecomes("Calendars received: 2/3"));
}

// Each refusal of an asked peer is told with its text and the peer's name, and the peer leaves
// the selection and the count; the failure to read one appointment is not the pane's to tell.
TEST_F(CalendarPaneWithPeers, RefusalsAreToldAndTheirPeersLeave) {
  const struct {
    NEB_PDS_ERequestFailedReason reason;
    const char *text; // the name is "Ann ^ Co", its markup character doubled in the box's text
  } cases[] = {
      {NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS,
       "You do not have permission to view the calendar of user ^b^BAnn ^^ Co^B^b."},
      {NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED, "^b^BAnn ^^ Co^B^b has disabled calendar sharing."},
      {NEB_PDS_ERequestFailedReason_PIM_FAILED, "An error has occurred while attempting to access the calendar of "
                                                "^b^BAnn ^^ Co^B^b. Please try again in a few minutes."},
      {NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED,
       "An error occurred when requesting calendar information from ^b^BAnn ^^ Co^B^b."},
  };
  const unsigned int ann = arrived("Ann ^ Co"), bo = arrived("Bo");
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.reason));
    open({ann, bo});
    ASSERT_TRUE(statusBecomes("Calendars received: 1/3"));
    ASSERT_TRUE(pumpUntil([&] { return !queries(ann).empty(); }));
    refuse(ann, c.reason);
    answerBoxes(1);
    ASSERT_TRUE(boxesShown());
    EXPECT_EQ((Lines{std::string("Calendar Sharing: ") + c.text}), m_boxes);
    ASSERT_TRUE(statusBecomes("Calendars received: 1/2"));
    EXPECT_EQ((Lines{std::to_string(bo)}), listed());
    EXPECT_FALSE(hasEntry(ann));
    pane().SendMessage(WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), LPARAM(pane().closeButton().m_hWnd));
    uihost::pump();
    EXPECT_FALSE(pane().sessionStarted());
  }
}

// The failure to save or read one appointment (reason 4) is the frame's notice, not a refusal:
// the peer stays listed and in the query, and the pane shows no box.
TEST_F(CalendarPaneWithPeers, AFailedAppointmentReadLeavesThePeer) {
  const unsigned int ada = arrived("Ada");
  open({ada});
  ASSERT_TRUE(statusBecomes("Calendars received: 1/2"));
  ASSERT_TRUE(pumpUntil([&] { return !queries(ada).empty(); }));
  refuse(ada, NEB_PDS_ERequestFailedReason_GETAPP_FAILED);
  ASSERT_TRUE(pumpUntil([] {
    for (CCEPagerWnd *pager : CCEMainFrame::pagers())
      if (pager->getKind() == 21) return true;
    return false;
  }));
  uihost::pump();
  EXPECT_EQ((Lines{std::to_string(ada)}), listed());
  EXPECT_TRUE(hasEntry(ada));
  EXPECT_EQ(1, userStatus(ada));
  EXPECT_EQ("Calendars received: 1/2", status());
}

// Answers count only for a calendar the running query asked: a reply from a user not in it, or
// one that comes after the pane closed its session, adds no block and no count.
TEST_F(CalendarPaneWithPeers, AnUnaskedAnswerChangesNothing) {
  const unsigned int ada = arrived("Ada"), cy = arrived("Cy");
  open({ada});
  ASSERT_TRUE(statusBecomes("Calendars received: 1/2"));
  const Lines before = blocks();
  postQueryReply(cy, {block(today(12), today(13), NEB_PDS_EAppointmentStatus_BUSY)});
  EXPECT_EQ("Calendars received: 1/2", status());
  EXPECT_EQ(before, blocks());
  EXPECT_EQ(2, userStatus(cy));

  // the same peer's answer after Close
  pane().SendMessage(WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), LPARAM(pane().closeButton().m_hWnd));
  uihost::pump();
  EXPECT_FALSE(pane().IsWindowVisible());
  postQueryReply(ada, {block(today(12), today(13), NEB_PDS_EAppointmentStatus_BUSY)});
  EXPECT_EQ("", status());
  EXPECT_EQ(before, blocks());
}

// A listed user going offline leaves the selection, the session and the count.
TEST_F(CalendarPaneWithPeers, AUserGoingOfflineLeavesTheQuery) {
  const unsigned int ada = arrived("Ada"), bo = arrived("Bo");
  open({ada, bo});
  answer(bo, {block(today(12), today(13), NEB_PDS_EAppointmentStatus_BUSY)});
  ASSERT_TRUE(statusBecomes("Calendars received: 2/3"));
  becomes(bo, LUM_MMS_EUserStatus_OFFLINE);
  ASSERT_TRUE(statusBecomes("Calendars received: 1/2"));
  EXPECT_EQ((Lines{std::to_string(ada)}), listed());
  EXPECT_FALSE(hasEntry(bo));
  for (const std::string &line : blocks()) EXPECT_NE(0u, line.rfind(std::to_string(bo) + " ", 0)) << line;
  // the service asks the rest of the session only: a new week reaches Ada, not Bo
  pane().dayView().SendMessage(WM_COMMAND, MAKEWPARAM(1233, BN_CLICKED),
                               LPARAM(pane().dayView().forwardButton().m_hWnd));
  ASSERT_TRUE(pumpUntil([&] { return queries(ada).size() == 2; }));
  EXPECT_EQ(1u, queries(bo).size());
}

// An appointment sent from the pane's page goes to the local calendar and as a meeting request
// to the peers but the one in do-not-disturb state, and shows at once: the local calendar's
// with its status, the known peer's as tentative, nothing for the do-not-disturb peer.
TEST_F(CalendarPaneWithPeers, ASentAppointmentShowsForTheLocalCalendarAndThePeers) {
  const unsigned int ada = arrived("Ada"), dee = arrived("Dee", LUM_MMS_EUserStatus_DND);
  open({ada, dee});
  ASSERT_TRUE(statusBecomes("Calendars received: 1/3"));
  const Lines before = blocks();
  CCENewAppointmentDlg &page = pane().appointmentPage();
  const auto press = [&](CWnd &control) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(control.GetDlgCtrlID(), BN_CLICKED), LPARAM(control.m_hWnd));
    uihost::pump();
  };
  pane().SendMessage(WM_COMMAND, MAKEWPARAM(CCECalendarToolBar::kFirstButtonId + 3, BN_CLICKED),
                     LPARAM(pane().toolBar().m_hWnd));
  page.setTimes(today(16), today(17)); // local
  page.subjectBox().SetWindowText(TEXT("Review"));
  page.showTimeAsList().SetCurSel(2); // Out of Office
  if (page.reminderBox().GetCheck() == BST_CHECKED) press(page.reminderBox());
  answerBoxes(1);
  press(page.sendButton());
  ASSERT_TRUE(boxesShown());
  ASSERT_EQ(1u, m_boxes.size());
  EXPECT_EQ(0u, m_boxes[0].rfind("New Appointment Status: The new appointment has been sent to all recipients", 0))
      << m_boxes[0];
  uihost::pump();
  Lines expected = before;
  expected.push_back(std::to_string(ada) + " 1 " + shown(today(16)) + "-17:00");
  expected.push_back(std::to_string(kLocal) + " 3 " + shown(today(16)) + "-17:00");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, blocks());
  // the request reached Ada, not Dee
  const auto requests = [&](unsigned int user) {
    int found = 0;
    for (const auto &sent : m_fake->sentTo(user)) {
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      PDS_EMsgType type{};
      if (sent.destination == LUM_VREN_EServiceIds_PDS && PDS_readType(message, type) == 0 &&
          type == PDS_EMsgType_CAL_MEETING_REQUEST)
        ++found;
    }
    return found;
  };
  EXPECT_TRUE(pumpUntil([&] { return requests(ada) == 1; }));
  EXPECT_EQ(0, requests(dee));
}

// The session's log-in: a calendar the service cannot find is no reason to stop (the query
// runs); a failed log-in is told once, closes the session and the pane.
TEST_F(CalendarPaneWithPeers, ALoginResultOfOneStartsTheQuery) {
  const unsigned int ada = arrived("Ada");
  open({ada});
  ASSERT_TRUE(pumpUntil([&] { return pane().queryActive(); }));
  // the service's own result came and the query ran; a result of 1 is taken the same way
  pane().SendMessage(WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), LPARAM(pane().closeButton().m_hWnd));
  uihost::pump();
  CDWordArray users;
  users.Add(ada);
  pane().openForUsers(users, 1);
  EXPECT_EQ("Logging into Calendar...", status());
  // handled at once, before the service's own result can come through the frame
  auto *result = new CEPdsStartSessionRecord;
  result->eResult = NEB_PDS_EStartSessionResult_GET_CALENDAR_FAILED;
  pane().SendMessage(WM_PDS_STARTSESSIONRESULT, WPARAM(result), 0);
  EXPECT_TRUE(pane().loggedIn());
  EXPECT_TRUE(pane().queryActive());
  EXPECT_EQ("Calendars received: 0/2", status());
  EXPECT_TRUE(hasEntry(ada) && hasEntry(kLocal));
  uihost::pump();
}

TEST_F(CalendarPaneWithPeers, AFailedLoginIsToldAndClosesThePane) {
  const unsigned int ada = arrived("Ada");
  // the calendar cannot be read any more: a folder stands where its file was
  fs::remove(calendarFile());
  fs::create_directory(calendarFile());
  answerBoxes(1);
  open({ada});
  ASSERT_TRUE(boxesShown());
  EXPECT_EQ((Lines{"Calendar Sharing: An error occured while attempting to login to the local Calendar."}), m_boxes);
  ASSERT_TRUE(pumpUntil([&] { return !pane().IsWindowVisible(); }));
  EXPECT_FALSE(pane().sessionStarted());
  EXPECT_FALSE(pane().queryActive());
  EXPECT_EQ("", status());
  EXPECT_TRUE(queries(ada).empty());
}

// The pane in its four modes as the screen shows it, over a fixed week: the users with their
// answers in, the free slots of the group, the per-user grid with three users' blocks, and the
// appointment form for the group at a fixed hour of that week.
TEST_F(CalendarPaneWithPeers, GoldenModes) {
  cetest::EnvScope locale("LC_ALL", "en_US.UTF-8");
  const unsigned int ada = arrived("Ada"), bo = arrived("Bo"), cy = arrived("Cy");
  open({ada, bo, cy});
  ASSERT_TRUE(statusBecomes("Calendars received: 1/4"));
  SYSTEMTIME week{2027, 3, 0, 10, 0, 0, 0, 0};
  pane().dayView().showDate(week);
  ASSERT_TRUE(pumpUntil([&] { return queries(cy).size() == 2; }));
  const auto at = [](int day, int hour, int minute = 0) {
    return SYSTEMTIME{2027, 3, 0, WORD(day), WORD(hour), WORD(minute), 0, 0};
  };
  answer(ada, {block(at(8, 8), at(8, 10), NEB_PDS_EAppointmentStatus_BUSY),
               block(at(10, 12), at(10, 13), NEB_PDS_EAppointmentStatus_TENTATIVE)}, 2);
  answer(bo, {block(at(9, 9), at(9, 11), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE),
              block(at(11, 7), at(11, 8, 30), NEB_PDS_EAppointmentStatus_BUSY)}, 2);
  answer(cy, {block(at(12, 10), at(12, 14), NEB_PDS_EAppointmentStatus_TENTATIVE)}, 2);
  ASSERT_TRUE(statusBecomes("Calendars received: 4/4"));
  const struct {
    int mode;
    const char *golden;
  } modes[] = {{0, "calendar_pane_users"},
               {1, "calendar_pane_free_slots"},
               {2, "calendar_pane_grid"},
               {3, "calendar_pane_appointment"}};
  pane().appointmentPage().setTimes(at(10, 11), at(10, 12));
  for (const auto &m : modes) {
    // a tap on the mode's button
    RECT button{};
    pane().toolBar().SendMessage(TB_GETITEMRECT, WPARAM(m.mode), LPARAM(&button));
    POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ::ClientToScreen(pane().toolBar().m_hWnd, &centre);
    uitest::Clock::advance(1000);
    uitest::Input::click(centre.x, centre.y);
    uihost::pump();
    for (int other = 0; other < 4; ++other) EXPECT_EQ(other == m.mode, pane().toolBar().isModeChecked(other)) << other;
    EXPECT_EQ(m.mode, pane().mode());
    uitest::expectGolden(uihost::captureScreen(), m.golden, true);
  }
}

} // namespace
