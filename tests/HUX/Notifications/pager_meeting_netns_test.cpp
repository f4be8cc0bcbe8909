// A peer's meeting request between two devices in network namespaces: A is the desktop client
// (the engine host, with its calendar window open), B a device with the membership and calendar
// services that sends the request. A's pager answers A's calendar service: an accepted meeting
// stays in A's calendar and shows in A's open calendar window; a declined one goes and B is told.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class MeetingRequest : public testsupport::ServiceDevices {
protected:
  MeetingRequest() : ServiceDevices(2) {}

  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
  }

  DeviceHost &client(int index, const std::string &name) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.provider = DEVICE_HOST_PROVIDER;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name +
                                         ";PIM/CalendarFile={home}/calendar.ics"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    return host;
  }

  // The lines of a command's answer that start with `prefix`, up to the line `end`.
  static std::vector<std::string> answer(DeviceHost &host, const std::string &command, const std::string &end,
                                         const std::string &prefix) {
    size_t from = host.lineCount();
    host.command(command, end);
    std::vector<std::string> out;
    std::vector<std::string> lines = host.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0)
        out.push_back(lines[i]);
    return out;
  }

  // The key of the meeting request pager A shows ("pager 10 <key> ..."), waited for.
  static std::string meetingPager(DeviceHost &host, std::vector<std::string> &shown) {
    std::string key;
    host.until([&] {
      shown = answer(host, "ui pagers", "pagers shown", "pager ");
      for (const std::string &line : shown)
        if (line.rfind("pager 10 ", 0) == 0) {
          key = DeviceHost::split(line, ' ')[2];
          return true;
        }
      return false;
    });
    return key;
  }

  static std::string calendarFile(DeviceHost &host) {
    std::ifstream in(host.home() / "calendar.ics", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static bool has(const std::vector<std::string> &lines, const std::string &part) {
    for (const std::string &line : lines)
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(MeetingRequest, AcceptKeepsAndShowsTheMeetingDeclineAnswersOne) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &today);

  m_preferences = {"PIM/CalendarFile={home}/calendar.ics"};
  DeviceHost &bert = device(1, "Bert", {"pds create"});
  std::ofstream(bert.home() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
  m_preferences.clear();
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  const std::string annaOnBert = huidOf(bert, "Anna");
  ASSERT_FALSE(bertOnAnna.empty() || annaOnBert.empty()) << anna.transcript() << bert.transcript();

  // A's calendar window, open with B.
  EXPECT_EQ("action done 0", anna.command("action 13 " + bertOnAnna + " 0 -2 -", "action done"));
  const std::string window = testsupport::engineWindow(anna, "Calendar");
  ASSERT_FALSE(window.empty()) << anna.transcript();

  bert.command("pds startNewCalendarSession " + annaOnBert, "pds startNewCalendarSession");
  const std::string start = std::string(day) + "T15:00:00", end = std::string(day) + "T16:00:00";
  bert.command("pds sendMeetingRequest " + start + " " + end + " 0 2 Planning|Room 4|Bring notes",
               "pds sendMeetingRequest");
  std::vector<std::string> shown;
  const std::string key = meetingPager(anna, shown);
  ASSERT_FALSE(key.empty()) << anna.transcript() << bert.transcript();
  EXPECT_TRUE(has(shown, "pager caption Meeting Request")) << ::testing::PrintToString(shown);
  EXPECT_TRUE(has(shown, "pager message Bert has sent you the following meeting request.  Do you accept? "))
      << ::testing::PrintToString(shown);
  EXPECT_TRUE(has(shown, "Planning")) << ::testing::PrintToString(shown);
  EXPECT_TRUE(has(shown, " countdown=0 ")) << "no countdown";
  EXPECT_TRUE(has(shown, "pager button 0 1 Accept"));
  EXPECT_TRUE(has(shown, "pager button 1 1 Decline"));

  // Accept: A's calendar service keeps the meeting (it tells the organiser nothing of an
  // acceptance), and the meeting stands in A's open calendar.
  EXPECT_EQ("pagerclick posted", anna.command("ui pagerclick 10 " + key + " 0", "pagerclick"));
  std::vector<std::string> blocks;
  const std::string meeting = " " + std::string(day) + "T15:00 " + day + "T16:00";
  EXPECT_TRUE(anna.until([&] {
    blocks = answer(anna, "ui rows " + window + " 3200", "rows done", "row ");
    return has(blocks, meeting);
  })) << ::testing::PrintToString(blocks);
  EXPECT_TRUE(answer(anna, "ui pagers", "pagers shown", "pager 10 ").empty()) << "the pager closed";
  EXPECT_TRUE(anna.until([&] { return calendarFile(anna).find("Planning") != std::string::npos; }))
      << calendarFile(anna);

  // Decline answers 1.
  bert.command("pds sendMeetingRequest " + start + " " + end + " 0 2 Review||", "pds sendMeetingRequest");
  const std::string second = meetingPager(anna, shown);
  ASSERT_FALSE(second.empty()) << anna.transcript();
  size_t fromBert = bert.lineCount();
  EXPECT_EQ("pagerclick posted", anna.command("ui pagerclick 10 " + second + " 1", "pagerclick"));
  const std::string declined = lineStarting(bert, "pds event answer " + annaOnBert + " ", fromBert);
  ASSERT_FALSE(declined.empty()) << bert.transcript();
  EXPECT_EQ("1", DeviceHost::split(declined, ' ')[4]) << declined;
  EXPECT_NE(std::string::npos, declined.find("Review")) << declined;
  EXPECT_TRUE(anna.until([&] { return calendarFile(anna).find("Review") == std::string::npos; }))
      << calendarFile(anna);
  EXPECT_NE(std::string::npos, calendarFile(anna).find("Planning")) << "the accepted meeting stays";
}

} // namespace
