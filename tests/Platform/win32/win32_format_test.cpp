// printf-style formatting with the Windows conventions, both widths.
#include <windows.h>
#include <tchar.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The string is built from the returned length, because a result that exactly fills 256 characters
// has no terminator. EXPECT_GE records a failure without stopping, so a negative n is mapped to 0
// before the cast to size_t would turn it into a huge length.
std::u16string wfmt(const WCHAR *format, ...) {
  WCHAR buf[256];
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buf, 256, format, args);
  va_end(args);
  EXPECT_GE(n, 0);
  return std::u16string(buf, size_t(n < 0 ? 0 : n));
}

std::string nfmt(const char *format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buf, 256, format, args);
  va_end(args);
  EXPECT_GE(n, 0);
  return std::string(buf, size_t(n < 0 ? 0 : n));
}

TEST(Win32Format, WideFormatTakesWideStringsForPercentS) {
  // %S takes the opposite width from the format, so here it reads narrow bytes and decodes them as
  // UTF-8: C3 A9 becomes U+00E9. The h, l and w prefixes fix the width whatever the format is.
  EXPECT_EQ(wfmt(u"%s|%S|%hs|%ls|%ws", u"w\u00E9", "n\xC3\xA9", "h", u"l", u"w"), u"w\u00E9|n\u00E9|h|l|w");
  EXPECT_EQ(wfmt(u"%c%C%hc%lc", WCHAR(u'\u20AC'), 'n', 'h', WCHAR(u'l')), u"\u20ACnhl");
  EXPECT_EQ(wfmt(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd"), u"[   ab][ab   ][ab]");
  EXPECT_EQ(wfmt(u"%s", static_cast<const WCHAR *>(nullptr)), u"(null)");
}

TEST(Win32Format, NarrowFormatTakesNarrowStringsForPercentS) {
  EXPECT_EQ(nfmt("%s|%S|%ls|%hs", "n", u"w\u00E9", u"l", "h"), "n|w\xC3\xA9|l|h");
  EXPECT_EQ(nfmt("%c%C", 'a', WCHAR(u'\u00E9')), "a\xC3\xA9");
}

TEST(Win32Format, NumbersAndSizePrefixes) {
  // The calls run while the array is initialised, so a negative length is reported from inside
  // nfmt, before the loop compares anything. In the starred case the width -4 means left-justify
  // in 4 columns, giving "42" and two spaces.
  struct Case {
    std::string expected;
    std::string actual;
  } cases[] = {
      {"-42|42|2a|2A|52", nfmt("%d|%u|%x|%X|%o", -42, 42u, 42, 42, 42)},
      {"00042|42   |+42| 42|0x2a", nfmt("%05d|%-5d|%+d|% d|%#x", 42, 42, 42, 42, 42)},
      {"  42|42  ", nfmt("%*d|%-*d", 4, 42, -4, 42)},
      {"-9223372036854775808|18446744073709551615", nfmt("%I64d|%I64u", INT64_MIN, UINT64_MAX)},
      {"-1|4294967295", nfmt("%lld|%I32u", -1LL, 4294967295u)},
      {"123456789012", nfmt("%Iu", size_t(123456789012ULL))},
      {"1.50|1.5e+00|0.1", nfmt("%.2f|%.1e|%g", 1.5, 1.5, 0.1)},
      {"100%", nfmt("100%%")},
  };
  for (const auto &c : cases) EXPECT_EQ(c.actual, c.expected);
  // 3.142 takes five characters, so width 8 adds three leading zeros.
  EXPECT_EQ(wfmt(u"%I64x|%08.3f", 0xABCDEF0123LL, 3.14159), u"abcdef0123|0003.142");
}

TEST(Win32Format, LongIsThirtyTwoBitsAsInWindowsCode) {
  LONG negative = -5;
  DWORD big = 0xFFFFFFFFu;
  EXPECT_EQ(nfmt("%ld|%lu|%lx", negative, big, big), "-5|4294967295|ffffffff");
}

TEST(Win32Format, BoundedFormsReportTruncation) {
  char buf[8];
  // The fill makes any write past count visible.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(_snprintf(buf, 4, "%s", "abcdef"), -1);
  // The cut text has no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(buf[4], 'x'); // nothing beyond count

  // Exactly filling count returns the length without a terminator.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(_snprintf(buf, 3, "abc"), 3);
  EXPECT_EQ(buf[3], 'x');

  WCHAR wbuf[8];
  EXPECT_EQ(_snwprintf(wbuf, 8, u"%d", 7), 1);
  EXPECT_EQ(std::u16string(wbuf), u"7");
  EXPECT_EQ(_snwprintf(wbuf, 2, u"%s", u"abc"), -1);
}

TEST(Win32Format, LongOutputIsNotCutShort) {
  std::u16string wide(700, u'x');
  std::u16string out(1100, u'\0');
  int n = _snwprintf(out.data(), 1001, u"%s%s", wide.c_str(), wide.c_str());
  EXPECT_EQ(n, -1); // 1400 characters do not fit 1001
  char big[1001];
  // 600 digits plus a terminator fit in 1001, and the single 1 lands last, at index 599.
  EXPECT_EQ(_snprintf(big, sizeof big, "%0600d", 1), 600);
  EXPECT_EQ(big[599], '1');
}

TEST(Win32Format, WindowFormattingCutsAt1024) {
  std::string big(2000, 'y');
  std::string out(2100, '\0');
  // wsprintfA takes no size, and its 1024 limit includes the terminator, leaving 1023 characters.
  // The 2100-character buffer could hold all 2000, so the cut comes from the function.
  EXPECT_EQ(wsprintfA(out.data(), "%s", big.c_str()), 1023);
  EXPECT_EQ(std::strlen(out.c_str()), 1023u);
  WCHAR w[16];
  EXPECT_EQ(wsprintfW(w, u"%s/%S", u"a", "b"), 3);
  EXPECT_EQ(std::u16string(w), u"a/b");
}

TEST(Win32Format, UnknownConversionStaysAsWritten) {
  EXPECT_EQ(nfmt("a%qb"), "a%qb");
  EXPECT_EQ(nfmt("end%"), "end%");
  // A real address is passed so that a store through %n would show up as a changed sink.
  int sink = 0;
  EXPECT_EQ(nfmt("x%ny", &sink), "xy"); // %n writes nothing
  EXPECT_EQ(sink, 0);
}

TEST(Win32Format, GenericTextNamesFollowTheBuildWidth) {
  TCHAR buf[64];
  _stprintf(buf, _T("%s=%d %I64d"), _T("k"), 3, 5LL);
  EXPECT_EQ(_tcscmp(buf, _T("k=3 5")), 0);
  EXPECT_EQ(_sntprintf(buf, 64, _T("%s"), _T("abc")), 3);
  EXPECT_EQ(_tcstol(_T("0x1F"), nullptr, 16), 31);
  EXPECT_EQ(_tcsicmp(_T("ABC"), _T("abc")), 0);
  WCHAR wbuf[32];
  // This swprintf form takes no count, so wbuf must be large enough for the whole result.
  swprintf(wbuf, u"%s-%S", u"w", "n");
  EXPECT_EQ(std::u16string(wbuf), u"w-n");
}

} // namespace
