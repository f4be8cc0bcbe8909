// Code-page conversions and the WCHAR string functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// "aé€𝄞": 1-, 2-, 3- and 4-byte UTF-8 sequences; the last is a surrogate pair in UTF-16.
const char kUtf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
// The same four characters take 1 + 1 + 1 + 2 = 5 units here and 1 + 2 + 3 + 4 = 10 bytes in
// kUtf8. Both counts recur below, plus one where the terminator is included.
const WCHAR kUtf16[] = u"a\u00E9\u20AC\U0001D11E";

TEST(Win32CodePage, RoundTripsEveryUtf8Length) {
  // No target and a size of 0 ask only for the size needed. CP_ACP here and CP_UTF8 in the
  // conversion give the same count, as the ANSI code page is UTF-8 too.
  int needed = MultiByteToWideChar(CP_ACP, 0, kUtf8, -1, nullptr, 0);
  ASSERT_EQ(needed, 6); // 5 units and the terminator
  WCHAR wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, kUtf8, -1, wide, 8), 6);
  EXPECT_EQ(std::u16string(wide), std::u16string(kUtf16));

  int bytes = WideCharToMultiByte(CP_ACP, 0, kUtf16, -1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(bytes, int(sizeof kUtf8));
  char narrow[16] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, kUtf16, -1, narrow, 16, nullptr, nullptr), bytes);
  EXPECT_STREQ(narrow, kUtf8);
}

TEST(Win32CodePage, ExplicitLengthConvertsWithoutTerminator) {
  WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
  // With an explicit length of 2 the terminator is neither read nor added, so the caller has to
  // end the string itself.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 2, wide, 4), 2);
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], u'b');
  EXPECT_EQ(wide[2], u'x'); // nothing written past the count
}

TEST(Win32CodePage, TooSmallTargetFailsWithInsufficientBuffer) {
  WCHAR wide[3];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char narrow[2];
  SetLastError(0);
  // The euro sign needs 3 bytes and the terminator 1, so 2 bytes cannot hold them.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Win32CodePage, InvalidInputIsRefusedOrReplaced) {
  // The literal is split in two because a hex escape takes in every hex digit that follows;
  // without the split the b would become part of the escape.
  const char bad[] = "a\xFF" "b\xC3"; // stray byte and truncated sequence
  WCHAR wide[8] = {};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad, -1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  // Each bad spot becomes one U+FFFD: a, U+FFFD, b, U+FFFD and the terminator make 5.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bad, -1, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), u"a\uFFFDb\uFFFD");

  // Overlong encodings and encoded surrogates are invalid too.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, wide, 8), 0);
  // These three bytes would decode to U+D800, half of a surrogate pair, which UTF-8 must not
  // carry.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, wide, 8), 0);

  const WCHAR lone[] = {u'a', 0xD800, u'b', 0};
  char narrow[8] = {};
  BOOL usedDefault = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, lone, -1, narrow, 8, nullptr, nullptr), 0);
  // The lone surrogate turns into a question mark and sets usedDefault: a, ?, b and the terminator
  // make 4 bytes. In the other direction bad input became U+FFFD instead.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, narrow, 8, nullptr, &usedDefault), 4);
  EXPECT_STREQ(narrow, "a?b");
  EXPECT_TRUE(usedDefault);
}

TEST(Win32CodePage, BadArgumentsFail) {
  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "a", -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Win32CodePage, CRuntimeStyleConversions) {
  // Unlike the Windows calls, these count without the terminator: 5 units rather than 6.
  EXPECT_EQ(mbstowcs16(nullptr, kUtf8, 0), 5u);
  WCHAR wide[8];
  EXPECT_EQ(mbstowcs16(wide, kUtf8, 8), 5u);
  EXPECT_EQ(std::u16string(wide), std::u16string(kUtf16));
  EXPECT_EQ(mbstowcs16(wide, "a\xFF", 8), size_t(-1));

  EXPECT_EQ(wcs16tombs(nullptr, kUtf16, 0), sizeof kUtf8 - 1);
  char narrow[16];
  EXPECT_EQ(wcs16tombs(narrow, kUtf16, sizeof narrow), sizeof kUtf8 - 1);
  EXPECT_STREQ(narrow, kUtf8);
  // A character that does not fit whole is left out, never cut.
  char small[4] = {'x', 'x', 'x', 'x'};
  // After the a, 2 of the 3 bytes are left, too few for the 3-byte euro sign, so only 1 is
  // returned.
  EXPECT_EQ(wcs16tombs(small, u"a\u20AC", 3), 1u);
  EXPECT_EQ(small[0], 'a');
}

TEST(Win32WideString, LengthCopyCompare) {
  WCHAR buf[16];
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(kUtf16), 5u);
  wcscpy(buf, u"abc");
  wcscat(buf, u"de");
  EXPECT_EQ(std::u16string(buf), u"abcde");
  // buf holds abcde at this point; n = 4 overwrites indexes 0 to 3, and index 4 keeps its e.
  wcsncpy(buf, u"xy", 4); // pads with zeros up to n
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[4], u'e');

  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_GT(wcscmp(u"abc", u"ab"), 0);
  // Units compare unsigned: U+E9 sorts after ASCII.
  EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
}

TEST(Win32WideString, CaseInsensitiveCompareAndCaseMapping) {
  struct Case {
    const WCHAR *a;
    const WCHAR *b;
    bool equal;
  } cases[] = {
      {u"Hello", u"hELLO", true},
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},           // Latin-1
      {u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179", true}, // Latin Extended-A, both pairings
      {u"\u0394\u03A3", u"\u03B4\u03C3", true},               // Greek
      {u"\u041F\u0401", u"\u043F\u0451", true},               // Cyrillic incl. the 0x400 block
      {u"abc", u"abd", false},
      {u"ab", u"abc", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(_wcsicmp(c.a, c.b) == 0, c.equal) << win32::toUtf8(c.a) << " vs " << win32::toUtf8(c.b);
  }
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0); // compares folded, not raw (raw 'a' > 'B')

  WCHAR s[] = u"Stra\u00DFe \u00FF";
  _wcsupr(s);
  EXPECT_EQ(std::u16string(s), u"STRA\u00DFE \u0178"); // sharp s has no one-unit upper case
  _wcslwr(s);
  EXPECT_EQ(std::u16string(s), u"stra\u00DFe \u00FF");
  // U+00F7 sits among the lower-case Latin-1 letters; shifting it by 0x20 like them would give
  // U+00D7, the multiplication sign.
  EXPECT_EQ(towupper(WCHAR(u'\u00F7')), u'\u00F7'); // division sign is no letter
}

TEST(Win32WideString, Search) {
  const WCHAR *s = u"a/b/c.txt";
  EXPECT_EQ(wcschr(s, u'/'), s + 1);
  EXPECT_EQ(wcsrchr(s, u'/'), s + 3);
  EXPECT_EQ(wcschr(s, u'z'), nullptr);
  EXPECT_EQ(wcschr(s, 0), s + 9); // the terminator is found
  EXPECT_EQ(wcsstr(s, u"c.t"), s + 4);
  EXPECT_EQ(wcsstr(s, u""), s);
  EXPECT_EQ(wcsstr(s, u"txtx"), nullptr);
  // The earliest place in the text wins, not the first character of the set: the slash at 1
  // precedes the dot at 5.
  EXPECT_EQ(wcspbrk(s, u"./"), s + 1);
  EXPECT_EQ(wcspbrk(s, u"qz"), nullptr);
  EXPECT_EQ(wcsspn(u"abcab", u"ab"), 2u);
  EXPECT_EQ(wcscspn(u"abcab", u"c"), 2u);

  // A writable array, because wcstok ends each token by writing a terminator into the text. state
  // remembers where the next call with a null text goes on.
  WCHAR text[] = u"  one, two";
  WCHAR *state = nullptr;
  EXPECT_EQ(std::u16string(wcstok(text, u" ,", &state)), u"one");
  EXPECT_EQ(std::u16string(wcstok(nullptr, u" ,", &state)), u"two");
  EXPECT_EQ(wcstok(nullptr, u" ,", &state), nullptr);
}

TEST(Win32WideString, NumbersFromText) {
  WCHAR *end = nullptr;
  const WCHAR *s = u"  -42xyz";
  EXPECT_EQ(wcstol(s, &end, 10), -42);
  // Two spaces, the sign and two digits are consumed, so end points at index 5, the x.
  EXPECT_EQ(end, s + 5);
  EXPECT_EQ(wcstol(u"abc", &end, 10), 0);
  EXPECT_EQ(wcstoul(u"ff", nullptr, 16), 255u);
  EXPECT_EQ(wcstoul(u"0x10", nullptr, 0), 16u);
  // Base 0 goes by the prefix: 0x means 16, and a leading 0 alone means 8.
  EXPECT_EQ(wcstoul(u"010", nullptr, 0), 8u);
  EXPECT_EQ(wcstol(u"99999999999999999999", nullptr, 10), LONG_MAX); // saturates
  EXPECT_DOUBLE_EQ(wcstod(u"2.5e3", nullptr), 2500.0);
  // A non-ASCII digit-like unit ends the number instead of being misread.
  EXPECT_EQ(wcstol(u"12\uFF13", &end, 10), 12);
  EXPECT_EQ(_wtoi(u"7"), 7);
}

TEST(Win32WideString, NumbersToText) {
  char buf[72];
  WCHAR wbuf[72];
  EXPECT_STREQ(_itoa(-255, buf, 10), "-255");
  EXPECT_STREQ(_itoa(255, buf, 16), "ff");
  EXPECT_STREQ(_itoa(-1, buf, 16), "ffffffff"); // two's complement outside radix 10
  EXPECT_STREQ(_ultoa(4294967295UL, buf, 10), "4294967295");
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not fit
  // a signed literal.
  EXPECT_STREQ(_i64toa(-9223372036854775807LL - 1, buf, 10), "-9223372036854775808");
  EXPECT_EQ(std::u16string(_itow(-12, wbuf, 10)), u"-12");
  EXPECT_EQ(std::u16string(_ui64tow(18446744073709551615ULL, wbuf, 10)), u"18446744073709551615");
}

TEST(Win32NarrowString, WindowsNamedFunctionsKeepUtf8Intact) {
  EXPECT_EQ(_stricmp("HeLLo", "hello"), 0);
  EXPECT_NE(_stricmp("hello", "hellp"), 0);
  EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);
  char s[] = "Gr\xC3\xBC\xC3\x9F Dich";
  _strupr(s);
  EXPECT_STREQ(s, "GR\xC3\xBC\xC3\x9F DICH"); // multibyte sequences untouched
  _strlwr(s);
  EXPECT_STREQ(s, "gr\xC3\xBC\xC3\x9F dich");
  EXPECT_EQ(lstrlenW(kUtf16), 5);
  EXPECT_EQ(lstrcmpiA("abc", "ABD"), -1);
  WCHAR w[4];
  // The count of 4 includes the terminator, so 3 characters are copied and the result is still
  // terminated.
  lstrcpynW(w, u"abcdef", 4);
  EXPECT_EQ(std::u16string(w), u"abc");
}

TEST(Win32String, ConversionHelpers) {
  EXPECT_EQ(win32::toUtf16(std::string(kUtf8)), std::u16string(kUtf16));
  EXPECT_EQ(win32::toUtf8(kUtf16), std::string(kUtf8));
  EXPECT_EQ(win32::toUtf8(static_cast<const WCHAR *>(nullptr)), "");
}

} // namespace
