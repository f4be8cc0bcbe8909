// The tree's rows, expanders, dotted lines, triangles and scrolling: pixel probes and pictures.
#include "MultiTest.h"

using namespace multitest;

namespace {

#ifdef UNICODE
// Suffix of the golden picture names, so that the Unicode build and the narrow one compare with
// separate pictures: "band" becomes multictrl_band_ce in the first and multictrl_band in the
// second.
const std::string kWidth = "_ce";
#else
const std::string kWidth = "";
#endif

// The three colours the probes look for. kBack is slightly off white, so a probe cannot mistake
// the pure white of the scheme's second entry for background.
const COLORREF kBack = RGB(250, 250, 245), kText = RGB(0, 0, 0), kLines = RGB(120, 0, 120);

class MultiPaint : public MultiTest {
protected:
  void scheme() {
    // Entries count by position: text is first, lines seventh and background eighth. The probes
    // depend on these three places.
    const COLORREF colors[NEB_MCC_COUNT] = {kText,          RGB(255, 255, 255), RGB(0, 0, 180),  RGB(40, 80, 160),
                                            RGB(150, 150, 150), RGB(200, 120, 20), kLines, kBack};
    tree->setColorScheme(colors);
  }
  // Builds one solid icon per colour, so the image index passed to add() is the position in this
  // vector. The tree gets a raw pointer to the list, so callers keep the result in a fixture
  // member.
  std::unique_ptr<CImageList> icons(std::vector<COLORREF> colours, int size = 16) {
    auto list = std::make_unique<CImageList>();
    list->Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 2);
    for (COLORREF c : colours) {
      HICON i = guitest::solidIcon(size, c, 2);
      // The image list takes a copy of the icon, which is why the icon can be destroyed right
      // after.
      list->Add(i);
      DestroyIcon(i);
    }
    return list;
  }
  // client point of a row-relative point
  POINT at(int handle, int x, int y) {
    // Row rectangles are in content coordinates, box and text rectangles are relative to the row.
    // A row at top 5 in a tree scrolled by 10 puts its own y of 8 at client y 3.
    const _MC_ITEM *i = tree->item(handle);
    return POINT{i->rowRect.left + x - tree->getScrollPos().x, i->rowRect.top + y - tree->getScrollPos().y};
  }
  std::unique_ptr<CImageList> list;
};

TEST_F(MultiPaint, RowGeometryFromBoxImageAndText) {
  make(NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT, 300, 200);
  list = icons({RGB(200, 0, 0)});
  tree->setImageList(list.get(), 0);
  const int a = add(TEXT("Anna"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
  add(TEXT("child"), a, NEB_MCI_LAST, 0);
  const _MC_ITEM *i = tree->item(a);
  EXPECT_EQ(i->buttonRect.right - i->buttonRect.left, 9);
  EXPECT_EQ(i->textRect.bottom - i->textRect.top, 15) << "the text height of 13 and 2";
  // The image covers 0 to 16 and the text box, 15 high, starts at 1 and also ends at 16; one more
  // pixel makes the row 17.
  EXPECT_EQ(i->rowRect.bottom - i->rowRect.top, 17) << "16 and 1";
  EXPECT_EQ(i->imageRect.top, 0) << "the image at the row top";
  EXPECT_EQ(i->textRect.top, 1) << "the text box 1 below";
  EXPECT_EQ(i->rowRect.top, 5);
  EXPECT_EQ(i->rowRect.left, 5);
  EXPECT_EQ(i->imageRect.left, 17) << "a top-level row moves by the expander space";
}

TEST_F(MultiPaint, NoTopLevelBoxOrLinesWithoutTheRootStyle) {
  make(NEB_MCS_BUTTONS | NEB_MCS_LINES, 300, 200);
  scheme();
  list = icons({RGB(200, 0, 0)});
  tree->setImageList(list.get(), 0);
  const int a = add(TEXT("Anna"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
  const int b = add(TEXT("Bert"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
  // Anna gets a child so that her empty box below comes from the missing root style and not from
  // having nothing to expand.
  add(TEXT("share"), a, NEB_MCI_LAST, 0);
  uihost::pump();
  EXPECT_TRUE(IsRectEmpty(&tree->item(a)->buttonRect));
  EXPECT_EQ(tree->item(a)->imageRect.left, 0) << "the image starts at x0";
  EXPECT_EQ(tree->item(a)->lineX, -1);
  // nothing drawn left of the top-level images
  const _MC_ITEM *ia = tree->item(a), *ib = tree->item(b);
  // Probes the whole strip left of both rows. Nothing is scrolled with two short rows, so content
  // and client coordinates are the same here.
  for (int y = ia->rowRect.top; y < ib->rowRect.bottom; ++y)
    for (int x = 0; x < ia->rowRect.left; ++x) ASSERT_EQ(pixel(x, y), kBack) << x << "," << y;
}

TEST_F(MultiPaint, DotsLineUpAcrossRows) {
  make(NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT, 300, 200);
  scheme();
  const int a = add(TEXT("Anna"));
  const int c1 = add(TEXT("one"), a), c2 = add(TEXT("two"), a);
  // With a third child below it, "two" is not the last one, so the connector runs through its full
  // height and the loop below can expect dots down to its bottom edge.
  add(TEXT("three"), a);
  // The second argument is the action: 0 opens the item and 1, used further down, closes it.
  tree->expand(a, 0);
  uihost::pump();
  // the vertical connector of the children runs through three rows with one parity
  const int x = tree->item(c1)->lineX - tree->getScrollPos().x;
  const int top = tree->item(c1)->rowRect.top, bottom = tree->item(c2)->rowRect.bottom;
  int dots = 0;
  for (int y = top; y < bottom; ++y) {
    const bool dot = pixel(x, y) == kLines;
    dots += dot;
    // A dot belongs where x + y is odd: for x = 20 on y = 23, 25, 27 and so on. Counting from each
    // row's own top would break the pattern between rows of odd height.
    EXPECT_EQ(dot, ((x + y) & 1) == 1) << "y " << y;
  }
  // Guards against an empty range of rows, for which the loop would pass without probing anything.
  EXPECT_GT(dots, 5);
  // the box of the expanded item: a minus only
  const RECT &box = tree->item(a)->buttonRect;
  // The box is 9 wide, so the halved sum hits its middle pixel. Two pixels above lies on the
  // upright stroke of a plus and beside the bar of a minus. The point stays good after collapsing,
  // as the children are below this row.
  const POINT centre = at(a, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  EXPECT_EQ(pixel(centre.x, centre.y), kText);
  EXPECT_EQ(pixel(centre.x, centre.y - 2), kBack);
  tree->expand(a, 1);
  uihost::pump();
  EXPECT_EQ(pixel(centre.x, centre.y - 2), kText) << "collapsed: a plus";
}

TEST_F(MultiPaint, TrianglesPointRightDownAndBetween) {
  make(NEB_MCS_TRIANGLES, 300, 200);
  scheme();
  const int a = add(TEXT("Anna"));
  add(TEXT("child"), a);
  uihost::pump();
  // A copy, since the probes go on using these numbers while the item changes its state.
  const RECT b = tree->item(a)->buttonRect;
  ASSERT_EQ(b.right - b.left, 8);
  // collapsed: a triangle from (L, T)-(L, B) to the right, L = left + 2
  EXPECT_EQ(pixel(at(a, b.left + 3, b.top + 4).x, at(a, b.left + 3, b.top + 4).y), kText);
  EXPECT_EQ(pixel(at(a, b.left + 1, b.top + 4).x, at(a, b.left + 1, b.top + 4).y), kBack);
  tree->expand(a, 0);
  uihost::pump();
  EXPECT_EQ(tree->getAnimatingItem(), a);
  // animating: the down-and-right triangle, its right edge at px
  const int H = 8, W = 8, g = ((H + 1) * 10) / 14, px = b.left + (W - g) / 2 + (2 * g) / 3,
            py = b.top + (H - g) / 2 - ((H + 1) * 10) / 42;
  EXPECT_EQ(pixel(at(a, px - 1, py + g - 1).x, at(a, px - 1, py + g - 1).y), kText);
  EXPECT_EQ(pixel(at(a, px - g + 1, py + 1).x, at(a, px - g + 1, py + 1).y), kBack);
  // The test clock is moved past the animation, so nothing waits in real time; the pump then lets
  // the tree act on it.
  uitest::Clock::advance(75);
  uihost::pump();
  EXPECT_EQ(tree->getAnimatingItem(), 0);
  // expanded: pointing down, the top edge at T + H/4
  EXPECT_EQ(pixel(at(a, b.left + 4, b.top + 3).x, at(a, b.left + 4, b.top + 3).y), kText);
  EXPECT_EQ(pixel(at(a, b.left + 4, b.top + 1).x, at(a, b.left + 4, b.top + 1).y), kBack);
}

TEST_F(MultiPaint, TwoQuickExpansionsFinishTheFirst) {
  make(NEB_MCS_TRIANGLES, 300, 200);
  const int a = add(TEXT("a")), b = add(TEXT("b"));
  add(TEXT("x"), a);
  add(TEXT("y"), b);
  tree->expand(a, 0);
  EXPECT_EQ(tree->getAnimatingItem(), a);
  // One item animates at a time: opening b has to end a's animation at once, without the clock
  // moving, or a would keep its flag with nobody left to clear it.
  tree->expand(b, 0);
  EXPECT_EQ(tree->getAnimatingItem(), b);
  EXPECT_FALSE(tree->item(a)->animating);
  uitest::Clock::advance(75);
  uihost::pump();
  EXPECT_FALSE(tree->item(b)->animating);
}

TEST_F(MultiPaint, ShortContentKeepsPositionZero) {
  make(0, 200, 100);
  int last = 0;
  for (int i = 0; i < 20; ++i) last = add(TEXT("row"));
  tree->SendMessage(WM_VSCROLL, SB_BOTTOM);
  EXPECT_GT(tree->getScrollPos().y, 0);
  // One line up from the bottom first, because a line down from the very end has no room to move
  // and would not show the full 10 pixels.
  tree->SendMessage(WM_VSCROLL, SB_LINEUP);
  const int pos = tree->getScrollPos().y;
  tree->SendMessage(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(tree->getScrollPos().y, pos + 10) << "a line is 10 pixels";
  tree->lockUpdate(TRUE);
  for (int h = tree->getNextItem(4, 0); h;) {
    // The successor is fetched before the deletion, as h no longer names an item afterwards.
    const int next = tree->getNextItem(0, h);
    if (h != last) tree->deleteItem(h);
    h = next;
  }
  tree->lockUpdate(FALSE);
  // The one row left fits the window, so the old scroll position must fall back to 0 and
  // ensureVisible has no reason to move it.
  EXPECT_EQ(tree->getScrollPos().y, 0);
  EXPECT_TRUE(tree->ensureVisible(last));
  EXPECT_EQ(tree->getScrollPos().y, 0);
}

// The tree counting its paints.
class PaintCountingTree : public NEB_CMultiCtrl {
public:
  int paints = 0;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counts before passing the message on, so paints forced by a direct update are counted like
    // those from the message loop.
    if (message == WM_PAINT) ++paints;
    return NEB_CMultiCtrl::WindowProc(message, wParam, lParam);
  }
};

// Peers arriving one after another: rows inserted in one go are laid out at once but painted
// once, when the thread is idle, and end as rows inserted and painted one by one.
TEST_F(MultiPaint, ABurstOfInsertionsIsPaintedOnceAndEndsAsInsertedOneByOne) {
  // The returned reference and the fixture's tree are the same control; the typed one is needed to
  // reach the counter.
  auto &counting = make<PaintCountingTree>(NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT, 200, 160);
  scheme();
  list = icons({RGB(200, 40, 40), RGB(40, 120, 200)});
  tree->setImageList(list.get(), 0);
  const TCHAR *names[] = {TEXT("Pia"), TEXT("Anna"), TEXT("Olle"), TEXT("Bert"), TEXT("Cleo"), TEXT("Nils"),
                          TEXT("Dora"), TEXT("Emil"), TEXT("Fred"), TEXT("Gun"),  TEXT("Hugo"), TEXT("Ines")};
  struct Row {
    std::string text;
    RECT rect;
    // Text and rectangle together, so a row in the wrong order and a row in the wrong place both
    // show.
    bool operator==(const Row &o) const { return text == o.text && EqualRect(&rect, &o.rect); }
  };
  auto rows = [&] {
    std::vector<Row> out;
    // Walks the top-level rows; the "Shared folder" children stay collapsed under them and are not
    // listed.
    for (int h = tree->getNextItem(4, 0); h; h = tree->getNextItem(0, h))
      out.push_back(Row{guitest::u8(tree->item(h)->text), tree->item(h)->rowRect});
    return out;
  };
  auto insertAll = [&](bool paintEach) {
    int n = 0;
    for (const TCHAR *name : names) {
      const int row = add(name, NEB_MCI_ROOT, NEB_MCI_LAST, n++ % 2);
      add(TEXT("Shared folder"), row, NEB_MCI_LAST, 1);
      if (paintEach) uihost::pump();
    }
  };
  // The reference run: the queue is emptied after each pair of rows, and the resulting rows and
  // picture are what the later runs must match.
  insertAll(true);
  uihost::pump();
  const std::vector<Row> oneByOne = rows();
  const uihost::Image paintedOneByOne = uihost::captureWindow(tree->m_hWnd);
  tree->deleteAllItems();
  uihost::pump();

  counting.paints = 0;
  insertAll(false);
  EXPECT_EQ(counting.paints, 0) << "no paint inside the burst";
  RECT pending{};
  EXPECT_TRUE(::GetUpdateRect(tree->m_hWnd, &pending, FALSE)) << "the rows wait for the next paint";
  // Compared before the pump, which proves that the layout does not wait for the paint.
  EXPECT_EQ(rows(), oneByOne) << "laid out at once, sorted as before";
  uihost::pump();
  EXPECT_EQ(counting.paints, 1);
  EXPECT_FALSE(::GetUpdateRect(tree->m_hWnd, &pending, FALSE));
  // The whole window is compared, so an area the burst forgot to invalidate would show as a
  // difference.
  EXPECT_TRUE(uihost::captureWindow(tree->m_hWnd) == paintedOneByOne);
  EXPECT_EQ(rows(), oneByOne);

  // Under the update lock nothing is painted until the unlock, which paints at once.
  tree->deleteAllItems();
  uihost::pump();
  counting.paints = 0;
  tree->lockUpdate(TRUE);
  insertAll(false);
  uihost::pump();
  EXPECT_EQ(counting.paints, 0);
  tree->lockUpdate(FALSE);
  // No pump comes between the unlock and this check, so the paint must have happened inside
  // lockUpdate.
  EXPECT_EQ(counting.paints, 1) << "the unlock repaints at once";
  EXPECT_TRUE(uihost::captureWindow(tree->m_hWnd) == paintedOneByOne);
}

// ---- pictures

class MultiPicture : public MultiPaint {
protected:
  // Puts every row state of the pictures into one small tree. The control must exist already, so
  // make() comes first.
  void fill() {
    scheme();
    list = icons({RGB(200, 40, 40), RGB(40, 120, 200)});
    states = icons({RGB(20, 160, 60)}, 12);
    tree->setImageList(list.get(), 0);
    tree->setStateImageList(states.get());
    const int a = add(TEXT("Anna"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
    const int s1 = add(TEXT("Shared"), a, NEB_MCI_LAST, 1);
    add(TEXT("Printer"), a, NEB_MCI_LAST, 1);
    const int b = add(TEXT("Bert"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
    const int link = add(TEXT("web page"), b, NEB_MCI_LAST, 1);
    const int c = add(TEXT("Cleo"), NEB_MCI_ROOT, NEB_MCI_LAST, 0);
    add(TEXT("hidden child"), c);
    tree->expand(a, 0);
    tree->expand(b, 0);
    // Finishes the opening animation, so the pictures show the final triangles whatever the
    // machine's speed.
    uitest::Clock::advance(75);
    setState(a, NEB_MCIS_BOLD, NEB_MCIS_BOLD);
    setState(s1, NEB_MCIS_SELECTED | NEB_MCIS_FOCUSED, NEB_MCIS_SELECTED | NEB_MCIS_FOCUSED);
    setState(c, NEB_MCIS_DROPHILITED | NEB_MCIS_ITALIC, NEB_MCIS_DROPHILITED | NEB_MCIS_ITALIC);
    setState(link, NEB_MCIS_LINK, NEB_MCIS_LINK);
    NEB_MCItemInfo st;
    // The mask names the one field that is filled in; the others are left for the control to
    // ignore.
    st.mask = NEB_MCIF_STATEIMAGE;
    st.stateImage = 0;
    tree->setItem(b, st);
    uihost::pump();
    linkItem = link;
  }
  void golden(const std::string &name) {
    uitest::expectGolden(uihost::captureWindow(tree->m_hWnd), "multictrl_" + name + kWidth, true);
  }
  std::unique_ptr<CImageList> states;
  int linkItem = 0;
};

TEST_F(MultiPicture, LinesAndBoxesFocused) {
  make(NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT, 200, 160);
  fill();
  tree->SetFocus();
  guitest::mouse(WM_MOUSEMOVE, textPoint(linkItem)); // the hovered link
  uihost::pump();
  golden("lines_focused");
}

TEST_F(MultiPicture, TrianglesUnfocused) {
  make(NEB_MCS_TRIANGLES, 200, 160);
  fill();
  golden("triangles_unfocused");
}

#ifdef MARVANE_HANDHELD
TEST_F(MultiPicture, HandheldBand) {
  make(NEB_MCS_TRIANGLES, 200, 160);
  CBitmap band;
  band.Attach(CreateCompatibleBitmap(GetDC(nullptr), 10, 4));
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, band.GetSafeHandle());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 10; ++x) SetPixel(dc, x, y, y < 2 ? RGB(60, 120, 60) : RGB(90, 170, 90));
    // The band must leave this DC before the tree uses it, since a bitmap can be selected into one
    // DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  tree->setBackgroundBand(&band);
  fill();
  // The usual margin of 5 and the band's width of 10.
  EXPECT_EQ(tree->item(tree->getNextItem(4, 0))->rowRect.left, 15) << "rows start right of the band";
  golden("band");
  // The band is a local of this test and the tree outlives it, so the pointer is taken back first.
  tree->setBackgroundBand(nullptr);
}
#endif

} // namespace
