// The filter toolbar: the button text from the engine's filter, the label, the 20-byte cut and
// the menu request, with a stand-in for the engine's current filter.
#include "FakeFilter.h"
#include "GuiTest.h"
#include "NEB_CFilterToolbar.h"

#include <memory>

using namespace guitest;

namespace {

// A function-local static shared by the window procedure, which has no access to the fixture, and
// the tests that read it.
int &menuRequests() {
  static int n = 0;
  return n;
}

// Stands in for the window that owns the toolbar: it counts menu requests and shows no menu, so a
// test can go on after the click.
LRESULT filterParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // The message number comes from a call at run time, so it cannot be a case label in a switch.
  if (m == NEB_CFilterToolbar::showMenuMessage()) {
    ++menuRequests();
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

class FilterToolbar : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The static's initialiser runs once per process. Registering the same class name again for
    // the next test would fail.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = filterParentProc;
      wc.lpszClassName = TEXT("FilterParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    // The counter and the fake filter are globals that outlive a test, so each test starts from
    // zero requests and filter 0.
    menuRequests() = 0;
    fakefilter::value = 0;
    fakefilter::name = "";
    parent = CreateWindowEx(0, TEXT("FilterParent"), TEXT("P"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr,
                            nullptr, nullptr);
    icon = solidIcon(16, RGB(40, 120, 200), 2);
  }
  void TearDown() override {
    // The bar was given the icon, so it goes before the icon is destroyed.
    bar.reset();
    DestroyIcon(icon);
    GuiTest::TearDown();
  }
  // Tests set the fake filter before this call to check the text at creation, or afterwards to
  // check an update.
  NEB_CFilterToolbar &make(bool compact) {
    // any engine pointer: the stand-in reads no member of it
    static char engineStandIn[1];
    bar = std::make_unique<NEB_CFilterToolbar>(reinterpret_cast<CAppEngine *>(engineStandIn),
                                               static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), icon, compact);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(bar->Create(0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 260, 36}, CWnd::FromHandle(parent), 7));
    uihost::pump();
    return *bar;
  }
  std::unique_ptr<NEB_CFilterToolbar> bar;
  HWND parent = nullptr;
  HICON icon = nullptr;
};

// The value decides whether the name is used: 0, 1 and 7 show "None" even though a name is set,
// while 2 and 6 show the name.
TEST_F(FilterToolbar, ButtonShowsTheFilterInForce) {
  make(false);
  struct Case {
    int value;
    const char *name, *shown;
  } cases[] = {{0, "Everyone", "None"},          {1, "Everyone", "None"},       {2, "Online", "Online"},
               {6, "Shared Web Pages", "Shared Web Pages"}, {7, "Beyond", "None"}};
  for (const Case &c : cases) {
    fakefilter::value = c.value;
    fakefilter::name = c.name;
    // SendMessage returns only after the bar has handled the update, so the text can be read at
    // once.
    bar->SendMessage(NEB_CFilterToolbar::filterUpdateMessage());
    EXPECT_STREQ(bar->buttonText(), c.shown) << c.value;
  }
  EXPECT_EQ(bar->toolBar().GetButtonCount(), 1);
  ASSERT_NE(bar->label().m_hWnd, nullptr);
  CString label;
  bar->label().GetWindowText(label);
  EXPECT_EQ(u8(label), "Filter:     ");
}

// The limit counts bytes. "A" and nine two-byte letters make 19, and a tenth letter would need
// bytes 20 and 21, so it is dropped whole. The plain alphabet has no such boundary and keeps 20
// letters, a to t.
TEST_F(FilterToolbar, LongNamesAreCutAtTwentyBytesOnAWholeCharacter) {
  fakefilter::value = 3;
  fakefilter::name = "A\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD0\xB8";
  make(false);
  EXPECT_STREQ(bar->buttonText(), "A\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82")
      << "19 bytes: the twentieth would split a letter";
  fakefilter::name = "abcdefghijklmnopqrstuvwxyz";
  bar->refresh();
  EXPECT_STREQ(bar->buttonText(), "abcdefghijklmnopqrst");
}

TEST_F(FilterToolbar, CompactHasNoLabel) {
  make(true);
  EXPECT_EQ(bar->label().m_hWnd, nullptr);
  // Setting a label in compact form must be harmless and must not create the missing window.
  bar->setLabel(TEXT("Anything"));
  EXPECT_EQ(bar->label().m_hWnd, nullptr);
  RECT r;
  bar->toolBar().GetWindowRect(&r);
  POINT origin{0, 0};
  // GetWindowRect reports screen coordinates, so the bar's client origin is converted to match.
  ClientToScreen(bar->m_hWnd, &origin);
  EXPECT_EQ(r.left, origin.x) << "the tool bar fills the window";
}

TEST_F(FilterToolbar, TheDropDownAsksForTheMenu) {
  make(false);
  RECT item{};
  // The rectangle is in the tool bar's client coordinates; without it the click would have no
  // valid target, so the test stops here on failure.
  ASSERT_TRUE(bar->toolBar().SendMessage(TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)));
  const POINT p = screenPoint(bar->toolBar().m_hWnd, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  mouse(WM_LBUTTONDOWN, p);
  mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(menuRequests(), 1);
}

// The bar is created with filter 0 and gets neither an update message nor a refresh() call, so
// only the change from 250 by 26 to 300 by 30 can bring in the new name.
TEST_F(FilterToolbar, ResizingRefreshesTheText) {
  make(false);
  fakefilter::value = 4;
  fakefilter::name = "Authenticated";
  bar->MoveWindow(10, 10, 300, 30);
  uihost::pump();
  EXPECT_STREQ(bar->buttonText(), "Authenticated");
}

} // namespace
