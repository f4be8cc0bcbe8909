// The list control's notifications in the order the parent receives them, driven through the
// real input path and the test clock.
#include "ListTest.h"

using namespace listtest;
using Notes = std::vector<std::string>;

namespace {

class ListInput : public ListTest {
protected:
  // Builds a list of five items with the focus and drops the notes of getting there. Tests that
  // need a second style destroy the window first and call it again.
  NEB_CListCtrl &five(DWORD style) {
    make(style, 200, 150);
    addItems({TEXT("zero"), TEXT("one"), TEXT("two"), TEXT("three"), TEXT("four")});
    list->SetFocus();
    uihost::pump();
    take();
    return *list;
  }
  // Notes about the selection only.
  Notes selectionNotes() {
    Notes out;
    for (const std::string &n : take())
      if (n.rfind("SEL", 0) == 0) out.push_back(n);
    return out;
  }
};

TEST_F(ListInput, SingleClickDeselectsWithMoreToFollow) {
  five(0);
  click(0);
  EXPECT_EQ(take(), (Notes{"SELCHANGING 0", "SEL 0 1 0", "CLICK"}));
  click(1);
  // The numbers after SEL are the item, its new state and whether more changes follow. Item 0 goes
  // off with a 1, as item 1 is still to come, and item 1 closes the change with a 0. The query for
  // item 1 precedes both.
  EXPECT_EQ(take(), (Notes{"SELCHANGING 1", "SEL 0 0 1", "SEL 1 1 0", "CLICK"}));
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  EXPECT_EQ(list->getFocusItem(), 1);
}

TEST_F(ListInput, CtrlClickActsAtRelease) {
  five(NEB_LCS_MULTISELECT);
  // Otherwise holding Ctrl would put key notes among the ones compared.
  list->enableKeyNotify(FALSE);
  click(0);
  take();
  keybd_event(VK_CONTROL, 0, 0, 0);
  press(WM_LBUTTONDOWN, textPoint(2));
  EXPECT_EQ(take(), Notes{}) << "nothing before the release";
  EXPECT_EQ(selected(), (std::vector<int>{0}));
  press(WM_LBUTTONUP, textPoint(2));
  EXPECT_EQ(take(), (Notes{"SELCHANGING 2", "SEL 2 1 0", "CLICK"}));
  press(WM_LBUTTONDOWN, textPoint(0));
  EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
  press(WM_LBUTTONUP, textPoint(0));
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  // Deselecting sends no SELCHANGING, since that query is about selecting an item. The focus still
  // moves to the item that was switched off.
  EXPECT_EQ(take(), (Notes{"SEL 0 0 0", "CLICK"}));
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  EXPECT_EQ(list->getFocusItem(), 0);
}

TEST_F(ListInput, MultipleSelectionKeptUntilRelease) {
  five(NEB_LCS_MULTISELECT);
  for (int i : {0, 1, 2}) list->setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  take();
  press(WM_LBUTTONDOWN, textPoint(1));
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2})) << "kept for a drag";
  press(WM_LBUTTONUP, textPoint(1));
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  // Item 1 was selected all along, so it gets neither a query nor a SEL; the notes are the two
  // items that drop out.
  EXPECT_EQ(take(), (Notes{"SEL 0 0 0", "SEL 2 0 0", "CLICK"}));
}

TEST_F(ListInput, ShiftClickSelectsARange) {
  five(NEB_LCS_MULTISELECT);
  click(2);
  take();
  clickWith(VK_SHIFT, 4);
  EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4}));
  // The anchor is item 2. Items outside the range are reported as deselected even if they were not
  // selected, here 0 and 1; item 2 is already on and stays silent; 3 and 4 are each asked about
  // and then selected, and only the last note has no more to follow.
  EXPECT_EQ(selectionNotes(), (Notes{"SEL 0 0 1", "SEL 1 0 1", "SELCHANGING 3", "SEL 3 1 1", "SELCHANGING 4",
                                     "SEL 4 1 0"}));
  clickWith(VK_SHIFT, 0);
  // The anchor is still 2 and did not move to 4, so the range is now 0 to 2, and 3 and 4 drop out.
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2})) << "from the anchor the other way";
}

TEST_F(ListInput, RefusedSelectionChangesNothing) {
  five(0);
  click(0);
  take();
  parent().refuseSelect[1] = 1;
  click(1);
  EXPECT_EQ(take(), (Notes{"SELCHANGING 1", "CLICK"}));
  EXPECT_EQ(selected(), (std::vector<int>{0})) << "the query comes before the others are deselected";
  // a Shift range keeps what it changed before the refused item
  list->DestroyWindow();
  five(NEB_LCS_MULTISELECT);
  parent().refuseSelect = {{3, 1}};
  click(0);
  clickWith(VK_SHIFT, 4);
  // A refusal skips item 3 without ending the range: item 4 behind it is still selected.
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(ListInput, ExclusiveItems) {
  five(NEB_LCS_MULTISELECT);
  list->setItemState(1, NEB_LCIS_EXCLUSIVE, NEB_LCIS_EXCLUSIVE);
  click(0);
  clickWith(VK_CONTROL, 1);
  EXPECT_EQ(selected(), (std::vector<int>{0})) << "no exclusive item in a multiple selection";
  click(1);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  take();
  clickWith(VK_CONTROL, 3);
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  // Ctrl would normally add item 3, but the exclusive item 1 cannot stay beside it and is
  // deselected first, with more to follow.
  EXPECT_EQ(selectionNotes(), (Notes{"SELCHANGING 3", "SEL 1 0 1", "SEL 3 1 0"}));
}

TEST_F(ListInput, NoSelectStyleMovesOnlyTheFocus) {
  five(NEB_LCS_NOSELECT);
  click(2);
  // The parent is still asked, but no SEL follows because nothing gets selected.
  EXPECT_EQ(take(), (Notes{"SELCHANGING 2", "CLICK"}));
  EXPECT_EQ(selected(), std::vector<int>{});
  EXPECT_EQ(list->getFocusItem(), 2);
}

TEST_F(ListInput, DragStartsAtTwoPixels) {
  five(0);
  const POINT p = textPoint(1);
  press(WM_LBUTTONDOWN, p);
  take();
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 1, p.y});
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  // Distances count from the press and not from the last move: two steps of one pixel add up to a
  // drag.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 2, p.y});
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"BEGINDRAG 1"}));
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 6, p.y});
  uihost::pump();
  EXPECT_EQ(take(), Notes{}) << "one drag per press";
  press(WM_LBUTTONUP, POINT{p.x + 6, p.y});
}

TEST_F(ListInput, SpaceAndTheToggleStyle) {
  five(NEB_LCS_MULTISELECT);
  click(1);
  take();
  uitest::Input::key(VK_SPACE);
  EXPECT_EQ(selected(), (std::vector<int>{1})) << "the only selected item stays";
  list->DestroyWindow();
  five(NEB_LCS_MULTISELECT | NEB_LCS_TOGGLESELECT);
  click(1);
  click(3);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3})) << "a click toggles and leaves the others";
  // The last click left the focus on item 3, so Space switches that one off.
  uitest::Input::key(VK_SPACE);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  click(1);
  // Under the toggle style even the last selected item can be switched off, which Space refused to
  // do in the plain style above.
  EXPECT_EQ(selected(), std::vector<int>{});
}

TEST_F(ListInput, KeysAreOfferedToTheParentFirst) {
  five(0);
  click(0);
  take();
  uitest::Input::key(VK_DOWN);
  // 40 is VK_DOWN. The parent hears of the key before the list acts on it, so its answer can still
  // stop the move.
  EXPECT_EQ(take(), (Notes{"KEYDOWN 40", "SELCHANGING 1", "SEL 0 0 1", "SEL 1 1 0", "KEYUP 40"}));
  parent().keyAnswer = 1;
  uitest::Input::key(VK_DOWN);
  // Answering 1 stops the list's own action, so the focus stays on item 1, but the release is
  // still told.
  EXPECT_EQ(take(), (Notes{"KEYDOWN 40", "KEYUP 40"}));
  EXPECT_EQ(list->getFocusItem(), 1);
  parent().keyAnswer = 0;
  uitest::Input::key(VK_RETURN);
  EXPECT_EQ(take(), (Notes{"KEYDOWN 13", "RETURN", "KEYUP 13"}));
}

TEST_F(ListInput, ClickOnNoItem) {
  five(NEB_LCS_MULTISELECT);
  click(1);
  take();
  press(WM_LBUTTONDOWN, guitest::screenPoint(list->m_hWnd, 190, 140));
  press(WM_LBUTTONUP, guitest::screenPoint(list->m_hWnd, 190, 140));
  // Item 1 is deselected first, and the ordinary CLICK follows the special note.
  EXPECT_EQ(take(), (Notes{"SEL 1 0 0", "CLICKNOITEM", "CLICK"}));
  list->DestroyWindow();
  five(NEB_LCS_MULTISELECT | NEB_LCS_KEEPSEL);
  click(1);
  press(WM_LBUTTONDOWN, guitest::screenPoint(list->m_hWnd, 190, 140));
  press(WM_LBUTTONUP, guitest::screenPoint(list->m_hWnd, 190, 140));
  EXPECT_EQ(selected(), (std::vector<int>{1}));
}

TEST_F(ListInput, HoverShowsAfterTheDelayAndHidesAfterTheDuration) {
  five(0);
  list->setHoverTracking(TRUE);
  const POINT p = textPoint(2);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  uihost::pump();
  // Stepping to 999 and then by 1 pins the default delay to exactly 1000 ms; 2999 and 1 below do
  // the same for the duration of 3000.
  uitest::Clock::advance(999);
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"HOVER 2 1"}));
  // The capture lets the list notice the mouse leaving its window while a hover is shown, so it
  // must be given back when the hover ends.
  EXPECT_EQ(GetCapture(), list->m_hWnd);
  uitest::Clock::advance(2999);
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"HOVER 2 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
  // not again over the same item until the mouse has left it
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 1, p.y});
  uihost::pump();
  // Well past the delay, and still nothing, because the hover over this item has already run out
  // once.
  uitest::Clock::advance(1500);
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(3));
  uihost::pump();
  // With no hover on show, item 3 has to wait the full delay again.
  uitest::Clock::advance(1000);
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"HOVER 3 1"}));
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(1));
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"HOVER 3 0", "HOVER 1 1"})) << "a shown hover moves without delay";
  list->setHoverTracking(FALSE);
  // Switching tracking off ends a shown hover at once, with its note to the parent.
  EXPECT_EQ(take(), (Notes{"HOVER 1 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
}

#ifndef MARVANE_HANDHELD
TEST_F(ListInput, RightClickAsksForTheContextMenu) {
  five(NEB_LCS_MULTISELECT);
  const POINT p = textPoint(3);
  press(WM_RBUTTONDOWN, p);
  press(WM_RBUTTONUP, p);
  // The press selects the item before the menu is asked for, so a menu can act on the selection.
  // CONTEXTMENU comes before RCLICK.
  EXPECT_EQ(take(), (Notes{"SELCHANGING 3", "SEL 3 1 0", "CONTEXTMENU", "RCLICK"}));
  EXPECT_EQ(list->getFocusItem(), 3);
  press(WM_RBUTTONDOWN, guitest::screenPoint(list->m_hWnd, 190, 140));
  press(WM_RBUTTONUP, guitest::screenPoint(list->m_hWnd, 190, 140));
  EXPECT_EQ(take(), (Notes{"CLICKNOITEM", "CONTEXTMENU", "RCLICK"}));
  // A right click on empty space keeps the selection, where a left click without the keep style
  // clears it.
  EXPECT_EQ(selected(), (std::vector<int>{3}));
}
#else
TEST_F(ListInput, HoldAsksForTheContextMenu) {
  five(0);
  const POINT p = textPoint(2);
  press(WM_LBUTTONDOWN, p);
  take();
  // The hold time is 500 ms: nothing at 499, the menu one step later.
  uitest::Clock::advance(499);
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ(take(), (Notes{"CONTEXTMENU"}));
  press(WM_LBUTTONUP, p);
  EXPECT_EQ(take(), (Notes{"CLICK"})) << "the press was used up";
  // a lifted stylus stops the timer
  press(WM_LBUTTONDOWN, p);
  press(WM_LBUTTONUP, p);
  take();
  uitest::Clock::advance(600);
  uihost::pump();
  EXPECT_EQ(take(), Notes{});
  // A nonzero answer tells the system that the background needs no erasing.
  EXPECT_EQ(list->SendMessage(WM_ERASEBKGND, 0, 0), 1);
}
#endif

} // namespace
