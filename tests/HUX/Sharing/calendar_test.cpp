// The shared calendar over the main window's engine, the real calendar service and its PIM
// store in the device home, with the peers played: the manager's session and notices, the
// calendar window's users and counters, the free/busy view's weeks and hover tip, and the
// appointment editor's times and sending.
#include "MainDialogsTest.h"

#include "CCalendarManager.h"
#include "CUIScheme.h"
#include "CalendarTestSupport.h"
#include "CalendarText.h"
#include "CfrmCalendar.h"
#include "CfrmFreeBusyView.h"
#include "CfrmNewAppointment.h"
#include "FakeGui.h"
#include "NEB_CDialogBase.h"
#include "PDS_Messages.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

using maintest::PeersFixture;
using maintest::Texts;

namespace {

using caltest::at;

// An empty vector may have a null data pointer, so nothing is pushed for it and the message stays
// empty.
LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Drives the calendar from both ends: the tests work the real windows, while sentTo and deliver
// stand on the peers' side of the connection. The order is fixed: the calendar file is set up
// first, then startWithPeers, then openAndStart. Peers are addressed by their index in the list
// given to startWithPeers.
class CalendarWindows : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    fakegui::setPrinter([this](const std::string &line) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls.push_back(line);
    });
    // A readable file is the default. A test that wants the own calendar to fail calls this again
    // with false before it starts the engine.
    useCalendarFile(true);
  }
  // The calendar path is removed last, after the base fixture has taken down its part.
  void TearDown() override {
    fakegui::answerDialogsFromScript();
    PeersFixture::TearDown();
    std::filesystem::remove_all(calendarPath());
  }

  std::filesystem::path calendarPath() const { return huxtest::device().path() / "calendar-windows.ics"; }
  // The own calendar: an empty file, or a folder where the file should be (it cannot be read).
  void useCalendarFile(bool readable) {
    // remove_all takes a file as well as a folder, so a test can switch from one to the other
    // midway, as the failed start does.
    std::filesystem::remove_all(calendarPath());
    if (readable)
      std::ofstream(calendarPath(), std::ios::binary)
          << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
    else
      std::filesystem::create_directories(calendarPath());
    // The path is the same in both forms; what changes is whether something readable lies there.
    setPreference("PIM", "CalendarFile", calendarPath().string());
  }

  // Starts the engine and logs the named peers on one after the other, waiting until each is
  // known. False means that the engine did not start, the calendar is not installed or a peer did
  // not appear, and the test cannot go on.
  bool startWithPeers(std::initializer_list<const char *> names) {
    if (!startClean() || !m_engine->isCalendarInstalled())
      return false;
    for (const char *name : names) {
      mmstest::PeerInfo info;
      info.friendly = name;
      info.login = name;
      LUM_VREN_HUid huid = peer(info);
      if (!waitForUser(huid))
        return false;
      // The two lists grow together, so one index gives both the id and the name of a peer.
      m_peers.push_back(huid);
      m_names.push_back(name);
    }
    return true;
  }
  // The index must be one that startWithPeers has filled; it is not checked.
  CUserInfo user(size_t index) const {
    CUserInfo u;
    u.m_nUserId = int(m_peers[index]);
    u.m_strName = m_names[index].c_str();
    return u;
  }
  CUserInfoList users(std::initializer_list<size_t> indexes) const {
    CUserInfoList list;
    for (size_t i : indexes)
      list.AddTail(user(i));
    return list;
  }
  CCalendarManager &manager() { return *m_engine->getCalendarManager(); }
  // Null while no calendar is open. Closing and reopening makes another window, so the tests ask
  // again instead of holding the pointer across a close.
  CfrmCalendar *window() { return manager().calendarWindow(); }
  // Opens the calendar as the engine's command does and waits for the own calendar.
  bool openAndStart(const CUserInfoList &list) {
    // The tabs become visible once the own calendar has been read. When that fails they stay
    // hidden and this returns false, so tests of a failing start call the engine's openCalendar
    // directly.
    m_engine->openCalendar(list);
    return window() != nullptr && pumpUntil([&] { return window()->tabs().IsWindowVisible() != 0; });
  }
  Texts rows() { return window() != nullptr ? maintest::listRows(*window()->userList()) : Texts(); }

  // The calendar messages sent to a peer, each with its type taken.
  std::vector<std::pair<int, LUM_CMessage>> sentTo(LUM_VREN_HUid huid) {
    // Messages of other services to the same peer are skipped. One whose type cannot be read is
    // kept under -1, which matches no type the tests look for.
    std::vector<std::pair<int, LUM_CMessage>> found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_PDS)
        continue;
      LUM_CMessage message = messageOf(sent.bytes);
      // A starting value without meaning; it is used only if PDS_readType succeeds and has
      // overwritten it.
      PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
      found.emplace_back(PDS_readType(message, type) == 0 ? int(type) : -1, message);
    }
    return found;
  }
  // Counts over the whole life of the peer, across weeks and reopened windows. A test that waits
  // for a new query therefore notes the count first and waits for more than that.
  int queriesTo(LUM_VREN_HUid huid) {
    int count = 0;
    for (auto &each : sentTo(huid))
      count += each.first == PDS_EMsgType_CAL_QUERY_REQUEST ? 1 : 0;
    return count;
  }
  // The start of the latest query the peer got, once it has `count` of them.
  bool latestQuery(LUM_VREN_HUid huid, int count, LUM_CTime &start, LUM_CTime &end) {
    // Queries go out some time after the action that causes them, so this pumps until enough have
    // arrived and gives up with false.
    if (!pumpUntil([&] { return queriesTo(huid) >= count; }))
      return false;
    // Runs through all queries without stopping, so the last one's times remain in start and end.
    for (auto &each : sentTo(huid))
      if (each.first == PDS_EMsgType_CAL_QUERY_REQUEST)
        PDS_readQueryRequest(each.second, start, end);
    return true;
  }
  // The peer answers the latest query with these busy times.
  void answer(LUM_VREN_HUid huid, const std::vector<NEB_PDS_TAppInfo> &busy, int queries = 1) {
    // The reply names the start of the latest query. `queries` is how many the peer must have got
    // by then: after a change of week the default of 1 would be met by the old week's query, so
    // the caller passes the earlier count plus one.
    LUM_CTime start, end;
    ASSERT_TRUE(latestQuery(huid, queries, start, end));
    m_fake->deliver(huid, LUM_VREN_EServiceIds_PDS, PDS_writeQueryReply(start, LUM_CString("peer@pim"), busy));
  }
  void fail(LUM_VREN_HUid huid, NEB_PDS_ERequestFailedReason reason) {
    m_fake->deliver(huid, LUM_VREN_EServiceIds_PDS, PDS_writeRequestFailed(reason));
  }
  // Asks the service itself, by a request for an empty span of time that is refused without a
  // session. manager().isSessionOpen() gives the manager's view; the tests compare both.
  bool sessionOpen() {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    return SUCCEEDED(m_engine->getGSI()->requestFreeBusyTime(now, now));
  }
  // One string per box, caption and text joined by a bar, so that a single comparison checks the
  // number, order and content of the boxes.
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const maintest::Box &box : boxes())
      out.push_back(box.caption + "|" + box.text);
    return out;
  }
  std::vector<std::string> callsStarting(const std::string &prefix) {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string &line : m_calls)
      if (line.rfind(prefix, 0) == 0)
        out.push_back(line);
    return out;
  }
  // The counter as the user reads it, own calendar included: two peers and nothing but the own
  // calendar answered gives 1/3.
  std::string received() {
    CString text;
    window()->freeBusyView()->GetDlgItemText(CfrmFreeBusyView::ID_RECEIVED, text);
    return std::string(text);
  }

  // Parallel to m_names; see user().
  std::vector<LUM_VREN_HUid> m_peers;
  std::vector<std::string> m_names;
  std::vector<std::string> m_calls;
};

// ---- the manager ----

TEST_F(CalendarWindows, ASecondOpenWhileASessionIsOpenOnlySaysSo) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0})));
  CfrmCalendar *first = window();
  // Drops what opening may have shown, so that the comparison below sees the second open's box
  // alone.
  clearBoxes();
  // Goes to the manager directly because the engine's openCalendar gives no result to check. Carl
  // must not slip into the open session, so the list below still holds Bert alone.
  EXPECT_EQ(nullptr, manager().openCalendar(users({1}), CList<UINT, UINT>(), -1, -1, 500, 425));
  EXPECT_EQ((std::vector<std::string>{"Calendar|A calendar session is already active."}), boxTexts());
  EXPECT_EQ(first, window());
  EXPECT_EQ((Texts{"Bert (Pending)"}), rows());
  EXPECT_TRUE(manager().isSessionOpen());
}

// A start that fails keeps the window with the reason, ends the session and empties the list;
// the next open uses the same window and starts again.
TEST_F(CalendarWindows, AFailedStartKeepsTheWindowForTheNextOpen) {
  useCalendarFile(false);
  ASSERT_TRUE(startWithPeers({"Bert"}));
  m_engine->openCalendar(users({0}));
  CfrmCalendar *kept = window();
  ASSERT_NE(nullptr, kept);
  // The failure comes back from the service later, after openCalendar has returned.
  ASSERT_TRUE(pumpUntil([&] { return kept->statusText() == calendarText(IDS_CAL_NOT_ACCESSIBLE); }));
  // The session has to be gone on both sides; if the service kept it open, the next open could not
  // start cleanly.
  EXPECT_FALSE(manager().isSessionOpen());
  EXPECT_FALSE(sessionOpen());
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(kept->tabs().IsWindowVisible());
  for (int id : {CfrmCalendar::ID_STATUS_OK, CfrmCalendar::ID_STATUS_HELP})
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(kept->GetSafeHwnd(), id)));

  useCalendarFile(true);
  // Null is no failure here: the existing window is used again and the session does open, as the
  // next checks show.
  EXPECT_EQ(nullptr, manager().openCalendar(users({0}), CList<UINT, UINT>(), -1, -1, 500, 425));
  EXPECT_EQ(kept, window());
  EXPECT_TRUE(manager().isSessionOpen());
  EXPECT_EQ((Texts{"Bert (Pending)"}), rows());
}

// Each round opens a fresh calendar, posts three other codes that must leave it open, and then the
// one that closes it.
TEST_F(CalendarWindows, OnlyTheCloseAndCancelCommandsCloseTheWindow) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  for (WPARAM code : {WPARAM(CCalendarManager::COMMAND_CLOSE), WPARAM(CCalendarManager::COMMAND_CANCEL)}) {
    ASSERT_TRUE(openAndStart(users({0})));
    for (WPARAM ignored : {WPARAM(1), WPARAM(2141), WPARAM(2304)}) {
      ::PostMessage(manager().GetSafeHwnd(), manager().commandMessage(), ignored, 0);
      pump();
      EXPECT_NE(nullptr, window()) << ignored;
    }
    // Taken before the close, since window() is null afterwards and the handle is needed to see
    // that the window itself is gone.
    HWND shown = window()->GetSafeHwnd();
    ::PostMessage(manager().GetSafeHwnd(), manager().commandMessage(), code, 0);
    pump();
    EXPECT_EQ(nullptr, window()) << code;
    EXPECT_FALSE(::IsWindow(shown));
    EXPECT_FALSE(manager().isSessionOpen());
    EXPECT_FALSE(sessionOpen());
  }
}

// Closing the window (its close box, or OK of the status panel) asks the manager by a posted
// message; the window is still there when its own handler returns.
TEST_F(CalendarWindows, TheWindowClosesAfterItsHandlerReturned) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  // Kept as a plain handle, because the window object is gone by the time of the last checks.
  HWND shown = window()->GetSafeHwnd();
  ::SendMessage(shown, WM_CLOSE, 0, 0);
  // SendMessage returns when the window's handler does, before any posted message is dispatched.
  // Destroying the window inside its own handler would fail here; the close happens in the pump
  // that follows.
  EXPECT_TRUE(::IsWindow(shown));
  pump();
  EXPECT_FALSE(::IsWindow(shown));
  EXPECT_EQ(nullptr, window());
}

TEST_F(CalendarWindows, WithoutTheCalendarServiceThereIsNoManagerWindow) {
  ASSERT_TRUE(startClean());
  // A separate manager beside the engine's own. It must come to no harm without a window, so the
  // missing handle is all there is to see.
  CCalendarManager manager(CUIScheme::getInstance(), nullptr, m_engine->getGSI(), nullptr);
  EXPECT_EQ(nullptr, manager.GetSafeHwnd());
}

// Failures 4 and 11 are the own calendar's and become error notices; the window never hears.
TEST_F(CalendarWindows, SaveAndDatabaseFailuresAreNoticesNotWindowMessages) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  clearBoxes();
  // Both failures are reported under Bert's id, yet his row stays pending: it is the reason that
  // decides that the window is not told, not the user.
  manager().onRequestFailed(m_peers[0], NEB_PDS_ERequestFailedReason_GETAPP_FAILED);
  manager().onRequestFailed(m_peers[0], NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ((Texts{"Bert (Pending)"}), rows());
  // The notices are drawn by the GUI, so they appear among its printed lines and not among the
  // boxes. The lines are joined because their number and order do not matter here.
  const std::vector<std::string> texts = callsStarting("gui CfrmPagerError");
  const std::string all = ::testing::PrintToString(texts);
  EXPECT_NE(std::string::npos, all.find("Failed to save meeting request.")) << all;
  EXPECT_NE(std::string::npos, all.find("Remote Marvane users are unable to access your calendar.")) << all;
}

// Three replies pass in silence, and then the two that need the user's attention each bring a
// notice. The replies are handed to the manager directly, without a peer's message.
TEST_F(CalendarWindows, OnlyADeclineOrAFailedSaveOfAMeetingIsTold) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  const NEB_PDS_TMeetingRequest meeting =
      caltest::request("Plan", "", at(2026, 1, 12, 9, 0), at(2026, 1, 12, 10, 0));
  // Made by the same function as the notice's text, under the same settings, so this test needs no
  // pinned locale.
  const std::string summary = static_cast<LPCTSTR>(formatAppointmentSummary(meeting));
  for (UINT quiet : {NEB_PDS_EMeetingRequestReply_ACCEPT, NEB_PDS_EMeetingRequestReply_DND,
                     NEB_PDS_EMeetingRequestReply_SAVED})
    manager().onMeetingReply(m_peers[0], quiet, meeting);
  EXPECT_TRUE(callsStarting("gui CfrmPager").empty());
  manager().onMeetingReply(m_peers[0], NEB_PDS_EMeetingRequestReply_DECLINE, meeting);
  std::string all = ::testing::PrintToString(callsStarting("gui CfrmPagerError"));
  EXPECT_NE(std::string::npos, all.find("Bert has declined the following meeting request: ")) << all;
  m_calls.clear();
  manager().onMeetingReply(m_peers[0], NEB_PDS_EMeetingRequestReply_FAILED_TO_SAVE, meeting);
  std::string text;
  // A notice prints several lines; the one that sets the message text is wanted, and the last such
  // line is kept.
  for (const std::string &line : callsStarting("gui CfrmPagerError"))
    if (line.find("setMessageText") != std::string::npos)
      text = line;
  // The printed lines carry a bar where the text has a line break, so the summary is changed
  // alike: "\n^bSubject:^b Plan" becomes "|^bSubject:^b Plan".
  std::string flat = summary;
  for (char &c : flat)
    if (c == '\n')
      c = '|';
  EXPECT_NE(std::string::npos, text.find("An error occurred while attempting to save the following appointment in "
                                         "your calendar: " + flat))
      << text;
}

// ---- the calendar window ----

TEST_F(CalendarWindows, AddingStopsAtTheFirstUserWithoutAName) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  CUserInfoList list = users({0});
  // Carl's entry without its name, followed by a complete one. If nameless users were merely
  // skipped, the second entry would still bring Carl into the list; adding has to stop.
  CUserInfo nameless = user(1);
  nameless.m_strName.Empty();
  list.AddTail(nameless);
  list.AddTail(user(1));
  ASSERT_TRUE(openAndStart(list));
  EXPECT_EQ((Texts{"Bert (Pending)"}), rows());
  EXPECT_EQ(CfrmCalendar::PENDING_COLOUR, window()->userList()->getItemColor(0));
  // Bert and the own calendar.
  EXPECT_EQ(2, window()->totalCount());
}

// Replies come one per peer through the service; one from a peer removed meanwhile still
// counts and still reaches the grid.
TEST_F(CalendarWindows, TheCountersFollowTheReplies) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  // The own calendar answers first and counts as one of three, with Bert and Carl still to come.
  ASSERT_TRUE(pumpUntil([&] { return received() == "Calendars received: 1/3"; })) << received();
  answer(m_peers[0], {NEB_PDS_TAppInfo{at(2026, 1, 12, 9), at(2026, 1, 12, 10), NEB_PDS_EAppointmentStatus_BUSY}});
  ASSERT_TRUE(pumpUntil([&] { return received() == "Calendars received: 2/3"; })) << received();
  EXPECT_EQ((Texts{"Bert", "Carl (Pending)"}), rows());
  EXPECT_EQ(NEB_LC_DEFAULTCOLOR, window()->userList()->getItemColor(0));

  // Carl's reply, held back here until he has been removed from the window.
  CList<CPDSAppInfo, const CPDSAppInfo &> late;
  late.AddTail(CPDSAppInfo{at(2026, 1, 12, 11), at(2026, 1, 12, 12), NEB_PDS_EAppointmentStatus_BUSY});
  maintest::selectRow(*window()->userList(), "Carl (Pending)");
  window()->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmCalendar::ID_REMOVE_USERS, BN_CLICKED), 0);
  // Carl had not answered, so his removal lowers the total and leaves the number received alone:
  // 2/3 becomes 2/2.
  EXPECT_EQ("Calendars received: 2/2", received());
  // The late reply is given to the manager directly. It raises both numbers, from 2/2 to 3/3, so
  // that more calendars are not shown as received than are counted in all.
  manager().onQueryReply(m_peers[1], late);
  EXPECT_TRUE(window()->isAnswered(m_peers[1]));
  EXPECT_EQ("Calendars received: 3/3", received());
  SYSTEMTIME from = at(2026, 1, 12, 11), to = at(2026, 1, 12, 12);
  // With a null pointer for the blocks the grid gives just their number. Bert's block from 9 to 10
  // lies outside the span, so the one found is Carl's.
  EXPECT_EQ(1, window()->freeBusyView()->grid().getFreeBusyInfoInRange(from, to, nullptr, 0));
}

// Removing every peer leaves the own calendar: one in all, and the single-user form.
TEST_F(CalendarWindows, RemovingEveryPeerLeavesTheSingleUserForm) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  CString button;
  window()->appointmentEditor()->GetDlgItemText(CfrmNewAppointment::ID_SAVE, button);
  // With others in the session the button reads Send; alone it reads Save. The change below has to
  // follow the removal at once, without reopening.
  EXPECT_EQ("Send", std::string(button));
  maintest::selectRow(*window()->userList(), "Bert (Pending)");
  // Adds to the selection, so that one click on the button removes both rows.
  maintest::selectRow(*window()->userList(), "Carl (Pending)");
  window()->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmCalendar::ID_REMOVE_USERS, BN_CLICKED), 0);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(1, window()->totalCount());
  EXPECT_FALSE(window()->hasSeveralUsers());
  window()->appointmentEditor()->GetDlgItemText(CfrmNewAppointment::ID_SAVE, button);
  EXPECT_EQ("Save", std::string(button));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window()->GetSafeHwnd(), CfrmCalendar::ID_REMOVE_USERS)));
}

// A user who goes offline leaves quietly: no box, and the service is not told.
TEST_F(CalendarWindows, AnOfflineUpdateRemovesTheUserSilently) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  clearBoxes();
  // The other fields stay zero; the id and the status are what this test sets.
  LUM_MMS_TUserInfo record{};
  record.nId = m_peers[0];
  record.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  // The message is registered by name. It is sent and not posted because the record lives on this
  // stack, and so its effects can be checked on the next line.
  window()->SendMessage(::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), WPARAM(&record), 0);
  EXPECT_EQ((Texts{"Carl (Pending)"}), rows());
  EXPECT_EQ(2, window()->totalCount());
  EXPECT_TRUE(boxes().empty());
  // The service still counts the peer in: the next query reaches it.
  const int before = queriesTo(m_peers[0]);
  // Refresh makes the service ask everyone it still counts in. Bert has left the list, but he gets
  // this query.
  window()->freeBusyView()->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmFreeBusyView::ID_REFRESH, BN_CLICKED), 0);
  EXPECT_TRUE(pumpUntil([&] { return queriesTo(m_peers[0]) > before; }));
}

// For each reason a peer can give, the user sees one box with its own wording, and then the row,
// the count and the blocks of that peer are gone. The window is closed after each round and opened
// anew for the next.
TEST_F(CalendarWindows, APeersFailureIsToldOnceAndDropsThePeer) {
  struct Case {
    NEB_PDS_ERequestFailedReason reason;
    const char *text;
  };
  const Case cases[] = {
      {NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS, "You do not have permission to view the calendar of user Bert "},
      {NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED, "Bert has disabled calendar sharing."},
      {NEB_PDS_ERequestFailedReason_PIM_FAILED, "An error has occurred while attempting to access the calendar of "
                                                "Bert.\nIt may be necessary for this user to open their calendar and "
                                                "log in."},
      {NEB_PDS_ERequestFailedReason_CONTACT_LOOKUP_FAILED,
       "An error occurred when requesting calendar information from Bert."},
  };
  ASSERT_TRUE(startWithPeers({"Bert"}));
  for (const Case &c : cases) {
    ASSERT_TRUE(openAndStart(users({0})));
    // Gives Bert a block before he fails, so that the empty grid further down means that blocks
    // were removed. The count of queries runs on over the rounds, hence the present number, or 1
    // if none has arrived yet.
    answer(m_peers[0], {NEB_PDS_TAppInfo{at(2026, 1, 12, 9), at(2026, 1, 12, 10), NEB_PDS_EAppointmentStatus_BUSY}},
           queriesTo(m_peers[0]) > 0 ? queriesTo(m_peers[0]) : 1);
    // Cleared just before the failure: the wait below ends at the first box, which must be this
    // one's.
    clearBoxes();
    fail(m_peers[0], c.reason);
    ASSERT_TRUE(pumpUntil([&] { return !boxes().empty(); })) << c.text;
    EXPECT_EQ((std::vector<std::string>{std::string("Calendar|") + c.text}), boxTexts());
    EXPECT_TRUE(rows().empty());
    // The own calendar remains.
    EXPECT_EQ(1, window()->totalCount());
    // A span of a hundred years, so that a block left behind is found whatever its date.
    SYSTEMTIME from = at(2000, 1, 1), to = at(2100, 1, 1);
    EXPECT_EQ(0, window()->freeBusyView()->grid().getFreeBusyInfoInRange(from, to, nullptr, 0));
    manager().closeCalendar();
  }
}

// The own calendar failing: the marked-up dialog, whose Help opens the topic.
TEST_F(CalendarWindows, TheOwnCalendarFailingOffersHelp) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  std::vector<std::string> titles;
  // Stands in for the user at the marked-up dialog. It notes the title and the first 26
  // characters, exactly "Your calendar is currently", and answers 1, the Help button, as the topic
  // opened below shows.
  NEB_CDialog::setModalAnswer([&](const NEB_DialogContent &content, INT_PTR &result, int &) {
    titles.push_back(std::string(content.title) + "|" + std::string(content.text.Left(26)));
    result = 1;
    return true;
  });
  clearBoxes();
  // The manager tells the own calendar from a peer's by this id. The same reason from a peer gives
  // a plain box and drops the peer.
  manager().onRequestFailed(CfrmCalendar::OWN_CALENDAR, NEB_PDS_ERequestFailedReason_PIM_FAILED);
  EXPECT_EQ((std::vector<std::string>{"Unable to Access Calendar|Your calendar is currently"}), titles);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(1u, callsStarting("gui showHelpTopic #CalendarNotAccessible").size());
  EXPECT_EQ(2, window()->totalCount()) << "the own calendar stays counted";
}

// Widths are held between 500 and 640 and heights between 425 and 880. The cases lie below both
// limits, inside them and above both, so 300 by 200 becomes 500 by 425 and 900 by 1000 becomes 640
// by 880.
TEST_F(CalendarWindows, TheWindowKeepsWithinItsSizeLimits) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  for (const Case &c : {Case{300, 200, 500, 425}, Case{560, 600, 560, 600}, Case{900, 1000, 640, 880}}) {
    window()->SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
    CRect r;
    window()->GetWindowRect(&r);
    EXPECT_EQ(c.wantWidth, r.Width()) << c.width;
    EXPECT_EQ(c.wantHeight, r.Height()) << c.height;
  }
  MINMAXINFO info{};
  // Windows asks for these limits before the user drags an edge, so they have to agree with the
  // sizes enforced above.
  window()->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(500, info.ptMinTrackSize.x);
  EXPECT_EQ(880, info.ptMaxTrackSize.y);
}

// ---- the free/busy view ----

TEST_F(CalendarWindows, WeeksBackAndForthAskTheServiceEachTime) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  CfrmFreeBusyView &view = *window()->freeBusyView();
  LUM_CTime start, end;
  ASSERT_TRUE(latestQuery(m_peers[0], 1, start, end));
  // The start of the week first shown, to be compared after one step back and one forward.
  const LUM_CTime first = start;
  const int before = queriesTo(m_peers[0]);
  const SYSTEMTIME week = view.viewDate();
  view.SendMessage(WM_COMMAND, MAKEWPARAM(CfrmFreeBusyView::ID_BACK, BN_CLICKED), 0);
  view.SendMessage(WM_COMMAND, MAKEWPARAM(CfrmFreeBusyView::ID_FORWARD, BN_CLICKED), 0);
  // Two more queries, although the week shown at the end had been asked for before: weeks are not
  // kept, since a peer's calendar may have changed meanwhile. The last of them starts where the
  // first did.
  ASSERT_TRUE(latestQuery(m_peers[0], before + 2, start, end));
  EXPECT_EQ(first, start);
  EXPECT_EQ(week.wDay, view.viewDate().wDay);
  // Today is in view already: no query.
  view.SendMessage(WM_COMMAND, MAKEWPARAM(CfrmFreeBusyView::ID_TODAY, BN_CLICKED), 0);
  // Gives a query that should not be there the chance to go out before they are counted.
  pump();
  EXPECT_EQ(before + 2, queriesTo(m_peers[0]));
  // A date picked in another month shows its week and asks for it.
  SYSTEMTIME picked = at(2031, 5, 14);
  view.goToDate(picked);
  ASSERT_TRUE(latestQuery(m_peers[0], before + 3, start, end));
  CString month;
  view.GetDlgItemText(CfrmFreeBusyView::ID_MONTH, month);
  const std::string shown = static_cast<LPCTSTR>(month);
  EXPECT_NE(std::string::npos, shown.find("2031")) << shown;
  // The start of the week holding Wednesday 14 May. The bounds are wide enough to leave open on
  // which weekday the week begins and how far local time is from UTC.
  EXPECT_TRUE(LUM_CTime(at(2031, 5, 7)) < start && start < LUM_CTime(at(2031, 5, 15)));
}

// Refresh marks everybody pending again and asks anew.
TEST_F(CalendarWindows, RefreshMarksEveryUserPending) {
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  // A reply without appointments is still an answer and ends the pending state.
  answer(m_peers[0], {});
  answer(m_peers[1], {});
  ASSERT_TRUE(pumpUntil([&] { return rows() == Texts{"Bert", "Carl"}; }));
  const int before = queriesTo(m_peers[0]);
  window()->freeBusyView()->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmFreeBusyView::ID_REFRESH, BN_CLICKED), 0);
  // Checked without pumping: the users are marked within the button's handler, before new answers
  // can come in. The own calendar is pending again as well, so the counter starts from 0/3.
  EXPECT_EQ((Texts{"Bert (Pending)", "Carl (Pending)"}), rows());
  EXPECT_EQ("Calendars received: 0/3", received());
  EXPECT_TRUE(pumpUntil([&] { return queriesTo(m_peers[0]) > before; }));
}

// The second peer's name is full of markup; the tip has to show it literally, with its carets
// doubled, and keep its own bold type intact.
TEST_F(CalendarWindows, TheHoverTipListsTheBusyBlocksUnderTheMouse) {
  ASSERT_TRUE(startWithPeers({"Bert", "^R^hx^h"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  CfrmFreeBusyView &view = *window()->freeBusyView();
  // The own name is escaped in the same way, because the display name of the test's user is not
  // fixed here.
  const CString me = calendarLiteral(m_engine->getMyDisplayName());
  for (const char *locale : {caltest::kTwelveHourLocale, caltest::kDayFirstLocale}) {
    caltest::PinnedClock clock(locale);
    // Covers the same hour as the tentative block that follows, but is missing from the expected
    // tip: free time is not listed.
    view.addBlock(m_peers[0], at(2026, 1, 12, 9), at(2026, 1, 12, 10), NEB_PDS_EAppointmentStatus_FREE);
    view.addBlock(m_peers[0], at(2026, 1, 12, 9), at(2026, 1, 12, 10), NEB_PDS_EAppointmentStatus_TENTATIVE);
    // 22:30 to 1:00 UTC is 23:30 to 2:00 local time, so this block crosses midnight and the tip
    // has to give both dates.
    view.addBlock(m_peers[1], at(2026, 1, 12, 22, 30), at(2026, 1, 13, 1), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE);
    view.addBlock(CfrmCalendar::OWN_CALENDAR, at(2026, 1, 12, 9, 30), at(2026, 1, 12, 10), NEB_PDS_EAppointmentStatus_BUSY);
    const bool twelve = locale == caltest::kTwelveHourLocale;
    // The span under the mouse is in UTC, like the blocks. A block that overlaps it is listed with
    // its own full time: the own one starts halfway through this hour, and the night's span is a
    // small part of its block.
    const std::string morning = static_cast<LPCTSTR>(view.hoverText(at(2026, 1, 12, 9), at(2026, 1, 12, 10)));
    const std::string night = static_cast<LPCTSTR>(view.hoverText(at(2026, 1, 12, 23), at(2026, 1, 12, 23, 30)));
    EXPECT_EQ(twelve ? "^bBert^b (Tentative)\n^B01/12/2026  10:00 AM - 11:00 AM^B\n\n^b" + std::string(me) +
                           "^b (Busy)\n^B01/12/2026  10:30 AM - 11:00 AM^B"
                     : "^bBert^b (Tentative)\n^B12.01.2026  10:00 - 11:00^B\n\n^b" + std::string(me) +
                           "^b (Busy)\n^B12.01.2026  10:30 - 11:00^B",
              morning);
    EXPECT_EQ(twelve ? "^b^^R^^hx^^h^b (Out of Office)\n^B01/12/2026  11:30 PM - 01/13/2026  2:00 AM^B"
                     : "^b^^R^^hx^^h^b (Out of Office)\n^B12.01.2026  23:30 - 13.01.2026  02:00^B",
              night);
    // No block in the span gives an empty text.
    EXPECT_EQ("", std::string(view.hoverText(at(2026, 1, 14, 9), at(2026, 1, 14, 10))));
    // The next locale adds the same blocks again; without this they would be listed twice.
    view.grid().removeAll();
  }
}

// The week grid as a user works it with the mouse: a click focuses and selects the cell under
// it, a click on a peer's meeting shows the tip with its owner and time, and the wheel over the
// grid scrolls it while the focus is in the user list.
TEST_F(CalendarWindows, TheGridTakesClicksAndTheWheelWhereTheMouseIs) {
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  // The mouse is injected at screen positions, so the window needs a known place and must be
  // visible.
  window()->MoveWindow(40, 40, 640, 520);
  window()->ShowWindow(SW_SHOW);
  LUM_CTime start, end;
  // Waits for the opening week's query, so that the change of week below brings the second one,
  // which the answer at the end counts on.
  ASSERT_TRUE(latestQuery(m_peers[0], 1, start, end));
  CfrmFreeBusyView &view = *window()->freeBusyView();
  view.goToDate(at(2031, 1, 15));
  NEB_CFreeBusyCtrl &grid = view.grid();
  // The middle of a cell, in screen coordinates. The row is minute * cellsPerHour / 60, multiplied
  // first because these are whole numbers: with two cells an hour, 10:30 gives 630 * 2 / 60 = 21,
  // while 2 / 60 first would give 0. The scroll position is read at the call, so a point has to be
  // worked out anew after scrolling.
  auto cellPoint = [&](int day, int minute) {
    POINT p{grid.gridRect().left + grid.columnLefts()[size_t(day)] + grid.columnWidth() / 2,
            grid.gridRect().top + minute * grid.cellsPerHour() / 60 * grid.rowHeight() + grid.rowHeight() / 2 -
                grid.scrollY()};
    grid.ClientToScreen(&p);
    return p;
  };
  // Moves the mouse there before pressing, as a user does, and handles what the click has posted
  // before returning.
  auto click = [&](POINT p) {
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(WM_LBUTTONDOWN, p);
    win32ui::injectMouse(WM_LBUTTONUP, p);
    pump();
  };
  // The Calendar tab, clicked.
  RECT tab{};
  // The rectangle comes in the tab control's own coordinates, so its middle is converted to the
  // screen before the click.
  window()->tabs().SendMessage(TCM_GETITEMRECT, CfrmCalendar::TAB_CALENDAR, reinterpret_cast<LPARAM>(&tab));
  POINT onTab{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
  window()->tabs().ClientToScreen(&onTab);
  click(onTab);
  ASSERT_EQ(CfrmCalendar::TAB_CALENDAR, window()->tabs().GetCurSel());
  const int perDay = grid.cellsPerHour() * 24;
  // Tuesday 2:00 pm, clicked while another window is active.
  const int tuesdayTwo = 2 * perDay + 14 * grid.cellsPerHour();
  // The calendar spans 40 to 680 across, so at 700 the main window can be active without covering
  // the grid.
  m_window->SetWindowPos(nullptr, 700, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_window->ShowWindow(SW_SHOW);
  ::SetActiveWindow(m_window->GetSafeHwnd());
  pump();
  click(cellPoint(2, 14 * 60));
  // One click does three things: it activates the calendar window, moves the focus cell and
  // selects that cell.
  EXPECT_EQ(window()->GetSafeHwnd(), ::GetActiveWindow());
  EXPECT_EQ(tuesdayTwo, grid.focusCell());
  int first = -1, last = -1;
  grid.selectionCells(&first, &last);
  // The range includes its last cell, so equal ends mean a single cell.
  EXPECT_EQ(tuesdayTwo, first);
  EXPECT_EQ(tuesdayTwo, last);
  // The focus in the user list; the wheel over the grid moves the grid, not the list.
  window()->userList()->SetFocus();
  pump();
  const int top = grid.scrollY();
  // One notch of the wheel towards the user, which moves the grid down by three rows.
  win32ui::injectWheel(-120, cellPoint(2, 14 * 60));
  pump();
  EXPECT_EQ(top + 3 * grid.rowHeight(), grid.scrollY());
  EXPECT_EQ(window()->userList()->GetSafeHwnd(), ::GetFocus());
  // A peer's meeting on Wednesday 10:00-11:00 Central European time (9:00 UTC): its tip.
  view.addBlock(m_peers[0], at(2031, 1, 15, 9), at(2031, 1, 15, 10), NEB_PDS_EAppointmentStatus_BUSY);
  pump();
  // 10:30 lies in the second half of the meeting, in Wednesday's column. The point is computed
  // after the wheel has scrolled the grid; an earlier one would hit another row.
  click(cellPoint(3, 10 * 60 + 30));
  EXPECT_TRUE(pumpUntil([&] { return view.hoverTip().isShown() && view.hoverTip().IsWindowVisible(); }));
  EXPECT_EQ(tuesdayTwo, grid.focusCell()) << "a click on a meeting leaves the selection";
  // Bert's reply holds a meeting at 3:00, above the rows shown: the grid scrolls up to it.
  answer(m_peers[0], {NEB_PDS_TAppInfo{at(2031, 1, 14, 2), at(2031, 1, 14, 3), NEB_PDS_EAppointmentStatus_TENTATIVE}},
         2);
  // The meeting is at 2:00 UTC, which is 3:00 local time and so 180 minutes from the top of the
  // day.
  EXPECT_TRUE(pumpUntil([&] { return grid.topMinute() == 3 * 60; })) << grid.topMinute();
}

// ---- pictures ----

// The status panel while the own calendar opens, and when it cannot be read.
TEST_F(CalendarWindows, GoldensOfTheConnectingAndNotAccessiblePanels) {
  // The dates and times in a picture depend on locale and time zone, so both are pinned before the
  // windows are made.
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  useCalendarFile(false);
  ASSERT_TRUE(startWithPeers({"Bert"}));
  {
    // A window whose session has not answered yet: the panel the user sees first.
    CfrmCalendar connecting(nullptr, CUIScheme::getInstance(), m_engine, m_engine->getGSI());
    // Created without the manager, so no session is started and the panel stays at its first text
    // for as long as the picture takes.
    ASSERT_TRUE(connecting.create());
    connecting.MoveWindow(40, 40, 640, 520);
    connecting.ShowWindow(SW_SHOW);
    pump();
    EXPECT_EQ(calendarText(IDS_CAL_INITIALISING), connecting.statusText());
    maintest::expectClientGolden(connecting, "calendar_connecting");
    connecting.DestroyWindow();
  }
  m_engine->openCalendar(users({0}));
  ASSERT_NE(nullptr, window());
  // The text changes when the service reports the failure; a picture taken earlier would still
  // show the first panel.
  ASSERT_TRUE(pumpUntil([&] { return window()->statusText() == calendarText(IDS_CAL_NOT_ACCESSIBLE); }));
  window()->MoveWindow(40, 40, 640, 520);
  window()->ShowWindow(SW_SHOW);
  pump();
  maintest::expectClientGolden(*window(), "calendar_not_accessible");
}

// A week with the blocks of three users (the own calendar's from its file, the peers' from their
// answers) on the free-slots tab and on the calendar tab.
TEST_F(CalendarWindows, GoldensOfAWeekOfThreeUsersInBothModes) {
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  // The own appointment: Tuesday 9:00-10:30 Central European time.
  std::ofstream(calendarPath(), std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
      << "BEGIN:VEVENT\r\nUID:own-1\r\nSUMMARY:Review\r\nDTSTART:20310114T080000Z\r\n"
      << "DTEND:20310114T093000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // The calendar file above is written before the engine starts, and its path was already set in
  // SetUp.
  ASSERT_TRUE(startWithPeers({"Bert", "Carl"}));
  ASSERT_TRUE(openAndStart(users({0, 1})));
  window()->MoveWindow(40, 40, 640, 520);
  window()->ShowWindow(SW_SHOW);
  // The first week's queries are out and the own calendar has answered it before the week moves,
  // so that only the shown week's answers are still to come.
  ASSERT_TRUE(pumpUntil([&] {
    return queriesTo(m_peers[0]) >= 1 && queriesTo(m_peers[1]) >= 1 && window()->isAnswered(CfrmCalendar::OWN_CALENDAR);
  }));
  // Noted before the week changes. One more than this is the query for the week of 15 January
  // 2031; an answer to an older one would bring blocks for a week no longer shown.
  const int bertAsked = queriesTo(m_peers[0]), carlAsked = queriesTo(m_peers[1]);
  window()->freeBusyView()->goToDate(at(2031, 1, 15));
  // The blocks are in UTC, so in the pictures they stand one hour later.
  auto block = [](const SYSTEMTIME &start, const SYSTEMTIME &end, NEB_PDS_EAppointmentStatus status) {
    return NEB_PDS_TAppInfo{start, end, status};
  };
  answer(m_peers[0], {block(at(2031, 1, 13, 9), at(2031, 1, 13, 11), NEB_PDS_EAppointmentStatus_BUSY),
                      block(at(2031, 1, 15, 13), at(2031, 1, 15, 14), NEB_PDS_EAppointmentStatus_TENTATIVE)},
         bertAsked + 1);
  // Carl's early meeting, Friday 4:00-5:00: the grid opens with it on top, not at 8:00.
  answer(m_peers[1], {block(at(2031, 1, 13, 12), at(2031, 1, 13, 13), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE),
                      block(at(2031, 1, 16, 8), at(2031, 1, 16, 16), NEB_PDS_EAppointmentStatus_BUSY),
                      block(at(2031, 1, 17, 3), at(2031, 1, 17, 4), NEB_PDS_EAppointmentStatus_BUSY)},
         carlAsked + 1);
  // The own calendar has to answer the new week too; a picture taken before that would lack its
  // appointment.
  ASSERT_TRUE(pumpUntil([&] { return received() == "Calendars received: 3/3"; }));
  ASSERT_EQ((Texts{"Bert", "Carl"}), rows());
  // The focus stays in the user list: the slot length's fields are drawn as they are without it.
  window()->selectTab(CfrmCalendar::TAB_FREE_SLOTS);
  window()->userList()->SetFocus();
  pump();
  maintest::expectClientGolden(*window(), "calendar_week_free_slots");
  window()->selectTab(CfrmCalendar::TAB_CALENDAR);
  window()->userList()->SetFocus();
  pump();
  // Carl's Friday meeting starts at 3:00 UTC, 4:00 local time. The earliest block of the week sets
  // the first row shown.
  EXPECT_EQ(4 * 60, window()->freeBusyView()->grid().topMinute());
  maintest::expectClientGolden(*window(), "calendar_week_grid");
}

// ---- the appointment editor ----

class AppointmentEditor : public CalendarWindows {
protected:
  CfrmNewAppointment &editor() { return *window()->appointmentEditor(); }
  // Reads the text of whatever control has this id; the tests use it for the subject and the note.
  std::string pickerText(int id) {
    CString text;
    editor().GetDlgItemText(id, text);
    return std::string(text);
  }
  // Reads the times through the editor's own function and not from the text on the screen, so the
  // locale's way of writing them plays no part.
  std::pair<SYSTEMTIME, SYSTEMTIME> shown() {
    std::pair<SYSTEMTIME, SYSTEMTIME> times;
    editor().readControls(times.first, times.second);
    return times;
  }
  // SYSTEMTIME has no comparison of its own; a fixed text can be compared and reads well in a
  // failure.
  static std::string stamp(const SYSTEMTIME &t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
  }
  // Sets the picker and then sends the notification that a user's change would bring, since it is
  // this that makes the editor adjust the other time. The notification carries a bare header, so
  // the editor has to read the new time from the control.
  void changeTime(int id, const SYSTEMTIME &time) {
    editor().SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    NMHDR header{::GetDlgItem(editor().GetSafeHwnd(), id), UINT_PTR(id), DTN_DATETIMECHANGE};
    editor().SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header));
  }
  // Sent, so the editor has finished and its boxes are recorded on return. What goes to the peers
  // may still be on its way, so tests that expect it pump afterwards.
  void press() { editor().SendMessage(WM_COMMAND, MAKEWPARAM(CfrmNewAppointment::ID_SAVE, BN_CLICKED), 0); }
  void type(int id, const char *text) { editor().SetDlgItemText(id, text); }
  // The meeting requests the peer got.
  std::vector<PDS_TMeetingRequestData> meetingsTo(LUM_VREN_HUid huid) {
    // Requests that cannot be decoded are left out, so a malformed one shows up as a missing
    // meeting.
    std::vector<PDS_TMeetingRequestData> found;
    for (auto &each : sentTo(huid)) {
      PDS_TMeetingRequestData data;
      if (each.first == PDS_EMsgType_CAL_MEETING_REQUEST && PDS_readMeetingRequest(each.second, data) == 0)
        found.push_back(data);
    }
    return found;
  }
};

TEST_F(AppointmentEditor, TheDefaultTimesStartAtTheNextHalfHour) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  struct Case {
    SYSTEMTIME now;
    const char *start, *end;
  };
  // A time already on the half hour moves on to the next one, 10:30 to 11:00. The seconds are
  // kept, so 10:00:20 gives 10:30:20. From 23:45 the start falls on the next day, and the end is
  // an hour after the start.
  for (const Case &c : {Case{at(2026, 1, 12, 10, 0, 20), "2026-01-12 10:30:20", "2026-01-12 11:30:20"},
                        Case{at(2026, 1, 12, 10, 30), "2026-01-12 11:00:00", "2026-01-12 12:00:00"},
                        Case{at(2026, 1, 12, 23, 45), "2026-01-13 00:00:00", "2026-01-13 01:00:00"}}) {
    editor().setDefaultTimes(c.now);
    EXPECT_EQ(c.start, stamp(shown().first));
    EXPECT_EQ(c.end, stamp(shown().second));
  }
}

// After a new end time the editor compares it with the start. From 14:00 to 15:00, an end at 9:00
// would lie before the start, so it goes to 9:00 the next day and the start stays.
TEST_F(AppointmentEditor, AnEarlierEndMovesToTheNextDayOrPullsTheStart) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  editor().setTimes(at(2026, 1, 12, 14), at(2026, 1, 12, 15));
  changeTime(CfrmNewAppointment::ID_END_TIME, at(2026, 1, 12, 9));
  EXPECT_EQ("2026-01-12 14:00:00", stamp(shown().first));
  EXPECT_EQ("2026-01-13 09:00:00", stamp(shown().second));
  // Here the end is two days after the start, so 9:00 on that day is still later and both dates
  // stay as they are.
  editor().setTimes(at(2026, 1, 12, 14), at(2026, 1, 14, 15));
  changeTime(CfrmNewAppointment::ID_END_TIME, at(2026, 1, 14, 9));
  EXPECT_EQ("2026-01-14 09:00:00", stamp(shown().second));
  EXPECT_EQ("2026-01-12 14:00:00", stamp(shown().first));
  // A start moved keeps the length.
  editor().setTimes(at(2026, 1, 12, 14), at(2026, 1, 12, 15, 30));
  // The length is 90 minutes, so a start at 16:00 puts the end at 17:30.
  changeTime(CfrmNewAppointment::ID_START_TIME, at(2026, 1, 12, 16));
  EXPECT_EQ("2026-01-12 17:30:00", stamp(shown().second));
}

// Needs no engine or window, as both functions are static. leadTimeOf turns a row of the reminder
// list into minutes: row 15 is 660, eleven hours, row 16 is 720, and then the steps widen to one
// day and two days.
TEST_F(AppointmentEditor, ListsAndPicturesFollowTheTable) {
  EXPECT_EQ(720, CfrmNewAppointment::leadTimeOf(16));
  const std::pair<int, long> leads[] = {{0, 0}, {3, 15}, {4, 30}, {5, 60}, {6, 120}, {15, 660}, {17, 1440}, {18, 2880}};
  for (const auto &lead : leads)
    EXPECT_EQ(lead.second, CfrmNewAppointment::leadTimeOf(lead.first)) << lead.first;
  {
    // The inner block ends this clock before the next one is pinned.
    caltest::PinnedClock clock(caltest::kDayFirstLocale);
    EXPECT_EQ("H:mm", std::string(CfrmNewAppointment::timePicture()));
  }
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  EXPECT_EQ("h:mm tt", std::string(CfrmNewAppointment::timePicture()));
}

// Monday to Monday all day goes as Monday 00:00 to Tuesday 00:00 local time, in UTC.
TEST_F(AppointmentEditor, AnAllDayMeetingGoesAsWholeLocalDaysInUtc) {
  caltest::PinnedClock clock(caltest::kDayFirstLocale);
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  // For an all-day meeting the dates count; 10:00 and 11:00 must not appear in what is sent.
  SYSTEMTIME monday = at(2031, 1, 13, 10), later = at(2031, 1, 13, 11);
  editor().setTimes(monday, later);
  type(CfrmNewAppointment::ID_SUBJECT, "Offsite");
  ::CheckDlgButton(editor().GetSafeHwnd(), CfrmNewAppointment::ID_ALL_DAY, BST_CHECKED);
  clearBoxes();
  // The box was ticked without a click message, so the editor has to read its state when the
  // meeting is sent.
  press();
  ASSERT_TRUE(pumpUntil([&] { return !meetingsTo(m_peers[0]).empty(); }));
  const std::vector<PDS_TMeetingRequestData> meetings = meetingsTo(m_peers[0]);
  // Refers into the list, which is therefore kept in a variable of its own.
  const NEB_PDS_TMeetingRequest &sent = meetings.front().record;
  // Local midnight of Monday the 13th is 23:00 UTC on Sunday. The end is the midnight after the
  // last day, so a single day spans a full 24 hours.
  EXPECT_EQ("2031-01-12 23:00:00", stamp(sent.stStarts));
  EXPECT_EQ("2031-01-13 23:00:00", stamp(sent.stEnds));
  EXPECT_EQ(NEB_PDS_EAppointmentType_ALLDAY, sent.eAppType);
  EXPECT_EQ((std::vector<std::string>{std::string(calendarAppName()) + "|The new appointment has been sent to all recipients and will appear "
                                      "shortly in your calendars, except for Do Not Disturb users.\n(Note that "
                                      "future changes to this appointment in your calendar will not be sent to the "
                                      "other recipients.)"}),
            boxTexts());
}

// The meeting lies in the past and so does its reminder, which brings up the question. Answering
// No has to stop the whole save before anything is sent and leave every field for the user to
// correct.
TEST_F(AppointmentEditor, APassedReminderAnsweredNoSendsNothing) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  editor().setTimes(at(2020, 1, 13, 10), at(2020, 1, 13, 11));
  type(CfrmNewAppointment::ID_SUBJECT, "Old");
  type(CfrmNewAppointment::ID_NOTE, "kept");
  // Set before the click, since the box is asked and answered inside it.
  m_yesNoAnswer = IDNO;
  clearBoxes();
  press();
  EXPECT_EQ((std::vector<std::string>{std::string(calendarAppName()) + "|The reminder for \"Old\" cannot be set because its time has passed. "
                                      "Is this OK?"}),
            boxTexts());
  // Lets a request that should not exist reach the peer before the list is checked.
  pump();
  EXPECT_TRUE(meetingsTo(m_peers[0]).empty());
  EXPECT_EQ("Old", pickerText(CfrmNewAppointment::ID_SUBJECT));
  EXPECT_EQ("kept", pickerText(CfrmNewAppointment::ID_NOTE));
  EXPECT_EQ("2020-01-13 10:00:00", stamp(shown().first));
  // No does not switch the reminder off either; that is left to the user.
  EXPECT_TRUE(::IsDlgButtonChecked(editor().GetSafeHwnd(), CfrmNewAppointment::ID_REMINDER));
}

// A send the service refuses keeps the form and draws nothing.
TEST_F(AppointmentEditor, AFailedSendKeepsTheForm) {
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  manager().closeCalendar();
  ASSERT_FALSE(sessionOpen());
  ASSERT_TRUE(openAndStart(users({0})));
  m_engine->getGSI()->closeCalendarSession(); // the service refuses what comes now
  editor().setTimes(at(2031, 1, 13, 10), at(2031, 1, 13, 11));
  type(CfrmNewAppointment::ID_SUBJECT, "Kept");
  clearBoxes();
  // The window still stands with its editor, though the service has no session, so the refusal
  // comes back from the send itself.
  press();
  EXPECT_EQ((std::vector<std::string>{std::string(calendarAppName()) + "|An error occurred attempting to create the new appointment."}),
            boxTexts());
  EXPECT_EQ("Kept", pickerText(CfrmNewAppointment::ID_SUBJECT));
  EXPECT_EQ("2031-01-13 10:00:00", stamp(shown().first));
  SYSTEMTIME from = at(2000, 1, 1), to = at(2100, 1, 1);
  // The block is drawn after a successful send. One drawn before it would show a meeting that
  // nobody has.
  EXPECT_EQ(0, window()->freeBusyView()->grid().getFreeBusyInfoInRange(from, to, nullptr, 0));
}

// Alone in the session the meeting lands in the own calendar; the form is reset and the own
// row gets the block. Long peer-sized texts are cut on whole characters inside their fields.
TEST_F(AppointmentEditor, ASaveAloneGoesToTheOwnCalendar) {
  // With no peers the total is one and the editor takes its single-user form.
  ASSERT_TRUE(startWithPeers({}));
  ASSERT_TRUE(openAndStart(CUserInfoList()));
  editor().setTimes(at(2031, 1, 13, 10), at(2031, 1, 13, 11));
  // 255 characters of four bytes each: 1020 bytes in UTF-8, or 510 UTF-16 units. A cut in the
  // middle of one would leave half a character.
  std::string wide;
  for (int i = 0; i < 255; ++i)
    wide += "\xF0\x9F\x93\x85"; // a character outside the basic plane: two units each
  type(CfrmNewAppointment::ID_SUBJECT, wide.c_str());
  clearBoxes();
  press();
  EXPECT_EQ((std::vector<std::string>{
                std::string(calendarAppName()) + "|The new appointment has been sent to your calendar and will appear there shortly."}),
            boxTexts());
  EXPECT_EQ("", pickerText(CfrmNewAppointment::ID_SUBJECT));
  // The emptied subject disables the button again, so a second press cannot save the same meeting
  // twice.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(editor().GetSafeHwnd(), CfrmNewAppointment::ID_SAVE)));
  SYSTEMTIME from = at(2031, 1, 13, 0), to = at(2031, 1, 14, 0);
  FB_FREEBUSYINFO *blocks = nullptr;
  // Given a pointer, the grid hands back an array that the caller frees with delete[]. The span is
  // the whole day, as this test pins no time zone.
  ASSERT_EQ(1, window()->freeBusyView()->grid().getFreeBusyInfoInRange(from, to, &blocks, 0));
  // The key tells whose row a block belongs to.
  EXPECT_EQ(int(CfrmCalendar::OWN_CALENDAR), blocks[0].key);
  EXPECT_EQ(NEB_PDS_EAppointmentStatus_BUSY, blocks[0].state);
  delete[] blocks;
  // The own calendar file holds the meeting.
  EXPECT_TRUE(pumpUntil([&] {
    // Opened afresh at each try, because the service writes the file some time after the save. The
    // presence of a summary is enough here; its text is not compared.
    std::ifstream in(calendarPath(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("SUMMARY:") != std::string::npos;
  }));
}

// The editor tab with a meeting typed in.
TEST_F(AppointmentEditor, GoldenOfTheEditor) {
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  ASSERT_TRUE(startWithPeers({"Bert"}));
  ASSERT_TRUE(openAndStart(users({0})));
  window()->MoveWindow(40, 40, 640, 520);
  window()->ShowWindow(SW_SHOW);
  window()->selectTab(CfrmCalendar::TAB_NEW_APPOINTMENT);
  editor().setTimes(at(2031, 1, 13, 10), at(2031, 1, 13, 11, 30));
  type(CfrmNewAppointment::ID_SUBJECT, "Planning");
  // The ampersand must appear as typed and not turn into an underlined access key.
  type(CfrmNewAppointment::ID_LOCATION, "Room 4 & the hall");
  type(CfrmNewAppointment::ID_NOTE, "Bring the figures.");
  // Lets the tab and the new texts be painted before the picture is compared.
  pump();
  maintest::expectClientGolden(*window(), "calendar_new_appointment");
}

} // namespace
