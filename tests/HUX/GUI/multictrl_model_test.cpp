// The tree's item forest: handles, positions, sorting, field rules and expansion.
#include "MultiTest.h"

#include <random>

using namespace multitest;
using Notes = std::vector<std::string>;

namespace {

// Builds small trees by handle and checks the structure through the tree's own queries: order
// among siblings, parent links, counts, field values and return codes. Most steps are done through
// direct calls instead of input, and notes are read where expansion or selection has to report.
// The sorting tests compare the sibling order with a written list or with a reference list that is
// kept in step with the tree.
class MultiModel : public MultiTest {};

// The first argument of getNextItem picks the direction: 0 next sibling, 1 previous sibling, 2
// first child, 3 parent, 4 first and 5 last top-level item, 6 next and 7 previous in pre-order. A
// result of 0 means there is no such item.
TEST_F(MultiModel, PositionsAndTheirFailures) {
  make(0, 200, 200);
  const int a = add(TEXT("a"));
  EXPECT_EQ(a, 6);
  EXPECT_EQ(tree->getNextItem(4, 0), a) << "the first top-level item of an empty control";
  const int child = add(TEXT("child"), a, NEB_MCI_FIRST);
  EXPECT_EQ(tree->getNextItem(2, a), child) << "after = 4 into an empty parent: the only child";
  EXPECT_EQ(tree->getNextItem(3, child), a);
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_TEXT;
  info.text = TEXT("x");
  EXPECT_EQ(tree->insertItem(info, NEB_MCI_ROOT, child), 0) << "a child as a top-level sibling";
  const int b = add(TEXT("b"));
  EXPECT_EQ(tree->insertItem(info, b, child), 0) << "a sibling under another parent";
  EXPECT_EQ(tree->insertItem(info, 99, NEB_MCI_LAST), 0) << "no such parent";
  // The three are a, child and b; the refused inserts returned 0 and left nothing behind.
  EXPECT_EQ(tree->getItemCount(), 3);
  const int first = add(TEXT("first"), NEB_MCI_ROOT, NEB_MCI_FIRST);
  const int middle = add(TEXT("middle"), NEB_MCI_ROOT, a);
  EXPECT_EQ(texts(NEB_MCI_ROOT), (std::vector<std::string>{"first", "a", "middle", "b"}));
  EXPECT_EQ(tree->getNextItem(1, middle), a);
  EXPECT_EQ(tree->getNextItem(7, child), a) << "a first child's previous in pre-order is its parent";
  EXPECT_EQ(tree->getNextItem(7, first), 0);
  EXPECT_EQ(tree->getNextItem(6, a), child);
  EXPECT_EQ(tree->getNextItem(6, child), middle);
  EXPECT_EQ(tree->getNextItem(5, 0), b);
  // a move under the item's own descendant changes nothing
  EXPECT_FALSE(tree->moveItem(a, child, NEB_MCI_LAST));
  EXPECT_EQ(tree->getNextItem(3, child), a);
  // This move is allowed because child is not below b. It puts b two levels under a, which matters
  // for the deletion further down.
  EXPECT_TRUE(tree->moveItem(b, child, NEB_MCI_LAST));
  EXPECT_EQ(tree->getNextItem(3, b), child);
  EXPECT_EQ(tree->getNextItem(5, 0), middle);
  // deleting frees the subtree; handles are never reused
  EXPECT_TRUE(tree->deleteItem(a));
  EXPECT_EQ(tree->item(child), nullptr);
  EXPECT_EQ(tree->item(b), nullptr);
  // Deleting a takes child and the moved b with it, so first and middle remain.
  EXPECT_EQ(tree->getItemCount(), 2);
  EXPECT_FALSE(tree->deleteItem(a));
}

// The counter runs on through deleteItem and deleteAllItems alike, giving 6, 7 and 8, so an old
// handle cannot come to mean a new item.
TEST_F(MultiModel, HandlesAreNeverReused) {
  make(0, 200, 200);
  EXPECT_EQ(add(TEXT("a")), 6);
  tree->deleteItem(6);
  EXPECT_EQ(add(TEXT("b")), 7);
  tree->deleteAllItems();
  EXPECT_EQ(add(TEXT("c")), 8);
}

TEST_F(MultiModel, SortedSiblingsAreStableAndCaseBlind) {
  make(NEB_MCS_SORTTOP, 200, 200);
  add(TEXT("anna"));
  add(TEXT("Bob"));
  add(TEXT("ANNA"));
  EXPECT_EQ(texts(NEB_MCI_ROOT), (std::vector<std::string>{"anna", "ANNA", "Bob"}));
  // an empty text keeps the place it was put at; a later text sorts it
  NEB_MCItemInfo empty;
  // The mask has no text bit, so the item goes in with an empty text.
  empty.mask = NEB_MCIF_IMAGE;
  const int blank = tree->insertItem(empty, NEB_MCI_ROOT, NEB_MCI_LAST);
  EXPECT_EQ(texts(NEB_MCI_ROOT), (std::vector<std::string>{"anna", "ANNA", "Bob", ""}));
  NEB_MCItemInfo text;
  text.mask = NEB_MCIF_TEXT;
  text.text = TEXT("Al");
  // Setting the text moves the item: "Al" goes from the last place to the first.
  tree->setItem(blank, text);
  EXPECT_EQ(texts(NEB_MCI_ROOT), (std::vector<std::string>{"Al", "anna", "ANNA", "Bob"}));
  // a parent's bit sorts its children at once
  const int p = add(TEXT("parent"));
  add(TEXT("z"), p);
  add(TEXT("m"), p);
  add(TEXT("M"), p);
  EXPECT_EQ(texts(p), (std::vector<std::string>{"z", "m", "M"}));
  // Until this bit is set, the children stay as they were added, z, m, M. Sorting then keeps m
  // before M, because they are equal without case and m came first.
  setState(p, NEB_MCIS_SORTCHILDREN, NEB_MCIS_SORTCHILDREN);
  EXPECT_EQ(texts(p), (std::vector<std::string>{"m", "M", "z"}));
}

// Binary insertion leaves the order the two-way bubble passes give: a reference replays them.
TEST_F(MultiModel, SortedInsertionMatchesTheBubblePasses) {
  make(NEB_MCS_SORTTOP, 200, 200);
  // The fixed seed gives the same 150 steps on every run.
  std::mt19937 rng(5);
  // Three pairs differ in case alone, such as fig and FIG, so equal keys come up often and the
  // order among them is tested too.
  const char *words[] = {"pear", "Pear", "apple", "fig", "FIG", "z", "Z", "kiwi"};
  // Handle and text in the expected order. The words repeat, so the final comparison has to go by
  // handle.
  std::vector<std::pair<int, std::string>> ref;
  auto upper = [](std::string s) {
    for (char &c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto wide = [](const std::string &s) {
    CString out;
    for (char c : s) out += TCHAR(c);
    return out;
  };
  // One forward pass, and if it swapped anything, backward passes until one swaps nothing. "apple"
  // added behind fig, kiwi gives fig, apple, kiwi after the forward pass and apple, fig, kiwi
  // after the backward one. The comparisons are strict, so equal words are never swapped: one
  // added in front stays before its equals and one added at the end stays behind them.
  auto passes = [&] {
    bool swapped = false;
    for (size_t i = 0; i + 1 < ref.size(); ++i)
      if (upper(ref[i].second) > upper(ref[i + 1].second)) std::swap(ref[i], ref[i + 1]), swapped = true;
    bool again = swapped;
    for (size_t i = ref.size(); again && i-- > 1;)
      if (upper(ref[i].second) < upper(ref[i - 1].second)) std::swap(ref[i], ref[i - 1]);
    while (again) {
      again = false;
      for (size_t i = ref.size(); i-- > 1;)
        if (upper(ref[i].second) < upper(ref[i - 1].second)) std::swap(ref[i], ref[i - 1]), again = true;
    }
  };
  tree->lockUpdate(TRUE);
  for (int step = 0; step < 150; ++step) {
    const std::string w = words[rng() % 8];
    NEB_MCItemInfo info;
    info.mask = NEB_MCIF_TEXT;
    info.text = wide(w);
    // Inserts until there are four items, and after that in about two steps of three; the
    // remaining steps change the text of an existing item.
    if (ref.size() < 4 || rng() % 3) {
      const int after = rng() % 2 ? NEB_MCI_FIRST : NEB_MCI_LAST;
      const int h = tree->insertItem(info, NEB_MCI_ROOT, after);
      if (after == NEB_MCI_FIRST) ref.insert(ref.begin(), {h, w});
      else ref.push_back({h, w});
    } else {
      auto &victim = ref[rng() % ref.size()];
      // This comparison does look at case, so fig to FIG still goes through setItem while fig to
      // fig is skipped.
      if (victim.second == w) continue;
      victim.second = w;
      tree->setItem(victim.first, info);
    }
    passes();
  }
  tree->lockUpdate(FALSE);
  std::vector<int> order;
  for (int h = tree->getNextItem(4, 0); h; h = tree->getNextItem(0, h)) order.push_back(h);
  // The loop below indexes both lists by the same number, so a difference in length has to stop
  // the test here.
  ASSERT_EQ(order.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(order[i], ref[i].first) << i;
}

TEST_F(MultiModel, GetItemMasks) {
  make(0, 200, 200);
  NEB_MCItemInfo in;
  in.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_SELECTEDIMAGE | NEB_MCIF_DATA | NEB_MCIF_KEYTEXT;
  in.text = TEXT("t");
  in.image = 3;
  in.selectedImage = 4;
  in.data = 77;
  in.keyText = TEXT("key");
  const int h = tree->insertItem(in, NEB_MCI_ROOT, NEB_MCI_LAST);
  NEB_MCItemInfo out;
  out.mask = NEB_MCIF_IMAGE;
  ASSERT_TRUE(tree->getItem(h, out));
  EXPECT_EQ(out.image, 3);
  EXPECT_EQ(out.selectedImage, 4) << "mask 0x0008 gives both images";
  NEB_MCItemInfo only;
  only.mask = NEB_MCIF_SELECTEDIMAGE;
  tree->getItem(h, only);
  // Both image fields stay at -1 here, so a caller who wants the selected image has to ask with
  // the image bit.
  EXPECT_EQ(only.image, -1);
  EXPECT_EQ(only.selectedImage, -1) << "mask 0x0010 alone gives neither";
  EXPECT_EQ(tree->getItemData(h), 77u);
  EXPECT_EQ(tree->findItemText(0, TEXT("key")), h) << "found by the key text, not the shown text";
  EXPECT_EQ(tree->findItemText(0, TEXT("t")), 0);
  EXPECT_EQ(tree->findItemData(0, 77), h);
  // The search starts after the item given, so from h itself it finds nothing, while 0 searches
  // from the beginning.
  EXPECT_EQ(tree->findItemData(h, 77), 0);
  EXPECT_FALSE(tree->getItem(99, out));
  EXPECT_EQ(tree->getItemData(99), 0u);
}

// The result is 1 when the item ends up in the state asked for, even if nothing had to change. It
// is 0 when there is no visible child, when the parent refuses or when the handle is unknown.
// EXPANDING is sent before the change and EXPANDED after a real one.
TEST_F(MultiModel, ExpandResults) {
  make(0, 200, 200);
  const int p = add(TEXT("p")), c = add(TEXT("c"), p), lone = add(TEXT("lone"));
  take();
  EXPECT_EQ(tree->expand(p, 0), 1);
  EXPECT_EQ(take(), (Notes{"EXPANDING 6 1", "EXPANDED 6 1"}));
  EXPECT_EQ(tree->expand(p, 0), 1) << "already expanded";
  EXPECT_EQ(take(), (Notes{"EXPANDING 6 1"})) << "no -512";
  // Code 2 collapses the item here, as it is expanded at this point.
  EXPECT_EQ(tree->expand(p, 2), 1);
  EXPECT_FALSE(tree->item(p)->expanded);
  take();
  EXPECT_EQ(tree->expand(lone, 0), 0) << "no children";
  setState(c, NEB_MCIS_HIDDEN, NEB_MCIS_HIDDEN);
  EXPECT_EQ(tree->expand(p, 0), 0) << "every child hidden";
  setState(c, NEB_MCIS_HIDDEN, 0);
  parent().refuseExpand[p] = 1;
  EXPECT_EQ(tree->expand(p, 0), 0);
  EXPECT_FALSE(tree->item(p)->expanded);
  EXPECT_EQ(tree->expand(99, 0), 0);
}

TEST_F(MultiModel, DelaysAndSettings) {
  make(0, 200, 200);
  tree->setDelays(400, 2000);
  // The 400 asked for does not take effect, and 1000 is read back; the duration of 2000 is taken
  // as given.
  EXPECT_EQ(tree->getHoverDelay(), 1000);
  EXPECT_EQ(tree->getTipDuration(), 2000);
  CImageList a, b;
  // The call returns the list that was set before for that index: null the first time, then &a. An
  // index of -1 gives null.
  EXPECT_EQ(tree->setImageList(&a, 2), nullptr);
  EXPECT_EQ(tree->setImageList(&b, 2), &a);
  EXPECT_EQ(tree->setImageList(&a, -1), nullptr);
  // The setters return the old value, which shows the starting values here: a spacing of 5 by 5
  // and a drag threshold of 2.
  const SIZE old = tree->setItemSpacing(SIZE{3, 4});
  EXPECT_EQ(old.cx, 5);
  EXPECT_EQ(old.cy, 5);
  EXPECT_EQ(tree->setDragThreshold(6), 2);
}

TEST_F(MultiModel, ExclusiveBitWithASelectionInOneRecord) {
  make(NEB_MCS_MULTISELECT, 200, 200);
  const int a = add(TEXT("a")), b = add(TEXT("b"));
  setState(a, NEB_MCIS_SELECTED, NEB_MCIS_SELECTED);
  setState(b, NEB_MCIS_SELECTED, NEB_MCIS_SELECTED);
  EXPECT_EQ(selected(), (std::vector<int>{a, b}));
  // turning on the exclusive bit and asking for the selection in the same record keeps it
  setState(b, NEB_MCIS_EXCLUSIVE | NEB_MCIS_SELECTED, NEB_MCIS_EXCLUSIVE | NEB_MCIS_SELECTED);
  EXPECT_EQ(tree->item(b)->state & (NEB_MCIS_EXCLUSIVE | NEB_MCIS_SELECTED), NEB_MCIS_EXCLUSIVE | NEB_MCIS_SELECTED);
  // without it, an item of a multiple selection leaves the selection first
  setState(b, NEB_MCIS_EXCLUSIVE, 0);
  setState(a, NEB_MCIS_SELECTED, NEB_MCIS_SELECTED);
  setState(b, NEB_MCIS_SELECTED, NEB_MCIS_SELECTED);
  // Empties the notes, so the last check sees what the exclusive bit alone causes.
  take();
  // Only the exclusive bit is in the mask, so nothing asks for a to stay selected. It leaves the
  // selection with one note for item 6, and b remains.
  setState(a, NEB_MCIS_EXCLUSIVE, NEB_MCIS_EXCLUSIVE);
  EXPECT_EQ(selected(), (std::vector<int>{b}));
  EXPECT_EQ(take(), (Notes{"SEL 6 0 0"}));
}

} // namespace
