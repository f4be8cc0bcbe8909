// The handheld's calendar pane between devices in network namespaces: A is marvane_ce_host (the
// real frame and calendar pane over the handheld's calendar service and its own calendar file),
// B a device host with the membership and calendar services whose calendar file holds two
// appointments this week. A's clock runs two hours behind UTC, B's three hours ahead. A drives its
// pane as its user would (B chosen in the user list, the menu command, taps on the mode bar, the
// appointment page filled in and Send) and reads what the pane shows through the host's
// "ui calendar" lines; B answers through its "pds" lines.
#include "CeHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;
using Lines = std::vector<std::string>;

const char *const kZoneA = "WEST+2"; // UTC-2 all year
const char *const kZoneB = "EAST-3"; // UTC+3 all year
const int kHoursAToB = 5;

// Today's date at A, as the calendar's files and lines write it.
struct Day {
  std::string compact; // 20270310
  std::string dashed;  // 2027-03-10
};

Day todayAtA() {
  const std::time_t now = std::time(nullptr) - 2 * 3600;
  std::tm day{};
  gmtime_r(&now, &day);
  char compact[16], dashed[16];
  std::strftime(compact, sizeof compact, "%Y%m%d", &day);
  std::strftime(dashed, sizeof dashed, "%Y-%m-%d", &day);
  return {compact, dashed};
}

// "2027-03-10T07:00" (A's local time) as UTC, written as B's lines write it: 2027-03-10T09:00:00.
std::string utcOfLocalA(const std::string &local) {
  std::tm t{};
  std::istringstream(local) >> std::get_time(&t, "%Y-%m-%dT%H:%M");
  const std::time_t utc = timegm(&t) + 2 * 3600;
  std::tm out{};
  gmtime_r(&utc, &out);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &out);
  return text;
}

class CalendarBetweenDevices : public testsupport::ServiceDevices {
protected:
  CalendarBetweenDevices() : ServiceDevices(2) {}

  void SetUp() override {
    if (const char *zone = std::getenv("TZ")) m_savedZone = zone;
    // the device hosts take the test's zone
    setenv("TZ", kZoneB, 1);
    ServiceDevices::SetUp();
  }
  void TearDown() override {
    for (auto &host : m_hosts) host->stop();
    if (m_savedZone)
      setenv("TZ", m_savedZone->c_str(), 1);
    else
      unsetenv("TZ");
  }

  // B, whose calendar holds two appointments today at A: 12:00-13:00 and 16:00-17:30 B's time,
  // 07:00-08:00 and 11:00-12:30 A's.
  DeviceHost &bruno() {
    m_preferences = {"PIM/CalendarFile={home}/calendar.ics"};
    m_moreLibraries = DeviceHost::split(CALENDAR_DEVICE_LIBS, '|');
    DeviceHost &b = device(1, "Bruno", {"pds create"});
    m_preferences.clear();
    m_moreLibraries.clear();
    std::ofstream(b.home() / "calendar.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
        << "BEGIN:VEVENT\r\nUID:b1\r\nSUMMARY:Review\r\nDTSTART:" << m_day.compact << "T120000\r\nDTEND:"
        << m_day.compact << "T130000\r\nEND:VEVENT\r\n"
        << "BEGIN:VEVENT\r\nUID:b2\r\nSUMMARY:Lunch\r\nDTSTART:" << m_day.compact << "T160000\r\nDTEND:"
        << m_day.compact << "T173000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return b;
  }

  // A, with the handheld's calendar store over an empty calendar file of its own.
  DeviceHost &alma() {
    std::ofstream(m_files.path() / "calendar.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
    DeviceHost::Options options =
        testsupport::ceHostOptions({m_bridge.device(0), {std::string("TZ=") + kZoneA}, {}});
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\n[/MMS]\n[PIM]\nCalendarFile=" +
                                                (m_files.path() / "calendar.ics").string() + "\n[/PIM]\n"}};
    options.registrar = REGSVR32_PROGRAM;
    options.servers = {"NEB_PIM_OUTLOOK_CE.so"};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // A's handle of the user called `name` once its user list has it online.
  static std::string userOn(DeviceHost &a, const std::string &name) {
    std::string id;
    a.waitFor([&](const std::string &line) {
      const std::string tail = " name=" + name;
      if (line.rfind("user id=", 0) != 0 || line.find(" status=3 ") == std::string::npos || line.size() < tail.size() ||
          line.compare(line.size() - tail.size(), std::string::npos, tail) != 0)
        return false;
      id = DeviceHost::field(line, "id");
      return true;
    });
    return id;
  }

  // The lines "ui calendar" prints, without their first word.
  static Lines calendar(DeviceHost &a) {
    const size_t from = a.lineCount();
    a.command("ui calendar", "calendar done");
    Lines out;
    const Lines all = a.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("calendar ", 0) == 0 && all[i].rfind("calendar status ", 0) != 0 && all[i] != "calendar done")
        out.push_back(all[i].substr(9));
    return out;
  }
  static Lines kind(const Lines &lines, const std::string &word) {
    Lines out;
    for (const std::string &line : lines)
      if (line.rfind(word + " ", 0) == 0) out.push_back(line.substr(word.size() + 1));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The status texts the pane took from line `from` on, in order.
  static Lines statuses(DeviceHost &a, size_t from) {
    Lines out;
    const Lines all = a.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("calendar status ", 0) == 0) out.push_back(all[i].substr(16));
    return out;
  }

  // B chosen in A's user list with the stylus (its only row), then the menu's Share Calendar.
  std::string shareWith(DeviceHost &a) {
    const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
    if (frameLines.empty()) return {};
    const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
    const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
    EXPECT_EQ("tap done", a.command("ui tap " + list + " 40 8", "tap"));
    EXPECT_EQ("click command", a.command("ui click " + frame + " 10079", "click"));
    const std::string pane = a.command("ui pane 1008", "pane").substr(5);
    return pane == "none" ? std::string() : pane;
  }

  // The box A shows ("<caption>|<text>"), closed with OK; empty when none came. The box runs its
  // own loop, which the host's lines still reach.
  static std::string boxAnswered(DeviceHost &a) {
    std::string box;
    a.until([&] {
      const size_t from = a.lineCount();
      a.command("ui boxes", "boxes done");
      const Lines all = a.lines();
      for (size_t i = from; i < all.size() && box.empty(); ++i)
        if (all[i].rfind("msgbox ", 0) == 0) box = all[i].substr(7);
      return !box.empty();
    });
    if (box.empty()) return box;
    const std::string handle = box.substr(0, box.find(' '));
    EXPECT_EQ("click done", a.command("ui click " + handle + " 1", "click"));
    return box.substr(handle.size() + 1);
  }

  // A tap on the mode bar's button of that mode.
  static void tapMode(DeviceHost &a, int mode) {
    const Lines bar = DeviceHost::split(kind(calendar(a), "bar").at(0), ' ');
    ASSERT_EQ(9u, bar.size());
    EXPECT_EQ("tap done", a.command("ui tap " + bar[0] + " " + bar[1 + 2 * mode] + " " + bar[2 + 2 * mode], "tap"));
  }

  // A shares calendars with B and both calendars answer; B's handle at A.
  std::string sharedAndAnswered(DeviceHost &a, DeviceHost &b) {
    const std::string brunoOnA = userOn(a, "Bruno");
    EXPECT_FALSE(brunoOnA.empty()) << a.transcript();
    EXPECT_FALSE(huidOf(b, "Alma").empty()) << b.transcript();
    const size_t from = a.lineCount();
    EXPECT_FALSE(shareWith(a).empty()) << a.transcript() << a.errors();
    EXPECT_TRUE(a.waitForLine("calendar status Calendars received: 2/2"))
        << ::testing::PrintToString(statuses(a, from)) << a.errors() << b.transcript();
    const Lines seen = statuses(a, from);
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), "Calendars received: 0/2"))
        << ::testing::PrintToString(seen);
    return brunoOnA;
  }

  Day m_day = todayAtA();
  testsupport::TempDir m_files;
  std::optional<std::string> m_savedZone;
};

// B's two appointments show in A's grid at A's local times, five hours before B's.
TEST_F(CalendarBetweenDevices, SharedCalendarsCountBothAndShowBsBlocksAtAsTimes) {
  DeviceHost &b = bruno();
  DeviceHost &a = alma();
  const std::string brunoOnA = sharedAndAnswered(a, b);
  ASSERT_FALSE(brunoOnA.empty());
  const Lines shown = calendar(a);
  EXPECT_EQ((Lines{brunoOnA}), kind(shown, "user"));
  EXPECT_EQ((Lines{brunoOnA + " 2 " + m_day.dashed + "T07:00-08:00", brunoOnA + " 2 " + m_day.dashed + "T11:00-12:30"}),
            kind(shown, "block"))
      << a.transcript();
  static_assert(kHoursAToB == 5, "the blocks above are B's times less five hours");
}

// A's meeting from the appointment page reaches B with its subject and A's times in UTC; B
// declines and A's pager tells it.
TEST_F(CalendarBetweenDevices, AMeetingSentFromThePageReachesBAndItsRefusalComesBack) {
  DeviceHost &b = bruno();
  DeviceHost &a = alma();
  const std::string almaOnB = huidOf(b, "Alma");
  ASSERT_FALSE(sharedAndAnswered(a, b).empty());
  const std::string pane = a.command("ui pane 1008", "pane").substr(5);

  tapMode(a, 3);
  const std::string page = a.command("ui control " + pane + " 1002", "control").substr(8);
  ASSERT_NE("none", page) << a.transcript();
  EXPECT_EQ("type done", a.command("ui type " + page + " 1234 Planning", "type"));
  const Lines times = DeviceHost::split(kind(calendar(a), "page").at(0), ' ');
  ASSERT_EQ(2u, times.size()) << ::testing::PrintToString(times);
  EXPECT_EQ("text &Send", a.command("ui text " + page + " 1245", "text"));
  a.send("ui click " + page + " 1245"); // the box that tells the send runs its own loop
  EXPECT_EQ(0u, boxAnswered(a).rfind("New Appointment Status|The new appointment has been sent", 0)) << a.transcript();

  const std::string meeting = lineStarting(b, "pds event meeting " + almaOnB + " ");
  ASSERT_FALSE(meeting.empty()) << b.transcript() << a.transcript();
  const Lines words = DeviceHost::split(meeting, ' ');
  ASSERT_GE(words.size(), 6u);
  const std::string head = "pds event meeting " + almaOnB + " " + words[4] + " ";
  const Lines fields = DeviceHost::split(meeting.substr(head.size()), '|');
  ASSERT_GE(fields.size(), 4u) << meeting;
  EXPECT_EQ("Planning", fields[0]) << meeting;
  EXPECT_EQ(utcOfLocalA(times[0]), fields[2]) << meeting << " page " << times[0];
  EXPECT_EQ(utcOfLocalA(times[1]), fields[3]) << meeting << " page " << times[1];

  b.command("pds replyMeetingRequest " + words[4] + " 1", "pds replyMeetingRequest");
  std::string pager;
  EXPECT_TRUE(a.until([&] {
    const size_t from = a.lineCount();
    a.command("ui pagers", "pagers shown");
    const Lines all = a.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("pager 20 ", 0) == 0) pager = all[i];
    return !pager.empty();
  })) << a.transcript();
  EXPECT_NE(std::string::npos, pager.find("Bruno")) << pager;
  EXPECT_NE(std::string::npos, pager.find("has declined the following meeting request: ")) << pager;
  EXPECT_NE(std::string::npos, pager.find("Subject:^b Planning")) << pager;
}

// B stops sharing; A's refresh asks again: B's refusal is told with B's name and B leaves A's
// selection.
TEST_F(CalendarBetweenDevices, ACalendarNoLongerSharedIsToldAndLeavesTheSelection) {
  DeviceHost &b = bruno();
  DeviceHost &a = alma();
  ASSERT_FALSE(sharedAndAnswered(a, b).empty());
  const std::string pane = a.command("ui pane 1008", "pane").substr(5);
  EXPECT_EQ("pds disableCalendarSharing 0x00000000", b.command("pds disableCalendarSharing", "pds disableCalendarSharing"));

  const std::string view = a.command("ui control " + pane + " 1001", "control").substr(8);
  ASSERT_NE("none", view) << a.transcript();
  EXPECT_EQ("click done", a.command("ui click " + view + " 1273", "click"));
  const std::string box = boxAnswered(a);
  EXPECT_EQ(0u, box.rfind("Calendar Sharing|", 0)) << box << a.transcript();
  EXPECT_NE(std::string::npos, box.find("Bruno")) << box;
  EXPECT_NE(std::string::npos, box.find("has disabled calendar sharing.")) << box;
  EXPECT_TRUE(a.until([&] { return kind(calendar(a), "user").empty(); })) << ::testing::PrintToString(calendar(a));
}

} // namespace
