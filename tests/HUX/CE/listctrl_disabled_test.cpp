// The handheld build's list items with bit 0x40: disabled, drawn grey where they stand, never
// selected, and dropped from the selection, focus and highlight when the bit is set.
#include "ListTest.h"

namespace {

using namespace listtest;
using Notes = std::vector<std::string>;

// Drives a list control whose items are disabled and enabled through setItemState, then looks at
// the result from three sides: the state read back, the pixels painted and the notes the list
// sent. The five helper builds the same list for each test and ends by emptying the recorded
// notes, so that a test sees those of its own steps. Drawing is judged by counting pixels of the
// normal and the grey text colour within an item's text cell.
class ListDisabled : public ListTest {
protected:
  void five(DWORD style) {
    make(style, 200, 150);
    addItems({TEXT("zero"), TEXT("one"), TEXT("two"), TEXT("three"), TEXT("four")});
    list->SetFocus();
    uihost::pump();
    take();
  }
  // Pixels of the item's text cell in the colour given.
  int pixelsIn(int index, COLORREF colour) {
    // Pending painting has to be done before pixels are read, or the count would show the state
    // before the change.
    uihost::pump();
    const RECT r = list->item(index)->rcText;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pixel(x, y) == colour;
    return n;
  }
};

TEST_F(ListDisabled, DrawnGreyInItsPlace) {
  five(0);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
  const RECT place = list->item(2)->rcText;
  EXPECT_GT(pixelsIn(2, text), 0);
  EXPECT_EQ(0, pixelsIn(2, grey));
  list->setItemState(2, NEB_LCIS_DISABLED, NEB_LCIS_DISABLED);
  EXPECT_EQ(0, pixelsIn(2, text));
  EXPECT_GT(pixelsIn(2, grey), 0);
  EXPECT_EQ(place.top, list->item(2)->rcText.top) << "kept in the layout";
  CUIntArray shown;
  list->getDisplayedItems(shown);
  EXPECT_EQ(5, shown.GetSize());
  // textPoint gives screen coordinates and hitTest takes client ones, hence the conversion in
  // between.
  POINT centre = textPoint(2);
  ::ScreenToClient(list->m_hWnd, &centre);
  EXPECT_EQ(2, list->hitTest(centre, NEB_LCHT_TEXT));
  list->setItemState(2, NEB_LCIS_DISABLED, 0);
  EXPECT_GT(pixelsIn(2, text), 0);
  EXPECT_EQ(0, pixelsIn(2, grey));
}

TEST_F(ListDisabled, SettingItDropsSelectionFocusAndHighlight) {
  five(NEB_LCS_MULTISELECT);
  list->setItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  list->setItemState(3, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  list->setHighlightedItem(1, FALSE);
  take();
  list->setItemState(1, NEB_LCIS_DISABLED, NEB_LCIS_DISABLED);
  // The mask asks for the low eight bits together, so equality shows that selection and focus are
  // gone, not just that the disabled bit is set.
  EXPECT_EQ(NEB_LCIS_DISABLED, list->getItemState(1, 0xFF));
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  EXPECT_EQ(-1, list->getFocusItem());
  const Notes notes = take();
  // Searched for among the notes, since the change may send others too.
  EXPECT_NE(notes.end(), std::find(notes.begin(), notes.end(), "SEL 1 0 0"));
  // asked for together with the bit, selection and focus are refused; alone, too
  list->setItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  EXPECT_EQ(NEB_LCIS_DISABLED, list->getItemState(1, 0xFF));
  EXPECT_FALSE(list->setHighlightedItem(1, FALSE));
  list->setItemState(0, NEB_LCIS_DISABLED | NEB_LCIS_SELECTED, NEB_LCIS_DISABLED | NEB_LCIS_SELECTED);
  EXPECT_EQ(NEB_LCIS_DISABLED, list->getItemState(0, 0xFF));
  EXPECT_EQ(selected(), (std::vector<int>{3}));
}

TEST_F(ListDisabled, TapsAndShiftRangesSkipIt) {
  five(NEB_LCS_MULTISELECT);
  click(0);
  list->setItemState(2, NEB_LCIS_DISABLED, NEB_LCIS_DISABLED);
  take();
  click(2);
  EXPECT_EQ(selected(), (std::vector<int>{0})) << "a tap on it changes nothing";
  EXPECT_EQ(list->getFocusItem(), 0);
  // The range runs from the item tapped first, 0, to 4. Item 2 lies within it and is left out,
  // which gives 0, 1, 3 and 4.
  clickWith(VK_SHIFT, 4);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 3, 4}));
  clickWith(VK_SHIFT, 2);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 3, 4})) << "nor is it the end of a range";
  // A plain tap replaces the whole selection, which shows the list still reacts after the ignored
  // taps.
  click(3);
  EXPECT_EQ(selected(), (std::vector<int>{3}));
}

} // namespace
