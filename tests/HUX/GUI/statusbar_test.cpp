// NEB_CStatusBar: pane and tray layout, the size grip, mouse reports and menus, tooltips
// and the classic drawing.
#include "CmdBarTest.h"
#include "NEB_CStatusBar.h"
#include "NEB_TextUnits.h"

using namespace cmdbartest;

namespace {

// Creates status bars on a parent window and checks pane and tray rectangles, grip pixels,
// tooltips, menus and the mouse notifications the parent receives. A notification reaches
// parentProc as WM_NOTIFY and is copied into reports(); other messages go on to ownerProc, and
// menu messages are read back from ownerLog(). Both logs outlive a test, so SetUp empties them,
// and a step that must report nothing clears reports() just before it. The last test uses no bar
// and calls the text cutting directly.
struct Report {
  int pane, tray, message;
  POINT pt;
};
std::vector<Report> &reports() {
  static std::vector<Report> r;
  return r;
}

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NEB_NMSBMOUSE *>(lp);
    // The code in the header is tested first, because another notification may carry a smaller
    // structure, and the pane, tray and message fields can be read only behind this code.
    if (nm->hdr.code == NEB_SBN_MOUSE) reports().push_back(Report{nm->pane, nm->tray, nm->message, nm->pt});
    return 0;
  }
  return ownerProc(h, m, wp, lp);
}

HWND makeParent(DWORD style, int cx, int cy) {
  // A class name can be registered only once per process, so the static initialiser does it on the
  // first call and later calls skip it.
  static bool reg = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "StatusParent";
    return RegisterClassA(&wc) != 0;
  }();
  (void)reg;
  HWND h = CreateWindowExA(0, "StatusParent", "P", WS_POPUP | WS_VISIBLE | style, 0, 0, cx, cy, nullptr, nullptr,
                           nullptr, nullptr);
  SetActiveWindow(h);
  return h;
}

class StatusBar : public uitest::UiTest {
protected:
  void SetUp() override {
    reports().clear();
    ownerLog().clear();
    // Parks the pointer outside the parents used here, which start at the origin and reach 400 by
    // 100 at most, so no hover carries over from an earlier test.
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{630, 470});
  }
  void TearDown() override {
    uitest::UiTest::TearDown();
    // Frees the temporary CWnd objects that FromHandle made for the parent handles; MFC otherwise
    // does this in idle time.
    CWnd::DeleteTempMap();
  }
  _SB_PANE pane(int width, const char *text = "", const char *tip = "") {
    _SB_PANE p;
    p.width = width;
    p.text = text;
    p.tooltip = tip;
    return p;
  }
  RECT client(NEB_CStatusBar &bar) {
    RECT r;
    GetClientRect(bar.m_hWnd, &r);
    return r;
  }
};

TEST_F(StatusBar, OverflowingPanesAreCutAndLaterOnesDropped) {
  HWND parent = makeParent(0, 200, 100);
  NEB_CStatusBar bar;
  ASSERT_TRUE(bar.Create(0, WS_VISIBLE | NEB_SBS_SIZEGRIP, RECT{0, 80, 200, 100}, CWnd::FromHandle(parent), 9));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bar.setPane(i, pane(80, "text")));
  EXPECT_FALSE(bar.setPane(-1, pane(1)));
  // A pane takes its width plus 8, starting at 2, with 3 between panes: 2 + 88 = 90, 93 + 88 =
  // 181, and 184 + 88 = 272 is cut to the bar's 200.
  const RECT p0{2, 0, 90, 20}, p1{93, 0, 181, 20}, p2{184, 0, 200, 20};
  EXPECT_TRUE(EqualRect(&bar.pane(0)->rcPane, &p0));
  EXPECT_TRUE(EqualRect(&bar.pane(1)->rcPane, &p1));
  EXPECT_TRUE(EqualRect(&bar.pane(2)->rcPane, &p2)); // cut at the usable end
  EXPECT_TRUE(IsRectEmpty(&bar.pane(3)->rcPane));
  EXPECT_TRUE(IsRectEmpty(&bar.trayArea()));
  EXPECT_TRUE(IsRectEmpty(&bar.sizeGrip())); // no grip for a parent of fixed size
}

TEST_F(StatusBar, GripForAResizableParentAndTrayIconsKeepTheirPlaces) {
  HWND parent = makeParent(WS_THICKFRAME, 300, 100);
  NEB_CStatusBar bar;
  ASSERT_TRUE(bar.Create(0, WS_VISIBLE | NEB_SBS_SIZEGRIP, RECT{0, 60, 280, 82}, CWnd::FromHandle(parent), 9));
  const RECT grip{280 - 15, 22 - 15, 280, 22};
  EXPECT_TRUE(EqualRect(&bar.sizeGrip(), &grip));
  bar.setPane(0, pane(50, "a", "pane tip"));
  HICON icons[3] = {makeIcon(RGB(200, 0, 0)), makeIcon(RGB(0, 150, 0)), makeIcon(RGB(0, 0, 200))};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bar.setTrayIcon(i, icons[i], "tip", 0));
  EXPECT_FALSE(bar.setTrayIcon(4, nullptr, "x", 0));
  // The tray fills the space between pane and grip: the pane of width 50 ends at 60, 3 further on
  // is 63, and the grip starts at 280 - 15 = 265.
  const RECT tray{2 + 58 + 3, 0, 265, 22};
  EXPECT_TRUE(EqualRect(&bar.trayArea(), &tray));
  // right to left from the tray's right edge less 4, 3 apart
  const int top = 1 + (22 - 16) / 2;
  const RECT last{265 - 4 - 16, top, 265 - 4, top + 16};
  EXPECT_TRUE(EqualRect(&bar.trayIcon(2)->rcIcon, &last));
  const RECT first = bar.trayIcon(0)->rcIcon, middle = bar.trayIcon(1)->rcIcon;
  // The last icon spans 245 to 261, so the middle one ends at 242 and the first at 223.
  EXPECT_EQ(middle.right, last.left - 3);
  EXPECT_EQ(first.right, middle.left - 3);
  bar.setTrayIcon(1, icons[0], "other", 0); // replaced in place
  EXPECT_TRUE(EqualRect(&bar.trayIcon(1)->rcIcon, &middle));
  bar.removeTrayIcon(1); // the others keep their places
  EXPECT_EQ(bar.trayIcon(1), nullptr);
  EXPECT_TRUE(EqualRect(&bar.trayIcon(0)->rcIcon, &first));
  EXPECT_TRUE(EqualRect(&bar.trayIcon(2)->rcIcon, &last));
  // the tooltips follow: one tool per pane and icon with a tip, at their rectangles
  CToolTipCtrl &tips = bar.tooltips();
  // Pane 0 and icons 0 and 2 count; removing icon 1 took its tool away too.
  EXPECT_EQ(tips.SendMessage(TTM_GETTOOLCOUNT, 0, 0), 3);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  ASSERT_TRUE(tips.SendMessage(TTM_ENUMTOOLS, 0, LPARAM(&ti)));
  EXPECT_TRUE(EqualRect(&ti.rect, &bar.pane(0)->rcPane));
  ASSERT_TRUE(tips.SendMessage(TTM_ENUMTOOLS, 2, LPARAM(&ti)));
  EXPECT_TRUE(EqualRect(&ti.rect, &last));
  bar.setPane(0, pane(120, "wider", "pane tip"));
  ASSERT_TRUE(tips.SendMessage(TTM_ENUMTOOLS, 0, LPARAM(&ti)));
  EXPECT_EQ(ti.rect.right, 2 + 128);
  for (HICON i : icons) DestroyIcon(i);
}

TEST_F(StatusBar, GripLineProbes) {
  HWND parent = makeParent(WS_THICKFRAME, 300, 100);
  NEB_CStatusBar bar;
  ASSERT_TRUE(bar.Create(0, WS_VISIBLE | NEB_SBS_SIZEGRIP, RECT{0, 60, 200, 82}, CWnd::FromHandle(parent), 9));
  uihost::pump();
  uihost::Image img = uihost::captureWindow(bar.m_hWnd);
  // A COLORREF keeps red in the lowest byte, while the captured image keeps it in the highest of
  // three, so the channels are swapped for comparing.
  auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  const uint32_t shadow = rgb(GetSysColor(COLOR_BTNSHADOW)), light = rgb(GetSysColor(COLOR_BTNHIGHLIGHT)),
                 face = rgb(GetSysColor(COLOR_BTNFACE));
  const int r = 200, b = 22;
  // the line of i = right + bottom - x - y: 1-3 shadow, 4 highlight, 5 none, ...
  struct Probe {
    // The pattern repeats every five lines: (r - 3, b - 3) gives i = 6, shadow again, and (r - 7,
    // b - 7) gives 14, highlight.
    int x, y;
    uint32_t color;
  } probes[] = {{r - 1, b - 1, shadow}, {r - 2, b - 1, shadow}, {r - 2, b - 2, light}, {r - 3, b - 2, face},
                {r - 3, b - 3, shadow}, {r - 4, b - 5, light},  {r - 5, b - 5, face},  {r - 6, b - 6, shadow},
                {r - 7, b - 7, light}};
  for (const Probe &p : probes) EXPECT_EQ(img.at(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(StatusBar, MouseReportsAndMenus) {
  HWND parent = makeParent(0, 300, 100);
  NEB_CStatusBar bar;
  ASSERT_TRUE(bar.Create(0, WS_VISIBLE, RECT{0, 60, 300, 82}, CWnd::FromHandle(parent), 9));
  bar.setPane(0, pane(60, "plain"));
  HMENU paneMenu = CreatePopupMenu(), trayMenu = CreatePopupMenu();
  AppendMenuA(paneMenu, MF_STRING, 31, "Pane item");
  AppendMenuA(trayMenu, MF_STRING, 32, "Tray item");
  _SB_PANE withMenu = pane(60, "menu");
  withMenu.menu = paneMenu;
  withMenu.arrow = 1;
  bar.setPane(1, withMenu);
  HICON icon = makeIcon(RGB(0, 0, 200));
  bar.setTrayIcon(0, icon, "", UINT_PTR(trayMenu));
  bar.setTrayIcon(1, icon, "", 0);
  uihost::pump();
  POINT p = screenOf(bar.m_hWnd, bar.pane(0)->rcPane);
  move(p);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].pane, 0);
  EXPECT_EQ(reports()[0].tray, -1);
  EXPECT_EQ(reports()[0].message, int(WM_MOUSEMOVE));
  EXPECT_EQ(reports()[0].pt.x, p.x);
  EXPECT_EQ(reports()[0].pt.y, p.y);
  POINT t1 = screenOf(bar.m_hWnd, bar.trayIcon(1)->rcIcon);
  move(t1);
  EXPECT_EQ(reports().back().tray, 1);
  EXPECT_EQ(reports().back().pane, -1);
  // nothing is reported for empty space
  reports().clear();
  RECT gap = bar.trayArea();
  gap.right = bar.trayIcon(0)->rcIcon.left - 1;
  move(screenOf(bar.m_hWnd, gap));
  EXPECT_TRUE(reports().empty());
  // a right press on a tray icon with a menu opens it at the pointer and reports nothing
  POINT t0 = screenOf(bar.m_hWnd, bar.trayIcon(0)->rcIcon);
  move(t0);
  // The move onto the icon may report itself, so the log is emptied here and the check below
  // concerns the press alone.
  reports().clear();
  win32ui::injectMouse(WM_RBUTTONDOWN, t0);
  uihost::pump();
  EXPECT_TRUE(reports().empty());
  ASSERT_EQ(popups().size(), 1u);
  RECT r;
  GetWindowRect(popups()[0], &r);
  EXPECT_EQ(r.right, t0.x);   // 0x2A: right and bottom aligned at the point
  EXPECT_EQ(r.bottom, t0.y);
  // The 1 tells that the menu loop was entered through TrackPopupMenu and not from a menu bar.
  EXPECT_EQ(ownerLog(), (std::vector<std::string>{"INITMENUPOPUP [Tray item]", "ENTERMENULOOP 1"}));
  uitest::Input::key(VK_ESCAPE);
  win32ui::injectMouse(WM_RBUTTONUP, t0);
  uihost::pump();
  EXPECT_TRUE(popups().empty());
  // a left press on the pane with a menu opens it above the pane
  POINT p1 = screenOf(bar.m_hWnd, bar.pane(1)->rcPane);
  move(p1);
  reports().clear();
  win32ui::injectMouse(WM_LBUTTONDOWN, p1);
  uihost::pump();
  ASSERT_EQ(popups().size(), 1u);
  GetWindowRect(popups()[0], &r);
  // Pane rectangles are in the bar's client coordinates and GetWindowRect answers in screen ones,
  // hence the conversion. The one pixel added to the top lets the menu overlap the pane's first
  // row.
  POINT corner{bar.pane(1)->rcPane.left, bar.pane(1)->rcPane.top + 1};
  ClientToScreen(bar.m_hWnd, &corner);
  EXPECT_EQ(r.left, corner.x);
  EXPECT_EQ(r.bottom, corner.y);
  EXPECT_TRUE(reports().empty());
  uitest::Input::key(VK_ESCAPE);
  win32ui::injectMouse(WM_LBUTTONUP, p1);
  uihost::pump();
  DestroyIcon(icon);
  DestroyMenu(paneMenu);
  DestroyMenu(trayMenu);
}

TEST_F(StatusBar, Golden) {
  HWND parent = makeParent(WS_THICKFRAME, 400, 100);
  NEB_CStatusBar bar;
  ASSERT_TRUE(bar.Create(0, WS_VISIBLE | NEB_SBS_SIZEGRIP, RECT{0, 70, 360, 92}, CWnd::FromHandle(parent), 9));
  HICON red = makeIcon(RGB(200, 0, 0)), blue = makeIcon(RGB(0, 0, 200));
  // The three panes cover different drawing: icon, arrow and border; bold with border; and a text
  // too long for its width.
  _SB_PANE a = pane(90, "Online", "");
  a.icon = red;
  a.arrow = 1;
  a.border = 1;
  _SB_PANE b = pane(70, "Bold text", "");
  b.bold = 1;
  b.border = 1;
  _SB_PANE c = pane(40, "Shortened text");
  bar.setPane(0, a);
  bar.setPane(1, b);
  bar.setPane(2, c);
  bar.setTrayIcon(0, blue, "", 0);
  bar.setTrayIcon(1, red, "", 0);
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(bar.m_hWnd), "statusbar", true);
  DestroyIcon(red);
  DestroyIcon(blue);
}

} // namespace

// Pane texts are cut on whole characters: an ASCII letter after a multi-byte one takes only
// itself away.
TEST_F(StatusBar, TextsAreCutOnWholeCharacters) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  auto width = [dc](const std::string &s) {
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
    return int(sz.cx);
  };
  const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  struct Case {
    std::string text, fitting;
    // With keep 1 the first character stays although it does not fit: the last two cases differ
    // only in keep, and give bare dots and the euro sign with dots.
    int keep;
    std::string expected;
  } cases[] = {
      {"ab" + euro + "cd", "ab" + euro + "...", 0, "ab" + euro + "..."},
      {"ab" + euro + "cd", "ab" + euro + "cd", 0, "ab" + euro + "cd"},
      {"a" + smile + "bcdefgh", "a" + smile + "...", 0, "a" + smile + "..."},
      {euro + "bc", "", 0, "..."},
      {euro + "bc", "", 1, euro + "..."},
  };
  // The limit is the measured width of a chosen string, taken in the same device context as the
  // cut. In the first case the room fits "ab", the euro sign and the dots, so c and d go and the
  // sign's three bytes stay together.
  for (const Case &c : cases)
    EXPECT_EQ(tfunits::cutWithEllipsis(dc, c.text, width(c.fitting), c.keep), c.expected) << c.text;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}
