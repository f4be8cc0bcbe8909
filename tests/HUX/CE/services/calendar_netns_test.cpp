// The handheld's calendar pane between devices in network namespaces: A is marvane_ce_host (the
// real frame and calendar pane over the handheld's calendar service), set up by marvane-ce-setup
// as a user's device is, so that its calendar store is the one the set-up registered; beside the
// desktop, A is marvane_ce_full_host (the frame's own commands and security windows as well) with
// security installed. B is a device host with the membership and calendar services whose calendar
// file holds two appointments this week; C is the desktop client (the engine host) with such a
// file and security installed. A's clock runs two hours behind UTC, B's and C's three hours
// ahead. A drives its pane as its user would (the peer's row held and the hold menu's Share
// Calendar..., the authentication's prompts, taps on the mode bar, the appointment page filled in
// and Send, a pager's button) and reads what the pane shows through the host's "ui calendar"
// lines; B answers through its "pds" lines, C through its windows' lines. Calendar files are read
// back with libical.
#include "CeHost.h"
#include "CeStylus.h"
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"
#include "ui_host.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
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

const char *const kMinutes = "%Y-%m-%dT%H:%M";     // the pane's and C's Calendar's lines
const char *const kSeconds = "%Y-%m-%dT%H:%M:%S";  // B's lines and the files read back

// A UTC instant (seconds since 1970) written in that form.
std::string written(std::time_t at, const char *form) {
  std::tm out{};
  gmtime_r(&at, &out);
  char text[32];
  std::strftime(text, sizeof text, form, &out);
  return text;
}

// A time written in the form `from`, moved by `hours` and written in the form `to`.
std::string shifted(const std::string &time, const char *from, int hours, const char *to) {
  std::tm t{};
  std::istringstream(time) >> std::get_time(&t, from);
  return written(timegm(&t) + hours * 3600, to);
}

// "2027-03-10T07:00" (A's local time) as UTC, written as B's lines write it: 2027-03-10T09:00:00.
std::string utcOfLocalA(const std::string &local) { return shifted(local, kMinutes, 2, kSeconds); }

// A UTC time as B's lines write it in B's and C's local time, as C's Calendar writes it.
std::string localAtC(const std::string &utc) { return shifted(utc, kSeconds, 3, kMinutes); }

// A calendar file's text; empty when it cannot be read.
std::string fileText(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The events of an iCalendar file as libical reads them: "<summary> <start>/<end>" in UTC
// (2027-03-10T09:00:00), sorted; "unreadable" when libical cannot parse the file.
std::vector<std::string> eventsIn(const std::filesystem::path &file) {
  icalcomponent *calendar = icalparser_parse_string(fileText(file).c_str());
  if (calendar == nullptr) return {"unreadable"};
  std::vector<std::string> events;
  auto utc = [](icaltimetype time) {
    const icaltimezone *zone = time.zone != nullptr ? time.zone : icaltimezone_get_utc_timezone();
    return written(icaltime_as_timet_with_zone(time, zone), kSeconds);
  };
  for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event != nullptr;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    const char *summary = icalcomponent_get_summary(event);
    events.push_back(std::string(summary != nullptr ? summary : "") + " " + utc(icalcomponent_get_dtstart(event)) +
                     "/" + utc(icalcomponent_get_dtend(event)));
  }
  icalcomponent_free(calendar);
  std::sort(events.begin(), events.end());
  return events;
}

// The one event of that summary, empty when the file holds none or several.
std::string eventCalled(const std::filesystem::path &file, const std::string &summary) {
  std::string found;
  for (const std::string &event : eventsIn(file))
    if (event.rfind(summary + " ", 0) == 0) {
      if (!found.empty()) return {};
      found = event;
    }
  return found;
}

// The calendar file below a device's home (the store makes it in the device's data folder).
std::filesystem::path calendarFileBelow(const std::filesystem::path &home) {
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(home, error);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
    if (entry->path().filename() == "calendar.ics") return entry->path();
  return {};
}

const char *const kEmptyCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";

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

  // A calendar file with two appointments today at A, in its owner's local time: the hour from
  // `first` (12:00-13:00) and 16:00-17:30.
  void writeTwoAppointments(const std::filesystem::path &file, int first = 12) const {
    std::ostringstream hour;
    hour << std::setw(2) << std::setfill('0') << first;
    std::ostringstream next;
    next << std::setw(2) << std::setfill('0') << first + 1;
    std::ofstream(file, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
        << "BEGIN:VEVENT\r\nUID:t1\r\nSUMMARY:Review\r\nDTSTART:" << m_day.compact << "T" << hour.str()
        << "0000\r\nDTEND:" << m_day.compact << "T" << next.str() << "0000\r\nEND:VEVENT\r\n"
        << "BEGIN:VEVENT\r\nUID:t2\r\nSUMMARY:Lunch\r\nDTSTART:" << m_day.compact << "T160000\r\nDTEND:"
        << m_day.compact << "T173000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  }

  // B, whose calendar holds two appointments today at A: 12:00-13:00 and 16:00-17:30 B's time,
  // 07:00-08:00 and 11:00-12:30 A's.
  DeviceHost &bruno() {
    m_preferences = {"PIM/CalendarFile={home}/calendar.ics"};
    m_moreLibraries = DeviceHost::split(CALENDAR_DEVICE_LIBS, '|');
    DeviceHost &b = device(1, "Bruno", {"pds create"});
    m_preferences.clear();
    m_moreLibraries.clear();
    writeTwoAppointments(b.home() / "calendar.ics");
    return b;
  }

  // A, the handheld set up as a user's device is (the set-up registers its calendar store), with
  // a calendar file of its own holding `calendar`; without one, the store's file in A's home.
  // Secure, A is the program's whole frame (its commands, menus and security windows) with
  // security installed, its first start's certificate made in the name Alma.
  DeviceHost &alma(const std::optional<std::string> &calendar = kEmptyCalendar, bool secure = false,
                   const std::vector<std::string> &environment = {}) {
    std::vector<std::string> variables{std::string("TZ=") + kZoneA};
    variables.insert(variables.end(), environment.begin(), environment.end());
    DeviceHost::Options options =
        testsupport::ceHostOptions({m_bridge.device(0), variables, secure ? "provider" : std::string()});
    if (secure) {
      options.program = CE_FULL_HOST_PROGRAM;
      options.programName = "marvane_ce_full_host";
    }
    std::string ini = "[MMS]\nFriendly Name=Alma\n[/MMS]\n";
    if (calendar) {
      std::ofstream(m_files.path() / "calendar.ics", std::ios::binary) << *calendar;
      ini += "[PIM]\nCalendarFile=" + (m_files.path() / "calendar.ics").string() + "\n[/PIM]\n";
    }
    options.installFiles = {{"marvane.ini", ini}};
    options.libraries = {CE_SETUP_PROGRAM, REGSVR32_PROGRAM, COM_SERVER_LIST};
    options.runFirst = {{{"marvane-ce-setup", "install"}, {"DISPLAY=", "QT_QPA_PLATFORM=offscreen"}}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.ranFirst()) << "the handheld was not set up";
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    if (secure) {
      EXPECT_FALSE(testsupport::answerFirstStart(a, "Alma").empty()) << a.transcript() << a.errors();
    }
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

  // A's user holds the peer's row (the list's only one) with the stylus and taps the hold menu's
  // Share Calendar..., which it offers enabled. The host runs the hold's press, its menu and the
  // command the menu gave in a loop of its own, which takes the lines sent meanwhile as well but
  // not as the frame's loop does (a tap in a field raises no panel there): what comes next waits
  // for the hold's end. A command that opens a box ends with the box: its caller waits, from the
  // line returned, once the box is answered.
  static size_t shareByHold(DeviceHost &a, bool untilTheHoldEnds = true) {
    const size_t held = a.lineCount();
    const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
    EXPECT_FALSE(frameLines.empty()) << a.transcript();
    if (frameLines.empty()) return held;
    const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
    const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
    a.send("ui hold " + list + " 40 8");
    const std::vector<std::string> item = testsupport::menuItem(a, "Share Calendar...");
    EXPECT_FALSE(item.empty()) << "no hold menu\n" << a.transcript();
    if (item.empty()) return held;
    EXPECT_EQ("1", item[3]) << "Share Calendar... greyed";
    EXPECT_EQ("tap done", testsupport::tapMenu(a, "Share Calendar..."));
    if (untilTheHoldEnds) holdEnded(a, held);
    return held;
  }
  // The end of the hold sent after line `held`.
  static void holdEnded(DeviceHost &a, size_t held) {
    EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "hold done"; }, DeviceHost::WAIT_LIMIT, held))
        << "the hold never ended\n" << a.transcript();
  }

  // Share Calendar... from the hold menu; the calendar pane once it is up, empty when it never was.
  // Where the share brings a box, the caller waits for the hold's end once the box is answered.
  static std::string shareWith(DeviceHost &a, bool untilTheHoldEnds = true) {
    shareByHold(a, untilTheHoldEnds);
    std::string pane;
    a.until([&] {
      pane = a.command("ui pane 1008", "pane").substr(5);
      return pane != "none";
    });
    return pane == "none" ? std::string() : pane;
  }

  // The box A shows ("<caption>|<text>"), closed with a tap on that button (OK); empty when none
  // came; one holding `skip` is passed by, left open. The box runs its own loop, which the
  // host's lines still reach.
  static std::string boxAnswered(DeviceHost &a, int button = 1, const std::string &skip = std::string()) {
    const std::string box = boxShown(a, skip);
    if (box.empty()) return box;
    const std::string handle = box.substr(0, box.find(' '));
    EXPECT_EQ("tap done", testsupport::tapOn(a, handle, button));
    return box.substr(handle.size() + 1);
  }
  // The first box A shows that `skip` does not match ("<handle> <caption>|<text>"), left open;
  // empty when none came.
  static std::string boxShown(DeviceHost &a, const std::string &skip = std::string()) {
    std::string box;
    a.until([&] {
      const size_t from = a.lineCount();
      a.command("ui boxes", "boxes done");
      const Lines all = a.lines();
      for (size_t i = from; i < all.size() && box.empty(); ++i)
        if (all[i].rfind("msgbox ", 0) == 0 && (skip.empty() || all[i].find(skip) == std::string::npos))
          box = all[i].substr(7);
      return !box.empty();
    });
    return box;
  }

  // The pager lines of that kind a host shows now ("pager <kind> <key> ...").
  static Lines pagersOf(DeviceHost &host, int kind) {
    const size_t from = host.lineCount();
    host.command("ui pagers", "pagers shown");
    Lines out;
    const Lines all = host.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("pager " + std::to_string(kind) + " ", 0) == 0) out.push_back(all[i]);
    return out;
  }
  // The last pager of that kind once one is up; empty when none came.
  static std::string pagerOf(DeviceHost &host, int kind) {
    std::string found;
    host.until([&] {
      const Lines now = pagersOf(host, kind);
      if (!now.empty()) found = now.back();
      return !found.empty();
    });
    return found;
  }

  // A tap on the mode bar's button of that mode.
  static void tapMode(DeviceHost &a, int mode) {
    const Lines bar = DeviceHost::split(kind(calendar(a), "bar").at(0), ' ');
    ASSERT_EQ(9u, bar.size());
    EXPECT_EQ("tap done", a.command("ui tap " + bar[0] + " " + bar[1 + 2 * mode] + " " + bar[2 + 2 * mode], "tap"));
  }

  // A meeting called `subject` sent from A's appointment page with the times the page offers,
  // and the box that tells the send answered: those times (A's local), empty when it failed.
  static Lines meetingFromThePage(DeviceHost &a, const std::string &subject) {
    const std::string pane = a.command("ui pane 1008", "pane").substr(5);
    tapMode(a, 3);
    const std::string page = a.command("ui control " + pane + " 1002", "control").substr(8);
    EXPECT_NE("none", page) << a.transcript();
    EXPECT_EQ("type done", a.command("ui type " + page + " 1234 " + subject, "type"));
    const Lines pages = kind(calendar(a), "page");
    const Lines times = pages.empty() ? Lines() : DeviceHost::split(pages.front(), ' ');
    EXPECT_EQ(2u, times.size()) << ::testing::PrintToString(times);
    EXPECT_EQ("text &Send", a.command("ui text " + page + " 1245", "text"));
    a.send("ui click " + page + " 1245"); // the box that tells the send runs its own loop
    // The page offers the hour under way when it opens on the hour, and an hour that has begun by
    // the send is past: its reminder is asked about first, and Yes sends the meeting all the same.
    const std::string pastReminder = "|The reminder for \"" + subject + "\" cannot be set";
    const std::string first = boxShown(a);
    if (first.find(pastReminder) != std::string::npos) {
      EXPECT_EQ("tap done", testsupport::tapOn(a, first.substr(0, first.find(' ')), 6)); // Yes
    }
    const std::string box = boxAnswered(a, 1, pastReminder);
    EXPECT_EQ(0u, box.rfind("New Appointment Status|The new appointment has been sent", 0)) << box << a.transcript();
    return times.size() == 2 ? times : Lines();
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
  const Lines times = meetingFromThePage(a, "Planning");
  ASSERT_EQ(2u, times.size());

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
  const std::string pager = pagerOf(a, 20);
  EXPECT_FALSE(pager.empty()) << a.transcript();
  EXPECT_NE(std::string::npos, pager.find("Bruno")) << pager;
  EXPECT_NE(std::string::npos, pager.find("has declined the following meeting request: ")) << pager;
  EXPECT_NE(std::string::npos, pager.find("Subject:^b Planning")) << pager;
}

// A control's place on A's screen ({left, top, right, bottom}) and whether it shows; empty
// without the control.
std::vector<int> placeOf(DeviceHost &a, const std::string &window, int id, bool *visible = nullptr) {
  const Lines words = DeviceHost::split(a.command("ui rect " + window + " " + std::to_string(id), "rect"), ' ');
  if (words.size() != 6) return {};
  if (visible != nullptr) *visible = words[5] == "1";
  return {std::stoi(words[1]), std::stoi(words[2]), std::stoi(words[3]), std::stoi(words[4])};
}

// A's screen once two pictures of it in a row agree (its windows have painted).
uihost::Image settledScreen(DeviceHost &a, const std::string &file) {
  uihost::Image last, now;
  a.until([&] {
    if (a.command("ui screen " + file, "screen") != "screen saved" || !uihost::loadPng(file, now)) return false;
    const bool settled = now == last;
    last = now;
    return settled;
  });
  return now;
}

// Whether the screen has a dark pixel in that part of it.
bool inkIn(const uihost::Image &screen, int left, int top, int right, int bottom) {
  for (int y = std::max(0, top); y < std::min(screen.height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(screen.width, right); ++x) {
      const uint32_t p = screen.at(x, y);
      if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) return true;
    }
  return false;
}

// The appointment page with the input panel: a tap in Subject (a drop list to type in) raises
// the panel as one in Location does; the page, shorter above the panel than its rows, scrolls
// under the stylus until "Show time as" and Send show whole above the panel and inside the
// screen's width, their words drawn.
TEST_F(CalendarBetweenDevices, TheAppointmentPageWithThePanelUpReachesShowTimeAsAndSend) {
  DeviceHost &b = bruno();
  DeviceHost &a = alma();
  ASSERT_FALSE(sharedAndAnswered(a, b).empty());
  const std::string pane = a.command("ui pane 1008", "pane").substr(5);
  tapMode(a, 3);
  const std::string page = a.command("ui control " + pane + " 1002", "control").substr(8);
  ASSERT_NE("none", page) << a.transcript();
  a.command("ui sip down", "sip");
  const std::string subject = a.command("ui control " + page + " 1234", "control").substr(8);
  ASSERT_NE("none", subject);
  EXPECT_EQ("tap done", a.command("ui tap " + subject + " 20 9", "tap"));
  if (!a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) {
    // where Subject is now and what the stylus meets there, to tell a moved field from a covered one
    const std::vector<int> place = placeOf(a, page, 1234);
    const std::vector<std::string> met =
        place.size() == 4 ? testsupport::windowAt(a, place[0] + 20, place[1] + 9) : std::vector<std::string>();
    ADD_FAILURE() << "a tap in Subject raised no panel; Subject " << subject << " now at "
                  << ::testing::PrintToString(place) << ", the window the stylus meets there "
                  << ::testing::PrintToString(met) << ", " << a.command("ui active", "active") << "\n"
                  << a.transcript();
  }
  a.command("ui sip down", "sip");
  EXPECT_EQ("tap done", testsupport::tapOn(a, page, 1235)); // Location
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "a tap in Location raised no panel";

  const int panelTop = 320 - 26 - 80;
  const std::vector<int> area = placeOf(a, page, 0);
  ASSERT_EQ(4u, area.size());
  auto inSight = [&](int id) {
    bool visible = false;
    const std::vector<int> r = placeOf(a, page, id, &visible);
    return visible && r.size() == 4 && r[0] >= 0 && r[2] <= 240 && r[1] >= area[1] && r[3] <= std::min(area[3], panelTop);
  };
  // the bar's lower arrow, at the page's bottom right corner, a tap at a time
  for (int tap = 0; tap < 20 && !(inSight(1243) && inSight(1245)); ++tap)
    a.command("ui tap " + page + " " + std::to_string(area[2] - area[0] - 4) + " " + std::to_string(area[3] - area[1] - 4),
              "tap");
  EXPECT_TRUE(inSight(1243)) << "Show time as is out of reach";
  EXPECT_TRUE(inSight(1245)) << "Send is out of reach";
  EXPECT_EQ("sip up", a.command("ui sip", "sip"));

  testsupport::TempDir pictures;
  const std::string file = (pictures.path() / "screen.png").string();
  const uihost::Image screen = settledScreen(a, file);
  const std::vector<int> send = placeOf(a, page, 1245), showAs = placeOf(a, page, 1243);
  ASSERT_EQ(4u, send.size());
  ASSERT_EQ(4u, showAs.size());
  EXPECT_TRUE(inkIn(screen, send[0] + 2, send[1] + 2, send[2] - 2, send[3] - 2)) << "Send has no words";
  EXPECT_TRUE(inkIn(screen, area[0] + 2, showAs[1] + 2, showAs[0] - 2, showAs[1] + 18)) << "no \"Show time as:\"";
  if (const char *shots = std::getenv("MARVANE_SHOTS_DIR"); shots != nullptr && *shots != 0)
    uihost::savePng(screen, std::string(shots) + "/hh3-appointment-panel-up.png");
}

// -- the field being typed into, above the input panel

// The handheld's screen: the input panel's top row, and its button in the bottom row.
const int kPanelTop = 320 - 26 - 80;
const int kPanelButtonX = 240 - 13, kPanelButtonY = 320 - 13;
// the dialogs' OK and Cancel
const int kOk = 1, kCancel = 2;

// A control's middle on A's screen; {-1, -1} without the control.
std::pair<int, int> middleOf(DeviceHost &a, const std::string &window, int id) {
  const std::vector<int> r = placeOf(a, window, id);
  if (r.size() != 4) return {-1, -1};
  return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
}

// Whether the stylus meets the control itself at its middle: it shows there, above the panel and
// inside the window that holds it. A disabled control lets the stylus through to its window.
bool metAtItsMiddle(DeviceHost &a, const std::string &window, int id) {
  const std::pair<int, int> middle = middleOf(a, window, id);
  if (middle.first < 0 || middle.second >= kPanelTop) return false;
  const std::vector<std::string> met = testsupport::windowAt(a, middle.first, middle.second);
  if (a.command("ui enabled " + window + " " + std::to_string(id), "enabled") == "enabled 0")
    return met.size() == 2 && met[0] == window;
  return met.size() == 2 && met[1] == std::to_string(id);
}

// The field typed into with the panel up, the controls that must show whole beside it, and the
// button the user needs next: in sight with the field, or reached with the bar of `scroller`.
struct TypedField {
  std::string window; // the dialog or sheet that holds the controls
  int field = 0;
  std::vector<int> whole;
  int button = 0;
  std::string scroller; // the scrolling page the button is reached in; empty: no scrolling
  std::string typed;    // what the panel's keys typed into the field
  std::string shot;     // the picture's name
};

enum class TypedCase { SecurityTimeout, AddFilesName, AppointmentDates };

class TheFieldBeingTypedStaysAboveThePanel : public CalendarBetweenDevices,
                                             public ::testing::WithParamInterface<TypedCase> {
protected:
  // The program's whole frame with security installed, its first start answered; the e-mail
  // address My Info asks for before it is left is there.
  DeviceHost &securedHandheld() {
    DeviceHost::Options options =
        testsupport::ceHostOptions({m_bridge.device(0), {"LC_ALL=en_US.UTF-8"}, "provider"});
    options.program = CE_FULL_HOST_PROGRAM;
    options.programName = "marvane_ce_full_host";
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\nEmail Address=alma@example.org\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    EXPECT_FALSE(testsupport::answerFirstStart(a, "Alma").empty()) << a.transcript() << a.errors();
    return a;
  }

  // Taps on the lower arrow of the page's bar until the control shows whole above the panel.
  static bool scrolledTo(DeviceHost &a, const std::string &page, const std::string &window, int id) {
    const std::vector<int> area = placeOf(a, page, 0);
    if (area.size() != 4) return false;
    auto inSight = [&] {
      bool visible = false;
      const std::vector<int> r = placeOf(a, window, id, &visible);
      return visible && r.size() == 4 && r[1] >= area[1] && r[3] <= std::min(area[3], kPanelTop);
    };
    for (int tap = 0; tap < 20 && !inSight(); ++tap)
      a.command("ui tap " + page + " " + std::to_string(area[2] - area[0] - 4) + " " +
                    std::to_string(area[3] - area[1] - 4),
                "tap");
    return inSight();
  }

  // The stylus at the end of the field's text, then the panel's keys.
  static void typeInto(DeviceHost &a, const std::string &window, int id, const std::string &keys) {
    const std::vector<int> r = placeOf(a, window, id);
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ("tap done", testsupport::tapScreen(a, r[2] - 4, (r[1] + r[3]) / 2));
    const std::string frame = testsupport::windowHandle(a, "Marvane");
    EXPECT_TRUE(testsupport::typeOnPanel(a, frame, 26, keys));
  }

  // Options > Security by taps; the page raises the panel; its bar brings the time-out above it.
  TypedField securityTimeout() {
    DeviceHost &a = securedHandheld();
    TypedField seen;
    EXPECT_EQ("tap done", testsupport::tapBar(a, "Manage")) << a.transcript();
    EXPECT_EQ("tap done", testsupport::tapMenu(a, "Options..."));
    seen.window = testsupport::windowHandle(a, "Options");
    if (seen.window.empty()) return seen;
    for (int taps = 0; taps < 10; ++taps) {
      const Lines tab = DeviceHost::split(a.command("ui tab " + seen.window + " Security", "tab"), ' ');
      if (tab.size() < 4) return {};
      const bool scroll = tab[1] == "scroll";
      const size_t at = scroll ? 2 : 1;
      EXPECT_EQ("tap done", a.command("ui tap " + tab[at] + " " + tab[at + 1] + " " + tab[at + 2], "tap"));
      if (!scroll) break;
    }
    EXPECT_TRUE(a.until([&] { return a.command("ui text " + seen.window + " 1190", "text") != "text none"; }))
        << "the tap showed no Security page";
    EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "Security raised no panel";
    // the page itself, beside its Security Mode frame
    const std::vector<int> frame = placeOf(a, seen.window, 1276);
    if (frame.size() != 4) return {};
    const std::vector<std::string> page = testsupport::windowAt(a, frame[0] - 2, frame[1] + 4);
    if (page.empty()) return {};
    EXPECT_TRUE(scrolledTo(a, page[0], seen.window, 1190)) << "the time-out is out of reach";
    typeInto(a, seen.window, 1190, "\b\b\b45");
    seen.field = 1190;
    seen.whole = {1190};
    seen.button = kOk;
    seen.typed = "45";
    seen.shot = "handheld-options-security-panel-up";
    return seen;
  }

  // Tools > Send Files, Add... with the panel down; the panel raised with its button once the
  // dialog is open.
  TypedField addFilesName() {
    DeviceHost &a = securedHandheld();
    TypedField seen;
    EXPECT_EQ("tap done", testsupport::tapBar(a, "Tools")) << a.transcript();
    EXPECT_EQ("tap done", testsupport::tapMenu(a, "Send Files"));
    std::string pane;
    a.until([&] { return (pane = a.command("ui pane 1003", "pane").substr(5)) != "none"; });
    if (pane == "none") return seen;
    if (a.command("ui sip", "sip") == "sip up") testsupport::tapScreen(a, kPanelButtonX, kPanelButtonY);
    EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip down"; }));
    const std::string frame = testsupport::windowHandle(a, "Marvane");
    EXPECT_EQ("tap done", testsupport::tapOn(a, pane, 1021)); // Add...
    a.until([&] {
      const std::string active = a.command("ui active", "active");
      seen.window = active.substr(7);
      return active != "active none" && seen.window != frame &&
             a.command("ui text " + seen.window + " 1006", "text") != "text none";
    });
    EXPECT_EQ("text &Add", a.command("ui text " + seen.window + " 1", "text")) << a.transcript();
    EXPECT_EQ("tap done", testsupport::tapScreen(a, kPanelButtonX, kPanelButtonY));
    EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "the panel button raised nothing";
    a.until([&] { return metAtItsMiddle(a, seen.window, 1006); });
    typeInto(a, seen.window, 1006, "plan");
    seen.field = 1006;
    seen.whole = {1006, 1008, kCancel};
    seen.button = kOk;
    seen.typed = "plan";
    seen.shot = "handheld-add-files-panel-up";
    return seen;
  }

  // The appointment page of a calendar pane shared with B; the panel raised by a tap in
  // Location, and Send reached with the page's bar.
  TypedField appointmentDates() {
    DeviceHost &b = bruno();
    DeviceHost &a = alma(kEmptyCalendar, false, {"LC_ALL=en_US.UTF-8"});
    TypedField seen;
    if (sharedAndAnswered(a, b).empty()) return seen;
    const std::string pane = a.command("ui pane 1008", "pane").substr(5);
    tapMode(a, 3);
    seen.window = a.command("ui control " + pane + " 1002", "control").substr(8);
    if (seen.window == "none") return {};
    a.command("ui sip down", "sip");
    typeInto(a, seen.window, 1235, "lab");
    EXPECT_EQ("sip up", a.command("ui sip", "sip")) << "a tap in Location raised no panel";
    seen.field = 1235;
    seen.whole = {1235, 1236, 1238};
    seen.button = 1245;
    seen.scroller = seen.window;
    seen.typed = "lab";
    seen.shot = "handheld-appointment-dates-panel-up";
    return seen;
  }
};

// With the panel up, the stylus meets the field being typed into at its middle, and the
// controls beside it and the button the user needs next (OK, Add, Send) at theirs: nothing lies
// under the panel, nothing is cut off by its window, the panel's keys typed into the field, and
// the client's own buttons (the dates) draw their whole text.
TEST_P(TheFieldBeingTypedStaysAboveThePanel, OnTheHandheld) {
  const TypedField seen = GetParam() == TypedCase::SecurityTimeout ? securityTimeout()
                          : GetParam() == TypedCase::AddFilesName  ? addFilesName()
                                                                   : appointmentDates();
  ASSERT_FALSE(m_hosts.empty());
  DeviceHost &a = *m_hosts.back();
  ASSERT_FALSE(seen.window.empty()) << a.transcript() << a.errors();
  ASSERT_NE(0, seen.field) << a.transcript();
  EXPECT_EQ("sip up", a.command("ui sip", "sip"));
  EXPECT_TRUE(a.until([&] {
    return a.command("ui text " + seen.window + " " + std::to_string(seen.field), "text") == "text " + seen.typed;
  })) << a.command("ui text " + seen.window + " " + std::to_string(seen.field), "text");
  for (int id : seen.whole) {
    EXPECT_TRUE(metAtItsMiddle(a, seen.window, id)) << "control " << id << " is not where it shows";
    const std::string drawn = a.command("ui drawn " + seen.window + " " + std::to_string(id), "drawn");
    if (drawn != "drawn none") {
      EXPECT_EQ(a.command("ui text " + seen.window + " " + std::to_string(id), "text").substr(5), drawn.substr(6))
          << "control " << id << " draws its text cut";
    }
  }
  if (const char *shots = std::getenv("MARVANE_SHOTS_DIR"); shots != nullptr && *shots != 0) {
    testsupport::TempDir pictures;
    settledScreen(a, (pictures.path() / "screen.png").string());
    a.command("ui screen " + (std::filesystem::path(shots) / (seen.shot + ".png")).string(), "screen");
  }
  if (!seen.scroller.empty()) {
    EXPECT_TRUE(scrolledTo(a, seen.scroller, seen.window, seen.button)) << "the button is out of reach";
  }
  EXPECT_TRUE(metAtItsMiddle(a, seen.window, seen.button)) << "the button " << seen.button << " is not where it shows";
}

INSTANTIATE_TEST_SUITE_P(Handheld, TheFieldBeingTypedStaysAboveThePanel,
                         ::testing::Values(TypedCase::SecurityTimeout, TypedCase::AddFilesName,
                                           TypedCase::AppointmentDates),
                         [](const ::testing::TestParamInfo<TypedCase> &info) {
                           return info.param == TypedCase::SecurityTimeout ? std::string("SecurityTimeOut")
                                  : info.param == TypedCase::AddFilesName  ? std::string("AddFilesName")
                                                                           : std::string("AppointmentDates");
                         });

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

// A calendar file the store cannot read: Share Calendar still opens the pane, and the failed
// log-on is told in a box rather than the command staying grey; the file is left as it was.
TEST_F(CalendarBetweenDevices, ACalendarFileThatCannotBeReadIsToldAndKept) {
  DeviceHost &b = bruno();
  const std::string damaged = "BEGIN:VCALENDAR\r\nthis is no calendar\r\n";
  DeviceHost &a = alma(damaged);
  ASSERT_FALSE(userOn(a, "Bruno").empty()) << a.transcript();
  ASSERT_FALSE(huidOf(b, "Alma").empty()) << b.transcript();
  const size_t held = a.lineCount();
  ASSERT_FALSE(shareWith(a, false).empty()) << a.transcript() << a.errors();
  const std::string box = boxAnswered(a);
  EXPECT_EQ("Calendar Sharing|An error occured while attempting to login to the local Calendar.", box)
      << a.transcript() << a.errors();
  holdEnded(a, held);
  EXPECT_EQ(damaged, fileText(m_files.path() / "calendar.ics"));
}

// The handheld beside the desktop client, both with security installed: A's own calendar is the
// store the set-up registered, over the file in A's home; C is the desktop client with its
// calendar file. Each shares its calendar with all authenticated users (the calendar service
// answers no one else), so A and C authenticate with each other first, as their users do.
class HandheldCalendarWithTheDesktop : public CalendarBetweenDevices {
protected:
  // C, whose calendar holds two appointments today at A: 14:00-15:00 and 16:00-17:30 C's time,
  // 09:00-10:00 and 11:00-12:30 A's (both within the working hours A's grid opens on).
  DeviceHost &carla() {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(1);
    options.withProvider = true;
    options.provider = DEVICE_HOST_PROVIDER;
    options.answers = "CfrmNewCertificateDlg.user=Carla";
    options.environment = {std::string("TZ=") + kZoneB,
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Carla;PIM/CalendarFile={home}/calendar.ics"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &c = *m_hosts.back();
    writeTwoAppointments(c.home() / "calendar.ics", 14);
    EXPECT_TRUE(c.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << c.transcript() << c.errors();
    return c;
  }

  // The rows of a list of C's window, sorted.
  static Lines rowsOf(DeviceHost &c, const std::string &window, int id) {
    const size_t from = c.lineCount();
    c.command("ui rows " + window + " " + std::to_string(id), "rows done");
    Lines out;
    const Lines all = c.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("row ", 0) == 0) out.push_back(all[i].substr(4));
    std::sort(out.begin(), out.end());
    return out;
  }
  // C's Calendar window opened on A, once it lists A's calendar (A's answer is in); empty when
  // it did not.
  static std::string calendarWindowWithA(DeviceHost &c, const std::string &almaOnC) {
    EXPECT_EQ("action done 0", c.command("action 13 " + almaOnC + " 0 -2 -", "action done"));
    const std::string window = testsupport::windowHandle(c, "Calendar");
    Lines rows;
    const bool listed = !window.empty() && c.until([&] {
      rows = rowsOf(c, window, 2220);
      return rows.size() == 1 && rows.front().rfind("Alma | ", 0) == 0;
    });
    EXPECT_TRUE(listed) << ::testing::PrintToString(rows) << c.transcript();
    return listed ? window : std::string();
  }
  // The first Share Calendar... on C, not yet authenticated, asks to authenticate, and a tap on Yes
  // starts it. C accepts on its request pager; A's prompt and C's window show the same key words,
  // A's first, and both users approve; both tell the success. True when A's record of C then
  // reads authenticated.
  static bool authenticatedFromTheHandheld(DeviceHost &a, DeviceHost &c, const std::string &carlaOnA) {
    const size_t held = shareByHold(a, false);
    const std::string question = boxAnswered(a, 6); // Yes
    holdEnded(a, held);
    EXPECT_EQ(0u, question.rfind("Authentication Required|", 0)) << question << a.transcript();
    EXPECT_NE(std::string::npos, question.find("authenticate with ^b^BCarla^B^b.")) << question;
    const std::string request = testsupport::lineMatching(c, R"(gui CfrmPagerSecurity\(\d+\)::startCountdown \d+)");
    if (request.empty()) return false;
    const std::string key = request.substr(request.find('(') + 1, request.find(')') - request.find('(') - 1);
    EXPECT_EQ("secpager done 1", c.command("secpager " + key + " 2145", "secpager done")); // Accept

    const std::vector<std::string> prompt = testsupport::waitForPrompt(a, 8); // the key words
    const std::string onC = testsupport::windowHandle(c, "Alma Certificate");
    if (prompt.size() != 8u || onC.empty()) return false;
    const std::string textOnC = c.command("ui dialogtext " + onC, "dialogtext ");
    const size_t words = textOnC.find("Keywords: ");
    EXPECT_EQ(prompt[5] + " " + prompt[6], words == std::string::npos ? textOnC : textOnC.substr(words + 10))
        << "A's prompt: " << prompt[7];
    EXPECT_EQ(3u, DeviceHost::split(prompt[5], ' ').size()) << prompt[5];
    EXPECT_EQ("tap done", testsupport::tapOn(a, prompt[1], 1));
    EXPECT_EQ("click done", c.command("ui click " + onC + " 1", "click "));

    const std::vector<std::string> success = testsupport::waitForPrompt(a, 11);
    const std::string doneOnC = testsupport::windowHandle(c, "Authentication Successful");
    if (success.empty() || doneOnC.empty()) return false;
    EXPECT_EQ("tap done", testsupport::tapOn(a, success[1], 1));
    EXPECT_EQ("click done", c.command("ui click " + doneOnC + " 1", "click "));
    return a.command("userinfo " + carlaOnA, "userinfo").find("Security Status = AUTHENTICATED") != std::string::npos;
  }

  // The handheld's whole screen saved for the note.
  static void screenshot(DeviceHost &a, const std::string &name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_EQ("screen saved",
              a.command("ui screen " + (std::filesystem::path(SCREENSHOT_DIR) / (name + ".png")).string(), "screen"));
  }
};

// A's user authenticates with C through the first Share Calendar..., then shares calendars with C
// by the hold menu again: C's busy times show in A's day view at A's local times, five hours
// before C's. A's meeting from the appointment page reaches C, C accepts it in its pager, and it
// stands in both calendar files at the times A chose; C's Calendar then lists A's calendar with
// the meeting among A's busy times, at C's local times.
TEST_F(HandheldCalendarWithTheDesktop, BusyTimesAndAMeetingFromTheHandheldAcceptedOnTheDesktop) {
  DeviceHost &c = carla();
  DeviceHost &a = alma(std::nullopt, true);
  const std::string carlaOnA = userOn(a, "Carla");
  const std::string almaOnC = testsupport::idOf(c, "Alma");
  ASSERT_FALSE(carlaOnA.empty() || almaOnC.empty()) << a.transcript() << c.transcript();
  ASSERT_TRUE(authenticatedFromTheHandheld(a, c, carlaOnA)) << a.transcript() << a.errors() << c.transcript();
  const size_t from = a.lineCount();
  shareByHold(a);
  ASSERT_TRUE(a.waitForLine("calendar status Calendars received: 2/2"))
      << ::testing::PrintToString(statuses(a, from)) << a.errors() << c.transcript();
  tapMode(a, 2);
  EXPECT_EQ((Lines{carlaOnA + " 2 " + m_day.dashed + "T09:00-10:00", carlaOnA + " 2 " + m_day.dashed + "T11:00-12:30"}),
            kind(calendar(a), "block"))
      << a.transcript();
  screenshot(a, "handheld-calendar-day-view");

  // the meeting from A's appointment page
  const Lines times = meetingFromThePage(a, "Planning");
  ASSERT_EQ(2u, times.size());
  const std::string meeting = "Planning " + utcOfLocalA(times[0]) + "/" + utcOfLocalA(times[1]);

  // C's pager, accepted
  const std::string request = pagerOf(c, 10);
  ASSERT_FALSE(request.empty()) << c.transcript();
  const std::string key = DeviceHost::split(request, ' ').at(2);
  EXPECT_EQ("pagerclick posted", c.command("ui pagerclick 10 " + key + " 0", "pagerclick"));
  EXPECT_TRUE(c.until([&] { return eventCalled(c.home() / "calendar.ics", "Planning") == meeting; }))
      << ::testing::PrintToString(eventsIn(c.home() / "calendar.ics"));
  const std::filesystem::path almasFile = calendarFileBelow(a.home());
  EXPECT_TRUE(a.until([&] { return eventCalled(calendarFileBelow(a.home()), "Planning") == meeting; }))
      << almasFile << " " << ::testing::PrintToString(eventsIn(calendarFileBelow(a.home())));

  // C's Calendar with A: A's calendar listed, the meeting among A's busy times five hours later
  const std::string window = calendarWindowWithA(c, almaOnC);
  ASSERT_FALSE(window.empty());
  const std::string block = almaOnC + " 2 " + localAtC(utcOfLocalA(times[0])) + " " + localAtC(utcOfLocalA(times[1]));
  Lines blocks;
  EXPECT_TRUE(c.until([&] {
    blocks = rowsOf(c, window, 3200);
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
  })) << block << " in " << ::testing::PrintToString(blocks) << c.transcript();
}

// Once A and C are authenticated, C's meeting from its Calendar with A reaches A's meeting request
// pager with C's name; a tap on its Accept button stores the meeting in A's calendar file at C's
// times.
TEST_F(HandheldCalendarWithTheDesktop, AMeetingFromTheDesktopAcceptedWithATapOnTheHandheldsPager) {
  DeviceHost &c = carla();
  DeviceHost &a = alma(std::nullopt, true);
  const std::string carlaOnA = userOn(a, "Carla");
  const std::string almaOnC = testsupport::idOf(c, "Alma");
  ASSERT_FALSE(carlaOnA.empty() || almaOnC.empty()) << a.transcript() << c.transcript();
  ASSERT_TRUE(authenticatedFromTheHandheld(a, c, carlaOnA)) << a.transcript() << a.errors() << c.transcript();
  const std::string window = calendarWindowWithA(c, almaOnC);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ("tab done 2", c.command("ui tab " + window + " 2223 2", "tab "));
  EXPECT_EQ("type done", c.command("ui type " + window + " 2159 Budget", "type done"));
  const size_t fromC = c.lineCount();
  EXPECT_EQ("click done", c.command("ui click " + window + " 2239", "click "));
  EXPECT_FALSE(
      testsupport::lineMatching(c, "box .* \\| The new appointment has been sent to all recipients.*", fromC).empty())
      << c.transcript();

  const std::string pager = pagerOf(a, 19);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, pager.find("Carla")) << pager;
  EXPECT_NE(std::string::npos, pager.find("Budget")) << pager;
  // the pager on the screen before the picture is taken
  EXPECT_TRUE(a.until([&] {
    const Lines now = pagersOf(a, 19);
    return !now.empty() && DeviceHost::split(now.back(), ' ').at(4) == "1";
  })) << a.transcript();
  screenshot(a, "handheld-meeting-request-pager");
  const std::string accept = a.command("ui control " + DeviceHost::split(pager, ' ').at(3) + " 1050", "control").substr(8);
  ASSERT_NE("none", accept) << pager;
  EXPECT_EQ("tap done", a.command("ui tap " + accept + " 5 5", "tap"));

  std::string sent;
  EXPECT_TRUE(c.until([&] { return !(sent = eventCalled(c.home() / "calendar.ics", "Budget")).empty(); }))
      << ::testing::PrintToString(eventsIn(c.home() / "calendar.ics"));
  EXPECT_TRUE(a.until([&] { return !sent.empty() && eventCalled(calendarFileBelow(a.home()), "Budget") == sent; }))
      << sent << " at A: " << ::testing::PrintToString(eventsIn(calendarFileBelow(a.home()))) << a.transcript();
  EXPECT_TRUE(a.until([&] { return pagersOf(a, 19).empty(); })) << "the pager closed";
}

} // namespace
