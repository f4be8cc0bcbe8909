// NEB_CCalendarCtrl: the month grid, keyboard and mouse selection as a child window, the
// modal pop-up driven by input that arrives while it runs, and golden images.
#include "NEB_CCalendarCtrl.h"
#include "NEB_TimeFunctions.h"
#include "UiTest.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using uitest::Clock;

namespace {

// Codes of the notifications the owner window has received, in order of arrival. Kept in a
// function static because a plain window procedure has to reach it; it outlives a test, so the
// fixture empties it.
std::vector<int> &codes() {
  static std::vector<int> c;
  return c;
}
// Runs once when the pop-up's modal loop first waits: the user's input.
std::function<void()> &script() {
  static std::function<void()> s;
  return s;
}

// The owner's window procedure links the calendar and the test: it records notification codes, and
// it feeds in the user's input when a modal loop reports that it is idle.
LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    codes().push_back(int(reinterpret_cast<NMHDR *>(lp)->code));
    return 0;
  }
  if (m == WM_ENTERIDLE && script()) {
    // Taken out and cleared before it runs. The loop can go idle again while or after the input is
    // handled, and a script still in place would then play a second time.
    auto run = std::move(script());
    script() = nullptr;
    run();
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

SYSTEMTIME day(int y, int m, int d) {
  // The third field of SYSTEMTIME is the weekday, passed as 0 here; the day of the month is the
  // fourth.
  SYSTEMTIME st{WORD(y), WORD(m), 0, WORD(d), 0, 0, 0, 0};
  normalizeSystemTime(&st);
  return st;
}

// Turns a date into text such as "2026-12-05", so comparisons ignore the time of day and the
// weekday and a failure prints something readable.
std::string show(const SYSTEMTIME &st) {
  char buf[32];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
  return buf;
}

std::string text(const CString &s) {
  std::string out;
  // Cuts each character to one byte. That is enough for the plain ASCII titles and initials
  // compared here, such as "Dezember 2026".
  for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetString()[i]);
  return out;
}

// Sets the locale in the constructor, before any calendar exists, and puts the old value back in
// the destructor. A calendar is either a child made by makeChild or a pop-up local to the test.
class Calendar : public uitest::UiTest {
protected:
  explicit Calendar(const char *locale = "en_US.UTF-8") {
    const char *old = getenv("LC_ALL");
    // A flag of its own tells "not set" from "set to empty", so the destructor can restore either.
    // The value is copied, since setenv may invalidate the pointer from getenv.
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("LC_ALL", locale, 1);
  }
  ~Calendar() override {
    if (m_had) setenv("LC_ALL", m_old.c_str(), 1);
    else unsetenv("LC_ALL");
  }
  void SetUp() override {
    // The static runs the registration once per process; registering the same class name again for
    // a second test would fail.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = ownerProc;
      wc.lpszClassName = TEXT("CalendarOwner");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    // A borderless pop-up at the screen origin, so its client coordinates equal screen
    // coordinates. It is made active because one test checks that activation returns to it.
    owner = CreateWindowEx(0, TEXT("CalendarOwner"), TEXT("O"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 220,
                           200, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(owner);
    codes().clear();
    script() = nullptr;
  }
  void TearDown() override {
    // The calendar is destroyed before the base class tears down. The temporary CWnd wrappers made
    // by FromHandle go last, so none is left for a window handle that a later test may get again.
    child.reset();
    uitest::UiTest::TearDown();
    CWnd::DeleteTempMap();
  }
  // A child calendar showing the month of a date selected in it.
  NEB_CCalendarCtrl &makeChild(SYSTEMTIME date) {
    CC_POPUPINFO info{date, nullptr, 0, 0, 0, 0, owner};
    // A second call in one test replaces the first calendar, and a reference returned earlier is
    // dead from then on.
    child = std::make_unique<NEB_CCalendarCtrl>(info);
    EXPECT_TRUE(child->Create(0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 5 + 200, 5 + 160}, CWnd::FromHandle(owner), 7));
    // The ideal size can be asked for once the window exists, so the rectangle given to Create is
    // provisional and the window is resized here.
    const SIZE ideal = child->getIdealSize();
    MoveWindow(child->m_hWnd, 5, 5, ideal.cx, ideal.cy, TRUE);
    SetFocus(child->m_hWnd);
    uihost::pump();
    // Drops whatever was reported during creation, so a test sees the notifications of its own
    // actions and no others.
    codes().clear();
    return *child;
  }
  static POINT screenOf(HWND h, const RECT &r) {
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(h, &p);
    return p;
  }
  static void pressAt(POINT p) {
    // A second passes before each press, so two presses in a row are not taken for a double click.
    Clock::advance(1000);
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(WM_LBUTTONDOWN, p);
    win32ui::injectMouse(WM_LBUTTONUP, p);
  }
  // Puts the key into the input queue, where the modal loop picks it up. Keys go to the window
  // with the focus, so the scripts set the focus first.
  static void key(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
  }
  CC_POPUPINFO popupInfo(SYSTEMTIME date) { return CC_POPUPINFO{date, nullptr, WS_EX_DLGMODALFRAME, 0, 20, 20, owner}; }

  HWND owner = nullptr;
  std::unique_ptr<NEB_CCalendarCtrl> child;
  bool m_had = false;
  std::string m_old;
};

class CalendarMondayFirst : public Calendar {
protected:
  CalendarMondayFirst() : Calendar("de_DE.UTF-8") {}
};

TEST_F(Calendar, TheFirstRowStartsOnTheFirstDayOfTheWeek) {
  NEB_CCalendarCtrl &c = makeChild(day(2026, 2, 10)); // February 2026 begins on a Sunday
  EXPECT_EQ(show(c.gridDate(0, 0)), "2026-02-01");
  // Column 6 of row 5 is the 42nd cell, 41 days after the first: 1 February plus 28 days is 1
  // March, plus 13 more is 14 March.
  EXPECT_EQ(show(c.gridDate(6, 5)), "2026-03-14");
  EXPECT_EQ(text(c.titleText()), "February 2026");
  NEB_CCalendarCtrl &d = makeChild(day(2026, 12, 10)); // a Tuesday: the row begins in November
  EXPECT_EQ(show(d.gridDate(0, 0)), "2026-11-29");
  EXPECT_EQ(show(d.gridDate(2, 0)), "2026-12-01");
  EXPECT_EQ(text(d.weekdayLabels()[0]) + text(d.weekdayLabels()[6]), "SS");
}

TEST_F(CalendarMondayFirst, WeekdayInitialsRunFromMonday) {
  NEB_CCalendarCtrl &c = makeChild(day(2026, 12, 10));
  std::string initials;
  for (const CString &l : c.weekdayLabels()) initials += text(l);
  EXPECT_EQ(initials, "MDMDFSS");
  // With Monday first, 1 December 2026, a Tuesday, has one day before it in its row instead of the
  // two of the Sunday grid.
  EXPECT_EQ(show(c.gridDate(0, 0)), "2026-11-30");
  EXPECT_EQ(text(c.titleText()), "Dezember 2026");
}

TEST_F(Calendar, KeysWalkTheGridAndCrossIntoNeighbouringMonths) {
  NEB_CCalendarCtrl &c = makeChild(day(2026, 12, 5)); // Saturday: the last column of the first row
  // The arrow walks the grid, not the calendar days. January 2027 begins on a Friday, so its first
  // row starts on Sunday, 27 December, and the selection jumps there from the 5th while January is
  // shown.
  uitest::Input::key(VK_RIGHT);
  EXPECT_EQ(c.shownMonth(), 1);
  EXPECT_EQ(c.shownYear(), 2027);
  SYSTEMTIME sel;
  c.getSelection(&sel);
  EXPECT_EQ(show(sel), show(c.gridDate(0, 0))) << "column 0 of the same row in January's grid";
  EXPECT_EQ(show(sel), "2026-12-27");
  uitest::Input::key(VK_LEFT); // back past column 0: December's grid, column 6
  c.getSelection(&sel);
  EXPECT_EQ(c.shownMonth(), 12);
  EXPECT_EQ(show(sel), "2026-12-05");
  // November 2026 begins on a Sunday, so its last cell is 41 days later, 12 December: a grey day
  // in the month now shown.
  uitest::Input::key(VK_UP); // above row 0: November's grid, row 5
  c.getSelection(&sel);
  EXPECT_EQ(c.shownMonth(), 11);
  EXPECT_EQ(show(sel), show(c.gridDate(6, 5)));
  uitest::Input::key(VK_NEXT); // the month moves, the selection stays
  EXPECT_EQ(c.shownMonth(), 12);
  SYSTEMTIME same;
  c.getSelection(&same);
  EXPECT_EQ(show(same), show(sel));
  // Three arrow keys, three notifications. The page key moved the month without touching the
  // selection and so reported nothing.
  EXPECT_EQ(codes(), (std::vector<int>{int(NEB_CCN_SELCHANGED), int(NEB_CCN_SELCHANGED), int(NEB_CCN_SELCHANGED)}));
}

TEST_F(Calendar, ChildPressesSelectArrowsMoveAndTheTitleDoesNothing) {
  NEB_CCalendarCtrl &c = makeChild(day(2026, 12, 10));
  // December's grid starts on 29 November; column 3 of row 5 is 5 * 7 + 3 = 38 days later, 6
  // January.
  pressAt(screenOf(c.m_hWnd, c.cellRect(3, 5))); // 6 January 2027, grey: the month follows
  uihost::pump();
  SYSTEMTIME sel;
  c.getSelection(&sel);
  EXPECT_EQ(show(sel), "2027-01-06");
  EXPECT_EQ(c.shownMonth(), 1);
  EXPECT_EQ(codes(), std::vector<int>{int(NEB_CCN_SELCHANGED)});
  codes().clear();
  RECT title = c.titleRect();
  // Narrowed to the strip between the two arrows, so that its middle cannot hit one of them.
  title.left = c.previousArrow().right;
  title.right = c.nextArrow().left;
  pressAt(screenOf(c.m_hWnd, title));
  uihost::pump();
  EXPECT_EQ(c.shownMonth(), 1);
  EXPECT_TRUE(codes().empty());
  pressAt(screenOf(c.m_hWnd, c.previousArrow()));
  uihost::pump();
  EXPECT_EQ(c.shownMonth(), 12);
  // The arrow changed the month on show; the selected day stays in January.
  c.getSelection(&sel);
  EXPECT_EQ(show(sel), "2027-01-06");
}

TEST_F(Calendar, PopupPressAndReleaseOnAGreyDayChoosesIt) {
  NEB_CCalendarCtrl cal(popupInfo(day(2026, 12, 10)));
  // Has to be set before createControl, which does not return until the pop-up is closed. The
  // window handle and the cell are read inside the script, because the window does not exist
  // earlier.
  script() = [&] { pressAt(screenOf(cal.m_hWnd, cal.cellRect(0, 5))); };
  // The result is 1 for a chosen day, 2 for a cancelled pop-up and 3 when there is nothing to
  // show. The object outlives its window, so selection and month can still be read afterwards.
  EXPECT_EQ(cal.createControl(), 1);
  SYSTEMTIME sel;
  cal.getSelection(&sel);
  EXPECT_EQ(show(sel), "2027-01-03");
  EXPECT_EQ(cal.shownMonth(), 12) << "chosen without switching the month";
  EXPECT_FALSE(IsWindow(cal.m_hWnd));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_TRUE(codes().empty()) << "the pop-up reports nothing";
}

TEST_F(Calendar, PopupEscapeCancelsAndKeepsTheDateMovedTo) {
  NEB_CCalendarCtrl cal(popupInfo(day(2026, 12, 10)));
  script() = [&] {
    SetFocus(cal.m_hWnd);
    RECT title = cal.titleRect();
    title.left = cal.previousArrow().right;
    title.right = cal.nextArrow().left;
    // Had this press closed the pop-up, the right arrow after it would not have moved the date to
    // the 11th.
    pressAt(screenOf(cal.m_hWnd, title)); // inside the window: nothing
    key(VK_RIGHT);
    key(VK_ESCAPE);
  };
  EXPECT_EQ(cal.createControl(), 2);
  SYSTEMTIME sel;
  cal.getSelection(&sel);
  EXPECT_EQ(show(sel), "2026-12-11");
}

TEST_F(Calendar, PopupReturnChoosesAndAPressOutsideCancels) {
  NEB_CCalendarCtrl first(popupInfo(day(2026, 12, 10)));
  script() = [&] {
    SetFocus(first.m_hWnd);
    // One row down is seven days: 10 December becomes the 17th, and Return then chooses it.
    key(VK_DOWN);
    key(VK_RETURN);
  };
  EXPECT_EQ(first.createControl(), 1);
  SYSTEMTIME sel;
  first.getSelection(&sel);
  EXPECT_EQ(show(sel), "2026-12-17");
  NEB_CCalendarCtrl second(popupInfo(day(2026, 12, 10)));
  // The point lies near the owner's lower right corner, away from the pop-up.
  script() = [&] { pressAt(POINT{200, 190}); };
  EXPECT_EQ(second.createControl(), 2);
  NEB_CCalendarCtrl bare;
  EXPECT_EQ(bare.createControl(), 3) << "without a parameter record nothing is shown";
}

TEST_F(Calendar, TodayHasADarkRedFrameAndTheSelectionIsFilled) {
  SYSTEMTIME today;
  GetLocalTime(&today);
  NEB_CCalendarCtrl &c = makeChild(today);
  // Looks through all 42 cells for today's. The -1 stops the test at the assertion if no cell
  // matches, before a cell rectangle is asked for.
  int column = -1, row = -1;
  for (int r = 0; r < 6; ++r)
    for (int col = 0; col < 7; ++col)
      if (show(c.gridDate(col, r)) == show(today) && c.gridDate(col, r).wMonth == today.wMonth) {
        column = col;
        row = r;
      }
  ASSERT_GE(column, 0);
  const RECT cell = c.cellRect(column, row);
  uihost::Image shot = uihost::captureWindow(c.m_hWnd);
  // The captured image keeps red in the highest byte, so 0x800000 is a dark red. Right and bottom
  // of a rectangle are exclusive, hence the -1 for the opposite corner.
  EXPECT_EQ(shot.at(cell.left, cell.top), 0x800000u);
  EXPECT_EQ(shot.at(cell.right - 1, cell.bottom - 1), 0x800000u);
  // The two builds fill the selected day with different system colours.
  const COLORREF fill = GetSysColor(
#ifdef UNICODE
      COLOR_BTNFACE
#else
      COLOR_3DLIGHT
#endif
  );
  // One pixel inside the frame at the lower left corner, where the fill shows. COLORREF has red in
  // the lowest byte, so the channels are swapped to match the image.
  EXPECT_EQ(shot.at(cell.left + 1, cell.bottom - 2), (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill));
}

TEST_F(Calendar, Goldens) {
#ifdef UNICODE
  const std::string build = "-ce";
#else
  const std::string build = "";
#endif
  for (const char *locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    // Has to precede makeChild, so that the new calendar is built under this locale. The fixture's
    // destructor restores the original value after the loop.
    setenv("LC_ALL", locale, 1);
    makeChild(day(2006, 12, 12)); // a month that cannot hold today's frame
    uihost::pump();
    uitest::expectGolden(uihost::captureWindow(child->m_hWnd),
                         std::string("calendar-") + (locale[0] == 'e' ? "en" : "de") + build, true);
  }
}

} // namespace
