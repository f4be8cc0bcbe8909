// The new appointment page over the real calendar service and the PIM adapter's store (one
// iCalendar file in the device home), with a peer played by the fake middleware: what reaches
// the store and what the service sends the peer (times in UTC), for all-day appointments also
// on the days the clock changes; a failed send that keeps the page's times, so that a retry
// sends the same day; the question for a past start with a reminder; subject and location cut
// between characters. The zone is pinned to central European time with its daylight rules.
#include "AppointmentTest.h"
#include "HandheldFixture.h"

#include "CCEUIContext.h"
#include "NEB_CMessageBox.h"
#include "PDS_Messages.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cetest::at;
using cetest::ClockedAppointmentDlg;
using cetest::EnvScope;
using cetest::shown;
using guitest::u8;
using Lines = std::vector<std::string>;

const char *const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the store's event with this subject (unfolded), or none.
Lines eventLines(const std::string &calendar, const std::string &subject) {
  std::string unfolded;
  for (size_t i = 0; i < calendar.size(); ++i) {
    if (calendar.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    unfolded += calendar[i];
  }
  std::istringstream in(unfolded);
  Lines event, found;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "BEGIN:VEVENT") event.clear();
    event.push_back(line);
    if (line == "END:VEVENT")
      for (const std::string &kept : event)
        if (kept == "SUMMARY:" + subject) found = event;
  }
  return found;
}

std::string property(const Lines &event, const std::string &name) {
  for (const std::string &line : event)
    if (line.rfind(name + ";", 0) == 0 || line.rfind(name + ":", 0) == 0) return line;
  return "";
}

class AppointmentPeers : public cetest::HandheldFixture {
protected:
  void SetUp() override {
    HandheldFixture::SetUp();
    m_calendar = home.path() / "calendar.ics";
    std::ofstream(m_calendar, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, TEXT("PIM"), TEXT(""))
        .setPreference(TEXT("CalendarFile"), LUM_CString(CString(win32::toUtf16(m_calendar.string()))));
    m_pim = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, m_pim) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_pim, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
    ASSERT_NE(nullptr, startFrame());
    ASSERT_NE(nullptr, pds());
  }
  void TearDown() override {
    if (m_page && m_page->m_hWnd) m_page->DestroyWindow();
    m_page.reset();
    m_pane.reset();
    if (m_frame && pds()) pds()->closeCalendarSession();
    HandheldFixture::TearDown();
    CCEUIContext::instance().releaseResources();
    if (m_pim) dlclose(m_pim);
  }
  NEB_PDS_IService *pds() const { return m_frame->m_pPDS; }

  // The page in a stand-in of the calendar pane, handed the calendar service as the pane hands
  // it on, with `entries` calendars in the query.
  ClockedAppointmentDlg &openPage(int entries, const SYSTEMTIME &now = at(2027, 3, 1, 8, 0)) {
    m_pane = std::make_unique<cetest::AppointmentPane>();
    m_pane->open();
    m_page = std::make_unique<ClockedAppointmentDlg>();
    m_page->now = now;
    EXPECT_TRUE(m_page->create(m_pane.get(), 1002));
    m_page->MoveWindow(0, 20, 240, 184);
    m_page->ShowWindow(SW_SHOW);
    m_page->SendMessage(WM_COMPTR_NOTIFY, 7, LPARAM(pds()));
    m_page->setEntryCount(entries);
    uihost::pump();
    return *m_page;
  }
  // The session the pane opens, with these peers.
  void startSession(std::vector<unsigned int> peers) {
    ASSERT_EQ(S_OK, pds()->startNewCalendarSession(short(peers.size()), peers.empty() ? nullptr : peers.data()));
  }
  void fill(const std::string &subject, const SYSTEMTIME &start, const SYSTEMTIME &end, bool allDay,
            bool reminder = false) {
    m_page->subjectBox().SetWindowText(CString(win32::toUtf16(subject)));
    m_page->setTimes(start, end);
    if (allDay != (m_page->allDayBox().GetCheck() == BST_CHECKED)) press(m_page->allDayBox());
    if (reminder != (m_page->reminderBox().GetCheck() == BST_CHECKED)) press(m_page->reminderBox());
  }
  void press(CWnd &button) {
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  // Save or Send pressed, the boxes it shows answered in turn and kept as "caption: text".
  Lines send(std::vector<int> answers) {
    Lines boxes;
    std::vector<std::function<void(HWND)>> steps;
    for (int button : answers)
      steps.push_back([&boxes, button](HWND box) {
        auto *shownBox = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
        ASSERT_NE(nullptr, shownBox);
        boxes.push_back(u8(shownBox->shownCaption()) + ": " + u8(shownBox->text()));
        guitest::pressButton(box, button);
      });
    guitest::ModalScript script(std::move(steps));
    press(m_page->sendButton());
    EXPECT_TRUE(script.finished()) << "fewer boxes came than the test answers";
    return boxes;
  }
  // The store's event of that subject, once the service's queue has written it.
  Lines stored(const std::string &subject) {
    Lines event;
    pumpUntil([&] { return !(event = eventLines(fileText(m_calendar), subject)).empty(); });
    return event;
  }
  // The meeting requests the service sent the peer, read back as the peer reads them.
  std::vector<PDS_TMeetingRequestData> requestsTo(LUM_VREN_HUid huid) {
    std::vector<PDS_TMeetingRequestData> found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_PDS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      PDS_EMsgType type{};
      PDS_TMeetingRequestData request;
      if (PDS_readType(message, type) == 0 && type == PDS_EMsgType_CAL_MEETING_REQUEST &&
          PDS_readMeetingRequest(message, request) == 0)
        found.push_back(request);
    }
    return found;
  }

  fs::path m_calendar;
  void *m_pim = nullptr;
  std::unique_ptr<cetest::AppointmentPane> m_pane;
  std::unique_ptr<ClockedAppointmentDlg> m_page;
};

const char *const kSaved = "New Appointment Status: The new appointment has been sent to your calendar and will appear "
                           "there shortly.";
const char *const kFailed = "New Appointment Status: An error occurred attempting to create the new appointment.";

// All day on a date goes from its local midnight to the next one, each converted with the bias
// of its own date: an ordinary day, the day daylight time begins (23 hours) and the day it ends
// (25 hours). The peer gets those UTC times, the store the two dates, the pane the same UTC times
// with the status shown.
TEST_F(AppointmentPeers, AllDayIsSentFromMidnightToMidnightInUtc) {
  EnvScope zone("TZ", kCentralEurope), pinned("LC_ALL", "en_US.UTF-8");
  const LUM_VREN_HUid bert = peer(mmstest::PeerInfo{});
  startSession({bert});
  ClockedAppointmentDlg &page = openPage(2);
  page.showTimeAsList().SetCurSel(2);
  const struct {
    const char *subject;
    SYSTEMTIME day;
    const char *utc, *dates;
  } cases[] = {
      {"Offsite", at(2027, 3, 5, 11, 0), "2027-03-04 23:00 - 2027-03-05 23:00", "20270305 20270306"},
      {"Spring forward", at(2027, 3, 28, 14, 0), "2027-03-27 23:00 - 2027-03-28 22:00", "20270328 20270329"},
      {"Fall back", at(2027, 10, 31, 9, 30), "2027-10-30 22:00 - 2027-10-31 23:00", "20271031 20271101"},
  };
  for (const auto &c : cases) {
    m_fake->clearSent();
    SYSTEMTIME end = c.day;
    addToSystemTime(&end, 0, 2, 0, 0);
    fill(c.subject, c.day, end, true);
    const Lines boxes = send({IDOK});
    ASSERT_EQ(1u, boxes.size()) << c.subject;
    EXPECT_NE(std::string::npos, boxes[0].find("has been sent to all recipients")) << boxes[0];

    const std::vector<PDS_TMeetingRequestData> requests = requestsTo(bert);
    ASSERT_EQ(1u, requests.size()) << c.subject;
    const NEB_PDS_TMeetingRequest &request = requests[0].record;
    EXPECT_EQ(c.utc, shown(request.stStarts) + " - " + shown(request.stEnds)) << c.subject;
    EXPECT_EQ(NEB_PDS_EAppointmentType_ALLDAY, request.eAppType);
    EXPECT_EQ(c.subject, win32::toUtf8(request.wszSubject));

    const Lines event = stored(c.subject);
    ASSERT_FALSE(event.empty()) << c.subject << " did not reach the store";
    const std::string dates = c.dates;
    EXPECT_EQ("DTSTART;VALUE=DATE:" + dates.substr(0, 8), property(event, "DTSTART")) << c.subject;
    EXPECT_EQ("DTEND;VALUE=DATE:" + dates.substr(9), property(event, "DTEND")) << c.subject;

    EXPECT_EQ(Lines{"WM_CAL_APPTREQUESTSENT " + std::string(c.utc) + " 3"}, m_pane->posted()) << c.subject;
  }
}

// A timed appointment reaches the store at its local wall times and the peer in UTC, across the
// night daylight time begins.
TEST_F(AppointmentPeers, ATimedAppointmentIsSentInUtc) {
  EnvScope zone("TZ", kCentralEurope), pinned("LC_ALL", "de_DE.UTF-8");
  const LUM_VREN_HUid bert = peer(mmstest::PeerInfo{});
  startSession({bert});
  ClockedAppointmentDlg &page = openPage(2);
  fill("Night shift", at(2027, 3, 27, 22, 0), at(2027, 3, 28, 6, 0), false);
  EXPECT_EQ(1u, send({IDOK}).size());
  const std::vector<PDS_TMeetingRequestData> requests = requestsTo(bert);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("2027-03-27 21:00 - 2027-03-28 04:00",
            shown(requests[0].record.stStarts) + " - " + shown(requests[0].record.stEnds));
  EXPECT_EQ(NEB_PDS_EAppointmentType_NORMAL, requests[0].record.eAppType);
  const Lines event = stored("Night shift");
  EXPECT_NE(std::string::npos, property(event, "DTSTART").find(":20270327T220000")) << property(event, "DTSTART");
  EXPECT_NE(std::string::npos, property(event, "DTEND").find(":20270328T060000")) << property(event, "DTEND");
  EXPECT_EQ("2027-03-27 22:00 - 2027-03-28 06:00", shown(page.startTime()) + " - " + shown(page.endTime()))
      << "the page keeps its local times";
}

// The service refuses (no calendar session is open): the error box, and the page keeps every
// field, its times too. The retry after the session opened saves the same day: the failed try
// did not move the all-day end on.
TEST_F(AppointmentPeers, AFailedSendKeepsTheTimesAndTheRetrySavesTheSameDay) {
  EnvScope zone("TZ", kCentralEurope), pinned("LC_ALL", "en_US.UTF-8");
  ClockedAppointmentDlg &page = openPage(1);
  fill("Offsite", at(2027, 3, 5, 11, 0), at(2027, 3, 5, 12, 30), true);
  page.locationEdit().SetWindowText(TEXT("Hall 2"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Lines{kFailed}, send({IDOK})) << attempt;
    EXPECT_EQ("2027-03-05 11:00 - 2027-03-05 12:30", shown(page.startTime()) + " - " + shown(page.endTime()));
    EXPECT_EQ(BST_CHECKED, page.allDayBox().GetCheck());
    EXPECT_EQ("Offsite", u8([&] { CString t; page.subjectBox().GetWindowText(t); return t; }()));
    EXPECT_EQ("Hall 2", u8([&] { CString t; page.locationEdit().GetWindowText(t); return t; }()));
    EXPECT_TRUE(m_pane->posted().empty());
  }
  startSession({});
  EXPECT_EQ(Lines{kSaved}, send({IDOK}));
  const Lines event = stored("Offsite");
  EXPECT_EQ("DTSTART;VALUE=DATE:20270305", property(event, "DTSTART"));
  EXPECT_EQ("DTEND;VALUE=DATE:20270306", property(event, "DTEND"));
  EXPECT_EQ("LOCATION:Hall 2", property(event, "LOCATION"));
  EXPECT_EQ(Lines{"WM_CAL_APPTREQUESTSENT 2027-03-04 23:00 - 2027-03-05 23:00 2"}, m_pane->posted());
}

// A start already past with the reminder on asks first (the subject shown as typed, markup
// doubled); No sends nothing, Yes saves. Without the reminder nothing is asked.
TEST_F(AppointmentPeers, APastStartWithTheReminderAsksFirst) {
  EnvScope zone("TZ", kCentralEurope), pinned("LC_ALL", "en_US.UTF-8");
  startSession({});
  openPage(1, at(2027, 3, 10, 10, 20));
  const std::string question = "New Appointment Status: The reminder for \"Stand-up ^^1\" cannot be set because this "
                               "appointment occurs in the past.  Continue?";
  fill("Stand-up ^1", at(2027, 3, 10, 9, 0), at(2027, 3, 10, 9, 15), false, true);
  EXPECT_EQ(Lines{question}, send({IDNO}));
  EXPECT_TRUE(m_pane->posted().empty());
  EXPECT_EQ((Lines{question, kSaved}), send({IDYES, IDOK}));
  fill("Retro", at(2027, 3, 10, 9, 0), at(2027, 3, 10, 10, 0), false, false);
  EXPECT_EQ(Lines{kSaved}, send({IDOK}));
  fill("Planning", at(2027, 3, 10, 11, 0), at(2027, 3, 10, 12, 0), false, true);
  EXPECT_EQ(Lines{kSaved}, send({IDOK})) << "a start still to come asks nothing";

  ASSERT_FALSE(stored("Planning").empty());
  // the queue writes in order: what was sent before the last is there by now
  const std::string calendar = fileText(m_calendar);
  size_t count = 0;
  for (size_t at = calendar.find("SUMMARY:Stand-up ^1"); at != std::string::npos;
       at = calendar.find("SUMMARY:Stand-up ^1", at + 1))
    ++count;
  EXPECT_EQ(1u, count) << "No sent nothing, Yes sent one";
  EXPECT_FALSE(eventLines(calendar, "Retro").empty());
}

// Subject and location are cut to what the request's fields hold, never inside a character:
// a pair that would be split is left out whole.
TEST_F(AppointmentPeers, SubjectAndLocationAreCutBetweenCharacters) {
  EnvScope zone("TZ", kCentralEurope), pinned("LC_ALL", "en_US.UTF-8");
  const LUM_VREN_HUid bert = peer(mmstest::PeerInfo{});
  startSession({bert});
  ClockedAppointmentDlg &page = openPage(2);
  const std::u16string smile = u"\U0001F600";
  const std::u16string subject = std::u16string(264, u'a') + smile;             // 266 units: the pair goes
  const std::u16string location = std::u16string(263, u'b') + smile + u"c";     // 266 units: "c" goes
  fill(win32::toUtf8(subject), at(2027, 3, 5, 11, 0), at(2027, 3, 5, 12, 0), false);
  page.locationEdit().SetWindowText(CString(location.c_str()));
  EXPECT_EQ(1u, send({IDOK}).size());
  const std::vector<PDS_TMeetingRequestData> requests = requestsTo(bert);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(std::u16string(264, u'a'), std::u16string(requests[0].record.wszSubject));
  EXPECT_EQ(std::u16string(263, u'b') + smile, std::u16string(requests[0].record.wszLocation));
  const Lines event = stored(std::string(264, 'a'));
  ASSERT_FALSE(event.empty());
  EXPECT_EQ("LOCATION:" + std::string(263, 'b') + win32::toUtf8(smile), property(event, "LOCATION"));
}

} // namespace
