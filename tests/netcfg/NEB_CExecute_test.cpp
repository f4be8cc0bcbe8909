// Child processes with captured output: whole output, time-outs, argument quoting, and
// programs that cannot be started.
#include "NEB_CExecute.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Runs a helper program through NEB_CExecute::Execute and checks the returned code together with
// the output string. Each helper command starts with the quoted path, so blanks in it do not split
// it, then a word choosing what the child does. Code 0 goes with a finished child, 503 with a
// time-out and 501 with a failed start.
std::string helper() { return std::string("\"") + NETCFG_CHILD_HELPER + "\""; }

std::string text(const LUM_CString &value) { return std::string(value.c_str()); }

TEST(NEB_CExecute, CapturesWhatTheChildPrints) {
  LUM_CString output;
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " ok").c_str(), output, 5000, nullptr, 1), 0);
  EXPECT_EQ(text(output), "ok\n");
}

TEST(NEB_CExecute, OutputOfAMegabyteArrivesWhole) {
  LUM_CString output;
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " write 1048576").c_str(), output, 10000, nullptr, 1), 0);
  std::string expected;
  // Byte 25 is 'z', byte 26 is 'a' again and the last one, 1048575, is 'v'; a lost piece shifts
  // the pattern unless its length is a multiple of 26.
  for (int i = 0; i < 1048576; ++i)
    expected += static_cast<char>('a' + i % 26);
  ASSERT_EQ(output.strlen(), 1048576);
  // Compared as a bool so that a failure does not print two megabyte strings.
  EXPECT_TRUE(text(output) == expected);
}

TEST(NEB_CExecute, AChildThatPrintsNothingLeavesTheOutputAsItWas) {
  LUM_CString output(_T("before"));
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " write 0").c_str(), output, 5000, nullptr, 1), 0);
  EXPECT_EQ(text(output), "before");
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " ok").c_str(), output, 5000, nullptr, 0), 0)
      << "without capture the output is not touched";
  EXPECT_EQ(text(output), "before");
}

TEST(NEB_CExecute, QuotedArgumentsArriveAsOneArgumentEach) {
  LUM_CString output;
  std::string line = helper() + " args \"two words\" \"say \\\"hi\\\" now\" plain";
  EXPECT_EQ(NEB_CExecute::Execute(line.c_str(), output, 5000, nullptr, 1), 0);
  EXPECT_EQ(text(output), "[two words]\n[say \"hi\" now]\n[plain]\n");
}

TEST(NEB_CExecute, StandardInputReachesTheChild) {
  LUM_CString output;
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " stdin").c_str(), output, 5000, nullptr, 1, "line one\n"), 0);
  EXPECT_EQ(text(output), "line one\n");
}

TEST(NEB_CExecute, ATimedOutChildIsEnded) {
  LUM_CString output;
  EXPECT_EQ(NEB_CExecute::Execute((helper() + " sleep 5000").c_str(), output, 200, nullptr, 1), 503);
  struct Probe : NEB_CExecute {
    static DWORD lastChild() { return dwProcessId; }
  };
  // Signal 0 delivers nothing and only tests for existence; a zombie still counts, so the child
  // must have been reaped as well as ended.
  EXPECT_NE(kill(static_cast<pid_t>(Probe::lastChild()), 0), 0) << "the child is no longer running";
}

TEST(NEB_CExecute, ProgramsThatCannotBeStartedAnswer501) {
  // The bare names show that PATH is not searched, since sh would otherwise be found.
  const char *lines[] = {"/nonexistent/tool -x", "netcfg_child_helper ok", "sh -c true", "", "\"\""};
  for (const char *line : lines) {
    LUM_CString output(_T("kept"));
    EXPECT_EQ(NEB_CExecute::Execute(line, output, 5000, nullptr, 1), 501) << line;
    EXPECT_EQ(text(output), "kept");
  }
}

} // namespace
