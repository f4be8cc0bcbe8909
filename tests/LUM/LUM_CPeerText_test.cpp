// A peer's text made safe to show, in both string widths: what is removed, what is kept, and
// where a name is cut.
#include <string>

#include <gtest/gtest.h>

#include "LUM_CPeerText.h"
#include "LUM_TestText.h"

using lumtest::lstr;
using lumtest::utf8;

namespace {

TEST(LUM_CPeerText, RemovesControlsSeparatorsAndDirectionChanges) {
  struct Case {
    const char *label;
    std::string text;
    std::string plain;
  } cases[] = {
      {"C0 and DEL", "Ann\r\nX\x1b[2J\x7f", "AnnX[2J"},
      {"C1", "Ann\xC2\x85X\xC2\x9B" "1m", "AnnX1m"},
      {"line and paragraph separators", "Ann\xE2\x80\xA8X\xE2\x80\xA9Y", "AnnXY"},
      {"embeddings and overrides", "\xE2\x80\xAA" "a\xE2\x80\xAB" "b\xE2\x80\xAC" "c\xE2\x80\xAD" "d\xE2\x80\xAE" "exe.txt",
       "abcdexe.txt"},
      {"isolates", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", "abc"},
      {"kept: letters, marks, no-break space, emoji", "J\xC3\xB6rg\xC2\xA0\xE2\x80\x8E" "A\xF0\x9F\x98\x80",
       "J\xC3\xB6rg\xC2\xA0\xE2\x80\x8E" "A\xF0\x9F\x98\x80"},
      {"empty", "", ""},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.label);
    EXPECT_EQ(each.plain, utf8(LUM_CPeerText::plainText(lstr(each.text.c_str()), -1)));
  }
}

// A name keeps 64 characters, counted as characters in both widths (a character outside 16
// bits is one, never cut in half); removed characters do not count.
TEST(LUM_CPeerText, NameIsCutAtSixtyFourCharacters) {
  std::string emoji = "\xF0\x9F\x98\x80";
  std::string sixtyFive;
  for (int i = 0; i < 65; ++i)
    sixtyFive += emoji + "\xE2\x80\xAE";
  std::string sixtyFour;
  for (int i = 0; i < 64; ++i)
    sixtyFour += emoji;
  EXPECT_EQ(sixtyFour, utf8(LUM_CPeerText::plainText(lstr(sixtyFive.c_str()))));
  EXPECT_EQ("ab", utf8(LUM_CPeerText::plainText(lstr("a\nbc"), 2)));
  EXPECT_EQ(65 * 4, static_cast<int>(utf8(LUM_CPeerText::plainText(lstr(sixtyFive.c_str()), -1)).size()));
}

#ifdef UNICODE
// A lone half of a surrogate pair is no character.
TEST(LUM_CPeerText, LoneSurrogateHalvesAreDropped) {
  const WCHAR units[] = {u'a', 0xD83D, u'b', 0xDE00, u'c', 0xD83D, 0xDE00, 0xD800, 0};
  EXPECT_EQ("abc\xF0\x9F\x98\x80", utf8(LUM_CPeerText::plainText(LUM_CString(units), -1)));
}
#endif

} // namespace
