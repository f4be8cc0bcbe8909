// In-place editing of a list item: what commits, what cancels, and what the parent hears.
#include "ListTest.h"

using namespace listtest;
using Notes = std::vector<std::string>;

namespace {

class ListEdit : public ListTest {
protected:
  void SetUp() override {
    ListTest::SetUp();
    make(NEB_LCS_SORTTEXT, 200, 150);
    addItems({TEXT("apple"), TEXT("kiwi"), TEXT("pear")});
    // Key and basic notifications are switched off and the notes so far are dropped, so that the
    // exact comparisons below see the editing messages without clicks and keys between them.
    list->enableKeyNotify(FALSE);
    list->enableBasicNotify(FALSE);
    list->SetFocus();
    uihost::pump();
    take();
  }
  // Null while no edit is open, which the tests use as the sign of a closed editor. The editor
  // object itself must exist even then, since it is dereferenced here.
  HWND editor() { return list->getEditor()->m_hWnd; }
  // The characters go straight to the editor window. They replace the old text, as typing "banana"
  // over "kiwi" shows, so the editor must open with its text selected.
  void type(const char *text) {
    for (const char *c = text; *c; ++c) SendMessage(editor(), WM_CHAR, WPARAM(*c), 0);
    uihost::pump();
  }
  // Texts in display order, which under the sort style differs from index order.
  std::vector<std::string> shown() {
    CUIntArray a;
    list->getDisplayedItems(a);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(guitest::u8(list->getItemText(int(a[i]))));
    return out;
  }
};

TEST_F(ListEdit, ReturnWithoutChangeSendsBeginAndClosedOnly) {
  ASSERT_TRUE(list->editLabel(1, 0));
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(GetFocus(), editor());
  EXPECT_EQ(GetDlgCtrlID(editor()), 1000);
  // The mask leaves bits 8 to 15 out of the comparison.
  EXPECT_EQ(DWORD(GetWindowLong(editor(), GWL_STYLE)) & 0xFFFF00FFu, 0x50800080u);
  EXPECT_EQ(SendMessage(editor(), WM_GETDLGCODE, 0, 0) & 0x14, 0x14);
  EXPECT_FALSE(list->editLabel(2, 0)) << "one edit at a time";
  uitest::Input::key(VK_RETURN);
  // Nothing was typed, so no ENDEDIT asks the parent about a new text.
  EXPECT_EQ(take(), (Notes{"BEGINEDIT", "EDITCLOSED"}));
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(GetFocus(), list->m_hWnd) << "the focus comes back to the list";
}

TEST_F(ListEdit, ChangeThenClickCommitsAfterClosing) {
  ASSERT_TRUE(list->editLabel(1, 0));
  type("banana");
  take();
  click(2);
  const Notes notes = take();
  // The click also brings selection notes, so just the first two are compared: the editor is
  // closed before the parent is asked.
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], "EDITCLOSED");
  EXPECT_EQ(notes[1], "ENDEDIT 1 banana");
  EXPECT_EQ(guitest::u8(list->getItemText(1)), "banana");
  // a parent answering 1 keeps the old text
  parent().endEditAnswer = 1;
  ASSERT_TRUE(list->editLabel(1, 0));
  type("cherry");
  click(0);
  EXPECT_EQ(guitest::u8(list->getItemText(1)), "banana");
}

TEST_F(ListEdit, EscapeKeepsTheText) {
  ASSERT_TRUE(list->editLabel(0, 0));
  type("zebra");
  uitest::Input::key(VK_ESCAPE);
  // No ENDEDIT although the text was changed: the parent is not asked about a cancelled edit.
  EXPECT_EQ(take(), (Notes{"BEGINEDIT", "EDITCLOSED"}));
  EXPECT_EQ(guitest::u8(list->getItemText(0)), "apple");
}

TEST_F(ListEdit, AcceptedTextMovesToItsSortedPlace) {
  ASSERT_TRUE(list->editLabel(0, 0));
  type("zebra");
  uitest::Input::key(VK_RETURN);
  // Item 0 keeps its index and moves from the first place to the last.
  EXPECT_EQ(shown(), (std::vector<std::string>{"kiwi", "pear", "zebra"}));
}

TEST_F(ListEdit, LimitStopsTyping) {
  ASSERT_TRUE(list->editLabel(0, 20));
  type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(GetWindowTextLength(editor()), 20);
  list->cancelLabelEdit();
  // A limit of 0 means none. The 26 letters also show that the 20 of the edit before is not
  // carried over.
  ASSERT_TRUE(list->editLabel(0, 0));
  uihost::pump(); // the closed editor's focus notice arrives after the new one opened
  ASSERT_NE(editor(), nullptr);
  type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(GetWindowTextLength(editor()), 26) << "no limit of its own";
}

TEST_F(ListEdit, DeletingTheEditedItemClosesTheEditor) {
  ASSERT_TRUE(list->editLabel(2, 0));
  take();
  list->deleteItem(2);
  EXPECT_EQ(editor(), nullptr);
  // The typed text has no item left to go to, so closing is told without an ENDEDIT.
  EXPECT_EQ(take(), (Notes{"EDITCLOSED"}));
  EXPECT_EQ(list->getEditedItem(), -1);
}

// Hiding is the desktop's meaning of 0x40; the handheld disables instead (its own tests).
#ifndef MARVANE_HANDHELD
TEST_F(ListEdit, HiddenOrMissingItemsAreNotEdited) {
  list->setItemState(1, NEB_LCIS_HIDDEN, NEB_LCIS_HIDDEN);
  EXPECT_FALSE(list->editLabel(1, 0));
  EXPECT_FALSE(list->editLabel(7, 0));
  // Items can be added before a window exists, but an editor needs one to sit in.
  NEB_CListCtrl windowless;
  windowless.insertItemText(0, TEXT("x"), -1);
  EXPECT_FALSE(windowless.editLabel(0, 0));
  EXPECT_EQ(take(), Notes{});
}
#endif

TEST_F(ListEdit, KeyDownAnsweredByTheParentStopsReturn) {
  // The fixture turned key notices off; without them the parent would not be offered Return at
  // all.
  list->enableKeyNotify(TRUE);
  parent().keyAnswer = 1;
  ASSERT_TRUE(list->editLabel(0, 0));
  type("zebra");
  take();
  uitest::Input::key(VK_RETURN);
  EXPECT_NE(editor(), nullptr) << "the parent took the key";
  EXPECT_EQ(take(), (Notes{"KEYDOWN 13"}));
  parent().keyAnswer = 0;
  uitest::Input::key(VK_RETURN);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(guitest::u8(list->getItemText(0)), "zebra");
}

TEST_F(ListEdit, LosingTheFocusCommits) {
  ASSERT_TRUE(list->editLabel(0, 0));
  type("fig");
  take();
  // Losing the focus commits like Return, in the same order of notes, but must not pull the focus
  // back to the list.
  SetFocus(host);
  uihost::pump();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(take(), (Notes{"EDITCLOSED", "ENDEDIT 0 fig"}));
  EXPECT_EQ(GetFocus(), host) << "the focus stays where it went";
  EXPECT_EQ(guitest::u8(list->getItemText(0)), "fig");
}

TEST_F(ListEdit, EditorFollowsScrolling) {
  // Twenty more rows make the contents taller than the window, since otherwise SB_LINEDOWN would
  // have nowhere to go. "row" sorts behind the three fruits, so item 0 stays on top.
  for (int i = 0; i < 20; ++i) list->insertItemText(10 + i, TEXT("row"), -1);
  uihost::pump();
  list->ensureVisible(0);
  ASSERT_TRUE(list->editLabel(0, 0));
  RECT before;
  GetWindowRect(editor(), &before);
  list->SendMessage(WM_VSCROLL, SB_LINEDOWN);
  RECT after;
  GetWindowRect(editor(), &after);
  // Both rectangles are in screen coordinates, so their difference is the distance the editor
  // moved up: one line, which is one item height.
  EXPECT_EQ(before.top - after.top, list->getItemSize().cy);
  list->cancelLabelEdit();
}

} // namespace
