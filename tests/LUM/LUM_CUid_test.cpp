/*
 * Checks 128-bit ids made of four 32-bit numbers, two for the time and two random, and their text
 * form. Ids are built from numbers, parsed from text or generated, then compared by number and by
 * text. assignFrom and generate report failure through a non-zero result and leave the id as it
 * was, while assigning a bad text with = ends the process. One test switches off the platform's
 * random source and must switch it on again before other ids are generated.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "LUM_CUid.h"
#include "LUM_ReportCapture.h"

namespace {

std::string utf8(const LUM_CString &text) { return std::string((const char *)text.mb_str()); }

TEST(LUM_CUid, TextIsFourGroupsOfEightLowerCaseHexDigits) {
  EXPECT_EQ(utf8(LUM_CUid()), "00000000-00000000-00000000-00000000");
  EXPECT_TRUE(LUM_CUid() == LUM_CUid(0, 0, 0, 0));
  EXPECT_EQ(utf8(LUM_CUid(1, 2, 3, 10)), "00000001-00000002-00000003-0000000a");
  EXPECT_EQ(utf8(LUM_CUid(0xFFFFFFFF, 0xABCDEF01, 0, 0x10)), "ffffffff-abcdef01-00000000-00000010");
  EXPECT_EQ(utf8(LUM_CUid(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210)), "01234567-89abcdef-fedcba98-76543210");
}

// A valid text has 35 characters: four groups of 8 hex digits in either case, with dashes at 8, 17
// and 26. What follows is ignored, provided that the 36th character is a blank or a tab.
TEST(LUM_CUid, ValidTextsAreRecognised) {
  struct Case {
    const TCHAR *text;
    bool valid;
  } cases[] = {
      {_T("00000001-00000002-00000003-0000000a"), true},    {_T("00000001-00000002-00000003-0000000a and more"), true},
      {_T("00000001-00000002-00000003-0000000a\tx"), true}, {_T("ABCDEF01-00000002-00000003-0000000A"), true},
      {_T("00000001-00000002-00000003-0000000"), false},   // 34 characters
      {_T("00000001x00000002-00000003-0000000a"), false},  // '-' missing at 8
      {_T("00000001-00000002x00000003-0000000a"), false},  // at 17
      {_T("00000001-00000002-00000003x0000000a"), false},  // at 26
      {_T("00000001-00000002-00000003-0000000ab"), false}, // 36th neither blank nor end
      {_T("0000000g-00000002-00000003-0000000a"), false},   {_T(""), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LUM_CUid::isValidUid(LUM_CString(c.text)), c.valid) << utf8(LUM_CString(c.text));
}

TEST(LUM_CUid, AssignFromParsesAndKeepsTheGivenText) {
  LUM_CUid lower;
  LUM_CUid upper;
  ASSERT_EQ(lower.assignFrom(LUM_CString(_T("abcdef01-00000002-00000003-0000000a"))), 0);
  ASSERT_EQ(upper.assignFrom(LUM_CString(_T("ABCDEF01-00000002-00000003-0000000A rest"))), 0);
  EXPECT_EQ(upper.getTimeLow(), 0xABCDEF01u);
  EXPECT_EQ(upper.getTimeHigh(), 2u);
  EXPECT_EQ(upper.getRandom1(), 3u);
  EXPECT_EQ(upper.getRandom2(), 10u);
  // Equality goes by the four numbers, so neither the case of the digits nor the kept text counts.
  EXPECT_TRUE(lower == upper);
  EXPECT_EQ(utf8(upper), "ABCDEF01-00000002-00000003-0000000A rest");
  // A copy rebuilds the text from the numbers.
  EXPECT_EQ(utf8(LUM_CUid(upper)), "abcdef01-00000002-00000003-0000000a");
}

TEST(LUM_CUid, InvalidTextIsRefusedAndLeavesTheId) {
  LUM_CUid uid(1, 2, 3, 4);
  EXPECT_EQ(uid.assignFrom(LUM_CString(_T("not a uid"))), 381);
  EXPECT_TRUE(uid == LUM_CUid(1, 2, 3, 4));
  EXPECT_EQ(utf8(uid), "00000001-00000002-00000003-00000004");
}

TEST(LUM_CUidDeathTest, AssigningInvalidTextIsFatal) {
  // The assignment has no result to report a failure with, so it exits with code 1. The block runs
  // in a child process, and the pattern is matched against what that process writes to stderr.
  EXPECT_EXIT(
      {
        LUM_CUid uid;
        uid = LUM_CString(_T("00000001-00000002"));
      },
      testing::ExitedWithCode(1), "LUM_SUCCEEDED\\( tError \\)");
}

TEST(LUM_CUid, GeneratedIdsCarryTimeAndFreshRandomParts) {
  // Read before generating, so it is a lower bound for the time in both ids.
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  LUM_CUid first;
  LUM_CUid second;
  ASSERT_EQ(first.generate(), 0);
  ASSERT_EQ(second.generate(), 0);
  // Only the random parts are compared, because differing time stamps would hide a repeated random
  // part.
  EXPECT_FALSE(first.getRandom1() == second.getRandom1() && first.getRandom2() == second.getRandom2());
  EXPECT_FALSE(first.getRandom1() == 0 && first.getRandom2() == 0);
  uint64_t stamp = ((uint64_t)first.getTimeHigh() << 32) | first.getTimeLow();
  uint64_t start = ((uint64_t)before.dwHighDateTime << 32) | before.dwLowDateTime;
  EXPECT_GE(stamp, start);
  // The subtraction is unsigned and would wrap to a huge number if the stamp were earlier than the
  // start. Ten seconds are 100,000,000 units of 100 ns.
  EXPECT_LT(stamp - start, 10ull * 10000000); // within ten seconds
  EXPECT_TRUE(LUM_CUid::isValidUid(first));
}

// Without random numbers an id would be nothing but a time stamp: generate refuses.
TEST(LUM_CUid, GenerateFailsWithoutRandomness) {
  // Must exist before generate is called, so that it catches the one report expected below.
  LUM_ReportCapture capture;
  LUM_CUid uid(1, 2, 3, 4);
  win32::setRandomUnavailableForTests(true);
  int result = uid.generate();
  // Switched back before any check, so a failure can't leave later tests without random numbers.
  win32::setRandomUnavailableForTests(false);
  EXPECT_EQ(result, 382);
  EXPECT_TRUE(uid == LUM_CUid(1, 2, 3, 4));
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_NE(capture.onlyText().find("LUM_CUid::generate"), std::string::npos) << capture.onlyText();
}

} // namespace
