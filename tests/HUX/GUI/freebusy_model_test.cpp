// NEB_CFreeBusyCtrl: the week, the busy map and the records (zones and locales through
// TZ and LC_ALL).
#include "FreeBusyTest.h"

using namespace fbtest;

namespace {

// Runs under the base fixture's own zone and locale; the tests under this name expect a week that
// starts on Sunday.
class FreeBusyModel : public FreeBusy {};

class FreeBusyMondayFirst : public FreeBusy {
protected:
  // With a zero offset, record times and wall clock agree, so the expected minutes can be read
  // straight off the records. The German locale starts the week on Monday, which makes day 0
  // Monday and day 6 Sunday.
  FreeBusyMondayFirst() : FreeBusy("UTC0", "de_DE.UTF-8") {}
};

class FreeBusyNewYork : public FreeBusy {
protected:
  // The POSIX rule puts standard time five hours behind UTC and daylight time four. Daylight time
  // lasts from the second Sunday in March to the first Sunday in November, which in 2026 are 8
  // March and 1 November.
  FreeBusyNewYork() : FreeBusy("EST5EDT,M3.2.0,M11.1.0", "en_US.UTF-8") {}
};

// The busy minutes of a day as runs "from-to:state".
std::string runs(NEB_CFreeBusyCtrl &g, int day) {
  std::string out;
  // Each pass consumes one stretch of equal state. As e starts at m + 1, the loop moves on even
  // when the next minute differs. The end is exclusive and stretches of state 0 are left out, so a
  // day with nothing marked gives an empty string.
  for (int m = 0; m < 1440;) {
    const int s = g.busyState(day, m);
    int e = m + 1;
    while (e < 1440 && g.busyState(day, e) == s) ++e;
    if (s) out += (out.empty() ? "" : " ") + std::to_string(m) + "-" + std::to_string(e) + ":" + std::to_string(s);
    m = e;
  }
  return out;
}

int heldBetween(NEB_CFreeBusyCtrl &g, SYSTEMTIME from, SYSTEMTIME to) {
  FB_FREEBUSYINFO *records = nullptr;
  // The grid hands over an array that the caller must release with delete[]. When nothing matches,
  // the pointer is null and the delete does nothing.
  const int n = g.getFreeBusyInfoInRange(from, to, &records, 0);
  delete[] records;
  return n;
}

TEST_F(FreeBusyModel, OverlapsMergeAndOutOfOfficeOutranksBusyUntilRemoved) {
  NEB_CFreeBusyCtrl &g = make();
  // the week runs from Sunday 6 December; Tuesday is day 2
  ASSERT_EQ(g.addFreeBusyInfo(record(1, 2, at(2026, 12, 8, 10), at(2026, 12, 8, 11))), 1);
  // Overlaps the first record by half an hour in the same state, so 10:00-11:00 and 10:30-12:00
  // show as one bar from 10:00 to 12:00, although both records stay held.
  ASSERT_EQ(g.addFreeBusyInfo(record(2, 2, at(2026, 12, 8, 10, 30), at(2026, 12, 8, 12))), 1);
  ASSERT_EQ(g.busyBars().size(), 1u);
  EXPECT_EQ(show(g.busyBars()[0].start), "2026-12-08 10:00");
  EXPECT_EQ(show(g.busyBars()[0].end), "2026-12-08 12:00");
  // State 3 wins over state 2 for minutes 645 to 675 and so cuts the merged bar into three.
  ASSERT_EQ(g.addFreeBusyInfo(record(3, 3, at(2026, 12, 8, 10, 45), at(2026, 12, 8, 11, 15))), 1);
  EXPECT_EQ(runs(g, 2), "600-645:2 645-675:3 675-720:2");
  EXPECT_EQ(g.busyBars().size(), 3u);
  // Removal goes by key. The minutes under the removed record must fall back to state 2 from the
  // two records below it, not to free.
  EXPECT_EQ(g.removeFreeBusyInfo(3), 1);
  EXPECT_EQ(runs(g, 2), "600-720:2");
  EXPECT_EQ(g.busyBars().size(), 1u);
  EXPECT_EQ(g.removeFreeBusyInfo(3), 0) << "no record of that key any more";
  // an equal record is taken as held already
  EXPECT_EQ(g.addFreeBusyInfo(record(1, 2, at(2026, 12, 8, 10), at(2026, 12, 8, 11))), 1);
  // Adding the equal record reported success but did not store a second copy, so the count stays
  // at two.
  EXPECT_EQ(heldBetween(g, at(2026, 12, 1), at(2026, 12, 31)), 2);
}

TEST_F(FreeBusyMondayFirst, RecordsReachingBeyondTheWeekAreCutAtItsEdges) {
  NEB_CFreeBusyCtrl &g = make();
  EXPECT_EQ(g.firstDayOfWeek(), 1);
  // Friday 15:00 to Monday 09:00 of the next week
  g.addFreeBusyInfo(record(1, 2, at(2026, 12, 11, 15), at(2026, 12, 14, 9)));
  // The week is Monday 7 to Sunday 13 December, so Friday is day 4 and 15:00 is minute 900. The
  // last nine hours of the record fall on Monday 14 and are not marked on day 0.
  EXPECT_EQ(runs(g, 4), "900-1440:2");
  EXPECT_EQ(runs(g, 5), "0-1440:2");
  EXPECT_EQ(runs(g, 6), "0-1440:2");
  // from the Sunday before the week
  g.addFreeBusyInfo(record(2, 1, at(2026, 12, 6, 22), at(2026, 12, 7, 2)));
  // Only the two hours after midnight lie in the week; the part from 22:00 on Sunday 6 is cut.
  EXPECT_EQ(runs(g, 0), "0-120:1");
  // wholly outside: held, marks nothing
  g.addFreeBusyInfo(record(3, 3, at(2026, 12, 20, 9), at(2026, 12, 20, 10)));
  EXPECT_EQ(runs(g, 3), "");
  EXPECT_EQ(heldBetween(g, at(2026, 12, 20), at(2026, 12, 21)), 1);
  // moving the week over it marks it
  ASSERT_EQ(g.setViewDate(2026, 12, 20), 1);
  // 20 December is a Sunday, the last day of a week that starts on Monday, and 9:00 is minute 540.
  // The map is therefore built again from the held records when the week changes.
  EXPECT_EQ(runs(g, 6), "540-600:3");
}

TEST_F(FreeBusyModel, FreeRecordsAreCountedButMarkNothingAndRangesExcludeTheirStart) {
  NEB_CFreeBusyCtrl &g = make();
  // State 0 is a record like the others for counting, but its minutes 540-600 are missing from the
  // runs below.
  g.addFreeBusyInfo(record(1, 0, at(2026, 12, 7, 9), at(2026, 12, 7, 10)));
  g.addFreeBusyInfo(record(2, 2, at(2026, 12, 7, 10), at(2026, 12, 7, 11)));
  EXPECT_EQ(runs(g, 1), "600-660:2");
  EXPECT_EQ(heldBetween(g, at(2026, 12, 7), at(2026, 12, 8)), 2);
  // A record counts when it ends after the range start and starts before the range end, both
  // strictly. Moving the start back to 10:59 lets the record in again.
  EXPECT_EQ(heldBetween(g, at(2026, 12, 7, 11), at(2026, 12, 8)), 0) << "a record ending at the range start";
  EXPECT_EQ(heldBetween(g, at(2026, 12, 7, 10, 59), at(2026, 12, 8)), 1);
  EXPECT_EQ(heldBetween(g, at(2026, 12, 7), at(2026, 12, 7, 9)), 0) << "a record starting at the range end";
  // Starts as a non-null value to show that the call overwrites the pointer with null when it
  // finds nothing; otherwise a caller's delete[] would act on a stray address.
  FB_FREEBUSYINFO *none = reinterpret_cast<FB_FREEBUSYINFO *>(1);
  EXPECT_EQ(g.getFreeBusyInfoInRange(at(2027, 1, 1), at(2027, 1, 2), &none, 0), 0);
  EXPECT_EQ(none, nullptr);
}

TEST_F(FreeBusyModel, ViewDatesAreNormalisedAndTheWeekStartsOnTheLocalesFirstDay) {
  NEB_CFreeBusyCtrl &g = make();
  // February 2006 has 28 days, so day 30 carries over to Thursday 2 March.
  ASSERT_EQ(g.setViewDate(2006, 2, 30), 1);
  SYSTEMTIME from, to;
  g.getDisplayedRange(&from, &to, 0);
  EXPECT_EQ(show(from), "2006-02-26 00:00") << "the Sunday before 2 March";
  EXPECT_EQ(show(to), "2006-03-05 00:00");
}

TEST_F(FreeBusyMondayFirst, ASundayShowsTheWeekThatBeganSixDaysBefore) {
  NEB_CFreeBusyCtrl &g = make();
  ASSERT_EQ(g.setViewDate(2026, 12, 13), 1);
  int y, m, d;
  g.firstShownDay(&y, &m, &d);
  EXPECT_EQ(d, 7);
  ASSERT_EQ(g.setViewDate(2006, 2, 30), 1);
  g.firstShownDay(&y, &m, &d);
  // Packs the date into one number so that a single comparison covers year, month and day.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20060227);
}

TEST_F(FreeBusyNewYork, TimesOnChangeDaysKeepTheirWallClockPlace) {
  NEB_CFreeBusyCtrl &g = make();
  // Sunday 8 March 2026: the clock goes from 2:00 to 3:00; 9:00-10:00 daylight time
  ASSERT_EQ(g.setViewDate(2026, 3, 8), 1);
  // 13:00 UTC is 9:00 daylight time. Only eight hours have passed since local midnight, so
  // counting elapsed minutes would give 480 instead of 540.
  g.addFreeBusyInfo(record(1, 2, at(2026, 3, 8, 13), at(2026, 3, 8, 14)));
  EXPECT_EQ(runs(g, 0), "540-600:2");
  g.addFreeBusyInfo(record(2, 2, at(2026, 3, 9, 13), at(2026, 3, 9, 14))); // the day after: 9:00 daylight time
  EXPECT_EQ(runs(g, 1), "540-600:2");
  // Sunday 1 November 2026: back from 2:00 to 1:00; 9:00-10:00 standard time
  ASSERT_EQ(g.setViewDate(2026, 11, 1), 1);
  // 14:00 UTC is 9:00 standard time, ten hours after local midnight; elapsed minutes would give
  // 600 here.
  g.addFreeBusyInfo(record(3, 2, at(2026, 11, 1, 14), at(2026, 11, 1, 15)));
  EXPECT_EQ(runs(g, 0), "540-600:2");
  SYSTEMTIME from, to;
  g.getDisplayedRange(&from, &to, 1);
  EXPECT_EQ(show(from), "2026-11-01 05:00") << "local midnight (4:00 UTC) moved by the hour the day gains";
  g.getDisplayedRange(&from, &to, 0);
  EXPECT_EQ(show(from), "2026-11-01 00:00");
  // records handed out in local time on request
  FB_FREEBUSYINFO *records = nullptr;
  // The last argument differs in sense between the two calls: 1 asks for local time here, while
  // for getDisplayedRange it asks for UTC and 0 for local time.
  ASSERT_EQ(g.getFreeBusyInfoInRange(at(2026, 11, 1), at(2026, 11, 2), &records, 1), 1);
  EXPECT_EQ(show(records[0].start), "2026-11-01 09:00");
  delete[] records;
}

TEST_F(FreeBusyModel, HostileRecordsAreRefusedAndMarkNothing) {
  NEB_CFreeBusyCtrl &g = make();
  SYSTEMTIME good = at(2026, 12, 8, 9);
  SYSTEMTIME month13 = good, april31{2026, 4, 0, 31, 9, 0, 0, 0}, hour24 = good, minute60 = good, zero{};
  month13.wMonth = 13;
  hour24.wHour = 24;
  minute60.wMinute = 60;
  struct {
    SYSTEMTIME start, end;
    const char *what;
  } table[] = {
      {good, month13, "month 13"},   {april31, good, "31 April"},         {good, hour24, "hour 24"},
      {minute60, good, "minute 60"}, {zero, good, "an empty record"},     {good, at(2026, 12, 8, 8), "end before start"},
  };
  for (auto &c : table) EXPECT_EQ(g.addFreeBusyInfo(record(1, 2, c.start, c.end)), 0) << c.what;
  // Unlike a bad date, an unknown state does not refuse the record; it is stored but marks no
  // minute.
  EXPECT_EQ(g.addFreeBusyInfo(record(1, 7, good, at(2026, 12, 8, 10))), 1) << "an unknown state is held";
  for (int d = 0; d < 7; ++d) EXPECT_EQ(runs(g, d), "") << d;
  // The range is wide enough to catch a record with an odd date, so a count of one shows that none
  // of the six refused ones was kept.
  EXPECT_EQ(heldBetween(g, at(1601, 1, 2), at(30000, 1, 1)), 1);
  // Valid days are 0 to 6 and minutes 0 to 1439; one past either end reads as free.
  EXPECT_EQ(g.busyState(7, 0), 0);
  EXPECT_EQ(g.busyState(0, 1440), 0);
}

TEST_F(FreeBusyModel, WorkingHoursOutsideTheirRangesAreRefused) {
  NEB_CFreeBusyCtrl &g = make();
  FB_WORKINGHOURS h{};
  g.getWorkingHours(&h);
  EXPECT_EQ(h.cellSize, 4);
  EXPECT_EQ(h.pickerStep, 3);
  EXPECT_EQ(h.startHour * 100 + h.endHour, 817);
  EXPECT_EQ(h.showSaturday + h.showSunday, 2);
  struct {
    // A member pointer lets each row spoil one field of an otherwise valid copy, so a refusal can
    // only come from that field.
    int FB_WORKINGHOURS::*field;
    int value;
  } table[] = {{&FB_WORKINGHOURS::startHour, 24}, {&FB_WORKINGHOURS::endHour, -1},
               {&FB_WORKINGHOURS::startMinute, 60}, {&FB_WORKINGHOURS::endMinute, 99},
               {&FB_WORKINGHOURS::cellSize, 6}, {&FB_WORKINGHOURS::cellSize, -1}};
  for (auto &c : table) {
    FB_WORKINGHOURS bad = h;
    bad.*c.field = c.value;
    EXPECT_EQ(g.setWorkingHours(bad), 0) << c.value;
  }
  // a working day that ends before (or as) it starts: 17:00-08:00, 08:00-08:00, 08:30-08:10
  struct {
    int startHour, startMinute, endHour, endMinute;
  } backwards[] = {{17, 0, 8, 0}, {8, 0, 8, 0}, {8, 30, 8, 10}};
  for (auto &c : backwards) {
    FB_WORKINGHOURS bad = h;
    bad.startHour = c.startHour;
    bad.startMinute = c.startMinute;
    bad.endHour = c.endHour;
    bad.endMinute = c.endMinute;
    EXPECT_EQ(g.setWorkingHours(bad), 0) << c.startHour << ":" << c.startMinute << "-" << c.endHour << ":" << c.endMinute;
  }
  // Reads the hours back to show that the refused calls changed nothing.
  FB_WORKINGHOURS now{};
  g.getWorkingHours(&now);
  EXPECT_EQ(now.cellSize, 4);
  EXPECT_EQ(now.startHour, 8);
  EXPECT_EQ(now.endHour, 17);
  FB_WORKINGHOURS shortDay = h;
  shortDay.endHour = 8;
  shortDay.endMinute = 1;
  EXPECT_EQ(g.setWorkingHours(shortDay), 1) << "a day of one minute is a working day";
}

} // namespace
