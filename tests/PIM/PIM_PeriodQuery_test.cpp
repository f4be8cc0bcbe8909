// Period queries: which appointments a period lists, in which order, and recurring events once
// per occurrence.
#include "PimTestSupport.h"

#include <vector>

using namespace pimtest;

// Holds one logged-on adapter for the length of a test. Tests that need a foreign calendar write
// the file after that logon, so their queries also depend on the adapter picking up a file changed
// under it.
class PimQuery : public PimDevice {
protected:
  // The base class sets up first, as open works on what it prepares. If the ASSERT fails,
  // GoogleTest skips the test body, so tests can use m_database without a check.
  void SetUp() override {
    PimDevice::SetUp();
    m_database = open(m_adapter);
    ASSERT_NE(m_database, nullptr);
  }
  // The adapter goes before the base class clears up. m_database was obtained through it and must
  // not be used after this.
  void TearDown() override {
    m_adapter.reset();
    PimDevice::TearDown();
  }

  // Adds a busy, non-recurring appointment. A failing ASSERT leaves only this helper, not the test
  // that called it.
  void addTimed(const char *subject, DATE start, DATE end) {
    Ptr<ICalendarEntry> entry;
    newEntry(m_database, entry);
    Bstr text(subject);
    entry->put_subject(text);
    entry->put_startTime(start);
    entry->put_endTime(end);
    entry->put_eventType(ECalendarEventType_NORMAL);
    entry->put_status(ECalendarEntryStatus_BUSY);
    ASSERT_EQ(add(m_database, entry), ECalendarDatabaseResult_SUCCESS);
  }

  struct Found {
    std::string subject;
    DATE start;
    DATE end;
  };
  // Lists a period and copies the entries out. Along the way it checks that the list's own count
  // agrees with the number of entries the iterator yields, so each test that calls it covers that
  // as well.
  std::vector<Found> query(DATE start, DATE end) {
    std::vector<Found> found;
    Ptr<ICalendarEntryList> list;
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    EXPECT_EQ(m_database->GetCalendarEntriesForPeriod(start, end, list.out(), &result), S_OK);
    EXPECT_EQ(result, ECalendarDatabaseResult_SUCCESS);
    if (!list)
      return found;
    unsigned int count = 0;
    list->get_numElements(&count);
    Ptr<ICalendarEntryListIterator> iterator;
    EXPECT_EQ(list->GetIterator(iterator.out()), S_OK);
    VARIANT_BOOL more = VARIANT_FALSE;
    while (iterator->Next(&more) == S_OK && more == VARIANT_TRUE) {
      Ptr<ICalendarEntry> entry;
      iterator->get_current(entry.out());
      Found one;
      Bstr subject;
      entry->get_subject(subject.out());
      one.subject = subject.utf8();
      entry->get_startTime(&one.start);
      entry->get_endTime(&one.end);
      found.push_back(one);
    }
    EXPECT_EQ(found.size(), count);
    return found;
  }
  static std::vector<std::string> subjects(const std::vector<Found> &found) {
    std::vector<std::string> names;
    for (const Found &one : found)
      names.push_back(one.subject);
    return names;
  }

  Ptr<IPimAdapter> m_adapter;
  ICalendarDatabase *m_database = nullptr;
};

TEST_F(PimQuery, EmptyPeriodGivesSuccessAndAnEmptyList) {
  EXPECT_TRUE(query(utc(2026, 1, 1), utc(2026, 12, 31)).empty());
  Ptr<ICalendarEntryList> list;
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  m_database->GetCalendarEntriesForPeriod(utc(2026, 1, 1), utc(2026, 1, 2), list.out(), &result);
  Ptr<ICalendarEntryListIterator> iterator;
  ASSERT_EQ(list->GetIterator(iterator.out()), S_OK);
  // Starts as true, so that the false expected below must have been written by Next. Running out
  // of entries is no error: Next still returns S_OK.
  VARIANT_BOOL more = VARIANT_TRUE;
  EXPECT_EQ(iterator->Next(&more), S_OK);
  EXPECT_EQ(more, VARIANT_FALSE);
  Ptr<ICalendarEntry> current;
  iterator->get_current(current.out());
  EXPECT_EQ(current.get(), nullptr);
  EXPECT_EQ(list->GetIterator(nullptr), E_INVALIDARG);
}

TEST_F(PimQuery, ListsWhatTouchesThePeriodWithBothBoundsIncludedAndSecondsIgnored) {
  // The period: 10:00 to 12:00 UTC on 4 May 2026.
  addTimed("ends at the start", utc(2026, 5, 4, 9), utc(2026, 5, 4, 10));
  addTimed("starts at the end", utc(2026, 5, 4, 12), utc(2026, 5, 4, 13));
  addTimed("inside", utc(2026, 5, 4, 10, 30), utc(2026, 5, 4, 11));
  addTimed("around", utc(2026, 5, 4, 8), utc(2026, 5, 4, 14));
  addTimed("ends before", utc(2026, 5, 4, 8), utc(2026, 5, 4, 9, 59));
  addTimed("starts after", utc(2026, 5, 4, 12, 1), utc(2026, 5, 4, 13));
  // Only the bounds lose their seconds, not the entry's start. 12:00:30 is later than a bound of
  // 12:00, so this one is missing from the first two cases and appears once the end is 12:01.
  addTimed("starts within the end's minute", utc(2026, 5, 4, 12, 0, 30), utc(2026, 5, 4, 13));

  // Names are expected in order of start, so "around" from 08:00 comes first. Moving the period by
  // one minute to 10:01 drops the entry that ends at 10:00 and lets in the one that starts at
  // exactly 12:01. A period of no length, 10:45 to 10:45, still lists what is running then.
  struct Case {
    const char *name;
    DATE start;
    DATE end;
    std::vector<std::string> expected;
  } cases[] = {
      {"whole minutes", utc(2026, 5, 4, 10), utc(2026, 5, 4, 12),
       {"around", "ends at the start", "inside", "starts at the end"}},
      // Seconds are dropped: 10:00:59 counts as 10:00 and 12:00:45 as 12:00.
      {"seconds in the bounds", utc(2026, 5, 4, 10, 0, 59), utc(2026, 5, 4, 12, 0, 45),
       {"around", "ends at the start", "inside", "starts at the end"}},
      {"one minute later", utc(2026, 5, 4, 10, 1), utc(2026, 5, 4, 12, 1),
       {"around", "inside", "starts at the end", "starts within the end's minute", "starts after"}},
      {"a moment", utc(2026, 5, 4, 10, 45), utc(2026, 5, 4, 10, 45), {"around", "inside"}},
      {"another day", utc(2026, 5, 5), utc(2026, 5, 6), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subjects(query(c.start, c.end)), c.expected);
  }
}

TEST_F(PimQuery, ListsInAscendingStartWhateverTheOrderOfAdding) {
  addTimed("third", utc(2026, 8, 3, 9), utc(2026, 8, 3, 10));
  addTimed("first", utc(2026, 8, 1, 9), utc(2026, 8, 1, 10));
  addTimed("second", utc(2026, 8, 2, 9), utc(2026, 8, 2, 10));
  auto found = query(utc(2026, 8, 1), utc(2026, 8, 4));
  EXPECT_EQ(subjects(found), (std::vector<std::string>{"first", "second", "third"}));
  // Strictly ascending, which holds because the three starts are on different days.
  for (size_t i = 1; i < found.size(); ++i)
    EXPECT_LT(found[i - 1].start, found[i].start);
}

TEST_F(PimQuery, WeeklyEventAcrossADaylightSavingChangeKeepsItsLocalTime) {
  // Every Thursday 09:00 to 10:00 local time from 19 March 2026, in a file of another program
  // that names the zone as we do.
  writeText(calendarFile(),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
            "BEGIN:VEVENT\r\nUID:weekly@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Standup\r\n"
            "DTSTART;TZID=CET/CEST:20260319T090000\r\nDTEND;TZID=CET/CEST:20260319T100000\r\n"
            "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nEXDATE;TZID=CET/CEST:20260409T090000\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  // The period holds five Thursdays, 19 March to 16 April, and the excluded one leaves four.
  auto found = query(utc(2026, 3, 18), utc(2026, 4, 17));
  // 19 and 26 March in winter time (UTC+1), 2 and 16 April in summer time (UTC+2); 9 April is
  // excluded.
  std::vector<DATE> starts = {utc(2026, 3, 19, 8), utc(2026, 3, 26, 8), utc(2026, 4, 2, 7), utc(2026, 4, 16, 7)};
  // Guards the indexing in the loop, which runs over starts and not over found.
  ASSERT_EQ(found.size(), starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(found[i].subject, "Standup");
    EXPECT_NEAR(found[i].start, starts[i], kTenth) << i;
    // One hour is 1/24 in a DATE, which counts days. The length stays one hour on both sides of
    // the clock change.
    EXPECT_NEAR(found[i].end, starts[i] + 1.0 / 24, kTenth) << i;
  }
  // A period far in the future starts near its occurrences.
  found = query(utc(2036, 1, 1), utc(2036, 1, 15));
  // The Thursdays are 3 and 10 January; the next, the 17th, is past the end. It is winter time, so
  // 09:00 local is 08:00 UTC.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0].start, utc(2036, 1, 3, 8), kTenth);
}

TEST_F(PimQuery, RecurringEventYieldsAtMostFiveThousandOccurrences) {
  writeText(calendarFile(), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                            "BEGIN:VEVENT\r\nUID:minutely@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Tick\r\n"
                            "DTSTART:20260101T000000Z\r\nDTEND:20260101T000030Z\r\nRRULE:FREQ=MINUTELY\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n");
  // Thirty days hold 43,200 minutes, far more than the 5000 occurrences that may be listed.
  auto found = query(utc(2026, 1, 1), utc(2026, 1, 31));
  ASSERT_EQ(found.size(), 5000u);
  EXPECT_NEAR(found[0].start, utc(2026, 1, 1), kTenth);
  // The limit keeps the earliest occurrences. The last one is 4999 minutes after the first, at
  // 11:19 on 4 January; dividing by 1440 turns minutes into days.
  EXPECT_NEAR(found[4999].start, utc(2026, 1, 1) + 4999.0 / 1440, kTenth);
}

// The second event shares the UID of the series, and its RECURRENCE-ID names the occurrence of 2
// June 08:00 that it stands in for. That occurrence must vanish from the series, so the three days
// give three entries and not four.
TEST_F(PimQuery, ReplacedOccurrenceIsListedOnceAtItsNewTime) {
  writeText(calendarFile(),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
            "BEGIN:VEVENT\r\nUID:daily@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Daily\r\n"
            "DTSTART:20260601T080000Z\r\nDTEND:20260601T083000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:daily@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Daily, moved\r\n"
            "RECURRENCE-ID:20260602T080000Z\r\nDTSTART:20260602T150000Z\r\nDTEND:20260602T153000Z\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  auto found = query(utc(2026, 6, 1), utc(2026, 6, 4));
  EXPECT_EQ(subjects(found), (std::vector<std::string>{"Daily", "Daily, moved", "Daily"}));
  // The EXPECT above does not stop the test, so the size is asserted before found[1] is read.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NEAR(found[1].start, utc(2026, 6, 2, 15), kTenth);
}
