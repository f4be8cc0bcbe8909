// The list control's layout numbers, scroll bars and drawing: pixel probes and pictures.
#include "ListTest.h"

using namespace listtest;

namespace {

#ifdef UNICODE
// The wide and the narrow build are compared with separate pictures, told apart by this suffix.
const std::string kWidth = "_ce";
#else
const std::string kWidth = "";
#endif

// None of these occurs in the scheme below, so a pixel of one of them can have come only from an
// image or an item's own colour.
const COLORREF kRed = RGB(220, 30, 30), kBlue = RGB(30, 60, 200), kGreen = RGB(20, 160, 60);

class ListPaint : public ListTest {
protected:
  // A scheme with every colour set, so that pictures do not follow the system colours.
  void scheme() {
    // The probes depend on the positions: 0 is the text, 2 the selection with the focus, 3 without
    // it, 4 the highlight, 5 the background and 6 the background while disabled.
    const COLORREF colors[NEB_LCC_COUNT] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(40, 80, 160), RGB(150, 150, 150),
                                            RGB(200, 120, 20), RGB(250, 250, 240), RGB(210, 210, 200)};
    list->setColorScheme(colors);
  }
  // The smallest rectangle of the client area holding pixels of a colour.
  RECT boundsOf(COLORREF colour) {
    uihost::Image image = uihost::captureWindow(list->m_hWnd);
    RECT client;
    ::GetClientRect(list->m_hWnd, &client);
    // Starts inside out, so if no pixel matches, right stays below left and a caller can tell.
    // Right and bottom are exclusive.
    RECT out{10000, 10000, -1, -1};
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        const uint32_t argb = image.at(x, y); // the list has no border: window and client agree
        // The image keeps red in the high byte and a COLORREF keeps it in the low one, so the
        // channels are rebuilt before comparing.
        if (RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF) != colour) continue;
        out.left = std::min(out.left, LONG(x));
        out.top = std::min(out.top, LONG(y));
        out.right = std::max(out.right, LONG(x + 1));
        out.bottom = std::max(out.bottom, LONG(y + 1));
      }
    return out;
  }
};

TEST_F(ListPaint, ItemGeometryFromIconAndTextHeight) {
  make(0, 200, 150);
  auto icons = images(32, {kRed});
  list->setImageList(icons.get());
  addItems({TEXT("one"), TEXT("two")}, 0);
  ASSERT_EQ(list->getTextHeight(), 13) << "the test font must measure 13";
  // The icon of 32 and one pixel more. The text box is 13 + 2 * 2 = 17 high and centred: (33 - 17)
  // / 2 = 8 gives 8 to 25, and the text starts 2 further in, at 10.
  EXPECT_EQ(list->getItemSize().cy, 33);
  const _LC_ITEM *first = list->item(0);
  const _LC_ITEM *second = list->item(1);
  const int top = first->rcItem.top;
  EXPECT_EQ(top, 5) << "the margin";
  EXPECT_EQ(first->rcItem.left, 5);
  EXPECT_EQ(second->rcItem.top - top, 33);
  EXPECT_EQ(first->rcImage.top - top, 0);
  EXPECT_EQ(first->rcImage.bottom - top, 32);
  EXPECT_EQ(first->rcText.top - top, 8);
  EXPECT_EQ(first->rcText.bottom - top, 25);
  EXPECT_EQ(first->ptText.y - top, 10);
  EXPECT_EQ(first->rcText.left, first->rcItem.left + 32);
  EXPECT_EQ(first->ptText.x, first->rcText.left + 2);
  // the image is drawn in its rectangle, the selection fills the text rectangle
  scheme();
  list->setItemState(0, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  list->setItemState(1, NEB_LCIS_HIGHLIGHTED, NEB_LCIS_HIGHLIGHTED);
  uihost::pump();
  // The middle of the second row's image. A dither would show another colour on half of the
  // pixels.
  EXPECT_EQ(pixel(5 + 16, top + 16 + 33), kRed) << "a highlighted item's image is not dithered";
  EXPECT_EQ(pixel(first->rcText.left + 1, top + 9), RGB(150, 150, 150)) << "selection without the focus";
  EXPECT_EQ(pixel(first->rcText.left + 1, top + 9 + 33), RGB(200, 120, 20)) << "highlight";
  // One pixel above the text box, which starts at 8: the selection must not fill the whole row.
  EXPECT_EQ(pixel(first->rcText.left + 1, top + 7), RGB(250, 250, 240)) << "above the text box";
  // The same item changes from colour 3 to colour 2 just by the list getting the focus.
  list->SetFocus();
  uihost::pump();
  EXPECT_EQ(pixel(first->rcText.left + 3, top + 12), RGB(40, 80, 160)) << "selection with the focus";
}

// Rows are as high as the font's ascent and descent with a margin: the tails of "gjpq" in the
// row below a focused selection are as whole as where the text is drawn alone.
TEST_F(ListPaint, TailsBelowASelectedRowAreDrawnWhole) {
  make(0, 200, 150);
  scheme();
  addItems({TEXT("gjpq"), TEXT("gjpq"), TEXT("gjpq")});
  list->SetFocus();
  list->setItemState(0, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  uihost::pump();
  // The lowest row of dark pixels below the text's top, in the list and alone.
  auto dark = [](COLORREF p) { return GetRValue(p) + GetGValue(p) + GetBValue(p) < 300; };
  // Measured from the top of the text and not of the row, so that the result compares with the
  // text drawn alone. Ink below the row's own bottom is not counted, as it could belong to the
  // next row.
  auto lowestInk = [&](int index) {
    const _LC_ITEM *item = list->item(index);
    int lowest = -1;
    for (int y = item->rcItem.top; y < item->rcItem.bottom + 4; ++y)
      for (int x = item->rcText.left; x < item->rcText.right; ++x)
        if (dark(pixel(x, y)) && y < item->rcItem.bottom) lowest = std::max(lowest, y - int(item->ptText.y));
    return lowest;
  };
  HDC screen = ::GetDC(nullptr);
  HDC alone = ::CreateCompatibleDC(screen);
  // Made from the screen's context, because a fresh memory context holds a monochrome bitmap and
  // one made from that would have no colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 40);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = ::SelectObject(alone, bitmap);
  // The list's own font, since any other could have shorter tails and the comparison would mean
  // nothing.
  HGDIOBJ oldFont = ::SelectObject(alone, listFont());
  RECT all{0, 0, 80, 40};
  ::FillRect(alone, &all, HBRUSH(::GetStockObject(WHITE_BRUSH)));
  ::SetBkMode(alone, TRANSPARENT);
  ::TextOut(alone, 4, 4, TEXT("gjpq"), 4);
  // The text is drawn at y = 4, so subtracting 4 gives the same measure as lowestInk.
  int expected = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x)
      if (dark(::GetPixel(alone, x, y))) expected = std::max(expected, y - 4);
  ::SelectObject(alone, oldFont);
  ::SelectObject(alone, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(alone);
  // Guards the test itself: with a text height of 13 the ink must reach below 9, otherwise the
  // font has no tails that could be cut off.
  ASSERT_GT(expected, list->getTextHeight() - 4) << "the tails reach into the descent";
  for (int index : {1, 2})
    EXPECT_EQ(expected, lowestInk(index)) << "row " << index;
}

TEST_F(ListPaint, ColumnsFillTopToBottom) {
  // Two margins of 5, four rows of 17 and 8 left over, which is too little for a fifth row.
  make(NEB_LCS_COLUMNS, 400, 0 + 10 + 4 * 17 + 8);
  addItems({TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e"), TEXT("f"), TEXT("g"), TEXT("h"), TEXT("i"), TEXT("j")});
  ASSERT_EQ(list->getItemSize().cy, 17);
  EXPECT_EQ(list->getRowsPerColumn(), 4);
  EXPECT_EQ(list->getColumns(), 3);
  const int w = list->getItemSize().cx;
  std::vector<int> perColumn(3);
  for (int i = 0; i < 10; ++i) {
    const _LC_ITEM *item = list->item(i);
    // Columns are one item width apart and start at the margin of 5, so the division gives the
    // column number.
    const int column = (item->rcItem.left - 5) / w;
    ASSERT_LT(column, 3);
    ++perColumn[size_t(column)];
    EXPECT_EQ(item->rcItem.top, 5 + (i % 4) * 17) << i;
  }
  // Ten items at four to a column: 4, 4 and 2.
  EXPECT_EQ(perColumn, (std::vector<int>{4, 4, 2}));
  EXPECT_FALSE(list->hasScrollBar(SB_HORZ));
}

TEST_F(ListPaint, KeysMoveByCellCentres) {
  make(NEB_LCS_COLUMNS, 400, 10 + 4 * 17 + 8);
  addItems({TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e"), TEXT("f"), TEXT("g"), TEXT("h"), TEXT("i"), TEXT("j")});
  list->SetFocus();
  list->setItemState(4, NEB_LCIS_FOCUSED, NEB_LCIS_FOCUSED);
  uihost::pump();
  uitest::Input::key(VK_UP);
  // The columns hold 0 to 3, 4 to 7, and 8 and 9. Item 4 is at the top of the second one, so Up
  // goes on at item 3.
  EXPECT_EQ(list->getFocusItem(), 3) << "Up at a column top goes to the previous column's last item";
  uitest::Input::key(VK_RIGHT);
  EXPECT_EQ(list->getFocusItem(), 7);
  uitest::Input::key(VK_RIGHT);
  // Item 7 is in the fourth row and the last column has two, so there is nothing beside it and the
  // key does nothing, rather than jump to item 9.
  EXPECT_EQ(list->getFocusItem(), 7) << "no item to the right of the last column's third row";
  list->setItemState(1, NEB_LCIS_FOCUSED, NEB_LCIS_FOCUSED);
  uitest::Input::key(VK_LEFT);
  EXPECT_EQ(list->getFocusItem(), 1) << "Left in the first column does nothing";
  uitest::Input::key(VK_DOWN);
  EXPECT_EQ(list->getFocusItem(), 2);
  // An arrow key that moves the focus takes the selection with it.
  EXPECT_EQ(selected(), (std::vector<int>{2}));
}

TEST_F(ListPaint, HorizontalBarComesAndGoes) {
  make(0, 120, 100);
  addItems({TEXT("a rather long text that will not fit"), TEXT("b")});
  ASSERT_TRUE(list->hasScrollBar(SB_HORZ));
  list->SendMessage(WM_HSCROLL, SB_LINEDOWN);
  EXPECT_EQ(list->getScrollPos().x, list->getItemSize().cy) << "a line is one item height, also across";
  list->SendMessage(WM_HSCROLL, SB_LINEUP);
  EXPECT_EQ(list->getScrollPos().x, 0);
  list->SendMessage(WM_HSCROLL, SB_BOTTOM);
  EXPECT_GT(list->getScrollPos().x, 0);
  // Shortening the one long text must take away both the bar and the offset; an offset left behind
  // would keep the items out of view with no bar to bring them back.
  list->setItemText(0, TEXT("a"));
  EXPECT_FALSE(list->hasScrollBar(SB_HORZ));
  EXPECT_EQ(list->getScrollPos().x, 0);
  list->SendMessage(WM_HSCROLL, SB_LINEDOWN);
  EXPECT_EQ(list->getScrollPos().x, 0) << "no scrolling when everything fits";
}

TEST_F(ListPaint, EnsureVisibleAndWheel) {
  make(0, 150, 100);
  for (int i = 0; i < 30; ++i) list->insertItemText(i, TEXT("row"), -1);
  uihost::pump();
  ASSERT_TRUE(list->hasScrollBar(SB_VERT));
  list->ensureVisible(29);
  RECT client;
  ::GetClientRect(list->m_hWnd, &client);
  const _LC_ITEM *last = list->item(29);
  // Item rectangles are in contents coordinates, so the scroll position is subtracted to get to
  // the window. The list scrolls just as far as needed and no further.
  EXPECT_EQ(last->rcText.bottom + 5 - list->getScrollPos().y, client.bottom) << "just in view, with the margin";
#ifndef MARVANE_HANDHELD
  const int pos = list->getScrollPos().y;
  list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  // The wheel turned away from the user scrolls up, by 3 * 17 = 51 pixels.
  EXPECT_EQ(list->getScrollPos().y, pos - 3 * 17) << "three item heights per notch";
  // A movement of -1 scrolls as far as a full notch of 120 did: the sign counts and the amount
  // does not.
  list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-1)), 0);
  EXPECT_EQ(list->getScrollPos().y, pos);
#endif
  list->ensureVisible(0);
  EXPECT_EQ(list->getScrollPos().y, 0);
}

TEST_F(ListPaint, DisabledAndEmptyText) {
  make(0, 200, 100);
  scheme();
  list->setEmptyText(TEXT("Nothing here"));
  uihost::pump();
  EXPECT_EQ(pixel(2, 2), RGB(250, 250, 240));
  // Pixels of pure black count, so softened edges of the letters are left out; the tolerances
  // below leave room for that.
  const RECT text = boundsOf(RGB(0, 0, 0));
  ASSERT_GT(text.right, text.left) << "the empty-list text is drawn";
  EXPECT_NEAR((text.left + text.right) / 2.0, 100, 2);
  EXPECT_NEAR((text.top + text.bottom) / 2.0, 50, 3);
  list->EnableWindow(FALSE);
  uihost::pump();
  EXPECT_EQ(pixel(2, 2), RGB(210, 210, 200)) << "colour 6 while disabled";
  list->EnableWindow(TRUE);
  list->insertItemText(0, TEXT("x"), -1);
  uihost::pump();
  const RECT withItem = boundsOf(RGB(0, 0, 0));
  // An item's text starts at the left margin, while the empty text was centred on x = 100.
  EXPECT_LT(withItem.right, 40) << "only the item's text: the empty-list text is gone";
}

TEST_F(ListPaint, TextsAreCutOnWholeCharacters) {
  make(0, 200, 100);
  list->setTextColumnWidth(30);
#ifdef UNICODE
  // Each character takes two units here, and the umlaut of the narrow text takes two bytes, so a
  // cut at any unit could leave half of one.
  const TCHAR *clef = u"\U0001D11E\U0001D11E\U0001D11E\U0001D11E\U0001D11E\U0001D11E\U0001D11E";
#else
  const TCHAR *clef = "\xC3\x84rger und noch mehr \xC3\x84rger";
#endif
  addItems({TEXT("abcdefghijklmnopqrstuvwxyz"), clef, TEXT("ab")});
  const CString cut = list->item(0)->displayText;
  ASSERT_GT(cut.GetLength(), 3);
  EXPECT_EQ(guitest::u8(cut).substr(guitest::u8(cut).size() - 3), "...");
  EXPECT_EQ(guitest::u8(cut).substr(0, 1), "a");
  const std::string second = guitest::u8(list->item(1)->displayText);
  EXPECT_EQ(second.substr(second.size() - 3), "...");
  // Without its dots the cut text must be the beginning of the original. Half a surrogate pair
  // would not convert to the same bytes and would fail here.
  EXPECT_EQ(guitest::u8(CString(clef)).compare(0, second.size() - 3, second, 0, second.size() - 3), 0)
      << "a prefix of whole characters: " << second;
  EXPECT_EQ(guitest::u8(list->item(2)->displayText), "ab");
  list->setTextColumnWidth(5);
  EXPECT_EQ(guitest::u8(list->item(0)->displayText), "a...") << "the first character stays";
  // "ab" fitted into 30 but not into 5. The dots and the first character stay even where they are
  // wider than the column.
  EXPECT_EQ(guitest::u8(list->item(2)->displayText), "a...");
#ifdef UNICODE
  EXPECT_EQ(guitest::u8(list->item(1)->displayText), "\xF0\x9D\x84\x9E...");
#else
  EXPECT_EQ(guitest::u8(list->item(1)->displayText), "\xC3\x84...");
#endif
}

TEST_F(ListPaint, StretchedImagesDitherAndMask) {
  make(0, 200, 100);
  scheme();
  auto icons = images(8, {kBlue}, 2); // a 4 x 4 blue square in a transparent border of 2
  list->setImageList(icons.get());
  list->setIconSize(16, 16);
  addItems({TEXT("one"), TEXT("two")}, 0);
  // Stretching 8 to 16 doubles everything: the border becomes 4 wide and the blue square covers 4
  // to 11.
  const _LC_ITEM *one = list->item(0), *two = list->item(1);
  ASSERT_EQ(one->rcImage.right - one->rcImage.left, 16);
  list->setItemState(1, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  uihost::pump();
  const int x0 = one->rcImage.left, y0 = one->rcImage.top;
  EXPECT_EQ(pixel(x0 + 1, y0 + 1), RGB(250, 250, 240)) << "the stretched border stays transparent";
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) ASSERT_EQ(pixel(x0 + x, y0 + y), kBlue) << x << "," << y;
  const int x1 = two->rcImage.left, y1 = two->rcImage.top;
  // The dither takes the system's highlight colour, even though a scheme is set.
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) ASSERT_EQ(pixel(x1 + x, y1 + y), (x + y) % 2 ? hl : kBlue) << x << "," << y;
  // where the mask is transparent the dithered image is ORed onto the background
  EXPECT_EQ(pixel(x1 + 1, y1 + 1), RGB(250, 250, 240));
  // x + y is 3 here, so the highlight's bits are added to the background channel by channel; at
  // (1, 1) above the sum is even and the background stays as it was.
  EXPECT_EQ(pixel(x1 + 1, y1 + 2), RGB(250 | GetRValue(hl), 250 | GetGValue(hl), 240 | GetBValue(hl)));
}

TEST_F(ListPaint, BandMovesItemsRight) {
  make(0, 200, 100);
  addItems({TEXT("one")});
  const int left = list->item(0)->rcItem.left;
  CBitmap band;
  // Just the width of 20 matters: no picture is compared, so the contents can stay undefined.
  band.Attach(CreateBitmap(20, 8, 1, 32, nullptr));
  list->setBackgroundBand(&band);
  EXPECT_EQ(list->item(0)->rcItem.left, left + 20);
  // The setter hands back the old band, and the items move back at once. Taking it out also keeps
  // the list from holding a pointer to a local bitmap.
  EXPECT_EQ(list->setBackgroundBand(nullptr), &band);
  EXPECT_EQ(list->item(0)->rcItem.left, left);
}

// ---- pictures

class ListPicture : public ListPaint {
protected:
  // One item for each way of drawing, so that a difference in a picture points to a single
  // feature; the extra, state and overlay images are spread over items that have different states
  // as well.
  void fill() {
    scheme();
    icons = images(16, {kRed, kBlue}, 3);
    states = images(12, {kGreen}, 2);
    list->setImageList(icons.get());
    list->setStateImageList(states.get());
    addItems({TEXT("Plain"), TEXT("Selected"), TEXT("Highlighted"), TEXT("Bold"), TEXT("Italic"), TEXT("Bold italic"),
              TEXT("Coloured")},
             0);
    list->setItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
    list->setItemState(2, NEB_LCIS_HIGHLIGHTED, NEB_LCIS_HIGHLIGHTED);
    list->setItemState(3, NEB_LCIS_BOLD, NEB_LCIS_BOLD);
    list->setItemState(4, NEB_LCIS_ITALIC, NEB_LCIS_ITALIC);
    list->setItemState(5, NEB_LCIS_BOLD | NEB_LCIS_ITALIC, NEB_LCIS_BOLD | NEB_LCIS_ITALIC);
    list->setItemColor(6, kRed);
    list->setItemImage(3, 1);
    list->setItemOverlay(4, 1);
    list->setItemStateImage(0, 0);
    list->setItemStateImage(1, 0);
    list->setItemExtraImage(5, 1);
    uihost::pump();
  }
  void golden(const std::string &name) {
    uitest::expectGolden(uihost::captureWindow(list->m_hWnd), "listctrl_" + name + kWidth, true);
  }
  // Kept in the fixture because the list is given plain pointers and draws from them after fill
  // has returned.
  std::unique_ptr<CImageList> icons, states;
};

TEST_F(ListPicture, StatesFocused) {
  make(0, 180, 150);
  fill();
  list->SetFocus();
  uihost::pump();
  golden("focused");
}

TEST_F(ListPicture, StatesUnfocused) {
  // The list does not get the focus here, so the selected item takes the unfocused colour; that is
  // the difference from the picture above.
  make(0, 180, 150);
  fill();
  golden("unfocused");
}

TEST_F(ListPicture, Disabled) {
  make(0, 180, 150);
  fill();
  list->EnableWindow(FALSE);
  uihost::pump();
  golden("disabled");
}

TEST_F(ListPicture, ColumnsScrolled) {
  make(NEB_LCS_COLUMNS, 180, 80);
  fill();
  addItems({TEXT("Eight"), TEXT("Nine"), TEXT("Ten"), TEXT("Eleven"), TEXT("Twelve")}, 1);
  // Without a bar the two steps below would not move anything and the picture would show an
  // unscrolled list.
  ASSERT_TRUE(list->hasScrollBar(SB_HORZ));
  list->SendMessage(WM_HSCROLL, SB_LINEDOWN);
  list->SendMessage(WM_HSCROLL, SB_LINEDOWN);
  uihost::pump();
  golden("columns_scrolled");
}

TEST_F(ListPicture, BandAndPatternAlignedToAnotherWindow) {
  make(0, 180, 150);
  scheme();
  // a checker pattern tied to the parent's point (3, 5), and a striped band
  CBitmap pattern, band;
  pattern.Attach(CreateCompatibleBitmap(GetDC(nullptr), 8, 8));
  {
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(pattern.GetSafeHandle());
    // Squares of 4 pixels, so the pattern repeats every 8 in both directions.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) dc.SetPixel(x, y, (x / 4 + y / 4) % 2 ? RGB(230, 230, 250) : RGB(250, 240, 230));
    // band has no bitmap yet, so this selects the old one and frees pattern from the context; a
    // bitmap should not stay selected here while the list uses it.
    dc.SelectObject(band.GetSafeHandle() ? band.GetSafeHandle() : old);
    band.Attach(CreateCompatibleBitmap(GetDC(nullptr), 12, 4));
    dc.SelectObject(band.GetSafeHandle());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 12; ++x) dc.SetPixel(x, y, y < 2 ? RGB(60, 120, 60) : RGB(90, 170, 90));
    // The band is taken out as well before the context is deleted.
    dc.SelectObject(old);
    dc.DeleteDC();
  }
  list->setBackgroundBrush(&pattern, host, POINT{3, 5});
  list->setBackgroundBand(&band);
  addItems({TEXT("One"), TEXT("Two"), TEXT("Three")});
  list->setItemState(1, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  uihost::pump();
  // the pattern in an item cell lines up with the pattern around it
  const _LC_ITEM *one = list->item(0);
  const int x = one->rcItem.right + 1;
  // One point is in the cell's last column and the other exactly one period of 8 to its right,
  // outside it. They match only if the cell is painted from the same origin as its surroundings.
  EXPECT_EQ(pixel(x - 2, one->rcItem.top + 1), pixel(x - 2 + 8, one->rcItem.top + 1));
  golden("band_pattern");
}

} // namespace
