// marvane-desktop between devices: the program as users run it in one network namespace, two
// device hosts with the membership service in others. The peers reach the user's main window
// and the client's automation object lists them; the screenshot is the README's picture. A peer's
// sticky note comes up as a pager.
#include "DesktopSession.h"
#include "ServiceDevices.h"
#include "SessionBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

class DesktopWithPeers : public testsupport::ServiceDevices {
protected:
  DesktopWithPeers() : ServiceDevices(3) { m_secure = true; }

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    const std::string why = m_session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override { m_session.stop(); }

  DesktopSession m_session;
};

TEST_F(DesktopWithPeers, PeersOnTheNetworkShowInTheUsersMainWindow) {
  testsupport::SessionBus bus(m_session.home().str(), m_bridge.device(0));
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}, m_bridge.device(0)));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0)));
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  DeviceHost &bo = device(1, "Bo", {"ims create"});
  device(2, "Cleo", {});

  std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  std::string members;
  EXPECT_TRUE(tool->until(
      [&] {
        members = tool->command("members", "members ");
        return members.find(" Bo") != std::string::npos && members.find(" Cleo") != std::string::npos;
      },
      std::chrono::seconds(120)))
      << members << "\n" << program.errors();
  // the rows are painted with the next frame
  std::this_thread::sleep_for(std::chrono::seconds(1));
  m_session.screenshot("desktop-8-main-window-with-peers");
  tool->killNow();

  // Bo's sticky note comes up as a pager on the user's screen.
  const VirtualDisplay &display = m_session.display();
  const std::vector<unsigned long> before = display.windowsNamed(".*");
  const std::string anna = huidOf(bo, "Anna Lind");
  ASSERT_FALSE(anna.empty()) << bo.transcript();
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            bo.command("ims sendInstantMsg " + anna + " - - Lunch at noon?", "ims sendInstantMsg"));
  unsigned long pager = 0;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        for (unsigned long window : display.windowsNamed(".*"))
          if (std::find(before.begin(), before.end(), window) == before.end())
            pager = window;
        return pager != 0;
      },
      std::chrono::seconds(60)))
      << program.errors();
  int width = 0, height = 0;
  ASSERT_TRUE(display.size(pager, width, height));
  EXPECT_LE(100, width);
  EXPECT_LE(60, height);
  // the pager slides into place: pictured once it stands still
  int x = -1, y = -1;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        int nowX = 0, nowY = 0;
        const bool still = display.position(pager, nowX, nowY) && nowX == x && nowY == y;
        x = nowX;
        y = nowY;
        return still;
      },
      std::chrono::seconds(30)));
  m_session.screenshot("desktop-12-pager");
}

} // namespace
