// The report list view: the LVN_ITEMCHANGED sequences of clicks with Ctrl and Shift,
// column clicks, sorting by callback, keyboard paging, search, text out, and a golden.
#include "UiTest.h"
#include "commctrl.h"

#include <cstring>
#include <string>
#include <vector>

using uitest::Clock;
using uitest::Input;

namespace {

// One recorded LVN_ITEMCHANGED: the row and its state bits before and after. Equality takes in all
// three fields, so comparing two vectors of these checks the order and content of a whole
// sequence, not just where it ends.
struct Change {
  int item;
  UINT oldState, newState;
  bool operator==(const Change &o) const { return item == o.item && oldState == o.oldState && newState == o.newState; }
};
std::ostream &operator<<(std::ostream &os, const Change &c) {
  return os << "{" << c.item << ", " << c.oldState << "->" << c.newState << "}";
}

std::vector<Change> g_changes;
// Unlike g_changes, this keeps codes of any kind, so a test can ask which notification came last.
std::vector<UINT> g_codes; // every notification code, in order
int g_columnClicked = -1;

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    g_codes.push_back(hdr->code);
    // Every notification begins with an NMHDR, but the NMLISTVIEW fields behind it exist only for
    // some codes. They are read only after the code has been checked below.
    auto *nm = reinterpret_cast<NMLISTVIEW *>(lp);
    if (hdr->code == LVN_ITEMCHANGED) g_changes.push_back(Change{nm->iItem, nm->uOldState, nm->uNewState});
    if (hdr->code == LVN_COLUMNCLICK) g_columnClicked = nm->iSubItem;
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

class ListViews : public uitest::UiTest {
protected:
  void SetUp() override {
    InitCommonControls();
    // The window class outlives a single test, and registering the same name twice fails, so the
    // static runs this once per process. The host window is made anew for each test.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("MarvaneLvHost");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    host = CreateWindowEx(0, TEXT("MarvaneLvHost"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 230, 200, nullptr, nullptr,
                          nullptr, nullptr);
    SetActiveWindow(host);
  }
  void reset() {
    g_changes.clear();
    g_codes.clear();
    g_columnClicked = -1;
  }

  // Builds a report list whose two 90 px columns give the click tests known positions. Each row's
  // item data starts equal to the index it was added with, which the sort and search tests rely
  // on. The list always takes the same rectangle of the host.
  HWND makeList(DWORD style = 0, int rows = 5) {
    HWND l = CreateWindowEx(0, WC_LISTVIEW, TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | style, 5, 5,
                            200, 150, host, (HMENU)7, nullptr, nullptr);
    SendMessage(l, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
    SendMessage(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const TCHAR *heads[] = {TEXT("Name"), TEXT("Size")};
    for (int c = 0; c < 2; ++c) {
      LVCOLUMN col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<TCHAR *>(heads[c]);
      col.cx = 90;
      SendMessage(l, LVM_INSERTCOLUMN, c, (LPARAM)&col);
    }
    for (int i = 0; i < rows; ++i) add(l, i, i);
    uihost::pump();
    // Building the list sends notifications too; dropping them here lets a test see only what its
    // own actions cause.
    reset();
    return l;
  }

  // Row i gets a letter, a digit and a size: 0 gives "item A0" and "0 KB", 27 gives "item B1" and
  // "9 KB". The text is ASCII and is copied unit by unit, terminator included, so it fits either
  // width of TCHAR.
  static void add(HWND l, int i, LPARAM param) {
    TCHAR name[32], size[32];
    std::u16string n = u"item " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'0' + i / 26 % 10));
    std::u16string s = std::u16string(1, char16_t(u'0' + (7 * i) % 10)) + u" KB";
    for (size_t k = 0; k <= n.size(); ++k) name[k] = TCHAR(k < n.size() ? n[k] : 0);
    for (size_t k = 0; k <= s.size(); ++k) size[k] = TCHAR(k < s.size() ? s[k] : 0);
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = name;
    it.lParam = param;
    // A sorted list may place the row elsewhere than i, so the subitem text goes to the index the
    // insert returned.
    int at = int(SendMessage(l, LVM_INSERTITEM, 0, (LPARAM)&it));
    LVITEM sub{};
    sub.iSubItem = 1;
    sub.pszText = size;
    SendMessage(l, LVM_SETITEMTEXT, at, (LPARAM)&sub);
  }

  POINT rowPoint(HWND l, int i) {
    // The left field carries the LVIR_ code in and is overwritten with the real edge on return, so
    // it has to be set before each query.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(l, LVM_GETITEMRECT, i, (LPARAM)&r);
    POINT p{r.left + 30, (r.top + r.bottom) / 2};
    ClientToScreen(l, &p);
    return p;
  }
  void clickRow(HWND l, int i, BYTE modifier = 0) {
    Clock::advance(1000); // never a double click
    if (modifier) keybd_event(modifier, 0, 0, 0);
    POINT p = rowPoint(l, i);
    Input::click(p.x, p.y);
    if (modifier) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }
  std::vector<int> selected(HWND l) {
    std::vector<int> out;
    // The search starts after the given row, so -1 begins at row 0 and each hit seeds the next
    // call. The result is in ascending order, and -1 ends the loop.
    for (int i = -1; (i = int(SendMessage(l, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;) out.push_back(i);
    return out;
  }

  HWND host = nullptr;
};

const UINT S = LVIS_SELECTED, F = LVIS_FOCUSED;

TEST_F(ListViews, ClickCtrlAndShiftGiveTheChangeSequence) {
  HWND l = makeList();
  struct Step {
    int row;
    BYTE modifier;
    std::vector<Change> changes;
    std::vector<int> selection;
  };
  // The steps build on each other's selection, focus and anchor, so they can't be reordered. In
  // the second, row 1 loses its selection, row 3 gains it, and only then does the focus leave row
  // 1 and reach row 3.
  const Step steps[] = {
      {1, 0, {{1, 0, S}, {1, S, S | F}}, {1}},
      {3, 0, {{1, S | F, F}, {3, 0, S}, {1, F, 0}, {3, S, S | F}}, {3}},
      {0, VK_CONTROL, {{0, 0, S}, {3, S | F, S}, {0, S, S | F}}, {0, 3}},
      {3, VK_CONTROL, {{3, S, 0}, {0, S | F, S}, {3, 0, F}}, {0}},
      // Ctrl+click moved the anchor to row 3: Shift selects 3 back to 2
      {2, VK_SHIFT, {{0, S, 0}, {2, 0, S}, {3, F, S | F}, {3, S | F, S}, {2, S, S | F}}, {2, 3}},
  };
  for (const Step &s : steps) {
    reset();
    clickRow(l, s.row, s.modifier);
    EXPECT_EQ(g_changes, s.changes) << "row " << s.row << " modifier " << int(s.modifier);
    EXPECT_EQ(selected(l), s.selection) << "row " << s.row;
  }
  EXPECT_EQ(SendMessage(l, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(l, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), 2);
  // a click is reported after the selection changed
  reset();
  clickRow(l, 4);
  ASSERT_FALSE(g_codes.empty());
  EXPECT_EQ(g_codes.back(), UINT(NM_CLICK));
  // single selection ignores Ctrl
  DestroyWindow(l);
  // The old list was destroyed first because this one covers the same spot and has to receive the
  // clicks.
  HWND one = makeList(LVS_SINGLESEL);
  clickRow(one, 0);
  clickRow(one, 2, VK_CONTROL);
  EXPECT_EQ(selected(one), std::vector<int>{2});
}

TEST_F(ListViews, ColumnClickAndSortCallback) {
  HWND l = makeList();
  // The list sits at 5,5 in a host at the screen's origin; 120 px into it falls between 90 and
  // 180, the second column.
  POINT head{5 + 2 + 120, 5 + 2 + 5}; // over the second column's header
  Input::click(head.x, head.y);
  EXPECT_EQ(g_columnClicked, 1);
  ASSERT_FALSE(g_codes.empty());
  EXPECT_EQ(g_codes.back(), UINT(LVN_COLUMNCLICK));
  EXPECT_TRUE(g_changes.empty()) << "a header click selects nothing";
  // sort by item data, descending: the callback decides the order; equal keys keep theirs
  static std::vector<std::pair<LPARAM, LPARAM>> calls;
  calls.clear();
  // It must capture nothing to convert to a plain function pointer, which is why the call log is
  // static.
  auto byParamDown = [](LPARAM a, LPARAM b, LPARAM sortParam) -> int {
    calls.push_back({a, b});
    EXPECT_EQ(sortParam, 99);
    // Halving makes ties: data 0 to 4 give keys 0, 0, 1, 1, 2. Descending with ties kept in place,
    // that is 4, then 2 and 3, then 0 and 1.
    return a / 2 == b / 2 ? 0 : (a / 2 > b / 2 ? -1 : 1);
  };
  ASSERT_TRUE(SendMessage(l, LVM_SORTITEMS, 99, (LPARAM)(PFNLVCOMPARE)byParamDown));
  std::vector<LPARAM> order;
  for (int i = 0; i < 5; ++i) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessage(l, LVM_GETITEM, 0, (LPARAM)&it);
    order.push_back(it.lParam);
  }
  EXPECT_EQ(order, (std::vector<LPARAM>{4, 2, 3, 0, 1}));
  EXPECT_FALSE(calls.empty());
  // a sorted style places inserts by text
  HWND sorted = makeList(LVS_SORTASCENDING, 0);
  // Added as "item D0", "item B0", "item C0", they should end up B, C, D. Index 5 of the text is
  // that letter.
  for (int i : {3, 1, 2}) add(sorted, i, i);
  TCHAR buf[32];
  LVITEM t{};
  t.pszText = buf;
  t.cchTextMax = 32;
  SendMessage(sorted, LVM_GETITEMTEXT, 0, (LPARAM)&t);
  EXPECT_EQ(buf[5], TEXT('B'));
  SendMessage(sorted, LVM_GETITEMTEXT, 2, (LPARAM)&t);
  EXPECT_EQ(buf[5], TEXT('D'));
}

// The wheel scrolls three rows a notch and stops at either end.
TEST_F(ListViews, TheWheelScrollsTheRows) {
  HWND l = makeList(0, 40);
  int page = int(SendMessage(l, LVM_GETCOUNTPERPAGE, 0, 0));
  SetFocus(l);
  struct Step {
    int delta, top;
  };
  // Positions accumulate: 3 rows down, 6 more to 9, 3 back to 6. Forty notches would be 120 rows,
  // so the top stops at 40 - page, where the last row is at the bottom.
  const Step steps[] = {{-WHEEL_DELTA, 3}, {-2 * WHEEL_DELTA, 9}, {WHEEL_DELTA, 6}, {-40 * WHEEL_DELTA, 40 - page},
                        {40 * WHEEL_DELTA, 0}};
  for (const Step &s : steps) {
    win32ui::injectWheel(s.delta, POINT{20, 20});
    uihost::pump();
    EXPECT_EQ(SendMessage(l, LVM_GETTOPINDEX, 0, 0), s.top) << s.delta;
  }
}

TEST_F(ListViews, KeyboardPaging) {
  HWND l = makeList(0, 40);
  int page = int(SendMessage(l, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 3);
  SetFocus(l);
  clickRow(l, 0);
  struct Step {
    BYTE modifier, vk;
    int focus;
    int top;
  };
  // With a page of 8 rows the focus goes 1, 7, 14, 39, 32, 0. The second Page Down makes the old
  // focus row 7 the top one; Page Up from the end only reaches the top visible row, so nothing
  // scrolls.
  const Step steps[] = {
      {0, VK_DOWN, 1, 0},
      {0, VK_NEXT, page - 1, 0},        // to the page's last row first
      {0, VK_NEXT, 2 * page - 2, page - 1}, // then a page further, scrolled
      {0, VK_END, 39, 40 - page},
      {0, VK_PRIOR, 40 - page, 40 - page},
      {0, VK_HOME, 0, 0},
  };
  for (const Step &s : steps) {
    keybd_event(s.vk, 0, 0, 0);
    keybd_event(s.vk, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
    EXPECT_EQ(SendMessage(l, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), s.focus) << "key " << int(s.vk);
    EXPECT_EQ(SendMessage(l, LVM_GETTOPINDEX, 0, 0), s.top) << "key " << int(s.vk);
    EXPECT_EQ(selected(l), std::vector<int>{s.focus}) << "key " << int(s.vk);
  }
  // Shift extends from the anchor; Ctrl moves only the focus
  keybd_event(VK_SHIFT, 0, 0, 0);
  // Home left both focus and anchor on row 0, so two Downs under Shift select 0 to 2.
  keybd_event(VK_DOWN, 0, 0, 0);
  keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_DOWN, 0, 0, 0);
  keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(selected(l), (std::vector<int>{0, 1, 2}));
  keybd_event(VK_CONTROL, 0, 0, 0);
  keybd_event(VK_DOWN, 0, 0, 0);
  keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(SendMessage(l, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), 3);
  EXPECT_EQ(selected(l), (std::vector<int>{0, 1, 2}));
}

TEST_F(ListViews, SearchHitTestAndTextCutToTheBuffer) {
  HWND l = makeList();
  LVFINDINFO fi{};
  fi.flags = LVFI_STRING;
  fi.psz = TEXT("ITEM C0");
  // Without LVFI_PARTIAL the whole text has to match, though not its case. Starting from -1
  // includes row 0; any other start is itself skipped, as the next searches show.
  EXPECT_EQ(SendMessage(l, LVM_FINDITEM, -1, (LPARAM)&fi), 2);
  fi.flags = LVFI_PARTIAL | LVFI_WRAP;
  fi.psz = TEXT("item");
  EXPECT_EQ(SendMessage(l, LVM_FINDITEM, 3, (LPARAM)&fi), 4);
  EXPECT_EQ(SendMessage(l, LVM_FINDITEM, 4, (LPARAM)&fi), 0) << "wraps round";
  fi.flags = LVFI_PARAM;
  fi.lParam = 3;
  EXPECT_EQ(SendMessage(l, LVM_FINDITEM, -1, (LPARAM)&fi), 3);
  LVHITTESTINFO ht{};
  POINT p = rowPoint(l, 2);
  ScreenToClient(l, &p);
  ht.pt = p;
  EXPECT_EQ(SendMessage(l, LVM_HITTEST, 0, (LPARAM)&ht), 2);
  EXPECT_TRUE(ht.flags & LVHT_ONITEM);
  // Inside the list but below its fifth and last row.
  ht.pt = POINT{10, 140};
  EXPECT_EQ(SendMessage(l, LVM_HITTEST, 0, (LPARAM)&ht), -1);
  // item text in both widths, cut to the buffer and terminated
  LVITEMW w{};
  w.iItem = 0;
  w.pszText = const_cast<LPWSTR>(u"Привет");
  w.mask = LVIF_TEXT;
  SendMessageW(l, LVM_SETITEMW, 0, (LPARAM)&w);
  char narrow[6];
  // Filled with non-zero bytes so that a missing terminator would fail the string comparison.
  std::memset(narrow, 'x', sizeof narrow);
  LVITEMA a{};
  a.pszText = narrow;
  a.cchTextMax = 6;
  // Each Cyrillic letter takes two bytes in UTF-8. Six bytes less the terminator leave five, so a
  // third letter would be split; it is dropped whole and 4 bytes are reported.
  EXPECT_EQ(SendMessageA(l, LVM_GETITEMTEXTA, 0, (LPARAM)&a), 4) << "two whole characters fit in 5 bytes";
  EXPECT_STREQ(narrow, "Пр");
  char16_t wide[4];
  LVITEMW wt{};
  wt.pszText = reinterpret_cast<LPWSTR>(wide);
  wt.cchTextMax = 4;
  // Here the size counts UTF-16 units, so four leave room for three letters and the terminator.
  EXPECT_EQ(SendMessageW(l, LVM_GETITEMTEXTW, 0, (LPARAM)&wt), 3);
  EXPECT_EQ(std::u16string(wide), u"При");
}

TEST_F(ListViews, ReportGolden) {
  HWND l = makeList(LVS_SHOWSELALWAYS, 6);
  // No picture is ever added; the list only gets an image list with 16 px cells.
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  SendMessage(l, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)small);
  SetFocus(l);
  // Gives the picture a selected, focused row among plain ones.
  clickRow(l, 2);
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(l), "report", true);
}

} // namespace
