// The canvas's pages and snapshots: which page is current after a removal, the last page, and
// the notifications that selecting pages and restoring snapshots send.
#include "DrawRecordTest.h"

using namespace drawtest;

namespace {

// Each test clears the sink just before the call it checks, so the expected lists hold the
// notifications of that call alone, in the order they were sent.
class DrawPages : public ::testing::Test {
protected:
  void SetUp() override {
    // The size comes first because the expected extents rest on it: a new page and a cleared page
    // both measure 200 by 150.
    model.setClientSize(200, 150);
    model.setSink(&sink);
  }
  // Gives the current page one own action, as a finished stroke does.
  void draw(POINT p) {
    // A stroke begun and ended without a further point still becomes one action, and the tests
    // count on exactly one per call.
    model.beginStroke(p);
    model.endStroke();
  }
  NEB_CDrawModel model;
  RecordingSink sink;
};

TEST_F(DrawPages, RemovingTheCurrentLastOfThreeSelectsTheSecond) {
  model.addPage();
  model.addPage();
  model.selectPage(2);
  sink.clear();
  ASSERT_TRUE(model.removePage(2));
  // Pages 0 and 1 remain and nothing follows the removed page, so the selection falls back from 2
  // to 1. Every page is empty, so no emptiness notification joins the two expected ones.
  EXPECT_EQ(model.pageCount(), 2);
  EXPECT_EQ(model.currentIndex(), 1);
  EXPECT_EQ(sink.notes, (std::vector<int>{DCN_PAGESELECTED, DCN_PAGEREMOVED}));
}

TEST_F(DrawPages, RemovingTheCurrentFirstPageSelectsTheNextOne) {
  draw({5, 5});
  model.addPage();
  sink.clear();
  ASSERT_TRUE(model.removePage(0));
  // The index stays 0 but now names the former page 1. The drawing went from one action to none,
  // which is why DCN_PAGEEMPTY leads the list.
  EXPECT_EQ(model.currentIndex(), 0);
  EXPECT_TRUE(model.current().actions.empty());
  EXPECT_EQ(sink.notes, (std::vector<int>{DCN_PAGEEMPTY, DCN_PAGESELECTED, DCN_PAGEREMOVED}));
}

TEST_F(DrawPages, RemovingAPageBeforeTheCurrentOneKeepsTheSamePageCurrent) {
  model.addPage();
  model.addPage();
  model.selectPage(2);
  draw({9, 9});
  sink.clear();
  ASSERT_TRUE(model.removePage(0));
  // The current page moves from index 2 to 1 and keeps its one action. Neither the selected page
  // nor its emptiness changed, so DCN_PAGEREMOVED comes alone.
  EXPECT_EQ(model.currentIndex(), 1);
  EXPECT_EQ(model.current().actions.size(), 1u);
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGEREMOVED});
}

TEST_F(DrawPages, TheLastPageStaysAndIndexesOutOfRangeAreRefused) {
  EXPECT_FALSE(model.removePage(0));
  model.addPage();
  sink.clear();
  // With two pages the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_FALSE(model.removePage(2));
  EXPECT_FALSE(model.removePage(-1));
  model.selectPage(5);
  model.selectPage(0); // already current
  EXPECT_TRUE(sink.notes.empty());
  EXPECT_EQ(model.pageCount(), 2);
}

TEST_F(DrawPages, ANewPageTakesTheCurrentAttributesAndIsNotSelected) {
  model.current().background = RGB(1, 2, 3);
  model.setPenAttributes(9, RGB(255, 0, 0), 2, 1);
  // Page 0 needs an action here, so that the empty list checked on the new page shows that
  // attributes are taken over but drawings are not.
  draw({150, 100});
  sink.clear();
  EXPECT_EQ(model.addPage(), 1);
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGEADDED});
  EXPECT_EQ(model.currentIndex(), 0);
  const _DC_IMAGEINFO &added = model.page(1);
  EXPECT_EQ(added.background, RGB(1, 2, 3));
  EXPECT_EQ(added.attributes.penWidth, 9);
  EXPECT_EQ(added.attributes.penColor, RGB(255, 0, 0));
  EXPECT_TRUE(added.actions.empty());
  // The new page's extent is the client area given in SetUp.
  EXPECT_EQ(added.extent.right, 200);
  EXPECT_EQ(added.extent.bottom, 150);
}

TEST_F(DrawPages, SelectingAPageTellsWhetherTheDrawingBecameEmptyOrNot) {
  draw({5, 5});
  model.addPage();
  sink.clear();
  model.selectPage(1);
  // The emptiness notification goes out before the selection, and it appears because page 0 has a
  // drawing and page 1 has none.
  EXPECT_EQ(sink.notes, (std::vector<int>{DCN_PAGEEMPTY, DCN_PAGESELECTED}));
  sink.clear();
  model.selectPage(0);
  EXPECT_EQ(sink.notes, (std::vector<int>{DCN_PAGENOTEMPTY, DCN_PAGESELECTED}));
  // The sink was cleared after the first switch, so one scroll update and one repaint belong to
  // the switch back.
  EXPECT_EQ(sink.scrollUpdates, 1);
  EXPECT_EQ(sink.repaints, 1);
}

TEST_F(DrawPages, RestoringASnapshotTellsWhatChanged) {
  draw({5, 5});
  // Slots are numbered from 0 in the order of saving: the drawn page goes to slot 0 and the
  // cleared one to slot 1.
  const int full = model.saveSnapshot();
  model.clearCurrentPage();
  const int empty = model.saveSnapshot();
  EXPECT_EQ(full, 0);
  EXPECT_EQ(empty, 1);

  struct Case {
    const char *what;
    int slot;
    std::vector<int> expected;
    size_t actions;
  } cases[] = {
    {"from empty to drawn", full, {DCN_CONTENTRESTORED, DCN_PAGENOTEMPTY}, 1},
    {"from drawn to drawn", full, {DCN_CONTENTRESTORED}, 1},
    {"from drawn to empty", empty, {DCN_CONTENTRESTORED, DCN_PAGEEMPTY}, 0},
    {"from empty to empty", empty, {DCN_CONTENTRESTORED}, 0},
  };
  // The rows depend on their order, since each starts from the page the row before it left; the
  // first starts from the page cleared above. An emptiness notification is expected just where
  // that state flips.
  for (const Case &c : cases) {
    sink.clear();
    EXPECT_TRUE(model.restoreSnapshot(c.slot)) << c.what;
    EXPECT_EQ(sink.notes, c.expected) << c.what;
    EXPECT_EQ(model.current().actions.size(), c.actions) << c.what;
  }
  sink.clear();
  // Slots 0 and 1 are in use, so 2 is the first free number and must be refused without a
  // notification.
  EXPECT_FALSE(model.restoreSnapshot(2));
  EXPECT_FALSE(model.restoreSnapshot(-1));
  EXPECT_TRUE(sink.notes.empty());
}

TEST_F(DrawPages, ASnapshotIsADeepCopyThatStaysStored) {
  draw({5, 5});
  const int slot = model.saveSnapshot();
  // Changes a coordinate inside the saved action instead of adding an action, so a snapshot that
  // shared its points with the page would come back with 99.
  model.current().actions[0].points[0].x = 99;
  draw({6, 6});
  ASSERT_TRUE(model.restoreSnapshot(slot));
  ASSERT_EQ(model.current().actions.size(), 1u);
  EXPECT_EQ(model.current().actions[0].points[0].x, 5);
  // A second restore from the same slot succeeds because restoring does not use the slot up;
  // discardSnapshots ends it.
  EXPECT_TRUE(model.restoreSnapshot(slot));
  model.discardSnapshots();
  EXPECT_FALSE(model.restoreSnapshot(slot));
}

TEST_F(DrawPages, ClearingThePageEmptiesItAndResetsItsView) {
  // The point lies outside the 200 by 150 client area, so the extent checked below has to come
  // back to 200 through the clear.
  draw({500, 400});
  model.current().scrollX = 40;
  sink.clear();
  model.clearCurrentPage();
  EXPECT_EQ(sink.notes, (std::vector<int>{DCN_PAGEEMPTY, DCN_PAGECLEARED}));
  EXPECT_EQ(model.current().scrollX, 0);
  EXPECT_EQ(model.current().extent.right, 200);
  EXPECT_TRUE(IsRectEmpty(&model.current().boundingBox));
  sink.clear();
  // Clearing a page that is already empty still reports DCN_PAGECLEARED, but no DCN_PAGEEMPTY,
  // because its emptiness did not change.
  model.clearCurrentPage();
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGECLEARED});
}

TEST_F(DrawPages, APeersClearOfAnotherPageNotifiesNothing) {
  model.addPage();
  model.selectPage(1);
  draw({5, 5});
  model.selectPage(0);
  sink.clear();
  model.clearPage(1);
  EXPECT_TRUE(sink.notes.empty());
  EXPECT_TRUE(model.page(1).actions.empty());
  model.selectPage(1);
  draw({5, 5});
  sink.clear();
  // The same call on the current page reports that it became empty, but not DCN_PAGECLEARED, which
  // clearCurrentPage does send.
  model.clearPage(1);
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGEEMPTY});
}

TEST_F(DrawPages, TheBoundingBoxTakesEveryPointAsASquareOfThePenWidth) {
  model.setPenAttributes(4, 0, 0, 0);
  model.beginStroke({10, 20});
  model.appendPoint({30, 5});
  model.endStroke();
  RECT box = model.current().boundingBox;
  // The box reaches one full pen width, here 4, beyond the outermost points on each side: 10 - 4 =
  // 6, 5 - 4 = 1, 30 + 4 = 34 and 20 + 4 = 24.
  EXPECT_EQ(box.left, 6);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 34);
  EXPECT_EQ(box.bottom, 24);
  // hidden actions still count
  model.undo();
  box = model.current().boundingBox;
  EXPECT_EQ(box.right, 34);
}

} // namespace
