// The calendar file: files of other programs read and kept, files that do not parse left alone,
// and changes of another writer kept.
#include "PimTestSupport.h"

#include <vector>

using namespace pimtest;

namespace {

// The four events each give their times in another form: floating with DTEND, UTC with DURATION, a
// named zone with its own VTIMEZONE, and a bare date with no end. The VTODO and the X- properties
// are there to be carried along, not listed. Tests below search this text for pieces such as
// "SUMMARY:New York", "Floating" and "20260210T120000Z" to cut or damage it, so a change here can
// move or break their cases.
const char kForeign[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other Program//EN\r\n"
    "X-WR-CALNAME:Home\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:America/New_York\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "TZOFFSETFROM:-0400\r\n"
    "TZOFFSETTO:-0500\r\n"
    "TZNAME:EST\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "DTSTART:19700308T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "TZOFFSETFROM:-0500\r\n"
    "TZOFFSETTO:-0400\r\n"
    "TZNAME:EDT\r\n"
    "END:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:floating@other\r\n"
    "DTSTAMP:20260101T000000Z\r\n"
    "SUMMARY:Floating\r\n"
    "DTSTART:20260210T090000\r\n"
    "DTEND:20260210T100000\r\n"
    "X-OTHER-COLOR:blue\r\n"
    "CATEGORIES:Work\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:utc@other\r\n"
    "DTSTAMP:20260101T000000Z\r\n"
    "SUMMARY:In UTC\r\n"
    "DTSTART:20260210T120000Z\r\n"
    "DURATION:PT45M\r\n"
    "TRANSP:TRANSPARENT\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:newyork@other\r\n"
    "DTSTAMP:20260101T000000Z\r\n"
    "SUMMARY:New York\r\n"
    "DTSTART;TZID=America/New_York:20260210T090000\r\n"
    "DTEND;TZID=America/New_York:20260210T093000\r\n"
    "STATUS:TENTATIVE\r\n"
    "ATTENDEE;CN=Kim;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:kim@example.org\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:allday@other\r\n"
    "DTSTAMP:20260101T000000Z\r\n"
    "SUMMARY:Holiday\r\n"
    "DTSTART;VALUE=DATE:20260211\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "UID:todo@other\r\n"
    "DTSTAMP:20260101T000000Z\r\n"
    "SUMMARY:Buy milk\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

// Builds one event from 10:00 to 11:00 UTC on 1 March 2026 and splices it into the calendar. The
// uid and summary go in as they are, so text that iCalendar would need escaped must be escaped by
// the caller.
std::string withEvent(const std::string &text, const std::string &uid, const std::string &summary) {
  std::string event = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + summary +
                      "\r\nDTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\nEND:VEVENT\r\n";
  // The last END:VCALENDAR is the one that closes the calendar, so the event lands inside it,
  // after the other components. The text must contain that line: without it rfind gives npos and
  // the second substr throws.
  size_t end = text.rfind("END:VCALENDAR");
  return text.substr(0, end) + event + text.substr(end);
}

} // namespace

class PimFile : public PimDevice {
protected:
  // Plain copies of an entry's values, so results can still be compared after the entries, the
  // list and even the adapter they came from are gone.
  struct Found {
    std::string subject;
    DATE start;
    DATE end;
    ECalendarEntryStatus status;
    ECalendarEventType type;
    std::string id;
    std::vector<std::string> attendees;
  };
  // Lists a period through the COM-style iterator and copies out each entry. It returns a value,
  // so it can only use EXPECT checks; a failed call is recorded and the caller gets an empty
  // vector, which its own size check then catches.
  static std::vector<Found> query(ICalendarDatabase *database, DATE start, DATE end) {
    std::vector<Found> found;
    Ptr<ICalendarEntryList> list;
    // Starts as ERROR so that a call that leaves it untouched cannot pass as a success.
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    EXPECT_EQ(database->GetCalendarEntriesForPeriod(start, end, list.out(), &result), S_OK);
    EXPECT_EQ(result, ECalendarDatabaseResult_SUCCESS);
    if (!list)
      return found;
    Ptr<ICalendarEntryListIterator> iterator;
    list->GetIterator(iterator.out());
    VARIANT_BOOL more = VARIANT_FALSE;
    // The iterator starts before the first entry: Next has to be called once before get_current,
    // and the end is shown by more turning false, not by a failing HRESULT.
    while (iterator->Next(&more) == S_OK && more == VARIANT_TRUE) {
      Ptr<ICalendarEntry> entry;
      iterator->get_current(entry.out());
      Found one;
      Bstr subject;
      entry->get_subject(subject.out());
      one.subject = subject.utf8();
      entry->get_startTime(&one.start);
      entry->get_endTime(&one.end);
      entry->get_status(&one.status);
      entry->get_eventType(&one.type);
      one.id = idOf(entry);
      found.push_back(one);
    }
    return found;
  }
  // Creates an adapter in the caller's pointer and returns the logon's own result. A refused logon
  // still returns S_OK as its HRESULT; the refusal is only in the result value, which starts as
  // SUCCESS so that an ERROR must come from the call.
  EPimAdapterResult logon(Ptr<IPimAdapter> &adapter) {
    createAdapter(adapter);
    Bstr id;
    EPimAdapterResult result = EPimAdapterResult_SUCCESS;
    EXPECT_EQ(adapter->Logon(id.out(), &result), S_OK);
    return result;
  }
};

TEST_F(PimFile, ReadsAFileOfAnotherProgram) {
  writeText(calendarFile(), kForeign);
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  // The two days from 10 February 00:00 UTC take in all four events. The VTODO must not appear,
  // which the count of four also checks.
  auto found = query(database, utc(2026, 2, 10), utc(2026, 2, 12));
  // This has to be an ASSERT: the loop below runs to found.size() and indexes expected with it, so
  // a fifth result would read past the array.
  ASSERT_EQ(found.size(), 4u);
  // The rows stand in ascending start, the order in which the query lists them. New York's 09:00
  // at UTC-5 becomes 14:00 UTC, and 12:00 plus PT45M becomes 12:45. TRANSP:TRANSPARENT reads as
  // FREE, STATUS:TENTATIVE as TENTATIVE, and an event with neither as BUSY.
  struct Expected {
    const char *subject;
    DATE start;
    DATE end;
    ECalendarEntryStatus status;
    ECalendarEventType type;
  } expected[] = {
      // Floating times are the device's local times (UTC+1 in February).
      {"Floating", utc(2026, 2, 10, 8), utc(2026, 2, 10, 9), ECalendarEntryStatus_BUSY, ECalendarEventType_NORMAL},
      {"In UTC", utc(2026, 2, 10, 12), utc(2026, 2, 10, 12, 45), ECalendarEntryStatus_FREE, ECalendarEventType_NORMAL},
      {"New York", utc(2026, 2, 10, 14), utc(2026, 2, 10, 14, 30), ECalendarEntryStatus_TENTATIVE,
       ECalendarEventType_NORMAL},
      // Without DTEND an all-day event lasts one day.
      {"Holiday", local(2026, 2, 11), local(2026, 2, 12), ECalendarEntryStatus_BUSY, ECalendarEventType_ALL_DAY},
  };
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].subject);
    EXPECT_EQ(found[i].subject, expected[i].subject);
    // A DATE is a floating-point count of days, so converted times are compared within a
    // tolerance, not for equality.
    EXPECT_NEAR(found[i].start, expected[i].start, kTenth);
    EXPECT_NEAR(found[i].end, expected[i].end, kTenth);
    EXPECT_EQ(found[i].status, expected[i].status);
    EXPECT_EQ(found[i].type, expected[i].type);
    // Every event gets an id other than "0" just by being read, although the file itself stays
    // unchanged.
    EXPECT_NE(found[i].id, "0");
  }
  // Reading stores nothing.
  EXPECT_EQ(calendarText(), kForeign);
}

TEST_F(PimFile, AnotherProgramsEventsAndPropertiesSurviveAnUpdateOfOurOwnEntry) {
  writeText(calendarFile(), kForeign);
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  // Taken before anything is written, so these are the ids that the first save must preserve.
  auto before = query(database, utc(2026, 2, 10), utc(2026, 2, 12));
  ASSERT_EQ(before.size(), 4u);

  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  Bstr subject("Ours");
  entry->put_subject(subject);
  // 15:00 to 16:00 UTC lies in the queried period, so our entry comes back as a fifth result
  // further down.
  entry->put_startTime(utc(2026, 2, 10, 15));
  entry->put_endTime(utc(2026, 2, 10, 16));
  entry->put_eventType(ECalendarEventType_NORMAL);
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  Bstr changed("Ours, changed");
  entry->put_subject(changed);
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  ASSERT_EQ(database->UpdateCalendarEntry(entry, &result), S_OK);
  ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);

  std::string text = calendarText();
  // Looks for pieces of text, not a byte-for-byte match, because the file now also holds our
  // entry. The pieces show that properties keep their written form: DURATION is not turned into
  // DTEND, and the all-day start stays a bare date. The last piece expects a backslash before the
  // comma, as iCalendar escapes text.
  for (const char *kept : {"X-WR-CALNAME:Home", "X-OTHER-COLOR:blue", "CATEGORIES:Work", "BEGIN:VTODO",
                           "SUMMARY:Buy milk", "TZID:America/New_York", "PARTSTAT=ACCEPTED", "UID:floating@other",
                           "DURATION:PT45M", "DTSTART;VALUE=DATE:20260211", "SUMMARY:Ours\\, changed"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;

  // The other program's events keep the ids they were given, now stored with them.
  Ptr<IPimAdapter> again;
  // A second adapter reads the file afresh, so the ids it reports show what was saved.
  ICalendarDatabase *reopened = open(again);
  ASSERT_NE(reopened, nullptr);
  auto after = query(reopened, utc(2026, 2, 10), utc(2026, 2, 12));
  ASSERT_EQ(after.size(), 5u);
  // Matched by subject and id, not by position: our entry at 15:00 UTC sorts before Holiday, which
  // starts at local midnight, 23:00 UTC, and so moves from index 3 to 4.
  for (const Found &old : before) {
    bool same = false;
    for (const Found &now : after)
      same = same || (now.subject == old.subject && now.id == old.id);
    EXPECT_TRUE(same) << old.subject;
  }
}

TEST_F(PimFile, AFileThatDoesNotParseFailsLogonAndIsNeverWritten) {
  std::string valid = kForeign;
  // Each text departs from a readable calendar in one way. The first cut ends in "SUMMARY:Ne", 10
  // characters into the match. Turning X-WR-CALNAME into Q-WR-CALNAME takes away the X- that marks
  // an extension; the offset found in valid still fits, as withEvent inserts only near the end.
  // The zero byte is built with std::string(1, '\0') because a plain literal would end at it.
  struct Case {
    const char *name;
    std::string text;
  } cases[] = {
      {"cut in an event", valid.substr(0, valid.find("SUMMARY:New York") + 10)},
      {"cut before its end", valid.substr(0, valid.rfind("END:VCALENDAR"))},
      {"not a calendar", "hello\r\nworld\r\n"},
      {"unknown standard property", withEvent(valid, "x@other", "X").replace(valid.find("X-WR-CALNAME"), 1, "Q")},
      {"broken date", std::string(kForeign).replace(valid.find("20260210T120000Z"), 16, "2026021T1200Z")},
      {"two calendars", valid + valid},
      {"text after the end", valid + "trailing words\r\n"},
      {"a zero byte", std::string(kForeign).replace(valid.find("Floating"), 1, std::string(1, '\0'))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeText(calendarFile(), c.text);
    // A new adapter for each case, so no state of an earlier failed logon carries over.
    Ptr<IPimAdapter> adapter;
    EXPECT_EQ(logon(adapter), EPimAdapterResult_ERROR);
    ICalendarDatabase *database = nullptr;
    EPimAdapterResult result = EPimAdapterResult_SUCCESS;
    adapter->GetCalendarDatabase(&database, &result);
    EXPECT_EQ(result, EPimAdapterResult_NOT_LOGGED_IN);
    // Logging off and dropping the adapter come before the file is compared, so a write made by
    // either would be noticed too.
    adapter->Logoff(&result);
    adapter.reset();
    EXPECT_EQ(calendarText(), c.text);
  }
}

TEST_F(PimFile, AFileSpoiltAfterLogonFailsTheChangeAndStaysAsItIs) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  entry->put_startTime(utc(2026, 3, 1, 9));
  entry->put_endTime(utc(2026, 3, 1, 10));
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);

  std::string spoilt = calendarText();
  // Half of the text has lost at least its END:VCALENDAR line, so it no longer parses.
  spoilt.resize(spoilt.size() / 2);
  writeText(calendarFile(), spoilt);
  // Set to SUCCESS beforehand, so that the ERROR expected next has to come from the update.
  ECalendarDatabaseResult result = ECalendarDatabaseResult_SUCCESS;
  EXPECT_EQ(database->UpdateCalendarEntry(entry, &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_ERROR);
  Ptr<ICalendarEntry> other;
  newEntry(database, other);
  EXPECT_EQ(add(database, other), ECalendarDatabaseResult_ERROR);
  Ptr<ICalendarEntryList> list;
  EXPECT_EQ(database->GetCalendarEntriesForPeriod(utc(2026, 1, 1), utc(2026, 12, 1), list.out(), &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_ERROR);
  // A failed query hands out no list at all, unlike a period without entries, which gives SUCCESS
  // and an empty list.
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(calendarText(), spoilt);
}

TEST_F(PimFile, AnEventAddedByAnotherWriterAfterOurLoadIsKept) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> first;
  newEntry(database, first);
  Bstr one("first of ours");
  first->put_subject(one);
  first->put_startTime(utc(2026, 3, 1, 8));
  first->put_endTime(utc(2026, 3, 1, 9));
  ASSERT_EQ(add(database, first), ECalendarDatabaseResult_SUCCESS);

  // Plays the other writer by replacing the whole file while our adapter stays logged on. The
  // adapter must take in this event before it saves the next entry, or its save would wipe it out.
  writeText(calendarFile(), withEvent(calendarText(), "between@other", "theirs"));

  Ptr<ICalendarEntry> second;
  newEntry(database, second);
  Bstr two("second of ours");
  second->put_subject(two);
  second->put_startTime(utc(2026, 3, 1, 12));
  second->put_endTime(utc(2026, 3, 1, 13));
  ASSERT_EQ(add(database, second), ECalendarDatabaseResult_SUCCESS);

  std::string text = calendarText();
  for (const char *kept : {"SUMMARY:first of ours", "SUMMARY:theirs", "SUMMARY:second of ours"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  auto found = query(database, utc(2026, 3, 1), utc(2026, 3, 2));
  // One entry at 08:00, theirs at 10:00 and one at 12:00, all on 1 March. The three comparisons
  // cover every pair, so the id given to their event may not clash with either of ours.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].id, found[1].id);
  EXPECT_NE(found[1].id, found[2].id);
  EXPECT_NE(found[0].id, found[2].id);
}
