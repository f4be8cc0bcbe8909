// The tree's notifications in the order the parent receives them, through the real input path
// and the test clock.
#include "MultiTest.h"

using namespace multitest;
using Notes = std::vector<std::string>;

namespace {

// Clicks, keys, mouse moves and clock steps are fed to a small expanded tree, and the strings
// noted for the parent are compared with the expected ones, in order. A test calls forest first,
// then acts, then reads the notes through take or only. Reading empties the list, so a check
// covers what happened since the last read. Selection, focus, capture and cursor are checked
// beside the notes, because some steps change them without a note being looked at.
class MultiInput : public MultiTest {
protected:
  // Two parents with two children each, both expanded: 6 p1, 7 a, 8 b, 9 p2, 10 c, 11 d.
  void forest(DWORD style) {
    make(style, 240, 200);
    p1 = add(TEXT("p1"));
    a = add(TEXT("a"), p1);
    b = add(TEXT("b"), p1);
    p2 = add(TEXT("p2"));
    c = add(TEXT("c"), p2);
    d = add(TEXT("d"), p2);
    // Expanding has to wait until the children exist, since an item without children refuses to
    // expand.
    tree->expand(p1, 0);
    tree->expand(p2, 0);
    tree->SetFocus();
    uihost::pump();
    // Drops the notes of the setup, so a test starts with an empty list.
    take();
  }
  // Keeps the notes that begin with the prefix and throws the others away, because take empties
  // the whole list. A second call for the same step therefore finds nothing, and a test that needs
  // two kinds of note must use take itself.
  Notes only(const std::string &prefix) {
    Notes out;
    for (const std::string &n : take())
      if (n.rfind(prefix, 0) == 0) out.push_back(n);
    return out;
  }
  int p1 = 0, a = 0, b = 0, p2 = 0, c = 0, d = 0;
};

// The parent is asked about item 8 and says no, so the question is the last selection note. Item 7
// stays selected while the focus goes to 8, which means focus and selection can be on different
// items.
TEST_F(MultiInput, RefusedSelectionSendsNoChange) {
  forest(0);
  click(a);
  take();
  parent().refuseSelect[b] = 1;
  click(b);
  EXPECT_EQ(only("SEL"), (Notes{"SELCHANGING 8"}));
  EXPECT_EQ(selected(), (std::vector<int>{a}));
  EXPECT_EQ(tree->getFocusItem(), b) << "the focus moves all the same";
}

TEST_F(MultiInput, CtrlClickDeselectsAtReleaseAndADragCancelsIt) {
  forest(NEB_MCS_MULTISELECT);
  click(a);
  clickWith(VK_CONTROL, b);
  EXPECT_EQ(selected(), (std::vector<int>{a, b}));
  take();
  // Ctrl is held across both press and release pairs below, so both of them count as Ctrl+clicks
  // on a selected item.
  keybd_event(VK_CONTROL, 0, 0, 0);
  guitest::mouse(WM_LBUTTONDOWN, textPoint(a));
  EXPECT_EQ(selected(), (std::vector<int>{a, b})) << "nothing at the press";
  guitest::mouse(WM_LBUTTONUP, textPoint(a));
  EXPECT_EQ(selected(), (std::vector<int>{b}));
  guitest::mouse(WM_LBUTTONDOWN, textPoint(b));
  const POINT p = textPoint(b);
  // Three pixels is more than the drag threshold of 2 that the tree starts with, so the press
  // turns into a drag and the release no longer deselects b.
  guitest::mouse(WM_MOUSEMOVE, POINT{p.x + 3, p.y});
  guitest::mouse(WM_LBUTTONUP, POINT{p.x + 3, p.y});
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(selected(), (std::vector<int>{b})) << "the drag cancelled the deselection";
  EXPECT_EQ(only("BEGINDRAG"), (Notes{"BEGINDRAG 8"}));
}

// A multiple selection holds siblings. Ctrl+click on c, whose parent is p2, replaces a from p1,
// while d, also under p2, is added to c.
TEST_F(MultiInput, SeveralOnlyUnderOneParent) {
  forest(NEB_MCS_MULTISELECT);
  click(a);
  clickWith(VK_CONTROL, c);
  EXPECT_EQ(selected(), (std::vector<int>{c})) << "another parent: only the second stays";
  clickWith(VK_CONTROL, d);
  EXPECT_EQ(selected(), (std::vector<int>{c, d}));
  take();
  // Ctrl+click on empty space keeps the selection and still reports it
  keybd_event(VK_CONTROL, 0, 0, 0);
  guitest::mouse(WM_LBUTTONDOWN, guitest::screenPoint(tree->m_hWnd, 200, 170));
  guitest::mouse(WM_LBUTTONUP, guitest::screenPoint(tree->m_hWnd, 200, 170));
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(selected(), (std::vector<int>{c, d}));
  EXPECT_EQ(only("CLICKNOITEM"), (Notes{"CLICKNOITEM"}));
  // The same click on empty space without Ctrl clears the selection.
  guitest::mouse(WM_LBUTTONDOWN, guitest::screenPoint(tree->m_hWnd, 200, 170));
  guitest::mouse(WM_LBUTTONUP, guitest::screenPoint(tree->m_hWnd, 200, 170));
  EXPECT_EQ(selected(), std::vector<int>{});
}

TEST_F(MultiInput, RightExpandsThenMovesToTheChild) {
  forest(0);
  // Code 1 collapses p2, so that the first Right has something to expand.
  tree->expand(p2, 1);
  click(p2);
  take();
  uitest::Input::key(VK_RIGHT);
  EXPECT_TRUE(tree->item(p2)->expanded);
  EXPECT_EQ(tree->getFocusItem(), p2);
  EXPECT_EQ(only("EXPAND"), (Notes{"EXPANDING 9 1", "EXPANDED 9 1"}));
  uitest::Input::key(VK_RIGHT);
  EXPECT_EQ(tree->getFocusItem(), c);
  EXPECT_EQ(selected(), (std::vector<int>{c}));
  uitest::Input::key(VK_LEFT);
  EXPECT_EQ(tree->getFocusItem(), p2) << "Left goes to the parent";
  uitest::Input::key(VK_LEFT);
  EXPECT_FALSE(tree->item(p2)->expanded) << "then collapses it";
  // With p2 collapsed and p1 still expanded, the row above p2 is b, the last child of p1.
  uitest::Input::key(VK_UP);
  EXPECT_EQ(tree->getFocusItem(), b);
}

TEST_F(MultiInput, UnchangedCommitSendsClosedOnly) {
  forest(0);
  ASSERT_TRUE(tree->editLabel(a, 0));
  EXPECT_EQ(GetFocus(), tree->getEditor()->m_hWnd);
  EXPECT_EQ(only("BEGINEDIT"), (Notes{"BEGINEDIT"}));
  uitest::Input::key(VK_RETURN);
  // The prefix E covers both EDITCLOSED and ENDEDIT, so this also proves that no ENDEDIT was sent.
  EXPECT_EQ(only("E"), (Notes{"EDITCLOSED"})) << "an unchanged text: closed, no end of edit";
  EXPECT_EQ(GetFocus(), tree->m_hWnd);
  ASSERT_TRUE(tree->editLabel(a, 0));
  tree->getEditor()->SetWindowText(TEXT("alpha"));
  // Drops the notes from reopening the editor, so the next check sees the commit alone.
  take();
  uitest::Input::key(VK_RETURN);
  EXPECT_EQ(only("E"), (Notes{"EDITCLOSED", "ENDEDIT 7"}));
  EXPECT_EQ(guitest::u8(tree->item(a)->text), "alpha");
}

// The tip for a appears at 1000 on the clock: nothing after 999, then one step more shows it. The
// last number in a note is 1 for shown and 0 for hidden. The tip for b needs no wait, and its own
// time runs from the switch, so it closes after 2999 + 1 = 3000.
TEST_F(MultiInput, HoverTipsOnTheTestClock) {
  forest(0);
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(a));
  uihost::pump();
  uitest::Clock::advance(999);
  uihost::pump();
  EXPECT_EQ(only("HOVER"), Notes{});
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ(only("HOVER"), (Notes{"HOVER 7 1"}));
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(b));
  uihost::pump();
  EXPECT_EQ(only("HOVER"), (Notes{"HOVER 7 0", "HOVER 8 1"})) << "moving on switches at once";
  uitest::Clock::advance(2999);
  uihost::pump();
  EXPECT_EQ(only("HOVER"), Notes{});
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ(only("HOVER"), (Notes{"HOVER 8 0"}));
  // Once the tip has closed, the tree no longer holds the mouse.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MultiInput, LeavingALinkReleasesTheCapture) {
  forest(0);
  setState(c, NEB_MCIS_LINK, NEB_MCIS_LINK);
  // Hover notes are switched off, so the capture checked below comes from the link and not from a
  // tip.
  tree->setNotifyFlags(0x7F & ~NEB_MCNF_HOVER);
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(c));
  uihost::pump();
  EXPECT_TRUE(tree->item(c)->hovered);
  EXPECT_EQ(GetCapture(), tree->m_hWnd);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
  win32ui::injectMouse(WM_MOUSEMOVE, textPoint(a));
  uihost::pump();
  EXPECT_FALSE(tree->item(c)->hovered);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
  take();
  // Press and release on the link give one LINKCLICK for item 10 in place of a selection.
  guitest::mouse(WM_LBUTTONDOWN, textPoint(c));
  guitest::mouse(WM_LBUTTONUP, textPoint(c));
  EXPECT_EQ(only("LINK"), (Notes{"LINKCLICK 10"}));
  EXPECT_EQ(selected(), std::vector<int>{}) << "a link click selects nothing";
}

// Each switch lets its codes through and nothing else.
TEST_F(MultiInput, EachSwitch) {
  struct Case {
    UINT flag;
    const char *code;
  } cases[] = {{NEB_MCNF_PLAIN, "CLICK"},          {NEB_MCNF_KEYS, "KEYDOWN"},  {NEB_MCNF_SELECTION, "SEL"},
               {NEB_MCNF_EXPANSION, "EXPANDING"},  {NEB_MCNF_FOCUS, "FOCUS"},   {NEB_MCNF_MOUSEUP, "MOUSEUP"}};
  forest(0);
  for (const Case &k : cases) {
    // Runs with the switch off first and then on, so a code that is sent regardless of its flag
    // fails the first round.
    for (UINT on : {0u, k.flag}) {
      tree->setNotifyFlags(on);
      take();
      // The item alternates, b when off and a when on, so the click lands on a different item each
      // time and there is a selection and focus change to report.
      click(on ? a : b);
      uitest::Input::key(VK_SPACE);
      tree->expand(p2, 2);
      EXPECT_EQ(only(k.code).empty(), on == 0) << k.code << " with the switch " << (on ? "on" : "off");
    }
  }
}

#ifdef MARVANE_HANDHELD
// The menu request comes while the button is still down, once the press has lasted 500 on the
// clock. The action key then works in two halves: on a selected item the press only marks it and
// the release deselects it.
TEST_F(MultiInput, HandheldHoldAndActionKey) {
  forest(0);
  guitest::mouse(WM_LBUTTONDOWN, textPoint(a));
  take();
  uitest::Clock::advance(500);
  uihost::pump();
  EXPECT_EQ(only("CONTEXTMENU"), (Notes{"CONTEXTMENU"}));
  guitest::mouse(WM_LBUTTONUP, textPoint(a));
  // the action key: a selected item is deselected on release, an unselected one selected
  tree->SendMessage(WM_KEYDOWN, 0x86, 0);
  EXPECT_EQ(selected(), (std::vector<int>{a})) << "marked, not yet deselected";
  tree->SendMessage(WM_KEYUP, 0x86, 0);
  EXPECT_EQ(selected(), std::vector<int>{});
  tree->SendMessage(WM_KEYDOWN, 0x86, 0);
  // An unselected item is selected at the press already, and the release that follows must not
  // take it away again.
  EXPECT_EQ(selected(), (std::vector<int>{a}));
  tree->SendMessage(WM_KEYUP, 0x86, 0);
  EXPECT_EQ(selected(), (std::vector<int>{a}));
}
#else
// A right click on an unselected item selects it before the menu is asked for.
TEST_F(MultiInput, RightClickAsksForTheMenu) {
  forest(0);
  guitest::mouse(WM_RBUTTONDOWN, textPoint(d));
  guitest::mouse(WM_RBUTTONUP, textPoint(d));
  EXPECT_EQ(selected(), (std::vector<int>{d}));
  const Notes n = take();
  ASSERT_GE(n.size(), 2u);
  // Counted from the end, because selection and focus notes may come before these two.
  EXPECT_EQ(n[n.size() - 2], "CONTEXTMENU");
  EXPECT_EQ(n.back(), "RCLICK");
}
#endif

} // namespace
