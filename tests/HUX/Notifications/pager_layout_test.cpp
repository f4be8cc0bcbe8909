// A notification window's geometry without a window: the content width W from every control
// that may widen it, the y of each step, the position flags, the picture divisor and the
// addresses a note's links may open.
#include "CfrmPagerLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT &r, std::ostream *out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Layout = CfrmPagerLayout;

// Texts measured as lines of 13 pixels, the whole text as 5 lines.
int measure(int, int lines) { return (lines >= 1 ? lines : 5) * 13; }

Layout::Input base() {
  Layout::Input in;
  in.lineHeight = 13;
  in.countdownWidth = 60;
  in.measureMessage = measure;
  in.measureDetail = measure;
  return in;
}

TEST(PagerLayout, TheContentWidthIsTheWidestOfWhatWidensIt) {
  struct Case {
    const char *name;
    void (*set)(Layout::Input &);
    int width;
  };
  const Case cases[] = {
      {"preferred 200", [](Layout::Input &) {}, 194},
      {"preferred 200 with a row", [](Layout::Input &in) { in.rows.push_back({}); }, 294},
      {"preferred 400 with a row", [](Layout::Input &in) { in.preferredWidth = 400; in.rows.push_back({}); }, 394},
      {"buttons narrower than W", [](Layout::Input &in) { in.buttonWidths = {60, 60}; }, 194},
      // (100 + 4) + 5 + (100 + 4) = 213
      {"buttons wider than W", [](Layout::Input &in) { in.buttonWidths = {100, 100}; }, 213},
      {"banner just below W - 6", [](Layout::Input &in) { in.banner = SIZE{187, 13}; }, 194},
      {"banner reaching W - 6", [](Layout::Input &in) { in.banner = SIZE{188, 13}; }, 194},
      {"banner wider", [](Layout::Input &in) { in.banner = SIZE{250, 13}; }, 256},
      {"info line hidden", [](Layout::Input &in) { in.infoWidth = 300; }, 194},
      {"info line shown", [](Layout::Input &in) { in.infoShown = true; in.infoWidth = 300; }, 300},
      {"picture", [](Layout::Input &in) { in.hasPicture = true; in.picture = SIZE{155, 40}; }, 194},
      {"wide picture", [](Layout::Input &in) { in.hasPicture = true; in.picture = SIZE{240, 40}; }, 240},
      {"header wider than W", [](Layout::Input &in) { in.headerExtent = 320; }, 320},
      {"header kept inside the work area",
       [](Layout::Input &in) { in.headerExtent = 5000; in.workArea = SIZE{1024, 768}; in.frame = SIZE{6, 6}; }, 992},
  };
  for (const Case &c : cases) {
    Layout::Input in = base();
    c.set(in);
    const Layout::Result r = Layout::compute(in);
    EXPECT_EQ(c.width, r.contentWidth) << c.name;
    EXPECT_EQ(c.width + 6, r.client.cx) << c.name;
  }
}

TEST(PagerLayout, StepsStackDownwardsInTheirOrder) {
  Layout::Input in = base();
  in.banner = SIZE{100, 13};
  in.hasPicture = true;
  in.picture = SIZE{50, 40};
  in.hasMessage = true;
  in.messageLines = 2;
  in.infoShown = true;
  in.infoWidth = 80;
  in.rows = {Layout::Row{true}, Layout::Row{false}};
  in.itemTotal = 3;
  in.hasDetail = true;
  in.detailLines = -1;
  in.buttonWidths = {50, 50};
  const Layout::Result r = Layout::compute(in);
  const int w = 294;
  ASSERT_EQ(w, r.contentWidth);
  EXPECT_EQ((RECT{1, 1, w + 5, 17}), r.header);
  EXPECT_EQ((RECT{w - 60 + 2, 17, w + 2, 30}), r.countdown);
  EXPECT_EQ((RECT{3, 17, 3 + w - 66, 30}), r.created);
  // banner: rectangle from y + 1, control inset 3 and 1; y = 30 + 13 + 3
  EXPECT_EQ((RECT{3, 31, w + 2, 46}), r.bannerRect);
  EXPECT_EQ((RECT{6, 32, w - 1, 45}), r.banner);
  // picture: 4 below, centred
  EXPECT_EQ((RECT{(w - 50) / 2 + 3, 50, (w - 50) / 2 + 53, 90}), r.picture);
  // message: 4 below, two lines + 1
  EXPECT_EQ((RECT{3, 94, w + 3, 94 + 27}), r.message);
  // info line: 4 below, one line
  EXPECT_EQ((RECT{3, 125, w + 3, 138}), r.info);
  // rows: 4 below; each separated, label and counter at +11, status at +5, bar below it
  ASSERT_EQ(2u, r.rows.size());
  EXPECT_EQ((RECT{3, 153, 93, 166}), r.rows[0].label);
  EXPECT_EQ((RECT{98, 153, 128, 166}), r.rows[0].counter);
  EXPECT_EQ((RECT{133, 147, w - 3, 160}), r.rows[0].status);
  EXPECT_EQ((RECT{133, 161, w - 3, 173}), r.rows[0].bar);
  EXPECT_FALSE(r.rows[1].labelShown);
  EXPECT_EQ((RECT{3, 187, 33, 200}), r.rows[1].counter) << "no label: the counter at 3";
  EXPECT_EQ((RECT{38, 181, w - 3, 194}), r.rows[1].status);
  // separators above each row and after the last (detail and buttons follow)
  EXPECT_EQ((std::vector<int>{142, 176, 210}), r.separators);
  // detail: 2 below the separator and 4 more, the whole text (5 lines) + 1
  EXPECT_EQ((RECT{3, 216, w + 3, 216 + 66}), r.detail);
  // buttons: 4 below, centred, 20 high
  const int row = 54 + 5 + 54;
  ASSERT_EQ(2u, r.buttons.size());
  EXPECT_EQ((RECT{(w - row) / 2 + 3, 286, (w - row) / 2 + 57, 306}), r.buttons[0]);
  EXPECT_EQ(r.buttons[0].right + 5, r.buttons[1].left);
  EXPECT_EQ(306 + 3, r.client.cy);
}

TEST(PagerLayout, LineCountsOfTheMessage) {
  for (int lines : {-1, 2}) {
    Layout::Input in = base();
    in.hasMessage = true;
    in.messageLines = lines;
    const Layout::Result r = Layout::compute(in);
    EXPECT_EQ(lines == 2 ? 27 : 66, r.message.bottom - r.message.top) << lines;
  }
  Layout::Input in = base();
  const Layout::Result empty = Layout::compute(in);
  EXPECT_FALSE(empty.messageShown);
  EXPECT_FALSE(empty.bannerShown) << "a banner without text is cleared";
  EXPECT_EQ(30 + 3, empty.client.cy) << "header, time line, the bottom margin";
  EXPECT_TRUE(empty.separators.empty()) << "no rows, no separators";
}

// A text taller than the work area gets the height that remains and scrolls; the buttons stay
// on the screen.
TEST(PagerLayout, ATallTextLeavesTheButtonsInsideTheWorkArea) {
  Layout::Input in = base();
  in.hasMessage = true;
  in.measureMessage = [](int, int) { return 20000; };
  in.buttonWidths = {50};
  in.workArea = SIZE{1024, 768};
  in.frame = SIZE{6, 6};
  const Layout::Result r = Layout::compute(in);
  EXPECT_LE(r.client.cy + 6, 768 - 20);
  ASSERT_EQ(1u, r.buttons.size());
  EXPECT_EQ(r.message.bottom + 4, r.buttons[0].top);
  EXPECT_GT(r.message.bottom - r.message.top, 600);
}

TEST(PagerLayout, PositionFlagsSayWhatTheCoordinatesMean) {
  struct Case {
    UINT flags;
    POINT origin;
  };
  // a 100 x 50 window placed at (500, 400)
  const Case cases[] = {{0, {500, 400}},  {3, {450, 400}},  {5, {500, 400}},  {10, {400, 350}},
                        {12, {500, 375}}, {15, {450, 375}}, {2, {400, 400}},  {8, {500, 350}}};
  for (const Case &c : cases) {
    const POINT p = Layout::origin(500, 400, c.flags, 100, 50);
    EXPECT_EQ(c.origin.x, p.x) << c.flags;
    EXPECT_EQ(c.origin.y, p.y) << c.flags;
  }
}

TEST(PagerLayout, ThePictureDivisorBringsBothSidesWithinTheLimit) {
  struct Case {
    int width, height, frame, divisor;
  };
  const Case cases[] = {{400, 100, 2, 3}, {153, 153, 2, 1}, {154, 10, 2, 2}, {10, 460, 2, 4},
                        {155, 155, 0, 1}, {1, 1, 2, 1},     {100000, 1, 2, 654}};
  for (const Case &c : cases) {
    const int d = Layout::divisor(c.width, c.height, c.frame);
    EXPECT_EQ(c.divisor, d) << c.width << " x " << c.height;
    // the smallest that fits: one less would not
    EXPECT_LE((c.width + d - 1) / d + c.frame, 155);
    EXPECT_LE((c.height + d - 1) / d + c.frame, 155);
    if (d > 1) {
      EXPECT_GT(std::max((c.width + d - 2) / (d - 1), (c.height + d - 2) / (d - 1)) + c.frame, 155);
    }
  }
}

} // namespace
