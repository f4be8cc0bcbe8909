// The command bar with menu bar 104: its buttons, place and height, a tap that tells the owner
// before the popup shows, a chosen entry's command, and its look.
#include "ShellTest.h"

#include "afxext.h"

#include <deque>
#include <functional>

using namespace uitest;

namespace {

// The frame: runs a script step each time a menu loop waits, and may change its menu when
// told the popup is about to show.
struct Frame {
  static std::deque<std::function<void()>> &script() {
    static std::deque<std::function<void()>> s;
    return s;
  }
  static std::function<void(HMENU)> &onInitPopup() {
    static std::function<void(HMENU)> f;
    return f;
  }
  static std::vector<WPARAM> &commands() {
    static std::vector<WPARAM> c;
    return c;
  }
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITMENUPOPUP:
      if (onInitPopup()) onInitPopup()(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_ENTERIDLE:
      if (script().empty()) {
        EndMenu();
      } else {
        auto step = std::move(script().front());
        script().pop_front();
        step();
      }
      return 0;
    case WM_COMMAND: commands().push_back(wp); return 0;
    default: return DefWindowProcW(h, m, wp, lp);
    }
  }
  static HWND make() {
    static bool reg = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = u"TestCeFrame";
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      return RegisterClassW(&wc) != 0;
    }();
    (void)reg;
    script().clear();
    onInitPopup() = nullptr;
    commands().clear();
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND h = CreateWindowExW(0, u"TestCeFrame", u"Marvane", WS_VISIBLE, work.left, work.top, work.right - work.left,
                             work.bottom - work.top, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(h);
    return h;
  }
};

HWND popupWindow() { return FindWindowW(u"#32768", nullptr); }

class CommandBar : public ShellTest {
protected:
  HWND makeBar(HWND frame) {
    HWND bar = CommandBar_CreateEx(GetModuleHandleW(nullptr), frame, 59392, 0x50002800u);
    EXPECT_TRUE(bar);
    EXPECT_TRUE(CommandBar_InsertMenubar(bar, GetModuleHandleW(nullptr), 104, 0));
    uihost::pump();
    return bar;
  }
};

TEST_F(CommandBar, MenuBarButtonsPlaceAndHeight) {
  HWND frame = Frame::make();
  HWND bar = makeBar(frame);
  EXPECT_TRUE(CommandBar_IsVisible(bar));
  EXPECT_EQ(CommandBar_ButtonCount(bar), 3);
  EXPECT_EQ(CommandBar_Height(bar), 26);
  EXPECT_EQ(str(rectOf(bar)), "0,294,214,320"); // the bottom row left of the panel button
  RECT b0, b1, b2;
  ASSERT_TRUE(CommandBar_GetButtonRect(bar, 0, &b0));
  ASSERT_TRUE(CommandBar_GetButtonRect(bar, 1, &b1));
  ASSERT_TRUE(CommandBar_GetButtonRect(bar, 2, &b2));
  EXPECT_EQ(b0.left, 0);
  EXPECT_EQ(b1.left, b0.right);
  EXPECT_EQ(b2.left, b1.right);
  EXPECT_EQ(b0.top, 294);
  EXPECT_EQ(b2.bottom, 320);
  EXPECT_FALSE(CommandBar_GetButtonRect(bar, 3, &b0));
  // the third button's popup is the Manage menu
  HMENU manage = CommandBar_GetMenu(bar, 2);
  ASSERT_TRUE(manage);
  EXPECT_EQ(GetMenuItemCount(manage), 3);
  EXPECT_EQ(GetMenuItemID(manage, 2), 10030u);
  EXPECT_TRUE(GetSubMenu(manage, 0));
  EXPECT_EQ(GetMenuItemCount(CommandBar_GetMenu(bar, WORD(-1))), 3);
  ASSERT_TRUE(CommandBar_SetStyle(bar, 0x22));
  EXPECT_EQ(CommandBar_GetStyle(bar), 0x22u);
  ASSERT_TRUE(CommandBar_Show(bar, FALSE));
  EXPECT_FALSE(CommandBar_IsVisible(bar));
  EXPECT_EQ(GetActiveWindow(), frame); // the bar never took the activation
  // a bar on no window, and calls on a window that is no bar
  EXPECT_EQ(CommandBar_Create(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(CommandBar_Height(frame), 0);
  EXPECT_FALSE(CommandBar_InsertMenubar(frame, nullptr, 104, 0));
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(bar)); // owned: goes with its frame
}

TEST_F(CommandBar, ATapTellsTheOwnerFirstThenOpensThePopupAboveTheBarAndAnEntryPostsItsCommand) {
  HWND frame = Frame::make();
  HWND bar = makeBar(frame);
  RECT b0;
  ASSERT_TRUE(CommandBar_GetButtonRect(bar, 0, &b0));
  HMENU tools = CommandBar_GetMenu(bar, 0);

  // first as it is: remember the popup's place and width
  RECT plain{};
  Frame::script() = {[&] {
    plain = rectOf(popupWindow());
    EndMenu();
  }};
  Input::click((b0.left + b0.right) / 2, 307);
  EXPECT_EQ(plain.bottom, 294); // above the bar
  EXPECT_EQ(plain.left, b0.left);

  // the owner renames an entry when told: the popup shows the new text
  std::vector<std::string> order;
  Frame::onInitPopup() = [&](HMENU m) {
    order.push_back(IsWindowVisible(popupWindow()) ? "init after show" : "init");
    if (m == tools) ModifyMenuW(m, 0, MF_BYPOSITION | MF_STRING, 10004, u"Refresh the list of every member now");
  };
  RECT changed{};
  Frame::script() = {[&] {
                       order.push_back("shown");
                       changed = rectOf(popupWindow());
                       // choose the first entry
                       RECT p = changed;
                       win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.left + 20, p.top + 10});
                       win32ui::injectMouse(WM_LBUTTONDOWN, POINT{p.left + 20, p.top + 10});
                       win32ui::injectMouse(WM_LBUTTONUP, POINT{p.left + 20, p.top + 10});
                     }};
  Input::click((b0.left + b0.right) / 2, 307);
  uihost::pump();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "init");
  EXPECT_EQ(order[1], "shown");
  EXPECT_GT(changed.right - changed.left, plain.right - plain.left);
  EXPECT_EQ(Frame::commands(), (std::vector<WPARAM>{MAKEWPARAM(10004, 0)}));
  EXPECT_EQ(popupWindow(), nullptr);
  EXPECT_EQ(GetActiveWindow(), frame);
}

TEST_F(CommandBar, Golden) {
  HWND frame = Frame::make();
  makeBar(frame);
  uihost::pump();
  expectGolden(uihost::captureRect(RECT{0, 294, 240, 320}), "wince_commandbar", true);
}

} // namespace

namespace {
// The class layer's bar over the same calls, as the handheld frame makes it.
TEST_F(CommandBar, ClassLayerBarHoldsMenuBar104) {
  HWND frame = Frame::make();
  {
    CCeCommandBar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(frame), 0x50002800u, 59392));
    CMenu *menu = bar.InsertMenuBar(104);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetMenuItemCount(), 3u);
    ASSERT_TRUE(bar.GetMenu(2));
    EXPECT_EQ(bar.GetMenu(2)->GetMenuItemID(2), 10030u);
    bar.SetBarStyle(bar.GetBarStyle() | 0x22);
    EXPECT_EQ(bar.GetBarStyle(), 0x22u);
    EXPECT_EQ(bar.Height(), 26);
    EXPECT_TRUE(IsWindowVisible(bar.GetSafeHwnd()));
    EXPECT_EQ(str(rectOf(bar.GetSafeHwnd())), "0,294,214,320");
  }
  EXPECT_EQ(FindWindowW(u"CommandBar", nullptr), nullptr); // gone with its object
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
}
} // namespace
