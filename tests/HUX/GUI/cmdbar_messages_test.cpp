// The command bar's messages for its users, its text rules and its registration.
#include "CmdBarTest.h"

#include <cstring>

using namespace cmdbartest;

namespace {

// Has no set-up of its own, since the tests need different kinds of bar and make them themselves.
class CmdBarMessages : public CmdBarTest {};

// The table grows as soon as the count reaches the capacity, not when it would exceed it: four
// buttons leave it at 5, and the fifth makes it 10.
TEST_F(CmdBarMessages, InsertGrowsByFiveAndPlacesByIndex) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  C32ControlContext *c = ctx(bar);
  ASSERT_TRUE(c);
  EXPECT_EQ(addButton(bar, "a", 1), 0);
  EXPECT_EQ(c->capacity, 5);
  for (int i = 2; i <= 4; ++i) addButton(bar, "x", i);
  EXPECT_EQ(c->capacity, 5);
  addButton(bar, "e", 5); // the fifth reaches the capacity
  EXPECT_EQ(c->capacity, 10);
  C32BUTTONINFO bi{};
  bi.mask = C32BIF_COMMAND;
  // With five buttons present, -1 appends at 5, 100 is past the end and so lands at 6, and 0 goes
  // to the front.
  struct Case {
    int index, expected;
  } cases[] = {{-1, 5}, {100, 6}, {0, 0}};
  for (const Case &k : cases) {
    // The command records where the button was put, so that a later shift shows: 106 went in at 6
    // and is found at 7 after the insertion at the front.
    bi.command = 100 + k.expected;
    EXPECT_EQ(SendMessageA(bar, C32M_INSERTBUTTON, WPARAM(k.index), LPARAM(&bi)), k.expected) << k.index;
  }
  EXPECT_EQ(c->items[0].command, 100);
  EXPECT_EQ(c->items[7].command, 106); // moved up by the prepended one
  EXPECT_EQ(SendMessageA(bar, C32M_GETBUTTONCOUNT, 0, 0), 8);
  EXPECT_EQ(SendMessageA(bar, C32M_FINDBUTTON, 0, 12345), -1);
}

TEST_F(CmdBarMessages, EnableCheckAndRadio) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  C32ControlContext *c = ctx(bar);
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, 7, 0), 1); // empty table
  for (int id : {10, 11, 12, 20}) addButton(bar, "b", id);
  // The ids 0 and -1 are refused with 0, although the table now has buttons.
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, 0, 0), 0);
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, WPARAM(-1), 0), 0);
  EXPECT_EQ(SendMessageA(bar, C32M_CHECKBUTTON, 0, 1), 0);
  // Of the values 2, 0 and 1 tried here, only 0 sets MF_DISABLED.
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, 11, 2), 1);
  EXPECT_EQ(c->items[1].flags & MF_DISABLED, 0u);
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, 11, 0), 1);
  EXPECT_NE(c->items[1].flags & MF_DISABLED, 0u);
  EXPECT_EQ(SendMessageA(bar, C32M_ENABLEBUTTON, 11, 1), 1);
  EXPECT_EQ(c->items[1].flags & MF_DISABLED, 0u);
  // lParam holds the first id of the group in its low word and the last in its high word, here 10
  // to 12.
  EXPECT_EQ(SendMessageA(bar, C32M_CHECKRADIOBUTTON, 11, MAKELPARAM(10, 12)), 1);
  // One digit per button in bar order, so the four places stand for the ids 10, 11, 12 and 20.
  auto checked = [&] {
    std::string s;
    for (int i = 0; i < c->count; ++i) s += (c->items[i].flags & MF_CHECKED) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(checked(), "0100");
  // Button 20 lies outside the group and is checked first, so that the next call can be seen to
  // leave it alone.
  SendMessageA(bar, C32M_CHECKBUTTON, 20, 1);
  EXPECT_EQ(SendMessageA(bar, C32M_CHECKRADIOBUTTON, 15, MAKELPARAM(10, 12)), 1);
  EXPECT_EQ(checked(), "0001"); // outside the range: the range unchecked, others kept
}

// Menu bars and popups take their items from a menu, so the button messages must fail there: with
// -1 where the answer is an index, otherwise with 0.
TEST_F(CmdBarMessages, ButtonBarMessagesFailInOtherKinds) {
  HWND owner = makeOwner();
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "&File");
  HWND menuBar = makeBar(owner, true, menu, 0, 0, 300, 20);
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 5, "Item");
  // Created directly, with the menu as the creation parameter, so that a popup exists without a
  // menu loop.
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleA(nullptr), pop);
  C32BUTTONINFO bi{};
  bi.mask = C32BIF_COMMAND;
  bi.command = 3;
  for (HWND h : {menuBar, popup}) {
    C32ControlContext *c = ctx(h);
    const int count = c->count;
    EXPECT_EQ(SendMessageA(h, C32M_GETIMAGELIST, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_SETIMAGELIST, 1, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_GETBUTTONCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_DELETEALLBUTTONS, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_INSERTBUTTON, 0, LPARAM(&bi)), -1);
    EXPECT_EQ(SendMessageA(h, C32M_GETBUTTON, 0, LPARAM(&bi)), 0);
    EXPECT_EQ(SendMessageA(h, C32M_SETBUTTON, 0, LPARAM(&bi)), 0);
    EXPECT_EQ(SendMessageA(h, C32M_DELETEBUTTON, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_FINDBUTTON, 0, 0), -1);
    EXPECT_EQ(SendMessageA(h, C32M_ENABLEBUTTON, 1, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_CHECKBUTTON, 1, 0), 0);
    EXPECT_EQ(SendMessageA(h, C32M_CHECKRADIOBUTTON, 1, 0), 0);
    // The return values alone would not show a side effect, so the count and the image list are
    // checked as well.
    EXPECT_EQ(c->count, count);
    EXPECT_EQ(c->imageList, nullptr);
  }
  EXPECT_EQ(HMENU(SendMessageA(menuBar, C32M_GETMENU, 0, 0)), menu);
  EXPECT_EQ(SendMessageA(menuBar, C32M_ISBAR, 0, 0), 1);
  EXPECT_EQ(SendMessageA(popup, C32M_ISBAR, 0, 0), 0);
  // Each window is destroyed before the menu it was built from.
  DestroyWindow(popup);
  DestroyMenu(pop);
  DestroyWindow(menuBar);
  DestroyMenu(menu);
}

TEST_F(CmdBarMessages, GetButtonTerminatesWithinTheBufferOnAWholeCharacter) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  addButton(bar, "abc\xc3\xa9", 1, C32BIF_TEXT2 | C32BIF_TOOLTIP); // "abcé": five bytes
  // The size counts the terminator. Size 5 leaves room for four bytes, which would split the last
  // character, so the text stops at "abc"; size 6 holds all five bytes and the zero.
  struct Case {
    int size;
    const char *expected;
  } cases[] = {{1, ""}, {5, "abc"}, {6, "abc\xc3\xa9"}, {12, "abc\xc3\xa9"}};
  for (const Case &k : cases) {
    char buf[16];
    // Filled with a visible byte, so that both an unwritten place within the size and a write past
    // it can be told from a zero.
    memset(buf, 'x', sizeof buf);
    C32BUTTONINFO bi{};
    bi.mask = C32BIF_TEXT;
    bi.text = buf;
    bi.textSize = k.size;
    EXPECT_EQ(SendMessageA(bar, C32M_GETBUTTON, 0, LPARAM(&bi)), 1);
    EXPECT_STREQ(buf, k.expected) << k.size;
    // The rest of the buffer up to the given size must be zero too, not just the one byte after
    // the text.
    for (int i = int(strlen(k.expected)); i < k.size; ++i) EXPECT_EQ(buf[i], 0) << k.size << " at " << i;
    EXPECT_EQ(buf[k.size], 'x') << "wrote past " << k.size;
  }
  C32BUTTONINFO bi{};
  bi.mask = C32BIF_TEXT;
  // The bar has one button, so 1 is the first index past the end; -1 is refused in the same way.
  EXPECT_EQ(SendMessageA(bar, C32M_GETBUTTON, 1, LPARAM(&bi)), 0);
  EXPECT_EQ(SendMessageA(bar, C32M_GETBUTTON, WPARAM(-1), LPARAM(&bi)), 0);
}

TEST_F(CmdBarMessages, SetButtonAppliesTheMaskAndReadsBack) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  addButton(bar, "a", 1);
  char bold[] = "B&&o&ld";
  C32BUTTONINFO in{};
  // The separator bit is in the mask while its field stays 0, so "not a separator" is applied as a
  // value of its own and reads back as 0.
  in.mask = C32BIF_TEXT2 | C32BIF_ENABLED | C32BIF_INERT | C32BIF_CHECKED | C32BIF_SEPARATOR | C32BIF_SPRING | C32BIF_DATA;
  in.text2 = bold;
  in.enabled = 0;
  in.inert = 1;
  in.checked = 1;
  in.spring = 1;
  in.data = 77;
  EXPECT_EQ(SendMessageA(bar, C32M_SETBUTTON, 0, LPARAM(&in)), 1);
  char buf[16];
  C32BUTTONINFO out{};
  // The mask asks for the three texts as well, so each gets a buffer and a size, though only the
  // second is compared.
  out.mask = 0xFFF;
  char t1[8], t3[8];
  out.text = t1;
  out.textSize = 8;
  out.text2 = buf;
  out.text2Size = 16;
  out.tooltip = t3;
  out.tooltipSize = 8;
  EXPECT_EQ(SendMessageA(bar, C32M_GETBUTTON, 0, LPARAM(&out)), 1);
  EXPECT_STREQ(buf, "B&old"); // markers removed, a doubled one kept single
  EXPECT_EQ(out.enabled, 0);
  EXPECT_EQ(out.inert, 1);
  EXPECT_EQ(out.checked, 1);
  EXPECT_EQ(out.separator, 0);
  EXPECT_EQ(out.spring, 1);
  EXPECT_EQ(out.data, 77);
  // The command and the image were not in the mask of the set call, so they must still have the
  // values the button was added with.
  EXPECT_EQ(out.command, 1);
  EXPECT_EQ(out.image, -1);
  // With a wParam of 0 the search compares the button's data, here 77.
  EXPECT_EQ(SendMessageA(bar, C32M_FINDBUTTON, 0, 77), 0);
}

TEST_F(CmdBarMessages, DeleteShiftsTheIndexesThatNameItemsButKeepsPlaces) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  for (int id = 1; id <= 4; ++id) addButton(bar, "bb", id, 0, -1, "tip");
  C32ControlContext *c = ctx(bar);
  // A copy, because the table entry itself moves when a button before it is deleted.
  const RECT third = c->items[3].rcItem;
  // The state is written straight into the context, which spares the test the pointer input and
  // the tooltip's delay. Deleting index 1 must then turn hot item 3 into 2 and tooltip item 2 into
  // 1.
  c->hotItem = 3;
  c->hotState = C32HS_PRESSED;
  c->tooltipItem = 2;
  EXPECT_EQ(SendMessageA(bar, C32M_DELETEBUTTON, 1, 0), 1);
  EXPECT_EQ(c->hotItem, 2);
  EXPECT_EQ(c->hotState, C32HS_PRESSED);
  EXPECT_EQ(c->tooltipItem, 1);
  // The button that was at 3 is now at 2 but keeps its old rectangle, so a gap stays where the
  // deleted one was.
  EXPECT_TRUE(EqualRect(&c->items[2].rcItem, &third)); // not laid out again
  EXPECT_EQ(SendMessageA(bar, C32M_DELETEBUTTON, 2, 0), 1); // the hot one
  EXPECT_EQ(c->hotItem, -1);
  EXPECT_EQ(c->hotState, C32HS_NONE);
  EXPECT_EQ(SendMessageA(bar, C32M_DELETEBUTTON, 1, 0), 1); // the tooltip's one
  EXPECT_EQ(c->tooltipItem, -1);
  EXPECT_EQ(SendMessageA(bar, C32M_DELETEBUTTON, 5, 0), 0);
  EXPECT_EQ(c->count, 1);
  EXPECT_EQ(SendMessageA(bar, C32M_DELETEALLBUTTONS, 0, 0), 1);
  EXPECT_EQ(c->count, 0);
  // Deleting all buttons gives up the table as well, so the capacity goes back to 0.
  EXPECT_EQ(c->capacity, 0);
}

// The text is split at its first tab: what comes before is the label and the rest is the shortcut,
// even when it contains another tab.
TEST_F(CmdBarMessages, ItemsFollowTheMenuStrings) {
  HWND owner = makeOwner();
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 9, "x");
  AppendMenuA(menu, MF_STRING, 1, "&Open\tCtrl+O");
  AppendMenuA(menu, MF_STRING, 2, "Two\tA\tB");
  AppendMenuA(menu, MF_POPUP, UINT_PTR(sub), "&More\tCtrl+M");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 3, "&&a");
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleA(nullptr), menu);
  C32ControlContext *c = ctx(popup);
  ASSERT_EQ(c->count, 5);
  EXPECT_STREQ(c->items[0].text, "&Open");
  EXPECT_STREQ(c->items[0].text3, "Ctrl+O");
  EXPECT_STREQ(c->items[1].text, "Two");
  EXPECT_STREQ(c->items[1].text3, "A\tB");
  EXPECT_STREQ(c->items[2].text, "&More");
  EXPECT_STREQ(c->items[2].text3, ""); // a submenu's shortcut is dropped
  EXPECT_EQ(c->items[2].submenu, sub);
  EXPECT_EQ(c->items[2].flags & MF_SEPARATOR, 0u);
  EXPECT_NE(c->items[3].flags & MF_SEPARATOR, 0u);
  EXPECT_NE(c->items[4].flags & MF_GRAYED, 0u);
  // The image index is the position in the menu, with the separator counted.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c->items[i].image, i);
  EXPECT_EQ(ownerLog(), (std::vector<std::string>{"INITMENUPOPUP [&Open]"}));
  DestroyWindow(popup);
  EXPECT_EQ(ownerLog().back(), "UNINITMENUPOPUP [&Open]");
  // a menu text longer than 511 bytes is cut on a whole character
  HMENU longMenu = CreatePopupMenu();
  // The two-byte character takes the bytes 511 and 512, so a plain cut at 511 would keep half of
  // it. The whole character has to go, which leaves the 510 letters.
  std::string longText(510, 'a');
  longText += "\xc3\xa9";
  longText.append(40, 'b');
  AppendMenuA(longMenu, MF_STRING, 1, longText.c_str());
  HWND longPopup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                   GetModuleHandleA(nullptr), longMenu);
  EXPECT_EQ(std::string(ctx(longPopup)->items[0].text), std::string(510, 'a'));
  DestroyWindow(longPopup);
  DestroyMenu(longMenu);
  DestroyMenu(menu);
}

// The mnemonic is the upper-case ASCII letter or digit after the first single marker. A doubled
// marker is skipped, so "a&&b&c" gives C, while a hyphen, an accented letter or the end of the
// text gives 0.
TEST(CmdBarText, Mnemonics) {
  struct Case {
    const char *text;
    int expected;
  } cases[] = {{"&&a", 0},  {"&1", '1'},  {"&-", 0},       {"&a", 'A'},   {"&Open", 'O'}, {"a&&b&c", 'C'},
               {"none", 0}, {"x&", 0},    {"&\xc3\xa9", 0}, {"\xc3\xa9&z", 'Z'}};
  for (const Case &k : cases) EXPECT_EQ(C32GetMnemonic(k.text), k.expected) << k.text;
  struct Strip {
    const char *in, *out;
  } strips[] = {{"&File", "File"}, {"a&&b", "a&b"}, {"&&&x", "&x"}, {"end&", "end"}};
  for (const Strip &s : strips) {
    char buf[16];
    // Copied first because the markers are removed in place. In "&&&x" the first two become one
    // and the third is dropped, which leaves "&x".
    strcpy(buf, s.in);
    C32StripAmpersands(buf);
    EXPECT_STREQ(buf, s.out) << s.in;
  }
}

TEST_F(CmdBarMessages, RegistrationCountsAndOnlyTheLastTearsDown) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc;
  // The fixture holds a registration already, so this makes two, and the next call goes back to
  // one with both classes still there.
  ASSERT_TRUE(RegisterNEBCmdBarClass(inst)); // a second registration only counts
  EXPECT_TRUE(UnregisterNEBCmdBarClass(inst));
  EXPECT_TRUE(GetClassInfoA(inst, NEBCMDBAR32_CLASS, &wc));
  EXPECT_TRUE(GetClassInfoA(inst, NEBTOOLTIP32_CLASS, &wc));
  // a bar alive makes the last unregistration fail; nothing is torn down then
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  SetNEBCmdBarCommandIcon(42, icon);
  // Windows does not unregister a class while a window of it exists. The tooltip class and the
  // icon table must then be left as they were, or the living bar would lose them.
  EXPECT_FALSE(UnregisterNEBCmdBarClass(inst));
  EXPECT_TRUE(GetClassInfoA(inst, NEBTOOLTIP32_CLASS, &wc));
  EXPECT_EQ(C32LookupCommandIcon(42, false), icon);
  EXPECT_NE(C32LookupCommandIcon(42, true), nullptr);
  EXPECT_EQ(C32FirstBarOfOwner(owner), bar);
  // Destroying the owner takes its child bar with it, so the class has no window left and the next
  // call can succeed.
  DestroyWindow(owner);
  EXPECT_TRUE(UnregisterNEBCmdBarClass(inst));
  EXPECT_FALSE(GetClassInfoA(inst, NEBCMDBAR32_CLASS, &wc));
  EXPECT_FALSE(GetClassInfoA(inst, NEBTOOLTIP32_CLASS, &wc));
  EXPECT_EQ(C32LookupCommandIcon(42, false), nullptr);
  ASSERT_TRUE(RegisterNEBCmdBarClass(inst)); // for the fixture's own tear-down
  // The icon table was emptied by the tear-down, and registering again must not bring the old
  // entry back.
  EXPECT_EQ(C32LookupCommandIcon(42, false), nullptr);
}

// An id has at most one icon: setting it again replaces the icon, and null removes it. Removing 5
// must leave 12 in place, and null for an id that was not there adds nothing.
TEST_F(CmdBarMessages, CommandIconTable) {
  HICON a = LoadIconA(nullptr, IDI_APPLICATION), b = LoadIconA(nullptr, IDI_WARNING);
  SetNEBCmdBarCommandIcon(-1, a);
  EXPECT_EQ(C32LookupCommandIcon(-1, false), nullptr);
  for (int id = 1; id <= 12; ++id) SetNEBCmdBarCommandIcon(id, a); // grows past ten
  SetNEBCmdBarCommandIcon(5, b);
  EXPECT_EQ(C32LookupCommandIcon(5, false), b);
  SetNEBCmdBarCommandIcon(5, nullptr);
  EXPECT_EQ(C32LookupCommandIcon(5, false), nullptr);
  EXPECT_EQ(C32LookupCommandIcon(12, false), a);
  SetNEBCmdBarCommandIcon(99, nullptr);
  EXPECT_EQ(C32LookupCommandIcon(99, false), nullptr);
}

} // namespace
