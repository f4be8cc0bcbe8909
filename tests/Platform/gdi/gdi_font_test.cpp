// Fonts by LOGFONT, metrics from the font tables, text extents and DrawText.
#include "GdiCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Checks fonts in two ways: by the numbers GDI reports (metrics, extents, face names) and by the
// pixels that text leaves on a memory canvas. Most tests follow one pattern: create a font, select
// it, measure or draw, put the old font back, delete the font. The reselection has to come before
// the deletion, because a selected object cannot be deleted. The later probes turn drawn glyphs
// into rows of '#' and '.', so that shapes can be counted and compared.
HFONT font(int height, const char *face, int weight = FW_NORMAL) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// A positive height asks for the whole cell, a negative one for the character height without the
// internal leading; tmHeight is the cell expected either way.
struct MetricCase {
  int height;
  const char *face;
  int tmHeight;
};

class FontCellHeight : public testing::TestWithParam<MetricCase> {};

TEST_P(FontCellHeight, PositiveHeightIsTheCell) {
  // Metrics do not depend on the bitmap's size, so a tiny canvas is enough to get a DC.
  GdiCanvas canvas(4, 4);
  HFONT f = font(GetParam().height, GetParam().face);
  HGDIOBJ old = SelectObject(canvas.dc, f);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(canvas.dc, &tm));
  EXPECT_EQ(tm.tmHeight, GetParam().tmHeight);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_GE(tm.tmInternalLeading, 0);
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

// Height -11 yields a cell of 13, the two extra rows being internal leading. An unknown face must
// still give a font of the requested cell.
INSTANTIATE_TEST_SUITE_P(Gdi, FontCellHeight,
                         testing::Values(MetricCase{13, "Tahoma", 13}, MetricCase{15, "Tahoma", 15},
                                         MetricCase{-11, "Tahoma", 13}, MetricCase{-11, "MS Shell Dlg", 13},
                                         MetricCase{13, "MS Sans Serif", 13}, MetricCase{13, "No Such Face", 13}));

// Dialog base units of a font: average width of the alphabet and the cell height.
SIZE baseUnits(HDC dc) {
  SIZE s;
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  // Averages 52 letters, rounding half up: an extent of 312 gives 312 / 26 = 12, then 13 / 2 = 6,
  // while 338 gives 13, then 14 / 2 = 7.
  return SIZE{(s.cx / 26 + 1) / 2, tm.tmHeight};
}

TEST(GdiFont, EightPointDialogFontsHaveTheClassicBaseUnits) {
  GdiCanvas canvas(4, 4);
  struct {
    const char *face;
    LONG cx, cy;
  } cases[] = {{"MS Shell Dlg", 6, 13}, {"Tahoma", 6, 13}, {"DejaVu Sans", 7, 13}};
  for (auto &c : cases) {
    // 8 * 96 / 72 is 10.67, which MulDiv rounds to 11, so each face is asked for at -11.
    HFONT f = font(-MulDiv(8, 96, 72), c.face);
    HGDIOBJ old = SelectObject(canvas.dc, f);
    SIZE units = baseUnits(canvas.dc);
    EXPECT_EQ(units.cx, c.cx) << c.face;
    EXPECT_EQ(units.cy, c.cy) << c.face;
    SelectObject(canvas.dc, old);
    DeleteObject(f);
  }
}

TEST(GdiFont, BoldIsWiderAndLogfontReadsBack) {
  GdiCanvas canvas(4, 4);
  HFONT normal = font(13, "Tahoma"), bold = font(13, "Tahoma", FW_BOLD);
  SIZE a, b;
  HGDIOBJ old = SelectObject(canvas.dc, normal);
  GetTextExtentPoint32A(canvas.dc, "Member list", 11, &a);
  SelectObject(canvas.dc, bold);
  GetTextExtentPoint32A(canvas.dc, "Member list", 11, &b);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_EQ(a.cy, 13);
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(bold, sizeof lf, &lf), int(sizeof lf));
  // The height reads back as it was given, still positive, not converted to a character height.
  EXPECT_EQ(lf.lfHeight, 13);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  SelectObject(canvas.dc, old);
  DeleteObject(normal);
  DeleteObject(bold);
}

TEST(GdiFont, TextDrawsInTheTextColourWithinTheCell) {
  GdiCanvas canvas(60, 20);
  HFONT f = font(13, "Tahoma");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  SetTextColor(canvas.dc, RGB(255, 0, 0));
  SetBkMode(canvas.dc, TRANSPARENT);
  TextOutA(canvas.dc, 2, 3, "WM", 2);
  int red = 0, other = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      COLORREF c = canvas.at(x, y);
      if (c == RGB(255, 0, 0)) {
        ++red;
        // The text starts at row 3 with a 13-row cell, so its ink must stay in rows 3 to 15.
        EXPECT_GE(y, 3);
        EXPECT_LT(y, 16);
        EXPECT_GE(x, 2);
      } else if (c != RGB(255, 255, 255)) {
        ++other;
      }
    }
  EXPECT_GT(red, 10);
  EXPECT_EQ(other, 0) << "no antialiasing";
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

TEST(GdiDrawText, EndEllipsisShortensToFit) {
  GdiCanvas canvas(100, 20);
  HFONT f = font(13, "Tahoma");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  // DT_MODIFYSTRING writes the shortened text back here and may need up to four characters more
  // than the string has; 25 characters leave ample room in 64.
  char text[64] = "A rather long member name";
  RECT r{0, 0, 60, 13};
  DrawTextA(canvas.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  std::string shown = text;
  // Requires at least one kept character before the dots, and keeps size() - 3 from wrapping below
  // zero.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  SIZE s;
  GetTextExtentPoint32A(canvas.dc, shown.c_str(), int(shown.size()), &s);
  EXPECT_LE(s.cx, 60);
  // one character more would not have fitted
  std::string longer = std::string("A rather long member name").substr(0, shown.size() - 3 + 1) + "...";
  // If 9 characters were shown, 6 of them are original text, and this measures 7 plus the dots.
  // That it is too wide proves the cut was not made earlier than needed.
  GetTextExtentPoint32A(canvas.dc, longer.c_str(), int(longer.size()), &s);
  EXPECT_GT(s.cx, 60);
  // nothing is drawn right of the rectangle
  for (int y = 0; y < 20; ++y)
    for (int x = 60; x < 100; ++x) EXPECT_EQ(canvas.at(x, y), RGB(255, 255, 255));
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

TEST(GdiDrawText, PrefixesUnderlineAndDoubleAmpersands) {
  GdiCanvas canvas(100, 20);
  HFONT f = font(13, "Tahoma");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  RECT calc{0, 0, 100, 20}, plain{0, 0, 100, 20};
  DrawTextA(canvas.dc, "a&&b", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  // With DT_NOPREFIX the single '&' is taken literally, which gives the width the doubled one must
  // have.
  DrawTextA(canvas.dc, "a&b", -1, &plain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(calc.right, plain.right) << "'&&' shows one '&'";

  TEXTMETRICA tm;
  GetTextMetricsA(canvas.dc, &tm);
  SIZE f1;
  GetTextExtentPoint32A(canvas.dc, "F", 1, &f1);
  RECT r{0, 0, 100, 20};
  DrawTextA(canvas.dc, "&File", -1, &r, DT_SINGLELINE);
  // Row tmAscent is the first below the baseline, so the underline sits one row further down. No
  // letter of "File" descends, which leaves that row to the underline alone.
  int underline = tm.tmAscent + 1;
  for (int x = 0; x < f1.cx; ++x) EXPECT_EQ(canvas.at(x, underline), RGB(0, 0, 0)) << x;
  // Just past the F the row is paper again: the line is as wide as the marked letter, not the
  // word.
  EXPECT_EQ(canvas.at(f1.cx + 1, underline), RGB(255, 255, 255));

  // A second canvas is needed because the first already carries the underline; the font is the
  // same, so the row computed above still applies.
  GdiCanvas hidden(100, 20);
  HGDIOBJ old2 = SelectObject(hidden.dc, f);
  DrawTextA(hidden.dc, "&File", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
  EXPECT_EQ(hidden.at(0, underline), RGB(255, 255, 255)) << "hidden prefix: no underline";
  SelectObject(hidden.dc, old2);
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

TEST(GdiDrawText, WordBreakAndCalcRect) {
  GdiCanvas canvas(4, 4);
  HFONT f = font(13, "Tahoma");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  RECT r{0, 0, 50, 0};
  int h = DrawTextA(canvas.dc, "one two three four", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  // Each line is one 13-row cell, so the height is a multiple of 13, and 26 or more means the text
  // was broken at least once to keep within 50 pixels.
  EXPECT_EQ(h % 13, 0);
  EXPECT_GE(h, 26);
  EXPECT_LE(r.right, 50);
  WCHAR wide[] = u"one";
  RECT w{0, 0, 100, 0};
  EXPECT_EQ(DrawTextW(canvas.dc, wide, -1, &w, DT_CALCRECT | DT_SINGLELINE), 13);
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

TEST(GdiFont, TextFaceEndsWithinTheBuffer) {
  GdiCanvas canvas(4, 4);
  HFONT f = font(13, "Tahoma");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  char buf[4];
  // Prefilled with 'x' so that the terminator found later must have been written by the call:
  // three letters and a zero fill the four bytes.
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetTextFaceA(canvas.dc, sizeof buf, buf), 3);
  EXPECT_STREQ(buf, "Tah");
  SelectObject(canvas.dc, old);
  DeleteObject(f);
}

} // namespace

namespace {
// Black pixels of text drawn at the canvas's top left, row by row ('#' ink, '.' paper).
std::vector<std::string> inkOf(const char *face, int height, int weight, const std::u16string &text, int cx = 40,
                               int cy = 30, int top = 8) {
  // Rows above top stay in the result, so ink that rises over the cell is captured too instead of
  // falling off the canvas.
  GdiCanvas canvas(cx, cy);
  HFONT f = font(height, face, weight);
  HGDIOBJ old = SelectObject(canvas.dc, f);
  SetBkMode(canvas.dc, TRANSPARENT);
  TextOutW(canvas.dc, 2, top, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()));
  SelectObject(canvas.dc, old);
  DeleteObject(f);
  std::vector<std::string> rows;
  for (int y = 0; y < cy; ++y) {
    std::string row;
    // Counts exact black alone as ink; a blended grey would come out as paper.
    for (int x = 0; x < cx; ++x) row += canvas.at(x, y) == RGB(0, 0, 0) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}
// Counts rows from fromRow up to but not including toRow; the large default simply means down to
// the last row.
int inkCount(const std::vector<std::string> &rows, int fromRow = 0, int toRow = 1 << 30) {
  int n = 0;
  for (int y = fromRow; y < int(rows.size()) && y < toRow; ++y)
    for (char c : rows[size_t(y)]) n += c == '#';
  return n;
}
} // namespace

// Probes of drawn text: 8-point bold stems are two pixels wide; the dots of Ä, above the
// cell of MS Sans Serif, are drawn; Greek letters come from a face that has them, not as
// empty boxes.
TEST(GdiTextProbe, EightPointTahomaBoldHasTwoPixelStems) {
  // the dialog sizes, and 12 points, where the bold file's own bitmaps are the regular ones
  for (int height : {-11, -12, -13, -16}) {
    SCOPED_TRACE(height);
    // An "l" is a bare stem, so the widest count of ink in a row is the stem's width.
    std::vector<std::string> rows = inkOf("Tahoma", height, FW_BOLD, u"l");
    int widest = 0;
    for (const std::string &r : rows) widest = std::max(widest, int(std::count(r.begin(), r.end(), '#')));
    EXPECT_EQ(widest, 2) << testing::PrintToString(rows);
    // The regular weight must measure one pixel, which shows that the two pixels above come from
    // the bold weight and not from the face itself.
    std::vector<std::string> regular = inkOf("Tahoma", height, FW_NORMAL, u"l");
    widest = 0;
    for (const std::string &r : regular) widest = std::max(widest, int(std::count(r.begin(), r.end(), '#')));
    EXPECT_EQ(widest, 1) << testing::PrintToString(regular);
  }
}

TEST(GdiTextProbe, TheDotsOfAUmlautAreDrawn) {
  GdiCanvas canvas(4, 4);
  HFONT f = font(-11, "MS Sans Serif");
  HGDIOBJ old = SelectObject(canvas.dc, f);
  TEXTMETRICA tm{};
  GetTextMetricsA(canvas.dc, &tm);
  SelectObject(canvas.dc, old);
  DeleteObject(f);
  // Has to equal the default top of inkOf, since the rows compared below come from calls that rely
  // on it.
  const int top = 8;
  std::vector<std::string> withDots = inkOf("MS Sans Serif", -11, FW_NORMAL, u"\u00C4");
  std::vector<std::string> plain = inkOf("MS Sans Serif", -11, FW_NORMAL, u"A");
  // the cap of A reaches the cell's top: the dots lie above the plain letter's ink
  int firstPlain = 0;
  while (firstPlain < int(plain.size()) && plain[size_t(firstPlain)].find('#') == std::string::npos) ++firstPlain;
  // Looks at the rows above the first ink of the plain A, and asks for at least one pixel per dot.
  EXPECT_GE(inkCount(withDots, 0, firstPlain), 2) << testing::PrintToString(withDots);
  // The plain A must begin no lower than its baseline. Without any ink the search would have ended
  // at 30, the number of rows.
  EXPECT_LE(firstPlain, top + tm.tmAscent);
}

TEST(GdiTextProbe, GreekLettersAreDrawnNotBoxes) {
  // a box: the same ink for letters that differ
  std::vector<std::string> alpha = inkOf("Tahoma", -11, FW_NORMAL, u"\u03B1"), beta = inkOf("Tahoma", -11, FW_NORMAL, u"\u03B2"),
                           omega = inkOf("Tahoma", -11, FW_NORMAL, u"\u03A9");
  // Two blank drawings of one letter prove nothing, so ink is required as well as a difference.
  EXPECT_GT(inkCount(alpha), 0);
  EXPECT_NE(alpha, beta);
  EXPECT_NE(beta, omega);
  std::vector<std::string> sans = inkOf("MS Sans Serif", -11, FW_NORMAL, u"\u03B1"),
                           sansB = inkOf("MS Sans Serif", -11, FW_NORMAL, u"\u03B2");
  EXPECT_NE(sans, sansB);
}

namespace {
// The leftmost inked column of row y, or -1.
int firstInk(const GdiCanvas &canvas, int y) {
  // Takes any colour other than white as ink, so the canvas must have its default fill.
  for (int x = 0; x < canvas.cx; ++x)
    if (canvas.at(x, y) != RGB(255, 255, 255)) return x;
  return -1;
}
} // namespace

// Unauthenticated peers are told apart by italic rows: the faces have no italic file, so an
// italic font must still lean its glyphs, and keep the upright widths the layout measured.
TEST(GdiDrawText, AnItalicFontLeansItsGlyphsAndKeepsTheirWidths) {
  for (const char *face : {"Tahoma", "MS Sans Serif", "Courier New"}) {
    SCOPED_TRACE(face);
    // Index 0 holds the upright font's results and index 1 the italic one's.
    SIZE extent[2]{};
    int top[2]{}, bottom[2]{};
    for (int italic = 0; italic < 2; ++italic) {
      GdiCanvas canvas(40, 30);
      HFONT f = CreateFontA(-13, 0, 0, 0, FW_NORMAL, DWORD(italic), 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
      HGDIOBJ old = SelectObject(canvas.dc, f);
      TEXTMETRICA tm{};
      GetTextMetricsA(canvas.dc, &tm);
      EXPECT_EQ(tm.tmItalic, italic);
      GetTextExtentPoint32A(canvas.dc, "|", 1, &extent[italic]);
      TextOutA(canvas.dc, 10, 5, "|", 1);
      // a bar from near its top to the baseline
      top[italic] = firstInk(canvas, 5 + tm.tmAscent - 8);
      // The last row above the baseline; the row probed before it lies seven higher, both on the
      // bar's stem.
      bottom[italic] = firstInk(canvas, 5 + tm.tmAscent - 1);
      SelectObject(canvas.dc, old);
      DeleteObject(f);
    }
    // firstInk gives -1 for an empty row, and two misses would compare as equal, so both upper
    // rows must have hit the bar first.
    ASSERT_GE(top[0], 0);
    ASSERT_GE(top[1], 0);
    EXPECT_EQ(top[0], bottom[0]) << "upright: the stem stands straight";
    EXPECT_GE(top[1] - bottom[1], 1) << "italic: the stem's top is right of its foot";
    // The lean pivots at the baseline: the foot keeps its column while the rows above move right.
    EXPECT_EQ(bottom[1], bottom[0]) << "italic: the foot stays where the upright one is";
    EXPECT_EQ(extent[1].cx, extent[0].cx);
    EXPECT_EQ(extent[1].cy, extent[0].cy);
  }
}
