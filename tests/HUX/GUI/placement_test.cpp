// Placing a modeless window from its four stored values: stored places are kept as they are,
// nothing stored centres the window at its stored size over its owner (or the work area), and
// a stored size below the window's own minimum opens at that minimum.
#include "GUI_Utils.h"
#include "GuiTest.h"

#include <algorithm>

using namespace guitest;

namespace {

// A resizable window with a minimum of 400 x 300, as the file transfer window has: it holds every
// move to the size it answers to WM_GETMINMAXINFO, as Windows' default handling of
// WM_WINDOWPOSCHANGING does.
class MinimumWindow : public CWnd {
protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_GETMINMAXINFO) {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      info->ptMinTrackSize = POINT{400, 300};
      return 0;
    }
    if (message == WM_WINDOWPOSCHANGING) {
      auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
      MINMAXINFO info{};
      info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
      if (!(pos->flags & SWP_NOSIZE)) {
        pos->cx = std::max<int>(info.ptMinTrackSize.x, std::min<int>(pos->cx, info.ptMaxTrackSize.x));
        pos->cy = std::max<int>(info.ptMinTrackSize.y, std::min<int>(pos->cy, info.ptMaxTrackSize.y));
      }
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class Placement : public GuiTest {
protected:
  void TearDown() override {
    for (CWnd *window : {&m_window, &m_owner})
      if (::IsWindow(window->GetSafeHwnd()))
        window->DestroyWindow();
    GuiTest::TearDown();
  }
  void makeOwner(int x, int y, int width, int height) {
    ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), TEXT("Owner"), WS_POPUP | WS_VISIBLE, x, y, width, height,
                                 nullptr, nullptr));
  }
  void makeWindow(CWnd &window, DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME) {
    HWND owner = m_owner.GetSafeHwnd();
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), TEXT("Placed"), style, 10, 10, 200, 150, owner, nullptr));
  }
  static CRect rectOf(CWnd &window) {
    CRect r;
    window.GetWindowRect(&r);
    return r;
  }
  static CRect workArea() {
    RECT r{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return CRect(r);
  }

  CWnd m_owner;
  CWnd m_window;
};

TEST_F(Placement, StoredValuesArePlacedAsTheyAre) {
  // Either value 0 or more places the window there, also when the other is negative.
  struct Case {
    int x, y, width, height;
  } cases[] = {{30, 40, 320, 240}, {0, -1, 300, 200}, {-1, 0, 300, 200}, {0, 0, 250, 180}, {-50, 25, 260, 190}};
  makeWindow(m_window);
  for (const Case &c : cases) {
    restoreWindowPlacement(&m_window, c.x, c.y, c.width, c.height);
    EXPECT_EQ(CRect(c.x, c.y, c.x + c.width, c.y + c.height), rectOf(m_window)) << c.x << "," << c.y;
  }
}

TEST_F(Placement, BothNegativeCentresOnTheOwner) {
  makeOwner(100, 80, 600, 400);
  makeWindow(m_window);
  restoreWindowPlacement(&m_window, -1, -1, 300, 200);
  EXPECT_EQ(CRect(250, 180, 550, 380), rectOf(m_window));
  // any negative pair, not only the defaults
  restoreWindowPlacement(&m_window, -7, -300, 200, 100);
  EXPECT_EQ(CRect(300, 230, 500, 330), rectOf(m_window));
}

TEST_F(Placement, BothNegativeWithoutAnOwnerCentresOnTheScreen) {
  makeWindow(m_window);
  restoreWindowPlacement(&m_window, -1, -1, 300, 200);
  const CRect area = workArea();
  const int x = (area.left + area.right - 300) / 2, y = (area.top + area.bottom - 200) / 2;
  EXPECT_EQ(CRect(x, y, x + 300, y + 200), rectOf(m_window));
}

TEST_F(Placement, TheWindowsOwnMinimumHoldsAStoredSizeBelowIt) {
  MinimumWindow window;
  makeWindow(window);
  restoreWindowPlacement(&window, 20, 30, 280, 200);
  EXPECT_EQ(CRect(20, 30, 420, 330), rectOf(window));
  // centred at the size the window accepted
  makeOwner(0, 0, 1000, 700);
  window.DestroyWindow();
  makeWindow(window);
  restoreWindowPlacement(&window, -1, -1, 280, 200);
  EXPECT_EQ(CRect(300, 200, 700, 500), rectOf(window));
  // larger sizes are kept
  restoreWindowPlacement(&window, 5, 5, 500, 350);
  EXPECT_EQ(CRect(5, 5, 505, 355), rectOf(window));
  window.DestroyWindow();
}

TEST_F(Placement, NoWindowIsNoPlacement) {
  restoreWindowPlacement(nullptr, 0, 0, 100, 100);
  CWnd never;
  restoreWindowPlacement(&never, -1, -1, 100, 100);
  EXPECT_EQ(nullptr, never.GetSafeHwnd());
}

} // namespace
