// Printer sharing between two devices in network namespaces: a handheld (A) that sends print
// jobs and a desktop (B) that prints them on a private print server of the test's own, each a
// device host with the real libraries on the real middleware.
#include "CupsServer.h"
#include "PSS_CCups.h"
#include "ServiceDevices.h"

#include <cups/cups.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;

// Status codes as they arrive in text, as the first number after the job id in a "pss event
// status" line. The values have to equal what the device host prints. 16 and 17 are also spelled
// out as text in ended(), and 12 in the cancelling test, so a changed value has to be changed
// there too.
enum {
  ACCEPTED = 0,
  TIMEOUT = 2,
  ACL = 3,
  STARTED = 4,
  PROGRESS = 5,
  TRANSFERRED = 6,
  PRINTING = 12,
  COMPLETE = 13,
  FAIL = 14,
  PEER_CANCELLED = 15,
  FINISH = 16,
  FINISH_ERRORS = 17,
  TO_PRINT = 19
};

// One parsed status line. The index is the file's place in the request, from 0, and the name is
// empty when the line carries none.
struct Status {
  int status = -1, index = -1;
  unsigned int percent = 0;
  std::string name;
};

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// rather than throws.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new fixture object, and so a print server, a file folder and a pair of devices
// of its own. Tests drive both devices by text commands and read the outcome from the event lines
// the hosts collect.
class PrintDevices : public testsupport::ServiceDevices {
protected:
  PrintDevices() : ServiceDevices(2) {}

  void SetUp() override {
    ServiceDevices::SetUp();
    // A skip in the base class only leaves the base's SetUp, so it has to be asked for here before
    // going on.
    if (IsSkipped())
      return;
    std::string whyNot;
    // The server is started before the devices are set up. If it cannot run, the test is skipped,
    // not failed.
    if (!m_cups.start(whyNot)) {
      GTEST_SKIP() << "no private print server: " << whyNot;
      return;
    }
    // This thread may have asked an earlier test's server.
    cupsSetServer(nullptr);
    m_a = &device(0, "Anna", {"pss create"}, true);
    m_b = &device(1, "Bert", {"pss create", "pss enableWith"});
    // Each device is asked for its own id of the other: A addresses its request with the one, and
    // the sender B reports is checked against the other.
    m_bertAtA = huidOf(*m_a, "Bert");
    m_annaAtB = huidOf(*m_b, "Anna");
    ASSERT_FALSE(m_bertAtA.empty() || m_annaAtB.empty()) << m_a->transcript() << m_b->transcript();
  }

  // A's request of B for these files (written here); A's id of the job.
  std::string sendRequest(const std::vector<std::pair<std::string, std::string>> &files) {
    std::string line = "pss sendRequest " + m_bertAtA;
    for (const auto &file : files) {
      // Paths are joined by blanks into one command line, so neither the folder nor a file name
      // may contain one.
      fs::path path = m_files.path() / file.first;
      // The temporary stream closes at the end of this statement, so the bytes are written out
      // before A is told to send the file.
      std::ofstream(path, std::ios::binary) << file.second;
      line += " " + path.string();
    }
    std::string answer = m_a->command(line, "pss sendRequest");
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. The job id is the last word of the answer.
    EXPECT_EQ(0u, answer.rfind("pss sendRequest 0x00000000 ", 0)) << answer;
    return answer.substr(answer.rfind(' ') + 1);
  }
  // B's id of the request that arrived from A, once it did.
  std::string requestAtB(const std::string &names) {
    std::string line = lineStarting(*m_b, "pss event request ");
    // The words are "pss event request", the id, the sender, one more field and the file names
    // joined by commas: seven in all, as long as no name holds a blank.
    std::vector<std::string> words = DeviceHost::split(line, ' ');
    EXPECT_EQ(7u, words.size()) << m_b->transcript();
    // The expectation above does not stop the test, so this return keeps the indexes below within
    // range. Callers see the empty id.
    if (words.size() != 7)
      return "";
    EXPECT_EQ(m_annaAtB, words[4]);
    EXPECT_EQ(names, words[6]);
    return words[3];
  }
  // Collects what the host has printed so far, in order, without waiting. Call ended() first when
  // the complete list matters.
  static std::vector<Status> statuses(DeviceHost &host, const std::string &id) {
    std::vector<Status> found;
    // The blank at the end keeps job 1 from also matching the lines of job 12.
    const std::string prefix = "pss event status " + id + " ";
    for (const std::string &line : host.lines()) {
      if (line.rfind(prefix, 0) != 0)
        continue;
      std::vector<std::string> words = DeviceHost::split(line.substr(prefix.size()), ' ');
      Status status;
      status.status = std::stoi(words[0]);
      status.index = std::stoi(words[1]);
      status.percent = unsigned(std::stoul(words[2]));
      // The name is cut from the line itself, so blanks in it survive. For "pss event status 7 12
      // 0 80 /x/a.txt" the prefix has 19 characters, the three numbers 5 and their blanks 3, so
      // the name starts at 27.
      size_t at = prefix.size() + words[0].size() + words[1].size() + words[2].size() + 3;
      status.name = at < line.size() ? line.substr(at) : "";
      found.push_back(status);
    }
    return found;
  }
  static std::vector<int> codes(DeviceHost &host, const std::string &id) {
    std::vector<int> found;
    for (const Status &status : statuses(host, id))
      found.push_back(status.status);
    return found;
  }
  // True once the job ended at the host (FINISH or FINISH_WITH_ERRORS).
  static bool ended(DeviceHost &host, const std::string &id) {
    // Either code ends a job, so callers still check which one came. The blank after the number
    // makes it match as a whole word.
    const std::string prefix = "pss event status " + id + " ";
    return host.waitFor([&](const std::string &line) {
      return line.rfind(prefix + "16 ", 0) == 0 || line.rfind(prefix + "17 ", 0) == 0;
    });
  }
  // Whether any file below the device's home holds these bytes.
  static bool holds(DeviceHost &host, const std::string &bytes) {
    // With an error code a home that cannot be opened counts as empty, and an entry that vanishes
    // during the walk is passed over. Sizes are compared first, so only files of the right length
    // are read.
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(host.home(), error))
      if (entry.is_regular_file(error) && entry.file_size(error) == bytes.size() && contents(entry.path()) == bytes)
        return true;
    return false;
  }

  testsupport::CupsServer m_cups;
  testsupport::TempDir m_files;
  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_bertAtA, m_annaAtB;
};

// B lists the private queues with the default flagged; A's two files are printed on B's
// default queue byte for byte and in order, A hears every step, and B keeps no copy.
TEST_F(PrintDevices, TwoFilesArePrintedOnThePeersPrinter) {
  std::string printers = m_b->command("pss getPrinters", "pss getPrinters");
  std::vector<std::string> words = DeviceHost::split(printers, ' ');
  ASSERT_EQ(7u, words.size()) << printers;
  EXPECT_EQ("0x00000000", words[2]);
  EXPECT_EQ("3", words[3]);
  // Compared as a set, because the order in which the queues are listed does not matter.
  std::set<std::string> listed(words.begin() + 4, words.end());
  EXPECT_EQ((std::set<std::string>{"Capture:1", "Capture2:0", "Failing:0"}), listed);
  EXPECT_EQ("pss getDefaultPrinter 0x00000000 Capture", m_b->command("pss getDefaultPrinter", "pss getDefaultPrinter"));

  // The documents differ in length and filling, about 3000 bytes against 70020, so swapped or
  // shortened files would be noticed.
  std::string pdf = "%PDF-1.4\n% a test document\n" + std::string(3000, 'p') + "\n%%EOF\n";
  std::string txt = "plain text to print\n" + std::string(70000, 't');
  std::string job = sendRequest({{"report.pdf", pdf}, {"notes.txt", txt}});
  std::string atB = requestAtB("report.pdf,notes.txt");
  ASSERT_FALSE(atB.empty());
  EXPECT_EQ("pss replyRequest 0x00000000", m_b->command("pss replyRequest " + atB + " 0", "pss replyRequest"));
  ASSERT_TRUE(ended(*m_a, job)) << m_a->transcript();
  ASSERT_TRUE(m_cups.waitForCapturedJobs("Capture", 2)) << m_cups.logTail();
  std::vector<std::string> captured = m_cups.capturedJobs("Capture");
  ASSERT_EQ(2u, captured.size());
  EXPECT_TRUE(contents(captured[0]) == pdf);
  EXPECT_TRUE(contents(captured[1]) == txt);

  // A: accepted, then per file FILE_TO_PRINT, transfer events up to 80, FILE_TRANSFERRED,
  // PRINTING, PRINT_COMPLETE 100; then FINISH.
  std::vector<Status> events = statuses(*m_a, job);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(ACCEPTED, events.front().status);
  EXPECT_EQ(FINISH, events.back().status);
  std::vector<int> steps;
  // The first and last events are checked above, so the loop leaves them out. The number of
  // transfer events is not fixed: they are only held to the limit of 80, and the other steps must
  // match exactly.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    const Status &s = events[i];
    if (s.status == STARTED || s.status == PROGRESS) {
      EXPECT_LE(s.percent, 80u);
      continue;
    }
    steps.push_back(s.status);
    EXPECT_EQ(s.index == 0 ? "report.pdf" : "notes.txt", fs::path(s.name).filename().string());
    EXPECT_EQ(s.status == TO_PRINT ? 0u : s.status == COMPLETE ? 100u : 80u, s.percent);
  }
  EXPECT_EQ((std::vector<int>{TO_PRINT, TRANSFERRED, PRINTING, COMPLETE, TO_PRINT, TRANSFERRED, PRINTING, COMPLETE}),
            steps);
  // holds() looks only once, so B's own job has to have ended before the search for leftovers.
  ASSERT_TRUE(ended(*m_b, atB));
  EXPECT_EQ(FINISH, codes(*m_b, atB).back());
  EXPECT_FALSE(holds(*m_b, pdf));
  EXPECT_FALSE(holds(*m_b, txt));
}

TEST_F(PrintDevices, AFailingPrinterEndsTheJobWithErrors) {
  EXPECT_EQ("pss enableWith 0x00000000", m_b->command("pss enableWith Failing", "pss enableWith"));
  std::string job = sendRequest({{"a.txt", "will not print\n"}});
  std::string atB = requestAtB("a.txt");
  EXPECT_EQ("pss replyRequest 0x00000000", m_b->command("pss replyRequest " + atB + " 0", "pss replyRequest"));
  ASSERT_TRUE(ended(*m_a, job)) << m_a->transcript() << m_b->transcript();
  std::vector<int> events = codes(*m_a, job);
  // Guards the index of the last event but one below.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(FAIL, events[events.size() - 2]);
  EXPECT_EQ(FINISH_ERRORS, events.back());
  ASSERT_TRUE(ended(*m_b, atB));
  EXPECT_FALSE(holds(*m_b, "will not print\n"));
}

TEST_F(PrintDevices, AnUnansweredRequestTimesOut) {
  // The limit is set on A alone, and B never replies. Both sides still have to report TIMEOUT and
  // then a plain FINISH, with no ACCEPTED before it.
  EXPECT_EQ("pss setTimeoutValue 0x00000000", m_a->command("pss setTimeoutValue 2", "pss setTimeoutValue"));
  std::string job = sendRequest({{"a.pdf", "x"}});
  std::string atB = requestAtB("a.pdf");
  ASSERT_TRUE(ended(*m_a, job)) << m_a->transcript();
  EXPECT_EQ((std::vector<int>{TIMEOUT, FINISH}), codes(*m_a, job));
  ASSERT_TRUE(ended(*m_b, atB)) << m_b->transcript();
  EXPECT_EQ((std::vector<int>{TIMEOUT, FINISH}), codes(*m_b, atB));
  EXPECT_TRUE(m_cups.capturedJobs("Capture").empty());
}

TEST_F(PrintDevices, TheAccessListRefuses) {
  EXPECT_EQ("pss setShareWithEveryone 0x00000000",
            m_b->command("pss setShareWithEveryone 0", "pss setShareWithEveryone"));
  std::string job = sendRequest({{"a.pdf", "x"}});
  ASSERT_TRUE(ended(*m_a, job)) << m_a->transcript();
  EXPECT_EQ((std::vector<int>{ACL, FINISH}), codes(*m_a, job));
  // The refusal happens without B being asked: A's job is over and B has shown no request.
  EXPECT_EQ(0u, m_b->count("pss event request "));
  // Listed, A is admitted.
  EXPECT_EQ("pss setACL 0x00000000", m_b->command("pss setACL " + m_annaAtB, "pss setACL"));
  sendRequest({{"b.pdf", "y"}});
  EXPECT_FALSE(requestAtB("b.pdf").empty());
}

// A cancelling while B's print job waits on a stopped queue cancels that job on B's server.
TEST_F(PrintDevices, CancellingMidJobCancelsThePrintJob) {
  // The queue is stopped before anything is sent, as the job could otherwise print before the
  // cancel arrives.
  ASSERT_TRUE(m_cups.setQueueStopped("Capture2", true));
  EXPECT_EQ("pss enableWith 0x00000000", m_b->command("pss enableWith Capture2", "pss enableWith"));
  std::string job = sendRequest({{"a.txt", "held back\n"}, {"b.txt", "never sent\n"}});
  std::string atB = requestAtB("a.txt,b.txt");
  EXPECT_EQ("pss replyRequest 0x00000000", m_b->command("pss replyRequest " + atB + " 0", "pss replyRequest"));
  // Waits for PRINTING (12) of file 0 at 80 percent, so that the cancel meets a job already handed
  // to the print server and not a transfer.
  ASSERT_TRUE(m_a->waitForLine("pss event status " + job + " 12 0 80 " + (m_files.path() / "a.txt").string()))
      << m_a->transcript() << m_b->transcript();
  EXPECT_EQ("pss cancel 0x00000000", m_a->command("pss cancel " + job, "pss cancel"));
  ASSERT_TRUE(ended(*m_b, atB)) << m_b->transcript();
  std::vector<int> atBEvents = codes(*m_b, atB);
  // The two sides end differently: B reports the peer's cancel and finishes with errors, while A,
  // which asked for it, finishes normally.
  EXPECT_EQ(PEER_CANCELLED, atBEvents[atBEvents.size() - 2]);
  EXPECT_EQ(FINISH_ERRORS, atBEvents.back());
  EXPECT_EQ(FINISH, codes(*m_a, job).back());
  // The server's only job ends cancelled, and B lets go of the received file.
  EXPECT_TRUE(m_b->until([] { return PSS_CCups::jobState("Capture2", 1) == PSS_ECupsJobState::Failed; }))
      << m_cups.logTail();
  // Polled, since the copy may be removed a little after the job has ended.
  EXPECT_TRUE(m_b->until([&] { return !holds(*m_b, "held back\n"); }));
  EXPECT_TRUE(m_cups.capturedJobs("Capture2").empty());
}

} // namespace
