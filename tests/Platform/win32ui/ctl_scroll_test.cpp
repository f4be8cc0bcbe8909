// Scroll bars, the control and the window bars: the codes for arrows, pages and the
// thumb, auto-repeat on the test clock, and bars that come and go with their range.
#include "CtlHarness.h"

using namespace ctltest;
using uitest::Clock;

namespace {

class ScrollBars : public CtlTest {};

std::vector<int> codes() {
  std::vector<int> out;
  for (const Scroll &s : scrolls()) out.push_back(s.code);
  return out;
}

// A vertical bar control 16 x 160 at (10, 10) of the host: arrows of 16, a track of 128.
HWND barControl(HWND host, int pos) {
  HWND b = makeControl(host, TEXT("ScrollBar"), TEXT(""), SBS_VERT, 5, 10, 10, 16, 160);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, pos, 0};
  SetScrollInfo(b, SB_CTL, &si, TRUE);
  return b;
}

POINT at(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

void pressAndRelease(POINT down, POINT up) {
  win32ui::injectMouse(WM_MOUSEMOVE, down);
  win32ui::injectMouse(WM_LBUTTONDOWN, down);
  if (up.x != down.x || up.y != down.y) win32ui::injectMouse(WM_MOUSEMOVE, up);
  win32ui::injectMouse(WM_LBUTTONUP, up);
  uihost::pump();
}

TEST_F(ScrollBars, CodesForArrowsPagesAndThumb) {
  struct Case {
    const char *name;
    int pos;        // before the press
    int y, upY;     // press and release, bar client coordinates
    std::vector<int> codes;
  };
  // the thumb of a page of 10 in 100 is 12 pixels long; at 0 it spans 16..28
  const Case cases[] = {
      {"up arrow", 50, 5, 5, {SB_LINEUP, SB_ENDSCROLL}},
      {"down arrow", 0, 155, 155, {SB_LINEDOWN, SB_ENDSCROLL}},
      {"page below the thumb", 0, 100, 100, {SB_PAGEDOWN, SB_ENDSCROLL}},
      {"page above the thumb", 50, 20, 20, {SB_PAGEUP, SB_ENDSCROLL}},
      {"thumb", 0, 20, 78, {SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}},
      {"press on an arrow, release elsewhere", 0, 155, 60, {SB_LINEDOWN, SB_ENDSCROLL}},
  };
  for (const Case &c : cases) {
    HWND host = makeHost();
    HWND b = barControl(host, c.pos);
    scrolls().clear();
    pressAndRelease(at(b, 8, c.y), at(b, 8, c.upY));
    EXPECT_EQ(codes(), c.codes) << c.name;
    for (const Scroll &s : scrolls()) EXPECT_EQ(s.from, b) << c.name;
    EXPECT_EQ(GetCapture(), nullptr) << c.name;
    DestroyWindow(host);
  }
  // the thumb moved 58 pixels of a 116-pixel run: half the range of 0..90
  HWND host = makeHost();
  HWND b = barControl(host, 0);
  scrolls().clear();
  pressAndRelease(at(b, 8, 20), at(b, 8, 78));
  ASSERT_EQ(scrolls().size(), 3u);
  EXPECT_EQ(scrolls()[0].pos, 45);
  EXPECT_EQ(scrolls()[1].pos, 45);
  EXPECT_EQ(GetScrollPos(b, SB_CTL), 0) << "the owner moves the position, not the bar";
}

// Holding an arrow repeats on the clock: first after 400 ms, then every 100 ms.
TEST_F(ScrollBars, ArrowRepeatsOnTheClock) {
  HWND host = makeHost();
  HWND b = barControl(host, 0);
  scrolls().clear();
  int lineDowns = 0;
  std::vector<int> seenAtMarker;
  onScroll() = [&](const Scroll &s) {
    if (s.code != SB_LINEDOWN) return;
    ++lineDowns;
    if (lineDowns == 1) {
      Clock::advance(399); // not yet
      onMarker() = [&] {
        seenAtMarker.push_back(lineDowns);
        Clock::advance(1);
      };
      PostMessage(host, WM_USER, 0, 0);
    } else if (lineDowns == 2) {
      Clock::advance(100);
    } else if (lineDowns == 3) {
      win32ui::injectMouse(WM_LBUTTONUP, at(b, 8, 155));
    }
  };
  POINT p = at(b, 8, 155);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
  EXPECT_EQ(seenAtMarker, std::vector<int>{1}) << "399 ms after the press nothing repeated";
  EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
}

HWND scrolledWindow() {
  HWND w = makeHost(120, 100, WS_VSCROLL);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  uihost::pump();
  return w;
}

TEST_F(ScrollBars, WindowBarGivesTheSameCodes) {
  HWND w = scrolledWindow();
  RECT wr;
  GetWindowRect(w, &wr);
  POINT down{wr.right - 8, wr.bottom - 8};
  pressAndRelease(down, down);
  EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
  for (const Scroll &s : scrolls()) EXPECT_EQ(s.from, nullptr) << "a window bar names no control";
  scrolls().clear();
  POINT page{wr.right - 8, wr.top + 70};
  pressAndRelease(page, page);
  EXPECT_EQ(codes(), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
}

// A range that needs no bar hides a window bar, unless SIF_DISABLENOSCROLL keeps it
// shown and disabled.
TEST_F(ScrollBars, BarsComeAndGoWithTheRange) {
  HWND w = scrolledWindow();
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 120 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE, 0, 9, 20, 0, 0};
  SetScrollInfo(w, SB_VERT, &fits, TRUE);
  EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 120);
  fits.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(w, SB_VERT, &fits, TRUE);
  EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  RECT wr;
  GetWindowRect(w, &wr);
  POINT arrow{wr.right - 8, wr.bottom - 8};
  pressAndRelease(arrow, arrow);
  EXPECT_TRUE(scrolls().empty()) << "a disabled bar gives no codes";
  SCROLLINFO needs{sizeof needs, SIF_RANGE | SIF_PAGE, 0, 99, 20, 0, 0};
  SetScrollInfo(w, SB_VERT, &needs, TRUE);
  pressAndRelease(arrow, arrow);
  EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
}

TEST_F(ScrollBars, KeysOnAFocusedBar) {
  HWND host = makeHost();
  HWND b = barControl(host, 0);
  SetFocus(b);
  scrolls().clear();
  const std::pair<BYTE, int> keys[] = {{VK_DOWN, SB_LINEDOWN}, {VK_UP, SB_LINEUP}, {VK_NEXT, SB_PAGEDOWN},
                                       {VK_PRIOR, SB_PAGEUP},  {VK_HOME, SB_TOP},  {VK_END, SB_BOTTOM}};
  std::vector<int> want;
  for (auto &k : keys) {
    press(k.first);
    want.push_back(k.second);
    want.push_back(SB_ENDSCROLL);
  }
  EXPECT_EQ(codes(), want);
}

} // namespace
