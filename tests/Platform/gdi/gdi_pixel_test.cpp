// Pixel probes of the raster operations the controls' drawing depends on.
#include "GdiCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Runs a table of small drawings, each on its own white 16 x 16 canvas, and compares chosen pixels
// with the colours GDI's rules give. Each table entry pairs a drawing function with its probes,
// and PixelProbe turns every entry into a test named after it. The remaining tests cover what does
// not fit a table: whole-canvas comparison, object lifetime, shared DIB memory and regions.
constexpr COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0), R = RGB(255, 0, 0), G = RGB(0, 255, 0),
                   B = RGB(0, 0, 255);

struct Probe {
  int x, y;
  COLORREF expected;
};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct PixelCase {
  std::string name;
  std::function<void(HDC)> draw;
  std::vector<Probe> probes;
};

// A 4 x 4 monochrome bitmap with a chequer (top-left pixel black).
HBITMAP chequer() {
  // The high four bits of the first byte are the row's pixels, 0x50 being 0101 and 0xA0 being
  // 1010; the zero byte pads each row to 16 bits.
  static const uint8_t bits[] = {0x50, 0, 0xA0, 0, 0x50, 0, 0xA0, 0};
  return CreateBitmap(4, 4, 1, 1, bits);
}

HBITMAP solidBitmap(int w, int h, COLORREF c) {
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH b = CreateSolidBrush(c);
  RECT r{0, 0, w, h};
  FillRect(dc, &r, b);
  DeleteObject(b);
  // The bitmap is deselected before it is returned, because it can be in one DC at a time and
  // callers select it into theirs. The caller deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

const std::vector<PixelCase> &cases() {
  static const std::vector<PixelCase> table = {
      {"LineLeavesOutItsEndPoint",
       [](HDC dc) {
         MoveToEx(dc, 2, 2, nullptr);
         LineTo(dc, 10, 2);
       },
       {{1, 2, W}, {2, 2, K}, {9, 2, K}, {10, 2, W}}},
      {"VerticalLineAndCurrentPosition",
       [](HDC dc) {
         MoveToEx(dc, 3, 1, nullptr);
         LineTo(dc, 3, 5);
         // Starts at the current position (3, 5), which the line before left out, so that pixel is
         // inked by this call.
         LineTo(dc, 7, 5);
       },
       {{3, 1, K}, {3, 4, K}, {3, 5, K}, {6, 5, K}, {7, 5, W}}},
      {"DottedPenGapsTakeTheBackgroundWhenOpaque",
       [](HDC dc) {
         // The pattern is three pixels on and three off: 0 to 2 drawn, 3 to 5 gap, 6 drawn again.
         HPEN pen = CreatePen(PS_DOT, 1, B);
         HGDIOBJ old = SelectObject(dc, pen);
         SetBkColor(dc, G);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 12, 0);
         // Repeats the line one row lower, where the gap at x 3 must now leave the white canvas
         // alone.
         SetBkMode(dc, TRANSPARENT);
         MoveToEx(dc, 0, 1, nullptr);
         LineTo(dc, 12, 1);
         SelectObject(dc, old);
         DeleteObject(pen);
       },
       {{0, 0, B}, {2, 0, B}, {3, 0, G}, {6, 0, B}, {0, 1, B}, {3, 1, W}}},
      {"XorPenTwiceRestores",
       [](HDC dc) {
         SetROP2(dc, R2_XORPEN);
         HPEN pen = CreatePen(PS_SOLID, 1, R);
         HGDIOBJ old = SelectObject(dc, pen);
         for (int i = 0; i < 2; ++i) {
           MoveToEx(dc, 0, 3, nullptr);
           LineTo(dc, 8, 3);
         }
         // Row 4 is drawn once and keeps the inverse, white xor red = (0, 255, 255), while row 3
         // has been drawn twice and is white again.
         MoveToEx(dc, 0, 4, nullptr);
         LineTo(dc, 8, 4);
         SelectObject(dc, old);
         DeleteObject(pen);
       },
       {{2, 3, W}, {2, 4, RGB(0, 255, 255)}}},
      {"RectangleWithoutPenIsOnePixelSmaller",
       [](HDC dc) {
         HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
         HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // The fill covers 2 to 4 in both directions: the right and bottom edges are excluded, and
         // the null pen leaves the outline's last row and column, at 5, unpainted.
         Rectangle(dc, 2, 2, 6, 6);
         SelectObject(dc, oldPen);
         SelectObject(dc, oldBrush);
       },
       {{2, 2, K}, {4, 4, K}, {5, 4, W}, {4, 5, W}}},
      {"RectangleOutlineAndInterior",
       [](HDC dc) {
         HBRUSH br = CreateSolidBrush(R);
         HGDIOBJ old = SelectObject(dc, br);
         // The DC's default black pen draws the outline at 1 and 6, leaving 2 to 5 for the brush.
         Rectangle(dc, 1, 1, 7, 7);
         SelectObject(dc, old);
         DeleteObject(br);
       },
       {{1, 1, K}, {6, 6, K}, {6, 1, K}, {7, 7, W}, {2, 2, R}, {5, 5, R}}},
      {"PatternBrushFollowsTheBrushOrigin",
       [](HDC dc) {
         HBITMAP bmp = chequer();
         HBRUSH br = CreatePatternBrush(bmp);
         SetTextColor(dc, R); // monochrome pattern: 0 bits in the text colour
         SetBkColor(dc, G);   // 1 bits in the background colour
         RECT top{0, 0, 8, 1};
         FillRect(dc, &top, br);
         // Row 1 of the pattern is 1010. With the origin moved to x 1, pixel 1 takes its first
         // bit, a 1, and pixel 2 the next, a 0.
         SetBrushOrgEx(dc, 1, 0, nullptr);
         RECT next{0, 1, 8, 2};
         FillRect(dc, &next, br);
         DeleteObject(br);
         DeleteObject(bmp);
       },
       // row 0 of the pattern is 0101: the first pixel is a 0 bit; row 1 (shifted one right)
       {{0, 0, R}, {1, 0, G}, {4, 0, R}, {1, 1, G}, {2, 1, R}}},
      {"ColourPatternTilesFromTheBrushOriginUnderItsRop",
       [](HDC dc) {
         // 3 x 2, BGRA: red green blue / black white red
         static const uint8_t bits[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,
                                        0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};
         HBITMAP bmp = CreateBitmap(3, 2, 1, 32, bits);
         HBRUSH br = CreatePatternBrush(bmp);
         RECT top{0, 0, 7, 1};
         FillRect(dc, &top, br);
         // Row y 1 now shows pattern row 0, shifted right by one: x 0 takes column 2, blue, and x
         // 1 and 4 take column 0, red. Row y 2 shows pattern row 1 in the same way.
         SetBrushOrgEx(dc, 1, 1, nullptr);
         RECT below{0, 1, 7, 3};
         FillRect(dc, &below, br);
         // With the origin back at zero, x 8 falls on column 2 and x 9 on column 0, so over white
         // the xor gives the inverses of blue and red.
         SetBrushOrgEx(dc, 0, 0, nullptr);
         HGDIOBJ old = SelectObject(dc, br);
         PatBlt(dc, 8, 0, 2, 1, PATINVERT); // over white: the pattern's inverse
         SelectObject(dc, old);
         DeleteObject(br);
         DeleteObject(bmp);
       },
       {{0, 0, R}, {1, 0, G}, {2, 0, B}, {3, 0, R}, {6, 0, R}, {0, 1, B}, {1, 1, R}, {4, 1, R},
        {0, 2, R}, {1, 2, K}, {2, 2, W}, {8, 0, RGB(255, 255, 0)}, {9, 0, RGB(0, 255, 255)}}},
      {"ExcludeClipRectKeepsTheHole",
       [](HDC dc) {
         ExcludeClipRect(dc, 4, 4, 8, 8);
         RECT all{0, 0, 16, 16};
         FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         // GetPixel gives CLR_INVALID for points outside the clip region, so the clip is lifted
         // before the probes look into the hole.
         SelectClipRgn(dc, nullptr);
       },
       {{3, 3, K}, {4, 4, W}, {7, 7, W}, {8, 8, K}, {8, 5, K}}},
      {"IntersectClipAndSaveRestore",
       [](HDC dc) {
         int saved = SaveDC(dc);
         IntersectClipRect(dc, 0, 0, 4, 4);
         // Brings back the unclipped state; with the 4 x 4 clip still in force the fill would not
         // reach (10, 10).
         RestoreDC(dc, saved);
         RECT all{0, 0, 16, 16};
         FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       {{10, 10, K}}},
      {"MaskBltPaintsWhereTheMaskIsSetAndCopiesElsewhere",
       [](HDC dc) {
         // destination blue; source red; mask: left half set
         RECT all{0, 0, 16, 16};
         HBRUSH blue = CreateSolidBrush(B);
         FillRect(dc, &all, blue);
         DeleteObject(blue);
         HBITMAP src = solidBitmap(4, 2, R);
         HDC sdc = CreateCompatibleDC(nullptr);
         HGDIOBJ old = SelectObject(sdc, src);
         // 0xC0 begins with 1100, so columns 0 and 1 are set: there red and blue combine to (255,
         // 0, 255). Columns 2 and 3 take the red source, and x 4 lies outside the blit.
         static const uint8_t maskBits[] = {0xC0, 0, 0xC0, 0};
         HBITMAP mask = CreateBitmap(4, 2, 1, 1, maskBits);
         MaskBlt(dc, 0, 0, 4, 2, sdc, 0, 0, mask, 0, 0, 0xCCEE0086u);
         SelectObject(sdc, old);
         DeleteDC(sdc);
         DeleteObject(src);
         DeleteObject(mask);
       },
       {{0, 0, RGB(255, 0, 255)}, {1, 1, RGB(255, 0, 255)}, {2, 0, R}, {3, 1, R}, {4, 0, B}}},
      {"MonochromeSourceTakesTextAndBackgroundColours",
       [](HDC dc) {
         static const uint8_t bits[] = {0x80, 0};
         HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits); // white, black
         HDC sdc = CreateCompatibleDC(nullptr);
         HGDIOBJ old = SelectObject(sdc, mono);
         // The colours are taken from the destination DC: the 1 bit becomes its background, green,
         // and the 0 bit its text colour, red.
         SetTextColor(dc, R);
         SetBkColor(dc, G);
         BitBlt(dc, 0, 0, 2, 1, sdc, 0, 0, SRCCOPY);
         SelectObject(sdc, old);
         DeleteDC(sdc);
         DeleteObject(mono);
       },
       {{0, 0, G}, {1, 0, R}}},
      {"ColourToMonochromeMatchesTheSourceBackground",
       [](HDC dc) {
         // colour source: red except one blue pixel; source background blue -> white
         HBITMAP colour = solidBitmap(2, 1, R);
         HDC cdc = CreateCompatibleDC(nullptr);
         HGDIOBJ oldC = SelectObject(cdc, colour);
         SetPixel(cdc, 1, 0, B);
         // Source pixels equal to the source DC's background become 1 and all others 0, so the
         // blue pixel ends up white and the red one black.
         SetBkColor(cdc, B);
         HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
         HDC mdc = CreateCompatibleDC(nullptr);
         HGDIOBJ oldM = SelectObject(mdc, mono);
         BitBlt(mdc, 0, 0, 2, 1, cdc, 0, 0, SRCCOPY);
         // show the mask on the canvas: black and white
         SetTextColor(dc, K);
         SetBkColor(dc, W);
         BitBlt(dc, 0, 0, 2, 1, mdc, 0, 0, SRCCOPY);
         SelectObject(mdc, oldM);
         SelectObject(cdc, oldC);
         DeleteDC(mdc);
         DeleteDC(cdc);
         DeleteObject(mono);
         DeleteObject(colour);
       },
       {{0, 0, K}, {1, 0, W}}},
      {"ABlitFromALargeBitmapTakesItsRectangleAndNothingOutside",
       [](HDC dc) {
         RECT all{0, 0, 16, 16};
         HBRUSH blue = CreateSolidBrush(B);
         FillRect(dc, &all, blue);
         DeleteObject(blue);
         HBITMAP src = solidBitmap(64, 64, G);
         HDC sdc = CreateCompatibleDC(nullptr);
         HGDIOBJ old = SelectObject(sdc, src);
         // Two marked pixels deep inside the bitmap show that the source offset is honoured; (4,
         // 3) beside them must stay blue, as the blit is two pixels wide.
         SetPixel(sdc, 40, 40, R);
         SetPixel(sdc, 41, 40, W);
         BitBlt(dc, 2, 3, 2, 1, sdc, 40, 40, SRCCOPY);
         // Source columns 62 and 63 exist and paint x 0 and 1; columns 64 and 65 do not, and x 2
         // and 3 keep their blue.
         BitBlt(dc, 0, 0, 4, 1, sdc, 62, 0, SRCCOPY); // half of it lies beyond the bitmap
         SelectObject(sdc, old);
         DeleteDC(sdc);
         DeleteObject(src);
       },
       {{2, 3, R}, {3, 3, W}, {4, 3, B}, {0, 0, G}, {1, 0, G}, {2, 0, B}, {3, 0, B}}},
      {"AnOverlappingBlitReadsTheOldPixels",
       [](HDC dc) {
         SetPixel(dc, 0, 5, R);
         SetPixel(dc, 1, 5, G);
         SetPixel(dc, 2, 5, B);
         // Source and destination share x 1 and 2. Copying left to right in place would carry the
         // red along to x 3, whereas the old pixels give red, green, blue.
         BitBlt(dc, 1, 5, 3, 1, dc, 0, 5, SRCCOPY);
       },
       {{0, 5, R}, {1, 5, R}, {2, 5, G}, {3, 5, B}}},
      {"StretchBltDoublesPixels",
       [](HDC dc) {
         HBITMAP src = solidBitmap(2, 1, R);
         HDC sdc = CreateCompatibleDC(nullptr);
         HGDIOBJ old = SelectObject(sdc, src);
         SetPixel(sdc, 1, 0, B);
         // Each source pixel becomes a 2 x 2 block, red over x 0 to 1 and blue over x 2 to 3.
         StretchBlt(dc, 0, 0, 4, 2, sdc, 0, 0, 2, 1, SRCCOPY);
         SelectObject(sdc, old);
         DeleteDC(sdc);
         DeleteObject(src);
       },
       {{0, 0, R}, {1, 1, R}, {2, 0, B}, {3, 1, B}, {4, 0, W}}},
      {"PatInvertWithBlackIsNoChange",
       [](HDC dc) {
         HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
         PatBlt(dc, 0, 0, 2, 2, PATINVERT);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // Xor with black leaves the white canvas as it is, while the white brush before it turned
         // white into black.
         PatBlt(dc, 2, 0, 2, 2, PATINVERT);
         SelectObject(dc, old);
       },
       {{0, 0, K}, {2, 0, W}}},
      {"GradientFillHorizontalEnds",
       [](HDC dc) {
         // Vertex colours are 16 bits per channel, so 0xFF00 is full red. Halfway, at x 2, 0x7F80
         // has the high byte 127. The right edge is excluded, so x 4 stays white.
         TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0, 0, 0}};
         GRADIENT_RECT r{0, 1};
         GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
       },
       {{0, 0, K}, {2, 0, RGB(127, 0, 0)}, {4, 0, W}}},
      {"FrameRectIsOnePixelInside",
       [](HDC dc) {
         RECT r{1, 1, 5, 5};
         FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       {{1, 1, K}, {4, 4, K}, {2, 2, W}, {5, 5, W}}},
      {"FillsStopBeforeTheRightAndBottomEdges",
       [](HDC dc) {
         RECT fill{1, 1, 4, 3};
         FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         RECT inverted{6, 1, 8, 3};
         InvertRect(dc, &inverted);
         SetBkColor(dc, R);
         RECT opaque{10, 1, 12, 3};
         // With no text, ETO_OPAQUE still fills the rectangle with the background colour, here x
         // 10 to 11 and y 1 to 2.
         ExtTextOut(dc, 10, 1, ETO_OPAQUE, &opaque, nullptr, 0, nullptr);
         // rings at x 1 and 6, then 2 and 5: the middle is 3..4 by 8..9 and leaves the
         // inner ring's shadow alone
         RECT edge{1, 6, 7, 12};
         DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
       },
       {{1, 1, K}, {3, 2, K}, {4, 2, W}, {3, 3, W}, {0, 1, W}, {1, 0, W},
        {6, 1, K}, {7, 2, K}, {8, 2, W}, {7, 3, W},
        {10, 1, R}, {11, 2, R}, {12, 2, W}, {11, 3, W},
        {3, 8, GetSysColor(COLOR_3DFACE)}, {4, 9, GetSysColor(COLOR_3DFACE)},
        {5, 9, GetSysColor(COLOR_3DSHADOW)}, {4, 10, GetSysColor(COLOR_3DSHADOW)}}},
      {"EmptyRectanglesPaintNothing",
       [](HDC dc) {
         HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
         // One rectangle has no width and the other no height. The shapes after them are all of
         // zero width, where code that draws at least one line would leave a mark.
         RECT fillTall{1, 1, 1, 6}, fillWide{1, 8, 8, 8};
         FillRect(dc, &fillTall, black);
         FillRect(dc, &fillWide, black);
         RECT frame{3, 1, 3, 6};
         FrameRect(dc, &frame, black);
         RECT invert{5, 1, 5, 6};
         InvertRect(dc, &invert);
         HGDIOBJ old = SelectObject(dc, black);
         PatBlt(dc, 7, 1, 0, 5, PATCOPY);
         SelectObject(dc, old);
         SetBkColor(dc, R);
         RECT opaque{9, 1, 9, 6};
         ExtTextOut(dc, 9, 1, ETO_OPAQUE, &opaque, nullptr, 0, nullptr);
       },
       {{1, 1, W}, {1, 6, W}, {1, 8, W}, {8, 8, W}, {3, 1, W}, {3, 5, W}, {5, 1, W}, {5, 6, W}, {7, 1, W},
        {9, 1, W}, {9, 6, W}}},
      {"DrawFocusRectInvertsEveryOtherPixel",
       [](HDC dc) {
         RECT r{0, 0, 6, 4};
         // On the border, pixels whose x + y is even are inverted. (1, 1) has an even sum too but
         // lies inside the frame, so it stays white.
         DrawFocusRect(dc, &r);
       },
       {{0, 0, K}, {1, 0, W}, {2, 0, K}, {0, 1, W}, {0, 2, K}, {1, 1, W}}},
  };
  return table;
}

class PixelProbe : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelProbe, PixelsMatch) {
  GdiCanvas canvas(16, 16);
  // The probes read through the same DC afterwards, so a drawing must not leave a clip or other
  // state behind that changes what GetPixel returns.
  GetParam().draw(canvas.dc);
  for (const Probe &p : GetParam().probes) {
    EXPECT_EQ(canvas.at(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Gdi, PixelProbe, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<PixelCase> &info) { return info.param.name; });

TEST(GdiRaster, FocusRectDrawnTwiceLeavesNothing) {
  // A fill that is neither black nor white shows that inversion works on each channel and is
  // undone exactly.
  GdiCanvas canvas(20, 12, RGB(12, 200, 77));
  auto before = canvas.pixels();
  RECT r{1, 2, 17, 11};
  DrawFocusRect(canvas.dc, &r);
  // Without this, a call that draws nothing would pass the final comparison.
  EXPECT_NE(canvas.pixels(), before);
  DrawFocusRect(canvas.dc, &r);
  EXPECT_EQ(canvas.pixels(), before);
}

TEST(GdiRaster, SelectedObjectsCannotBeDeleted) {
  GdiCanvas canvas(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, R);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  // The refused deletion must leave the pen intact, since deleting it again once it is deselected
  // has to succeed.
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(canvas.dc, old);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen)) << "a deleted handle is no handle";
}

TEST(GdiRaster, DibSectionMemoryAndDrawingAgree) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 3;
  // A negative height stores the top row first, so pixel (x, y) is element y * 3 + x, and (2, 1)
  // is element 5.
  bi.bmiHeader.biHeight = -2; // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib && bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  // DIB memory keeps red in the third byte, whereas a COLORREF keeps it in the lowest, so the two
  // forms of one colour differ.
  static_cast<uint32_t *>(bits)[1] = 0x00FF0000; // red in BGRA order
  EXPECT_EQ(GetPixel(dc, 1, 0), R);
  SetPixel(dc, 2, 1, B);
  // Blue is the lowest byte in memory, and the unused top byte is expected to be zero.
  EXPECT_EQ(static_cast<uint32_t *>(bits)[5], 0x000000FFu);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(GdiRegion, CombineAndClipBox) {
  // CombineRgn needs an existing region to write to, so c starts out empty and is overwritten by
  // each call.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), c = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(c, a, b, RGN_AND), SIMPLEREGION);
  RECT box;
  GetRgnBox(c, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // Two squares offset by 5 have no single rectangle as their union, unlike their overlap, which
  // is the square from 5 to 10.
  EXPECT_EQ(CombineRgn(c, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(CombineRgn(c, a, a, RGN_DIFF), NULLREGION);
  HRGN round = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
  EXPECT_FALSE(PtInRegion(round, 0, 0)) << "corners are cut";
  // The middle of the top edge belongs to the region, so it is the corners that are missing and
  // not the whole first row.
  EXPECT_TRUE(PtInRegion(round, 10, 0));
  for (HRGN r : {a, b, c, round}) DeleteObject(r);
}

} // namespace
