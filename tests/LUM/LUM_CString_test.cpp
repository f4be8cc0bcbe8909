// Strings in both widths: the narrow build counts UTF-8 bytes, the wide build UTF-16 units.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "LUM_TestText.h"

using lumtest::lstr;
using lumtest::utf8;

namespace {

// Opens the storage members to the tests: the capacity in characters, terminator included, and
// whether the text lies in the buffer inside the object or in separate storage.
class StringProbe : public LUM_CString {
public:
  using LUM_CString::LUM_CString;
  int capacity() const { return m_capacity; }
  bool usesInlineBuffer() const { return m_pData == m_inline; }
};

#ifdef UNICODE
// Selects the expected value wherever the two widths give different lengths, digits or case
// folding.
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif

} // namespace

TEST(LUM_CString, StorageStaysInlineUpTo127CharactersThenMovesTo256) {
  StringProbe s;
  // 127 characters and the terminator fill the 128 places exactly.
  for (int i = 0; i < 127; ++i)
    s += _T('x');
  EXPECT_EQ(s.strlen(), 127);
  EXPECT_EQ(s.capacity(), 128);
  EXPECT_TRUE(s.usesInlineBuffer());

  // The 128th character needs 129 places with the terminator, so the capacity goes up a whole step
  // to 256 and the text leaves the inline buffer.
  s += _T('y');
  EXPECT_EQ(s.strlen(), 128);
  EXPECT_EQ(s.capacity(), 256);
  EXPECT_FALSE(s.usesInlineBuffer());
  EXPECT_EQ(s.rightChar(), _T('y'));
  EXPECT_EQ(s.leftChar(), _T('x'));

  // Shrinking keeps the storage.
  s.clear();
  EXPECT_EQ(s.capacity(), 256);
  EXPECT_TRUE(s.isEmpty());
}

// The capacity works out as (length / 128 + 1) * 128 in whole numbers. Length 127 gives 0 + 1
// steps, so 128; length 128 gives 1 + 1, so 256; length 1000 gives 7 + 1, so 1024. An exact
// multiple moves up a step because the terminator needs a place too.
TEST(LUM_CString, CapacityIsTheNextMultipleOf128AboveTheLength) {
  const struct {
    int length;
    int capacity;
  } cases[] = {{0, 128}, {127, 128}, {128, 256}, {255, 256}, {256, 384}, {1000, 1024}};
  for (const auto &c : cases) {
    StringProbe s;
    s.strfill(_T('a'), c.length);
    EXPECT_EQ(s.strlen(), c.length);
    EXPECT_EQ(s.capacity(), c.capacity) << "length " << c.length;
  }
}

TEST(LUM_CString, NumbersBecomeDecimalText) {
  // Must go through an unsigned conversion; read as a signed int the same bits would print as -1.
  EXPECT_EQ(utf8(LUM_CString(UINT_MAX)), "4294967295");
  EXPECT_EQ(utf8(LUM_CString(-1)), "-1");
  EXPECT_EQ(utf8(LUM_CString(0)), "0");
  // The smallest int has no positive counterpart in int, so a conversion that simply negates first
  // would break here.
  EXPECT_EQ(utf8(LUM_CString(INT_MIN)), "-2147483648");
  EXPECT_EQ(utf8(LUM_CString(-5L)), "-5");
  // The width of long depends on the platform, so the expected text is computed.
  EXPECT_EQ(utf8(LUM_CString(ULONG_MAX)), std::to_string(ULONG_MAX));

  LUM_CString appended(_T("n="));
  // A number is appended as its digits, not as the character with that code.
  appended += UINT_MAX;
  EXPECT_EQ(utf8(appended), "n=4294967295");

  LUM_CString assigned(_T("old"));
  assigned = 42;
  EXPECT_EQ(utf8(assigned), "42");

  // The desktop keeps 15 significant digits, the handheld printf's default 6.
  EXPECT_EQ(utf8(LUM_CString(0.1)), "0.1");
  EXPECT_EQ(utf8(LUM_CString(2.5)), "2.5");
  // 15 digits after the point on the desktop, 6 on the handheld. At 17 digits 0.1 above would show
  // its rounding error, while both settings here hide it.
  EXPECT_EQ(utf8(LUM_CString(1.0 / 3.0)), kWide ? "0.333333" : "0.333333333333333");
  // The exponent 20 is beyond both precisions, so both builds switch to exponent form.
  EXPECT_EQ(utf8(LUM_CString(1e20)), "1e+20");
}

TEST(LUM_CString, PlusBuildsANewStringAndLeavesTheOperandAlone) {
  const LUM_CString base(_T("Error "));
  // Each + picks its conversion from the operand type: 5 and 12u become digits, the character is
  // appended as itself, and 1.5 goes through the floating-point format.
  LUM_CString text = base + 5 + _T(" in ") + LUM_CString(_T("LUM_CFile")) + _T(':') + 12u + _T(" ") + 1.5;
  EXPECT_EQ(utf8(text), "Error 5 in LUM_CFile:12 1.5");
  EXPECT_EQ(utf8(base), "Error ");

  // Appending the character 0 appends nothing.
  LUM_CString withZero = base + static_cast<TCHAR>(0);
  EXPECT_EQ(withZero.strlen(), base.strlen());
}

TEST(LUM_CString, TextFromItsOwnStorageIsCopiedSafely) {
  LUM_CString s(_T("abcdef"));
  // Source and destination are the same text, so the length to copy has to be fixed before the
  // terminator is overwritten; otherwise the copy would chase its own end.
  s += s;
  EXPECT_EQ(utf8(s), "abcdefabcdef");

  // Growing past the inline buffer while appending from it.
  StringProbe big;
  big.strfill(_T('z'), 100);
  // 200 characters no longer fit the inline buffer, and the source pointer points into that
  // buffer. The old text must stay readable until it has been copied.
  big += big.c_str();
  EXPECT_EQ(big.strlen(), 200);
  // As strcspn here counts the leading characters that are in the set, 200 proves that each one is
  // still a z.
  EXPECT_EQ(big.strcspn(_T("z")), 200);

  LUM_CString tail(_T("0123456789"));
  // The source starts four characters inside the destination, so the ranges overlap and the copy
  // has to cope with that.
  tail.strcpy(tail.c_str() + 4);
  EXPECT_EQ(utf8(tail), "456789");
}

TEST(LUM_CString, ConstructionAndAssignmentCopyTheRightCharacters) {
  EXPECT_EQ(utf8(LUM_CString(_T("abcdef"), 3)), "abc");
  // The count is an upper limit; the copy ends at the terminator even when 10 is asked for.
  EXPECT_EQ(utf8(LUM_CString(_T("ab"), 10)), "ab");
  EXPECT_EQ(utf8(LUM_CString(LUM_CString(_T("abcdef")), 4)), "abcd");
  // A negative count gives an empty string, both here and in strncpy below.
  EXPECT_EQ(utf8(LUM_CString(LUM_CString(_T("abcdef")), -1)), "");
  // A narrow and a UTF-16 character are both accepted in either build, whichever of them matches
  // the build's own width.
  EXPECT_EQ(utf8(LUM_CString('q')), "q");
  EXPECT_EQ(utf8(LUM_CString(u'q')), "q");

  LUM_CString s;
  EXPECT_EQ(utf8(s.strncpy(_T("abcdef"), 2)), "ab");
  EXPECT_EQ(utf8(s.strncpy(_T("abcdef"), -3)), "");
  EXPECT_EQ(utf8(s.strncpy(_T("abc"), 99)), "abc");
  EXPECT_EQ(utf8(s.strfill(_T('-'), 5)), "-----");
  EXPECT_EQ(utf8(s.strfill(_T('-'), 0)), "");

  // Hands out the storage for direct writing. Three characters are requested, but the caller also
  // writes raw[3], so there has to be room for the terminator as well.
  TCHAR *raw = s.dirtyLoad(3);
  raw[0] = _T('x');
  raw[1] = _T('y');
  raw[2] = _T('z');
  raw[3] = 0;
  EXPECT_EQ(s.strlen(), 3);
  EXPECT_EQ(utf8(s), "xyz");
}

TEST(LUM_CString, ComparisonsFollowTheCFunctions) {
  const LUM_CString s(_T("Hello"));
  EXPECT_EQ(s.strcmp(_T("Hello")), 0);
  // The first difference is at index 3, where 'l' sorts before 'p'.
  EXPECT_LT(s.strcmp(_T("Help")), 0);
  // "Hell" is a prefix of the text, and the longer text is the greater one.
  EXPECT_GT(s.strcmp(_T("Hell")), 0);
  // Three characters compare "Hel" with "Hel"; the fourth, 'l' against 'p', makes the difference
  // in the next check.
  EXPECT_EQ(s.strncmp(_T("Help"), 3), 0);
  EXPECT_NE(s.strncmp(_T("Help"), 4), 0);
  EXPECT_EQ(s.stricmp(_T("hELLO")), 0);
  EXPECT_EQ(s.strnicmp(_T("HELP"), 3), 0);
  EXPECT_TRUE(s == _T("Hello"));
  // With the literal on the left a member operator cannot serve, so this form needs its own
  // support.
  EXPECT_TRUE(_T("Hello") == s);
  EXPECT_TRUE(s != _T("hello"));
  EXPECT_TRUE(s < _T("World"));
  EXPECT_TRUE(s >= _T("Hello"));
  EXPECT_TRUE(s == LUM_CString(_T("Hello")));
  EXPECT_FALSE(s > LUM_CString(_T("Hello")));
}

TEST(LUM_CString, AccessBeyondTheEndGivesZero) {
  const LUM_CString s(_T("abc"));
  EXPECT_EQ(s[0], _T('a'));
  EXPECT_EQ(s[2], _T('c'));
  EXPECT_EQ(s[3], 0); // the terminator
  // Past the terminator and before the start the result is 0, so callers may probe neighbours
  // without checking the range.
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(LUM_CString().leftChar(), 0);
  EXPECT_EQ(LUM_CString().rightChar(), 0);

  // Filled with '#' so that a missing terminator would show up. Of the size 3 one place goes to
  // the terminator, which leaves "ab".
  TCHAR buffer[3] = {_T('#'), _T('#'), _T('#')};
  s.getCharString(buffer, 3);
  EXPECT_EQ(utf8(buffer), "ab");
}

TEST(LUM_CString, SearchesGivePositionsOrMinusOne) {
  const LUM_CString s(_T("a/b.c/d.e"));
  // Positions count from 0: the slashes are at 1 and 5, the dots at 3 and 7.
  EXPECT_EQ(s.strchr(_T('/')), 1);
  EXPECT_EQ(s.strrchr(_T('/')), 5);
  EXPECT_EQ(s.strchr(_T('x')), -1);
  EXPECT_EQ(s.strstr(_T("c/d")), 4);
  // 'c' and 'd' are both in the text but with a slash between them, so there is no match.
  EXPECT_EQ(s.strstr(_T("cd")), -1);
  // Gives the first position holding any character of the set; 'x' does not occur, so the dot at 3
  // decides.
  EXPECT_EQ(s.strpbrk(_T(".x")), 3);
  EXPECT_EQ(s.strpbrk(_T("xyz")), -1);
  // strcspn counts the leading run that DOES belong to the set.
  EXPECT_EQ(LUM_CString(_T("abcab")).strcspn(_T("ab")), 2);
  EXPECT_EQ(LUM_CString(_T("xab")).strcspn(_T("ab")), 0);
}

TEST(LUM_CString, PiecesClampToTheText) {
  // subString takes a start and a length. From 4 with length 99 only "ef" is left, and a start at
  // or beyond the length 6 gives an empty string. Negative and zero counts give an empty string as
  // well, and counts that are too large give what there is.
  const LUM_CString s(_T("abcdef"));
  const struct {
    LUM_CString got;
    const char *want;
  } cases[] = {
      {s.leftString(2), "ab"},     {s.leftString(0), ""},        {s.leftString(99), "abcdef"},
      {s.rightString(2), "ef"},    {s.rightString(6), "abcdef"}, {s.rightString(99), "abcdef"},
      {s.rightString(0), ""},      {s.rightString(-2), ""},      {s.subString(2, 3), "cde"},
      {s.subString(4, 99), "ef"},  {s.subString(6, 1), ""},      {s.subString(9, 1), ""},
      {s.subString(1, 0), ""},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(utf8(cases[i].got), cases[i].want) << "case " << i;
}

TEST(LUM_CString, KeywordsWalkThroughTheTextAndEndWithAnEmptyOne) {
  const LUM_CString s(_T("  ab cd"));
  // Starts with a value no call would return, so the check below proves that pos was written.
  int pos = -5;
  // Leading delimiters are skipped: the word covers 2 and 3, and pos is the delimiter after it, 4.
  // That value can be passed as the next start, because the delimiter there is skipped in turn.
  EXPECT_EQ(utf8(s.getKeyword(0, pos, _T(" "))), "ab");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(utf8(s.getKeyword(4, pos, _T(" "))), "cd");
  // The last word is ended by the end of the text, so pos is the length, 7.
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(utf8(s.getKeyword(7, pos, _T(" "))), "");
  // When no word is left pos goes back to 0. A loop has to stop on the empty word; going on with
  // pos would start over at the front.
  EXPECT_EQ(pos, 0);

  // Several delimiters, as callers split "key=value;key2=value2".
  const LUM_CString pairs(_T("k1=v1;k2=v2"));
  std::string words;
  int start = 0;
  // The same variable is passed as start and as result, so the start must not be lost when the new
  // position is written.
  for (LUM_CString word = pairs.getKeyword(start, pos, _T("=;")); !word.isEmpty();
       word = pairs.getKeyword(pos, pos, _T("=;")))
    words += utf8(word) + "|";
  EXPECT_EQ(words, "k1|v1|k2|v2|");

  EXPECT_EQ(utf8(LUM_CString(_T("  first second")).leftWord(_T(" "))), "first");
}

TEST(LUM_CString, DelimiterPositions) {
  const LUM_CString s(_T("ab,cd"));
  const int length = s.strlen();
  // The position just behind the last character counts as a delimiter, so the last word ends like
  // the others; one further no longer does.
  EXPECT_TRUE(s.isDelimiter(length, _T(",")));
  EXPECT_TRUE(s.isDelimiter(length, _T("")));
  EXPECT_FALSE(s.isDelimiter(length + 1, _T(",")));
  EXPECT_TRUE(s.isDelimiter(2, _T(",")));
  EXPECT_FALSE(s.isDelimiter(1, _T(",")));

  // A start outside the text, whether at the length or negative, gives 0 and not -1.
  EXPECT_EQ(s.leftDelimiterPos(length, _T(",")), 0);
  EXPECT_EQ(s.leftDelimiterPos(-1, _T(",")), 0);
  EXPECT_EQ(s.leftDelimiterPos(0, _T(",")), 2);
  // No comma follows position 3, and the end of the text does not count as a hit here, unlike in
  // isDelimiter.
  EXPECT_EQ(s.leftDelimiterPos(3, _T(",")), -1);
  // Both characters of the set occur, 'b' at 1 and the comma at 2; the rightmost one wins.
  EXPECT_EQ(s.rightDelimiterPos(_T(",b")), 2);
  EXPECT_EQ(s.rightDelimiterPos(_T("x")), -1);
}

TEST(LUM_CString, ReadLeftConsumesOneWordAndKeepsTheDelimiterAfterIt) {
  LUM_CString s(_T("  abc def"));
  EXPECT_EQ(utf8(s.readLeft(_T(" "))), "abc");
  // The skipped blanks and the word are gone, but the blank behind the word stays and is skipped
  // by the next call.
  EXPECT_EQ(utf8(s), " def");
  EXPECT_EQ(utf8(s.readLeft(_T(" "))), "def");
  EXPECT_EQ(utf8(s), "");

  LUM_CString blanks(_T("   "));
  EXPECT_EQ(utf8(blanks.readLeft(_T(" "))), "");
  // Without a word nothing is consumed. A loop over readLeft must therefore end on the empty word,
  // since text made of delimiters alone never gets shorter.
  EXPECT_EQ(utf8(blanks), "   ");
}

TEST(LUM_CString, RightWordIsEmptyWithoutADelimiter) {
  // Without a delimiter the result is empty, not the whole text; a delimiter at the very end gives
  // empty too, as nothing follows it.
  EXPECT_EQ(utf8(LUM_CString(_T("abc")).rightWord(_T("/"))), "");
  EXPECT_EQ(utf8(LUM_CString(_T("a/b/c")).rightWord(_T("/"))), "c");
  EXPECT_EQ(utf8(LUM_CString(_T("a/b/")).rightWord(_T("/"))), "");
}

// Both slashes separate folders, and a drive colon ends the folder part for the file name. The
// path comes without its last separator. An extension counts only behind the last separator, so
// the dot in "C:/dir.d/file" is ignored, and a dot that begins the name, as in ".profile", belongs
// to the name. "log." gets "txt" after its existing dot, and a drive needs the colon as the second
// character.
TEST(LUM_CString, FilePathParts) {
  // Chooses the method for a case. A failure prints it as a number from 0 for NAME to 5 for DRIVE,
  // so the order matters when reading the output.
  enum Op { NAME, PATH, EXT, NAME_PART, NEW_EXT_TXT, DRIVE };
  const struct {
    const TCHAR *input;
    Op op;
    const char *want;
  } cases[] = {
      {_T("abc"), NAME, "abc"},
      {_T("C:\\dir\\file.txt"), NAME, "file.txt"},
      {_T("dir/sub/"), NAME, ""},
      {_T("C:file"), NAME, "file"},
      {_T("C:\\dir\\file.txt"), PATH, "C:\\dir"},
      {_T("/home/user/x"), PATH, "/home/user"},
      {_T("abc"), PATH, ""},
      {_T("C:/dir.d/file"), EXT, ""},
      {_T("a.tar.gz"), EXT, "gz"},
      {_T("Security\\Trusted Peers\\0a1b.cer"), EXT, "cer"},
      {_T(""), EXT, ""},
      {_T("C:/x/.profile"), NAME_PART, ".profile"},
      {_T("C:/x/a.tar.gz"), NAME_PART, "a.tar"},
      {_T("C:/x.d/readme"), NAME_PART, "readme"},
      {_T("C:/x/a.doc"), NEW_EXT_TXT, "C:/x/a.txt"},
      {_T("C:/x.d/a"), NEW_EXT_TXT, "C:/x.d/a.txt"},
      {_T("log."), NEW_EXT_TXT, "log.txt"},
      {_T("C:/x"), DRIVE, "C:"},
      {_T("//srv/share"), DRIVE, ""},
      {_T(""), DRIVE, ""},
      {_T("ab:c"), DRIVE, ""},
  };
  for (const auto &c : cases) {
    const LUM_CString s(c.input);
    LUM_CString got;
    switch (c.op) {
    case NAME: got = s.getFileName(); break;
    case PATH: got = s.getFilePath(); break;
    case EXT: got = s.getFileExt(); break;
    case NAME_PART: got = s.getFileNamePart(); break;
    // The new extension is given without a dot; the method puts one in where the name has none.
    case NEW_EXT_TXT: got = s.getFileNewExt(_T("txt")); break;
    case DRIVE: got = s.getDrivePart(); break;
    }
    EXPECT_EQ(utf8(got), c.want) << "input " << utf8(c.input) << " op " << c.op;
  }
}

TEST(LUM_CString, EditingAtTheEdges) {
  LUM_CString s(_T("abcdef"));
  // A length of 0 leaves the text as it is and does not clear it.
  EXPECT_EQ(utf8(s.truncate(0)), "abcdef");
  EXPECT_EQ(utf8(s.truncate(6)), "abcdef");
  // Removing the full length from the right changes nothing either, whereas deleteLeft below
  // empties the text when the count reaches past its end. Code that wants an empty string should
  // use clear().
  EXPECT_EQ(utf8(s.deleteRight(s.strlen())), "abcdef");
  EXPECT_EQ(utf8(s.deleteRight(0)), "abcdef");
  // The calls from here on work on the result of the one before: "abcd", "abc", "bc", then
  // nothing.
  EXPECT_EQ(utf8(s.deleteRight(2)), "abcd");
  EXPECT_EQ(utf8(s.truncate(3)), "abc");
  EXPECT_EQ(utf8(s.deleteLeft(1)), "bc");
  EXPECT_EQ(utf8(s.deleteLeft(99)), "");

  EXPECT_EQ(utf8(LUM_CString(_T("   ")).trimRight(_T(" "))), "");
  EXPECT_EQ(utf8(LUM_CString(_T("   ")).trimLeft(_T(" "))), "");
  EXPECT_EQ(utf8(LUM_CString(_T("  x  ")).trim(_T(" "))), "x");
  // Only the ends are trimmed; the blank between x and y stays.
  EXPECT_EQ(utf8(LUM_CString(_T("\t x y \r\n")).trim(_T(" \t\r\n"))), "x y");

  EXPECT_EQ(utf8(LUM_CString(_T("a\\b\\c")).replace(_T('\\'), _T('/'))), "a/b/c");
  EXPECT_EQ(utf8(LUM_CString(_T("MiXeD 1")).strlwr()), "mixed 1");
  EXPECT_EQ(utf8(LUM_CString(_T("MiXeD 1")).strupr()), "MIXED 1");
  EXPECT_EQ(utf8(LUM_CString(_T("abc")).strset(_T('*'))), "***");
  EXPECT_EQ(utf8(LUM_CString(_T("abc")).strnset(_T('*'), 2)), "**c");
  // A count beyond the end stops at the text's length, so the text does not grow.
  EXPECT_EQ(utf8(LUM_CString(_T("abc")).strnset(_T('*'), 9)), "***");

  // Replacing by the terminator ends the text there; the length follows.
  LUM_CString cut(_T("key=value"));
  cut.replace(_T('='), 0);
  EXPECT_EQ(cut.strlen(), 3);
  EXPECT_EQ(utf8(cut), "key");
}

TEST(LUM_CString, SprintfFormatsInTheBuildWidthAndCutsAt1001Characters) {
  LUM_CString s;
  // %s takes text of the build's own character width, hence the _T around the argument.
  s.sprintf(_T("%s=%d (0x%x) %c"), _T("port"), 7550, 255u, _T('!'));
  EXPECT_EQ(utf8(s), "port=7550 (0xff) !");

  LUM_CString longText;
  longText.strfill(_T('w'), 1500);
  // c_str() is needed because variable arguments carry plain pointers, not string objects. 1500
  // characters go in and the result is cut to 1001.
  s.sprintf(_T("%s"), longText.c_str());
  EXPECT_EQ(s.strlen(), 1001);
  EXPECT_EQ(s.strcspn(_T("w")), 1001);
}

TEST(LUM_CString, NumbersFromText) {
  // Leading blanks are skipped and reading stops at the first character that is no digit; text
  // without a number gives 0.
  EXPECT_EQ(LUM_CString(_T("  42xyz")).getInt(), 42);
  EXPECT_EQ(LUM_CString(_T("abc")).getInt(), 0);
  EXPECT_EQ(LUM_CString(_T("-17")).getInt(), -17);
  EXPECT_EQ(LUM_CString(_T("99999999999")).getInt(), INT_MAX);
  EXPECT_EQ(LUM_CString(_T("-99999999999")).getInt(), INT_MIN);
  EXPECT_EQ(LUM_CString(_T("+8")).getLong(), 8L);
  EXPECT_EQ(static_cast<int>(LUM_CString(_T("12"))), 12);

  EXPECT_EQ(LUM_CString(_T("4294967295")).getUnsigned(), 4294967295u);
  // One above the largest 32-bit value stays at the maximum instead of wrapping to 0.
  EXPECT_EQ(LUM_CString(_T("4294967296")).getUnsigned(), 4294967295u);
  EXPECT_EQ(LUM_CString(_T("-1")).getUnsigned(), 4294967295u);
  // A minus sign wraps modulo 2^32: 4294967296 - 5 = 4294967291.
  EXPECT_EQ(LUM_CString(_T("-5")).getUnsigned(), 4294967291u);
  EXPECT_EQ(LUM_CString(_T("x5")).getUnsigned(), 0u);

  EXPECT_EQ(LUM_CString(_T("ff")).getUnsignedLong(16), 255ul);
  // Base 0 lets the prefix decide: "0x" means hexadecimal, a leading 0 octal, so "010" is 8, and
  // anything else decimal.
  EXPECT_EQ(LUM_CString(_T("0x10")).getUnsignedLong(0), 16ul);
  EXPECT_EQ(LUM_CString(_T("010")).getUnsignedLong(0), 8ul);
  EXPECT_EQ(LUM_CString(_T("10")).getUnsignedLong(0), 10ul);
  EXPECT_DOUBLE_EQ(LUM_CString(_T(" 2.5e3x")).getDouble(), 2500.0);
}

// A long of the base library is 32 bits in messages and files: text beyond that range
// saturates there, even where the platform's long is wider.
TEST(LUM_CString, LongsSaturateAt32Bits) {
  // The lowest value is written as -2147483647L - 1 because 2147483648 does not fit a 32-bit long
  // as a literal.
  const struct {
    const TCHAR *text;
    long expected;
  } signedCases[] = {{_T("2147483647"), 2147483647L},   {_T("2147483648"), 2147483647L},
                     {_T("99999999999"), 2147483647L},  {_T("-2147483648"), -2147483647L - 1},
                     {_T("-2147483649"), -2147483647L - 1}, {_T("-99999999999999999999"), -2147483647L - 1}};
  for (const auto &c : signedCases) {
    // Adds the input text to the failure output, which the table position alone would not show.
    SCOPED_TRACE(static_cast<const char *>(LUM_CString(c.text).mb_str()));
    EXPECT_EQ(LUM_CString(c.text).getLong(), c.expected);
    EXPECT_EQ(static_cast<long>(LUM_CString(c.text)), c.expected);
  }
  // Too large a value saturates, while a negative one wraps within 32 bits: "-0x10" gives
  // 4294967296 - 16 = 4294967280, also where long has 64 bits. Two signs are not a number, so
  // "--5" gives 0.
  const struct {
    const TCHAR *text;
    int base;
    unsigned long expected;
  } unsignedCases[] = {{_T("4294967295"), 10, 4294967295ul}, {_T("4294967296"), 10, 4294967295ul},
                       {_T("ffffffff"), 16, 4294967295ul},   {_T("0x100000000"), 0, 4294967295ul},
                       {_T("-1"), 10, 4294967295ul},         {_T("-5"), 10, 4294967291ul},
                       {_T("  -0x10"), 0, 4294967280ul},     {_T("--5"), 10, 0ul},
                       {_T("z"), 16, 0ul}};
  for (const auto &c : unsignedCases) {
    SCOPED_TRACE(static_cast<const char *>(LUM_CString(c.text).mb_str()));
    EXPECT_EQ(LUM_CString(c.text).getUnsignedLong(c.base), c.expected);
  }
  // The conversion operator has to saturate just like the named method.
  EXPECT_EQ(static_cast<unsigned long>(LUM_CString(_T("4294967296"))), 4294967295ul);
}

// Non-ASCII text: lengths count UTF-8 bytes in the narrow build, UTF-16 units in the wide.
TEST(LUM_CString, NonAsciiTextKeepsItsCharactersInBothWidths) {
  const char *const text = "Grüße €\xF0\x9F\x98\x80"; // ü ß: 2 bytes, €: 3 bytes, U+1F600: 4 bytes / 2 units
  const LUM_CString s = lstr(text);
  // "Grüße " takes 8 bytes or 6 units, the euro sign 3 or 1 and the last character 4 or 2, which
  // makes 15 or 9.
  EXPECT_EQ(s.strlen(), kWide ? 9 : 15);
  EXPECT_EQ(utf8(s), text);

  // Conversions in both directions give the same text whatever the build's width.
  LUM_CCharBuffer<char> narrow = s.mb_str();
  EXPECT_STREQ(static_cast<const char *>(narrow), text);
  LUM_CCharBuffer<WCHAR> wide = s.wc_str();
  EXPECT_EQ(std::u16string(static_cast<const WCHAR *>(wide)), win32::toUtf16(text));
  EXPECT_EQ(utf8(LUM_CString(static_cast<const WCHAR *>(wide))), text);
  EXPECT_EQ(utf8(LUM_CString(static_cast<const char *>(narrow))), text);

  // Searching for a non-ASCII text and cutting around it keeps whole characters.
  const LUM_CString euro = lstr("€");
  // The position is 8 in the narrow build and 6 in the wide one. It can be passed straight on to
  // leftString and subString, since they count in the same units.
  const int at = s.strstr(euro);
  ASSERT_GE(at, 0);
  EXPECT_EQ(utf8(s.leftString(at)), "Grüße ");
  EXPECT_EQ(utf8(s.subString(at, euro.strlen())), "€");
  EXPECT_EQ(utf8(lstr("Dokumente/Übersicht.txt").getFileNamePart()), "Übersicht");
  EXPECT_EQ(utf8(lstr("  Größe  ").trim(_T(" "))), "Größe");
  EXPECT_EQ(utf8(lstr("Größe") + 3 + lstr("€")), "Größe3€");
}

TEST(LUM_CString, EightBitTextInUtf8) {
  const LUM_CString s = lstr("añb€");
  const int needed = static_cast<int>(std::strlen("añb€")) + 1; // 8 bytes with the terminator
  // Without a buffer the call only reports the size needed, terminator included: 1 + 2 + 1 + 3
  // bytes and one more make 8. 65001 is the code page number of UTF-8.
  EXPECT_EQ(s.get8BitCharString(nullptr, 0, 65001), needed);

  char small[4] = "xx";
  // Too small a buffer fails with 0 here; with code page 0, tested below, the text is shortened
  // instead.
  EXPECT_EQ(s.get8BitCharString(small, 4, 65001), 0);
  EXPECT_EQ(small[0], 0); // the buffer first gets an empty string

  char buffer[16];
  EXPECT_EQ(s.get8BitCharString(buffer, sizeof(buffer), 65001), needed);
  EXPECT_STREQ(buffer, "añb€");
}

TEST(LUM_CString, EightBitTextInTheNarrowFormIsCutAtACharacterBoundary) {
  const LUM_CString s = lstr("añb€");
  char buffer[16];
  EXPECT_EQ(s.get8BitCharString(buffer, sizeof(buffer), 0), static_cast<int>(std::strlen("añb€")) + 1);
  EXPECT_STREQ(buffer, "añb€");

  // 5 bytes of room hold "añb" (4 bytes); the first byte of € alone would be broken text.
  EXPECT_EQ(s.get8BitCharString(buffer, 6, 0), 5);
  EXPECT_STREQ(buffer, "añb");
  // Two bytes are left beside the terminator, and "ñ" needs two after the "a". It is dropped
  // whole, and the result 2 counts "a" and the terminator.
  EXPECT_EQ(s.get8BitCharString(buffer, 3, 0), 2);
  EXPECT_STREQ(buffer, "a");
}

TEST(LUM_CString, SetContentsConvertsFromACodePageAndRefusesBrokenText) {
  LUM_CString s(_T("before"));
  EXPECT_EQ(s.setContents("Straße", 65001), 0);
  EXPECT_EQ(utf8(s), "Straße");
  EXPECT_EQ(s.strlen(), kWide ? 6 : 7);

  // \xC3 opens a two-byte character, but '(' cannot continue it. The call answers 280 and the old
  // contents stay, as the next check shows.
  EXPECT_EQ(s.setContents("bad \xC3(", 65001), 280);
  EXPECT_EQ(utf8(s), "Straße");

  EXPECT_EQ(s.setContents("plain", 0), 0);
  EXPECT_EQ(utf8(s), "plain");
}

// The handheld's wide functions fold Latin letters; the desktop's narrow ones fold only
// ASCII, and must leave the bytes of other characters intact (valid UTF-8).
TEST(LUM_CString, CaseOperationsKeepNonAsciiTextIntact) {
  // ß stays in both builds, as it has no single-character capital in this conversion; ö changes
  // only in the wide one.
  EXPECT_EQ(utf8(lstr("größe").strupr()), kWide ? "GRÖßE" : "GRößE");
  EXPECT_EQ(utf8(lstr("ÄÖÜ Abc").strlwr()), kWide ? "äöü abc" : "ÄÖÜ abc");
  // Only ASCII letters differ in case here, so both builds find the texts equal.
  EXPECT_EQ(lstr("Jörg").stricmp(lstr("jöRG")), 0);
  EXPECT_EQ(lstr("Jörg").stricmp(lstr("JÖRG")) == 0, kWide);
  // The count is in the build's units: "Ärger" has 5 in the wide build and 6 bytes in the narrow
  // one, where Ä and ä remain different.
  EXPECT_EQ(lstr("Ärger").strnicmp(lstr("äRGERLICH"), kWide ? 5 : 6) == 0, kWide);
}
