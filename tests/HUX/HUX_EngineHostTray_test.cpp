// A right click on the tray icon: the first submenu of the tray menu opens at the cursor,
// owned by the main window, and WM_NULL follows it once it closed. The host's commands reach
// it while the popup's own loop runs.
#include "EngineHost.h"

#include <gtest/gtest.h>

namespace {

using testsupport::DeviceHost;
using testsupport::EngineHostOptions;

TEST(EngineHostTray, ARightClickOpensTheTrayMenuAtTheCursorOwnedByTheMainWindow) {
  EngineHostOptions engine;
  engine.ini = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
  engine.provider = ENGINE_HOST_PROVIDER;
  DeviceHost host(testsupport::engineHostOptions(engine));
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "gui CfrmMain::OnDiscoveryActive 1"; }))
      << host.transcript();
  ASSERT_EQ("cursor set", host.command("cursor 120 140", "cursor"));
  size_t from = host.lineCount();
  ASSERT_EQ("tray posted", host.command("tray 517", "tray")); // WM_RBUTTONUP
  EXPECT_EQ("popup 1 at 120 140", host.command("popup", "popup")) << host.transcript();
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "main null"; }, DeviceHost::WAIT_LIMIT, from))
      << host.transcript();
  std::vector<std::string> lines = host.lines();
  std::vector<std::string> menus;
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind("main menu ", 0) == 0)
      menus.push_back(lines[i]);
  const std::string expected = "main menu &Open Marvane Workgroup||Send Sticky Note|Chat|Whiteboard|Send Files||&Available|"
                               "A&way|&Do Not Disturb||Options...||E&xit";
  ASSERT_FALSE(menus.empty()) << host.transcript();
  for (const std::string &menu : menus)
    EXPECT_EQ(expected, menu);
  // The popup is closed: the client goes on.
  EXPECT_EQ("status 3", host.command("status 3", "status"));
}

} // namespace
