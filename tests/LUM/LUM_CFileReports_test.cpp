// The failures of files and folders reach the error log once, with their exact texts.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The string made by path.string() lives only until the return statement ends, so the result must
// not depend on its buffer afterwards.
LUM_CString native(const fs::path &path) { return LUM_CString(path.string().c_str()); }

// Runs an action with the error log open and answers what it wrote.
template <class Action> std::string errorLogOf(const testsupport::TempDir &tmp, Action action) {
  // The log sits in the test's own folder, under the same name for each call, which is why it is
  // removed at the end.
  fs::path logPath = tmp / "errors.log";
  // EXPECT_EQ is used because ASSERT_EQ can only return from a void function. If the open fails,
  // the action still runs and the failure is recorded.
  EXPECT_EQ(LUM_CError::m_pcErrorHandlerGlb->openLogFile(native(logPath), _T("test"), 0, 0, 0, 0), 0);
  action();
  // The handler is shared by the whole process, so it is closed here both to finish the file
  // before it is read and to leave it free for the next call.
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
  std::ifstream in(logPath, std::ios::binary);
  std::string content(std::istreambuf_iterator<char>(in), {});
  // Without the removal, a later call could find the text of an earlier action, and the counts of
  // exactly one would no longer hold.
  fs::remove(logPath);
  return content;
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa". An empty part would match at each position, the end included.
size_t occurrences(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

} // namespace

// Each row provokes one failure and gives the full text expected for it. The two '%' signs stand
// for the parts that differ between runs.
TEST(LUM_CFileReports, EachFailureIsReportedOnceWithItsCodeMethodAndText) {
  testsupport::TempDir tmp;
  // A regular file, used further down as the parent of a folder, which cannot work. The temporary
  // stream closes it at the end of this statement.
  std::ofstream(tmp / "exists.txt") << "x";
  std::string missing = (tmp / "missing").string();
  const struct {
    const char *what;
    std::function<void()> action;
    std::string expected; // code, class and method, and text
  } cases[] = {
      {"flush on a closed file", [] { LUM_CFile().flush(); },
       "ROOT_ERROR 163 (th=0x%) LUM_CFile::flush in module LUM_CFile:% -> flushcalled but no file was open."},
      {"second open", [&] {
         // The first open succeeds and creates "a", so only the second one reports. The text must
         // name "b", the path that was refused, not the one already open.
         LUM_CFile file;
         file.openReadWrite(native(tmp / "a"), false);
         file.openCreateNew(native(tmp / "b"));
       },
       "ROOT_ERROR 161 (th=0x%) LUM_CFile::openCreateNew in module LUM_CFile:% -> Attemp to open file " +
           (tmp / "b").string() + " but a file is already open."},
      {"open of a file in a missing folder", [&] { LUM_CFile().openReadWrite(native(tmp / "no/x"), false); },
       "ROOT_ERROR 162 (th=0x%) LUM_CFile::openReadWrite in module LUM_CFile:% -> Open file failed. Reason code: 2"},
      {"rename of a missing file", [&] { LUM_CDir::rename(native(missing), native(tmp / "y")); },
       "ROOT_ERROR 120 (th=0x%) LUM_CDir::rename in module LUM_CDir:% -> Can't rename file '" + missing + "' to '" +
           (tmp / "y").string() + "'. The file or directory is not found."},
      {"listing not open", [] {
         // No findFirst comes before findNext here, and that missing step is the failure being
         // provoked.
         LUM_CDir dir;
         LUM_SDirFileAttributes entry;
         bool found;
         dir.findNext(entry, found);
       },
       "ROOT_ERROR 125 (th=0x%) LUM_CDir::findNext in module LUM_CDir:% -> Continuing a file search which wasn't "
       "opened"},
      {"removing a missing folder", [&] { LUM_CDir::removeDir(native(missing), true); },
       "ROOT_ERROR 128 (th=0x%) LUM_CDir::removeDir in module LUM_CDir:% -> Can't delete directory '" + missing +
           "'. The directory is not found."},
      // The parent that cannot be made is reported; the folder below it passes that on.
      {"creating a folder below a file", [&] { LUM_CDir::makeDir(native(tmp / "exists.txt/sub")); },
       "ROOT_ERROR 135 (th=0x%) LUM_CDir::makeDir in module LUM_CDir:% -> Failed to create directory " +
           (tmp / "exists.txt").string()},
  };
  // The actions hold references to tmp and missing, so they have to run while both are still in
  // scope.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string log = errorLogOf(tmp, c.action);
    // The thread id and line number vary: compare around them.
    std::string expected = c.expected;
    // For the flush row the split gives "ROOT_ERROR 163 (th=0x", then ") LUM_CFile::flush in
    // module LUM_CFile:", then " -> flushcalled but no file was open.". The "::" before the method
    // name is not mistaken for the second mark, because ":%" needs the percent sign.
    size_t thread = expected.find("0x%");
    size_t line = expected.find(":%");
    std::string head = expected.substr(0, thread + 2);
    std::string middle = expected.substr(thread + 3, line + 1 - (thread + 3));
    std::string tail = expected.substr(line + 2);
    // Counting the head also catches a method that reports again what a nested call has already
    // reported, as makeDir could for the folder below the failing parent.
    EXPECT_EQ(occurrences(log, head), 1u) << log;
    EXPECT_EQ(occurrences(log, middle), 1u) << log;
    // The line end is part of the search, so a message with extra text after the expected one does
    // not match.
    EXPECT_EQ(occurrences(log, tail + "\r\n"), 1u) << log;
  }
}

// The results of these calls are ignored on purpose: a missing file or an empty search is an
// answer for the caller, not an event for the log.
TEST(LUM_CFileReports, PlainResultsReportNothing) {
  testsupport::TempDir tmp;
  std::string log = errorLogOf(tmp, [&] {
    LUM_CDir::testFileExists(native(tmp / "missing"));
    LUM_CDir::testPathExists(native(tmp / "missing"));
    LUM_CDir::copy(native(tmp / "missing"), native(tmp / "x"));
    LUM_CString path;
    LUM_CFile::getUniqueFileName(native(tmp / "missing"), _T("p"), _T("e"), path);
    LUM_CFile file;
    // Asking a file that was never opened for its end is also silent, unlike flush in the test
    // above.
    file.eof();
    LUM_CDir dir;
    LUM_SDirFileAttributes entry;
    bool found;
    dir.findFirst(native(tmp / "*.none"), entry, found);
    dir.findClose();
  });
  // Only the word is searched for, so other text that opening or closing the log may write does
  // not fail the test.
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}
