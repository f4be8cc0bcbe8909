// .bmp and .ico readers: good files read right, damaged files fail with an error code.
#include "GdiCanvas.h"
#include "GdiFiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gdifiles;

namespace {

// Feeds small in-memory files to the bitmap and icon readers. The good ones are selected or drawn
// and checked pixel by pixel, including that bottom-up rows come out with the top row first. The
// damaged ones each start as a fresh good file, have one thing spoiled, and must yield a null
// handle together with ERROR_INVALID_DATA.
TEST(GdiImage, BmpReadsTopRowFirst) {
  auto file = bmpFile();
  HBITMAP bmp = LoadBitmapFromMemory(file.data(), file.size());
  ASSERT_NE(bmp, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiImage, IconDrawsThroughItsMask) {
  auto file = icoFile();
  HICON icon = LoadIconFromMemory(file.data(), file.size(), 0, 0);
  ASSERT_NE(icon, nullptr);
  GdiCanvas canvas(4, 4, RGB(9, 9, 9));
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size, so the 2 x 2 image
  // covers (1, 1) to (2, 2) and (0, 0) keeps the fill.
  DrawIconEx(canvas.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(canvas.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(canvas.at(0, 0), RGB(9, 9, 9));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObjectA(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // GetIconInfo hands out bitmaps that belong to the caller, and DestroyIcon does not free them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

// apply edits the file bytes in place and may shorten them.
struct Damage {
  const char *name;
  std::function<void(std::vector<uint8_t> &)> apply;
};

void expectRejected(const std::vector<uint8_t> &data, bool icon, const char *name) {
  // Clears any earlier error, so the code checked at the end must come from this call.
  SetLastError(0);
  if (icon) {
    EXPECT_EQ(LoadIconFromMemory(data.data(), data.size(), 0, 0), nullptr) << name;
  } else {
    EXPECT_EQ(LoadBitmapFromMemory(data.data(), data.size()), nullptr) << name;
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << name;
}

TEST(GdiImage, DamagedBitmapsAreRejected) {
  // Fields past the 14-byte file header are addressed as 14 plus their place in the DIB header:
  // width at 4, height at 8, planes at 12, bit count at 14, compression at 16.
  const Damage damages[] = {
      {"truncated bits", [](auto &v) { v.resize(v.size() - 3); }},
      {"bits offset past the end", [](auto &v) { put32(v, 10, 0x7FFFFFF0u); }},
      {"bits offset inside the header", [](auto &v) { put32(v, 10, 20); }},
      {"bit count 7", [](auto &v) { put16(v, 14 + 14, 7); }},
      {"zero width", [](auto &v) { put32(v, 14 + 4, 0); }},
      {"huge width", [](auto &v) { put32(v, 14 + 4, 0x40000000u); }},
      {"huge height", [](auto &v) { put32(v, 14 + 8, 0x7FFFFFFFu); }},
      {"most negative height", [](auto &v) { put32(v, 14 + 8, 0x80000000u); }},
      {"header size past the end", [](auto &v) { put32(v, 14, 0xFFFFFF00u); }},
      {"compressed", [](auto &v) { put32(v, 14 + 16, 1); }},
      {"two planes", [](auto &v) { put16(v, 14 + 12, 2); }},
      {"not a bitmap", [](auto &v) { v[0] = 'X'; }},
      {"only the file header", [](auto &v) { v.resize(14); }},
  };
  for (const auto &d : damages) {
    // A new file for each case, so that damages do not add up and hide one another.
    auto file = bmpFile();
    d.apply(file);
    expectRejected(file, false, d.name);
  }
}

TEST(GdiImage, PaletteLargerThanTheBitCountIsRejected) {
  // 1-bit bitmap that claims 300 colours
  std::vector<uint8_t> dib(40 + 8 + 8, 0);
  put32(dib, 0, 40);
  put32(dib, 4, 2);
  put32(dib, 8, 2);
  put16(dib, 12, 1);
  put16(dib, 14, 1);
  // One bit per pixel allows two colours, and a table of 300 entries would need 1200 bytes where
  // the whole buffer has 56.
  put32(dib, 32, 300);
  SetLastError(0);
  EXPECT_EQ(CreateBitmapFromPackedDIB(dib.data(), dib.size()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // With two colours the sizes add up exactly, 40 + 2 * 4 + 2 * 4 = 56, so the count alone decided
  // the rejection.
  put32(dib, 32, 2);
  HBITMAP ok = CreateBitmapFromPackedDIB(dib.data(), dib.size());
  EXPECT_NE(ok, nullptr);
  DeleteObject(ok);
}

TEST(GdiImage, DamagedIconsAreRejected) {
  // The directory entry starts at 6, with the image size at 6 + 8 and its offset at 6 + 12; the
  // image's own header starts at 22.
  const Damage damages[] = {
      {"image offset past the end", [](auto &v) { put32(v, 6 + 12, 0xFFFFFFF0u); }},
      {"image size past the end", [](auto &v) { put32(v, 6 + 8, 0xFFFFFFF0u); }},
      {"offset and size overflow together", [](auto &v) {
         // Each value is 2^31, and their sum wraps to 0 in 32 bits, so a bounds check on a 32-bit
         // sum would let them pass.
         put32(v, 6 + 12, 0x80000000u);
         put32(v, 6 + 8, 0x80000000u);
       }},
      {"image offset inside the directory", [](auto &v) { put32(v, 6 + 12, 6); }},
      {"more entries than the file holds", [](auto &v) { put16(v, 4, 4000); }},
      {"no entries", [](auto &v) { put16(v, 4, 0); }},
      {"wrong type", [](auto &v) { put16(v, 2, 7); }},
      {"odd image height", [](auto &v) { put32(v, 22 + 8, 3); }},
      {"missing mask", [](auto &v) { v.resize(v.size() - 8); }},
      {"bit count 3", [](auto &v) { put16(v, 22 + 14, 3); }},
      {"truncated directory", [](auto &v) { v.resize(10); }},
  };
  for (const auto &d : damages) {
    auto file = icoFile();
    d.apply(file);
    expectRejected(file, true, d.name);
  }
}

} // namespace
