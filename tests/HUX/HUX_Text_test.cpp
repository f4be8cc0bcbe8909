// Text between the client's UTF-8 and the services' UTF-16.
#include <gtest/gtest.h>

#include "GSI_Text.h"

namespace {

TEST(EngineText, RoundTripsAndReplacesBrokenSequences) {
  const struct {
    std::u16string wide;
    const char *narrow;
  } cases[] = {
      {u"plain", "plain"},
      {u"\u00c9quipe \u4e2d", "\xc3\x89quipe \xe4\xb8\xad"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx"},  // lone high surrogate
      {std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},          // lone low surrogate
  };
  for (const auto &c : cases)
    EXPECT_STREQ(c.narrow, static_cast<LPCTSTR>(GSI_narrow(c.wide.c_str())));
  EXPECT_EQ(u"\u00c9quipe \U0001F600", GSI_wide("\xc3\x89quipe \xf0\x9f\x98\x80"));
  EXPECT_EQ(u"a\uFFFDb", GSI_wide("a\xff" "b"));
  EXPECT_STREQ("", static_cast<LPCTSTR>(GSI_narrow(nullptr)));
}

TEST(EngineText, NamesNeverOverrunOrGetCut) {
  WCHAR buffer[4];
  EXPECT_TRUE(GSI_copyName("abc", buffer, 4));
  EXPECT_EQ(u"abc", std::u16string(buffer));
  EXPECT_FALSE(GSI_copyName("abcd", buffer, 4));
  EXPECT_EQ(u"", std::u16string(buffer));
  // Shown texts are cut between characters: a surrogate pair is never split.
  GSI_copyShown(u"ab\U0001F600", buffer, 4);
  EXPECT_EQ(u"ab", std::u16string(buffer));
  GSI_copyShown(u"a\U0001F600", buffer, 4);
  EXPECT_EQ(u"a\U0001F600", std::u16string(buffer));
}

} // namespace
