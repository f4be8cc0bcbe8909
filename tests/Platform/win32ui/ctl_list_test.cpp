// List boxes and combo boxes: sorted inserts, search, item text in both widths, selection
// by mouse and keys with their notifications, the drop-down's notification order.
#include "CtlHarness.h"
#include "res/resource.h"

#include <cstring>

using namespace ctltest;
using uitest::Clock;
using uitest::Input;

namespace {

// Checks list boxes and combo boxes through the messages a program sends them and through
// simulated clicks, keys and wheel turns. The helpers build a control, fill it, read its items
// back and turn an item index into a screen point to click. Input tests then compare the selection
// and the notification codes in order. Time is simulated, so a test moves the clock on between
// clicks that must not merge into a double click, and it clears the log before a step whose codes
// it compares.
class Lists : public CtlTest {};

// Ids of the main list box and combo box. Further controls on the same host get other numbers,
// such as 11 and 30.
enum { kList = 10, kCombo = 20 };

// Reads a list box by default, or a combo box when given CB_GETCOUNT and CB_GETLBTEXT. The text
// message carries no buffer size, so an item must stay below 64 UTF-16 units, terminator included.
std::vector<std::u16string> items(HWND list, UINT countMsg = LB_GETCOUNT, UINT textMsg = LB_GETTEXT) {
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(list, countMsg, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char16_t buf[64] = {};
    SendMessageW(list, textMsg, WPARAM(i), (LPARAM)buf);
    out.push_back(buf);
  }
  return out;
}

// A style passed here replaces LBS_NOTIFY, so a test that expects notifications has to repeat it.
HWND listBox(HWND host, DWORD style = LBS_NOTIFY) {
  return makeControl(host, TEXT("ListBox"), TEXT(""), WS_BORDER | WS_VSCROLL | style, kList, 10, 10, 150, 100);
}

TEST_F(Lists, SortedInsertsAndSearch) {
  HWND host = makeHost();
  HWND l = listBox(host, LBS_SORT | LBS_NOTIFY);
  const TCHAR *words[] = {TEXT("pear"), TEXT("Apple"), TEXT("banana"), TEXT("apple"), TEXT("Cherry")};
  std::vector<LRESULT> at;
  for (const TCHAR *w : words) at.push_back(SendMessage(l, LB_ADDSTRING, 0, (LPARAM)w));
  // "pear" goes in at 0, "Apple" before it at 0 and "banana" between them at 1. "apple" equals
  // "Apple" when case is ignored and lands behind it at 1, and "Cherry" follows "banana" at 3.
  EXPECT_EQ(at, (std::vector<LRESULT>{0, 0, 1, 1, 3}));
  EXPECT_EQ(items(l), (std::vector<std::u16string>{u"Apple", u"apple", u"banana", u"Cherry", u"pear"}));
  struct Find {
    UINT msg;
    int start;
    const TCHAR *text;
    LRESULT found;
  };
  // The search begins after the start index, and -1 begins at the top. So "app" from 0 skips
  // "Apple" and finds 1. "pea" is a prefix of "pear", which is not enough for the exact search.
  const Find finds[] = {
      {LB_FINDSTRING, -1, TEXT("APP"), 0},   {LB_FINDSTRING, 0, TEXT("app"), 1},
      {LB_FINDSTRING, 1, TEXT("app"), 0},    // wraps round
      {LB_FINDSTRING, -1, TEXT("c"), 3},     {LB_FINDSTRING, -1, TEXT("x"), LB_ERR},
      {LB_FINDSTRINGEXACT, -1, TEXT("PEAR"), 4}, {LB_FINDSTRINGEXACT, -1, TEXT("pea"), LB_ERR},
  };
  for (const Find &f : finds) EXPECT_EQ(SendMessage(l, f.msg, WPARAM(f.start), (LPARAM)f.text), f.found);
  // an unsorted list keeps the order given and inserts where asked
  HWND u = makeControl(host, TEXT("ListBox"), TEXT(""), WS_BORDER, 11, 10, 120, 150, 60);
  SendMessage(u, LB_ADDSTRING, 0, (LPARAM)TEXT("b"));
  SendMessage(u, LB_ADDSTRING, 0, (LPARAM)TEXT("a"));
  EXPECT_EQ(SendMessage(u, LB_INSERTSTRING, 1, (LPARAM)TEXT("c")), 1);
  // Index 9 is past the end of three items, so the insert fails and leaves the list as it was.
  EXPECT_EQ(SendMessage(u, LB_INSERTSTRING, 9, (LPARAM)TEXT("d")), LB_ERR);
  EXPECT_EQ(items(u), (std::vector<std::u16string>{u"b", u"c", u"a"}));
}

// Text in the width of the call: a narrow caller learns the length in bytes of UTF-8 and
// gets the whole text, terminated.
TEST_F(Lists, ItemTextInBothWidths) {
  HWND host = makeHost();
  HWND l = listBox(host);
  SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)u"Привет");
  EXPECT_EQ(SendMessageW(l, LB_GETTEXTLEN, 0, 0), 6);
  EXPECT_EQ(SendMessageA(l, LB_GETTEXTLEN, 0, 0), 12);
  // Room for 12 bytes and the terminator. Filling it with 'x' makes a missing terminator show up
  // in the string comparison.
  char narrow[13];
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(SendMessageA(l, LB_GETTEXT, 0, (LPARAM)narrow), 12);
  EXPECT_STREQ(narrow, "Привет");
  SendMessageA(l, LB_ADDSTRING, 0, (LPARAM)"ёж");
  char16_t wide[8] = {};
  EXPECT_EQ(SendMessageW(l, LB_GETTEXT, 1, (LPARAM)wide), 2);
  EXPECT_EQ(std::u16string(wide), u"ёж");
  // The list has items 0 and 1, so index 5 is an error.
  EXPECT_EQ(SendMessageA(l, LB_GETTEXT, 5, (LPARAM)narrow), LB_ERR);
  SendMessage(l, LB_SETITEMDATA, 1, 77);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 77);
  SendMessage(l, LB_SETCURSEL, 1, 0);
  // LB_DELETESTRING returns the number of items left, here 1. The selected item moves from index 1
  // to 0 and takes its data, 77, with it.
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0) << "the selection follows its item";
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 0, 0), 77);
}

// Gives the middle of a row in screen coordinates, as the injected clicks need. The row must be
// scrolled into view for a click there to hit it.
POINT itemPoint(HWND l, int i) {
  RECT r;
  SendMessage(l, LB_GETITEMRECT, WPARAM(i), (LPARAM)&r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(l, &p);
  return p;
}

// Labels are a letter and a block digit: item 2 is "c0" and item 27 is "b1". The first 26 items
// differ in their first letter, which the test of typed letters relies on.
void fill(HWND l, int n, UINT msg = LB_ADDSTRING) {
  for (int i = 0; i < n; ++i) {
    TCHAR buf[16];
    buf[0] = TEXT('a') + i % 26;
    buf[1] = TEXT('0') + i / 26;
    buf[2] = 0;
    SendMessage(l, msg, 0, (LPARAM)buf);
  }
}

TEST_F(Lists, MouseAndKeysSelectAndNotify) {
  HWND host = makeHost();
  HWND l = listBox(host);
  fill(l, 20);
  SendMessage(l, LB_SETCURSEL, 1, 0);
  EXPECT_TRUE(codesFrom(kList).empty()) << "a selection the program makes is not reported";
  POINT p = itemPoint(l, 3);
  Input::click(p.x, p.y);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(GetFocus(), l);
  // The second click on the same row adds LBN_DBLCLK but no second LBN_SELCHANGE, since the
  // selection stays at 3.
  Input::click(p.x, p.y); // within the double-click time
  EXPECT_EQ(codesFrom(kList), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}));
  notes().clear();
  struct Step {
    BYTE vk;
    LRESULT sel;
  };
  // The walk starts at 3. The second Up, at item 0, cannot move and so must not be reported, while
  // the other six keys do move. The -1 for VK_NEXT is a placeholder, as the page size depends on
  // the row height.
  const Step steps[] = {{VK_DOWN, 4}, {VK_UP, 3}, {VK_END, 19}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, -1}, {VK_HOME, 0}};
  int changes = 0;
  LRESULT last = 3;
  for (const Step &s : steps) {
    press(s.vk);
    if (s.vk == VK_NEXT) {
      EXPECT_GT(SendMessage(l, LB_GETCURSEL, 0, 0), 1) << "a page down moves by the rows shown";
      // Remember where the page down landed, so that the Home after it counts as a move.
      last = SendMessage(l, LB_GETCURSEL, 0, 0);
      ++changes;
      continue;
    }
    if (s.sel != last) ++changes;
    last = s.sel;
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), s.sel);
  }
  EXPECT_EQ(int(codesFrom(kList).size()), changes) << "one LBN_SELCHANGE per move, none at the ends";
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  press(VK_END);
  EXPECT_GT(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0) << "the selection scrolled into view";
  // The search starts from item 19, the last one, and wraps round to "c0" at 2.
  press('C');
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2) << "a typed letter finds the next item";
}

TEST_F(Lists, ExtendedSelection) {
  HWND host = makeHost();
  HWND l = listBox(host, LBS_NOTIFY | LBS_EXTENDEDSEL);
  fill(l, 6);
  // LB_GETSELITEMS writes the indexes into the buffer and returns how many there are. Eight places
  // are enough for the six items.
  auto selected = [&] {
    int buf[8];
    LRESULT n = SendMessage(l, LB_GETSELITEMS, 8, (LPARAM)buf);
    return std::vector<int>(buf, buf + n);
  };
  POINT p1 = itemPoint(l, 1), p3 = itemPoint(l, 3), p5 = itemPoint(l, 5);
  Input::click(p1.x, p1.y);
  Clock::advance(1000);
  // The plain click made item 1 the anchor, so Shift+click on 3 selects 1 to 3.
  keybd_event(VK_SHIFT, 0, 0, 0);
  Input::click(p3.x, p3.y);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  Clock::advance(1000);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  keybd_event(VK_CONTROL, 0, 0, 0);
  // With Ctrl down a click toggles one item: 5 is added, then 1 is taken out, and 2 and 3 stay.
  Input::click(p5.x, p5.y);
  Clock::advance(1000);
  Input::click(p1.x, p1.y);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(selected(), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 0, 0), LB_ERR) << "LB_SETCURSEL is for single selection";
}

// The height of 120 is that of the dropped-down control. When closed, the window is as high as its
// field.
HWND combo(HWND host, DWORD style) {
  HWND c = makeControl(host, TEXT("ComboBox"), TEXT(""), WS_VSCROLL | WS_TABSTOP | style, kCombo, 10, 10, 120, 120);
  return c;
}

// Works out the middle of row i in a list that opens right under the field with a one-pixel
// border. With the field ending at 32 and rows 16 high, row 2 gives 32 + 1 + 32 + 8 = 73. The list
// must be open below the field and not scrolled.
POINT comboItemPoint(HWND c, int i) {
  RECT r;
  GetWindowRect(c, &r);
  int ih = int(SendMessage(c, CB_GETITEMHEIGHT, 0, 0));
  return POINT{(r.left + r.right) / 2, r.bottom + 1 + i * ih + ih / 2};
}

// A layout that gives a drop-down combo its dropped-down height, as dialogs and windows do:
// the field keeps its height and the list takes the rest.
TEST_F(Lists, AComboMovedTallerKeepsItsFieldAndDropsTheRest) {
  HWND host = makeHost();
  HWND c = combo(host, CBS_DROPDOWN);
  RECT r;
  GetWindowRect(c, &r);
  const int field = r.bottom - r.top;
  // The width is taken as given, but the height of 300 goes to the dropped rectangle, field
  // included, and the window itself stays as high as before.
  MoveWindow(c, 10, 10, 150, 300, TRUE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, field);
  EXPECT_EQ(r.right - r.left, 150);
  RECT dropped{};
  SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
  EXPECT_EQ(dropped.bottom - dropped.top, 300);
  SetWindowPos(c, nullptr, 0, 0, 150, 5, SWP_NOMOVE | SWP_NOZORDER); // shorter than the field: the list stays
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, field);
  SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
  EXPECT_EQ(dropped.bottom - dropped.top, 300);
}

TEST_F(Lists, DropDownPickOrder) {
  HWND host = makeHost();
  HWND c = combo(host, CBS_DROPDOWNLIST);
  for (const TCHAR *s : {TEXT("red"), TEXT("green"), TEXT("blue")}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_LT(r.bottom - r.top, 40) << "the closed combo is one field high";
  POINT field = centre(c);
  Input::click(field.x, field.y);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(codesFrom(kCombo), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
  notes().clear();
  POINT p = comboItemPoint(c, 2);
  Clock::advance(1000);
  // Move onto the row before clicking, as a real pointer would.
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  Input::click(p.x, p.y);
  // The selection changes before the pick is confirmed, and the list closes last.
  EXPECT_EQ(codesFrom(kCombo), (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(textOf(c), u"blue");
  // The open list holds the mouse, and closing it must let go.
  EXPECT_EQ(GetCapture(), nullptr);
  // a click outside the open list cancels
  Clock::advance(1000);
  Input::click(field.x, field.y);
  // Drops the codes of reopening the list, so that just the cancelling click is compared.
  notes().clear();
  Clock::advance(1000);
  Input::click(200, 190);
  EXPECT_EQ(codesFrom(kCombo), (std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(Lists, DropDownKeys) {
  HWND host = makeHost();
  HWND c = combo(host, CBS_DROPDOWNLIST);
  for (const TCHAR *s : {TEXT("one"), TEXT("two"), TEXT("three")}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
  SetFocus(c);
  notes().clear();
  struct Step {
    BYTE modifier, vk;
    std::vector<int> codes;
    LRESULT sel;
  };
  // Each step goes on from the one before, and nothing is selected at first, so the first Down
  // picks item 0. Alt+Down opens the list with item 1 chosen. Down moves to 2, and Escape reports
  // one more change because it goes back to 1. 'T' then searches from after "two" and finds
  // "three" at 2.
  const Step steps[] = {
      {0, VK_DOWN, {CBN_SELCHANGE}, 0},
      {0, VK_F4, {CBN_DROPDOWN}, 0},
      {0, VK_DOWN, {CBN_SELCHANGE}, 1},
      {0, VK_RETURN, {CBN_SELENDOK, CBN_CLOSEUP}, 1},
      {VK_MENU, VK_DOWN, {CBN_DROPDOWN}, 1},
      {0, VK_DOWN, {CBN_SELCHANGE}, 2},
      {0, VK_ESCAPE, {CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}, 1}, // back to what it was
      {0, 'T', {CBN_SELCHANGE}, 2},                                      // the next item with a 't'
  };
  for (const Step &s : steps) {
    notes().clear();
    // The step stores the modifier first, but press() takes the key first.
    press(s.vk, s.modifier);
    EXPECT_EQ(codesFrom(kCombo), s.codes) << "key " << int(s.vk);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), s.sel) << "key " << int(s.vk);
  }
}

TEST_F(Lists, EditableComboReportsEditChange) {
  HWND host = makeHost();
  HWND c = combo(host, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT);
  for (const TCHAR *s : {TEXT("zeta"), TEXT("alpha"), TEXT("Mu")}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
  EXPECT_EQ(items(c, CB_GETCOUNT, CB_GETLBTEXT), (std::vector<std::u16string>{u"alpha", u"Mu", u"zeta"}));
  // Focus given to the combo passes on to its edit child, which is why GetFocus() below returns
  // another window.
  SetFocus(c);
  HWND edit = GetFocus();
  ASSERT_NE(edit, c) << "the edit child takes the focus";
  EXPECT_EQ(GetParent(edit), c);
  notes().clear();
  press('Q');
  EXPECT_EQ(codesFrom(kCombo), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(textOf(c), u"q");
  notes().clear();
  // Nothing has been picked yet, so Down takes the first item, "alpha", in place of the typed "q".
  press(VK_DOWN);
  EXPECT_EQ(codesFrom(kCombo), (std::vector<int>{CBN_SELCHANGE})) << "a picked item's text is no edit change";
  EXPECT_EQ(textOf(c), u"alpha");
  EXPECT_EQ(SendMessage(c, CB_SELECTSTRING, WPARAM(-1), (LPARAM)TEXT("z")), 2);
  EXPECT_EQ(textOf(c), u"zeta");
  // The limit applies to typing in the edit child: of "abcd" the fourth letter is refused.
  SendMessage(c, CB_LIMITTEXT, 3, 0);
  SetWindowText(c, TEXT(""));
  typeChars(u"abcd");
  EXPECT_EQ(textOf(c), u"abc");
}

// Returns TRUE for WM_INITDIALOG, which accepts the default focus, and FALSE for other messages,
// which leaves them to the dialog manager.
INT_PTR quietDialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// A dialog from the module's resources fills its combo box from the initial data.
TEST_F(Lists, ComboFilledFromDialogInitialData) {
  // The dialog procedure adds no items, so the strings found below come from the resource.
  HWND dlg = CreateDialogParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_KEYS), nullptr, quietDialog, 0);
  ASSERT_TRUE(dlg);
  HWND c = GetDlgItem(dlg, IDC_KEYLEN);
  EXPECT_EQ(items(c, CB_GETCOUNT, CB_GETLBTEXT), (std::vector<std::u16string>{u"40-bit", u"104-bit"}));
}

} // namespace

// The wheel goes to the window under the pointer, focused or not, three lines a notch; a point
// over none of the program's windows leaves it to the focus window.
TEST_F(Lists, TheWheelScrollsTheListUnderThePointer) {
  HWND host = makeHost(300, 200);
  HWND l = listBox(host);
  // Forty rows are far more than the list shows, so the steps below can scroll down to row 9
  // without reaching the end.
  fill(l, 40);
  HWND edit = makeControl(host, TEXT("Edit"), TEXT("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12"),
                          WS_BORDER | ES_MULTILINE, 30, 10, 120, 150, 40);
  auto over = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(host, &p);
    return p;
  };
  SetFocus(l);
  const POINT onList = over(15, 50), onEdit = over(60, 140);
  struct Step {
    int delta;
    LRESULT top;
  };
  // The top row goes 0, 3, 9, 6 and then stops at 0, although ten notches up ask for thirty rows.
  // The last delta, -20, is less than one notch and moves nothing.
  const Step steps[] = {{-WHEEL_DELTA, 3}, {-2 * WHEEL_DELTA, 9}, {WHEEL_DELTA, 6}, {10 * WHEEL_DELTA, 0}, {-20, 0}};
  for (const Step &s : steps) {
    win32ui::injectWheel(s.delta, onList);
    uihost::pump();
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), s.top) << s.delta;
  }
  // the edit under the pointer scrolls; the list keeps the focus and its place
  win32ui::injectWheel(-WHEEL_DELTA, onEdit);
  uihost::pump();
  EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  win32ui::injectWheel(WHEEL_DELTA, onEdit);
  uihost::pump();
  EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(GetFocus(), l);
  // over no window of the program: the focus window
  win32ui::injectWheel(-WHEEL_DELTA, POINT{-100, -100});
  uihost::pump();
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 3);
  // a closed drop-down list steps its selection; an open one scrolls its list
  HWND combo = makeControl(host, TEXT("ComboBox"), TEXT(""), CBS_DROPDOWNLIST | WS_VSCROLL, kCombo, 170, 10, 100, 120);
  // Equal strings are fine here because just indexes are checked.
  for (int i = 0; i < 30; ++i) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Item")));
  SendMessage(combo, CB_SETCURSEL, 5, 0);
  SetFocus(combo);
  RECT box{};
  GetWindowRect(combo, &box);
  const POINT at{(box.left + box.right) / 2, box.top + 5};
  // Makes sure that the point lies on the combo itself, otherwise the wheel would go to another
  // window.
  ASSERT_EQ(WindowFromPoint(at), combo);
  // On a closed combo one notch is one item, not three: 5 becomes 6, and two notches up then give
  // 4.
  win32ui::injectWheel(-WHEEL_DELTA, at);
  uihost::pump();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 6);
  win32ui::injectWheel(2 * WHEEL_DELTA, at);
  uihost::pump();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  uihost::pump();
  // Opening the list may already have scrolled it, so the check below is relative to this row. The
  // wheel moves the view by three and leaves the selection at 4.
  LRESULT top = SendMessage(combo, CB_GETTOPINDEX, 0, 0);
  win32ui::injectWheel(-WHEEL_DELTA, at);
  uihost::pump();
  EXPECT_EQ(SendMessage(combo, CB_GETTOPINDEX, 0, 0), top + 3);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}
