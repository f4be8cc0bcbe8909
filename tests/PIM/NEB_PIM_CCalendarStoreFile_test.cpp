// The calendar store's file as other programs see it: a calendar behind a symbolic link stays
// one, a second iCalendar reader (libical on its own) finds the instants the store was given in
// any year and zone, another program's date-only time stamps do not spoil the file, events that
// share a UID are told apart, and another program's recurring event is changed and saved
// whatever the order and frame of its times. Also built with AddressSanitizer (tests/asan).
#include "NEB_PIM_CCalendarStore.h"
#include "NEB_PIM_CLocalZone.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// One hour in the store's time unit of 100 nanoseconds: 3600 seconds times 10,000,000.
const uint64_t kHour = 36000000000ull;

std::string readText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream closes on return, so the whole text is in the file before a store opens it.
void writeText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string calendarOf(const std::string &events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// timegm reads the fields as UTC whatever TZ says; mktime would shift the expected instants with
// each ProcessZone. For 2 March 2026 at 9 the fields are year 126, month 2, day 2 and hour 9.
time_t unixOf(int year, int month, int day, int hour) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  return timegm(&fields);
}

// Always one hour long, which the reader test relies on when it expects each DTEND 3600 seconds
// after its DTSTART. All other members keep their defaults.
NEB_PIM_TAppointment appointment(const std::string &subject, uint64_t start) {
  NEB_PIM_TAppointment entry;
  entry.subject = subject;
  entry.start = start;
  entry.end = start + kHour;
  return entry;
}

// The zone of the tests' process, from the zone database, for as long as it lives.
class ProcessZone {
public:
  explicit ProcessZone(const char *zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // optional keeps an unset TZ apart from an empty one, so the destructor can restore either.
    if (const char *saved = getenv("TZ"))
      m_saved = saved;
    setenv("TZ", zone, 1);
    tzset();
    // Drops a zone that another test may have installed through this hook, so that the process
    // zone from TZ is the one in force.
    win32::setTimeZoneForTests(nullptr);
  }
  ~ProcessZone() {
    if (m_saved)
      setenv("TZ", m_saved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Not copyable: a copy would restore TZ when it is destroyed, while the original still needs its
  // zone.
  ProcessZone(const ProcessZone &) = delete;
  ProcessZone &operator=(const ProcessZone &) = delete;

private:
  std::optional<std::string> m_saved;
};

// Runs a store operation on a thread of its own and hands back its result. One still running
// after a bound far beyond any machine's slowness loops for good: it cannot be stopped, so the
// program ends there with the failure rather than holding up the suite.
template <typename Operation> auto bounded(const std::string &what, Operation operation) {
  std::packaged_task<decltype(operation())()> task(std::move(operation));
  // The future has to be taken before the task moves into the thread. It also carries an exception
  // thrown by the operation, which get() throws again on the caller's thread.
  auto result = task.get_future();
  std::thread worker(std::move(task));
  // The operations capture the caller's locals by reference. That holds because this function
  // either waits for the worker to finish or ends the process; it never returns while the worker
  // runs.
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << what << " has not returned within 30 s: the store loops on the file";
    // _Exit does not flush stdio buffers, so the failure message would be lost without this. A
    // plain return is no way out either: destroying a thread that is still joinable calls
    // std::terminate.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  worker.join();
  return result.get();
}

// The instant a DTSTART or DTEND of the file names, read by libical with the file's zone blocks.
std::optional<time_t> instantInFile(icalcomponent *calendar, icalproperty *property) {
  icaltimetype wall = icalvalue_get_datetime(icalproperty_get_value(property));
  // A time with the letter Z needs no zone block and is converted directly.
  if (icaltime_is_utc(wall))
    return icaltime_as_timet_with_zone(wall, icaltimezone_get_utc_timezone());
  icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  icaltimezone *zone = tzid ? icalcomponent_get_timezone(calendar, icalparameter_get_tzid(tzid)) : nullptr;
  // A floating time, or a TZID for which the file holds no block, names no definite instant. The
  // caller turns the empty result into 0, which is 1970 and matches no expected start.
  if (!zone)
    return std::nullopt;
  // Only the clock fields are wanted from the value; the offset comes from the file's own block,
  // passed in the next call.
  wall.zone = nullptr;
  return icaltime_as_timet_with_zone(wall, zone);
}

} // namespace

// Each case saves twice through the link, because a save that replaced the link with a plain file
// would leave the second change out of the target. Links, target mode, text and number of files
// are then checked on disk.
TEST(PimStoreFile, ACalendarBehindALinkStaysALinkAndItsTargetKeepsItsMode) {
  ProcessZone zone("Europe/Berlin");
  const struct {
    const char *name;
    bool targetExists;
    bool chain; // a link to a link to the file
  } cases[] = {
      {"link to a synced file", true, false},
      {"link to a link to a synced file", true, true},
      {"link to a file not yet made", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path synced = folder / "synced";
    std::filesystem::create_directories(synced);
    const std::filesystem::path target = synced / "home.ics";
    if (c.targetExists) {
      writeText(target, calendarOf(""));
      // Set explicitly so that the umask plays no part. 0644 differs from the 0600 expected for a
      // file the store creates, so the check below can tell a kept mode from a new one.
      ASSERT_EQ(0, chmod(target.c_str(), 0644));
    }
    const std::filesystem::path link = folder / "calendar.ics";
    if (c.chain) {
      std::filesystem::create_symlink(target, folder / "middle.ics");
      // A relative link is resolved from the folder it stands in, not from the working directory,
      // so the store has to follow both hops that way. The first hop is relative and the second
      // absolute.
      std::filesystem::create_symlink("middle.ics", link);
    } else {
      std::filesystem::create_symlink("synced/home.ics", link);
    }

    NEB_PIM_CCalendarStore store;
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.open(link.string()));
    NEB_PIM_TAppointment first = appointment("First", NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 3, 2, 9)));
    NEB_PIM_TAppointment second = appointment("Second", NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 3, 3, 9)));
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.add(first, false));
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.add(second, false));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(c.chain ? "middle.ics" : "synced/home.ics", std::filesystem::read_symlink(link).string());
    // symlink_status does not follow links, so this shows that the target itself is a plain file
    // and has not become a link.
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    struct stat info {};
    ASSERT_EQ(0, stat(target.c_str(), &info));
    // An existing target keeps its mode; one created through the dangling link is readable and
    // writable by its owner only.
    EXPECT_EQ(c.targetExists ? 0644u : 0600u, info.st_mode & 07777);
    std::string text = readText(target);
    EXPECT_NE(std::string::npos, text.find("SUMMARY:First")) << text;
    EXPECT_NE(std::string::npos, text.find("SUMMARY:Second")) << text;
    // is_regular_file follows links, so the links are excluded explicitly. What remains must be
    // the target alone.
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.path()))
      files += entry.is_regular_file() && !entry.is_symlink() ? 1 : 0;
    EXPECT_EQ(1u, files) << "no temporary file is left, no file beside the link";

    NEB_PIM_CCalendarStore reader; // the synced program's view: the target itself
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reader.open(target.string()));
    std::vector<NEB_PIM_TAppointment> found;
    // From the start of the first event to the end of the second, so both lie within the range.
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reader.query(first.start, second.end, found));
    EXPECT_EQ(2u, found.size());
  }
}

// Every event stored in the device's zone, read back by libical alone from the file: the zone
// blocks must give each year its own rules (years before and after rule changes of each zone).
TEST(PimStoreFile, ASecondReaderFindsEveryStoredInstantFrom1990To2037InEachZone) {
  const char *zones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney"};
  // The years lie around known rule changes: the European Union's end of summer time in 1996, the
  // United States' dates in 2007 and the Sydney dates in 2008. A block holding only one rule set
  // would shift some events by an hour.
  const int years[] = {1990, 1996, 2000, 2006, 2007, 2008, 2015, 2026, 2037};
  // Days on either side of the changes these zones have made: March and April, October and
  // November. At noon UTC no zone here is near its change hour.
  const int days[][2] = {{1, 15}, {3, 20}, {4, 3}, {7, 1}, {10, 3}, {10, 20}, {10, 30}, {11, 3}};
  for (const char *zoneName : zones) {
    SCOPED_TRACE(zoneName);
    ProcessZone zone(zoneName);
    testsupport::TempDir folder;
    const std::string path = (folder / "calendar.ics").string();
    NEB_PIM_CCalendarStore store;
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.open(path));
    // Maps each subject, such as "2007-3-20", to its start instant. Subjects are unique because
    // each pair of year and day occurs once.
    std::map<std::string, time_t> expected;
    // Later years first, then earlier ones: each save must keep what the others need.
    for (int pass = 0; pass < 2; ++pass)
      for (int year : years) {
        // The first pass takes 2007 to 2037 and the second 1990 to 2006. The zone block therefore
        // has to grow backwards after later events already depend on it.
        if ((pass == 0) != (year >= 2007))
          continue;
        for (const auto &day : days) {
          time_t at = unixOf(year, day[0], day[1], 12);
          std::string subject = std::to_string(year) + "-" + std::to_string(day[0]) + "-" + std::to_string(day[1]);
          NEB_PIM_TAppointment entry = appointment(subject, NEB_PIM_CLocalZone::fromUnix(at));
          ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.add(entry, false)) << subject;
          expected[subject] = at;
        }
      }

    std::string text = readText(path);
    // From here to the end of the loop only libical reads the file, so an error the store makes
    // both when writing and when reading cannot cancel itself out.
    icalcomponent *calendar = icalparser_parse_string(text.c_str());
    ASSERT_NE(nullptr, calendar);
    size_t compared = 0;
    for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
      std::string subject = icalcomponent_get_summary(event);
      for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY}) {
        icalproperty *property = icalcomponent_get_first_property(event, kind);
        ASSERT_NE(nullptr, property) << subject;
        icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        // An event written in UTC would give the right instant without testing the zone block, so
        // a TZID is required on both times.
        ASSERT_NE(nullptr, tzid) << subject << " is stated in the local zone";
        icaltimezone *fileZone = icalcomponent_get_timezone(calendar, icalparameter_get_tzid(tzid));
        ASSERT_NE(nullptr, fileZone) << subject << ": the file holds its zone";
        icaltimetype wall = icalvalue_get_datetime(icalproperty_get_value(property));
        // Clears any zone attached while parsing, so the conversion goes by the block found in the
        // file.
        wall.zone = nullptr;
        time_t instant = icaltime_as_timet_with_zone(wall, fileZone);
        EXPECT_EQ(expected[subject] + (kind == ICAL_DTEND_PROPERTY ? 3600 : 0), instant)
            << subject << (kind == ICAL_DTEND_PROPERTY ? " end" : " start") << " as "
            << icaltime_as_ical_string(wall);
        ++compared;
      }
    }
    icalcomponent_free(calendar);
    // Guards against a loop that found too few events and so compared too little. Nine years with
    // eight days each make 72 events and 144 compared times per zone.
    EXPECT_EQ(2 * expected.size(), compared);

    std::vector<NEB_PIM_TAppointment> found; // and this store still agrees with itself
    // The range runs from the start of 1990 to the start of 2038 and so encloses all stored
    // events; the number found must then match exactly.
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS,
              store.query(NEB_PIM_CLocalZone::fromUnix(unixOf(1990, 1, 1, 0)),
                          NEB_PIM_CLocalZone::fromUnix(unixOf(2038, 1, 1, 0)), found));
    ASSERT_EQ(expected.size(), found.size());
    for (const NEB_PIM_TAppointment &entry : found)
      EXPECT_EQ(expected[entry.subject], NEB_PIM_CLocalZone::toUnix(entry.start)) << entry.subject;
  }
}

// The foreign event has three stamps that are bare dates, where iCalendar asks for UTC date-times.
// One save by the store must turn them into a form that can be opened and changed again.
TEST(PimStoreFile, DateOnlyStampsOfAnotherProgramAreWrittenAsUtcTimesAndTheFileOpensAgain) {
  ProcessZone zone("Europe/Berlin");
  testsupport::TempDir folder;
  const std::filesystem::path path = folder / "calendar.ics";
  writeText(path, calendarOf("BEGIN:VEVENT\r\nUID:stamp@other\r\nDTSTAMP:20260101\r\nCREATED:20251231\r\n"
                             "LAST-MODIFIED:20260102\r\nSUMMARY:Other\r\nDTSTART:20260105T100000Z\r\nEND:VEVENT\r\n"));
  NEB_PIM_CCalendarStore store;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.open(path.string()));
  NEB_PIM_TAppointment entry = appointment("Ours", NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 1, 6, 9)));
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.add(entry, false));

  std::string text = readText(path);
  // Each date becomes midnight UTC of the same day, not local midnight: in Berlin that would be
  // 23:00 UTC of the day before.
  for (const char *line : {"DTSTAMP:20260101T000000Z", "CREATED:20251231T000000Z", "LAST-MODIFIED:20260102T000000Z"})
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  // DTSTART in this file is a date-time, so any VALUE=DATE left in the text would belong to one of
  // the stamps.
  EXPECT_EQ(std::string::npos, text.find("VALUE=DATE:")) << text;
  NEB_PIM_CCalendarStore again;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, again.open(path.string())) << text;
  // The same entry goes to a second store, so the update has to find the event by what add left in
  // the entry and what the file keeps.
  entry.subject = "Ours, changed";
  EXPECT_EQ(NEB_PIM_EStoreResult_SUCCESS, again.update(entry, false)) << "later changes go on";
}

// Three events share a UID on consecutive days. Their ids must differ, reach the right event for
// find, update and remove, stay the same through those changes and be found again by another
// store.
TEST(PimStoreFile, EventsOfOneUidEachGetAnIdOfTheirOwn) {
  ProcessZone zone("Europe/Berlin");
  testsupport::TempDir folder;
  const std::filesystem::path path = folder / "calendar.ics";
  // The day is two digits put into a January 2026 date: "05" gives 20260105T100000Z to
  // 20260105T110000Z.
  auto copy = [](const char *summary, const char *day) {
    return "BEGIN:VEVENT\r\nUID:same@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + std::string(summary) +
           "\r\nDTSTART:202601" + day + "T100000Z\r\nDTEND:202601" + day + "T110000Z\r\nEND:VEVENT\r\n";
  };
  writeText(path, calendarOf(copy("A", "05") + copy("B", "06") + copy("C", "07")));
  NEB_PIM_CCalendarStore store;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.open(path.string()));
  const uint64_t from = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 1, 1, 0));
  const uint64_t to = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 2, 1, 0));
  // Asks the store anew on each call, so the ids before and after the changes can be compared by
  // subject. January 2026 as a whole is the range.
  auto ids = [&] {
    std::map<std::string, int32_t> bySubject;
    std::vector<NEB_PIM_TAppointment> found;
    EXPECT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.query(from, to, found));
    for (const auto &entry : found)
      bySubject[entry.subject] = entry.objectId;
    return bySubject;
  };
  std::map<std::string, int32_t> before = ids();
  ASSERT_EQ(3u, before.size());
  EXPECT_NE(before["A"], before["B"]);
  EXPECT_NE(before["B"], before["C"]);
  EXPECT_NE(before["A"], before["C"]);

  NEB_PIM_TAppointment changed;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.find(before["C"], changed));
  EXPECT_EQ("C", changed.subject) << "the id reaches its own event, not the first of the UID";
  changed.subject = "C, changed";
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.update(changed, false));
  // B is the middle one of the three, so ids derived from an event's position in the file would
  // show up as a changed id for C.
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.remove(before["B"]));
  std::map<std::string, int32_t> after = ids();
  // Comparing whole maps checks three things at once: B is gone, A is untouched, and C has its new
  // subject under its old id.
  EXPECT_EQ((std::map<std::string, int32_t>{{"A", before["A"]}, {"C, changed", before["C"]}}), after);

  NEB_PIM_CCalendarStore reopened; // the ids were written: another store finds the same
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reopened.open(path.string()));
  NEB_PIM_TAppointment a;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reopened.find(before["A"], a));
  EXPECT_EQ("A", a.subject);
}

// Another program's weekly event, with its rule before or after its times, in UTC, in this
// device's zone, in a zone of its own and floating: the store adds beside it, moves it and adds
// again, and each change is saved; a second reader finds the rule as it was and the new times.
TEST(PimStoreFile, AnotherProgramsRecurringEventIsChangedAndSavedWhereverItsRuleStands) {
  const char *otherZone = "BEGIN:VTIMEZONE\r\nTZID:Other/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                          "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nTZNAME:OTH\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const struct {
    const char *name;
    const char *fixture; // a file another program wrote, or the event below
    // Used only for events built below; for a fixture the file itself fixes the order, and the
    // frame and zone columns are not read.
    bool ruleFirst;
    const char *frame; // the parameters and the zone letter of DTSTART and DTEND ({local}: this device's zone)
    const char *zone;  // what stands before the event
  } cases[] = {
      {"UTC, rule after the times", "weekly-in-utc.ics", false, "", ""},
      {"a zone named UTC, rule before the times", "weekly-rule-before-zone-utc-times.ics", true, "", ""},
      {"UTC, rule before the times", nullptr, true, ":%sZ", ""},
      {"this device's zone, rule before the times", nullptr, true, ";TZID={local}:%s", ""},
      {"this device's zone, rule after the times", nullptr, false, ";TZID={local}:%s", ""},
      {"a zone of the file's own, rule before the times", nullptr, true, ";TZID=Other/Zone:%s", otherZone},
      {"a zone of the file's own, rule after the times", nullptr, false, ";TZID=Other/Zone:%s", otherZone},
      {"floating, rule before the times", nullptr, true, ":%s", ""},
      {"floating, rule after the times", nullptr, false, ":%s", ""},
  };
  // Three weekly occurrences, which from 14 July 2026 fall on 14, 21 and 28 July.
  const char *rule = "FREQ=WEEKLY;COUNT=3";
  for (const char *zoneName : {"UTC0", "Europe/Berlin"}) {
    ProcessZone zone(zoneName);
    // The name the store gives this device's zone for 2026. The foreign event uses it too, so its
    // TZID is the same as the device's own.
    const std::string local = NEB_PIM_CLocalZone::tzid(2026);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(zoneName) + ", " + c.name);
      testsupport::TempDir folder;
      const std::filesystem::path path = folder / "calendar.ics";
      if (c.fixture) {
        std::filesystem::copy_file(std::filesystem::path(PIM_TEST_DATA_DIR) / c.fixture, path);
      } else {
        auto line = [&](const char *property, const char *time) {
          char text[128];
          // The placeholder is replaced only after formatting, so the zone's name never becomes
          // part of a format string or counts against the buffer. With ":%sZ" and 20260714T100000
          // the DTSTART line becomes "DTSTART:20260714T100000Z".
          std::snprintf(text, sizeof(text), c.frame, time);
          std::string value = text;
          for (size_t at = value.find("{local}"); at != std::string::npos; at = value.find("{local}"))
            value.replace(at, 7, local);
          return std::string(property) + value + "\r\n";
        };
        std::string times = line("DTSTART", "20260714T100000") + line("DTEND", "20260714T110000");
        std::string ruleLine = std::string("RRULE:") + rule + "\r\n";
        std::string body = c.ruleFirst ? ruleLine + times : times + ruleLine;
        writeText(path, calendarOf(std::string(c.zone) + "BEGIN:VEVENT\r\nUID:a@other\r\nDTSTAMP:20260101T000000Z\r\n" +
                                   body + "SUMMARY:x\r\nEND:VEVENT\r\n"));
      }
      // Wide enough for all three occurrences both before and after the move, whatever zone the
      // original times are in.
      const uint64_t july = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 7, 1, 0));
      const uint64_t august = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 8, 31, 0));

      NEB_PIM_CCalendarStore store;
      // Store calls in this test go through bounded, so an endless loop over the foreign rule ends
      // the run with a message that names the step.
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("open", [&] { return store.open(path.string()); }));
      NEB_PIM_TAppointment first = appointment("Beside", NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 7, 15, 9)));
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("add", [&] { return store.add(first, false); }));
      std::vector<NEB_PIM_TAppointment> found;
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("query", [&] { return store.query(july, august, found); }));
      // Zero stands for "not found". The occurrences of the weekly event share the subject, and
      // the id of the last one seen is kept.
      int32_t theirs = 0;
      for (const auto &entry : found)
        if (entry.subject == "x")
          theirs = entry.objectId;
      ASSERT_NE(0, theirs) << readText(path);
      NEB_PIM_TAppointment moved;
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("find", [&] { return store.find(theirs, moved); }));
      moved.subject = "x, moved";
      // The new start is given as an instant, noon UTC on 14 July, so the expected results are the
      // same for all frames and both process zones.
      moved.start = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 7, 14, 12));
      moved.end = moved.start + kHour;
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("update", [&] { return store.update(moved, false); }));
      // A further add shows that the file saved after the move can still be changed and written.
      NEB_PIM_TAppointment second = appointment("After", NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 7, 16, 9)));
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("add again", [&] { return store.add(second, false); }));

      std::string text = readText(path);
      icalcomponent *calendar = icalparser_parse_string(text.c_str());
      ASSERT_NE(nullptr, calendar) << text;
      std::vector<std::string> rules;
      std::optional<time_t> start;
      for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
           event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        // Only the foreign event is examined here; the two added ones are checked through the
        // query at the end.
        if (std::string(icalcomponent_get_uid(event)) != "a@other")
          continue;
        // All rules of the event are collected, so a second RRULE written beside the first fails
        // the comparison just as a lost or altered one does.
        for (icalproperty *property = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); property;
             property = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
          rules.push_back(icalproperty_get_value_as_string(property));
        if (icalproperty *property = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY))
          start = instantInFile(calendar, property);
      }
      icalcomponent_free(calendar);
      EXPECT_EQ(std::vector<std::string>{rule}, rules) << text;
      // In the floating cases this also requires the store to write the moved start in UTC or with
      // a zone block, since a time left floating yields no instant.
      EXPECT_EQ(unixOf(2026, 7, 14, 12), start.value_or(0)) << text;

      NEB_PIM_CCalendarStore reader; // a fresh reader of the saved file
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("open again", [&] { return reader.open(path.string()); }));
      // The vector still holds the entries of the first query, so the exact comparison below also
      // requires query to replace its contents instead of adding to them.
      ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, bounded("query again", [&] { return reader.query(july, august, found); }))
          << readText(path);
      std::vector<std::pair<std::string, time_t>> seen;
      for (const auto &entry : found)
        seen.emplace_back(entry.subject, NEB_PIM_CLocalZone::toUnix(entry.start));
      // The move by id shifts the whole series: 14, 21 and 28 July, each at 12:00 UTC. The single
      // events of 15 and 16 July stand between the first two occurrences, as the results are
      // expected in order of their start.
      EXPECT_EQ((std::vector<std::pair<std::string, time_t>>{{"x, moved", unixOf(2026, 7, 14, 12)},
                                                             {"Beside", unixOf(2026, 7, 15, 9)},
                                                             {"After", unixOf(2026, 7, 16, 9)},
                                                             {"x, moved", unixOf(2026, 7, 21, 12)},
                                                             {"x, moved", unixOf(2026, 7, 28, 12)}}),
                seen)
          << text;
    }
  }
}
