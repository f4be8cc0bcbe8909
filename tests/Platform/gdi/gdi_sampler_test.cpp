// The dialog face's punctuation at the dialog sizes against the face's own outlines: each
// mark drawn at 8, 9 and 10 points covers what the same mark covers drawn eight times as
// large and scaled down, so a comma keeps its tail below the line and quotes stay up high.
#include "GdiCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Where a mark's ink lies, in pixels from the pen position on the baseline (y grows down).
struct InkBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
};

std::string describe(const InkBox &b) {
  if (b.empty) return "no ink";
  char text[96];
  std::snprintf(text, sizeof text, "x %.2f..%.2f y %.2f..%.2f", b.left, b.right, b.top, b.bottom);
  return text;
}

// Draws the text with its pen at (margin, baseline) and measures the ink, divided by scale.
InkBox inkBox(const char *face, int weight, int height, const std::u16string &text, double scale) {
  const int margin = 2 * std::abs(height), size = 6 * std::abs(height);
  GdiCanvas canvas(size, size);
  HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  HGDIOBJ old = SelectObject(canvas.dc, f);
  SetBkMode(canvas.dc, TRANSPARENT);
  SetTextAlign(canvas.dc, TA_BASELINE | TA_LEFT);
  TextOutW(canvas.dc, margin, margin * 2, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()));
  SelectObject(canvas.dc, old);
  DeleteObject(f);
  InkBox box;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if (canvas.at(x, y) != RGB(0, 0, 0)) continue;
      const double l = (x - margin) / scale, t = (y - margin * 2) / scale, r = (x + 1 - margin) / scale,
                   b = (y + 1 - margin * 2) / scale;
      if (box.empty) box = InkBox{l, t, r, b, false};
      box.left = std::min(box.left, l), box.top = std::min(box.top, t);
      box.right = std::max(box.right, r), box.bottom = std::max(box.bottom, b);
    }
  return box;
}

struct Sample {
  const char *face;
  int weight;
  int points;
};

class DialogTextSampler : public testing::TestWithParam<Sample> {};

// The grid the small size snaps to, and the face's hand-drawn bitmaps at its screen sizes
// (quotes a pixel higher than the outline), may move an edge a pixel and a half; the bold
// bitmaps' two-pixel stems make a mark up to two pixels wider.
constexpr double kSlack = 1.5, kWidthSlack = 2.0;

TEST_P(DialogTextSampler, PunctuationMatchesTheFacesOwnShape) {
  const Sample s = GetParam();
  const int height = -MulDiv(s.points, 96, 72), scale = 8;
  const std::u16string marks[] = {u",", u";", u".", u":", u"'", u"\"", u"\u2018", u"\u2019", u"\u201C", u"\u201D"};
  for (const std::u16string &mark : marks) {
    const InkBox small = inkBox(s.face, s.weight, height, mark, 1.0);
    const InkBox reference = inkBox(s.face, s.weight, height * scale, mark, double(scale));
    const std::string shown = "mark U+" + std::to_string(int(mark[0])) + ": drawn " + describe(small) +
                              ", the face's outline " + describe(reference);
    ASSERT_FALSE(reference.empty) << shown;
    ASSERT_FALSE(small.empty) << shown;
    EXPECT_NEAR(small.top, reference.top, kSlack) << shown;
    EXPECT_NEAR(small.bottom, reference.bottom, kSlack) << shown;
    EXPECT_NEAR(small.left, reference.left, kSlack) << shown;
    EXPECT_NEAR(small.right, reference.right, kWidthSlack) << shown;
  }
  // the fault this guards against: a comma that sits on the line like a full stop
  const InkBox comma = inkBox(s.face, s.weight, height, u",", 1.0), stop = inkBox(s.face, s.weight, height, u".", 1.0);
  EXPECT_GT(comma.bottom, stop.bottom) << "comma " << describe(comma) << ", full stop " << describe(stop);
  EXPECT_GT(comma.bottom, 0.0) << "a comma's tail reaches below the baseline";
}

INSTANTIATE_TEST_SUITE_P(Gdi, DialogTextSampler,
                         testing::Values(Sample{"MS Shell Dlg", FW_NORMAL, 8}, Sample{"MS Shell Dlg", FW_NORMAL, 9},
                                         Sample{"MS Shell Dlg", FW_NORMAL, 10}, Sample{"MS Shell Dlg", FW_BOLD, 8},
                                         Sample{"MS Shell Dlg", FW_BOLD, 9}, Sample{"MS Shell Dlg", FW_BOLD, 10}),
                         [](const testing::TestParamInfo<Sample> &info) {
                           return std::string(info.param.weight >= FW_BOLD ? "Bold" : "Regular") +
                                  std::to_string(info.param.points) + "pt";
                         });

} // namespace
