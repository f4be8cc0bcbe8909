// The calendar store's file as other programs see it: a calendar behind a symbolic link stays
// one, a second iCalendar reader (libical on its own) finds the instants the store was given in
// any year and zone, another program's date-only time stamps do not spoil the file, and events
// that share a UID are told apart. Also built with AddressSanitizer (tests/asan).
#include "NEB_PIM_CCalendarStore.h"
#include "NEB_PIM_CLocalZone.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const uint64_t kHour = 36000000000ull;

std::string readText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string calendarOf(const std::string &events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n" + events + "END:VCALENDAR\r\n";
}

time_t unixOf(int year, int month, int day, int hour) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  return timegm(&fields);
}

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
    if (const char *saved = getenv("TZ"))
      m_saved = saved;
    setenv("TZ", zone, 1);
    tzset();
    win32::setTimeZoneForTests(nullptr);
  }
  ~ProcessZone() {
    if (m_saved)
      setenv("TZ", m_saved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ProcessZone(const ProcessZone &) = delete;
  ProcessZone &operator=(const ProcessZone &) = delete;

private:
  std::optional<std::string> m_saved;
};

} // namespace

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
      ASSERT_EQ(0, chmod(target.c_str(), 0644));
    }
    const std::filesystem::path link = folder / "calendar.ics";
    if (c.chain) {
      std::filesystem::create_symlink(target, folder / "middle.ics");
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
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    struct stat info {};
    ASSERT_EQ(0, stat(target.c_str(), &info));
    EXPECT_EQ(c.targetExists ? 0644u : 0600u, info.st_mode & 07777);
    std::string text = readText(target);
    EXPECT_NE(std::string::npos, text.find("SUMMARY:First")) << text;
    EXPECT_NE(std::string::npos, text.find("SUMMARY:Second")) << text;
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.path()))
      files += entry.is_regular_file() && !entry.is_symlink() ? 1 : 0;
    EXPECT_EQ(1u, files) << "no temporary file is left, no file beside the link";

    NEB_PIM_CCalendarStore reader; // the synced program's view: the target itself
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reader.open(target.string()));
    std::vector<NEB_PIM_TAppointment> found;
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reader.query(first.start, second.end, found));
    EXPECT_EQ(2u, found.size());
  }
}

// Every event stored in the device's zone, read back by libical alone from the file: the zone
// blocks must give each year its own rules (years before and after rule changes of each zone).
TEST(PimStoreFile, ASecondReaderFindsEveryStoredInstantFrom1990To2037InEachZone) {
  const char *zones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney"};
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
    std::map<std::string, time_t> expected;
    // Later years first, then earlier ones: each save must keep what the others need.
    for (int pass = 0; pass < 2; ++pass)
      for (int year : years) {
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
        ASSERT_NE(nullptr, tzid) << subject << " is stated in the local zone";
        icaltimezone *fileZone = icalcomponent_get_timezone(calendar, icalparameter_get_tzid(tzid));
        ASSERT_NE(nullptr, fileZone) << subject << ": the file holds its zone";
        icaltimetype wall = icalvalue_get_datetime(icalproperty_get_value(property));
        wall.zone = nullptr;
        time_t instant = icaltime_as_timet_with_zone(wall, fileZone);
        EXPECT_EQ(expected[subject] + (kind == ICAL_DTEND_PROPERTY ? 3600 : 0), instant)
            << subject << (kind == ICAL_DTEND_PROPERTY ? " end" : " start") << " as "
            << icaltime_as_ical_string(wall);
        ++compared;
      }
    }
    icalcomponent_free(calendar);
    EXPECT_EQ(2 * expected.size(), compared);

    std::vector<NEB_PIM_TAppointment> found; // and this store still agrees with itself
    ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS,
              store.query(NEB_PIM_CLocalZone::fromUnix(unixOf(1990, 1, 1, 0)),
                          NEB_PIM_CLocalZone::fromUnix(unixOf(2038, 1, 1, 0)), found));
    ASSERT_EQ(expected.size(), found.size());
    for (const NEB_PIM_TAppointment &entry : found)
      EXPECT_EQ(expected[entry.subject], NEB_PIM_CLocalZone::toUnix(entry.start)) << entry.subject;
  }
}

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
  for (const char *line : {"DTSTAMP:20260101T000000Z", "CREATED:20251231T000000Z", "LAST-MODIFIED:20260102T000000Z"})
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  EXPECT_EQ(std::string::npos, text.find("VALUE=DATE:")) << text;
  NEB_PIM_CCalendarStore again;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, again.open(path.string())) << text;
  entry.subject = "Ours, changed";
  EXPECT_EQ(NEB_PIM_EStoreResult_SUCCESS, again.update(entry, false)) << "later changes go on";
}

TEST(PimStoreFile, EventsOfOneUidEachGetAnIdOfTheirOwn) {
  ProcessZone zone("Europe/Berlin");
  testsupport::TempDir folder;
  const std::filesystem::path path = folder / "calendar.ics";
  auto copy = [](const char *summary, const char *day) {
    return "BEGIN:VEVENT\r\nUID:same@other\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + std::string(summary) +
           "\r\nDTSTART:202601" + day + "T100000Z\r\nDTEND:202601" + day + "T110000Z\r\nEND:VEVENT\r\n";
  };
  writeText(path, calendarOf(copy("A", "05") + copy("B", "06") + copy("C", "07")));
  NEB_PIM_CCalendarStore store;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.open(path.string()));
  const uint64_t from = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 1, 1, 0));
  const uint64_t to = NEB_PIM_CLocalZone::fromUnix(unixOf(2026, 2, 1, 0));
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
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, store.remove(before["B"]));
  std::map<std::string, int32_t> after = ids();
  EXPECT_EQ((std::map<std::string, int32_t>{{"A", before["A"]}, {"C, changed", before["C"]}}), after);

  NEB_PIM_CCalendarStore reopened; // the ids were written: another store finds the same
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reopened.open(path.string()));
  NEB_PIM_TAppointment a;
  ASSERT_EQ(NEB_PIM_EStoreResult_SUCCESS, reopened.find(before["A"], a));
  EXPECT_EQ("A", a.subject);
}
