// Rotating text logs written to a temporary folder.
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "LUM_CLogFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

LUM_CString native(const fs::path &path) { return LUM_CString(path.string().c_str()); }

// A missing file reads as an empty string, so tests that care about the difference check for
// existence separately.
std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of a log, each of which must end with CR LF.
std::vector<std::string> readLines(const fs::path &path) {
  std::string content = readBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // The search continues two characters after each hit, past the CR LF. For "a\r\nb\r\n" it yields
  // "a" and "b" and leaves start at 6, the size of the text.
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  // If start falls short of the size, the file ends in an unfinished line, as an interrupted write
  // would leave.
  EXPECT_EQ(start, content.size()) << "text after the last line end";
  return lines;
}

// The parentheses matter: with braces the two values would be taken as characters and give a
// string of length two.
const std::string kDashes(80, '-');

// A header takes seven lines from the given index. The fixed values are those that openLog passes,
// so the two must change together. The ASSERT leaves only this helper; the calling test goes on.
void expectHeaderAt(const std::vector<std::string> &lines, size_t at, const std::string &description) {
  ASSERT_GE(lines.size(), at + 7);
  EXPECT_EQ(lines[at], kDashes);
  EXPECT_EQ(lines[at + 1], "Description: " + description);
  EXPECT_EQ(lines[at + 2], "Application: Marvane test");
  EXPECT_EQ(lines[at + 3], "Version    : 1.2.3");
  EXPECT_EQ(lines[at + 4], "Build nr   : 42");
  // The time of opening varies, so only its form is checked, with one or two digits for day, month
  // and hour.
  EXPECT_TRUE(std::regex_match(lines[at + 5], std::regex(R"(Opened     : \d{1,2}-\d{1,2}-\d{4} \d{1,2}:\d\d:\d\d)")))
      << lines[at + 5];
  EXPECT_EQ(lines[at + 6], kDashes);
}

// The version number holds one part per byte from the top: 0x010203FF appears as "1.2.3", and the
// lowest byte is not shown. A maxKB of 0 means no limit.
int openLog(LUM_CLogFile &log, const fs::path &path, unsigned maxKB, unsigned backups, bool header) {
  return log.open(native(path), _T("Test log"), _T("Marvane test"), 0x010203FFul, 42, maxKB, backups, header);
}

// A line of about 100 bytes that says which it is.
LUM_CString numberedLine(int n) {
  std::ostringstream text;
  // The text has 97 characters for a one-digit number and 98 for a two-digit one; the rotation
  // tests count on these lengths.
  text << "line " << n << ' ' << std::string(90, '.');
  return LUM_CString(text.str().c_str());
}

} // namespace

TEST(LUM_CLogFile, HeaderBlockIsExactAndStampedLinesFollow) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "Error.log", 0, 0, true), 0);
  EXPECT_TRUE(log.isOpen());
  EXPECT_TRUE(log.getName() == native(tmp / "Error.log"));
  // The flag puts the time and a space before the text; the next line is written without it.
  EXPECT_EQ(log.writeLine(_T("stamped"), true), 0);
  EXPECT_EQ(log.writeLine(_T("plain"), false), 0);
  EXPECT_EQ(log.close(), 0);

  auto lines = readLines(tmp / "Error.log");
  ASSERT_EQ(lines.size(), 9u);
  expectHeaderAt(lines, 0, "Test log");
  EXPECT_TRUE(std::regex_match(lines[7], std::regex(R"(\d\d:\d\d:\d\d stamped)"))) << lines[7];
  EXPECT_EQ(lines[8], "plain");
}

TEST(LUM_CLogFile, ReopeningAppendsANewHeaderAfterTheOldContent) {
  testsupport::TempDir tmp;
  {
    // This log is never closed by hand: leaving the block has to finish the file, or the second
    // open would not find the first run's line.
    LUM_CLogFile log;
    ASSERT_EQ(openLog(log, tmp / "app.log", 0, 0, true), 0);
    log.writeLine(_T("first run"), false);
  }
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "app.log", 0, 0, true), 0);
  log.close();
  auto lines = readLines(tmp / "app.log");
  // Seven header lines, the line of the first run and seven more header lines. The old content is
  // neither replaced nor moved to a backup.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[7], "first run");
  expectHeaderAt(lines, 8, "Test log");
}

TEST(LUM_CLogFile, OpenThatCannotCreateTheFileWritesNothingAndGivesTheFilesCode) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  // The code of the failed file open, 162, comes through unchanged. The missing parent folder is
  // not created to make the open succeed.
  EXPECT_EQ(openLog(log, tmp / "missing/x.log", 0, 0, true), 162);
  EXPECT_FALSE(log.isOpen());
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(LUM_CLogFile, WithoutALimitTheLogJustGrows) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  // Two backups are allowed, but without a limit that number has no effect.
  ASSERT_EQ(openLog(log, tmp / "big.log", 0, 2, false), 0);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(log.writeLine(numberedLine(i), false), 0);
  log.close();
  // The 50 lines take 4990 bytes, several times the limit the other tests use, and still stay in
  // one file.
  EXPECT_EQ(readLines(tmp / "big.log").size(), 50u);
  EXPECT_FALSE(fs::exists(tmp / "big-1.log"));
}

TEST(LUM_CLogFile, ReachingTheLimitMovesTheLogIntoNumberedBackups) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  // The limit is 1 KB and there is no header, so the written lines alone decide when the log
  // rotates.
  ASSERT_EQ(openLog(log, tmp / "Error.log", 1, 2, false), 0);
  // Lines 0-9 take 99 bytes with their line end, later ones 100: lines 10, 21 and 32
  // each take the log past 1 KB.
  for (int i = 0; i < 33; ++i)
    EXPECT_EQ(log.writeLine(numberedLine(i), false), 0);
  log.close();

  // Three rotations happened; only two backups are kept, newest first.
  EXPECT_TRUE(fs::exists(tmp / "Error-1.log"));
  EXPECT_TRUE(fs::exists(tmp / "Error-2.log"));
  EXPECT_FALSE(fs::exists(tmp / "Error-3.log"));
  auto newest = readLines(tmp / "Error-1.log");
  auto older = readLines(tmp / "Error-2.log");
  auto current = readLines(tmp / "Error.log");
  // front() and back() may not be called on an empty list, so the test stops here if a backup has
  // no lines.
  ASSERT_FALSE(newest.empty());
  ASSERT_FALSE(older.empty());
  // The line that crossed the limit is the last line of the file it crossed.
  EXPECT_TRUE(older.front() == std::string(numberedLine(11).mb_str()));
  EXPECT_TRUE(older.back() == std::string(numberedLine(21).mb_str()));
  EXPECT_TRUE(newest.front() == std::string(numberedLine(22).mb_str()));
  EXPECT_TRUE(newest.back() == std::string(numberedLine(32).mb_str()));
  EXPECT_TRUE(current.empty());
  EXPECT_GE(fs::file_size(tmp / "Error-1.log"), 1024u);
}

TEST(LUM_CLogFile, RotatedLogStartsWithTheSameHeader) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "h.log", 1, 1, true), 0);
  // The test watches for the backup to appear instead of working out which line crosses the limit;
  // -1 means no rotation so far.
  int rotatedAt = -1;
  for (int i = 0; i < 20 && rotatedAt < 0; ++i) {
    log.writeLine(numberedLine(i), false);
    if (fs::exists(tmp / "h-1.log"))
      rotatedAt = i;
  }
  ASSERT_GE(rotatedAt, 0);
  log.writeLine(_T("after"), false);
  log.close();
  auto lines = readLines(tmp / "h.log");
  // The new log holds the seven header lines and the one line written after the rotation, nothing
  // from before it.
  ASSERT_EQ(lines.size(), 8u);
  expectHeaderAt(lines, 0, "Test log");
  EXPECT_EQ(lines[7], "after");
  auto backup = readLines(tmp / "h-1.log");
  expectHeaderAt(backup, 0, "Test log");
  EXPECT_TRUE(backup.back() == std::string(numberedLine(rotatedAt).mb_str()));
}

TEST(LUM_CLogFile, WithoutBackupsReachingTheLimitEmptiesTheLog) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "trace.log", 1, 0, true), 0);
  // Even without the header these eleven lines make 1090 bytes, so the limit is certainly reached
  // by the last of them.
  for (int i = 0; i < 11; ++i)
    log.writeLine(numberedLine(i), false);
  log.close();
  auto lines = readLines(tmp / "trace.log");
  // Fresh header, and at most the lines written since the rotation.
  expectHeaderAt(lines, 0, "Test log");
  // Without a rotation there would be 7 + 11 = 18 lines. Fewer than 11 leaves room for the header
  // and at most three others.
  EXPECT_LT(lines.size(), 11u);
  EXPECT_FALSE(fs::exists(tmp / "trace-1.log"));
}

// A private log stays private across rotations, with or without backups.
TEST(LUM_CLogFile, ARotatedLogKeepsThePermissionsOfTheLogBeforeIt) {
  for (unsigned backups : {1u, 0u}) {
    SCOPED_TRACE(backups);
    testsupport::TempDir tmp;
    const fs::path path = tmp / "private.log";
    // The file is created before the log opens it, so its permissions can be narrowed first. Open
    // then has to append to it as it is.
    std::ofstream(path).close();
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    LUM_CLogFile log;
    ASSERT_EQ(openLog(log, path, 1, backups, true), 0);
    // The lines pass 1 KB at least twice, so the backup that remains is itself a log made by a
    // rotation, not the file prepared above.
    for (int i = 0; i < 25; ++i)
      log.writeLine(numberedLine(i), false);
    log.writeLine(_T("after"), false);
    log.close();
    // A backup must exist exactly when one is allowed; the list below relies on that.
    ASSERT_EQ(backups == 1, fs::exists(tmp / "private-1.log"));
    std::vector<fs::path> logs{path};
    if (backups)
      logs.push_back(tmp / "private-1.log");
    for (const fs::path &file : logs) {
      struct stat info {};
      ASSERT_EQ(0, stat(file.c_str(), &info));
      // The mask drops the file type and keeps all permission bits, so an extra bit for group or
      // others fails the test.
      EXPECT_EQ(0600u, info.st_mode & 07777) << file;
    }
    auto lines = readLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("after", lines.back()) << "the new log is written after the rotation";
  }
}

TEST(LUM_CLogFile, BackupNamesOfAPathWithoutExtensionEndInADot) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "trace", 1, 1, false), 0);
  for (int i = 0; i < 11; ++i)
    log.writeLine(numberedLine(i), false);
  log.close();
  // The number goes between the base name and the dot, and the dot is written even when no
  // extension follows it.
  EXPECT_TRUE(fs::exists(tmp / "trace-1."));
}

TEST(LUM_CLogFile, LinesFromSeveralThreadsNeverInterleaveOrGetLostAcrossRotations) {
  testsupport::TempDir tmp;
  LUM_CLogFile log;
  // The 400 lines take about 31 KB, so a 4 KB limit rotates several times while the threads write.
  // A hundred backups are far more than needed, so no line is lost by dropping an old file.
  ASSERT_EQ(openLog(log, tmp / "mt.log", 4, 100, false), 0);
  const int threads = 4;
  const int perThread = 100;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i)
        log.writeLine(LUM_CString(_T("writer ")) + t + _T(" line ") + i + _T(" ") +
                          LUM_CString(std::string(60, 'a' + t).c_str()),
                      false);
    });
  for (auto &writer : writers)
    writer.join();
  // Closed only after all writers have ended, and before the files are read.
  log.close();

  int total = 0;
  // The back reference demands the same letter 60 times, so a line with a piece of another
  // writer's text in it does not match.
  std::regex wellFormed(R"(writer (\d) line \d+ ([a-d])\2{59})");
  // The current log and all backups are read together, since a line may have landed in any of
  // them.
  for (const auto &entry : fs::directory_iterator(tmp.path()))
    for (const auto &line : readLines(entry.path())) {
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(line, parts, wellFormed)) << line;
      // Writer 0 uses 'a', writer 1 'b' and so on; the number and the letters must come from the
      // same writer.
      EXPECT_EQ(parts[2].str()[0], 'a' + (parts[1].str()[0] - '0'));
      ++total;
    }
  EXPECT_EQ(total, threads * perThread);
}

TEST(LUM_CLogFile, LogThatCannotBeMovedAsideKeepsItsLines) {
  testsupport::TempDir tmp;
  fs::create_directory(tmp / "stuck-1.log"); // a folder where the first backup belongs
  // The entry inside keeps the folder from being removed as an empty one, so the place of the
  // backup stays blocked.
  fs::create_directory(tmp / "stuck-1.log/keep");
  LUM_CLogFile log;
  ASSERT_EQ(openLog(log, tmp / "stuck.log", 1, 1, false), 0);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(log.writeLine(numberedLine(i), false), 0);
  log.close();
  auto lines = readLines(tmp / "stuck.log");
  // All twelve lines remain in the one file: a failed move may let the log grow past its limit,
  // but must not empty it.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_TRUE(lines.front() == std::string(numberedLine(0).mb_str()));
}
