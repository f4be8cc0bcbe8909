// NEB_CFreeBusyCtrl: what the screen shows: fills, line and bar colours, the selection and
// the focus cell, probed pixel by pixel, and golden images of both views.
#include "FreeBusyTest.h"

using namespace fbtest;
using uitest::Clock;
using uitest::Input;

namespace {

class FreeBusyPaint : public FreeBusy {
protected:
  // The grid as the screen shows it, read at client points.
  struct Shot {
    uihost::Image image;
    POINT origin; // the client origin in the image
    // The image covers the whole window, borders included, so a client point has to be shifted by
    // the client origin before it is looked up.
    uint32_t at(POINT client) const { return image.at(origin.x + client.x, origin.y + client.y); }
  };
  Shot shoot() {
    // Pumps the queue first so that pending paint messages are handled before the picture is
    // taken.
    uihost::pump();
    Shot s{uihost::captureWindow(grid->m_hWnd), {0, 0}};
    RECT w;
    GetWindowRect(grid->m_hWnd, &w);
    POINT o{0, 0};
    ClientToScreen(grid->m_hWnd, &o);
    // Both positions are in screen coordinates; their difference is where client point (0,0) lies
    // in the image.
    s.origin = POINT{o.x - w.left, o.y - w.top};
    return s;
  }
  // The client point of a content point.
  POINT client(int x, int y) {
    // Content points count from the top of the whole day. A point scrolled out of view maps
    // outside the grid rectangle, so the wanted hours must be scrolled into view before probing.
    return POINT{grid->gridRect().left + x, grid->gridRect().top + y - grid->scrollY()};
  }
  // The integer division rounds down to the cell that holds the minute. With two cells an hour,
  // 10:15 is 615 * 2 / 60 = 20, the row that starts at 10:00.
  int rowOf(int minute) { return minute * grid->cellsPerHour() / 60 * grid->rowHeight(); }
  // The middle of the cell at a minute of a column.
  POINT middle(int column, int minute) {
    return client(grid->columnLefts()[size_t(column)] + grid->columnWidth() / 2, rowOf(minute) + grid->rowHeight() / 2);
  }
  POINT onLine(int column, int minute) {
    // The line is the top pixel row of the cell; the middle of the column keeps the probe away
    // from the column lines.
    return client(grid->columnLefts()[size_t(column)] + grid->columnWidth() / 2, rowOf(minute));
  }
  // Shows the hours from 6:00 with the working day from 8:00 to 17:00.
  void showFromSix() {
    // Sets the start to 6:00 just to scroll there, then puts it back to 8:00. Changing the hours
    // leaves the scroll position alone, so 6:00 to 8:00 stays visible as time outside the working
    // day.
    setHours(4, 6, 17);
    grid->scrollToWorkStart();
    setHours(4, 8, 17);
    ASSERT_EQ(grid->scrollY(), rowOf(6 * 60));
  }
  // A COLORREF holds red in its low byte while the image pixels hold it in the high one: RGB(255,
  // 0, 0) is 0x0000FF and becomes 0xFF0000.
  static uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
};

TEST_F(FreeBusyPaint, FillsLinesAndBarsInTheirColours) {
  make();
  showFromSix();
  // The three records share key 1 but differ in state and time, and all three are expected to
  // show.
  grid->addFreeBusyInfo(record(1, 1, at(2026, 12, 8, 10), at(2026, 12, 8, 11)));
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 9, 10), at(2026, 12, 9, 11)));
  grid->addFreeBusyInfo(record(1, 3, at(2026, 12, 10, 10), at(2026, 12, 10, 11)));
  const Shot s = shoot();
  EXPECT_EQ(s.at(middle(2, 10 * 60 + 15)), rgb(RGB(166, 202, 240))) << "tentative";
  EXPECT_EQ(s.at(middle(3, 10 * 60 + 15)), rgb(RGB(0, 0, 255))) << "busy";
  EXPECT_EQ(s.at(middle(4, 10 * 60 + 15)), rgb(RGB(128, 0, 128))) << "out of office";
#ifndef UNICODE
  // The points lie on days without records. The column line is probed three pixels below the 9:00
  // row so that the hour line does not cover it.
  struct {
    POINT at;
    COLORREF want;
    const char *what;
  } table[] = {
      {middle(1, 9 * 60), RGB(255, 255, 213), "working time"},
      {middle(1, 6 * 60), RGB(255, 244, 188), "before the working day"},
      {middle(0, 9 * 60), RGB(255, 244, 188), "Sunday"},
      {onLine(1, 9 * 60), RGB(246, 219, 162), "hour line in working time"},
      {onLine(1, 7 * 60), RGB(234, 208, 152), "hour line outside"},
      {onLine(1, 9 * 60 + 30), RGB(255, 239, 199), "cell line in working time"},
      {onLine(1, 6 * 60 + 30), RGB(243, 228, 177), "cell line outside"},
      {onLine(0, 9 * 60), RGB(234, 208, 152), "hour line on Sunday"},
      {client(grid->columnLefts()[1], rowOf(9 * 60) + 3), RGB(0, 0, 0), "column line"},
  };
  for (auto &c : table) EXPECT_EQ(s.at(c.at), rgb(c.want)) << c.what;
#else
  // the handheld's checkerboards: yellow on odd pixels, white or grey on even ones
  for (const POINT &p : {middle(1, 9 * 60), middle(1, 6 * 60)}) {
    const bool working = p.y == middle(1, 9 * 60).y;
    const POINT q{p.x + 1, p.y};
    const uint32_t other = working ? 0xFFFFFFu : 0x808080u;
    // Two neighbours in a row have opposite parity, so one must be yellow and the other the second
    // colour. Either order passes, which keeps the test independent of where the pattern starts.
    const uint32_t a = s.at(p), b = s.at(q);
    EXPECT_TRUE((a == 0xFFFF00u && b == other) || (a == other && b == 0xFFFF00u)) << std::hex << a << " " << b;
  }
  EXPECT_EQ(s.at(onLine(1, 9 * 60)), rgb(GetSysColor(COLOR_BTNSHADOW))) << "one pen for every line";
  EXPECT_EQ(s.at(client(grid->columnLefts()[1], rowOf(9 * 60) + 3)), rgb(GetSysColor(COLOR_BTNSHADOW)));
#endif
}

TEST_F(FreeBusyPaint, TheSelectionAndTheFocusCellShow) {
  make();
  showFromSix();
  const POINT cellCentre = middle(5, 12 * 60);
  POINT screen = cellCentre;
  ClientToScreen(grid->m_hWnd, &screen);
  Clock::advance(1000);
  Input::click(screen.x, screen.y); // focus and selection
  const RECT cell = [&] {
    // Starts one pixel in from the column and row lines, so the corner belongs to the cell itself.
    // The offset below turns content into client coordinates.
    RECT r{grid->columnLefts()[5] + 1, rowOf(12 * 60) + 1, grid->columnLefts()[5] + 1 + grid->columnWidth(),
           rowOf(12 * 60) + grid->rowHeight()};
    OffsetRect(&r, grid->gridRect().left, grid->gridRect().top - grid->scrollY());
    return r;
  }();
  // A focus mark may be dotted and skip one of two adjacent pixels, so the comparisons look at
  // both and accept a difference in either.
  const POINT corner{cell.left, cell.top}, next{cell.left + 1, cell.top};
  const Shot focused = shoot();
  EXPECT_EQ(focused.at(cellCentre), rgb(GetSysColor(COLOR_HIGHLIGHT)));
  // Moving the focus away keeps the selection highlighted, so any difference between the two
  // pictures at the corner comes from the focus mark.
  SetFocus(parent);
  const Shot unfocused = shoot();
  EXPECT_EQ(unfocused.at(corner), rgb(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_TRUE(focused.at(corner) != unfocused.at(corner) || focused.at(next) != unfocused.at(next))
      << "a focus mark inside the selection";
  // the focus cell outside any selection looks different from one inside
  SetFocus(grid->m_hWnd);
  // Drops the range but not the focus cell, which must then still stand out from the plain cell
  // around it.
  grid->clearSelection();
  const Shot outside = shoot();
  EXPECT_NE(outside.at(cellCentre), rgb(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_TRUE(outside.at(corner) != focused.at(corner) || outside.at(next) != focused.at(next));
  EXPECT_TRUE(outside.at(corner) != outside.at(cellCentre) || outside.at(next) != outside.at(cellCentre));
}

TEST_F(FreeBusyPaint, HourLabelsFollowTheLocalesClock) {
  struct {
    const char *locale;
    int cellSize;
    const char *hour0, *minute0, *minute1, *minute12, *hour13;
  } table[] = {
      {"en_US.UTF-8", 3, "12", "am", "00", "pm", "1"},
      {"en_US.UTF-8", 5, "12:00 AM", "", "", "", "1:00 PM"},
      {"de_DE.UTF-8", 3, "00", "00", "00", "00", "13"},
      {"de_DE.UTF-8", 5, "00:00", "", "", "", "13:00"},
  };
  for (auto &c : table) {
    // Must be set before make(), so that the grid is created under this row's locale; it lasts for
    // one pass.
    EnvScope locale("LC_ALL", c.locale);
    make();
    setHours(c.cellSize);
    EXPECT_EQ(text(grid->hourLabels()[0]), c.hour0) << c.locale << " " << c.cellSize;
    EXPECT_EQ(text(grid->hourLabels()[13]), c.hour13);
    // With hour cells the hour label carries the whole time and there are no minute labels to
    // index. With smaller cells the 12-hour clock shows am and pm at hours 0 and 12 where other
    // hours show 00.
    if (c.cellSize == 5) {
      EXPECT_TRUE(grid->minuteLabels().empty());
      continue;
    }
    EXPECT_EQ(text(grid->minuteLabels()[0]), c.minute0);
    EXPECT_EQ(text(grid->minuteLabels()[1]), c.minute1);
    EXPECT_EQ(text(grid->minuteLabels()[12]), c.minute12);
  }
}

TEST_F(FreeBusyPaint, NarrowGridsShortenTheDayHeaders) {
  struct {
    int width;
    const char *row1, *row2;
  } table[] = {{1200, "Monday", "Dec 7"}, {380, "Mon", "12/7"}, {220, "M", "7"}};
  for (auto &c : table) {
    make(FBS_WEEKGRID, c.width, 200);
    EXPECT_EQ(text(grid->dayHeaders(0)[1]), c.row1) << c.width;
    EXPECT_EQ(text(grid->dayHeaders(1)[1]), c.row2) << c.width << " column " << grid->columnWidth();
  }
}

// A font given to the grid makes its title fonts anew; the slot length picker draws with the new
// title font, never with a deleted one (whose handle the next font made may take).
TEST_F(FreeBusyPaint, TheSlotPickerKeepsALiveFontWhenTheGridsFontChanges) {
  make(FBS_FREESLOTS);
  // The second height makes the grid replace a font after the first one has been deleted, which is
  // when a stale handle would show.
  for (int height : {-16, -20}) {
    LOGFONT lf{};
    lf.lfHeight = height;
    HFONT font = CreateFontIndirect(&lf);
    grid->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    const HFONT used = HFONT(grid->durationPicker().SendMessage(WM_GETFONT));
    LOGFONT seen{};
    ASSERT_NE(0, GetObject(used, sizeof seen, &seen)) << height;
    // A deleted handle may have been given to another font, so a successful GetObject is not
    // enough; the height proves it is the right one.
    EXPECT_EQ(height, seen.lfHeight);
    // WM_SETFONT does not pass ownership. The grid has to let go of the font before the test
    // deletes it.
    grid->SendMessage(WM_SETFONT, 0, FALSE);
    DeleteObject(font);
  }
}

TEST_F(FreeBusyPaint, Goldens) {
#ifdef UNICODE
  const int width = 230;
  const std::string build = "-ce";
#else
  const int width = 420;
  const std::string build = "";
#endif
  struct {
    const char *locale, *name;
    int cellSize;
  } table[] = {{"en_US.UTF-8", "en", 3}, {"en_US.UTF-8", "en", 5}, {"de_DE.UTF-8", "de", 3}, {"de_DE.UTF-8", "de", 5}};
  for (auto &c : table) {
    EnvScope locale("LC_ALL", c.locale);
    make(FBS_WEEKGRID, width, 260);
    setHours(c.cellSize);
    grid->scrollToWorkStart();
    grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 7, 9), at(2026, 12, 7, 10, 30)));
    grid->addFreeBusyInfo(record(2, 3, at(2026, 12, 7, 10, 30), at(2026, 12, 7, 12)));
    grid->addFreeBusyInfo(record(3, 1, at(2026, 12, 9, 8), at(2026, 12, 9, 9)));
    uihost::pump();
    // The name joins cell minutes, language and build, as in freebusy-week15-en or
    // freebusy-week60-de-ce, so the two builds never compare against each other's images.
    uitest::expectGolden(uihost::captureWindow(grid->m_hWnd),
                         std::string("freebusy-week") + (c.cellSize == 3 ? "15" : "60") + "-" + c.name + build, true);
  }
  // The locale scopes of the loop have ended, so this view is drawn under the fixture's own
  // locale.
  make(FBS_FREESLOTS, width, 260);
  grid->setTitles(TEXT("Meetings of"), TEXT("hours"));
  grid->addFreeBusyInfo(record(1, 2, at(2026, 12, 8, 10), at(2026, 12, 8, 11, 30)));
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(grid->m_hWnd), "freebusy-slots" + build, true);
}

} // namespace
