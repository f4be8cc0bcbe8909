// Tab controls (the owner's veto, a row that scrolls), up-down controls (limits, wrapping, buddy text),
// trackbars (key codes) and progress bars.
#include "UiTest.h"
#include "commctrl.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using uitest::Input;

namespace {

// Drives common controls as a user would, with mouse and key input on a test clock, and checks
// both the control's state and what its owner hears. The host window's ownerProc writes
// notifications, commands and scroll messages into these globals. SetUp empties most of them, and
// tests clear them again between steps or set the rest themselves. Injected input waits in a
// queue, so uihost::pump has to run before its effects are checked.
bool g_veto = false;
int g_needText = 0;
int g_dateChanges = 0;
std::vector<int> g_commands;             // WM_COMMAND ids from a control
std::vector<std::pair<int, bool>> g_drops; // TBN_DROPDOWN: button, heard before the release
bool g_longText = false; // the owner fills the whole 80-character buffer, unterminated
std::vector<UINT> g_notes;
std::vector<std::pair<int, int>> g_scrolls; // code, position
std::vector<int> g_deltas;                  // UDN_DELTAPOS's iPos

LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    g_notes.push_back(hdr->code);
    // A non-zero answer to this notification refuses the change of tab.
    if (hdr->code == TCN_SELCHANGING) return g_veto;
    // iPos is the position before the step; returning 0 below lets the step go ahead.
    if (hdr->code == UDN_DELTAPOS) g_deltas.push_back(reinterpret_cast<NMUPDOWN *>(lp)->iPos);
    if (hdr->code == DTN_DATETIMECHANGE) ++g_dateChanges;
    // Stored as not yet heard during a press. The click helper in ToolbarButtons sets the flag for
    // entries it finds before it releases the button.
    if (hdr->code == TBN_DROPDOWN)
      g_drops.push_back({reinterpret_cast<NMTOOLBAR *>(lp)->iItem, false});
    if (hdr->code == TTN_NEEDTEXT) {
      ++g_needText;
      auto *di = reinterpret_cast<NMTTDISPINFO *>(lp);
      if (hdr->idFrom == 10) {
        const TCHAR *t = TEXT("Go now"); // a toolbar button's tip, asked by command id
        // The copy happens in the condition, so the terminating zero is written before the loop
        // ends.
        for (int i = 0; (di->szText[i] = t[i]) != 0; ++i) {
        }
      } else if (g_longText) {
        for (auto &c : di->szText) c = 'x';
      } else {
        const TCHAR *t = TEXT("Save the file");
        for (int i = 0; (di->szText[i] = t[i]) != 0; ++i) {
        }
      }
    }
    return 0;
  }
  // A control passes its window handle in lParam; menu commands have none there and go on to
  // DefWindowProc.
  if (m == WM_COMMAND && lp) {
    g_commands.push_back(LOWORD(wp));
    return 0;
  }
  if (m == WM_HSCROLL || m == WM_VSCROLL) {
    // The high word holds a signed 16-bit position, hence the cast. It means something for the
    // thumb codes only.
    g_scrolls.push_back({LOWORD(wp), short(HIWORD(wp))});
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

class CommonControls : public uitest::UiTest {
protected:
  void SetUp() override {
    InitCommonControls();
    // A function-local static, so the window class is registered once however many tests run; a
    // second registration of the same name would fail.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = ownerProc;
      wc.lpszClassName = TEXT("MarvaneCcHost");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    host = CreateWindowEx(0, TEXT("MarvaneCcHost"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 230, 200, nullptr, nullptr,
                          nullptr, nullptr);
    // Key input goes to the active window's focused control, so the host has to be active.
    SetActiveWindow(host);
    g_veto = false;
    g_notes.clear();
    g_scrolls.clear();
    g_deltas.clear();
    g_commands.clear();
    g_drops.clear();
  }
  // Controls made here share the ID 5 and are told apart by handle. They are visible from the
  // start and belong to the host, so their notifications reach ownerProc.
  HWND child(const TCHAR *cls, DWORD style, int x, int y, int cx, int cy, const TCHAR *text = TEXT("")) {
    HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host, (HMENU)5, nullptr, nullptr);
    SendMessage(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
    return c;
  }
  HWND host = nullptr;
};

TEST_F(CommonControls, TabChangeCanBeVetoed) {
  HWND tab = child(WC_TABCONTROL, WS_TABSTOP, 5, 5, 200, 120);
  for (const TCHAR *t : {TEXT("General"), TEXT("Sharing"), TEXT("Advanced")}) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<TCHAR *>(t);
    // The current count is used as the index, which appends the tab at the end.
    SendMessage(tab, TCM_INSERTITEM, SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), (LPARAM)&it);
  }
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
  auto clickTab = [&](int i) {
    RECT r;
    SendMessage(tab, TCM_GETITEMRECT, i, (LPARAM)&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tab, &p);
    // A second passes between clicks, more than the usual double-click time of 500 ms, so that two
    // clicks stay two single ones.
    uitest::Clock::advance(1000);
    Input::click(p.x, p.y);
  };
  g_veto = true;
  clickTab(2);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0) << "the owner refused";
  // Only the question was sent; TCN_SELCHANGE would follow if the owner had agreed.
  EXPECT_EQ(g_notes, std::vector<UINT>{UINT(TCN_SELCHANGING)});
  g_veto = false;
  g_notes.clear();
  clickTab(2);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(g_notes, (std::vector<UINT>{UINT(TCN_SELCHANGING), UINT(TCN_SELCHANGE)}));
  g_notes.clear();
  // The click before gave the tab control the focus, so the key goes there and moves the selection
  // from 2 to 1.
  keybd_event(VK_LEFT, 0, 0, 0);
  keybd_event(VK_LEFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  g_notes.clear();
  // The message returns the selection it replaces, here 1.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 0, 0), 1);
  EXPECT_TRUE(g_notes.empty()) << "a program's change is not reported";
  // the display area and back
  RECT r{0, 0, 200, 120};
  // FALSE turns the window's rectangle into the display area below the tabs; TRUE does the
  // reverse, so the two calls together must give back the starting rectangle.
  SendMessage(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&r);
  EXPECT_GT(r.top, 15);
  EXPECT_GT(r.left, 0);
  SendMessage(tab, TCM_ADJUSTRECT, TRUE, (LPARAM)&r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 200);
}

// -- a row of tabs wider than its control

const TCHAR *const kNineTabs[] = {TEXT("My Info"), TEXT("My vCard"), TEXT("General"), TEXT("File Transfer"),
                                  TEXT("Chat"),    TEXT("Print"),    TEXT("Security"), TEXT("Rooms"),
                                  TEXT("Calendar")};

// A tab control of the first `count` of the nine tabs, and what a test reads of its row.
struct TabRow {
  HWND tab;
  // Appends the tabs in order and pumps once, so that the row is laid out before a test measures
  // it.
  TabRow(HWND parentTab, int count) : tab(parentTab) {
    for (int i = 0; i < count; ++i) {
      TCITEM it{};
      it.mask = TCIF_TEXT;
      it.pszText = const_cast<TCHAR *>(kNineTabs[i]);
      SendMessage(tab, TCM_INSERTITEM, i, (LPARAM)&it);
    }
    uihost::pump();
  }
  int count() const { return int(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0)); }
  int selected() const { return int(SendMessage(tab, TCM_GETCURSEL, 0, 0)); }
  // The rectangle is in the control's client coordinates. For a tab scrolled off the start its
  // left edge is negative, which firstShown and wholly rely on.
  RECT item(int i) const {
    RECT r{};
    EXPECT_TRUE(SendMessage(tab, TCM_GETITEMRECT, i, (LPARAM)&r)) << i;
    return r;
  }
  // the up-down pair the control makes for itself
  HWND arrows() const { return FindWindowEx(tab, nullptr, UPDOWN_CLASS, nullptr); }
  bool arrowsShown() const { return arrows() && IsWindowVisible(arrows()); }
  // where the tabs end: at the arrows while they show
  int rowEnd() const {
    RECT r;
    GetClientRect(tab, &r);
    if (!arrowsShown()) return r.right;
    RECT a;
    GetWindowRect(arrows(), &a);
    // A null source window means screen coordinates, and the count of 2 converts both corners of
    // the rectangle.
    MapWindowPoints(nullptr, tab, reinterpret_cast<POINT *>(&a), 2);
    return a.left;
  }
  int firstShown() const {
    // Tabs scrolled off have a negative left edge, so the first that has none starts the visible
    // row. A control without tabs gives -1.
    for (int i = 0; i < count(); ++i)
      if (item(i).left >= 0) return i;
    return -1;
  }
  bool wholly(int i) const { return item(i).left >= 0 && item(i).right <= rowEnd(); }
  void tapArrow(bool right) const {
    RECT a;
    GetWindowRect(arrows(), &a);
    uitest::Clock::advance(1000);
    // The arrows lie side by side, so three pixels inside either end of the pair hits the wanted
    // one.
    Input::click(right ? a.right - 3 : a.left + 3, (a.top + a.bottom) / 2);
  }
  void tapAt(POINT p) const {
    ClientToScreen(tab, &p);
    uitest::Clock::advance(1000);
    Input::click(p.x, p.y);
  }
  static POINT centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Gives the index of the tab at a client point, or -1 where there is none.
  int hit(POINT p) const {
    TCHITTESTINFO info{p, 0};
    return int(SendMessage(tab, TCM_HITTEST, 0, (LPARAM)&info));
  }
};

TEST_F(CommonControls, TabArrowsShowOnlyWhileTheRowIsWiderThanTheControl) {
  const struct {
    const char *name;
    int tabs, width;
    bool arrows;
  } cases[] = {{"three tabs", 3, 200, false},
               {"nine tabs", 9, 200, true},
               {"three tabs in a narrow control", 3, 80, true},
               {"no tabs", 0, 200, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TabRow row(child(WC_TABCONTROL, WS_TABSTOP, 5, 5, c.width, 120), c.tabs);
    EXPECT_EQ(c.arrows, row.arrowsShown());
    // A control without tabs has no rectangle to ask for.
    if (c.tabs > 0) {
      EXPECT_EQ(2, row.item(0).left) << "the row starts with the first tab";
    }
    if (c.arrows) {
      EXPECT_GT(row.item(c.tabs - 1).right, row.rowEnd()) << "the last tab runs under the arrows";
      RECT a, body{0, 0, c.width, 120};
      GetWindowRect(row.arrows(), &a);
      MapWindowPoints(nullptr, row.tab, reinterpret_cast<POINT *>(&a), 2);
      // The top of the display area is where the row of tabs ends, so the arrows must not reach
      // below it.
      SendMessage(row.tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&body);
      EXPECT_LE(a.bottom, body.top) << "the arrows stay in the row";
      EXPECT_EQ(c.width, a.right) << "at its right end";
    }
    DestroyWindow(row.tab);
  }
  // the row scrolled, then fewer tabs: the arrows go and the row starts again at the first
  TabRow row(child(WC_TABCONTROL, WS_TABSTOP, 5, 5, 200, 120), 9);
  // Selecting the last tab scrolls the row, which the next line makes sure of; otherwise the reset
  // after the deletions would prove nothing.
  SendMessage(row.tab, TCM_SETCURSEL, 8, 0);
  ASSERT_GT(row.firstShown(), 0);
  while (row.count() > 3) SendMessage(row.tab, TCM_DELETEITEM, row.count() - 1, 0);
  EXPECT_FALSE(row.arrowsShown());
  EXPECT_EQ(0, row.firstShown());
  // and a wider control holds all nine
  MoveWindow(row.tab, 0, 0, 200, 120, TRUE);
  for (int i = 3; i < 9; ++i) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<TCHAR *>(kNineTabs[i]);
    SendMessage(row.tab, TCM_INSERTITEM, i, (LPARAM)&it);
  }
  ASSERT_TRUE(row.arrowsShown());
  // The row stands at its start here, so the last tab's right edge gives its full length. Two more
  // pixels match the margin before the first tab, and at exactly this width the arrows must go.
  const int needed = row.item(8).right + 2;
  SetWindowPos(host, nullptr, 0, 0, needed + 10, 200, SWP_NOMOVE | SWP_NOZORDER);
  MoveWindow(row.tab, 0, 0, needed, 120, TRUE);
  EXPECT_FALSE(row.arrowsShown());
}

// The arrows shift the first tab shown by one, never past either end, and leave the selection.
TEST_F(CommonControls, TabArrowsShiftTheRowOneTabAtATime) {
  TabRow row(child(WC_TABCONTROL, WS_TABSTOP, 5, 5, 200, 120), 9);
  ASSERT_TRUE(row.arrowsShown());
  // Each row starts from where the one before left off: the first tab shown goes 1, 2, 1, 0 and
  // then stays at 0.
  const struct {
    const char *step;
    bool right;
    int first;
  } steps[] = {{"right", true, 1},  {"right again", true, 2}, {"left", false, 1},
               {"left again", false, 0}, {"left at the start", false, 0}};
  for (const auto &s : steps) {
    row.tapArrow(s.right);
    EXPECT_EQ(s.first, row.firstShown()) << s.step;
    EXPECT_EQ(2, row.item(s.first).left) << s.step << ": the first tab shown starts the row";
  }
  // to the end: then the last tab shows whole and a further tap changes nothing
  int first = 0;
  // The limit of nine taps ends the loop even if the last tab never comes into view; the ASSERT
  // below then reports it.
  for (int taps = 0; taps < 9 && !row.wholly(8); ++taps) {
    row.tapArrow(true);
    EXPECT_EQ(++first, row.firstShown());
  }
  ASSERT_TRUE(row.wholly(8));
  // Undoes the last shift in arithmetic. If the last tab now ends at 150, the arrows start at 168
  // and the tab just pushed off took 40, then one tap fewer would have left the end at 190, still
  // cut.
  EXPECT_GT(row.item(8).right + (row.item(first).left - row.item(first - 1).left), row.rowEnd())
      << "shifted no further than needed";
  const RECT last = row.item(8);
  row.tapArrow(true);
  EXPECT_EQ(first, row.firstShown()) << "no shift past the end";
  const RECT lastAfter = row.item(8);
  EXPECT_TRUE(EqualRect(&last, &lastAfter));
  EXPECT_EQ(0, row.selected()) << "the arrows only scroll";
  EXPECT_TRUE(std::find(g_notes.begin(), g_notes.end(), UINT(TCN_SELCHANGE)) == g_notes.end());
}

// However a tab is selected, it comes wholly into view; the tabs before the first shown lie left
// of the row.
TEST_F(CommonControls, ASelectedTabIsBroughtWhollyIntoView) {
  // Each way must end with tab 8 selected, starting from a new control with tab 0 selected.
  const struct {
    const char *how;
    std::function<void(const TabRow &)> selectLast;
  } ways[] = {
      {"by message", [](const TabRow &row) { SendMessage(row.tab, TCM_SETCURSEL, 8, 0); }},
      {"by the focus message", [](const TabRow &row) { SendMessage(row.tab, TCM_SETCURFOCUS, 8, 0); }},
      {"by the right arrow key",
       [](const TabRow &row) {
         SetFocus(row.tab);
         for (int i = 0; i < 8; ++i) Input::key(VK_RIGHT);
       }},
      {"by taps on the tab cut at the row's end",
       [](const TabRow &row) {
         for (int taps = 0; taps < 9 && row.selected() != 8; ++taps) {
           // Looks for the first tab from the start of the row that does not show whole.
           int cut = row.firstShown();
           while (cut < 8 && row.wholly(cut)) ++cut;
           const RECT r = row.item(cut);
           // Taps the middle of the part that shows. A tab from 150 to 210 with the arrows at 168
           // is tapped at (150 + 168) / 2 = 159, while its own centre at 180 would hit the arrows.
           row.tapAt(POINT{(r.left + std::min<int>(r.right, row.rowEnd())) / 2, (r.top + r.bottom) / 2});
           EXPECT_EQ(cut, row.selected());
           EXPECT_TRUE(row.wholly(cut)) << "tab " << cut << " tapped";
         }
       }},
  };
  for (const auto &w : ways) {
    SCOPED_TRACE(w.how);
    TabRow row(child(WC_TABCONTROL, WS_TABSTOP, 5, 5, 200, 120), 9);
    ASSERT_FALSE(row.wholly(8));
    w.selectLast(row);
    EXPECT_EQ(8, row.selected());
    EXPECT_TRUE(row.wholly(8));
    const RECT firstTab = row.item(0);
    // The row starts at pixel 2, so a tab that ends before it is wholly outside.
    EXPECT_LT(firstTab.right, 2) << "the first tab is off the row";
    EXPECT_EQ(-1, row.hit(TabRow::centre(firstTab)));
    SendMessage(row.tab, TCM_SETCURSEL, 0, 0);
    EXPECT_EQ(0, row.firstShown()) << "back to the first";
    DestroyWindow(row.tab);
  }
}

// After a shift, hit tests and taps name the tab drawn there; the hidden tab is not drawn.
TEST_F(CommonControls, AfterAShiftHitTestsAndTapsNameTheTabShown) {
  TabRow row(child(WC_TABCONTROL, WS_TABSTOP, 5, 5, 200, 120), 9);
  // Taken before the shift, to ask afterwards which tab has moved to this spot.
  const POINT firstPlace = TabRow::centre(row.item(0));
  row.tapArrow(true);
  ASSERT_EQ(1, row.firstShown());
  EXPECT_EQ(1, row.hit(firstPlace)) << "tab 1 lies where tab 0 was";
  // Stops at the first tab that runs under the arrows, as its centre may be covered.
  for (int i = 1; i < 9 && row.item(i).right <= row.rowEnd(); ++i) EXPECT_EQ(i, row.hit(TabRow::centre(row.item(i))));
  RECT a;
  GetWindowRect(row.arrows(), &a);
  MapWindowPoints(nullptr, row.tab, reinterpret_cast<POINT *>(&a), 2);
  EXPECT_EQ(-1, row.hit(TabRow::centre(a))) << "under the arrows";
  // Compares the drawn row with a stored picture, since hit tests say nothing about what is
  // painted.
  uitest::expectGolden(uihost::captureWindow(row.tab), "tab-row-shifted", true);
  row.tapAt(TabRow::centre(row.item(2)));
  EXPECT_EQ(2, row.selected());
  EXPECT_EQ(1, row.firstShown()) << "a tab shown whole does not move the row";
}

// Holds up to 63 characters and the terminator; longer window texts are cut.
std::u16string text(HWND h) {
  char16_t buf[64] = {};
  GetWindowTextW(h, reinterpret_cast<LPWSTR>(buf), 64);
  return buf;
}

// Sets LC_ALL for a test and puts it back.
struct Locale {
  std::string saved;
  bool had;
  // `had` keeps an unset variable apart from one set to nothing, so the destructor can restore
  // either. The old value is copied before setenv, which may make getenv's pointer invalid.
  explicit Locale(const char *name) : had(getenv("LC_ALL") != nullptr) {
    if (had) saved = getenv("LC_ALL");
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (had) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
  }
};

TEST_F(CommonControls, UpDownLimitsAndBuddyText) {
  Locale english("en_US.UTF-8"); // thousands separated by ","
  HWND edit = child(TEXT("Edit"), WS_BORDER, 10, 10, 80, 22);
  // UDS_AUTOBUDDY takes the window just before it in the order of siblings, so the edit has to be
  // created first. UDS_SETBUDDYINT makes the control write its position into that edit.
  HWND ud = child(UPDOWN_CLASS, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 22);
  EXPECT_EQ((HWND)SendMessage(ud, UDM_GETBUDDY, 0, 0), edit);
  // The range crosses 1000, so the steps show the thousands separator as well as both limits.
  SendMessage(ud, UDM_SETRANGE32, 998, 1001);
  SendMessage(ud, UDM_SETPOS32, 0, 999);
  EXPECT_EQ(text(edit), u"999");
  RECT er, ur;
  GetWindowRect(edit, &er);
  GetWindowRect(ud, &ur);
  EXPECT_EQ(ur.left, er.right) << "the arrows sit at the buddy's right";
  auto clickArrow = [&](bool up) {
    RECT r;
    GetWindowRect(ud, &r);
    uitest::Clock::advance(1000);
    // The arrows are stacked, so a point near the top or the bottom edge picks one.
    Input::click((r.left + r.right) / 2, up ? r.top + 3 : r.bottom - 3);
  };
  struct Step {
    bool up;
    const char16_t *text;
  };
  const Step steps[] = {{true, u"1,000"}, {true, u"1,001"}, {true, u"1,001"}, {false, u"1,000"}};
  for (const Step &s : steps) {
    clickArrow(s.up);
    EXPECT_EQ(text(edit), s.text);
  }
  // These are the positions before each click. The third click, up at the limit 1001, is still
  // reported although nothing moves, and the fourth starts from 1001 again.
  EXPECT_EQ(g_deltas, (std::vector<int>{999, 1000, 1001, 1001}));
  // the typed text is the position; arrow keys in the buddy step it
  SetWindowTextW(edit, u"998");
  BOOL failed = TRUE;
  // The position is read back from the edit's text. `failed` starts as TRUE, so FALSE shows that
  // the control wrote it.
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, (LPARAM)&failed), 998);
  EXPECT_FALSE(failed);
  SetFocus(edit);
  keybd_event(VK_UP, 0, 0, 0);
  keybd_event(VK_UP, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(text(edit), u"999");
  SetWindowTextW(edit, u"oops");
  // UDM_GETPOS returns the position in the low word and an error flag in the high word.
  EXPECT_EQ(HIWORD(SendMessage(ud, UDM_GETPOS, 0, 0)), 1) << "text that is no number is an error";
  // wrapping goes round; the classic default range runs from 100 up to 0
  HWND wrap = child(UPDOWN_CLASS, UDS_WRAP, 150, 10, 16, 22);
  SendMessage(wrap, UDM_SETRANGE32, 0, 2);
  SendMessage(wrap, UDM_SETPOS32, 0, 2);
  // From the upper limit 2, one step up lands on 0 because of UDS_WRAP.
  SendMessage(wrap, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessage(wrap, UDM_GETPOS32, 0, 0), 0);
  HWND plain = child(UPDOWN_CLASS, 0, 180, 10, 16, 22);
  // The low word is the upper limit and the high word the lower one, so this reads as upper 0 and
  // lower 100.
  EXPECT_EQ(SendMessage(plain, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
}

// Both arrows of an up-down are drawn at the same usual size (three rows, five pixels wide)
// at the heights the windows give it, the odd pixel of a height going to either half.
TEST_F(CommonControls, UpDownArrowsKeepTheirUsualSize) {
  for (int height : {17, 18, 20, 22}) {
    SCOPED_TRACE(height);
    HWND ud = child(UPDOWN_CLASS, 0, 10, 10, 16, height);
    uihost::pump();
    RECT r;
    GetWindowRect(ud, &r);
    // The whole screen is captured, so the window's screen rectangle can be used directly as pixel
    // positions.
    const uihost::Image shot = uihost::captureScreen();
    const uint32_t ink = GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF;
    // ink rows and the widest row of each half, inside its edges
    for (int half = 0; half < 2; ++half) {
      // Splits the height in two with integer division: at 17 pixels, from 10 to 27, the middle is
      // 18 and the halves are 8 and 9 high.
      const int top = half == 0 ? r.top : (r.top + r.bottom) / 2, bottom = half == 0 ? (r.top + r.bottom) / 2 : r.bottom;
      int rows = 0, widest = 0;
      // Two pixels are left out at each edge so that the button's border is not counted as arrow.
      for (int y = top + 2; y < bottom - 2; ++y) {
        int n = 0;
        for (int x = r.left + 2; x < r.right - 2; ++x) n += (shot.at(x, y) & 0xFFFFFF) == ink;
        // Counts the rows with any ink. An arrow with rows of 1, 3 and 5 pixels gives three rows
        // and a widest of 5.
        rows += n > 0;
        widest = std::max(widest, n);
      }
      EXPECT_EQ(rows, 3) << (half == 0 ? "up" : "down");
      EXPECT_EQ(widest, 5) << (half == 0 ? "up" : "down");
    }
    DestroyWindow(ud);
  }
}

TEST_F(CommonControls, TrackbarKeyCodes) {
  HWND tb = child(TRACKBAR_CLASS, WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP, 5, 5, 200, 30);
  // The low word is the minimum and the high word the maximum, so there are three positions: 0, 1
  // and 2.
  SendMessage(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 2));
  SendMessage(tb, TBM_SETPAGESIZE, 0, 1);
  SetFocus(tb);
  struct Step {
    BYTE vk;
    int code;
    int pos;
  };
  // Right and down count as moving towards the maximum. The third step presses right at position
  // 2: nothing moves, but the owner is told all the same.
  const Step steps[] = {{VK_RIGHT, TB_LINEDOWN, 1}, {VK_RIGHT, TB_LINEDOWN, 2}, {VK_RIGHT, TB_LINEDOWN, 2},
                        {VK_LEFT, TB_LINEUP, 1},     {VK_HOME, TB_TOP, 0},        {VK_END, TB_BOTTOM, 2},
                        {VK_PRIOR, TB_PAGEUP, 1},    {VK_NEXT, TB_PAGEDOWN, 2},   {VK_UP, TB_LINEUP, 1}};
  for (const Step &s : steps) {
    g_scrolls.clear();
    keybd_event(s.vk, 0, 0, 0);
    keybd_event(s.vk, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
    // One message for the press and one TB_ENDTRACK for the release.
    ASSERT_EQ(g_scrolls.size(), 2u) << "key " << int(s.vk);
    EXPECT_EQ(g_scrolls[0].first, s.code) << "key " << int(s.vk);
    EXPECT_EQ(g_scrolls[1].first, TB_ENDTRACK);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), s.pos) << "key " << int(s.vk);
  }
  // One tick for each of the positions 0, 1 and 2, both ends included.
  EXPECT_EQ(SendMessage(tb, TBM_GETNUMTICS, 0, 0), 3);
  // dragging the thumb reports tracking, then the final position
  g_scrolls.clear();
  // Done after g_scrolls is cleared, so the count of three below also shows that a position set by
  // the program is not reported.
  SendMessage(tb, TBM_SETPOS, TRUE, 0);
  uihost::pump();
  RECT r;
  GetWindowRect(tb, &r);
  // Eight pixels in from either end is where the thumb stands at the lowest and the highest
  // position, so the drag covers the whole range.
  POINT thumb{r.left + 8, r.top + 10}, end{r.right - 8, r.top + 10};
  win32ui::injectMouse(WM_MOUSEMOVE, thumb);
  win32ui::injectMouse(WM_LBUTTONDOWN, thumb);
  win32ui::injectMouse(WM_MOUSEMOVE, end);
  win32ui::injectMouse(WM_LBUTTONUP, end);
  uihost::pump();
  ASSERT_EQ(g_scrolls.size(), 3u);
  // The mouse goes to the far end in one move, so there is a single tracking message, already with
  // position 2.
  EXPECT_EQ(g_scrolls[0], (std::pair<int, int>{TB_THUMBTRACK, 2}));
  EXPECT_EQ(g_scrolls[1], (std::pair<int, int>{TB_THUMBPOSITION, 2}));
  EXPECT_EQ(g_scrolls[2].first, TB_ENDTRACK);
}

TEST_F(CommonControls, ProgressStepsWrap) {
  HWND pb = child(PROGRESS_CLASS, 0, 5, 5, 200, 18);
  SendMessage(pb, PBM_SETRANGE32, 0, 50);
  SendMessage(pb, PBM_SETSTEP, 20, 0);
  std::vector<LRESULT> pos;
  for (int i = 0; i < 4; ++i) {
    SendMessage(pb, PBM_STEPIT, 0, 0);
    pos.push_back(SendMessage(pb, PBM_GETPOS, 0, 0));
  }
  // The third step would reach 60; past the limit of 50 it goes on from the start with the
  // remainder, 10.
  EXPECT_EQ(pos, (std::vector<LRESULT>{20, 40, 10, 30})) << "past the end it starts again";
  // The message returns the old position, 30; the new one is read separately.
  EXPECT_EQ(SendMessage(pb, PBM_SETPOS, 999, 0), 30);
  EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 50) << "clamped to the range";
  PBRANGE r{};
  SendMessage(pb, PBM_GETRANGE, TRUE, (LPARAM)&r);
  EXPECT_EQ(r.iHigh, 50);
  // the bar shows: the left end is filled with the highlight colour
  uihost::pump();
  uihost::Image img = uihost::captureWindow(pb);
  COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF keeps red in its lowest byte, while the image keeps blue there, so the channels are
  // put in the other order before comparing.
  EXPECT_EQ(img.at(4, 9), uint32_t((GetRValue(hi) << 16) | (GetGValue(hi) << 8) | GetBValue(hi)));
}

// The buffer is larger than the 80 characters a tip can get from its owner, so a cut seen in the
// result was made by the control.
std::u16string tipText(HWND tip) {
  char16_t buf[128] = {};
  GetWindowTextW(tip, reinterpret_cast<LPWSTR>(buf), 128);
  return buf;
}

// The tip shows after the initial delay on the test clock, with the owner's text, and
// goes when its time is up.
TEST_F(CommonControls, TooltipAfterTheInitialDelay) {
  using uitest::Clock;
  HWND target = child(TEXT("Button"), 0, 20, 20, 100, 30, TEXT("Save"));
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, TEXT(""), WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, host, nullptr,
                            nullptr, nullptr);
  ASSERT_TRUE(tip);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  // The tool is named by its window handle in uId, and the tip watches that window's mouse
  // messages itself, so the test has no messages to relay.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = host;
  ti.uId = (UINT_PTR)target;
  // Has the tip ask ti.hwnd for the text with TTN_NEEDTEXT when it is about to show, which
  // g_needText counts.
  ti.lpszText = LPSTR_TEXTCALLBACK;
  ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, (LPARAM)&ti));
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  g_needText = 0;
  RECT r;
  GetWindowRect(target, &r);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{r.left + 10, r.top + 10});
  uihost::pump();
  // One millisecond short of the 500 ms delay. The single one added further down must make the
  // difference.
  Clock::advance(499);
  uihost::pump();
  EXPECT_FALSE(IsWindowVisible(tip)) << "not before the initial delay";
  EXPECT_EQ(g_needText, 0);
  Clock::advance(1);
  uihost::pump();
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(g_needText, 1);
  EXPECT_EQ(tipText(tip), u"Save the file");
  RECT tr;
  GetWindowRect(tip, &tr);
  EXPECT_GE(tr.top, r.top + 10) << "below the pointer";
  // The tip stays up for five seconds while the pointer rests.
  Clock::advance(5000);
  uihost::pump();
  EXPECT_FALSE(IsWindowVisible(tip)) << "gone when its time is up";
  // leaving and coming back shows it again; an owner's unterminated text is cut to 79
  g_longText = true;
  // Moves the pointer off the button, so that coming back counts as entering the tool anew.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{200, 190});
  uihost::pump();
  Clock::advance(200);
  uihost::pump();
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{r.left + 12, r.top + 12});
  uihost::pump();
  Clock::advance(500);
  uihost::pump();
  EXPECT_TRUE(IsWindowVisible(tip));
  // The owner filled all 80 places without a terminator, so one is given up for the zero and 79
  // remain.
  EXPECT_EQ(tipText(tip), std::u16string(79, u'x'));
  g_longText = false;
  // a deactivated control shows nothing; tools can be found and removed
  SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  TOOLINFO found{};
  found.cbSize = sizeof found;
  // Index 0 is the first tool. The structure comes back with the window and ID that TTM_DELTOOL
  // needs to find the tool again.
  ASSERT_TRUE(SendMessage(tip, TTM_ENUMTOOLS, 0, (LPARAM)&found));
  EXPECT_EQ(found.uId, (UINT_PTR)target);
  SendMessage(tip, TTM_DELTOOL, 0, (LPARAM)&found);
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// Toolbar buttons: a plain click, checks, a check group, and drop-downs that tell the owner
// at the press (while the button is still held), never with a click.
TEST_F(CommonControls, ToolbarButtons) {
  using uitest::Clock;
  HWND tb = child(TOOLBARCLASSNAME, TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE, 0, 0, 230, 30);
  // Must come before buttons are added, as it tells the toolbar the size of the TBBUTTON records
  // it will be given.
  SendMessage(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // Gives BTNS_DROPDOWN buttons a separate arrow part, so they can be clicked as well as dropped.
  // A whole drop-down button has no such split.
  SendMessage(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  TBBUTTON b[] = {
      {0, 10, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, (INT_PTR)TEXT("Go")},
      {0, 11, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, -1},
      {0, 0, 0, BTNS_SEP, {}, 0, -1},
      {0, 12, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, -1},
      {0, 13, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, -1},
      {0, 14, TBSTATE_ENABLED, BTNS_DROPDOWN, {}, 0, -1},
      {0, 15, TBSTATE_ENABLED, BTNS_WHOLEDROPDOWN, {}, 0, -1},
  };
  ASSERT_TRUE(SendMessage(tb, TB_ADDBUTTONS, 7, (LPARAM)b));
  // TB_GETRECT takes the command ID, not the index. `fromRight` measures from the right edge to
  // aim at one part of a split button; -1 means the centre.
  auto pointOf = [&](int command, int fromRight = -1) {
    RECT r;
    SendMessage(tb, TB_GETRECT, command, (LPARAM)&r);
    POINT p{fromRight >= 0 ? r.right - fromRight : (r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tb, &p);
    return p;
  };
  // the press alone first, so that what the owner hears before the release shows
  auto click = [&](POINT p) {
    Clock::advance(1000);
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(WM_LBUTTONDOWN, p);
    uihost::pump();
    // Marks what has arrived between press and release. A drop-down reported only at the release
    // would keep `false` and fail the comparison.
    for (auto &d : g_drops) d.second = true; // heard while the button was held
    win32ui::injectMouse(WM_LBUTTONUP, p);
    uihost::pump();
  };
  struct Step {
    int command;
    int fromRight;
    std::vector<int> commands;
    std::vector<std::pair<int, bool>> drops;
    std::vector<int> checked; // of 11, 12, 13
  };
  // Checks carry over from row to row: 11 stays checked while 12 and 13 take turns, and a second
  // click on 11 clears it. For button 14, 4 pixels from the right edge lies in the arrow and 18
  // pixels in the button part.
  const Step steps[] = {
      {10, -1, {10}, {}, {}},
      {11, -1, {11}, {}, {11}},
      {12, -1, {12}, {}, {11, 12}},
      {13, -1, {13}, {}, {11, 13}},
      {13, -1, {13}, {}, {11, 13}}, // a check group keeps one checked
      {11, -1, {11}, {}, {13}},
      {14, 4, {}, {{14, true}}, {13}},  // the arrow part of a split button
      {14, 18, {14}, {}, {13}},         // its button part clicks
      {15, -1, {}, {{15, true}}, {13}}, // a whole drop-down drops anywhere
  };
  for (const Step &s : steps) {
    g_commands.clear();
    g_drops.clear();
    click(pointOf(s.command, s.fromRight));
    EXPECT_EQ(g_commands, s.commands) << "button " << s.command;
    EXPECT_EQ(g_drops, s.drops) << "button " << s.command;
    std::vector<int> checked;
    for (int c : {11, 12, 13})
      if (SendMessage(tb, TB_ISBUTTONCHECKED, c, 0)) checked.push_back(c);
    EXPECT_EQ(checked, s.checked) << "button " << s.command;
  }
  // pressed and dragged off: no click; a disabled button does nothing
  g_commands.clear();
  POINT p = pointOf(10);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump(); // the button takes the capture
  // Moves well below the toolbar before letting go. Since the button holds the capture, the
  // release still reaches it and has to be treated as a cancelled click.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x, p.y + 100});
  win32ui::injectMouse(WM_LBUTTONUP, POINT{p.x, p.y + 100});
  uihost::pump();
  EXPECT_TRUE(g_commands.empty());
  SendMessage(tb, TB_ENABLEBUTTON, 10, FALSE);
  click(pointOf(10));
  EXPECT_TRUE(g_commands.empty());
  EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONENABLED, 10, 0));
  // a flat toolbar raises the button under the pointer
  win32ui::injectMouse(WM_MOUSEMOVE, pointOf(13));
  uihost::pump();
  // The hot item is an index, so the command ID has to be converted. The separator counts as well,
  // which puts command 13 at index 4.
  EXPECT_EQ(SendMessage(tb, TB_GETHOTITEM, 0, 0), SendMessage(tb, TB_COMMANDTOINDEX, 13, 0))
      << "hot " << SendMessage(tb, TB_GETHOTITEM, 0, 0);
}

// Time fields in the pictures the programs set, edited by keys under the test locale.
TEST_F(CommonControls, DateTimeFieldsByKeys) {
  Locale english("en_US.UTF-8");
  struct Step {
    BYTE vk;        // a key, or 0 for the character below
    char16_t ch;
    const char16_t *text;
  };
  struct Case {
    const TCHAR *format;
    WORD hour;
    const char16_t *start;
    std::vector<Step> steps;
  };
  // Digits build up a field: in the minutes 4 gives 04 and then 5 gives 45; in the hours 2 and 3
  // give 23. The arrows left and right change only the field being edited. In the second case
  // three steps up take 21 o'clock past midnight to 12 AM, and p turns that into 12 PM.
  const Case cases[] = {
      {TEXT("H:mm"), 9, u"9:05",
       {{VK_UP, 0, u"10:05"}, {VK_RIGHT, 0, u"10:05"}, {VK_UP, 0, u"10:06"}, {0, u'4', u"10:04"},
        {0, u'5', u"10:45"}, {VK_LEFT, 0, u"10:45"}, {VK_DOWN, 0, u"9:45"}, {0, u'2', u"2:45"}, {0, u'3', u"23:45"}}},
      {TEXT("h:mm tt"), 21, u"9:05 PM",
       {{VK_UP, 0, u"10:05 PM"}, {VK_UP, 0, u"11:05 PM"}, {VK_UP, 0, u"12:05 AM"}, {VK_RIGHT, 0, u"12:05 AM"},
        {VK_RIGHT, 0, u"12:05 AM"}, {0, u'p', u"12:05 PM"}, {VK_UP, 0, u"12:05 AM"}, {VK_LEFT, 0, u"12:05 AM"},
        {VK_DOWN, 0, u"12:04 AM"}}},
  };
  for (const Case &c : cases) {
    HWND dt = child(DATETIMEPICK_CLASS, DTS_TIMEFORMAT | DTS_UPDOWN | WS_TABSTOP, 5, 5, 150, 22);
    ASSERT_TRUE(SendMessage(dt, DTM_SETFORMAT, 0, (LPARAM)c.format));
    // The fields are year, month, day of the week, day, hour and minute; the day, 13, is checked
    // again at the end.
    SYSTEMTIME st{2026, 12, 0, 13, c.hour, 5, 0, 0};
    ASSERT_TRUE(SendMessage(dt, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st));
    EXPECT_EQ(text(dt), c.start);
    SetFocus(dt);
    g_dateChanges = 0;
    int edits = 0;
    for (const Step &s : c.steps) {
      if (s.vk) {
        keybd_event(s.vk, 0, 0, 0);
        keybd_event(s.vk, 0, KEYEVENTF_KEYUP, 0);
        // Moving between fields is not an edit, so left and right are not counted. The first case
        // has nine steps, two of them moves, and must report seven changes.
        if (s.vk == VK_UP || s.vk == VK_DOWN) ++edits;
      } else {
        // Posted, so the character is handled in the pump below, as typed input would be.
        PostMessageW(dt, WM_CHAR, s.ch, 1);
        ++edits;
      }
      uihost::pump();
      EXPECT_EQ(text(dt), s.text);
    }
    EXPECT_EQ(g_dateChanges, edits) << "every edit is reported";
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessage(dt, DTM_GETSYSTEMTIME, 0, (LPARAM)&got), GDT_VALID);
    // Turning the hour past midnight must leave the date alone.
    EXPECT_EQ(got.wDay, 13);
    DestroyWindow(dt);
  }
  // the locale's own time picture, and a date that does not exist
  HWND dt = child(DATETIMEPICK_CLASS, DTS_TIMEFORMAT, 5, 5, 150, 22);
  SYSTEMTIME st{2026, 2, 0, 28, 14, 30, 15, 0};
  SendMessage(dt, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
  char16_t want[64] = {};
  // The expected text comes from the system's own formatting, so the check does not spell out the
  // locale's picture.
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, reinterpret_cast<LPWSTR>(want), 64);
  EXPECT_EQ(text(dt), std::u16string(want)) << "the locale's time picture";
  // February 2026 has 28 days, so the message must refuse the 30th.
  st.wDay = 30;
  EXPECT_FALSE(SendMessage(dt, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st));
}

// A toolbar with TBSTYLE_TOOLTIPS shows its buttons' tips, texts from its owner by command.
TEST_F(CommonControls, ToolbarTips) {
  using uitest::Clock;
  HWND tb = child(TOOLBARCLASSNAME, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE, 0, 0, 230, 30);
  TBBUTTON b[] = {{0, 10, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1}, {0, 11, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1}};
  SendMessage(tb, TB_ADDBUTTONS, 2, (LPARAM)b);
  // The toolbar made this tip window itself because of TBSTYLE_TOOLTIPS, and gave it one tool for
  // each of the two buttons.
  HWND tips = (HWND)SendMessage(tb, TB_GETTOOLTIPS, 0, 0);
  ASSERT_TRUE(tips);
  EXPECT_EQ(SendMessage(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
  RECT r;
  SendMessage(tb, TB_GETRECT, 10, (LPARAM)&r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tb, &p);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  uihost::pump();
  Clock::advance(500);
  uihost::pump();
  EXPECT_TRUE(IsWindowVisible(tips));
  // The owner chooses this text when idFrom is 10, which shows that the toolbar asks by command
  // ID.
  EXPECT_EQ(tipText(tips), u"Go now");
  DestroyWindow(tb);
  EXPECT_FALSE(IsWindow(tips)) << "the toolbar's own tips go with it";
}

} // namespace
