// NEB_CFreeBusyCtrl: free slots, busy bars, the cell and slot selection, scrolling and input,
// driven through real mouse and key input.
#include "FreeBusyTest.h"

using namespace fbtest;
using uitest::Clock;
using uitest::Input;

namespace {

class FreeBusySlots : public FreeBusy {
protected:
  // "day:label" for every slot.
  std::vector<std::string> slots() {
    std::vector<std::string> out;
    for (const _FB_FREESLOT &s : grid->freeSlots()) out.push_back(std::to_string(s.day) + ":" + text(s.label));
    return out;
  }
  // Labels of one day only, in list order, so that a test can ignore what the other days offer.
  std::vector<std::string> slotsOf(int day) {
    std::vector<std::string> out;
    for (const _FB_FREESLOT &s : grid->freeSlots())
      if (s.day == day) out.push_back(text(s.label));
    return out;
  }
  void clickSlot(int index) {
    const RECT &r = grid->freeSlots()[size_t(index)].rcRow;
    // The point is worked out before the click because r refers into the grid's own slot list,
    // which the click may cause to be rebuilt.
    const POINT p = screenOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Clock::advance(1000);
    Input::click(p.x, p.y);
  }
};

class FreeBusyGrid : public FreeBusy {
protected:
  void press(POINT p, bool shift = false) {
    Clock::advance(1000); // each press is a press of its own, never half a double click
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    Input::click(p.x, p.y);
    if (shift) {
      // The key state outlasts this call, so Shift is released and the release handled before
      // returning; otherwise the next plain press would extend the range.
      keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
      uihost::pump();
    }
  }
  void doubleClick(POINT p) {
    // The clock moves before the pair but not between the two clicks, so they count as one double
    // click and the first is not joined to an earlier press.
    Clock::advance(1000);
    Input::click(p.x, p.y);
    Input::click(p.x, p.y);
  }
  // Cells are numbered down each day and then on to the next. With two cells an hour, Monday 10:30
  // is 1 * 2 * 24 + 630 * 2 / 60 = 69.
  int cell(int day, int minute) { return day * grid->cellsPerHour() * 24 + minute * grid->cellsPerHour() / 60; }
};

// The week runs from Sunday 6 December 2026 (day 0) to Saturday 12 December (day 6).

TEST_F(FreeBusySlots, SlotsFillTheWorkingHoursAroundBusyTimes) {
  make(FBS_FREESLOTS);
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 8, 10), at(2026, 12, 8, 11, 30)));
  // Slots come in order of day and then time. Days 0 and 6 are missing because the weekend is not
  // working time under the default hours, and Tuesday is split around its record.
  EXPECT_EQ(slots(), (std::vector<std::string>{"1:8:00 am - 5:00 pm", "2:8:00 am - 10:00 am", "2:11:30 am - 5:00 pm",
                                               "3:8:00 am - 5:00 pm", "4:8:00 am - 5:00 pm", "5:8:00 am - 5:00 pm"}));
  EXPECT_EQ(grid->hasSelection(), 0);
  EXPECT_EQ(grid->selectedSlot(), -1);
}

TEST_F(FreeBusySlots, TheWantedLengthDecidesWhichGapsAreListed) {
  make(FBS_FREESLOTS);
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 7, 9), at(2026, 12, 7, 10)));
  // Leaves Monday with gaps of 60, 45 and 300 minutes. The 45-minute gap is not listed at first,
  // so the grid starts with a wanted length above 45 minutes.
  grid->addFreeBusyInfo(record(2, 2, at(2026, 12, 7, 10, 45), at(2026, 12, 7, 12)));
  grid->addFreeBusyInfo(record(3, 1, at(2026, 12, 9, 8), at(2026, 12, 9, 17))); // tentative blocks too
  EXPECT_EQ(slotsOf(1), (std::vector<std::string>{"8:00 am - 9:00 am", "12:00 pm - 5:00 pm"}));
  EXPECT_EQ(slotsOf(3), std::vector<std::string>{});
  // A gap as long as the wanted length still counts: 45 minutes lists all three, while 60 drops
  // the middle one and keeps 8:00-9:00. A length of zero is accepted and lists all three.
  struct {
    int hours, minutes;
    size_t mondaySlots;
  } table[] = {{0, 30, 3}, {0, 0, 3}, {1, 0, 2}, {0, 45, 3}};
  for (auto &c : table) {
    notes().clear();
    setLength(c.hours, c.minutes);
    EXPECT_EQ(grid->getSlotLength(), c.hours * 60 + c.minutes);
    EXPECT_EQ(slotsOf(1).size(), c.mondaySlots) << c.hours << ":" << c.minutes;
    EXPECT_GE(count(int(NEB_FBN_DURATIONCHANGED)), 1);
  }
}

TEST_F(FreeBusySlots, WeekendsNeedToBeShownAndWorkingDays) {
  make(FBS_FREESLOTS);
  // The fourth argument makes the weekend days working days.
  setHours(4, 8, 17, 1);
  EXPECT_EQ(slotsOf(0), std::vector<std::string>{"8:00 am - 5:00 pm"});
  EXPECT_EQ(slotsOf(6), std::vector<std::string>{"8:00 am - 5:00 pm"});
  FB_WORKINGHOURS h{};
  grid->getWorkingHours(&h);
  // A working Saturday that is not shown offers no slots, while Sunday keeps its own.
  h.showSaturday = 0;
  ASSERT_TRUE(grid->setWorkingHours(h));
  EXPECT_TRUE(slotsOf(6).empty());
  EXPECT_EQ(slotsOf(0).size(), 1u);
  setHours(4, 0, 23, 1, 59); // all hours, every day
  EXPECT_EQ(slotsOf(0), std::vector<std::string>{"12:00 am - 11:59 pm"});
}

TEST_F(FreeBusySlots, ARecordSplittingTheSelectedSlotKeepsItsFirstOverlappingPart) {
  make(FBS_FREESLOTS);
  clickSlot(0); // Monday 8:00 am - 5:00 pm
  ASSERT_EQ(grid->selectedSlot(), 0);
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 1);
  notes().clear();
  // Splits the slot into 8:00-12:00 and 1:00-5:00 pm. The selection moves to the earlier part, and
  // the owner is told because its end changed even though its index is still 0.
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 7, 12), at(2026, 12, 7, 13)));
  ASSERT_EQ(grid->selectedSlot(), 0);
  EXPECT_EQ(text(grid->freeSlots()[0].label), "8:00 am - 12:00 pm");
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 1);
  SYSTEMTIME from, to;
  ASSERT_EQ(grid->getSelection(&from, &to, 0), 1);
  EXPECT_EQ(show(from) + " " + show(to), "2026-12-07 08:00 2026-12-07 12:00");
  // nothing left overlaps it: no selection, the first slot focused
  notes().clear();
  // Only 1:00-5:00 pm is left on Monday, which does not overlap the selected 8:00-12:00. The focus
  // falls back to slot 0 without selecting it.
  grid->addFreeBusyInfo(record(2, 2, at(2026, 12, 7, 8), at(2026, 12, 7, 12)));
  EXPECT_EQ(grid->selectedSlot(), -1);
  EXPECT_EQ(grid->focusedSlot(), 0);
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 1);
  EXPECT_EQ(grid->hasSelection(), 0);
  // a record elsewhere leaves an unchanged selection without a notification
  clickSlot(1);
  notes().clear();
  // Slot 1 is Tuesday by now. Friday's record changes the list behind it, so the selected slot
  // keeps both its index and its times.
  grid->addFreeBusyInfo(record(3, 2, at(2026, 12, 11, 8), at(2026, 12, 11, 9)));
  EXPECT_EQ(grid->selectedSlot(), 1);
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 0);
}

TEST_F(FreeBusySlots, ArrowKeysWalkTheSlotsAndADoubleClickActivates) {
  make(FBS_FREESLOTS);
  SetFocus(grid->m_hWnd); // the picker takes it in this view
  uihost::pump();
  // The focus ends up in a child window of the picker, so it is the parent that is compared.
  EXPECT_EQ(GetParent(GetFocus()), grid->durationPicker().m_hWnd);
  // Sent straight to the grid, because real key input would go to the picker that holds the focus.
  // With no slot selected yet, Down takes the first one.
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(grid->selectedSlot(), 0);
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(grid->selectedSlot(), 0);
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_UP, 0); // at the first: stays
  EXPECT_EQ(grid->selectedSlot(), 0);
  // More presses than there are slots, to show that Down stops at the last one and does not wrap
  // round.
  for (int i = 0; i < 10; ++i) SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(grid->selectedSlot(), 4) << "the last of the five working days";
  notes().clear();
  const RECT &r = grid->freeSlots()[4].rcRow;
  const POINT p = screenOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Clock::advance(1000);
  Input::click(p.x, p.y);
  Input::click(p.x, p.y);
  EXPECT_EQ(count(int(NEB_FBN_ACTIVATE)), 1);
}

// The calendar window's tabs switch the grid's view with a selection held: the new view is
// laid out before anything paints it, and the owner hears once that the selection went.
TEST_F(FreeBusySlots, SwitchingViewsWithASelectionLaysOutBeforePainting) {
  make(FBS_FREESLOTS);
  clickSlot(1);
  ASSERT_EQ(grid->selectedSlot(), 1);
  notes().clear();
  // Changes the style of the live window; the pump then lets it paint, which needs the seven
  // column positions checked below.
  grid->ModifyStyle(FBS_FREESLOTS, FBS_WEEKGRID);
  uihost::pump();
  EXPECT_EQ(grid->hasSelection(), 0);
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 1);
  EXPECT_EQ(grid->columnLefts().size(), 7u);
  // and back, with a range of cells selected
  const POINT p = screenOf(grid->columnLefts()[2] + grid->columnWidth() / 2, grid->rowHeight() / 2);
  Clock::advance(1000);
  Input::click(p.x, p.y);
  ASSERT_EQ(grid->hasSelection(), 1);
  notes().clear();
  // A range of cells has no counterpart among the slots, so the selection is dropped in this
  // direction too, again with a single notification.
  grid->ModifyStyle(FBS_WEEKGRID, FBS_FREESLOTS);
  uihost::pump();
  EXPECT_EQ(grid->hasSelection(), 0);
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 1);
  EXPECT_FALSE(grid->freeSlots().empty());
}

TEST_F(FreeBusyGrid, PressAndShiftPressSelectARangeOfCells) {
  make();
  grid->scrollToWorkStart(); // 8:00 on top
  press(cellPoint(1, 9 * 60));
  // The first press sets the anchor and the Shift press the other end. Both cells belong to the
  // range, so half-hour cells from 9:00 to 10:30 make four, and the selected time ends at 11:00,
  // the end of the last cell.
  press(cellPoint(1, 10 * 60 + 30), true);
  int first, last;
  grid->selectionCells(&first, &last);
  EXPECT_EQ(first, cell(1, 9 * 60));
  EXPECT_EQ(last, cell(1, 10 * 60 + 30));
  EXPECT_EQ(last - first + 1, 4);
  SYSTEMTIME from, to;
  ASSERT_EQ(grid->getSelection(&from, &to, 0), 1);
  EXPECT_EQ(show(from) + " " + show(to), "2026-12-07 09:00 2026-12-07 11:00");
  // One notification for the plain press and one for the extension.
  EXPECT_EQ(count(int(NEB_FBN_SELCHANGED)), 2);
  EXPECT_EQ(count(int(NM_CLICK)), 2);
  // a double click inside the range activates it, outside it does not
  notes().clear();
  doubleClick(cellPoint(1, 9 * 60 + 30));
  EXPECT_EQ(count(int(NEB_FBN_ACTIVATE)), 1);
  grid->clearSelection();
  EXPECT_EQ(grid->hasSelection(), 0);
  EXPECT_EQ(grid->getSelection(&from, &to, 0), 0);
}

TEST_F(FreeBusyGrid, ARangeOverTwoDaysIsDrawnAsTwoRectangles) {
  make();
  setHours(5); // hour cells
  grid->scrollToWorkStart();
  press(cellPoint(1, 16 * 60));
  // The range runs on through midnight: Monday from 16:00 to the end of the day, then Tuesday from
  // 0:00 up to and including the 8:00 cell.
  press(cellPoint(2, 8 * 60), true);
  const std::vector<RECT> rects = grid->selectionRects();
  ASSERT_EQ(rects.size(), 2u);
  const RECT &monday = rects[0], &tuesday = rects[1];
  // One pixel to the right of the column's left edge, which leaves the column line uncovered.
  EXPECT_EQ(monday.left, grid->gridRect().left + grid->columnLefts()[1] + 1);
  EXPECT_EQ(tuesday.left, grid->gridRect().left + grid->columnLefts()[2] + 1);
  EXPECT_EQ(monday.top, grid->gridRect().top + 16 * grid->rowHeight() - grid->scrollY());
  EXPECT_EQ(tuesday.top, grid->gridRect().top) << "Tuesday's part starts above the view and is clipped";
  // Nine rows, as the 8:00 cell is part of the range. The view starts at 8:00, so just that one
  // row of Tuesday's part is visible.
  EXPECT_EQ(tuesday.bottom, grid->gridRect().top + 9 * grid->rowHeight() - grid->scrollY());
}

TEST_F(FreeBusyGrid, BusyThenOutOfOfficeGivesTwoBarsTheFirstReachingOneMinuteIntoTheSecond) {
  make();
  setHours(0); // 5-minute cells
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 7, 9), at(2026, 12, 7, 10)));
  grid->addFreeBusyInfo(record(2, 3, at(2026, 12, 7, 10), at(2026, 12, 7, 11)));
  ASSERT_EQ(grid->busyBars().size(), 2u);
  const _FB_FREEBUSYREGION &busy = grid->busyBars()[0], &away = grid->busyBars()[1];
  // Pixels per hour; with 5-minute cells that is twelve rows. Minutes are turned into pixels by
  // multiplying first and dividing by 60 last, which keeps the rounding to one step.
  const int px = grid->rowHeight() * grid->cellsPerHour();
  EXPECT_EQ(busy.state, 2);
  EXPECT_EQ(away.state, 3);
  EXPECT_EQ(busy.rc.top, px * 540 / 60);
  // The busy bar ends at minute 601 instead of 600, so it reaches under the bar that follows and
  // no gap opens between them.
  EXPECT_EQ(busy.rc.bottom, px * 601 / 60);
  EXPECT_EQ(away.rc.top, px * 600 / 60);
  EXPECT_GT(busy.rc.bottom, away.rc.top);
  // A bar is inset by a tenth of the column width on both sides, measured from just past the
  // column line.
  const int left = grid->columnLefts()[1] + 1, narrow = grid->columnWidth() / 10;
  EXPECT_EQ(busy.rc.left, left + narrow);
  EXPECT_EQ(busy.rc.right, left + grid->columnWidth() - narrow);
}

TEST_F(FreeBusyGrid, ABarPressReportsTheBarAndTheClockHourAndKeepsTheSelection) {
  make();
  grid->scrollToWorkStart();
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 7, 9), at(2026, 12, 7, 11)));
  press(cellPoint(2, 9 * 60)); // a selection elsewhere
  notes().clear();
  press(cellPoint(1, 10 * 60 + 15));
  // The whole list is compared, which fixes the order and also shows that a press on a bar sends
  // no selection change.
  ASSERT_EQ(codes(), (std::vector<int>{int(NEB_FBN_BUSYCLICK), int(NM_CLICK)}));
  const FB_NMREGION &r = notes()[0].region;
  EXPECT_EQ(r.state, 2);
  EXPECT_EQ(show(r.start) + " " + show(r.end), "2026-12-07 09:00 2026-12-07 11:00");
  // The bar's own times are 9:00-11:00; the hour pair is the clock hour that holds the pressed
  // 10:15.
  EXPECT_EQ(show(r.hourStart) + " " + show(r.hourEnd), "2026-12-07 10:00 2026-12-07 11:00");
  int first, last;
  grid->selectionCells(&first, &last);
  EXPECT_EQ(first, cell(2, 9 * 60));
  notes().clear();
  // A double click on a bar has its own notification and must not activate the selection held
  // elsewhere.
  doubleClick(cellPoint(1, 9 * 60 + 15));
  EXPECT_EQ(count(int(NEB_FBN_BUSYDBLCLK)), 1);
  EXPECT_EQ(count(int(NEB_FBN_ACTIVATE)), 0);
}

TEST_F(FreeBusyGrid, AShortGridDisablesTheBarAndIgnoresScrollKeys) {
  make();
  setHours(5);
  const int content = grid->contentRect().bottom, header = grid->headerRect().bottom;
  // The height is header plus content plus 40 spare pixels, so the content fits and there is
  // nothing to scroll. The assertion below makes sure the grid really came out taller than its
  // content.
  MoveWindow(grid->m_hWnd, 10, 10, screenWidth() - 20, header + content + 40, TRUE);
  uihost::pump();
  ASSERT_GT(grid->gridRect().bottom - grid->gridRect().top, content);
  EXPECT_FALSE(IsWindowEnabled(grid->scrollBar().m_hWnd));
  RECT bar;
  GetWindowRect(grid->scrollBar().m_hWnd, &bar);
  POINT top{0, grid->gridRect().top};
  ClientToScreen(grid->m_hWnd, &top);
  EXPECT_EQ(bar.bottom - top.y, content) << "the bar ends at the content's bottom";
  // Key input goes to the focused window, so without this the keys would never reach the grid and
  // the scroll checks would prove nothing.
  SetFocus(grid->m_hWnd);
  for (BYTE key : {VK_NEXT, VK_END, VK_DOWN, VK_PRIOR}) {
    Input::key(key);
    EXPECT_EQ(grid->scrollY(), 0) << int(key);
  }
}

TEST_F(FreeBusyGrid, EndWithAFocusCellNearTheTopComesBackToIt) {
  make();
  SetFocus(grid->m_hWnd);
  uihost::pump();
  Input::key(VK_END); // no focus cell: the view stays at the bottom
  // The furthest scroll position: content height less the visible height of the grid.
  const int bottom = grid->contentRect().bottom - (grid->gridRect().bottom - grid->gridRect().top);
  EXPECT_EQ(grid->scrollY(), bottom);
  Input::key(VK_HOME);
  EXPECT_EQ(grid->scrollY(), 0);
  // With no focus cell yet, the first Down takes cell 0, and the next two lead to cell 2.
  Input::key(VK_DOWN); // the first visible cell of the first column
  Input::key(VK_DOWN);
  Input::key(VK_DOWN);
  ASSERT_EQ(grid->focusCell(), 2);
  Input::key(VK_END);
  // Cell 2 starts two rows down, and the extra pixel skips the line above it. The selection stays
  // on that cell, so End moves only the view.
  EXPECT_EQ(grid->scrollY(), 2 * grid->rowHeight() + 1) << "the focus cell at the grid's top edge";
  int first, last;
  grid->selectionCells(&first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 2);
  // Shift with the arrows grows the range from the anchor; Right moves a day on
  keybd_event(VK_SHIFT, 0, 0, 0);
  Input::key(VK_RIGHT);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  grid->selectionCells(&first, &last);
  EXPECT_EQ(first, 2);
  // One day is 48 half-hour cells, so the range grows from cell 2 to the same time a day later.
  EXPECT_EQ(last, 2 + 48);
}

TEST_F(FreeBusyGrid, DraggingBelowTheGridScrollsOneRowPerMove) {
  make();
  grid->scrollToWorkStart();
  const int start = grid->scrollY();
  const POINT p = cellPoint(1, 9 * 60);
  Clock::advance(1000);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
  POINT below{p.x, p.y};
  RECT client;
  GetClientRect(grid->m_hWnd, &client);
  // Two pixels below the grid, so both heights used by the loop lie outside it while the button is
  // held.
  POINT bottom{0, grid->gridRect().bottom + 2};
  ClientToScreen(grid->m_hWnd, &bottom);
  below.y = bottom.y;
  for (int i = 1; i <= 3; ++i) {
    // Shifting the point by a pixel back and forth makes each of the three moves a change of
    // position, and each is expected to scroll by one row.
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{below.x, below.y + (i % 2)});
    uihost::pump();
    EXPECT_EQ(grid->scrollY(), start + i * grid->rowHeight()) << i;
  }
  win32ui::injectMouse(WM_LBUTTONUP, below);
  uihost::pump();
  int first, last;
  grid->selectionCells(&first, &last);
  // The anchor stays at the pressed cell while the other end follows the drag.
  EXPECT_EQ(first, cell(1, 9 * 60));
  EXPECT_GT(last, first);
  const int after = grid->scrollY();
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{below.x, below.y + 1});
  uihost::pump();
  EXPECT_EQ(grid->scrollY(), after) << "released: no more scrolling";
}

// A focus cell taken at five-minute cells, then hour cells: the next key moves within the
// week (the old cell number would name a day weeks away).
TEST_F(FreeBusyGrid, ACellSizeChangeKeepsTheFocusCellInsideTheWeek) {
  make();
  setHours(0);
  // Scrolls to the bottom of the day so that the cell at 23:50 is visible and can be pressed.
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_END, 0);
  press(cellPoint(6, 23 * 60 + 50));
  ASSERT_EQ(grid->focusCell(), cell(6, 23 * 60 + 50));
  setHours(5);
  // At twelve cells an hour Saturday 23:50 is 6 * 288 + 286 = 2014, while a week of hour cells has
  // only 168.
  EXPECT_LT(grid->focusCell(), 7 * 24);
  SendMessage(grid->m_hWnd, WM_KEYDOWN, VK_UP, 0);
  SYSTEMTIME from, to;
  ASSERT_EQ(grid->getSelection(&from, &to, 0), 1);
  // The focus went to Saturday's 23:00 cell, the hour that holds 23:50, so Up selects the hour
  // before it.
  EXPECT_EQ(show(from) + " " + show(to), "2026-12-12 22:00 2026-12-12 23:00");
}

} // namespace
