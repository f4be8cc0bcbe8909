// The header bar: button places, the cut text, clicks, splitter drags, moving the parent.
#include "GuiTest.h"
#include "NEB_CHeaderCtrl.h"

#include <memory>

using namespace guitest;

namespace {

// Drives a header bar with injected mouse input and checks what its parent window hears. The
// parent's window procedure turns the bar's notifications into text lines and counts presses on
// its caption, both kept in one shared record. The fixture clears that record before each test,
// creates the parent and three icons, and leaves the bar to make(), which has to run before a test
// touches the bar.
struct HeaderNotes {
  std::vector<std::string> notes;
  int ncDown = 0;
};

// A window procedure has no access to the fixture, so the record lives in a function static that
// both can reach.
HeaderNotes &headerNotes() {
  static HeaderNotes n;
  return n;
}

LRESULT headerParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    if (int(hdr->code) == -520)
      headerNotes().notes.push_back("SIZEDRAG " + std::to_string(reinterpret_cast<NEB_NMHCSIZEDRAG *>(lp)->delta));
    else if (int(hdr->code) == -521)
      headerNotes().notes.push_back("BUTTON " + std::to_string(reinterpret_cast<NEB_NMHCBUTTON *>(lp)->button));
    else if (int(hdr->code) == -3)
      headerNotes().notes.push_back("DBLCLK");
    return 0;
  }
  // The press is counted and still handed to DefWindowProc, because the default handling is what
  // starts the window move.
  if (m == WM_NCLBUTTONDOWN && wp == HTCAPTION) ++headerNotes().ncDown;
  return DefWindowProc(h, m, wp, lp);
}

class Header : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A window class stays registered for the whole process and a second registration of the same
    // name would fail, so the static makes it happen once for all tests.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = headerParentProc;
      wc.lpszClassName = TEXT("HeaderParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    headerNotes() = HeaderNotes{};
    parent = CreateWindowEx(0, TEXT("HeaderParent"), TEXT("P"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                            nullptr, nullptr);
    SetActiveWindow(parent);
    for (COLORREF c : {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)}) icons.push_back(solidIcon(16, c, 2));
  }
  void TearDown() override {
    // The bar goes before the icons because its buttons refer to their handles.
    bar.reset();
    for (HICON i : icons) DestroyIcon(i);
    GuiTest::TearDown();
  }
  // Creates the bar at the parent's top left corner with three buttons, and pumps messages so that
  // the layout and painting are done before a test measures or clicks.
  NEB_CHeaderCtrl &make(int width = 300, int height = 24) {
    bar = std::make_unique<NEB_CHeaderCtrl>();
    EXPECT_TRUE(bar->Create(0, WS_VISIBLE, RECT{0, 0, width, height}, CWnd::FromHandle(parent), 12));
    bar->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), 1);
    bar->SetWindowText(TEXT("Marvane Users"));
    for (int i = 0; i < 3; ++i) bar->setButton(i, icons[size_t(i)]);
    uihost::pump();
    return *bar;
  }
  // Takes a point in the bar's own coordinates and gives the screen position that the mouse
  // helpers work with.
  POINT at(int x, int y) { return screenPoint(bar->m_hWnd, x, y); }
  std::vector<HICON> icons;
  std::unique_ptr<NEB_CHeaderCtrl> bar;
  HWND parent = nullptr;
};

TEST_F(Header, ButtonsFromTheRight) {
  make();
  // Listed from the right edge inwards. In a bar 300 wide the last button ends at 298, each is 18
  // wide and one pixel separates them: 280, 261, 242. Index 0 is the leftmost, hence the 2 - i
  // below.
  const int expected[3][2] = {{280, 298}, {261, 279}, {242, 260}};
  for (int i = 0; i < 3; ++i) {
    RECT r;
    ASSERT_TRUE(bar->getButtonRect(i, &r));
    EXPECT_EQ(r.left, expected[2 - i][0]) << i;
    EXPECT_EQ(r.right, expected[2 - i][1]) << i;
    EXPECT_EQ(r.bottom - r.top, 18);
  }
  EXPECT_EQ(bar->textAreaRight(), 239);
  EXPECT_EQ(bar->sizingArea().right, 239);
  // the middle one goes, the others keep their indexes and places
  EXPECT_TRUE(bar->setButton(1, nullptr));
  EXPECT_EQ(bar->getButton(1), nullptr);
  EXPECT_EQ(bar->getButton(2), icons[2]);
  RECT r;
  EXPECT_FALSE(bar->getButtonRect(1, &r));
  ASSERT_TRUE(bar->getButtonRect(0, &r));
  // With button 1 gone, button 0 moves right from 242 to 261, the place next to button 2, while
  // both keep their index.
  EXPECT_EQ(r.left, 261);
  EXPECT_FALSE(bar->setButton(1, nullptr)) << "no button to remove";
  EXPECT_FALSE(bar->setButton(-1, icons[0]));
  EXPECT_FALSE(bar->getButtonRect(5, &r));
  EXPECT_FALSE(bar->getButtonRect(0, nullptr));
}

TEST_F(Header, LongTextIsCutButMeasuredWhole) {
  make(150);
  bar->SetWindowText(TEXT("A very long caption for a narrow bar"));
  uihost::pump();
  const std::string shown = u8(bar->displayText());
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  HDC dc = GetDC(bar->m_hWnd);
  // The text has to be measured in the font that make() gave the bar, or the widths could not be
  // compared.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE whole{};
  GetTextExtentPoint32(dc, TEXT("A very long caption for a narrow bar"), 36, &whole);
  SelectObject(dc, old);
  ReleaseDC(bar->m_hWnd, dc);
  // The wanted width is that of the uncut text plus 62 pixels, 54 of them for three buttons, even
  // though the bar is only 150 wide.
  EXPECT_EQ(bar->getTextExtent(), whole.cx + 4 + 3 * 18 + 2 + 2);
}

TEST_F(Header, AButtonClickIsPressAndReleaseOverIt) {
  make();
  RECT r;
  bar->getButtonRect(1, &r);
  // The middle of button 1, which spans 261 to 279, so x is 270.
  const POINT on = at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  mouse(WM_LBUTTONDOWN, on);
  mouse(WM_LBUTTONUP, on);
  EXPECT_EQ(headerNotes().notes, (std::vector<std::string>{"BUTTON 1"}));
  headerNotes().notes.clear();
  mouse(WM_LBUTTONDOWN, on);
  mouse(WM_MOUSEMOVE, at(20, 12));
  mouse(WM_LBUTTONUP, at(20, 12));
  EXPECT_TRUE(headerNotes().notes.empty()) << "released outside";
  mouse(WM_LBUTTONDBLCLK, at(20, 12));
  EXPECT_EQ(headerNotes().notes, (std::vector<std::string>{"DBLCLK"}));
}

// Only the vertical part of a drag counts. The move from 20 to 23 reports 3, and repeating 23
// reports nothing. Going back to 21 is silent but still becomes the new reference, so the move to
// 15 reports -6 and not -8.
TEST_F(Header, SizingDragReportsEachVerticalMove) {
  make(300, 40);
  bar->enableSizing(TRUE);
  mouse(WM_LBUTTONDOWN, at(50, 20));
  mouse(WM_MOUSEMOVE, at(60, 20));
  mouse(WM_MOUSEMOVE, at(60, 23));
  mouse(WM_MOUSEMOVE, at(60, 23));
  mouse(WM_MOUSEMOVE, at(60, 21));
  mouse(WM_MOUSEMOVE, at(60, 15));
  mouse(WM_LBUTTONUP, at(60, 15));
  mouse(WM_MOUSEMOVE, at(60, 30));
  EXPECT_EQ(headerNotes().notes, (std::vector<std::string>{"SIZEDRAG 3", "SIZEDRAG -6"}))
      << "back up towards the press point is not reported; after the release nothing is";
  EXPECT_EQ(headerNotes().ncDown, 0);
}

TEST_F(Header, MoveParentSwitchMovesTheParent) {
  make();
  bar->enableSizing(TRUE);
  bar->enableParentMove(TRUE); // turns sizing off
  RECT before;
  GetWindowRect(parent, &before);
  // the whole drag is queued before the press is handled: the system's move loop reads it
  const POINT from = at(50, 12);
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{from.x + 15, from.y + 10});
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{from.x + 30, from.y + 20});
  win32ui::injectMouse(WM_LBUTTONUP, POINT{from.x + 30, from.y + 20});
  uihost::pump();
  // One press on the parent's caption shows that the bar passed its own press on to the parent.
  // The empty notes below show that no sizing drag ran beside it.
  EXPECT_EQ(headerNotes().ncDown, 1);
  EXPECT_TRUE(headerNotes().notes.empty());
  RECT after;
  GetWindowRect(parent, &after);
  // The parent follows the pointer's whole way, 30 across and 20 down; the point at 15 and 10 is
  // only a stop between.
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
}

TEST_F(Header, Picture) {
  make();
  bar->setBackColor(RGB(60, 90, 150));
  bar->setTextColor(RGB(255, 255, 255));
  bar->SendMessage(WM_SETICON, 0, LPARAM(icons[1]));
  RECT r;
  bar->getButtonRect(2, &r);
  mouse(WM_MOUSEMOVE, at(r.left + 5, r.top + 5)); // the hot button gets its frame
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(bar->m_hWnd), "headerctrl", true);
  // Each setter returns the colour it replaces. This value also takes the bar back to its default
  // background, which the pixel read after the next painting confirms.
  EXPECT_EQ(bar->setTextColor(0xFF000000), RGB(255, 255, 255));
  EXPECT_EQ(bar->setBackColor(0xFF000000), RGB(60, 90, 150));
  EXPECT_EQ(bar->defaultBackColor(), GetSysColor(COLOR_ACTIVECAPTION));
  uihost::pump();
  EXPECT_EQ(pixelAt(bar->m_hWnd, 150, 1), GetSysColor(COLOR_ACTIVECAPTION));
}

} // namespace
