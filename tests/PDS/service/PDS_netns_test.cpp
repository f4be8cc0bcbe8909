// Calendar services of devices in network namespaces on one bridge, each a device host that
// creates the real service library through COM on the real middleware; each device's calendar
// is an iCalendar file in its home. The devices keep Central European time, or UTC where a
// file names that zone.
#include "ServiceDevices.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using testsupport::DeviceHost;

const std::string kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string event(const std::string &uid, const std::string &summary, const std::string &start,
                  const std::string &end, const std::string &more = "") {
  bool allDay = start.size() == 8;
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART" + (allDay ? ";VALUE=DATE:" : ":") +
         start + "\r\nDTEND" + (allDay ? ";VALUE=DATE:" : ":") + end + "\r\n" + more + "END:VEVENT\r\n";
}

void writeCalendar(DeviceHost &host, const std::string &events) {
  std::ofstream(host.home() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" << events << "END:VCALENDAR\r\n";
}

std::string calendarOf(DeviceHost &host) { return contents(host.home() / "calendar.ics"); }

class CalendarDevices : public testsupport::ServiceDevices {
protected:
  CalendarDevices() : ServiceDevices(3) {}

  void SetUp() override {
    const char *zone = std::getenv("TZ");
    if (zone != nullptr)
      m_savedZone = zone;
    setenv("TZ", m_zone.c_str(), 1);
    ServiceDevices::SetUp();
  }
  void TearDown() override {
    m_hosts.clear();
    if (m_savedZone)
      setenv("TZ", m_savedZone->c_str(), 1);
    else
      unsetenv("TZ");
  }

  // A device whose calendar service keeps its calendar in "calendar.ics" of its home.
  DeviceHost &calendarDevice(int index, const std::string &name, bool handheld,
                             const std::vector<std::string> &commands = {}, bool membership = true) {
    m_preferences = {"PIM/CalendarFile={home}/calendar.ics"};
    std::vector<std::string> all = {"pds create"};
    all.insert(all.end(), commands.begin(), commands.end());
    return device(index, name, all, handheld, membership);
  }

  // True once the host's calendar file satisfies the test (it is written on the queue's thread).
  static bool calendarHolds(DeviceHost &host, const std::function<bool(const std::string &)> &test) {
    return host.until([&] { return test(calendarOf(host)); });
  }

  // The zone the devices keep.
  std::string m_zone = kZone;
  std::optional<std::string> m_savedZone;
};

// Devices that keep UTC: the zone's name is "UTC".
class UtcCalendarDevices : public CalendarDevices {
protected:
  UtcCalendarDevices() { m_zone = "UTC0"; }
};

const std::string kWeek = "2026-07-13T00:00:00 2026-07-19T23:59:00";
const std::string kNextWeek = "2026-07-20T00:00:00 2026-07-26T23:59:00";

// A opens a session with B and C. B shares a week with a timed, an all-day and a weekly entry;
// C has sharing off. A hears its own answer, B's entries in reverse order at their UTC times, and
// C's refusal, after which C is out of the session; an answer for an earlier period fires
// nothing; B with an access list in force and empty refuses.
TEST_F(CalendarDevices, FreeBusyAcrossThreeDevices) {
  DeviceHost &a = calendarDevice(0, "Anna", false);
  DeviceHost &b = calendarDevice(1, "Bert", true);
  DeviceHost &c = calendarDevice(2, "Carl", false, {"pds disableCalendarSharing"});
  writeCalendar(a, event("a1", "Dentist", "20260717T070000Z", "20260717T080000Z"));
  writeCalendar(b, event("b1", "Timed", "20260714T080000Z", "20260714T093000Z") +
                       event("b2", "Holiday", "20260716", "20260717", "TRANSP:TRANSPARENT\r\n") +
                       event("b3", "Weekly", "20260706T120000Z", "20260706T130000Z",
                             "RRULE:FREQ=WEEKLY;COUNT=4\r\nSTATUS:TENTATIVE\r\n"));
  writeCalendar(c, event("c1", "Secret", "20260714T080000Z", "20260714T090000Z"));
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty()) << a.transcript();
  EXPECT_EQ("pds isCalendarEnabled 0x00000000 0", c.command("pds isCalendarEnabled", "pds isCalendarEnabled"));

  ASSERT_EQ("pds startNewCalendarSession 0x00000000",
            a.command("pds startNewCalendarSession " + bertAtA + "," + carlAtA, "pds startNewCalendarSession"));
  ASSERT_TRUE(a.waitForLine("pds event start 0")) << a.transcript();
  EXPECT_EQ("pds requestFreeBusyTime 0x00000000", a.command("pds requestFreeBusyTime " + kWeek, "pds requestFree"));
  const std::string bertsWeek = "pds event reply " + bertAtA +
                                " 3 2026-07-15T22:00:00/2026-07-16T22:00:00/0"
                                " 2026-07-14T08:00:00/2026-07-14T09:30:00/2"
                                " 2026-07-13T12:00:00/2026-07-13T13:00:00/1";
  EXPECT_TRUE(a.waitForLine("pds event reply 4294967295 1 2026-07-17T07:00:00/2026-07-17T08:00:00/2"))
      << a.transcript();
  EXPECT_TRUE(a.waitForLine(bertsWeek)) << a.transcript() << b.transcript();
  EXPECT_TRUE(a.waitForLine("pds event failed " + carlAtA + " 2")) << a.transcript();

  // Two periods asked for at once: the answer for the first is late and fires nothing. B is held
  // while A asks both, so that its first answer cannot come between the two questions.
  size_t from = a.lineCount();
  const size_t asked = a.count("pds requestFreeBusyTime 0x00000000");
  ASSERT_EQ(0, ::kill(b.pid(), SIGSTOP));
  a.send("pds requestFreeBusyTime " + kNextWeek);
  a.send("pds requestFreeBusyTime " + kWeek);
  const bool bothAsked = a.until([&] { return a.count("pds requestFreeBusyTime 0x00000000") == asked + 2; });
  ::kill(b.pid(), SIGCONT);
  ASSERT_TRUE(bothAsked) << a.transcript();
  EXPECT_TRUE(a.waitFor([&](const std::string &line) { return line == bertsWeek; }, DeviceHost::WAIT_LIMIT, from))
      << a.transcript();
  EXPECT_EQ(2u, a.count("pds event reply " + bertAtA + " ")) << a.transcript();
  EXPECT_EQ(1u, a.count("pds event failed " + carlAtA)) << "C is out of the session";

  // B shares through its empty access list only: A is refused and B leaves A's session.
  EXPECT_EQ("pds setCalendarShareWithEveryone 0x00000000",
            b.command("pds setCalendarShareWithEveryone 0", "pds setCalendarShareWithEveryone"));
  a.command("pds requestFreeBusyTime " + kWeek, "pds requestFree");
  EXPECT_TRUE(a.waitForLine("pds event failed " + bertAtA + " 1")) << a.transcript();
  EXPECT_EQ(2u, a.count("pds event reply " + bertAtA + " "));
}

// Meeting requests: A's own copy lands in A's calendar; B saves the request as tentative and
// is told with hAppID 0; accepting takes the requested status and tells A nothing; declining
// the next removes it and tells A; a second answer does nothing; C, in DND, gets nothing and
// comes back in A's list.
TEST_F(CalendarDevices, MeetingRequestsAcrossThreeDevices) {
  DeviceHost &a = calendarDevice(0, "Anna", false);
  DeviceHost &b = calendarDevice(1, "Bert", true);
  DeviceHost &c = calendarDevice(2, "Carl", false);
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();
  ASSERT_EQ("mms setUserDND 0x00000000", c.command("mms setUserDND 1", "mms setUserDND"));
  ASSERT_TRUE(a.waitFor([&](const std::string &line) {
    return line.rfind("mms event update " + carlAtA + " 0 status=1 ", 0) == 0;
  })) << a.transcript();

  ASSERT_EQ("pds startNewCalendarSession 0x00000000",
            a.command("pds startNewCalendarSession " + bertAtA + "," + carlAtA, "pds startNewCalendarSession"));
  ASSERT_TRUE(a.waitForLine("pds event start 0")) << a.transcript();
  EXPECT_EQ("pds sendMeetingRequest 0x00000000 1 " + carlAtA,
            a.command("pds sendMeetingRequest 2026-07-15T09:00:00 2026-07-15T10:30:00 0 2 Review|Room 4|Figures",
                      "pds sendMeetingRequest"));
  EXPECT_TRUE(calendarHolds(a, [](const std::string &file) { return file.find("SUMMARY:Review") != std::string::npos; }))
      << "the organiser's own copy";
  std::string shown = lineStarting(b, "pds event meeting " + annaAtB + " 0 ");
  EXPECT_EQ(0u, shown.rfind("pds event meeting " + annaAtB + " 0 Review|Room 4|2026-07-15T09:00:00|"
                            "2026-07-15T10:30:00|0|2|", 0))
      << b.transcript();
  EXPECT_TRUE(calendarHolds(b, [](const std::string &file) {
    return file.find("SUMMARY:Review") != std::string::npos && file.find("STATUS:TENTATIVE") != std::string::npos;
  })) << calendarOf(b);

  EXPECT_EQ("pds replyMeetingRequest 0x00000000", b.command("pds replyMeetingRequest 0 0", "pds replyMeetingRequest"));
  EXPECT_TRUE(calendarHolds(b, [](const std::string &file) {
    return file.find("SUMMARY:Review") != std::string::npos && file.find("TENTATIVE") == std::string::npos;
  })) << "accepted: busy, as requested" << calendarOf(b);

  a.command("pds sendMeetingRequest 2026-07-16T00:00:00 2026-07-17T00:00:00 1 2 Offsite|Hall|-", "pds sendMeeting");
  ASSERT_FALSE(lineStarting(b, "pds event meeting " + annaAtB + " 1 Offsite|").empty()) << b.transcript();
  EXPECT_EQ("pds replyMeetingRequest 0x00000000", b.command("pds replyMeetingRequest 1 1", "pds replyMeetingRequest"));
  EXPECT_TRUE(a.waitForLine("pds event answer " + bertAtA +
                            " 1 Offsite|Hall|2026-07-16T00:00:00|2026-07-17T00:00:00|1"))
      << a.transcript();
  EXPECT_TRUE(calendarHolds(b, [](const std::string &file) {
    return file.find("Offsite") == std::string::npos && file.find("SUMMARY:Review") != std::string::npos;
  })) << calendarOf(b);

  // A second answer to the same request does nothing; B's queue has done it once it answers
  // a query sent after it.
  b.command("pds replyMeetingRequest 1 1", "pds replyMeetingRequest");
  a.command("pds requestFreeBusyTime " + kWeek, "pds requestFree");
  EXPECT_FALSE(lineStarting(a, "pds event reply " + bertAtA + " ").empty()) << a.transcript();
  EXPECT_EQ(1u, a.count("pds event answer ")) << a.transcript();
  EXPECT_EQ(0u, c.count("pds event meeting ")) << c.transcript();
}

// A request that reaches B while B is in DND is saved but not shown; once B is online again it
// is shown at B's next piece of calendar work. A's membership service is not active, so A has
// no record of B's status and sends to B whatever B's status.
TEST_F(CalendarDevices, ARequestReceivedInDndIsShownOnceOnline) {
  DeviceHost &a = calendarDevice(0, "Anna", false, {}, false);
  DeviceHost &b = calendarDevice(1, "Bert", true);
  ASSERT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  ASSERT_EQ(0u, a.command("net", "net").rfind("net 0 ", 0)) << a.transcript();
  a.command("announce", "announced");
  // Both middlewares have told their services of the other.
  ASSERT_FALSE(lineStarting(a, "event 1 arrived ").empty()) << a.transcript();
  ASSERT_FALSE(lineStarting(b, "event 1 arrived ").empty()) << b.transcript();
  std::string bertAtA, annaAtB;
  ASSERT_TRUE(a.until([&] {
    bertAtA = huidByUid(a, uid(1));
    annaAtB = huidByUid(b, uid(0));
    return !bertAtA.empty() && !annaAtB.empty();
  })) << a.transcript() << b.transcript();

  ASSERT_EQ("pds startNewCalendarSession 0x00000000",
            a.command("pds startNewCalendarSession " + bertAtA, "pds startNewCalendarSession"));
  EXPECT_EQ("pds sendMeetingRequest 0x00000000 0 -",
            a.command("pds sendMeetingRequest 2026-07-15T09:00:00 2026-07-15T10:30:00 0 2 Later|Room 4|-",
                      "pds sendMeetingRequest"));
  EXPECT_TRUE(calendarHolds(b, [](const std::string &file) { return file.find("SUMMARY:Later") != std::string::npos; }))
      << a.transcript() << b.transcript();
  EXPECT_EQ(0u, b.count("pds event meeting ")) << "not shown in DND";

  ASSERT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 0", "mms setUserDND"));
  a.command("pds requestFreeBusyTime " + kWeek, "pds requestFree");
  EXPECT_FALSE(lineStarting(b, "pds event meeting " + annaAtB + " 0 Later|Room 4|").empty()) << b.transcript();
  EXPECT_EQ(1u, b.count("pds event meeting ")) << b.transcript();
}

// B's calendar holds another program's weekly event whose rule stands before its times in B's
// own zone. A's meeting request is stored beside it and B's service goes on: a second request
// after it is stored too, B answers a query with all three, and the other program's rule stays.
TEST_F(UtcCalendarDevices, RequestsAreStoredBesideARuleBeforeTimesInTheDevicesZone) {
  DeviceHost &a = calendarDevice(0, "Anna", false);
  DeviceHost &b = calendarDevice(1, "Bert", true);
  std::filesystem::copy_file(std::filesystem::path(PIM_TEST_DATA_DIR) / "weekly-rule-before-zone-utc-times.ics",
                             b.home() / "calendar.ics", std::filesystem::copy_options::overwrite_existing);
  std::string bertAtA = huidOf(a, "Bert"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();

  ASSERT_EQ("pds startNewCalendarSession 0x00000000",
            a.command("pds startNewCalendarSession " + bertAtA, "pds startNewCalendarSession"));
  ASSERT_TRUE(a.waitForLine("pds event start 0")) << a.transcript();
  EXPECT_EQ("pds sendMeetingRequest 0x00000000 0 -",
            a.command("pds sendMeetingRequest 2026-07-15T09:00:00 2026-07-15T10:30:00 0 2 Review|Room 4|-",
                      "pds sendMeetingRequest"));
  auto holds = [&](const char *line) {
    return calendarHolds(b, [&](const std::string &file) { return file.find(line) != std::string::npos; });
  };
  ASSERT_TRUE(holds("SUMMARY:Review")) << calendarOf(b) << b.transcript();
  EXPECT_FALSE(lineStarting(b, "pds event meeting " + annaAtB + " 0 Review|").empty()) << b.transcript();

  a.command("pds sendMeetingRequest 2026-07-16T09:00:00 2026-07-16T10:30:00 0 2 Second|Hall|-", "pds sendMeeting");
  EXPECT_FALSE(lineStarting(b, "pds event meeting " + annaAtB + " 1 Second|").empty()) << b.transcript();
  EXPECT_TRUE(holds("SUMMARY:Second")) << calendarOf(b) << b.transcript();

  a.command("pds requestFreeBusyTime " + kWeek, "pds requestFree");
  EXPECT_TRUE(a.waitForLine("pds event reply " + bertAtA +
                            " 3 2026-07-16T09:00:00/2026-07-16T10:30:00/1"
                            " 2026-07-15T09:00:00/2026-07-15T10:30:00/1"
                            " 2026-07-14T10:00:00/2026-07-14T11:00:00/2"))
      << a.transcript() << b.transcript();
  std::string file = calendarOf(b);
  EXPECT_NE(std::string::npos, file.find("UID:a@other")) << file;
  EXPECT_NE(std::string::npos, file.find("RRULE:FREQ=WEEKLY;COUNT=3")) << file;
}

} // namespace
