/*
 * Runs the CUPS wrapper against a private print server and checks each result from outside: by the
 * bytes the capturing queues received, the user's lpoptions file, or a direct question to the
 * server. The usual path is to write a document, submit it, poll its state until it settles and
 * compare what was captured. Environment variables and libcups' per-thread settings are the shared
 * state. Tests that change HOME or CUPS_SERVER therefore restore it afterwards, and use a new
 * thread where libcups may already have remembered the old value.
 */
#include "PSS_CCups.h"

#include "CupsServer.h"
#include "TempDir.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using testsupport::CupsServer;
using testsupport::TempDir;

// Only an upper bound for jobs that hang: waiting ends as soon as the state settles.
constexpr auto kWaitLimit = std::chrono::seconds(120);

// Returns an empty string for a missing file as well as for an empty one.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// Replaces former content. A failed open goes unreported, so the parent folder has to exist, which
// is why callers create .cups first.
void writeFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A small but real document of each kind the printing side receives.
const std::string kText = "First line\r\nsecond line\twith a tab\n\xc3\xa4\xc3\xb6\xc3\xbc\n";
const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                         "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                         "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// Any state other than Pending or Processing ends the wait, including Unknown, so a job number of
// 0 returns at once. At the deadline the last state seen is returned, and the caller's comparison
// then fails showing it.
PSS_ECupsJobState waitForFinalState(const std::string &printer, int job) {
  // The steady clock keeps the limit right even if the system time is changed meanwhile.
  auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  PSS_ECupsJobState state = PSS_CCups::jobState(printer, job);
  while ((state == PSS_ECupsJobState::Pending || state == PSS_ECupsJobState::Processing) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = PSS_CCups::jobState(printer, job);
  }
  return state;
}

// Asks the server over IPP and not through the wrapper, so the title is checked independently. A
// missing answer or attribute gives an empty string.
std::string jobName(int job) {
  ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  // The host in this URI only names the job. The request itself goes to this thread's default
  // server.
  std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  // cupsDoRequest frees the request, which leaves only the response to delete here.
  ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  ipp_attribute_t *name = response ? ippFindAttribute(response, "job-name", IPP_TAG_NAME) : nullptr;
  // Copied into a string first, because the attribute's text belongs to the response and goes with
  // it.
  std::string text = name ? ippGetString(name, 0, nullptr) : "";
  ippDelete(response);
  return text;
}

// Sets an environment variable for one test and puts the former value back.
class ScopedVariable {
public:
  // The name is kept as a pointer and must outlive the object, as a literal does. The environment
  // belongs to the whole process, so create this before starting threads that read it.
  ScopedVariable(const char *name, const std::string &value) : m_name(name) {
    const char *old = std::getenv(name);
    // Tells an unset variable from an empty one, so the destructor can remove it again instead of
    // leaving it empty.
    m_had = old != nullptr;
    // The old value is copied, since setting the variable may invalidate the pointer.
    m_old = m_had ? old : "";
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

private:
  const char *m_name;
  bool m_had;
  std::string m_old;
};

// Gives each test its own server, so queues, job numbers and captured files start afresh, and
// skips the test where no server can be started.
class CupsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string whyNot;
    if (!m_server.start(whyNot)) {
      GTEST_SKIP() << "no private print server: " << whyNot;
      return;
    }
    // This thread may have asked an earlier test's server.
    cupsSetServer(nullptr);
  }

  CupsServer m_server;
  TempDir m_files;
};

TEST_F(CupsTest, ListsTheQueuesWithTheServerDefaultFlagged) {
  std::vector<PSS_TCupsPrinter> printers = PSS_CCups::printers();
  std::set<std::string> names, defaults;
  for (const PSS_TCupsPrinter &printer : printers) {
    names.insert(printer.name);
    if (printer.isDefault)
      defaults.insert(printer.name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Capture", "Capture2", "Failing"}));
  // The set of names would hide a queue listed twice; the count does not.
  EXPECT_EQ(printers.size(), 3u);
  EXPECT_EQ(defaults, (std::set<std::string>{"Capture"}));
  EXPECT_EQ(PSS_CCups::defaultPrinter(), "Capture");
}

// What the user keeps in lpoptions (an own default, instances, queues that are gone) neither
// adds queues nor moves the server's default flag.
TEST_F(CupsTest, UserOptionsDoNotChangeTheListedQueues) {
  TempDir home;
  // Declared after the folder, so HOME is put back before the folder it points to is removed.
  ScopedVariable homeVariable("HOME", home.str());
  std::filesystem::create_directories(home.path() / ".cups");
  // One line each for another default, an instance of an existing queue and a queue the server
  // does not have.
  writeFile(home.path() / ".cups" / "lpoptions", "Default Capture2\nDest Capture/draft\nDest Gone\n");
  std::vector<PSS_TCupsPrinter> printers;
  std::string serverDefault;
  // A new thread, as libcups reads HOME once per thread.
  std::thread([&] {
    printers = PSS_CCups::printers();
    serverDefault = PSS_CCups::defaultPrinter();
  }).join();
  std::vector<std::pair<std::string, bool>> listed;
  for (const PSS_TCupsPrinter &printer : printers)
    listed.emplace_back(printer.name, printer.isDefault);
  // The listing order is not fixed, so it is sorted before the comparison.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"Capture", true}, {"Capture2", false}, {"Failing", false}}));
  EXPECT_EQ(serverDefault, "Capture");
}

// The user's own default lives in the user's lpoptions file, next to what is kept there
// already; the server's default stays.
TEST_F(CupsTest, UserDefaultIsKeptInTheUsersOptionsFile) {
  // The options file before and after choosing Capture2.
  struct Case {
    const char *before; // nullptr: no file yet
    const char *after;
  };
  // The old Default line turns into Dest and the first plain line for the queue turns into
  // Default, each keeping its options and its place. In the third case "Capture2/draft" is an
  // instance and does not count as the queue, while "capture2" matches despite its case and keeps
  // its spelling. Without a plain line one is added at the end, after completing a last line that
  // lacks its newline. Of two plain lines only the first changes.
  const Case cases[] = {
      {nullptr, "Default Capture2\n"},
      {"Default Capture media=a4\nDest Capture2 sides=two-sided\n",
       "Dest Capture media=a4\nDefault Capture2 sides=two-sided\n"},
      {"# mine\nDefault Capture2/draft cpi=12\nDest capture2 copies=2\n",
       "# mine\nDest Capture2/draft cpi=12\nDefault capture2 copies=2\n"},
      {"Dest Failing\nDefault Capture2/draft", "Dest Failing\nDest Capture2/draft\nDefault Capture2\n"},
      {"Dest Capture2 cpi=12\nDest Capture2 lpi=8\n", "Default Capture2 cpi=12\nDest Capture2 lpi=8\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(no file)");
    TempDir home;
    ScopedVariable homeVariable("HOME", home.str());
    std::filesystem::path file = home.path() / ".cups" / "lpoptions";
    if (c.before != nullptr) {
      std::filesystem::create_directories(file.parent_path());
      writeFile(file, c.before);
    }
    // The rounds share one thread but each has a new HOME, so the wrapper has to find the file by
    // the current value and not by one libcups remembered.
    ASSERT_TRUE(PSS_CCups::setUserDefault("Capture2"));
    EXPECT_EQ(readFile(file.string()), c.after);
    EXPECT_EQ(PSS_CCups::defaultPrinter(), "Capture");
  }

  // The client tools of the system read the same choice.
  TempDir home;
  ScopedVariable homeVariable("HOME", home.str());
  ASSERT_TRUE(PSS_CCups::setUserDefault("Capture2"));
  // The folder did not exist before the call, so this checks the mode it was created with: access
  // for the owner alone, 0700.
  EXPECT_EQ(std::filesystem::status(home.path() / ".cups").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::string lpstat;
  // The tool is a separate process that inherits HOME. Its error output is merged in, so a failure
  // shows in the message below; if it cannot be started the text stays empty and the check fails.
  if (FILE *tool = popen("lpstat -d 2>&1", "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, tool) != nullptr)
      lpstat += buffer;
    pclose(tool);
  }
  EXPECT_NE(lpstat.find("Capture2"), std::string::npos) << lpstat;
}

TEST_F(CupsTest, UserDefaultRefusesQueuesThatDoNotExist) {
  // An unknown queue, no name, a path, an instance and a name with a blank. Each has to be refused
  // with the existing file left exactly as it was.
  for (const char *name : {"Nowhere", "", "../Capture", "Capture/x", "Capture x"}) {
    SCOPED_TRACE(name);
    TempDir home;
    ScopedVariable homeVariable("HOME", home.str());
    std::filesystem::path file = home.path() / ".cups" / "lpoptions";
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, "Default Capture\n");
    EXPECT_FALSE(PSS_CCups::setUserDefault(name));
    EXPECT_EQ(readFile(file.string()), "Default Capture\n");
  }
}

TEST_F(CupsTest, PrintedFilesArriveUnchangedInOrderAndComplete) {
  writeFile(m_files / "notes.txt", kText);
  writeFile(m_files / "report.pdf", kPdf);
  int first = PSS_CCups::printFile("Capture", (m_files / "notes.txt").string(), "notes.txt");
  // The title differs from the file's name here, so the check below shows that the server gets the
  // title passed in and not one taken from the path.
  int second = PSS_CCups::printFile("Capture", (m_files / "report.pdf").string(), "Quarterly report.pdf");
  ASSERT_GT(first, 0);
  // Numbers have to rise in the order of submission.
  ASSERT_GT(second, first);

  ASSERT_TRUE(m_server.waitForCapturedJobs("Capture", 2)) << m_server.logTail();
  std::vector<std::string> captured = m_server.capturedJobs("Capture");
  // Two captures, compared by position, show both that nothing was added and that the order was
  // kept.
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(readFile(captured[0]), kText);
  EXPECT_EQ(readFile(captured[1]), kPdf);

  EXPECT_EQ(waitForFinalState("Capture", first), PSS_ECupsJobState::Completed);
  EXPECT_EQ(waitForFinalState("Capture", second), PSS_ECupsJobState::Completed);
  EXPECT_EQ(jobName(first), "notes.txt");
  EXPECT_EQ(jobName(second), "Quarterly report.pdf");
  EXPECT_TRUE(m_server.capturedJobs("Capture2").empty());
}

TEST_F(CupsTest, JobOnAFailingPrinterEndsFailed) {
  writeFile(m_files / "notes.txt", kText);
  int job = PSS_CCups::printFile("Failing", (m_files / "notes.txt").string(), "notes.txt");
  // Submitting succeeds even on this queue; the failure only shows later in the job's state.
  ASSERT_GT(job, 0);
  EXPECT_EQ(waitForFinalState("Failing", job), PSS_ECupsJobState::Failed) << m_server.logTail();
}

// A job waiting on a stopped queue is cancelled before it prints: it ends failed and never
// reaches the printer, while the next job does once the queue runs again.
TEST_F(CupsTest, CancelledPendingJobNeverPrints) {
  writeFile(m_files / "notes.txt", kText);
  writeFile(m_files / "report.pdf", kPdf);
  ASSERT_TRUE(m_server.setQueueStopped("Capture2", true));
  int job = PSS_CCups::printFile("Capture2", (m_files / "notes.txt").string(), "notes.txt");
  ASSERT_GT(job, 0);
  // A stopped queue still accepts jobs and holds them, which gives the cancel a job that cannot
  // have started.
  EXPECT_EQ(PSS_CCups::jobState("Capture2", job), PSS_ECupsJobState::Pending);

  EXPECT_TRUE(PSS_CCups::cancelJob("Capture2", job));
  EXPECT_EQ(waitForFinalState("Capture2", job), PSS_ECupsJobState::Failed);

  ASSERT_TRUE(m_server.setQueueStopped("Capture2", false));
  int next = PSS_CCups::printFile("Capture2", (m_files / "report.pdf").string(), "report.pdf");
  ASSERT_GT(next, 0);
  EXPECT_EQ(waitForFinalState("Capture2", next), PSS_ECupsJobState::Completed);
  std::vector<std::string> captured = m_server.capturedJobs("Capture2");
  // The later job has completed on the running queue, so a single capture shows that the cancelled
  // one was really dropped and not just delayed.
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(readFile(captured[0]), kPdf);
}

TEST_F(CupsTest, FailuresAreReportedNotHidden) {
  writeFile(m_files / "notes.txt", kText);
  std::string notes = (m_files / "notes.txt").string();
  writeFile(m_files / "empty.txt", "");
  // A document the server refuses or that cannot be read leaves no job waiting for more.
  for (const char *name : {"missing.pdf", "empty.txt", "."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PSS_CCups::printFile("Capture", (m_files / name).string(), name), 0);
  }
  cups_job_t *active = nullptr;
  // Asks for the active jobs of all users. The call returns -1 on an error, so 0 also shows that
  // the server answered.
  int waiting = cupsGetJobs2(CUPS_HTTP_DEFAULT, &active, "Capture", 0, CUPS_WHICHJOBS_ACTIVE);
  EXPECT_EQ(waiting, 0);
  cupsFreeJobs(waiting, active);
  // Besides an unknown queue, these are names that would change the meaning of a printer address
  // if they were put into it unchecked.
  for (const char *printer : {"Nowhere", "", "../jobs", "Capture/x", "Capture x"}) {
    SCOPED_TRACE(printer);
    EXPECT_EQ(PSS_CCups::printFile(printer, notes, "notes.txt"), 0);
  }
  // One number the server has not given out, and 0, which is what a failed submission returns.
  EXPECT_EQ(PSS_CCups::jobState("Capture", 9999), PSS_ECupsJobState::Unknown);
  EXPECT_EQ(PSS_CCups::jobState("Capture", 0), PSS_ECupsJobState::Unknown);
  EXPECT_FALSE(PSS_CCups::cancelJob("Capture", 9999));

  // A finished job cannot be cancelled any more.
  int job = PSS_CCups::printFile("Capture", notes, "notes.txt");
  ASSERT_GT(job, 0);
  ASSERT_EQ(waitForFinalState("Capture", job), PSS_ECupsJobState::Completed);
  EXPECT_FALSE(PSS_CCups::cancelJob("Capture", job));
  EXPECT_EQ(PSS_CCups::jobState("Capture", job), PSS_ECupsJobState::Completed);
  EXPECT_TRUE(m_server.waitForCapturedJobs("Capture", 1));
  // Exactly one capture also shows that none of the refused calls above printed anything.
  EXPECT_EQ(m_server.capturedJobs("Capture").size(), 1u);
}

// Each thread has its own connection to the server: jobs sent at once all arrive whole.
TEST_F(CupsTest, ThreadsPrintAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> contents;
  for (int i = 0; i < kThreads; ++i) {
    // Every document has its own letter and length, from 100000 times 'a' to 100003 times 'd'
    // after the common text, so mixed or cut streams cannot pass for another document.
    contents.push_back(kText + std::string(size_t(100000 + i), char('a' + i)));
    writeFile(m_files / ("doc" + std::to_string(i) + ".txt"), contents.back());
  }
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own element, so no lock is needed.
  std::vector<int> jobs(kThreads, 0);
  std::vector<PSS_ECupsJobState> states(kThreads, PSS_ECupsJobState::Unknown);
  std::vector<std::thread> threads;
  // The index is captured by value, because the loop goes on changing it while the threads run.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      std::string name = "doc" + std::to_string(i) + ".txt";
      jobs[size_t(i)] = PSS_CCups::printFile("Capture", (m_files / name).string(), name);
      states[size_t(i)] = waitForFinalState("Capture", jobs[size_t(i)]);
    });
  for (std::thread &thread : threads)
    thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_GT(jobs[size_t(i)], 0);
    EXPECT_EQ(states[size_t(i)], PSS_ECupsJobState::Completed);
  }
  ASSERT_TRUE(m_server.waitForCapturedJobs("Capture", kThreads));
  // Jobs sent at once may arrive in any order, so the contents are compared as multisets, which
  // would still show a document that was printed twice.
  std::multiset<std::string> arrived, sent(contents.begin(), contents.end());
  for (const std::string &file : m_server.capturedJobs("Capture"))
    arrived.insert(readFile(file));
  EXPECT_TRUE(arrived == sent);
}

// Without a server every call reports its failure.
TEST(CupsWithoutServer, EveryCallReportsFailure) {
  TempDir folder;
  // A value starting with a slash is taken as a local socket path, and nothing listens at this
  // one.
  ScopedVariable server("CUPS_SERVER", (folder.path() / "no-server.sock").string());
  writeFile(folder / "notes.txt", kText);
  // A new thread is used because libcups keeps server and connection per thread, and this one may
  // still hold those of an earlier test.
  std::thread caller([&] {
    EXPECT_TRUE(PSS_CCups::printers().empty());
    EXPECT_EQ(PSS_CCups::defaultPrinter(), "");
    EXPECT_EQ(PSS_CCups::printFile("Capture", (folder / "notes.txt").string(), "notes.txt"), 0);
    EXPECT_EQ(PSS_CCups::jobState("Capture", 1), PSS_ECupsJobState::Unknown);
    EXPECT_FALSE(PSS_CCups::cancelJob("Capture", 1));
    // Choosing a default fails too, since without a server the queue cannot be confirmed to exist.
    EXPECT_FALSE(PSS_CCups::setUserDefault("Capture"));
  });
  // Joined before the variable is put back and the folder removed, as the calls depend on both.
  caller.join();
}

} // namespace
