// The list control's item table, display order and field rules.
#include "ListTest.h"

#include <algorithm>
#include <random>

using namespace listtest;

namespace {

class ListModel : public ListTest {
protected:
  // Texts in display order; the index behind each position comes from getDisplayedItems.
  std::vector<std::string> shown() {
    CUIntArray a;
    list->getDisplayedItems(a);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(guitest::u8(list->getItemText(int(a[i]))));
    return out;
  }
};

TEST_F(ListModel, SlotsKeepTheirIndexesAndHolesStayEmpty) {
  make(0, 200, 200);
  EXPECT_EQ(list->insertItemText(3, TEXT("three"), -1), 3);
  // Indexes 0 to 2 are holes now, and holes are not counted.
  EXPECT_EQ(list->getItemCount(), 1);
  // A mask of all bits does not filter by state: it finds item 3, which has no state bit set.
  EXPECT_EQ(list->getNextItem(-1, UINT(-1)), 3);
  EXPECT_EQ(list->getItemText(0), CString());
  list->deleteAllItems();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->insertItemText(i, TEXT("x"), -1), i);
  // Slots 0 to 4 are taken, so the first free one is 5.
  EXPECT_EQ(list->insertItemText(2, TEXT("y"), -1), 5) << "an occupied index gives the next free one";
  EXPECT_TRUE(list->deleteItem(2));
  EXPECT_EQ(list->getNextItem(1, UINT(-1)), 3);
  // Index 0 is taken and the lowest free slot is now 2, ahead of a new one at 6.
  EXPECT_EQ(list->insertItemText(0, TEXT("z"), -1), 2) << "the hole is reused";
  EXPECT_FALSE(list->deleteItem(9));
}

TEST_F(ListModel, MissingItemsGiveTheirFailureValues) {
  make(0, 200, 200);
  list->insertItemText(0, TEXT("a"), 1);
  _LC_ITEMINFO info;
  info.mask = NEB_LCIF_TEXT;
  EXPECT_FALSE(list->getItem(4, info));
  EXPECT_FALSE(list->setItem(4, info));
  EXPECT_FALSE(list->setItemText(4, TEXT("b")));
  EXPECT_EQ(list->getItemColor(4), COLORREF(0xFF000000));
  EXPECT_EQ(list->getItemImage(4), -1);
  EXPECT_EQ(list->getItemOverlay(4), -1);
  EXPECT_EQ(list->getItemExtraImage(4), -1);
  EXPECT_EQ(list->getItemStateImage(4), -1);
  EXPECT_EQ(list->getItemData(4), DWORD_PTR(0));
  EXPECT_EQ(list->getItemState(4, UINT(-1)), 0u);
  EXPECT_FALSE(list->setItemState(4, 1, 1));
  EXPECT_EQ(list->getItemImage(0), 1);
  // An existing item without an overlay gives 0, so the -1 above does tell a missing item apart.
  EXPECT_EQ(list->getItemOverlay(0), 0);
}

TEST_F(ListModel, TextOrderIsStableAndCaseBlind) {
  make(NEB_LCS_SORTTEXT, 200, 200);
  addItems({TEXT("beta"), TEXT("Alpha"), TEXT("alpha")});
  // "Alpha" and "alpha" compare equal and keep the order they were added in.
  EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  list->setItemText(2, TEXT("ALPHA"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "ALPHA", "beta"})) << "an item changed in place stays";
  list->setItemText(0, TEXT("a"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "Alpha", "ALPHA"}));
}

TEST_F(ListModel, IndexOrderWithoutTheSortStyle) {
  make(0, 200, 200);
  list->insertItemText(4, TEXT("a"), -1);
  list->insertItemText(1, TEXT("b"), -1);
  list->insertItemText(2, TEXT("c"), -1);
  // The items were added as 4, 1, 2 and are shown as 1, 2, 4: neither the text nor the time of
  // adding counts.
  EXPECT_EQ(shown(), (std::vector<std::string>{"b", "c", "a"}));
}

// The display order after any sequence of inserts and renames is the one the two-way bubble
// passes give: a reference replays them.
TEST_F(ListModel, InsertionMatchesTheBubblePasses) {
  make(NEB_LCS_SORTTEXT, 200, 200);
  // A fixed seed gives the same 200 steps in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Several words differ in case only and one is empty, so equal keys come up often; ties are
  // where two orders would first part.
  const char *words[] = {"pear", "Pear", "PEAR", "apple", "fig", "Fig", "kiwi", "", "Z", "z"};
  std::vector<std::pair<int, std::string>> ref; // index, text
  auto upper = [](std::string s) {
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char &c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto wide = [](const std::string &s) {
    CString out;
    for (char c : s) out += TCHAR(c);
    return out;
  };
  // Both passes swap on strict inequality, so equal neighbours stay put and the loop ends. It also
  // settles ties after a rename: an item moving later stops before its equals, one moving earlier
  // stops behind them. A leading "apple" renamed "pear" therefore lands in front of an existing
  // "Pear".
  auto bubble = [&] {
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (size_t i = 0; i + 1 < ref.size(); ++i)
        if (upper(ref[i].second) > upper(ref[i + 1].second)) std::swap(ref[i], ref[i + 1]), swapped = true;
      // size() - 1 would wrap round on an empty vector; the first step is always an insert, so
      // there is an entry by the time this runs.
      for (size_t i = ref.size() - 1; i > 0; --i)
        if (upper(ref[i].second) < upper(ref[i - 1].second)) std::swap(ref[i], ref[i - 1]), swapped = true;
    }
  };
  list->lockUpdate(TRUE);
  for (int step = 0; step < 200; ++step) {
    const std::string w = words[rng() % 10];
    // The first five steps insert; after that about two in three do, and the rest rename.
    if (ref.size() < 5 || rng() % 3) {
      // Nothing is deleted, so the number of items is also the next free index. The returned index
      // is stored, because bubble moves entries about in ref.
      const int index = list->insertItemText(int(ref.size()), wide(w), -1);
      ref.push_back({index, w});
    } else {
      // The reference is to a place in ref and not to an item, so it is finished with before
      // bubble reorders the vector.
      auto &victim = ref[rng() % ref.size()];
      victim.second = w;
      list->setItemText(victim.first, wide(w));
    }
    bubble();
  }
  list->lockUpdate(FALSE);
  CUIntArray a;
  list->getDisplayedItems(a);
  ASSERT_EQ(size_t(a.GetSize()), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(int(a[INT_PTR(i)]), ref[i].first) << "position " << i;
}

TEST_F(ListModel, ItemsMadeBeforeTheWindowAreSortedAtCreation) {
  // Without a window the list has no style yet and cannot know that it is to sort; Create has to
  // order the two items it already holds.
  list = std::make_unique<NEB_CListCtrl>();
  list->insertItemText(0, TEXT("b"), -1);
  list->insertItemText(1, TEXT("a"), -1);
  ASSERT_TRUE(list->Create(0, WS_CHILD | WS_VISIBLE | NEB_LCS_SORTTEXT, RECT{0, 0, 100, 100}, CWnd::FromHandle(host), 1));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b"}));
}

// Hiding is the desktop's meaning of 0x40; the handheld disables instead (its own tests).
#ifndef MARVANE_HANDHELD
TEST_F(ListModel, HidingTheFocusItemTakesItOut) {
  make(NEB_LCS_SORTTEXT | NEB_LCS_MULTISELECT, 200, 200);
  addItems({TEXT("c"), TEXT("a"), TEXT("b")});
  list->setItemState(2, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  take();
  list->setItemState(2, NEB_LCIS_HIDDEN, NEB_LCIS_HIDDEN);
  // Hiding clears the selection and the focus, leaving the hidden bit alone.
  EXPECT_EQ(list->getItemState(2, 0xFF), NEB_LCIS_HIDDEN);
  EXPECT_EQ(take(), (std::vector<std::string>{"SEL 2 0 0"}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c"}));
  // Hidden items still count and keep their slots; just the display order leaves them out.
  EXPECT_EQ(list->getItemCount(), 3);
  EXPECT_EQ(list->hitTest(textPoint(2), NEB_LCHT_CELL), -1);
  EXPECT_FALSE(list->setHighlightedItem(2, FALSE));
  list->setItemState(2, NEB_LCIS_HIDDEN, 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "c"}));
  // Showing the item again puts it back in its sorted place but does not bring back its selection.
  EXPECT_EQ(list->getItemState(2, NEB_LCIS_SELECTED), 0u);
}
#endif

TEST_F(ListModel, FieldRulesTable) {
  make(NEB_LCS_MULTISELECT, 200, 200);
  addItems({TEXT("a"), TEXT("b"), TEXT("c")});
  list->setItemOverlay(0, 7);
  // 7 is not accepted and leaves the overlay at 0, while 4 is.
  EXPECT_EQ(list->getItemOverlay(0), 0);
  list->setItemOverlay(0, 4);
  EXPECT_EQ(list->getItemOverlay(0), 4);

  list->setItemState(0, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  list->setItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  list->setItemState(2, NEB_LCIS_FOCUSED, NEB_LCIS_FOCUSED);
  // Every bit of the mask must match: items 0 and 1 are selected without the focus, item 2 has the
  // focus without being selected.
  EXPECT_EQ(list->getNextItem(-1, 0x03), -1) << "the focus moved to item 2";
  list->setItemState(1, NEB_LCIS_FOCUSED, NEB_LCIS_FOCUSED);
  EXPECT_EQ(list->getNextItem(-1, 0x03), 1);
  // The search starts after the given index, so item 1 does not find itself.
  EXPECT_EQ(list->getNextItem(1, 0x03), -1);
  EXPECT_EQ(list->getNextItem(-1, NEB_LCIS_SELECTED), 0);

  // unselectable deselects and refuses; exclusive leaves a multiple selection
  take();
  list->setItemState(0, NEB_LCIS_UNSELECTABLE, NEB_LCIS_UNSELECTABLE);
  EXPECT_EQ(list->getItemState(0, 0xFF), NEB_LCIS_UNSELECTABLE);
  list->setItemState(0, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  EXPECT_EQ(list->getItemState(0, NEB_LCIS_SELECTED), 0u);
  list->setItemState(2, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  // Item 2 is selected too, so item 1 cannot become exclusive and stay selected.
  list->setItemState(1, NEB_LCIS_EXCLUSIVE, NEB_LCIS_EXCLUSIVE);
  EXPECT_EQ(list->getItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_EXCLUSIVE), NEB_LCIS_EXCLUSIVE);
  list->setItemState(2, NEB_LCIS_EXCLUSIVE | NEB_LCIS_SELECTED, NEB_LCIS_EXCLUSIVE | NEB_LCIS_SELECTED);
  EXPECT_EQ(list->getItemState(2, 0xFF), NEB_LCIS_EXCLUSIVE | NEB_LCIS_SELECTED) << "asked to stay selected";

  // getItem masks the state; data is set without a repaint
  list->setItemData(2, 4242);
  _LC_ITEMINFO info;
  info.mask = NEB_LCIF_STATE | NEB_LCIF_DATA | NEB_LCIF_TEXT;
  info.stateMask = NEB_LCIS_SELECTED;
  ASSERT_TRUE(list->getItem(2, info));
  // Item 2 is exclusive as well, but stateMask asks for the selection bit, so just that one comes
  // back.
  EXPECT_EQ(info.state, NEB_LCIS_SELECTED);
  EXPECT_EQ(info.data, DWORD_PTR(4242));
  EXPECT_EQ(guitest::u8(info.text), "c");
  EXPECT_EQ(list->findItemData(-1, 4242), 2);
  EXPECT_EQ(list->findItemText(-1, TEXT("b")), 1);
  EXPECT_EQ(list->findItemText(1, TEXT("b")), -1);
  // Finding heeds case, though sorting does not.
  EXPECT_EQ(list->findItemText(-1, TEXT("B")), -1);
}

TEST_F(ListModel, SettersReturnWhatTheyReplace) {
  make(0, 200, 200);
  auto a = images(16, {RGB(255, 0, 0)}), b = images(12, {RGB(0, 255, 0)});
  EXPECT_EQ(list->setImageList(a.get()), nullptr);
  EXPECT_EQ(list->setStateImageList(b.get()), nullptr);
  EXPECT_EQ(list->setStateImageList(nullptr), b.get()) << "the previous state list, not the item list";
  // The list is handed raw pointers while a and b own the images, so both are taken out again
  // before the end of the test destroys them.
  EXPECT_EQ(list->setImageList(nullptr), a.get());

  // Each value is judged by itself: 400 is too small and the delay stays 1000, while 4000 is
  // taken. In the next call 501 is taken and 500 is not.
  list->setDelays(400, 4000);
  EXPECT_EQ(list->getHoverDelay(), 1000);
  EXPECT_EQ(list->getHoverDuration(), 4000);
  list->setDelays(501, 500);
  EXPECT_EQ(list->getHoverDelay(), 501);
  EXPECT_EQ(list->getHoverDuration(), 4000);

  EXPECT_EQ(list->setLeftIndent(7), 0);
  // A negative indent changes nothing, and the call still returns the value in force.
  EXPECT_EQ(list->setLeftIndent(-5), 7);
  EXPECT_EQ(list->getLeftIndent(), 7);
}

TEST_F(ListModel, DeletingTellsOfSelectionAndFocus) {
  make(NEB_LCS_MULTISELECT, 200, 200);
  list->enableSelChangeNotify(TRUE);
  addItems({TEXT("a"), TEXT("b"), TEXT("c")});
  list->setItemState(1, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  list->setItemState(2, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  take();
  EXPECT_TRUE(list->deleteItem(1));
  // A selected item is reported as deselected before it is gone, so a parent that keeps track of
  // the selection stays right.
  EXPECT_EQ(take(), (std::vector<std::string>{"SEL 1 0 0"}));
  EXPECT_EQ(list->getFocusItem(), -1) << "no other item gets the focus";
  list->deleteAllItems();
  // One note, for the one item that was selected; item 0 goes silently.
  EXPECT_EQ(take(), (std::vector<std::string>{"SEL 2 0 0"}));
  EXPECT_EQ(list->getItemCount(), 0);
  EXPECT_EQ(list->getFirstDisplayedItem(), -1);
}

} // namespace
