// The free/busy page of the calendar pane under a stand-in pane that keeps what the page posts:
// the view date's moves by Today, << and >> and what they post, the date button's text by the
// locale's long-date order, Show all hours in the two forms, the slot tip over three users'
// replies with a name that carries markup, a reply with an impossible date, and the per-user grid
// as the screen shows it. The zone is pinned an hour east of UTC, the locale per case.
#include "CCEFreeBusyDayView.h"
#include "CEDirectoryTest.h"
#include "CalendarScript.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "NEB_CCalendarCtrl.h"
#include "NEB_TimeFunctions.h"

#include <locale.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using cetest::EnvScope;
using Lines = std::vector<std::string>;

const unsigned kAnn = 7401, kBo = 7402, kCy = 7403, kDee = 7404;
const char *const kTestLocales[] = {"en_US.UTF-8", "de_DE.UTF-8"};

std::string utf8(const CString &text) { return win32::toUtf8(static_cast<LPCTSTR>(text)); }

SYSTEMTIME day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0) {
  SYSTEMTIME t{WORD(year), WORD(month), 0, WORD(dayOfMonth), WORD(hour), WORD(minute), 0, 0};
  return t;
}

std::string shown(const SYSTEMTIME &t) {
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

NEB_PDS_TAppInfo busy(const SYSTEMTIME &startUtc, const SYSTEMTIME &endUtc, NEB_PDS_EAppointmentStatus status) {
  return NEB_PDS_TAppInfo{startUtc, endUtc, status};
}

bool localeInstalled(const char *name) {
  locale_t probe = newlocale(LC_TIME_MASK, name, nullptr);
  if (probe == nullptr) return false;
  freelocale(probe);
  return true;
}

// The calendar pane as far as the page needs it: its body colour for the page's background and
// controls, and the registered messages the page posts, by name.
class PaneStandIn : public CWnd {
public:
  PaneStandIn() { m_body.CreateSolidBrush(RGB(239, 244, 11)); }
  ~PaneStandIn() override {
    if (::IsWindow(m_hWnd)) DestroyWindow();
  }
  void open() {
    CreateEx(0, AfxRegisterWndClass(0), TEXT("pane"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 46, 240, 272},
             nullptr, 0);
  }
  Lines posted() {
    uihost::pump();
    Lines got;
    got.swap(m_posted);
    return got;
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
      ::SetBkMode(HDC(wParam), TRANSPARENT);
      return LRESULT(m_body.GetSafeHandle());
    }
    for (auto [number, name] : {std::pair{WM_CAL_NEWWEEKRANGE, "WM_CAL_NEWWEEKRANGE"},
                                std::pair{WM_CAL_NEWSELECTION, "WM_CAL_NEWSELECTION"},
                                std::pair{WM_CAL_DBLCLICKSLOT, "WM_CAL_DBLCLICKSLOT"}})
      if (message == number) {
        m_posted.push_back(std::string(name) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
      }
    return CWnd::WindowProc(message, wParam, lParam);
  }

private:
  CBrush m_body;
  Lines m_posted;
};

// The lines traced for event traffic (bit 0x20), without their time and thread.
class TraceLines : public LUM_CErrorClient {
public:
  TraceLines() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x20); }
  ~TraceLines() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(win32::toUtf8(static_cast<const TCHAR *>(text)));
  }
  Lines lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  std::mutex m_lock;
  Lines m_lines;
};

class FreeBusyDayView : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    membership.local = cetest::peerRecord(CCEUserDirectory::kLocalUser, u"Pat Pocket");
    connect(CCEUserDirectory::instance());
    arrive(cetest::peerRecord(kAnn, u"Ann"));
    arrive(cetest::peerRecord(kBo, u"Bo"));
    arrive(cetest::peerRecord(kCy, u"Cy ^ Co"));
    arrive(cetest::peerRecord(kDee, u"Dee"));
    messages();
  }
  void TearDown() override {
    closeView();
    DirectoryTest::TearDown();
  }
  // The page as the pane holds it, between the pane's title band and its bottom bar.
  CCEFreeBusyDayView &openView() {
    closeView();
    m_pane = std::make_unique<PaneStandIn>();
    m_pane->open();
    m_view = std::make_unique<CCEFreeBusyDayView>();
    EXPECT_TRUE(m_view->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 226}, m_pane.get(), 1001));
    uihost::pump();
    m_pane->posted();
    return *m_view;
  }
  void closeView() {
    if (m_view) m_view->DestroyWindow();
    m_view.reset();
    m_pane.reset();
  }
  // A tap of its own: the clock moves on first, so that two taps never make a double tap.
  static void tap(CWnd &control) {
    uitest::Clock::advance(1000);
    CRect r;
    control.GetWindowRect(&r);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
  }
  // A screen point in the grid at a local time of a shown day (0-6).
  POINT gridPoint(int shownDay, int hour, int minute) {
    NEB_CFreeBusyCtrl &grid = m_view->grid();
    const RECT &cells = grid.gridRect();
    const int perHour = grid.rowHeight() * grid.cellsPerHour();
    const int x = grid.columnLefts()[size_t(shownDay)] + grid.columnWidth() / 2 + cells.left;
    const int y = cells.top + (hour * 60 + minute) * perHour / 60 - grid.scrollY();
    EXPECT_TRUE(y > cells.top && y < cells.bottom) << "the hour is out of sight";
    POINT p{x, y};
    ::ClientToScreen(grid.m_hWnd, &p);
    return p;
  }
  // Whether the grid holds a record of the user anywhere in the shown week.
  int recordsShown() {
    SYSTEMTIME start{}, end{};
    m_view->getRange(&start, &end);
    return m_view->grid().getFreeBusyInfoInRange(start, end, nullptr, 0);
  }

  std::unique_ptr<PaneStandIn> m_pane;
  std::unique_ptr<CCEFreeBusyDayView> m_view;
};

// Today while today is shown changes nothing; another day of the same week is left for today
// with the grid cleared and a new request, though the week stays.
TEST_F(FreeBusyDayView, TodayPostsOnlyWhenTheViewDateIsAnotherDay) {
  EnvScope zone("TZ", "CET-1");
  for (const char *locale : kTestLocales) {
    EnvScope pinned("LC_ALL", locale);
    CCEFreeBusyDayView &view = openView();
    const SYSTEMTIME today = view.viewDate();
    tap(view.todayButton());
    EXPECT_TRUE(m_pane->posted().empty()) << locale;

    int year = 0, month = 0, first = 0;
    view.grid().firstShownDay(&year, &month, &first);
    SYSTEMTIME other = day(year, month, first);
    normalizeSystemTime(&other);
    if (other.wDay == today.wDay) addToSystemTime(&other, 1, 0, 0, 0);
    view.showDate(other);
    EXPECT_EQ(Lines{"WM_CAL_NEWWEEKRANGE 0 0"}, m_pane->posted()) << locale;
    SYSTEMTIME weekStart{}, weekEnd{};
    view.getRange(&weekStart, &weekEnd);
    SYSTEMTIME noon = other;
    noon.wHour = 11;
    SYSTEMTIME afternoon = noon;
    afternoon.wHour = 13;
    ASSERT_TRUE(view.addAppointment(kAnn, busy(noon, afternoon, NEB_PDS_EAppointmentStatus_BUSY)));
    ASSERT_EQ(1, recordsShown());

    tap(view.todayButton());
    EXPECT_EQ(Lines{"WM_CAL_NEWWEEKRANGE 0 0"}, m_pane->posted()) << locale;
    EXPECT_EQ(shown(today), shown(view.viewDate()));
    EXPECT_EQ(0, recordsShown()) << "the grid is cleared for the new replies";
    SYSTEMTIME sameStart{}, sameEnd{};
    view.getRange(&sameStart, &sameEnd);
    EXPECT_EQ(shown(weekStart), shown(sameStart)) << "the shown week stays";
  }
}

// << from early March lands in February with the February week shown and asked for; >> comes
// back. The date button names the month in the locale's words.
TEST_F(FreeBusyDayView, WeekMovesCrossTheMonthBoundary) {
  EnvScope zone("TZ", "CET-1");
  const struct {
    const char *locale, *march, *february;
  } cases[] = {{"en_US.UTF-8", "March 2027", "February 2027"}, {"de_DE.UTF-8", "März 2027", "Februar 2027"}};
  for (const auto &c : cases) {
    EnvScope pinned("LC_ALL", c.locale);
    CCEFreeBusyDayView &view = openView();
    view.showDate(day(2027, 3, 3));
    EXPECT_EQ(c.march, utf8(view.dateButton().displayText())) << c.locale;
    m_pane->posted();

    tap(view.backButton());
    EXPECT_EQ(Lines{"WM_CAL_NEWWEEKRANGE 0 0"}, m_pane->posted()) << c.locale;
    EXPECT_EQ("2027-02-24 00:00", shown(view.viewDate())) << c.locale;
    EXPECT_EQ(c.february, utf8(view.dateButton().displayText())) << c.locale;
    SYSTEMTIME start{}, end{};
    view.getRange(&start, &end);
    // the week of 24 February from the locale's first weekday, midnight local as UTC
    const char *expected = std::string(c.locale) == "en_US.UTF-8" ? "2027-02-20 23:00" : "2027-02-21 23:00";
    EXPECT_EQ(expected, shown(start)) << c.locale;
    SYSTEMTIME weekLater = start;
    addToSystemTime(&weekLater, 7, 0, 0, 0);
    EXPECT_EQ(shown(weekLater), shown(end)) << c.locale;

    tap(view.forwardButton());
    EXPECT_EQ(Lines{"WM_CAL_NEWWEEKRANGE 0 0"}, m_pane->posted()) << c.locale;
    EXPECT_EQ("2027-03-03 00:00", shown(view.viewDate())) << c.locale;
  }
}

// The date button opens the month calendar at the view date; the day tapped there becomes the
// view date and the week is asked for again.
TEST_F(FreeBusyDayView, ADayPickedInTheMonthCalendarIsShown) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCEFreeBusyDayView &view = openView();
  const SYSTEMTIME today = view.viewDate();
  std::string shownMonth, picked;
  // the pop-up's owner is the page's top-level window
  cetest::CalendarScript script(m_pane->m_hWnd, [&](NEB_CCalendarCtrl &calendar) {
    shownMonth = std::to_string(calendar.shownYear()) + "-" + std::to_string(calendar.shownMonth());
    for (int row = 0; row < 6 && picked.empty(); ++row)
      for (int column = 0; column < 7 && picked.empty(); ++column) {
        const SYSTEMTIME date = calendar.gridDate(column, row);
        if (date.wMonth != today.wMonth || date.wDay == today.wDay) continue;
        picked = shown(date).substr(0, 10);
        const RECT cell = calendar.cellRect(column, row);
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ::ClientToScreen(calendar.m_hWnd, &at);
        // the calendar's own loop takes the tap
        uitest::Clock::advance(1000);
        uitest::Input::click(at.x, at.y, false);
      }
  });
  tap(view.dateButton());
  EXPECT_EQ(std::to_string(today.wYear) + "-" + std::to_string(today.wMonth), shownMonth);
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(picked, shown(view.viewDate()).substr(0, 10));
  EXPECT_EQ(Lines{"WM_CAL_NEWWEEKRANGE 0 0"}, m_pane->posted());
}

// Month and year, or year and month where the locale writes the year first in its long dates
// (a third locale, installed by the project's set-up, stands for those).
TEST_F(FreeBusyDayView, TheDateButtonFollowsTheLongDateOrder) {
  const struct {
    const char *locale, *format, *text;
  } cases[] = {{"en_US.UTF-8", "MMMM yyyy", "March 2027"},
               {"de_DE.UTF-8", "MMMM yyyy", "März 2027"},
               {"hu_HU.UTF-8", "yyyy MMMM", "2027 március"}};
  for (const auto &c : cases) {
    if (!localeInstalled(c.locale)) GTEST_SKIP() << c.locale << " is not installed (scripts/install-deps.sh makes it)";
    EnvScope pinned("LC_ALL", c.locale);
    CCEFreeBusyDayView &view = openView();
    view.showDate(day(2027, 3, 17));
    EXPECT_EQ(c.format, utf8(view.dateFormat())) << c.locale;
    EXPECT_EQ(c.text, utf8(view.dateButton().displayText())) << c.locale;
  }
}

// The box shows only in the free-slot form; ticked there it opens every hour of every day, and
// the per-user form keeps the working day whatever the box says.
TEST_F(FreeBusyDayView, ShowAllHoursWorksOnlyInTheFreeSlotForm) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCEFreeBusyDayView &view = openView();
  auto hours = [&view] {
    FB_WORKINGHOURS h{};
    view.grid().getWorkingHours(&h);
    char text[64];
    snprintf(text, sizeof text, "%d %d:%02d-%d:%02d %d%d%d%d", h.cellSize, h.startHour, h.startMinute, h.endHour,
             h.endMinute, h.saturdayWorking, h.sundayWorking, h.showSaturday, h.showSunday);
    return std::string(text);
  };
  const std::string working = hours();
  EXPECT_EQ("5 8:00-17:00", working.substr(0, 12)) << "one slot an hour over the working day";
  EXPECT_FALSE(view.allHoursBox().IsWindowVisible()) << "created in the per-user form";

  view.enterAvailableSlots();
  uihost::pump();
  ASSERT_TRUE(view.allHoursBox().IsWindowVisible());
  EXPECT_TRUE(view.grid().GetStyle() & FBS_FREESLOTS);
  tap(view.allHoursBox());
  EXPECT_EQ(BST_CHECKED, view.allHoursBox().GetCheck());
  EXPECT_EQ("5 0:00-23:59 1111", hours());

  view.enterGrid();
  uihost::pump();
  EXPECT_FALSE(view.allHoursBox().IsWindowVisible());
  EXPECT_TRUE(view.grid().GetStyle() & FBS_WEEKGRID);
  EXPECT_EQ(working, hours()) << "the box is ticked but the per-user form keeps the working day";

  view.enterAvailableSlots();
  EXPECT_EQ("5 0:00-23:59 1111", hours());
  view.reset();
  EXPECT_EQ(BST_UNCHECKED, view.allHoursBox().GetCheck());
  EXPECT_EQ(working, hours());
  EXPECT_TRUE(m_pane->posted().empty()) << "reset posts nothing";
}

// A tap on a slot names everyone not free in that hour, in the order the replies came, each with
// the time of the entry in local time; a name is shown as text. Free entries alone give no tip.
TEST_F(FreeBusyDayView, ASlotTapListsWhoIsNotFree) {
  EnvScope zone("TZ", "CET-1");
  const struct {
    const char *locale, *tip;
  } cases[] = {
      {"en_US.UTF-8", "^bAnn^b (Busy)\n^B03/10/2027  10:00 AM - 11:00 AM^B\n\n"
                      "^bBo^b (Tentative)\n^B03/10/2027  10:00 AM - 10:30 AM^B\n\n"
                      "^bCy ^^ Co^b (Out of Office)\n^B03/10/2027  9:00 AM - 03/11/2027  12:00 PM^B"},
      {"de_DE.UTF-8", "^bAnn^b (Busy)\n^B10.03.2027  10:00 - 11:00^B\n\n"
                      "^bBo^b (Tentative)\n^B10.03.2027  10:00 - 10:30^B\n\n"
                      "^bCy ^^ Co^b (Out of Office)\n^B10.03.2027  09:00 - 11.03.2027  12:00^B"},
  };
  for (const auto &c : cases) {
    EnvScope pinned("LC_ALL", c.locale);
    CCEFreeBusyDayView &view = openView();
    view.showDate(day(2027, 3, 10));
    view.setEntryCount(5);
    // UTC times: the zone is an hour east
    ASSERT_TRUE(view.addAppointment(kDee, busy(day(2027, 3, 10, 9), day(2027, 3, 10, 10), NEB_PDS_EAppointmentStatus_FREE)));
    ASSERT_TRUE(view.addAppointment(kAnn, busy(day(2027, 3, 10, 9), day(2027, 3, 10, 10), NEB_PDS_EAppointmentStatus_BUSY)));
    ASSERT_TRUE(
        view.addAppointment(kBo, busy(day(2027, 3, 10, 9), day(2027, 3, 10, 9, 30), NEB_PDS_EAppointmentStatus_TENTATIVE)));
    ASSERT_TRUE(view.addAppointment(
        kCy, busy(day(2027, 3, 10, 8), day(2027, 3, 11, 11), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE)));
    ASSERT_TRUE(view.addAppointment(kDee, busy(day(2027, 3, 12, 13), day(2027, 3, 12, 14), NEB_PDS_EAppointmentStatus_FREE)));
    uihost::pump();
    m_pane->posted();
    int year = 0, month = 0, first = 0;
    view.grid().firstShownDay(&year, &month, &first);
    const int column = 10 - first;

    const POINT at = gridPoint(column, 10, 20);
    uitest::Clock::advance(1000);
    uitest::Input::click(at.x, at.y);
    EXPECT_EQ(c.tip, utf8(view.slotText())) << c.locale;
    EXPECT_TRUE(view.slotTip().isShown()) << c.locale;
    CRect grid, tip;
    view.grid().GetWindowRect(&grid);
    view.slotTip().GetWindowRect(&tip);
    EXPECT_LE(std::abs(grid.CenterPoint().x - tip.CenterPoint().x), 1) << "the tip stands at the grid's centre";
    EXPECT_LE(std::abs(grid.CenterPoint().y - tip.CenterPoint().y), 1) << "the tip stands at the grid's centre";
    view.SendMessage(WM_APP_CANCELALLFLOATERS, 0, 0);
    EXPECT_FALSE(view.slotTip().isShown()) << c.locale;

    // Dee's free hour: no bar to tap, and the grid's report of that hour alone shows nothing
    FB_NMREGION region{};
    region.hdr = NMHDR{view.grid().m_hWnd, 1246, NEB_FBN_BUSYCLICK};
    region.state = 0;
    region.hourStart = region.start = day(2027, 3, 12, 13);
    region.hourEnd = region.end = day(2027, 3, 12, 14);
    view.SendMessage(WM_NOTIFY, 1246, reinterpret_cast<LPARAM>(&region));
    EXPECT_EQ("", utf8(view.slotText())) << c.locale;
    EXPECT_FALSE(view.slotTip().isShown()) << c.locale;
    EXPECT_TRUE(m_pane->posted().empty()) << c.locale;
  }
}

// A reply whose one record names 30 February: that record is refused and traced, the reply's
// other records are drawn.
TEST_F(FreeBusyDayView, ARecordOfNoRealMomentIsRefusedAndTheOthersDrawn) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCEFreeBusyDayView &view = openView();
  view.showDate(day(2027, 3, 1));
  TraceLines traces;
  const NEB_PDS_TAppInfo reply[] = {
      busy(day(2027, 3, 1, 8), day(2027, 3, 1, 9), NEB_PDS_EAppointmentStatus_BUSY),
      busy(day(2027, 2, 30, 8), day(2027, 3, 1, 12), NEB_PDS_EAppointmentStatus_BUSY),
      busy(day(2027, 3, 2, 12), day(2027, 3, 2, 13), NEB_PDS_EAppointmentStatus_TENTATIVE),
  };
  const bool expected[] = {true, false, true};
  for (size_t i = 0; i < std::size(reply); ++i) EXPECT_EQ(expected[i], view.addAppointment(kBo, reply[i])) << i;
  EXPECT_EQ(2, recordsShown());
  const auto &bars = view.grid().busyBars();
  ASSERT_EQ(2u, bars.size());
  EXPECT_EQ("2027-03-01 08:00 2", shown(bars[0].start) + " " + std::to_string(bars[0].state));
  EXPECT_EQ("2027-03-02 12:00 1", shown(bars[1].start) + " " + std::to_string(bars[1].state));
  int refused = 0;
  for (const std::string &line : traces.lines())
    if (line.find("7402") != std::string::npos && line.find("no real moment") != std::string::npos) ++refused;
  EXPECT_EQ(1, refused);
}

// The grid tells the page of a new selection and a double tap on it; the page tells the pane.
TEST_F(FreeBusyDayView, SelectionAndDoubleTapReachThePane) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCEFreeBusyDayView &view = openView();
  view.showDate(day(2027, 3, 10));
  m_pane->posted();
  const POINT at = gridPoint(2, 9, 30);
  uitest::Clock::advance(1000);
  uitest::Input::click(at.x, at.y);
  EXPECT_EQ(Lines{"WM_CAL_NEWSELECTION 0 0"}, m_pane->posted());
  SYSTEMTIME start{}, end{};
  ASSERT_TRUE(view.getSelection(&start, &end));
  EXPECT_EQ("09:00 10:00", shown(start).substr(11) + " " + shown(end).substr(11)) << "local time, one slot an hour";
  uitest::Input::click(at.x, at.y);
  Lines posted = m_pane->posted();
  EXPECT_NE(std::find(posted.begin(), posted.end(), "WM_CAL_DBLCLICKSLOT 0 0"), posted.end());
}

// The per-user form with three users' blocks of every kind, as the screen shows it.
TEST_F(FreeBusyDayView, GoldenPerUserGridWithThreeUsers) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCEFreeBusyDayView &view = openView();
  view.showDate(day(2027, 3, 10));
  view.setEntryCount(3);
  const struct {
    unsigned user;
    NEB_PDS_TAppInfo info;
  } replies[] = {
      {kAnn, busy(day(2027, 3, 8, 8), day(2027, 3, 8, 10), NEB_PDS_EAppointmentStatus_BUSY)},
      {kAnn, busy(day(2027, 3, 10, 12), day(2027, 3, 10, 13), NEB_PDS_EAppointmentStatus_TENTATIVE)},
      {kBo, busy(day(2027, 3, 9, 9), day(2027, 3, 9, 11), NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE)},
      {kBo, busy(day(2027, 3, 11, 7), day(2027, 3, 11, 8), NEB_PDS_EAppointmentStatus_BUSY)},
      {kCy, busy(day(2027, 3, 12, 10), day(2027, 3, 12, 14), NEB_PDS_EAppointmentStatus_TENTATIVE)},
      {kCy, busy(day(2027, 3, 10, 7), day(2027, 3, 10, 8), NEB_PDS_EAppointmentStatus_FREE)},
  };
  for (const auto &r : replies) ASSERT_TRUE(view.addAppointment(r.user, r.info));
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "freebusy_day_view_grid", true);
}

} // namespace
