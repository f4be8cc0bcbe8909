// The command bar scheme: colour arithmetic, the classic colours and the drawing helpers'
// pixels.
#include "CmdBarTest.h"

using namespace cmdbartest;

namespace {

// A 64 x 64 white memory surface to draw helpers into.
struct Canvas {
  HDC dc;
  HBITMAP bmp, old;
  Canvas(int cx = 64, int cy = 64) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with that would have no colours.
    bmp = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    old = static_cast<HBITMAP>(SelectObject(dc, bmp));
    RECT r{0, 0, cx, cy};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // A new bitmap's contents are undefined, and the tests rely on a white ground.
    FillRect(dc, &r, white);
    DeleteObject(white);
  }
  ~Canvas() {
    // The original bitmap is selected back first, as a bitmap cannot be deleted while a context
    // holds it.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // The pixels of a box as rows of '#' (the colour) and '.' (anything else).
  std::vector<std::string> mask(RECT r, COLORREF color) const {
    std::vector<std::string> rows;
    for (int y = r.top; y < r.bottom; ++y) {
      std::string row;
      for (int x = r.left; x < r.right; ++x) row += (GetPixel(dc, x, y) & 0xFFFFFF) == color ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

// Takes hue, luminance, saturation but packs hue in the low word, saturation in the third byte and
// luminance in the top one: hls(27, 194, 29) is 0xC21D001B. Each value runs from 0 to 240.
DWORD hls(int h, int l, int s) { return DWORD(h) | (DWORD(s) << 16) | (DWORD(l) << 24); }

TEST(CmdBarScheme, RgbToHlsAndBack) {
  // Luminance is the mean of the largest and smallest channel on the 240 scale: for (212, 208,
  // 200) it is 206 of 255, about 193.9, hence 194. The pure colours lie 80 apart in hue, and greys
  // get hue 0.
  struct Case {
    COLORREF rgb;
    DWORD hls;
  } cases[] = {
      {RGB(0, 0, 0), hls(0, 0, 0)},          {RGB(255, 255, 255), hls(0, 240, 0)},
      {RGB(255, 0, 0), hls(0, 120, 240)},    {RGB(0, 255, 0), hls(80, 120, 240)},
      {RGB(0, 0, 255), hls(160, 120, 240)},  {RGB(128, 128, 128), hls(0, 120, 0)},
      {RGB(212, 208, 200), hls(27, 194, 29)}, {RGB(255, 0, 255), hls(200, 120, 240)},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(C32RGBtoHLS(k.rgb), k.hls) << std::hex << k.rgb;
    // primaries and greys come back exactly; others within a step of the 240 scale
    COLORREF back = C32HLStoRGB(k.hls);
    // The way back may be off by 2 because 256 channel values are squeezed into 241 steps.
    EXPECT_NEAR(GetRValue(back), GetRValue(k.rgb), 2) << std::hex << k.rgb;
    EXPECT_NEAR(GetGValue(back), GetGValue(k.rgb), 2) << std::hex << k.rgb;
    EXPECT_NEAR(GetBValue(back), GetBValue(k.rgb), 2) << std::hex << k.rgb;
  }
}

TEST(CmdBarScheme, ShadeMovesOnlyTheLuminanceAndClamps) {
  const COLORREF face = RGB(212, 208, 200);
  EXPECT_EQ(C32ShadeColor(face, 0), C32HLStoRGB(C32RGBtoHLS(face)));
  // The sum of 194 and 200 is past 240 and is held there, which is white; the next line is held at
  // 0 in the same way.
  EXPECT_EQ(C32ShadeColor(face, 200), RGB(255, 255, 255));
  EXPECT_EQ(C32ShadeColor(face, -240), RGB(0, 0, 0));
  // As a signed 16-bit number 0xFFF1 is -15. The shift by 24 takes out the luminance, which is
  // 179.
  EXPECT_EQ(C32RGBtoHLS(C32ShadeColor(face, SHORT(0xFFF1))) >> 24, 194u - 15u); // 16-bit -15
  const DWORD darker = C32RGBtoHLS(C32ShadeColor(face, -15));
  EXPECT_NEAR(int(darker & 0xFFFF), 27, 1);
  // with the classic look C5 is white for every face of luminance 40 or more
  for (int l = 40; l <= 240; l += 20)
    EXPECT_EQ(C32ShadeColor(C32HLStoRGB(hls(140, l, 100)), 200), RGB(255, 255, 255)) << l;
  // One step below the limit: 39 + 200 is 239, just short of white.
  EXPECT_NE(C32ShadeColor(C32HLStoRGB(hls(140, 39, 100)), 200), RGB(255, 255, 255));
}

class CmdBarSchemeDrawing : public CmdBarTest {};

TEST_F(CmdBarSchemeDrawing, ClassicColours) {
  // The copy fills 17 entries, so a shorter array would be overrun.
  COLORREF C[17];
  C32CopyColors(C);
  EXPECT_EQ(C[0], GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(C[5], RGB(255, 255, 255));
  EXPECT_EQ(C[11], GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(C[13], GetSysColor(COLOR_HIGHLIGHT));
  // The face colour differs between systems, so the derived colours are compared with a shade
  // computed here and not with fixed numbers.
  EXPECT_EQ(C[7], C32ShadeColor(GetSysColor(COLOR_BTNFACE), 50));
  EXPECT_EQ(C[8], C32ShadeColor(GetSysColor(COLOR_BTNFACE), -15));
  EXPECT_EQ(C[3], RGB(254, 145, 78));
  LOGFONTA lf;
  C32CopyMenuFont(&lf);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
}

TEST_F(CmdBarSchemeDrawing, BarGradientFromBaseToTwentyFourLighter) {
  // A wide surface keeps the step from one column to the next small, so that the last column comes
  // within 1 of the end colour, which is reached only past the edge.
  Canvas cv(1000, 4);
  RECT r{0, 0, 1000, 4};
  drawCmdBarGradient(cv.dc, &r);
  const COLORREF base = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(GetPixel(cv.dc, 0, 1) & 0xFFFFFF, base);
  const COLORREF end = C32ShadeColor(base, 24), last = GetPixel(cv.dc, 999, 1);
  EXPECT_NEAR(GetRValue(last), GetRValue(end), 1);
  EXPECT_NEAR(GetGValue(last), GetGValue(end), 1);
  EXPECT_NEAR(GetBValue(last), GetBValue(end), 1);
  // Without this, a flat fill would satisfy the checks on both ends and on the order.
  EXPECT_NE(end, base);
  // the gradient runs monotonically between them
  int previous = 0;
  for (int x = 0; x < 1000; x += 50) {
    int sum = GetRValue(GetPixel(cv.dc, x, 1)) + GetGValue(GetPixel(cv.dc, x, 1)) + GetBValue(GetPixel(cv.dc, x, 1));
    EXPECT_GE(sum, previous) << x;
    previous = sum;
  }
  // equal colours fill solid
  Canvas solid(20, 4);
  RECT s{0, 0, 20, 4};
  C32VerticalGradient(solid.dc, &s, RGB(1, 2, 3), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(solid.dc, 19, 3) & 0xFFFFFF, RGB(1, 2, 3));
}

TEST_F(CmdBarSchemeDrawing, TickRadioAndCheckedBitmap) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "tick");
  AppendMenuA(menu, MF_STRING, 2, "radio");
  AppendMenuA(menu, MF_STRING, 3, "bitmap");
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE;
  mi.fType = MFT_RADIOCHECK;
  SetMenuItemInfoA(menu, 1, TRUE, &mi);
  // a 3 x 2 checked bitmap: black where the mark goes
  HBITMAP mark = CreateCompatibleBitmap(GetDC(nullptr), 3, 2);
  {
    Canvas tmp;
    HGDIOBJ o = SelectObject(tmp.dc, mark);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) SetPixel(tmp.dc, x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // Taken out of the context again because a bitmap can be selected into only one at a time, and
    // the drawing helper needs it next.
    SelectObject(tmp.dc, o);
  }
  mi.fMask = MIIM_CHECKMARKS;
  mi.hbmpChecked = mark;
  SetMenuItemInfoA(menu, 2, TRUE, &mi);
  const COLORREF red = RGB(255, 0, 0);
  RECT box{0, 0, 20, 20};
  {
    Canvas cv;
    C32DrawCheckMark(cv.dc, menu, 0, &box, red);
    // top-left at ((20-7)/2, (20-6)/2) = (6, 7); the tick reaches one row above and below
    EXPECT_EQ(cv.mask(RECT{6, 6, 13, 14}, red),
              (std::vector<std::string>{".......", "......#", ".....##", "#...##.", "##.##..", ".###...", "..#....",
                                        "......."}));
  }
  {
    Canvas cv;
    C32DrawCheckMark(cv.dc, menu, 1, &box, red);
    // The 8 by 8 window leaves a free row above and below the dot. Only a minimum of pixels is
    // asked for, so the exact outline of the circle may vary.
    auto m = cv.mask(RECT{6, 6, 14, 14}, red);
    int count = 0;
    for (auto &row : m)
      for (char ch : row) count += ch == '#';
    EXPECT_GT(count, 12);                 // a filled dot
    EXPECT_EQ(m[0], "........");         // inside (7..12, 7..12) only
    EXPECT_EQ(m[7], "........");
    EXPECT_EQ(cv.mask(RECT{9, 9, 10, 10}, red)[0], "#"); // its centre
  }
  {
    Canvas cv;
    C32DrawCheckMark(cv.dc, menu, 2, &box, red);
    // Centred in the box, the 3 by 2 bitmap starts at ((20-3)/2, (20-2)/2) = (8, 9). Its black
    // pixels take the mark colour, and the wider window after this shows that nothing is painted
    // around it.
    EXPECT_EQ(cv.mask(RECT{8, 9, 11, 11}, red), (std::vector<std::string>{"#.#", ".#."}));
    EXPECT_EQ(cv.mask(RECT{7, 8, 12, 12}, red),
              (std::vector<std::string>{".....", ".#.#.", "..#..", "....."}));
  }
  DeleteObject(mark);
  DestroyMenu(menu);
}

// The last two arguments choose the neighbour: 1, 1 is the one below right and 0, 0 the one above
// left. The halves are rounded down, so 100 and 201 give 150, and the second call goes on from
// that result: 150 and 0 give 75.
TEST_F(CmdBarSchemeDrawing, SoftenAveragesWithTheChosenDiagonal) {
  Canvas cv;
  SetPixel(cv.dc, 10, 10, RGB(100, 0, 200));
  SetPixel(cv.dc, 11, 11, RGB(201, 255, 0));
  SetPixel(cv.dc, 9, 9, RGB(0, 0, 0));
  C32SoftenPixel(cv.dc, 10, 10, 1, 1);
  EXPECT_EQ(GetPixel(cv.dc, 10, 10) & 0xFFFFFF, RGB(150, 127, 100));
  C32SoftenPixel(cv.dc, 10, 10, 0, 0);
  EXPECT_EQ(GetPixel(cv.dc, 10, 10) & 0xFFFFFF, RGB(75, 63, 50));
}

TEST_F(CmdBarSchemeDrawing, WashedOutIconBlendsOpaquePixelsTowardWhite) {
  // a 16 x 16 icon: opaque (mask black) on its left half, transparent on its right
  Canvas color(16, 16), mask(16, 16);
  // The canvas has a colour bitmap selected, so this one gets colours too; the mask has one bit
  // per pixel.
  HBITMAP colorBmp = CreateCompatibleBitmap(color.dc, 16, 16), maskBmp = CreateBitmap(16, 16, 1, 1, nullptr);
  HGDIOBJ oc = SelectObject(color.dc, colorBmp), om = SelectObject(mask.dc, maskBmp);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      SetPixel(color.dc, x, y, RGB(x * 16, 30, 200));
      SetPixel(mask.dc, x, y, x < 8 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
  // Both bitmaps leave their contexts before the icon is made from them.
  SelectObject(color.dc, oc);
  SelectObject(mask.dc, om);
  ICONINFO ii{TRUE, 0, 0, maskBmp, colorBmp};
  HICON icon = CreateIconIndirect(&ii);
  HICON washed = C32WashedOutIcon(icon);
  ASSERT_TRUE(washed);
  ICONINFO wi{};
  // The call hands out copies of the icon's bitmaps, which belong to the caller and are deleted
  // below.
  ASSERT_TRUE(GetIconInfo(washed, &wi));
  Canvas probe(1, 1);
  HGDIOBJ op = SelectObject(probe.dc, wi.hbmColor);
  for (int x = 0; x < 16; ++x) {
    const COLORREF p = GetPixel(probe.dc, x, 5);
    // One part of the colour to two parts of white: 30 becomes (30 + 510) / 3 = 180, and 200
    // becomes 236.
    if (x < 8) EXPECT_EQ(p & 0xFFFFFF, RGB((x * 16 + 510) / 3, (30 + 510) / 3, (200 + 510) / 3)) << x;
    else EXPECT_EQ(p & 0xFFFFFF, RGB(x * 16, 30, 200)) << x; // transparent pixels keep their colour
  }
  SelectObject(probe.dc, op);
  DeleteObject(wi.hbmColor);
  DeleteObject(wi.hbmMask);
  DestroyIcon(washed);
  DestroyIcon(icon);
  DeleteObject(colorBmp);
  DeleteObject(maskBmp);
}

} // namespace
