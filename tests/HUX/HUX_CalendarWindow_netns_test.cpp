// The shared calendar between two devices in network namespaces: A is the desktop client (the
// engine host, with the real calendar windows and its own calendar file), B a device with the
// membership and calendar services whose calendar file holds two appointments today, and whose
// clock runs three hours ahead of A's.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class CalendarWindow : public testsupport::ServiceDevices {
protected:
  CalendarWindow() : ServiceDevices(2) {}

  void SetUp() override {
    if (const char *zone = std::getenv("TZ"))
      m_savedZone = zone;
    // B's zone: three hours east of UTC all year.
    setenv("TZ", "EAST-3", 1);
    ServiceDevices::SetUp();
  }
  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
    if (m_savedZone)
      setenv("TZ", m_savedZone->c_str(), 1);
    else
      unsetenv("TZ");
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

  // The lines a "ui rows" command printed.
  static std::vector<std::string> rows(DeviceHost &host, const std::string &window, int id) {
    size_t from = host.lineCount();
    host.command("ui rows " + window + " " + std::to_string(id), "rows done");
    std::vector<std::string> out;
    std::vector<std::string> lines = host.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind("row ", 0) == 0)
        out.push_back(lines[i]);
    return out;
  }

  std::optional<std::string> m_savedZone;
};

// A opens the calendar with B and sees B's two appointments at A's local (UTC) times; A sends
// a meeting that reaches B; B declines it and A is told; B stops sharing and leaves A's list.
TEST_F(CalendarWindow, BusyTimesMeetingsAndRefusalsBetweenTwoDevices) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  char day[16], shown[16];
  std::strftime(day, sizeof day, "%Y%m%d", &today);
  std::strftime(shown, sizeof shown, "%Y-%m-%d", &today);

  m_preferences = {"PIM/CalendarFile={home}/calendar.ics"};
  DeviceHost &bert = device(1, "Bert", {"pds create"});
  // B's local times, three hours ahead: 09:00-10:00 and 13:00-14:30 UTC.
  std::ofstream(bert.home() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
      << "BEGIN:VEVENT\r\nUID:b1\r\nSUMMARY:Review\r\nDTSTART:" << day << "T120000\r\nDTEND:" << day
      << "T130000\r\nEND:VEVENT\r\n"
      << "BEGIN:VEVENT\r\nUID:b2\r\nSUMMARY:Lunch\r\nDTSTART:" << day << "T160000\r\nDTEND:" << day
      << "T173000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  m_preferences.clear();
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  const std::string annaOnBert = huidOf(bert, "Anna");
  ASSERT_FALSE(bertOnAnna.empty() || annaOnBert.empty()) << anna.transcript() << bert.transcript();

  EXPECT_EQ("action done 0", anna.command("action 13 " + bertOnAnna + " 0 -2 -", "action done"));
  const std::string window = testsupport::engineWindow(anna, "Calendar");
  ASSERT_FALSE(window.empty()) << anna.transcript();
  const std::vector<std::string> expected = {
      "row " + bertOnAnna + " 2 " + shown + "T09:00 " + shown + "T10:00",
      "row " + bertOnAnna + " 2 " + shown + "T13:00 " + shown + "T14:30"};
  std::vector<std::string> blocks;
  EXPECT_TRUE(anna.until([&] {
    blocks = rows(anna, window, 3200);
    std::sort(blocks.begin(), blocks.end());
    return blocks == expected;
  })) << ::testing::PrintToString(blocks) << anna.transcript() << bert.transcript();
  const std::vector<std::string> listed = rows(anna, window, 2220);
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(0u, listed.front().rfind("row Bert | ", 0)) << listed.front();

  // A meeting from the editor's tab reaches B.
  EXPECT_EQ("tab done 2", anna.command("ui tab " + window + " 2223 2", "tab "));
  EXPECT_EQ("type done", anna.command("ui type " + window + " 2159 Planning", "type done"));
  size_t fromAnna = anna.lineCount();
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2239", "click "));
  EXPECT_FALSE(testsupport::lineMatching(anna, "box .* \\| The new appointment has been sent to all recipients.*",
                                         fromAnna)
                   .empty())
      << anna.transcript();
  const std::string meeting = lineStarting(bert, "pds event meeting " + annaOnBert + " ");
  ASSERT_FALSE(meeting.empty()) << bert.transcript();
  EXPECT_NE(std::string::npos, meeting.find(" Planning||")) << meeting;
  std::vector<std::string> words = DeviceHost::split(meeting, ' ');
  ASSERT_GE(words.size(), 5u);

  // B declines: A's status notice names B and the meeting.
  fromAnna = anna.lineCount();
  bert.command("pds replyMeetingRequest " + words[4] + " 1", "pds replyMeetingRequest");
  EXPECT_FALSE(testsupport::lineMatching(anna,
                                         "gui CfrmPagerError\\(\\d+\\)::setMessageText Bert has declined the following "
                                         "meeting request: .*Planning.*",
                                         fromAnna)
                   .empty())
      << anna.transcript();

  // B stops sharing: A's next query is refused, A is told once and B leaves the list.
  bert.command("pds disableCalendarSharing", "pds disableCalendarSharing");
  EXPECT_EQ("tab done 0", anna.command("ui tab " + window + " 2223 0", "tab "));
  fromAnna = anna.lineCount();
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2285", "click "));
  EXPECT_FALSE(testsupport::lineMatching(anna, "box Calendar \\| Bert has disabled calendar sharing\\. \\| .*",
                                         fromAnna)
                   .empty())
      << anna.transcript();
  EXPECT_TRUE(anna.until([&] { return rows(anna, window, 2220).empty(); })) << anna.transcript();
}

// A free slot chosen, then the "Calendar" tab: the grid switches to its week with the slot's
// selection gone, laid out before it paints, and the client goes on (it used to fall over
// reading the week's columns before they were made).
TEST_F(CalendarWindow, AChosenFreeSlotThenTheCalendarTabShowsTheWeek) {
  DeviceHost &bert = device(1, "Bert", {"pds create"});
  (void)bert;
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();
  EXPECT_EQ("action done 0", anna.command("action 13 " + bertOnAnna + " 0 -2 -", "action done"));
  const std::string window = testsupport::engineWindow(anna, "Calendar");
  ASSERT_FALSE(window.empty()) << anna.transcript();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ("tab done 0", anna.command("ui tab " + window + " 2223 0", "tab "));
    EXPECT_EQ("select done", anna.command("ui select " + window + " 3200 " + std::to_string(round), "select done"));
    EXPECT_EQ("tab done 1", anna.command("ui tab " + window + " 2223 1", "tab ")) << anna.transcript() << anna.errors();
    EXPECT_EQ("rows done", anna.command("ui rows " + window + " 3200", "rows done")) << anna.errors();
  }
}

} // namespace
