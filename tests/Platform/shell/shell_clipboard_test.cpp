// The clipboard's formats: the two text formats made from each other without losing a
// character, bitmaps, file lists and registered formats.
#include "ShellTest.h"
#include "shellapi.h"

#include <cstring>

namespace {

// Puts each kind of data on the clipboard with SetClipboardData and checks what GetClipboardData
// gives back, with the fixture holding the clipboard open and empty around each test. Blocks come
// from GMEM_FIXED memory, whose handle is also the address of its bytes, so results are cast and
// read without locking. Once a set succeeds the clipboard owns the handle, which is why the tests
// free none of them.
HGLOBAL globalCopy(const void *data, size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, bytes);
  std::memcpy(h, data, bytes);
  return h;
}

class ClipboardTest : public uitest::UiTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
  }
  // Emptying needs the clipboard open, so it comes before the close.
  void TearDown() override {
    EmptyClipboard();
    CloseClipboard();
    uitest::UiTest::TearDown();
  }
};

TEST_F(ClipboardTest, TextFormatsAreMadeFromEachOtherKeepingEveryCharacter) {
  const std::u16string texts[] = {u"Привет, мир", u"emoji \U0001F600 and \U0001F4A9", u"tab\tand\r\nlines", u""};
  for (const std::u16string &text : texts) {
    SCOPED_TRACE(win32::toUtf8(text));
    // set wide, read both
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, globalCopy(text.c_str(), (text.size() + 1) * 2)));
    // Only wide text was set, so CF_TEXT can be offered only by conversion.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    auto *narrow = static_cast<const char *>(GetClipboardData(CF_TEXT));
    ASSERT_NE(nullptr, narrow);
    EXPECT_EQ(win32::toUtf8(text), std::string(narrow));
    // set narrow, read wide
    std::string utf8 = win32::toUtf8(text);
    // Drops the wide block, so the wide read below has to be made from the UTF-8 text.
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_TEXT, globalCopy(utf8.c_str(), utf8.size() + 1)));
    auto *wide = static_cast<const char16_t *>(GetClipboardData(CF_UNICODETEXT));
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(text, std::u16string(wide));
    // The converted block has the exact size, terminator included: the 11 characters of the first
    // text give 24 bytes, and the empty text gives 2.
    EXPECT_EQ((text.size() + 1) * 2, GlobalSize(const_cast<char16_t *>(wide)));
    EmptyClipboard();
  }
}

TEST_F(ClipboardTest, TextWithoutTerminatorEndsWithItsBlock) {
  const char raw[4] = {'a', 'b', 'c', 'd'}; // no terminator
  // The block is four bytes with no zero among them, so the reader has to stop at the block's
  // size.
  ASSERT_TRUE(SetClipboardData(CF_TEXT, globalCopy(raw, sizeof raw)));
  EXPECT_EQ(u"abcd", win32ui::clipboardText());
}

TEST_F(ClipboardTest, BitmapKeepsItsPixels) {
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 3, 2);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(mem, x, y, RGB(10 * x, 20 * y, 200));
  // A bitmap must be out of every device context before it is handed over.
  SelectObject(mem, old);
  ASSERT_EQ(bmp, SetClipboardData(CF_BITMAP, bmp));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  auto got = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(nullptr, got);
  old = SelectObject(mem, got);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(RGB(10 * x, 20 * y, 200), GetPixel(mem, x, y)) << x << "," << y;
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

TEST_F(ClipboardTest, RegisteredFormatAndFileListKeepTheirBytes) {
  UINT format = RegisterClipboardFormat(TEXT("Marvane Contact"));
  ASSERT_GE(format, 0xC000u);
  EXPECT_EQ(format, RegisterClipboardFormat(TEXT("marvane contact"))); // names without case
  TCHAR name[64];
  ASSERT_GT(GetClipboardFormatName(format, name, 64), 0);
  EXPECT_EQ("Marvane Contact", fromT(name));
  // Zero bytes inside the record would cut it short if it were treated as text.
  const BYTE record[] = {1, 0, 2, 0, 0xFF, 0x80, 0, 7};
  ASSERT_TRUE(SetClipboardData(format, globalCopy(record, sizeof record)));
  HDROP files = shell::makeDrop({u"/tmp/a b", u"/tmp/Ж\U0001F600"}, POINT{0, 0});
  ASSERT_TRUE(SetClipboardData(CF_HDROP, files));
  EXPECT_EQ(2, CountClipboardFormats());
  // CF_HDROP comes first although it was set second; 0 starts the walk and 0 ends it.
  EXPECT_EQ(UINT(CF_HDROP), EnumClipboardFormats(0));
  EXPECT_EQ(format, EnumClipboardFormats(CF_HDROP));
  EXPECT_EQ(0u, EnumClipboardFormats(format));

  HGLOBAL got = GetClipboardData(format);
  ASSERT_NE(nullptr, got);
  ASSERT_EQ(sizeof record, GlobalSize(got));
  EXPECT_EQ(0, std::memcmp(record, got, sizeof record));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_EQ(2u, DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
  TCHAR path[MAX_PATH];
  DragQueryFile(drop, 1, path, MAX_PATH);
  EXPECT_EQ("/tmp/Ж\U0001F600", fromT(path));
  // memory that does not say its size is refused rather than read past
  static char notGlobal[8] = "x";
  EXPECT_EQ(nullptr, SetClipboardData(format, notGlobal));
}

TEST_F(ClipboardTest, AnotherThreadCannotOpenItWhileHeld) {
  // Starts as TRUE, so only a refused call can make the check below pass.
  BOOL opened = TRUE;
  std::thread([&] { opened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(opened);
}

} // namespace
