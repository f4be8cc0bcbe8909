// The Sticky Note window's geometry by table: control places with and without a picture, with
// the ink rows shown, only available or absent; the size limits; the picture preview's scale
// and area; the height stored on closing.
#include "CfrmInstantMsgLayout.h"

#include <gtest/gtest.h>

#include <ostream>

static bool operator==(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream &operator<<(std::ostream &out, const RECT &r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

using Layout = CfrmInstantMsgLayout;

TEST(InstantMsgLayout, WithoutInkOrPicture) {
  const Layout l = Layout::compute(RECT{0, 0, 300, 250}, false, false, SIZE{0, 0});
  EXPECT_EQ(l.list, (RECT{5, 20, 180, 100}));
  EXPECT_EQ(l.addUsers, (RECT{190, 20, 275, 43}));
  EXPECT_EQ(l.removeUsers, (RECT{190, 48, 275, 71}));
  EXPECT_EQ(l.broadcast, (RECT{190, 76, 275, 99}));
  EXPECT_EQ(l.send, (RECT{205, 222, 295, 245}));
  EXPECT_EQ(l.pane, (RECT{5, 120, 195, 245}));
  EXPECT_EQ(l.draw, (RECT{223, 193, 247, 217}));
  EXPECT_EQ(l.import, (RECT{252, 193, 276, 217}));
  EXPECT_FALSE(l.pictureShown);
  EXPECT_FALSE(l.inkButtonsShown);
  EXPECT_FALSE(l.inkToggleShown);
}

TEST(InstantMsgLayout, InkRowsByTable) {
  // The ink buttons take the lower row and push the others up; the ink toggle shifts draw and import left.
  struct Case {
    bool shown, available;
    RECT toggle, draw, import;
  } cases[] = {
      {false, false, {}, {323, 243, 347, 267}, {352, 243, 376, 267}},
      {false, true, {309, 243, 333, 267}, {338, 243, 362, 267}, {367, 243, 391, 267}},
      {true, true, {309, 214, 333, 238}, {338, 214, 362, 238}, {367, 214, 391, 238}},
      {true, false, {}, {323, 214, 347, 238}, {352, 214, 376, 238}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "ink shown " << c.shown << ", available " << c.available);
    const Layout l = Layout::compute(RECT{0, 0, 400, 300}, c.shown, c.available, SIZE{0, 0});
    EXPECT_EQ(l.inkToggleShown, c.available);
    if (c.available) {
      EXPECT_EQ(l.inkToggle, c.toggle);
    }
    EXPECT_EQ(l.draw, c.draw);
    EXPECT_EQ(l.import, c.import);
    EXPECT_EQ(l.inkButtonsShown, c.shown);
    if (c.shown) {
      EXPECT_EQ(l.eraseInk, (RECT{323, 243, 347, 267}));
      EXPECT_EQ(l.transcribe, (RECT{352, 243, 376, 267}));
    }
    EXPECT_EQ(l.pane, (RECT{5, 120, 295, 295}));
    EXPECT_EQ(l.send, (RECT{305, 272, 395, 295}));
  }
}

TEST(InstantMsgLayout, APictureSitsBetweenTheListAndTheMessage) {
  // An offset client rectangle: every place follows its left and top.
  const Layout l = Layout::compute(RECT{10, 5, 310, 371}, false, false, SIZE{139, 51});
  EXPECT_TRUE(l.pictureShown);
  EXPECT_EQ(l.preview, (RECT{15, 125, 153, 175}));
  EXPECT_EQ(l.change, (RECT{163, 125, 248, 148}));
  EXPECT_EQ(l.remove, (RECT{163, 153, 248, 176}));
  EXPECT_EQ(l.pane, (RECT{15, 195, 205, 366}));
  // a taller picture centres its buttons beside it
  const Layout tall = Layout::compute(RECT{0, 0, 300, 400}, false, false, SIZE{100, 152});
  EXPECT_EQ(tall.change, (RECT{114, 170, 199, 193}));
  EXPECT_EQ(tall.pane, (RECT{5, 291, 195, 395}));
}

TEST(InstantMsgLayout, SizeLimitsByTable) {
  struct Case {
    bool ink;
    int picture;
    POINT min, max;
  } cases[] = {
      {false, 0, {290, 200}, {500, 420}},
      {true, 0, {390, 290}, {600, 510}},
      {false, 51, {290, 271}, {500, 491}},
      {true, 51, {390, 361}, {600, 581}},
  };
  for (const Case &c : cases) {
    POINT min{}, max{};
    Layout::sizeLimits(c.ink, c.picture, min, max);
    EXPECT_EQ(min.x, c.min.x) << c.ink << " " << c.picture;
    EXPECT_EQ(min.y, c.min.y) << c.ink << " " << c.picture;
    EXPECT_EQ(max.x, c.max.x) << c.ink << " " << c.picture;
    EXPECT_EQ(max.y, c.max.y) << c.ink << " " << c.picture;
  }
}

TEST(InstantMsgLayout, PreviewScaleAndArea) {
  // border 4: the preview's sunken edge on both sides
  struct Case {
    SIZE picture;
    int scale;
    SIZE area;
  } cases[] = {
      {{400, 100}, 3, {139, 51}},  // 404 -> 206 at 2, 139 at 3
      {{10, 10}, 1, {75, 51}},     // tiny pictures get the minimum area
      {{151, 200}, 1, {155, 204}}, // exactly the limit stays unscaled
      {{152, 200}, 2, {82, 106}},  // one over it halves
      {{1000, 30}, 7, {148, 51}},
  };
  for (const Case &c : cases) {
    const Layout::Preview p = Layout::previewFor(c.picture, 4);
    EXPECT_EQ(p.scale, c.scale) << c.picture.cx << "x" << c.picture.cy;
    EXPECT_EQ(p.size.cx, c.area.cx) << c.picture.cx << "x" << c.picture.cy;
    EXPECT_EQ(p.size.cy, c.area.cy) << c.picture.cx << "x" << c.picture.cy;
  }
}

TEST(InstantMsgLayout, TheStoredHeightLeavesThePictureOut) {
  EXPECT_EQ(Layout::storedHeight(371, 51), 300);
  EXPECT_EQ(Layout::storedHeight(300, 0), 300);
}

} // namespace
