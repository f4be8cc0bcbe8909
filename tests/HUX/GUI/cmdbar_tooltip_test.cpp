// The button bar's tip: the one-second delay on the test clock, following the pointer,
// cancelling, the text cut and the tip window's own sizing.
#include "CmdBarTest.h"

using namespace cmdbartest;
using uitest::Clock;

namespace {

class CmdBarTip : public CmdBarTest {
protected:
  HWND owner = nullptr, bar = nullptr;
  void SetUp() override {
    CmdBarTest::SetUp();
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{630, 470});
    owner = makeOwner(10, 10, 400, 200);
    bar = makeBar(owner, false, nullptr, 0, 0, 400, 30);
    addButton(bar, "One", 1, 0, -1, "First tip");
    addButton(bar, "Two", 2, 0, -1, "Second & tip");
    addButton(bar, "Bare", 3); // no tip
    uihost::pump();
  }
  C32ControlContext *c() { return ctx(bar); }
  POINT at(int i) { return screenOf(bar, c()->items[i].rcItem); }
  std::string tipText() {
    char buf[2048];
    GetWindowTextA(c()->tooltip, buf, sizeof buf);
    return buf;
  }
  bool tipShown() { return IsWindowVisible(c()->tooltip) != 0; }
};

TEST_F(CmdBarTip, ShowsAfterOneSecondBelowTheButtonAtThePointer) {
  move(at(2));
  EXPECT_EQ(c()->tooltipTimer, 0u); // an empty tip starts no timer
  move(at(0));
  EXPECT_NE(c()->tooltipTimer, 0u);
  Clock::advance(999);
  uihost::pump();
  EXPECT_FALSE(tipShown());
  Clock::advance(1);
  uihost::pump();
  ASSERT_TRUE(tipShown());
  EXPECT_EQ(tipText(), "First tip");
  RECT r;
  GetWindowRect(c()->tooltip, &r);
  POINT bottom{0, c()->items[0].rcItem.bottom};
  ClientToScreen(bar, &bottom);
  EXPECT_EQ(r.left, at(0).x);
  EXPECT_EQ(r.top, bottom.y + 5);
  // on to the next button at once, without a new delay
  move(at(1));
  EXPECT_TRUE(tipShown());
  EXPECT_EQ(tipText(), "Second & tip");
  EXPECT_EQ(c()->tooltipTimer, 0u);
  move(at(2)); // a button without a tip hides it
  EXPECT_FALSE(tipShown());
}

TEST_F(CmdBarTip, APressCancelsAPendingTip) {
  move(at(0));
  ASSERT_NE(c()->tooltipTimer, 0u);
  win32ui::injectMouse(WM_LBUTTONDOWN, at(0));
  uihost::pump();
  EXPECT_EQ(c()->tooltipTimer, 0u);
  Clock::advance(2000);
  uihost::pump();
  EXPECT_FALSE(tipShown());
  move(at(1)); // while the button is held no tip is started
  EXPECT_EQ(c()->tooltipTimer, 0u);
  win32ui::injectMouse(WM_LBUTTONUP, at(1));
  uihost::pump();
}

TEST_F(CmdBarTip, TextCutToItsFirst1024BytesOnAWholeCharacter) {
  HWND tip = c()->tooltip;
  std::string base(1023, 'a');
  SetWindowTextA(tip, base.c_str());
  RECT exact;
  GetWindowRect(tip, &exact);
  // an 'é' straddling byte 1024 and more after it: measured as the 1023 'a' alone
  std::string straddling = base;
  straddling += "\xc3\xa9";
  straddling.append(500, 'b');
  SetWindowTextA(tip, straddling.c_str());
  RECT cut;
  GetWindowRect(tip, &cut);
  EXPECT_EQ(cut.right - cut.left, exact.right - exact.left);
  std::string longer = base;
  longer.append(1, 'a');
  longer.append(500, 'b');
  SetWindowTextA(tip, longer.c_str());
  GetWindowRect(tip, &cut);
  EXPECT_GT(cut.right - cut.left, exact.right - exact.left);
}

TEST_F(CmdBarTip, SameFontTwiceDoesNotResize) {
  HWND tip = c()->tooltip;
  HFONT font = HFONT(SendMessageA(tip, WM_GETFONT, 0, 0));
  EXPECT_EQ(font, c()->font);
  SetWindowTextA(tip, "Sized");
  SetWindowPos(tip, nullptr, 0, 0, 5, 5, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageA(tip, WM_SETFONT, WPARAM(font), 0);
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.right - r.left, 5);
  SendMessageA(tip, WM_SETFONT, 0, 0); // the system font: sized to the text again
  GetWindowRect(tip, &r);
  EXPECT_GT(r.right - r.left, 5);
  // the tip's size from its text: cx + 2 + 5 * cy / 13 by cy + 2 * cy / 13 + 2
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE sz;
  GetTextExtentPoint32A(dc, "Sized", 5, &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(r.right - r.left, sz.cx + 2 + 5 * sz.cy / 13);
  EXPECT_EQ(r.bottom - r.top, sz.cy + 2 * sz.cy / 13 + 2);
}

TEST_F(CmdBarTip, Golden) {
  move(at(0));
  Clock::advance(1000);
  uihost::pump();
  ASSERT_TRUE(tipShown());
  uitest::expectGolden(uihost::captureWindow(c()->tooltip), "cmdbar_tip", true);
}

} // namespace
