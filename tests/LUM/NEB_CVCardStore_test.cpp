// vCard files as logical lines.
#include "DeviceHome.h"
#include "NEB_CVCardStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHome;

// Copies the converted bytes into a std::string, up to the first zero byte, so lines can be
// compared by value with UTF-8 literals.
std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// Gives the tests one way from raw bytes to logical lines: linesOf() writes the bytes to a file,
// loads it into a new store and reads until the store has no more. Googletest builds a new fixture
// object per test, so a device is not shared between tests.
class VCardStore : public ::testing::Test {
protected:
  // Binary mode keeps CR and LF exactly as the case spells them, and truncation lets successive
  // cases reuse card.vcf. The unnamed stream is destroyed at the end of its statement, so the file
  // is flushed and closed before the store opens it.
  std::vector<std::string> linesOf(const std::string &bytes) {
    std::string path = (device.path() / "card.vcf").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    NEB_CVCardStore store;
    // EXPECT, because ASSERT needs a function returning void. After a failed load the loop below
    // still runs.
    EXPECT_EQ(0, store.loadFromFile(LUM_CString(path.c_str())));
    std::vector<std::string> lines;
    LUM_CString line;
    while (store.getNextLine(line))
      lines.push_back(utf8(line));
    return lines;
  }

  DeviceHome device;
};

// Runs a table of files through linesOf(). In "soft breaks in a row", the "=" after 1 is dropped
// and 2 is joined on; the "=" after 2 then carries the value across a blank line to 3, giving
// "123", while "B:4" starts a new line.
TEST_F(VCardStore, PhysicalLinesBecomeLogicalLines) {
  const std::vector<std::string> card{"BEGIN:VCARD", "N:Doe;Jane", "END:VCARD"};
  struct Case {
    const char *label;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "BEGIN:VCARD\r\nN:Doe;Jane\r\nEND:VCARD\r\n", card},
      {"LF", "BEGIN:VCARD\nN:Doe;Jane\nEND:VCARD\n", card},
      {"CR", "BEGIN:VCARD\rN:Doe;Jane\rEND:VCARD\r", card},
      {"blank lines between", "BEGIN:VCARD\r\n\r\n\nN:Doe;Jane\r\n\r\nEND:VCARD", card},
      {"soft line break", "NOTE;ENCODING=QUOTED-PRINTABLE:first=\r\nsecond\r\n",
       {"NOTE;ENCODING=QUOTED-PRINTABLE:firstsecond"}},
      {"soft breaks in a row", "A;ENCODING=QUOTED-PRINTABLE:1=\n2=\r\n\r\n3\nB:4\n",
       {"A;ENCODING=QUOTED-PRINTABLE:123", "B:4"}},
      {"the bare parameter, in any case", "note;charset=UTF-8;quoted-printable:a=\r\nb\r\nB:4\r\n",
       {"note;charset=UTF-8;quoted-printable:ab", "B:4"}},
      // only a quoted-printable value has soft line breaks
      {"a plain value ending in =", "URL;WORK:https://example.com/?t=YWJjZA==\r\nEND:VCARD\r\n",
       {"URL;WORK:https://example.com/?t=YWJjZA==", "END:VCARD"}},
      {"a name ending in =", "N:Smith;Jo=\r\nFN:Jo= Smith\r\n", {"N:Smith;Jo=", "FN:Jo= Smith"}},
      {"another encoding", "PHOTO;ENCODING=BASE64:YQ==\r\nB:4\r\n", {"PHOTO;ENCODING=BASE64:YQ==", "B:4"}},
      {"the encoding's name in the value only", "NOTE:;QUOTED-PRINTABLE=\r\nB:4\r\n",
       {"NOTE:;QUOTED-PRINTABLE=", "B:4"}},
      {"no colon", "QUOTED-PRINTABLE;QUOTED-PRINTABLE=\r\nB:4\r\n", {"QUOTED-PRINTABLE;QUOTED-PRINTABLE=", "B:4"}},
      {"last line ends in = without a line end", "A:x\r\nB:y=", {"A:x", "B:y="}},
      {"last line without a line end", "A:x\r\nB:y", {"A:x", "B:y"}},
      {"empty file", "", {}},
      {"only line ends", "\r\n\r\n", {}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the label tells which one failed.
  for (const Case &c : cases)
    EXPECT_EQ(c.lines, linesOf(c.bytes)) << c.label;
}

TEST_F(VCardStore, WrittenCardReadsBackEqual) {
  LUM_CArray<LUM_CString> card;
  // The umlauts take characters outside ASCII through writing and reading.
  for (const TCHAR *line : {_T("BEGIN:VCARD"), _T("VERSION:2.1"), _T("N:Müller;Jürgen"), _T("TEL;WORK:+49 30 1234"),
                            _T("EMAIL;INTERNET:j@example.org"), _T("END:VCARD")})
    card.add(line);
  LUM_CString path((device.path() / "own.vcf").c_str());
  // An existing longer file is emptied first.
  std::ofstream(device.path() / "own.vcf") << std::string(1000, 'x');
  // Saving through a temporary store means the reading below depends on the file alone, not on
  // state kept from writing.
  ASSERT_EQ(0, NEB_CVCardStore().saveToFile(path, card));

  std::ifstream raw(device.path() / "own.vcf", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(0u, bytes.find("BEGIN:VCARD\r\nVERSION:2.1\r\n"));
  // "END:VCARD" and CR LF make 11 bytes. Had the old 1000 bytes not been cut off, the tail would
  // be x's.
  EXPECT_EQ("END:VCARD\r\n", bytes.substr(bytes.size() - 11));

  NEB_CVCardStore store;
  ASSERT_EQ(0, store.loadFromFile(path));
  LUM_CString line;
  for (int i = 0; i < card.getNumberOfElements(); ++i) {
    ASSERT_TRUE(store.getNextLine(line));
    EXPECT_EQ(utf8(card[i]), utf8(line));
  }
  // The line end that closes the file must not yield a seventh, empty line.
  EXPECT_FALSE(store.getNextLine(line));
}

// A zero byte never changes what the lines after it mean: the file reads as it would without
// it, and the lines written back read the same again.
TEST_F(VCardStore, ZeroBytesAreSkippedAndTheCardSurvivesBeingWrittenBack) {
  using namespace std::string_literals;
  struct Case {
    const char *label;
    // The s suffix keeps the literal's full length; built from a plain char pointer, the string
    // would stop at the first zero byte. A digit from 0 to 7 directly after \0 would become part
    // of the escape.
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"right after =", "BEGIN:VCARD\r\nNOTE:a=\0b\r\nEND:VCARD\r\n"s, {"BEGIN:VCARD", "NOTE:a=b", "END:VCARD"}},
      // Read as the same file without it: a soft line break, on the first reading and every later one.
      {"between = and the line end", "BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:a=\0\r\nEND:VCARD\r\n"s,
       {"BEGIN:VCARD", "NOTE;QUOTED-PRINTABLE:aEND:VCARD"}},
      {"between = and the line end of a plain value", "BEGIN:VCARD\r\nNOTE:a=\0\r\nEND:VCARD\r\n"s,
       {"BEGIN:VCARD", "NOTE:a=", "END:VCARD"}},
      {"several", "BEGIN:VCARD\r\n\0N:\0Doe\0\r\nEND:VCARD\0\r\n"s, {"BEGIN:VCARD", "N:Doe", "END:VCARD"}},
      {"a line of zero bytes", "BEGIN:VCARD\r\n\0\0\r\nEND:VCARD\r\n"s, {"BEGIN:VCARD", "END:VCARD"}},
      {"a line of zero bytes after a soft break", "A;QUOTED-PRINTABLE:1=\r\n\0\r\n2\r\nB:3\r\n"s,
       {"A;QUOTED-PRINTABLE:12", "B:3"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> first = linesOf(c.bytes);
    EXPECT_EQ(c.lines, first) << c.label;
    LUM_CArray<LUM_CString> written;
    for (const std::string &line : first)
      written.add(LUM_CString(line.c_str()));
    // Successive cases overwrite again.vcf, so this also relies on saveToFile() emptying an
    // existing file.
    LUM_CString path((device.path() / "again.vcf").c_str());
    ASSERT_EQ(0, NEB_CVCardStore().saveToFile(path, written)) << c.label;
    NEB_CVCardStore store;
    ASSERT_EQ(0, store.loadFromFile(path));
    std::vector<std::string> again;
    LUM_CString line;
    while (store.getNextLine(line))
      again.push_back(utf8(line));
    // Compared with the first reading, not with the table, so this check covers stability
    // separately from correctness.
    EXPECT_EQ(first, again) << c.label << ": read back after writing";
  }
}

TEST_F(VCardStore, MissingOrOversizedFileGivesAnErrorCode) {
  NEB_CVCardStore store;
  EXPECT_NE(0, store.loadFromFile(LUM_CString((device.path() / "none.vcf").c_str())));
  std::ofstream(device.path() / "huge.vcf") << "BEGIN:VCARD\r\n";
  // Grows the file to 67108864 bytes without writing them out; the added part reads as zeros. The
  // stream above is already closed here.
  std::filesystem::resize_file(device.path() / "huge.vcf", 64ull * 1024 * 1024);
  EXPECT_EQ(NEB_CVCardStore_OUT_OF_MEMORY, store.loadFromFile(LUM_CString((device.path() / "huge.vcf").c_str())));
  LUM_CString line;
  // The failed load must leave nothing to read, not even the BEGIN:VCARD at the start of the file.
  EXPECT_FALSE(store.getNextLine(line));
  LUM_CArray<LUM_CString> lines;
  lines.add(_T("x"));
  // The parent folders do not exist, and saveToFile() is expected to report that instead of
  // creating them.
  EXPECT_NE(0, store.saveToFile(LUM_CString((device.path() / "no" / "such" / "folder.vcf").c_str()), lines));
}

} // namespace
