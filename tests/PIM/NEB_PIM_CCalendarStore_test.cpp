// The calendar store against hostile files: each one is refused with an error or read with
// bounded results, never a crash (a runaway rule or parser shows as the test's time-out). Also
// built with AddressSanitizer (tests/asan).
#include "NEB_PIM_CCalendarStore.h"
#include "NEB_PIM_CEventTimes.h"
#include "PimTestZone.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The ticks of one day: 24 * 3600 seconds at 10,000,000 ticks of 100 ns each. As an unsigned
// 64-bit value it also makes products such as 3660 * kDay 64 bits wide.
const uint64_t kDay = 864000000000ull;
// 1 January 2026 00:00 UTC in 100 ns units since 1601.
const uint64_t k2026 = 134116992000000000ull;

// The parser may or may not make sense of it; either way nothing breaks.
const int kEither = 2;

// The closing line is appended directly, so the events passed in must end with CRLF or be empty.
std::string calendarOf(const std::string &events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Hostile//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The UID comes from a hash of the body, so within a run equal bodies share a UID and different
// bodies practically never do. The body must end with CRLF, because END:VEVENT follows it
// directly.
std::string event(const std::string &body) {
  return "BEGIN:VEVENT\r\nUID:u" + std::to_string(std::hash<std::string>()(body)) +
         "\r\nDTSTAMP:20260101T000000Z\r\n" + body + "END:VEVENT\r\n";
}

std::string repeated(const std::string &piece, size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i)
    text += piece;
  return text;
}

// The zone is fixed so that files with floating or zoned times give the same result on every
// machine. GoogleTest makes a new fixture object, and with it a new m_folder, for each test.
class PimHostileStore : public ::testing::Test {
protected:
  void SetUp() override {
    TIME_ZONE_INFORMATION zone = pimtest::centralEurope();
    win32::setTimeZoneForTests(&zone);
  }
  void TearDown() override { win32::setTimeZoneForTests(nullptr); }

  testsupport::TempDir m_folder;
};

} // namespace

// Each case is written to disk, opened by a new store and, if it opens, queried near its dates and
// far beyond them. The two nesting cases bracket the depth limit: 30 levels must open and 100,000
// must be refused.
TEST_F(PimHostileStore, HostileFilesAreRefusedOrGiveBoundedResults) {
  // The field opens is an int because it has three states: false becomes 0, true becomes 1, and
  // kEither is 2.
  struct Case {
    const char *name;
    std::string text;
    int opens;
  } cases[] = {
      {"deep nesting", "BEGIN:VCALENDAR\r\n" + repeated("BEGIN:X-DEEP\r\n", 100000) +
                           repeated("END:X-DEEP\r\n", 100000) + "END:VCALENDAR\r\n",
       false},
      {"nesting just inside the limit",
       calendarOf(repeated("BEGIN:X-DEEP\r\n", 30) + event("DTSTART:20260105T100000Z\r\n") +
                  repeated("END:X-DEEP\r\n", 30)),
       true},
      {"huge summary", calendarOf(event("SUMMARY:" + std::string(1 << 20, 'a') + "\r\nDTSTART:20260105T100000Z\r\n")),
       true},
      {"very many parameters",
       calendarOf(event("DTSTART:20260105T100000Z\r\nX-MANY" + repeated(";X-P=v", 20000) + ":x\r\n")), true},
      {"very many events", calendarOf(repeated(event("DTSTART:20260105T100000Z\r\n"), 1) +
                                      repeated("BEGIN:VEVENT\r\nDTSTART:20260105T100000Z\r\nEND:VEVENT\r\n", 20000)),
       true},
      {"broken date", calendarOf(event("DTSTART:hello\r\n")), false},
      {"short date", calendarOf(event("DTSTART:2026013T100000Z\r\nDTEND:2026T1Z\r\n")), kEither},
      {"date out of range", calendarOf(event("DTSTART:20261399T256199Z\r\nDTEND:99991231T235959Z\r\n")), true},
      {"year zero", calendarOf(event("DTSTART:00000101T000000Z\r\nRRULE:FREQ=DAILY\r\n")), true},
      {"unknown zone", calendarOf(event("DTSTART;TZID=Nowhere/Else:20260105T100000\r\n")), true},
      {"end before start", calendarOf(event("DTSTART:20260105T100000Z\r\nDTEND:19000105T100000Z\r\n")), true},
      {"huge negative duration", calendarOf(event("DTSTART:20260105T100000Z\r\nDURATION:-P999999W\r\n")), true},
      {"huge all-day span", calendarOf(event("DTSTART;VALUE=DATE:20260105\r\nDTEND;VALUE=DATE:99991231\r\n")), true},
      {"secondly without end", calendarOf(event("DTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n")), true},
      {"secondly from long ago", calendarOf(event("DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n")), true},
      {"secondly with a huge count",
       calendarOf(event("DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=2147483647\r\n")), true},
      {"rule that never matches",
       calendarOf(event("DTSTART:20260101T000000Z\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n")), true},
      {"rule in another zone",
       calendarOf(event("DTSTART;TZID=America/New_York:20260101T000000\r\nRRULE:FREQ=MINUTELY\r\n")), true},
      {"many exceptions", calendarOf(event("DTSTART:20260101T000000Z\r\nRRULE:FREQ=HOURLY\r\n" +
                                           repeated("EXDATE:20260101T010000Z\r\n", 5000))),
       true},
      {"broken recurrence id",
       calendarOf(event("DTSTART:20260101T000000Z\r\nRECURRENCE-ID:garbage\r\n")), false},
      {"binary bytes", std::string("BEGIN:VCALENDAR\r\n\xff\xfe\x01\x02\r\nEND:VCALENDAR\r\n"), false},
      {"only a begin", "BEGIN:VCALENDAR\r\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (m_folder / "hostile.ics").string();
    {
      // Binary mode keeps CRLF and odd bytes as they are, and trunc replaces the previous case's
      // text under the same name. The block closes the stream, so the whole text is on disk before
      // the store opens it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    NEB_PIM_CCalendarStore store;
    NEB_PIM_EStoreResult opened = store.open(path);
    // The check works both ways: a file that should be refused but opens fails just as one that
    // should open and does not.
    if (c.opens != kEither) {
      EXPECT_EQ(opened == NEB_PIM_EStoreResult_SUCCESS, c.opens == 1);
    }
    // A kEither file that did open goes on to the queries and has to meet the same bounds.
    if (opened != NEB_PIM_EStoreResult_SUCCESS)
      continue;
    std::vector<NEB_PIM_TAppointment> found;
    // 2026 has 365 days, so this range runs to 1 January 2027.
    EXPECT_EQ(store.query(k2026, k2026 + 365 * kDay, found), NEB_PIM_EStoreResult_SUCCESS);
    std::vector<NEB_PIM_TAppointment> far;
    // Ten days about ten years later, from 30 December 2035. A rule without end has to get there
    // from its start in reasonable time; only success is checked, not the count.
    EXPECT_EQ(store.query(k2026 + 3650 * kDay, k2026 + 3660 * kDay, far), NEB_PIM_EStoreResult_SUCCESS);
    NEB_PIM_TAppointment one;
    // Whether an entry 1 exists depends on the case, so the answer is ignored; the call just has
    // to return.
    store.find(1, one);
    // The largest case holds 1 + 20,000 events, and each may add at most kMaxOccurrences.
    EXPECT_LE(found.size(), 20001u * NEB_PIM_CEventTimes::kMaxOccurrences);
    // Starts may be equal but must not go backwards. Counting from 1 means an empty or one-item
    // list compares nothing.
    for (size_t i = 1; i < found.size(); ++i)
      EXPECT_LE(found[i - 1].start, found[i].start);
  }
}

// Thirty days hold 2,592,000 seconds, far more than the limit, so the exact count shows that the
// limit ended the list.
TEST_F(PimHostileStore, SecondlyRuleWithoutEndListsAtMostFiveThousandOccurrences) {
  std::string path = (m_folder / "secondly.ics").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << calendarOf(event("DTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n"));
  }
  NEB_PIM_CCalendarStore store;
  ASSERT_EQ(store.open(path), NEB_PIM_EStoreResult_SUCCESS);
  std::vector<NEB_PIM_TAppointment> found;
  ASSERT_EQ(store.query(k2026, k2026 + 30 * kDay, found), NEB_PIM_EStoreResult_SUCCESS);
  EXPECT_EQ(found.size(), NEB_PIM_CEventTimes::kMaxOccurrences);
  // This has to stop the test, because front() and back() are undefined on an empty vector.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().start, k2026);
  // 10,000,000 ticks are one second, and n occurrences lie n - 1 steps apart. The match shows that
  // the earliest ones were kept, with none skipped.
  EXPECT_EQ(found.back().start, k2026 + (NEB_PIM_CEventTimes::kMaxOccurrences - 1) * 10000000ull);
}
