// The replication pager's transaction log and its link, and the meeting request pager, as the
// pager manager shows them over a facade without the outside services.
#include "PagerFixture.h"
#include "CCalendarManager.h"
#include "MeetingShown.h"

#include <csignal>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace pagertest;

typedef CList<CNORSDatabaseStats, const CNORSDatabaseStats &> StatisticsList;

struct UserLine {
  std::string name;
  int sentStatus, receivedStatus, sendResult, receiveResult, sentCount, receivedCount;
};

CNORSDatabaseStats database(const std::string &name, const std::vector<UserLine> &users) {
  CNORSDatabaseStats stats;
  stats.m_strName = name.c_str();
  for (const UserLine &line : users) {
    CNORSUserStats user;
    user.m_nValue = int(kBob);
    user.m_strName = line.name.c_str();
    const int values[6] = {line.sentStatus,    line.receivedStatus, line.sendResult,
                           line.receiveResult, line.sentCount,      line.receivedCount};
    std::copy(values, values + 6, user.m_aCounters);
    stats.m_users.AddTail(user);
  }
  return stats;
}

class ReplicationLog : public PagerFixture {
protected:
  void SetUp() override {
    PagerFixture::SetUp();
    CfrmPagerNORS probe(nullptr);
    m_log = text(probe.getLogPath());
    std::filesystem::remove(m_log); // no log of an earlier test
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(m_log, ignored);
    PagerFixture::TearDown();
  }
  // The local user's replication with Bob, ended with these statistics.
  CfrmPagerNORS *complete(const std::vector<CNORSDatabaseStats> &databases, bool rowsDone = false) {
    CUserInfoList users;
    CUserInfo bob;
    bob.m_nUserId = int(kBob);
    bob.m_strName = "Bob";
    users.AddTail(bob);
    CList<NEB_CDBInfo, const NEB_CDBInfo &> list;
    NEB_CDBInfo entry;
    entry.m_strPath = "/notes/mail.nsf";
    list.AddTail(entry);
    auto *pager = static_cast<CfrmPagerNORS *>(m_pagers->showReplicationStatus(0, users, list));
    StatisticsList statistics;
    for (const CNORSDatabaseStats &stats : databases)
      statistics.AddTail(stats);
    m_pagers->setReplicationStatistics(int(kBob), statistics);
    if (rowsDone)
      pager->finishItem(int(kBob));
    m_pagers->finishPager(EPagerKind_NORS, 0);
    pump();
    return pager;
  }
  std::string logBytes() const {
    std::ifstream in(m_log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string m_log;
};

// The log's text for each kind of statistics, byte for byte with its final zero byte.
TEST_F(ReplicationLog, TheLogOfEachKindOfStatistics) {
  using std::string;
  struct Case {
    const char *what;
    std::vector<CNORSDatabaseStats> databases;
    string bytes;
  } cases[] = {
      {"nothing replicated", {}, string("No databases were replicated.") + '\0'},
      {"counts, a missing replica and a refusal",
       {database("Mail", {{"Ann", 1, 4, 10, 1, 12, 3}})},
       string("Mail\r\nAnn\r\n    Received: No Replica Found\r\n    Sent: 12\r\n\r\n"
              "Changes were not sent to Ann due to 'denied'.\r\n\r\n") +
           '\0'},
      {"status 1 and an unknown status show the count; both directions failing",
       {database("Mail", {{"Ann", 1, 14, 1, 11, 12, 5}, {"Bo", 0, 1, 3, 1, 0, 7}})},
       string("Mail\r\nAnn\r\n    Received: 5\r\n    Sent: 12\r\n\r\n"
              "Bo\r\n    Received: 7\r\n    Sent: 0\r\n\r\n"
              "Changes were not sent to Bo due to 'connection lost'.\r\n"
              "Changes were not received from Ann due to 'busy with another replication'.\r\n\r\n") +
           '\0'},
      {"a name with line breaks stays one line",
       {database("Ma\r\nil", {{"Ann\nChanges were not sent to X", 1, 1, 1, 1, 2, 2}})},
       string("Mail\r\nAnnChanges were not sent to X\r\n    Received: 2\r\n    Sent: 2\r\n\r\n\r\n") + '\0'},
      {"two databases", {database("A", {}), database("B", {})}, string("A\r\n\r\nB\r\n\r\n") + '\0'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CfrmPagerNORS *pager = complete(c.databases);
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(c.bytes, logBytes());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ("Click ^hhere^h for a detailed log of the transaction.", text(pager->getDetailText()));
  }
}

// Each table code's text; every other code shows the count.
TEST_F(ReplicationLog, StatusTexts) {
  const std::pair<int, const char *> cases[] = {
      {0, "7"},  {1, "7"},  {2, "Insufficient Permission"}, {5, "No replica found - Peer"},
      {12, "Busy with another Replication"}, {14, "7"}, {24, "Replication Error"},
      {23, "Remote database extraction error"}, {25, "7"}, {-1, "7"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.second, text(CfrmPagerNORS::statusText(c.first, 7))) << c.first;
}

// Two completions in one run leave only the second log; no temporary file stays behind.
TEST_F(ReplicationLog, ASecondCompletionReplacesTheLog) {
  complete({database("First", {})});
  complete({database("Second", {})});
  EXPECT_EQ(std::string("Second\r\n\r\n") + '\0', logBytes());
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(m_log).parent_path()))
    files += entry.path().filename().string().rfind("ReplicationTrans.log", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1, files);
}

// A log that cannot be written: the box, the previous log as it was, and still the link. The
// folder is read-only and no file may grow (the second also holds for root). A box without a
// caption reads "Error".
TEST_F(ReplicationLog, ALogThatCannotBeWrittenKeepsThePreviousOne) {
  complete({database("Old", {})});
  const std::string old = logBytes();
  const std::filesystem::path folder = std::filesystem::path(m_log).parent_path();
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit none = saved;
  none.rlim_cur = 0;
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &none);
  CfrmPagerNORS *pager = complete({database("New", {})});
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldSignal);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ((std::vector<std::string>{"Error | Failed to open and write the Replication Transaction Log. Please make sure "
                                      "that the file is not 'read-only'."}),
            m_boxes);
  EXPECT_EQ(old, logBytes());
  EXPECT_EQ("Click ^hhere^h for a detailed log of the transaction.", text(pager->getDetailText()));
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    files += entry.path().filename().string().rfind("ReplicationTrans.log", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1, files) << "no half-written file stays";
}

// The session ends while the box of a failed log is open: the manager closes every pager, and
// the replication pager goes once its box is gone, touching nothing of itself after (under
// AddressSanitizer a use of the freed pager ends the run).
TEST_F(ReplicationLog, ClosedWhileTheLogBoxIsOpenItGoesAfterTheBox) {
  std::filesystem::create_directory(m_log); // a folder where the log belongs: the log cannot be written
  bool closed = false;
  HWND window = nullptr;
  win32::setMessageBoxHook([this, &closed, &window](const std::string &caption, const std::string &text, UINT) {
    m_boxes.push_back(caption + " | " + text);
    window = m_pagers->findPager(EPagerKind_NORS, 0)->GetSafeHwnd();
    m_pagers->destroyAllPagers();
    closed = true;
    return IDOK;
  });
  complete({database("New", {})});
  EXPECT_TRUE(closed);
  EXPECT_EQ(1u, m_boxes.size());
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_NORS, 0));
  EXPECT_FALSE(::IsWindow(window)) << "no pager window stays";
}

// The link of the detail text posts the log's path; other links and the message post nothing.
TEST_F(ReplicationLog, TheLinkOpensTheLog) {
  CfrmPagerNORS *pager = complete({});
  struct Case {
    UINT control;
    int link;
    std::vector<std::string> opened;
  } cases[] = {{CfrmPager::IDC_DETAIL, 0, {m_log}}, {CfrmPager::IDC_DETAIL, 1, {}}, {CfrmPager::IDC_MESSAGE, 0, {}}};
  for (const Case &c : cases) {
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = c.control == CfrmPager::IDC_DETAIL ? pager->detailControl().GetSafeHwnd()
                                                           : pager->messageControl().GetSafeHwnd();
    link.hdr.idFrom = c.control;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.link = c.link;
    pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
    EXPECT_EQ(c.opened, takeShellOpens()) << c.control << " " << c.link;
  }
}

// ---- meeting requests ----

class MeetingPager : public PagerFixture {};

// Accept and Decline, no countdown; each closes the pager of its request only.
TEST_F(MeetingPager, ButtonsWithoutCountdownAndEachCloses) {
  SYSTEMTIME start{2026, 12, 1, 14, 9, 0, 0, 0}, end{2026, 12, 1, 14, 10, 0, 0, 0};
  for (UINT button : {CfrmPagerPDS::ID_ACCEPT, CfrmPagerPDS::ID_DECLINE}) {
    CfrmPager *pager = m_pagers->showMeetingRequest(41, int(kBob), "B^ob", start, end, "^bPlanning^b");
    CfrmPager *other = m_pagers->showMeetingRequest(42, int(kBob), "Bob", start, end, "Other");
    pump();
    EXPECT_EQ("Meeting Request", text(pager->getCaption()));
    EXPECT_EQ("B^^ob has sent you the following meeting request.  Do you accept? ^bPlanning^b",
              text(pager->getMessageText()));
    EXPECT_EQ((std::vector<std::string>{"0:Accept", "1:Decline"}), buttons(pager));
    EXPECT_EQ(0, pager->getCountdown());
    EXPECT_EQ("", text(pager->getCountdownText()));
    press(pager, button);
    EXPECT_FALSE(queued(pager)) << button;
    EXPECT_TRUE(queued(other));
    m_pagers->closePagersFor(EPagerKind_PDS, 42);
  }
}

// A meeting request's pager, as the calendar service's event brings it, shows every label
// whatever the subject holds: letters of two, three and four bytes, a long word cut between
// characters, pairs outside the basic plane.
TEST_F(MeetingPager, AMeetingRequestWithNonAsciiLettersKeepsItsLabels) {
  UINT id = 50;
  for (const meetingshown::Meeting &meeting : meetingshown::kMeetings) {
    NEB_PDS_TMeetingRequest request{};
    const std::u16string subject = win32::toUtf16(meeting.subject), location = win32::toUtf16(meeting.location);
    std::copy(subject.begin(), subject.end(), reinterpret_cast<char16_t *>(request.wszSubject));
    std::copy(location.begin(), location.end(), reinterpret_cast<char16_t *>(request.wszLocation));
    request.stStarts = SYSTEMTIME{2027, 3, 1, 15, 9, 0, 0, 0};
    request.stEnds = SYSTEMTIME{2027, 3, 1, 15, 10, 0, 0, 0};
    m_engine->getCalendarManager()->onMeetingRequest(kBob, ++id, request);
    pump();
    CfrmPager *pager = m_pagers->findPager(EPagerKind_PDS, id);
    ASSERT_NE(nullptr, pager) << meeting.what;
    meetingshown::expectLabelsShown(pager->messageControl(), meeting);
    m_pagers->closePagersFor(EPagerKind_PDS, id);
    pump();
  }
}

// ---- pictures ----
#ifdef MARVANE_PAGER_GOLDENS
TEST_F(ReplicationLog, PictureOfTheSummaryWithTheLogLink) {
  CfrmPager *pager = complete({database("Mail", {{"Ann", 1, 1, 1, 1, 2, 2}})}, true);
  ASSERT_NE(nullptr, pager);
  pager->GetDlgItem(CfrmPager::IDC_CREATED)->SetWindowText(TEXT("12/14/26 10:00:00"));
  ::RedrawWindow(pager->GetSafeHwnd(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  uitest::expectGolden(uihost::captureWindow(pager->GetSafeHwnd()), "pager_replication_summary", true);
}
#endif

} // namespace
