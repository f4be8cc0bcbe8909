// Random drivers of the controls that lay themselves out as they are resized, switched and
// keyed: the tree, the text view and the free/busy grid, each with fixed seeds and a short
// run. They found the scroll-bar layouts that called themselves without end and the grid's
// reads past its layout; under the sanitizer they catch the next such fault.
#include "FreeBusyTest.h"
#include "MultiTest.h"
#include "NEB_CEdit.h"

#include <random>

namespace {

// Each test makes a control, then for every step draws one random operation, pumps the messages it
// caused and checks relations that must hold whatever was drawn. The draws come from a generator
// seeded afresh for each entry here, and the control is made anew with it, so no state passes from
// one seed to the next. The seed and step in most failure messages therefore lead back to the
// sequence of operations that failed. An added or reordered draw changes everything drawn after
// it.
const unsigned kSeeds[] = {1, 7, 42};
const int kSteps = 150;

// Both ends can be drawn, and low must not exceed high: callers with a computed range first rule
// out an empty list or clamp the upper end.
int between(std::mt19937 &rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// Words of one to nine small letters, each followed by a separator, which is a line break about
// once in seven. A count of 0 gives an empty text.
CString words(std::mt19937 &rng, int count) {
  CString text;
  for (int i = 0; i < count; ++i) {
    for (int n = between(rng, 1, 9); n > 0; --n) text += TCHAR('a' + between(rng, 0, 25));
    text += between(rng, 0, 6) == 0 ? TEXT("\n") : TEXT(" ");
  }
  return text;
}

class RandomTree : public multitest::MultiTest {};

TEST_F(RandomTree, ResizesAndEditsNearTheContentSize) {
  for (unsigned seed : kSeeds) {
    std::mt19937 rng(seed);
    make(0, 120, 40);
    std::vector<int> items;
    for (int step = 0; step < kSteps; ++step) {
      // Taken before the operation, so that a resize aims at the size of the content as it stands.
      const SIZE extent = tree->getContentSize();
      switch (between(rng, 0, 5)) {
      case 0:
        // The empty check must come first: without items the index range would be 0 to -1.
        // Otherwise about half of the new items go under the root and half under an item already
        // there.
        items.push_back(add(words(rng, between(rng, 1, 3)),
                            items.empty() || between(rng, 0, 1) ? NEB_MCI_ROOT : items[size_t(between(rng, 0, int(items.size()) - 1))]));
        break;
      case 1:
        if (!items.empty()) {
          const size_t at = size_t(between(rng, 0, int(items.size()) - 1));
          tree->deleteItem(items[at]);
          items.clear();
          // The list is read back from the tree instead of losing one entry, since the deleted
          // item may have been the parent of others in it. The walk ends at handle 0.
          for (int h = tree->getNextItem(4, 0); h; h = tree->getNextItem(6, h)) items.push_back(h);
        }
        break;
      case 2:
        if (!items.empty()) tree->expand(items[size_t(between(rng, 0, int(items.size()) - 1))], between(rng, 0, 2));
        break;
      default:
        // mostly within a bar's width of the content, where the bars decide each other
        tree->MoveWindow(10, 10, std::max(1, int(extent.cx) + between(rng, -20, 20)),
                         std::max(1, int(extent.cy) + between(rng, -20, 20)), TRUE);
        break;
      }
      uihost::pump();
      RECT client;
      tree->GetClientRect(&client);
      const DWORD style = tree->GetStyle();
      const SIZE now = tree->getContentSize();
      // A bar is due as soon as the content reaches the client size, not just when it passes it:
      // content 40 high needs one in a client 40 high and none in 41. The client area excludes the
      // bars, so one bar's presence can call for the other.
      ASSERT_EQ((style & WS_VSCROLL) != 0, now.cy > 0 && client.bottom <= now.cy) << "seed " << seed << " step " << step;
      ASSERT_EQ((style & WS_HSCROLL) != 0, now.cx > 0 && client.right <= now.cx) << "seed " << seed << " step " << step;
    }
    tree.reset();
  }
}

class RandomTextView : public guitest::GuiTest {};

TEST_F(RandomTextView, ResizesAndTextsAtSmallWidths) {
  HWND owner = guitest::makeParent(300, 200);
  for (unsigned seed : kSeeds) {
    std::mt19937 rng(seed);
    NEB_CEdit view;
    ASSERT_TRUE(view.Create(0, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), CWnd::FromHandle(owner), 7));
    for (int step = 0; step < kSteps; ++step) {
      switch (between(rng, 0, 4)) {
      case 0: view.setText(words(rng, between(rng, 0, 30)), between(rng, 0, 1)); break;
      case 1: view.setMargins(CSize(between(rng, 0, 12), between(rng, 0, 12))); break;
      default: view.MoveWindow(10, 10, between(rng, 1, 80), between(rng, 1, 80), TRUE); break;
      }
      uihost::pump();
      // Must hold even for a window 1 pixel wide or with margins of 12.
      ASSERT_GT(view.textFormat().getWidth(), 4) << "seed " << seed << " step " << step;
      SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
      GetScrollInfo(view.m_hWnd, SB_VERT, &si);
      RECT client;
      view.GetClientRect(&client);
      ASSERT_EQ((view.GetStyle() & WS_VSCROLL) != 0, si.nMax > 0 && client.bottom <= si.nMax)
          << "seed " << seed << " step " << step;
    }
    view.DestroyWindow();
  }
}

class RandomFreeBusy : public fbtest::FreeBusy {};

// Cell sizes, working hours, view switches, clicks and keys in any order: the focus cell stays
// within the week and a selection never names a time outside it.
TEST_F(RandomFreeBusy, ViewsCellSizesClicksAndKeys) {
  const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
  for (unsigned seed : kSeeds) {
    std::mt19937 rng(seed);
    make(FBS_WEEKGRID, 500, 300);
    grid->addFreeBusyInfo(fbtest::record(1, 2, fbtest::at(2026, 12, 8, 10), fbtest::at(2026, 12, 8, 11, 30)));
    for (int step = 0; step < kSteps; ++step) {
      switch (between(rng, 0, 5)) {
      case 0: {
        FB_WORKINGHOURS hours{};
        grid->getWorkingHours(&hours);
        // The hours may come out in the wrong order, such as a start of 18 and an end of 9. The
        // last check of the step still wants the grid to report a start before its end.
        hours.cellSize = between(rng, 0, 5);
        hours.startHour = between(rng, 0, 23);
        hours.endHour = between(rng, 0, 23);
        grid->setWorkingHours(hours);
        break;
      }
      case 1:
        if (grid->GetStyle() & FBS_WEEKGRID) grid->ModifyStyle(FBS_WEEKGRID, FBS_FREESLOTS);
        else grid->ModifyStyle(FBS_FREESLOTS, FBS_WEEKGRID);
        break;
      case 2: {
        const RECT &area = grid->gridRect();
        // The right and bottom edges lie outside the area, hence the - 1; the max keeps the range
        // valid when the area is empty.
        POINT p{between(rng, int(area.left), std::max(int(area.left), int(area.right) - 1)),
                between(rng, int(area.top), std::max(int(area.top), int(area.bottom) - 1))};
        ClientToScreen(grid->m_hWnd, &p);
        uitest::Clock::advance(1000);
        uitest::Input::click(p.x, p.y);
        break;
      }
      default: grid->SendMessage(WM_KEYDOWN, keys[between(rng, 0, 7)], 0); break;
      }
      uihost::pump();
      // Read after the operation, which may have changed the cell size. With 2 cells an hour a day
      // has 48 and the week 336, so the last valid focus cell is 335.
      const int perDay = 24 * grid->cellsPerHour();
      if (grid->GetStyle() & FBS_WEEKGRID) {
        ASSERT_LT(grid->focusCell(), 7 * perDay) << "seed " << seed << " step " << step;
      }
      SYSTEMTIME start{}, end{}, first{}, last{};
      if (grid->getSelection(&start, &end, 1)) {
        grid->getDisplayedRange(&first, &last, 1);
        ASSERT_GE(systemTimeToUInt64(&start), systemTimeToUInt64(&first)) << "seed " << seed << " step " << step;
        ASSERT_LE(systemTimeToUInt64(&end), systemTimeToUInt64(&last)) << "seed " << seed << " step " << step;
      }
      FB_WORKINGHOURS hours{};
      grid->getWorkingHours(&hours);
      ASSERT_LT(hours.startHour * 60 + hours.startMinute, hours.endHour * 60 + hours.endMinute);
    }
    grid.reset();
  }
}

} // namespace
