// The drawn part of a page as a bitmap, on the clipboard and in .bmp files: headers, colour
// tables and rows at each depth, and saves that fail without harming the file already there.
#include "DrawTest.h"
#include "TempDir.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace drawtest;

namespace {

// A file that can't be opened gives an empty vector instead of an error, so tests check the size
// before they index into the result.
std::vector<uint8_t> readBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the bytes
// are on disk before the next step. Earlier contents are truncated.
void writeBytes(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

uint32_t u32(const std::vector<uint8_t> &b, size_t at) { return uint32_t(int32At(b, at)); }
// Headers store the low byte first; the shift binds tighter than the or, so bytes 24, 0 read as
// 24.
uint16_t u16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The 32-bit pixels of a bitmap, top row first.
std::vector<uint32_t> pixelsOf(HBITMAP bitmap, int *width = nullptr, int *height = nullptr) {
  BITMAPINFO info{};
  // With the size set and the bit count still 0, the first GetDIBits call reads no pixels and only
  // fills in the header, which gives the width and height.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  const int w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  info.bmiHeader.biBitCount = 32;
  // A negative height asks for top-down rows, so pixels[0] is the top left corner. The positive h
  // is kept for the row count and the caller.
  info.bmiHeader.biHeight = -h;
  GetDIBits(screen, bitmap, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

class CanvasExport : public DrawCanvas {
protected:
  void SetUp() override {
    DrawCanvas::SetUp();
    // Style 0 leaves out DCS_FOCUSONCLICK, so drawing here doesn't give the canvas the focus; a
    // test that sends keys must set it first.
    make(0, 200, 150);
  }
  // A red dot of width w at (x, y), as the user draws it: its box is 2w square.
  void dot(int x, int y, int w, COLORREF colour = RGB(255, 0, 0)) {
    // The box runs from x - w to x + w: width 3 at 20 covers 17 up to but not including 23, which
    // is 6 pixels.
    canvas->setPenAttributes(w, colour, 0, 0);
    stroke({{x, y}});
  }
  std::string path(const std::string &name) const { return (folder.path() / name).string(); }
  // Directory order is unspecified, so comparing this list directly works only while at most one
  // entry is expected. Leftover files from a save would show up in it too.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(folder.path())) out.push_back(e.path().filename());
    return out;
  }
  testsupport::TempDir folder;
};

TEST_F(CanvasExport, EightBitsWithoutBackgroundHaveSeventeenColoursAndTheirGoldenHeader) {
  dot(20, 20, 3);
  // 170 bytes in all: 14 + 40 of headers, 17 table entries of 4 bytes (68), then 6 rows of 8 bytes
  // (48). The pixels therefore start at 54 + 68 = 122.
  ASSERT_TRUE(canvas->saveAsBitmapFile(path("a.bmp").c_str(), 8, DC_COLOR_NONE));
  const std::vector<uint8_t> file = readBytes(path("a.bmp"));
  // 6 x 6 pixels, rows of 8 bytes
  std::vector<uint8_t> header = {'B', 'M', 170, 0, 0, 0, 0, 0, 0, 0, 122, 0, 0, 0, // file header
                                 40, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 1, 0, 8, 0,  // size, width, height, planes, bits
                                 0, 0, 0, 0, 48, 0, 0, 0,                          // compression, image size
                                 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,               // 3780 pixels a metre
                                 17, 0, 0, 0, 0, 0, 0, 0};                         // colours used, important
  // Table entries are stored blue, green, red, 0, the reverse of a COLORREF's byte order.
  for (COLORREF c : kDrawPalette) header.insert(header.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
  // The seventeenth entry belongs to the background; with none given it stays zero.
  header.insert(header.end(), {0, 0, 0, 0});
  ASSERT_EQ(file.size(), 170u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 122), header);
  // rows bottom-up: the dot's centre (3, 3 in the box) is red, index 10; the corner is the
  // window colour
  const size_t centre = 122 + size_t(6 - 1 - 3) * 8 + 3;
  EXPECT_EQ(file[centre], 10);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The index checked next holds only for a white window colour, so another colour scheme stops
  // the test here. Byte 122 is the bottom left pixel, outside the round dot.
  ASSERT_EQ(window, RGB(255, 255, 255));
  EXPECT_EQ(file[122], 1);
  for (size_t row = 0; row < 6; ++row)
    for (size_t x = 6; x < 8; ++x) EXPECT_EQ(file[122 + row * 8 + x], 0) << "padding";
}

TEST_F(CanvasExport, EachDepthHasItsTableAndRowSize) {
  dot(30, 30, 5); // a box 10 pixels wide
  struct Case {
    // Depths in between go up to the next one that exists: 2 becomes 4, 7 becomes 8, 12 becomes
    // 16, 17 becomes 24 and 25 becomes 32.
    int asked;
    int bits;
    uint32_t colours;
    // Bytes in a row of 10 pixels, rounded up to a multiple of 4: at 24 bits 30 becomes 32, at 4
    // bits 5 becomes 8, at 1 bit 2 becomes 4.
    uint32_t row;
    COLORREF background;
  } cases[] = {
    {8, 8, 17, 12, DC_COLOR_NONE},
    {8, 8, 16, 12, RGB(255, 0, 0)},  // a palette colour needs no entry of its own
    {7, 8, 17, 12, RGB(1, 2, 3)},    // its own entry
    {4, 4, 16, 8, DC_COLOR_NONE},    // 16 palette colours fill the table
    {2, 4, 16, 8, RGB(1, 2, 3)},
    {1, 1, 2, 4, DC_COLOR_NONE},     // black and white only
    {0, 32, 0, 40, DC_COLOR_NONE},   // the screen's depth: no table
    {25, 32, 0, 40, DC_COLOR_NONE},
    {16, 16, 0, 20, DC_COLOR_NONE},
    {12, 16, 0, 20, DC_COLOR_NONE},
    {24, 24, 0, 32, DC_COLOR_NONE},
    {17, 24, 0, 32, DC_COLOR_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    // The cases share one file name, so each save after the first must replace a longer or shorter
    // file completely; the size checks below would notice old bytes left at the end.
    ASSERT_TRUE(canvas->saveAsBitmapFile(path("d.bmp").c_str(), c.asked, c.background));
    const std::vector<uint8_t> file = readBytes(path("d.bmp"));
    ASSERT_GE(file.size(), 54u);
    // Header offsets used here: 2 file size, 10 start of the pixels, 18 width, 22 height, 28 bits
    // a pixel, 34 image size, 46 colours used.
    EXPECT_EQ(u32(file, 2), file.size());
    EXPECT_EQ(u32(file, 10), 54 + 4 * c.colours);
    EXPECT_EQ(u32(file, 18), 10u);
    EXPECT_EQ(u32(file, 22), 10u);
    EXPECT_EQ(u16(file, 28), c.bits);
    EXPECT_EQ(u32(file, 34), c.row * 10);
    EXPECT_EQ(u32(file, 46), c.colours);
    EXPECT_EQ(file.size(), 54 + 4 * c.colours + c.row * 10);
    if (c.colours == 17) {
      const COLORREF own = c.background == DC_COLOR_NONE ? 0 : c.background;
      // The extra entry follows 16 entries of 4 bytes, at 54 + 64. For RGB(1, 2, 3) it starts with
      // blue, 3, and has red, 1, two bytes later.
      EXPECT_EQ(file[54 + 64], GetBValue(own));
      EXPECT_EQ(file[54 + 64 + 2], GetRValue(own));
    }
    if (c.bits == 1) {
      EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 62),
                (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    }
    if (c.bits == 32) {
      // the centre (5, 5) stored blue, green, red, 0
      const size_t at = 54 + size_t(10 - 1 - 5) * 40 + 5 * 4;
      EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at) + 4),
                (std::vector<uint8_t>{0, 0, 255, 0}));
    }
    if (c.bits == 4) {
      const size_t at = 54 + 64 + size_t(10 - 1 - 5) * 8 + 2; // pixel 5 is the low half of byte 2
      EXPECT_EQ(file[at] & 0x0F, 10);
    }
  }
}

TEST_F(CanvasExport, APageWithOnlyUndoneActionsSavesNothing) {
  dot(20, 20, 3);
  // The undone dot stays in the page's list but is hidden, so a save has to look for visible
  // actions, not for a non-empty list.
  canvas->undo();
  writeBytes(path("keep.bmp"), "old contents");
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("keep.bmp").c_str(), 8, DC_COLOR_NONE));
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("new.bmp").c_str(), 8, DC_COLOR_NONE));
  const std::vector<uint8_t> kept = readBytes(path("keep.bmp"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
  // Neither new.bmp nor a temporary file may remain after the refusals.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"keep.bmp"});
}

TEST_F(CanvasExport, AFailedSaveKeepsWhatWasThere) {
  dot(20, 20, 3);
  std::filesystem::create_directory(folder.path() / "taken.bmp");
  // The file inside keeps the folder from being empty, so it can't simply be removed to make room
  // for the bitmap.
  writeBytes(path("taken.bmp/inside"), "x");
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("taken.bmp").c_str(), 8, DC_COLOR_NONE)); // a folder by that name
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("missing/a.bmp").c_str(), 8, DC_COLOR_NONE));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken.bmp"));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"taken.bmp"});

  if (geteuid() == 0) return; // the superuser writes into read-only folders
  std::filesystem::create_directory(folder.path() / "locked");
  writeBytes(path("locked/old.bmp"), "old contents");
  // The folder refuses new entries while old.bmp itself stays writable. Writing into it directly
  // would succeed, so the expected failure shows that a save doesn't fall back to overwriting in
  // place.
  chmod(path("locked").c_str(), 0555);
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("locked/old.bmp").c_str(), 8, DC_COLOR_NONE));
  // Write permission comes back before the checks, so that the folder's contents can be deleted
  // again.
  chmod(path("locked").c_str(), 0755);
  const std::vector<uint8_t> kept = readBytes(path("locked/old.bmp"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
}

TEST_F(CanvasExport, ASaveReplacesTheFileBehindALink) {
  dot(20, 20, 3);
  writeBytes(path("target.bmp"), "old");
  // The link's target is relative and is resolved from the link's own folder, not from the working
  // directory.
  ASSERT_EQ(symlink("target.bmp", path("link.bmp").c_str()), 0);
  ASSERT_TRUE(canvas->saveAsBitmapFile(path("link.bmp").c_str(), 8, DC_COLOR_NONE));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.bmp"));
  EXPECT_EQ(readBytes(path("target.bmp")).size(), 170u);
}

TEST_F(CanvasExport, CopyWithoutActionsBeepsAndLeavesTheClipboard) {
  ASSERT_TRUE(OpenClipboard(parent));
  EmptyClipboard();
  HBITMAP before = CreateBitmap(2, 2, 1, 32, nullptr);
  // After this call the system owns the bitmap, so the test must not delete it. Its width of 2
  // marks it as the earlier content.
  SetClipboardData(CF_BITMAP, before);
  CloseClipboard();
  EXPECT_FALSE(canvas->copyToClipboard());
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(OpenClipboard(parent));
  int w = 0;
  // The handle belongs to the clipboard, so its pixels are read before the clipboard is closed.
  pixelsOf(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), &w);
  CloseClipboard();
  EXPECT_EQ(w, 2);
}

TEST_F(CanvasExport, TheClipboardGetsTheBitmapOfTheDrawnPart) {
  stroke({{20, 20}, {80, 60}});
  dot(120, 90, 4, RGB(0, 128, 0));
  SetFocus(canvas->m_hWnd);
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ(beeps, 0);
  HBITMAP made = canvas->createBitmap(DC_COLOR_NONE);
  ASSERT_NE(made, nullptr);
  int w = 0, h = 0;
  const std::vector<uint32_t> expected = pixelsOf(made, &w, &h);
  // createBitmap hands the bitmap to its caller, who must delete it.
  DeleteObject(made);
  // The stroke with the default pen of width 3 starts at 20 - 3 = 17 and the dot ends at 120 + 4 =
  // 124, giving 107 pixels; the height is 94 - 17 = 77.
  EXPECT_EQ(w, 124 - 17);
  EXPECT_EQ(h, 94 - 17);
  ASSERT_TRUE(OpenClipboard(parent));
  int cw = 0, ch = 0;
  const std::vector<uint32_t> copied = pixelsOf(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), &cw, &ch);
  CloseClipboard();
  EXPECT_EQ(cw, w);
  EXPECT_EQ(ch, h);
  EXPECT_TRUE(copied == expected);
}

TEST_F(CanvasExport, APictureOverSixtyFourMillionPixelsIsNotMade) {
  // With 3 pixels of pen on either side the box is 65540 square, about 4.3 thousand million
  // pixels. In 32 bits that product wraps to 524304, well under the limit, so the size has to be
  // computed in a wider type.
  const std::vector<uint8_t> bytes = record(action(1, {{-32767, -32767}, {32767, 32767}}));
  canvas->importAction(0, bytes.data(), UINT(bytes.size()), 3, 1, FALSE);
  EXPECT_EQ(canvas->createBitmap(DC_COLOR_NONE), nullptr);
  EXPECT_FALSE(canvas->copyToClipboard());
  // The beep comes from the copy; createBitmap refuses silently.
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(canvas->saveAsBitmapFile(path("huge.bmp").c_str(), 8, DC_COLOR_NONE));
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(CanvasExport, TheGivenBackgroundFillsTheBitmap) {
  dot(20, 20, 3);
  HBITMAP made = canvas->createBitmap(RGB(0, 0, 255));
  const std::vector<uint32_t> pixels = pixelsOf(made);
  DeleteObject(made);
  ASSERT_FALSE(pixels.empty());
  // The first pixel is a corner of the box, outside the round dot. A 32-bit pixel holds blue in
  // its low byte, unlike a COLORREF, so RGB(0, 0, 255) reads as 0x0000FF; the mask drops the
  // unused high byte.
  EXPECT_EQ(pixels.front() & 0xFFFFFF, 0x0000FFu);
}

} // namespace
