// Right-to-left and combining text, measured and drawn alike, and the faces that draw what a
// face lacks.
#include "GdiCanvas.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

HFONT font(int height, const char *face, int weight = FW_NORMAL) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

LPCWSTR w(const std::u16string &s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// Text drawn at (x0, 8) of a white canvas: its black pixels row by row ('#' ink) and the
// width GetTextExtentPoint32W gives it.
struct Drawn {
  std::vector<std::string> rows;
  int width = 0;
  // the columns [from, from + count) of every row
  std::vector<std::string> columns(int from, int count) const {
    std::vector<std::string> out;
    for (const std::string &r : rows) out.push_back(r.substr(size_t(from), size_t(count)));
    return out;
  }
  int ink() const {
    int n = 0;
    for (const std::string &r : rows) n += int(std::count(r.begin(), r.end(), '#'));
    return n;
  }
  // the ink's bounding box: faces of one size differ in where their baseline lies
  std::vector<std::string> picture(int from = 0, int count = 1 << 20) const {
    std::vector<std::string> cut = columns(from, std::min<int>(count, int(rows[0].size()) - from));
    while (!cut.empty() && cut.front().find('#') == std::string::npos) cut.erase(cut.begin());
    while (!cut.empty() && cut.back().find('#') == std::string::npos) cut.pop_back();
    return cut;
  }
  std::pair<int, int> inkColumns() const {
    int left = 1 << 30, right = -1;
    for (const std::string &r : rows)
      for (int x = 0; x < int(r.size()); ++x)
        if (r[size_t(x)] == '#') left = std::min(left, x), right = std::max(right, x);
    return {left, right};
  }
};

constexpr int kX0 = 10;

Drawn draw(const char *face, int height, const std::u16string &text, int cx = 120, int cy = 34) {
  GdiCanvas canvas(cx, cy);
  HFONT f = font(height, face);
  HGDIOBJ old = SelectObject(canvas.dc, f);
  SetBkMode(canvas.dc, TRANSPARENT);
  Drawn d;
  SIZE size{};
  GetTextExtentPoint32W(canvas.dc, w(text), int(text.size()), &size);
  d.width = size.cx;
  TextOutW(canvas.dc, kX0, 8, w(text), int(text.size()));
  SelectObject(canvas.dc, old);
  DeleteObject(f);
  for (int y = 0; y < cy; ++y) {
    std::string row;
    for (int x = 0; x < cx; ++x) row += canvas.at(x, y) == RGB(0, 0, 0) ? '#' : '.';
    d.rows.push_back(row);
  }
  return d;
}

} // namespace

// Hebrew reads right to left: the first letter is drawn rightmost, and within a left-to-right
// line a Hebrew word keeps its own order between the Latin words.
TEST(GdiShaping, HebrewIsDrawnRightToLeft) {
  const char *face = "DejaVu Sans";
  Drawn alef = draw(face, -16, u"\u05D0"), bet = draw(face, -16, u"\u05D1");
  Drawn word = draw(face, -16, u"\u05D0\u05D1");
  ASSERT_GT(alef.ink(), 0);
  ASSERT_NE(alef.rows, bet.rows);
  EXPECT_EQ(word.width, alef.width + bet.width);
  // bet on the left, alef after it
  EXPECT_EQ(word.columns(kX0, bet.width), bet.columns(kX0, bet.width)) << testing::PrintToString(word.rows);
  EXPECT_EQ(word.columns(kX0 + bet.width, alef.width), alef.columns(kX0, alef.width));

  Drawn a = draw(face, -16, u"a "), mixed = draw(face, -16, u"a \u05D0\u05D1");
  EXPECT_EQ(mixed.width, a.width + word.width);
  EXPECT_EQ(mixed.columns(kX0, a.width), a.columns(kX0, a.width));
  EXPECT_EQ(mixed.columns(kX0 + a.width, word.width), word.columns(kX0, word.width));
}

// Arabic letters join: a word is not its letters' isolated forms side by side, and its
// first letter is on the right.
TEST(GdiShaping, ArabicLettersJoin) {
  for (const char *face : {"DejaVu Sans", "Tahoma"}) {
    SCOPED_TRACE(face);
    const std::u16string seen = u"\u0633\u0644\u0627\u0645"; // salam
    Drawn word = draw(face, -16, seen);
    ASSERT_GT(word.ink(), 0);
    std::vector<Drawn> letters;
    int isolated = 0;
    for (char16_t c : seen) {
      letters.push_back(draw(face, -16, std::u16string(1, c)));
      isolated += letters.back().width;
    }
    // lam and alef become one glyph; the joined forms are narrower than the isolated ones
    EXPECT_LT(word.width, isolated);
    // the last letter (meem) does not start the word on the left as its isolated form
    Drawn firstLeft = draw(face, -16, u"\u0633");
    EXPECT_NE(word.columns(kX0, firstLeft.width), firstLeft.columns(kX0, firstLeft.width));
    // ink within the measured width
    auto [left, right] = word.inkColumns();
    EXPECT_GE(left, kX0 - 1);
    EXPECT_LE(right, kX0 + word.width);
  }
}

// A combining mark takes no width and sits on its letter; a letter and mark that the face has
// as one character are drawn as that character, in faces without the mark too.
TEST(GdiShaping, CombiningMarksSitOnTheirLetters) {
  struct Case {
    const char *face;
    std::u16string decomposed, composed;
  } cases[] = {
      {"DejaVu Sans", u"e\u0301", u"\u00E9"},
      {"Tahoma", u"e\u0301", u"\u00E9"},
      {"MS Sans Serif", u"A\u0308", u"\u00C4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.face);
    Drawn a = draw(c.face, -16, c.decomposed), b = draw(c.face, -16, c.composed);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.rows, b.rows) << testing::PrintToString(a.rows) << testing::PrintToString(b.rows);
  }
  // q with an acute: no composed letter; the accent stays over the q's columns
  Drawn q = draw("DejaVu Sans", -16, u"q"), acute = draw("DejaVu Sans", -16, u"q\u0301");
  EXPECT_EQ(acute.width, q.width);
  EXPECT_GT(acute.ink(), q.ink());
  auto [left, right] = acute.inkColumns();
  EXPECT_GE(left, kX0 - 1);
  EXPECT_LE(right, kX0 + q.width);
  // a Hebrew point under its letter
  Drawn bet = draw("DejaVu Sans", -16, u"\u05D1"), pointed = draw("DejaVu Sans", -16, u"\u05D1\u05BC");
  EXPECT_EQ(pointed.width, bet.width);
  EXPECT_GT(pointed.ink(), bet.ink());
}

// What text measures is what it draws: extents, DrawText's rectangle, the per-character
// sums and the current position after TextOut agree for every kind of text.
TEST(GdiShaping, MeasuringAndDrawingAgree) {
  const std::u16string texts[] = {u"Member list", u"\u05E9\u05DC\u05D5\u05DD", u"\u0633\u0644\u0627\u0645",
                                  u"Hi \u05E9\u05DC\u05D5\u05DD 42!", u"cafe\u0301 q\u0301", u"\u03B1\u03B2 \u00C4",
                                  // what a peer may send: marks without a letter, a lone surrogate, overrides
                                  // left open, a letter beyond the first plane with a mark
                                  u"\u0301\u0308\u05D0", std::u16string(u"a\xD800\u05D0\xDC00" u"b"),
                                  u"\u202Eabc\u202D\u05D0", u"\U0001D400\u0301x"};
  for (const char *face : {"Tahoma", "MS Sans Serif"}) {
    for (const std::u16string &t : texts) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(t.size()));
      GdiCanvas canvas(200, 30);
      HFONT f = font(-11, face);
      HGDIOBJ old = SelectObject(canvas.dc, f);
      SIZE size{}, ex{};
      ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, w(t), int(t.size()), &size));
      std::vector<INT> dx(t.size());
      INT fit = 0;
      ASSERT_TRUE(GetTextExtentExPointW(canvas.dc, w(t), int(t.size()), 1 << 20, &fit, dx.data(), &ex));
      EXPECT_EQ(ex.cx, size.cx);
      EXPECT_EQ(fit, int(t.size()));
      EXPECT_EQ(dx.back(), size.cx);
      EXPECT_TRUE(std::is_sorted(dx.begin(), dx.end()));
      RECT r{0, 0, 1000, 100};
      DrawTextW(canvas.dc, w(t), int(t.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_EQ(r.right - r.left, size.cx);
      SetTextAlign(canvas.dc, TA_UPDATECP);
      MoveToEx(canvas.dc, 5, 5, nullptr);
      TextOutW(canvas.dc, 0, 0, w(t), int(t.size()));
      POINT p{};
      GetCurrentPositionEx(canvas.dc, &p);
      EXPECT_EQ(p.x, 5 + size.cx);
      // the caller's advances place the same text as wide as they add up to
      std::vector<INT> wide(t.size(), 9);
      SetTextAlign(canvas.dc, TA_UPDATECP);
      MoveToEx(canvas.dc, 0, 0, nullptr);
      ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, w(t), UINT(t.size()), wide.data());
      GetCurrentPositionEx(canvas.dc, &p);
      EXPECT_EQ(p.x, 9 * int(t.size()));
      SelectObject(canvas.dc, old);
      DeleteObject(f);
    }
  }
}

// Characters a face lacks: DejaVu first, then the fonts fontconfig knows, then the face's own
// box. The fontconfig here is the test's own: a folder with two font files.
TEST(GdiFallback, MissingCharactersComeFromTheNextFaceThatHasThem) {
  const char *tahoma = "/usr/share/wine/fonts/tahoma.ttf", *sans = "/usr/share/wine/fonts/ms_sans_serif.ttf";
  if (!std::filesystem::exists(tahoma) || !std::filesystem::exists(sans))
    GTEST_SKIP() << "the classic faces are not installed";
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "fonts");
  std::filesystem::create_symlink(tahoma, dir.path() / "fonts" / "tahoma.ttf");
  std::filesystem::create_symlink(sans, dir.path() / "fonts" / "ms_sans_serif.ttf");
  std::string conf = (dir.path() / "fonts.conf").string();
  {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << (dir.path() / "fonts").string() << "</dir>\n<cachedir>"
        << (dir.path() / "cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  const char *before = std::getenv("FONTCONFIG_FILE");
  std::string saved = before ? before : "";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);

  struct Case {
    const char *what;
    const char *face;
    std::u16string text;
    const char *drawnBy; // the face that has it, null: the box
    std::u16string alone; // what drawnBy draws at the start of the text
  } cases[] = {
      {"its own letter", "MS Sans Serif", u"A", "MS Sans Serif", u"A"},
      {"Hebrew from DejaVu", "MS Sans Serif", u"\u05D0", "DejaVu Sans", u"\u05D0"},
      {"a private character from a fontconfig face", "DejaVu Sans", u"\uF8F9", "MS Sans Serif", u"\uF8F9"},
      {"the same before right-to-left text", "DejaVu Sans", u"\uF8FA \u05D0", "MS Sans Serif", u"\uF8FA"},
      {"nobody's character: the box", "MS Sans Serif", u"\uE000", nullptr, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawn got = draw(c.face, -16, c.text);
    EXPECT_GT(got.width, 0);
    if (c.drawnBy) {
      Drawn want = draw(c.drawnBy, -16, c.alone);
      EXPECT_GT(want.ink(), 0);
      if (c.alone == c.text) {
        EXPECT_EQ(got.width, want.width);
      }
      EXPECT_EQ(got.picture(kX0, want.width), want.picture(kX0, want.width))
          << testing::PrintToString(got.rows) << testing::PrintToString(want.rows);
    } else {
      // the face's box is one picture for every missing character
      Drawn other = draw(c.face, -16, u"\uE001");
      EXPECT_EQ(got.rows, other.rows);
      EXPECT_EQ(got.width, other.width);
    }
  }
  if (before) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else unsetenv("FONTCONFIG_FILE");
}
