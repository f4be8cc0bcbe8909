// The report list view's columns wider than its client: scrolling sideways with the header
// moving with the rows, header dividers dragged and double-clicked with the header's
// notifications, and type-ahead on the test clock.
#include "UiTest.h"
#include "commctrl.h"

#include <string>
#include <vector>

using uitest::Clock;
using uitest::Input;

namespace {

struct HeaderNote {
  UINT code;
  int item;
  int cxy; // -1 without an item
  bool operator==(const HeaderNote &o) const { return code == o.code && item == o.item && cxy == o.cxy; }
};
std::ostream &operator<<(std::ostream &os, const HeaderNote &n) {
  return os << "{" << int(n.code) << ", " << n.item << ", " << n.cxy << "}";
}

std::vector<HeaderNote> g_header;
UINT g_refuse = 0; // a header notification the parent answers TRUE
HWND g_list = nullptr;
bool g_fromHeader = true; // every header notification came from the list with id 0

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NMHEADER *>(lp);
    UINT code = nm->hdr.code;
    if (code == LVN_COLUMNCLICK) {
      g_header.push_back(HeaderNote{code, reinterpret_cast<NMLISTVIEW *>(lp)->iSubItem, -1});
      return 0;
    }
    bool header = code <= HDN_FIRST && code > HDN_FIRST - 100;
    if (!header) return 0;
    g_fromHeader = g_fromHeader && nm->hdr.hwndFrom == g_list && nm->hdr.idFrom == 0 && wp == 0;
    g_header.push_back(HeaderNote{code, nm->iItem, nm->pitem ? nm->pitem->cxy : -1});
    return code == g_refuse;
  }
  return DefWindowProc(h, m, wp, lp);
}

const TCHAR *const kHeads[] = {TEXT("Name"), TEXT("Folder"), TEXT("Owner"), TEXT("Access"), TEXT("Size"),
                               TEXT("Status")};
const TCHAR *const kRows[] = {TEXT("Alpha"), TEXT("Beta"), TEXT("Bravo"), TEXT("Brown"), TEXT("Charlie"),
                              TEXT("delta")};

class ListColumns : public uitest::UiTest {
protected:
  void SetUp() override {
    InitCommonControls();
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("MarvaneLvColumnsHost");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    host = CreateWindowEx(0, TEXT("MarvaneLvColumnsHost"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 230, 200, nullptr,
                          nullptr, nullptr, nullptr);
    SetActiveWindow(host);
    list = g_list = CreateWindowEx(0, WC_LISTVIEW, TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 5, 5, 200,
                                   150, host, (HMENU)7, nullptr, nullptr);
    SendMessage(list, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
    for (int c = 0; c < 6; ++c) {
      LVCOLUMN col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<TCHAR *>(kHeads[c]);
      col.cx = 60;
      SendMessage(list, LVM_INSERTCOLUMN, c, (LPARAM)&col);
    }
    for (int i = 0; i < 6; ++i) {
      LVITEM it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = const_cast<TCHAR *>(kRows[i]);
      SendMessage(list, LVM_INSERTITEM, 0, (LPARAM)&it);
      for (int c = 1; c < 6; ++c) {
        std::basic_string<TCHAR> t = std::basic_string<TCHAR>(TEXT("r")) + TCHAR('0' + i) + TEXT(" c") + TCHAR('0' + c);
        LVITEM sub{};
        sub.iSubItem = c;
        sub.pszText = const_cast<TCHAR *>(t.c_str());
        SendMessage(list, LVM_SETITEMTEXT, i, (LPARAM)&sub);
      }
    }
    uihost::pump();
    g_header.clear();
    g_refuse = 0;
    g_fromHeader = true;
  }
  int scrollPos() { return GetScrollPos(list, SB_HORZ); }
  int clientWidth() {
    RECT rc;
    GetClientRect(list, &rc);
    return rc.right;
  }
  int headerHeight() {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(list, LVM_GETITEMRECT, 0, (LPARAM)&r);
    return r.top;
  }
  POINT screenPoint(int x, int y) {
    POINT p{x, y};
    ClientToScreen(list, &p);
    return p;
  }
  void mouse(UINT m, POINT p) { win32ui::injectMouse(m, p); }
  HWND host = nullptr, list = nullptr;
};

// The client's pixels, drawn as they are and drawn afresh: a scroll that moved the wrong
// pixels or painted too little shows as a difference.
void expectSameAsRepaint(HWND list) {
  uihost::pump();
  uihost::Image scrolled = uihost::captureWindow(list);
  InvalidateRect(list, nullptr, TRUE);
  uihost::pump();
  EXPECT_TRUE(uihost::captureWindow(list) == scrolled) << "the scrolled view differs from a full repaint";
}

TEST_F(ListColumns, ScrollSidewaysByLinePageAndThumb) {
  ASSERT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_HSCROLL) << "360 px of columns in a narrower client";
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_HORZ, &si);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 359);
  EXPECT_EQ(int(si.nPage), clientWidth());
  const int last = 360 - clientWidth();
  TEXTMETRIC tm{};
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  const int line = tm.tmAveCharWidth;
  uihost::Image before = uihost::captureWindow(list);
  struct Step {
    WORD code;
    int thumb;
    int pos;
  } steps[] = {
      {SB_LINERIGHT, 0, line},     {SB_LINERIGHT, 0, 2 * line}, {SB_LINELEFT, 0, line},
      {SB_PAGERIGHT, 0, std::min(last, line + clientWidth())},  {SB_LEFT, 0, 0},
      {SB_LINELEFT, 0, 0},         {SB_THUMBTRACK, 50, 50},     {SB_THUMBPOSITION, 70, 70},
      {SB_RIGHT, 0, last},         {SB_PAGERIGHT, 0, last},     {SB_PAGELEFT, 0, std::max(0, last - clientWidth())},
  };
  for (const Step &s : steps) {
    SendMessage(list, WM_HSCROLL, MAKEWPARAM(s.code, s.thumb), 0);
    EXPECT_EQ(scrollPos(), s.pos) << "code " << s.code;
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(list, LVM_GETITEMRECT, 0, (LPARAM)&r);
    EXPECT_EQ(r.left, -s.pos) << "the rows start where the scroll puts them";
    expectSameAsRepaint(list);
  }
  // the header moved with the rows: at a scroll of one line, header and rows are the
  // first picture moved left by that line
  SendMessage(list, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
  SendMessage(list, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  uihost::pump();
  uihost::Image after = uihost::captureWindow(list);
  int border = GetSystemMetrics(SM_CXBORDER);
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(list, LVM_GETITEMRECT, 5, (LPARAM)&row);
  for (int y = border; y < border + row.bottom; ++y)
    for (int x = border; x + line < border + clientWidth(); ++x)
      ASSERT_EQ(after.at(x, y), before.at(x + line, y)) << "pixel " << x << "," << y;
  // the subitem under a point follows the scroll
  LVHITTESTINFO hit{};
  hit.pt = POINT{125 - line, headerHeight() + 2};
  SendMessage(list, LVM_SUBITEMHITTEST, 0, (LPARAM)&hit);
  EXPECT_EQ(hit.iSubItem, 2);
  // the bar itself: a click on its right arrow scrolls a line, keys scroll too
  SendMessage(list, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
  RECT wr;
  GetWindowRect(list, &wr);
  Clock::advance(1000);
  Input::click(wr.right - GetSystemMetrics(SM_CXBORDER) - GetSystemMetrics(SM_CXVSCROLL) / 2 -
                   ((GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0),
               wr.bottom - GetSystemMetrics(SM_CYBORDER) - GetSystemMetrics(SM_CYHSCROLL) / 2);
  EXPECT_EQ(scrollPos(), line);
  SetFocus(list);
  Input::key(VK_RIGHT);
  EXPECT_EQ(scrollPos(), 2 * line);
  Input::key(VK_LEFT);
  EXPECT_EQ(scrollPos(), line);
  expectSameAsRepaint(list);
  // the range follows the columns as they come and go
  auto range = [&] {
    SCROLLINFO r{sizeof r, SIF_RANGE, 0, 0, 0, 0, 0};
    GetScrollInfo(list, SB_HORZ, &r);
    return r.nMax;
  };
  SendMessage(list, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
  SendMessage(list, LVM_DELETECOLUMN, 5, 0);
  EXPECT_EQ(range(), 299);
  EXPECT_EQ(scrollPos(), 300 - clientWidth()) << "a narrower list needs less scrolling";
  for (int c = 4; c >= 2; --c) SendMessage(list, LVM_DELETECOLUMN, c, 0);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_HSCROLL) << "120 px fit: no bar";
  EXPECT_EQ(scrollPos(), 0);
  LVCOLUMN wide{};
  wide.mask = LVCF_TEXT | LVCF_WIDTH;
  wide.pszText = const_cast<TCHAR *>(TEXT("Status"));
  wide.cx = 200;
  SendMessage(list, LVM_INSERTCOLUMN, 2, (LPARAM)&wide);
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(range(), 319);
  expectSameAsRepaint(list);
}

TEST_F(ListColumns, DividerDragAndDoubleClick) {
  const int hy = headerHeight() / 2;
  ASSERT_GT(hy, 0);
  auto drag = [&](int from, std::vector<int> moves, bool escape = false) {
    g_header.clear();
    Clock::advance(1000);
    mouse(WM_MOUSEMOVE, screenPoint(from, hy));
    mouse(WM_LBUTTONDOWN, screenPoint(from, hy));
    uihost::pump();
    for (int x : moves) {
      mouse(WM_MOUSEMOVE, screenPoint(x, hy));
      uihost::pump();
    }
    if (escape) Input::key(VK_ESCAPE);
    mouse(WM_LBUTTONUP, screenPoint(moves.empty() ? from : moves.back(), hy));
    uihost::pump();
  };
  auto width = [&](int c) { return int(SendMessage(list, LVM_GETCOLUMNWIDTH, c, 0)); };
  SetFocus(list);
  // column 1's divider, dragged from just left of it
  drag(118, {140, 150});
  EXPECT_EQ(g_header, (std::vector<HeaderNote>{{HDN_BEGINTRACK, 1, 60},
                                              {HDN_TRACK, 1, 82},
                                              {HDN_TRACK, 1, 92},
                                              {HDN_ENDTRACK, 1, 92},
                                              {HDN_ITEMCHANGING, 1, 92},
                                              {HDN_ITEMCHANGED, 1, 92}}));
  EXPECT_EQ(width(1), 92);
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_HORZ, &si);
  EXPECT_EQ(si.nMax, 360 + 32 - 1) << "the scroll range follows the columns";
  expectSameAsRepaint(list); // and the drag line is gone
  // a column dragged past its left edge has no width
  drag(60, {30, -5});
  EXPECT_EQ(width(0), 0);
  EXPECT_EQ(g_header.back(), (HeaderNote{HDN_ITEMCHANGED, 0, 0}));
  SendMessage(list, LVM_SETCOLUMNWIDTH, 0, 60);
  // the owner refuses: at the start nothing is tracked, at the end the width stays
  g_refuse = HDN_BEGINTRACK;
  drag(58, {80});
  EXPECT_EQ(g_header, (std::vector<HeaderNote>{{HDN_BEGINTRACK, 0, 60}}));
  g_refuse = HDN_ITEMCHANGING;
  drag(58, {80});
  ASSERT_EQ(g_header.size(), 4u);
  EXPECT_EQ(g_header.back(), (HeaderNote{HDN_ITEMCHANGING, 0, 82}));
  EXPECT_EQ(width(0), 60);
  g_refuse = 0;
  // Escape ends the drag where it began
  drag(58, {90}, true);
  EXPECT_EQ(g_header, (std::vector<HeaderNote>{{HDN_BEGINTRACK, 0, 60}, {HDN_TRACK, 0, 92}, {HDN_ENDTRACK, 0, 60}}));
  EXPECT_EQ(width(0), 60);
  // a double click on a divider fits the column to its widest text
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int widest = 0;
  for (const TCHAR *t : kRows) {
    SIZE sz;
    GetTextExtentPoint32(dc, t, int(std::basic_string<TCHAR>(t).size()), &sz);
    widest = std::max<int>(widest, sz.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  g_header.clear();
  Clock::advance(1000);
  Input::click(screenPoint(61, hy).x, screenPoint(61, hy).y);
  Input::click(screenPoint(61, hy).x, screenPoint(61, hy).y);
  EXPECT_EQ(g_header, (std::vector<HeaderNote>{{HDN_BEGINTRACK, 0, 60},
                                              {HDN_ENDTRACK, 0, 60},
                                              {HDN_DIVIDERDBLCLICK, 0, -1},
                                              {HDN_ITEMCHANGING, 0, widest + 8},
                                              {HDN_ITEMCHANGED, 0, widest + 8}}));
  EXPECT_EQ(width(0), widest + 8);
  EXPECT_EQ(SendMessage(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE), TRUE);
  EXPECT_GT(width(1), 0);
  // a click beside the dividers is a column click, not a drag: the header's, then the list's
  g_header.clear();
  Clock::advance(1000);
  POINT middle = screenPoint(width(0) + width(1) / 2, hy);
  Input::click(middle.x, middle.y);
  EXPECT_EQ(g_header, (std::vector<HeaderNote>{{HDN_ITEMCLICK, 1, -1}, {UINT(LVN_COLUMNCLICK), 1, -1}}));
  // a header button let go away from it does not click
  g_header.clear();
  Clock::advance(1000);
  mouse(WM_LBUTTONDOWN, middle);
  uihost::pump();
  mouse(WM_MOUSEMOVE, screenPoint(width(0) + width(1) / 2, hy + 60));
  mouse(WM_LBUTTONUP, screenPoint(width(0) + width(1) / 2, hy + 60));
  uihost::pump();
  EXPECT_TRUE(g_header.empty());
  expectSameAsRepaint(list);
  EXPECT_TRUE(g_fromHeader);
}

TEST_F(ListColumns, TypeAheadSelectsByPrefix) {
  SetFocus(list);
  auto selected = [&] { return int(SendMessage(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); };
  struct Step {
    DWORD pause; // ms since the last character
    char16_t ch;
    int selected;
  } steps[] = {
      {2000, u'b', 1}, // Beta
      {100, u'b', 2},  // one letter again moves on: Bravo
      {100, u'b', 3},  // Brown
      {100, u'b', 1},  // and round: Beta
      {2000, u'b', 2}, // a new prefix after the pause starts after the focus: Bravo
      {100, u'r', 2},  // "br" still fits Bravo
      {100, u'o', 3},  // "bro": Brown
      {100, u'x', 3},  // "brox" fits nothing: the selection stays
      {2000, u'a', 0}, // the pause forgot "brox": Alpha
      {2000, u'D', 5}, // case does not matter: delta
      {2000, u'z', 5}, // no match
      {100, u'c', 5},  // "zc" is still one prefix, and fits nothing
      {2000, u'c', 4}, // after the pause: Charlie
  };
  for (const Step &s : steps) {
    Clock::advance(s.pause);
    PostMessageW(list, WM_CHAR, WPARAM(s.ch), 1);
    uihost::pump();
    EXPECT_EQ(selected(), s.selected) << "after '" << char(s.ch) << "'";
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  }
}

} // namespace
