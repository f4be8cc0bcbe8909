// The handheld client against peers: device A is marvane_ce_host (the real frame, handheld
// services and middleware over the stand-ins of its later windows) in one network namespace,
// device B the device host with the real services in another, device C the desktop client
// (the engine host). What B does reaches A's user list as the frame hands it on; C lists A as a
// handheld.
#include "CeHost.h"
#ifdef ENGINE_HOST_PROGRAM
#include "EngineHost.h"
#endif
#include "ServiceDevices.h"
#include "TempDir.h"
#include "ui_host.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class HandheldWithPeers : public testsupport::ServiceDevices {
protected:
  HandheldWithPeers() : ServiceDevices(2) {}

  DeviceHost &handheld() {
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::ceHostOptions({m_bridge.device(0), {}})));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // Whether the user list was handed the user called `name` with that status.
  static bool userArrives(DeviceHost &a, const std::string &name, int status, size_t from = 0) {
    return a.waitFor(
        [&](const std::string &line) {
          const std::string tail = " name=" + name;
          return line.rfind("user ", 0) == 0 && line.find(" status=" + std::to_string(status) + " ") != std::string::npos &&
                 line.size() > tail.size() && line.compare(line.size() - tail.size(), std::string::npos, tail) == 0;
        },
        DeviceHost::WAIT_LIMIT, from);
  }
};

TEST_F(HandheldWithPeers, APeersNameArrivesIntactAndItsDepartureAsOffline) {
  DeviceHost &a = handheld();
  const std::string name = "Bérénice Øster ☃";
  DeviceHost &b = device(1, name, {});
  ASSERT_TRUE(userArrives(a, name, 3)) << a.transcript() << a.errors();
  const size_t from = a.lineCount();
  b.stop();
  EXPECT_TRUE(userArrives(a, name, 2, from)) << a.transcript();
}

// Whether "control <id>" of the window's lines says it is visible.
bool controlVisible(const std::vector<std::string> &window, int id) {
  for (const std::string &line : window) {
    std::istringstream in(line);
    std::string kind, className;
    int control = 0, enabled = 0, visible = 0;
    if (in >> kind >> control >> className >> enabled >> visible && kind == "control" && control == id)
      return visible == 1;
  }
  ADD_FAILURE() << "no control " << id;
  return false;
}

// The frame's lower pane through the host's lines: a feature view replaces the activity strip
// and keeps the input panel; any other index brings the strip back and forces the panel down.
TEST_F(HandheldWithPeers, TheFramesViewsAndInputPanelThroughTheHostsLines) {
  DeviceHost &a = handheld();
  const int activityStrip = 1002, sharedFolders = 1005, calendar = 1008;
  std::vector<std::string> frame = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  EXPECT_EQ(frame.front().substr(frame.front().size() - 13), " 0 26 240 267") << frame.front();
  EXPECT_TRUE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, sharedFolders));

  EXPECT_EQ(a.command("ui sip up", "sip"), "sip up");
  EXPECT_EQ(a.command("ui view 1", "view"), "view done");
  frame = testsupport::windowLines(a, "Marvane");
  EXPECT_TRUE(controlVisible(frame, sharedFolders));
  EXPECT_FALSE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, calendar));
  EXPECT_EQ(a.command("ui sip", "sip"), "sip up");

  EXPECT_EQ(a.command("ui view 7", "view"), "view done");
  frame = testsupport::windowLines(a, "Marvane");
  EXPECT_TRUE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, sharedFolders));
  EXPECT_EQ(a.command("ui sip", "sip"), "sip down");

  // Lines the host does not have say so and change nothing.
  EXPECT_EQ(a.command("ui answer file /tmp/x", "error"), "error unknown answer file");
  EXPECT_EQ(a.command("ui bogus", "error"), "error unknown command ui bogus");
  EXPECT_EQ(a.command("ui click 12345 1", "click"), "click none");
}

// The handheld's screen as the host's "ui screen" gives it, once `shows` holds for it and two
// pictures in a row agree (the windows have painted); the last picture when that never came.
uihost::Image screenWhen(DeviceHost &a, const std::string &file,
                         const std::function<bool(const uihost::Image &)> &shows = [](const uihost::Image &) { return true; }) {
  uihost::Image last, now;
  a.until([&] {
    if (a.command("ui screen " + file, "screen") != "screen saved" || !uihost::loadPng(file, now)) return false;
    const bool settled = now == last && shows(now);
    last = now;
    return settled;
  });
  return now;
}

bool sameIn(const uihost::Image &a, const uihost::Image &b, const RECT &area) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// The stylus through the host's lines, at points of the frame's client area (the command bar,
// the task bar and the input panel lie outside it, at negative or large points): a hold on the
// command bar's first button opens its menu, which stays open after the lift until a tap beside
// it; a tap on the frame's icon in the task bar opens the icon's menu; on the input panel a tap
// on Shift chooses the capitals and a tap on a letter types it and takes them away.
TEST_F(HandheldWithPeers, TheStylusHoldsAndTapsTheBarsAndThePanelThroughTheHostsLines) {
  DeviceHost &a = handheld();
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const int frameTop = 26;
  auto at = [&](int x, int screenY) { return frame + " " + std::to_string(x) + " " + std::to_string(screenY - frameTop); };
  testsupport::TempDir pictures;
  const std::string file = (pictures.path() / "screen.png").string();
  const uihost::Image start = screenWhen(a, file);
  ASSERT_EQ(240, start.width);

  const RECT aboveTheBar{0, 150, 120, 320 - 26};
  const size_t held = a.lineCount();
  a.send("ui hold " + at(12, 320 - 13));
  EXPECT_FALSE(sameIn(start, screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, aboveTheBar); }),
                      aboveTheBar))
      << "the hold opened no menu above the command bar";
  EXPECT_EQ(a.command("ui tap " + at(200, 100), "tap"), "tap done");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "hold done"; }, DeviceHost::WAIT_LIMIT, held));
  EXPECT_TRUE(sameIn(start, screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(start, now, aboveTheBar); }),
                     aboveTheBar))
      << "the tap beside the menu left it open";

  const RECT besideThePanelButton{120, 26, 240, 320 - 26};
  EXPECT_EQ(a.command("ui tap " + at(240 - 12, 13), "tap"), "tap done");
  EXPECT_FALSE(sameIn(start,
                      screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, besideThePanelButton); }),
                      besideThePanelButton))
      << "the tap on the icon opened no menu";
  EXPECT_EQ(a.command("ui tap " + at(20, 100), "tap"), "tap done");
  screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(start, now, besideThePanelButton); });

  const RECT panel{0, 320 - 26 - 80, 240, 320 - 26};
  const int bottomKeyRow = 320 - 26 - 10, shiftKey = 12, zKey = 40;
  EXPECT_EQ(a.command("ui sip up", "sip"), "sip up");
  const uihost::Image lowerCase = screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, panel); });
  EXPECT_EQ(a.command("ui tap " + at(shiftKey, bottomKeyRow), "tap"), "tap done");
  EXPECT_FALSE(sameIn(lowerCase, screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(lowerCase, now, panel); }),
                      panel))
      << "Shift chose nothing";
  EXPECT_EQ(a.command("ui tap " + at(zKey, bottomKeyRow), "tap"), "tap done");
  EXPECT_TRUE(sameIn(lowerCase, screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(lowerCase, now, panel); }),
                     panel))
      << "the letter left the capitals";
}

#ifdef ENGINE_HOST_PROGRAM
class HandheldBesideTheDesktop : public HandheldWithPeers {};

// The desktop client's main window lists the handheld, online, as a handheld device.
TEST_F(HandheldBesideTheDesktop, TheDesktopListsTheHandheldAsAHandheld) {
  DeviceHost &a = handheld();
  testsupport::EngineHostOptions options;
  options.netns = m_bridge.device(1);
  options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Carla"};
  m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
  DeviceHost &c = *m_hosts.back();
  ASSERT_TRUE(c.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << c.transcript() << c.errors();
  const std::string handheldDevice = "1"; // the membership service's handheld device type
  EXPECT_TRUE(c.waitFor([&](const std::string &line) {
    return line.rfind("gui CfrmMain row id=", 0) == 0 && DeviceHost::field(line, "status") == "3" &&
           DeviceHost::field(line, "device") == handheldDevice;
  })) << c.transcript() << "\n--- A\n" << a.transcript();
}
#endif

} // namespace
