// The engine host's window lines on the client as scripts/run.sh starts it: a window found by its
// caption with its controls, a control's text and rows, a click on a button, and the window gone.
#include "EngineHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

const char kFreePorts[] = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";

// The lines a command printed, up to and without its last line.
std::vector<std::string> answerOf(DeviceHost &host, const std::string &command, const std::string &last) {
  size_t from = host.lineCount();
  host.command(command, last);
  std::vector<std::string> found;
  std::vector<std::string> lines = host.lines();
  for (size_t i = from; i < lines.size() && lines[i] != last; ++i)
    if (lines[i].rfind("window ", 0) == 0 || lines[i].rfind("control ", 0) == 0 || lines[i].rfind("row ", 0) == 0)
      found.push_back(lines[i]);
  return found;
}

bool has(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &candidate : lines)
    if (candidate == line)
      return true;
  return false;
}

TEST(EngineHostWindows, AWindowByItsCaptionItsControlsTextRowsAndAClickThatClosesIt) {
  testsupport::EngineHostOptions engine;
  engine.ini = kFreePorts;
  engine.provider = ENGINE_HOST_PROVIDER;
  engine.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna"};
  DeviceHost::Options options = testsupport::engineHostOptions(engine);
  options.program = DESKTOP_PROGRAM;
  DeviceHost host(options);
  ASSERT_TRUE(host.waitForLine("started")) << host.errors();

  EXPECT_EQ("window none", host.command("ui window Add Users...", "window "));
  EXPECT_EQ("pick asked", host.command("ui pick 10 0 0 1", "pick asked"));
  std::vector<std::string> shown;
  ASSERT_TRUE(host.until([&] {
    shown = answerOf(host, "ui window Add Users...", "window done");
    return !shown.empty() && shown[0] != "window none";
  })) << host.transcript();
  // "window <hwnd> <left> <top> <width> <height>"
  std::istringstream head(shown[0].substr(7));
  std::string hwnd;
  int left = 0, top = 0, width = 0, height = 0;
  head >> hwnd >> left >> top >> width >> height;
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_TRUE(has(shown, "control 2090 Static 1 1 Please select users to add:")) << host.transcript();
  EXPECT_TRUE(has(shown, "control 2 Button 1 1 Cancel")) << host.transcript();

  EXPECT_EQ("text Please select users to add:", host.command("ui text " + hwnd + " 2090", "text "));
  EXPECT_EQ("text Add Users...", host.command("ui text " + hwnd + " 0", "text "));
  EXPECT_EQ("text none", host.command("ui text " + hwnd + " 4321", "text "));
  // Nobody else is on the network: the list has no rows.
  EXPECT_TRUE(answerOf(host, "ui rows " + hwnd + " 2014", "rows done").empty()) << host.transcript();

  EXPECT_EQ("click done", host.command("ui click " + hwnd + " 2", "click "));
  EXPECT_TRUE(host.waitForLine("pick done 0")) << host.transcript();
  EXPECT_EQ("window none", host.command("ui window Add Users...", "window "));
  EXPECT_EQ("click none", host.command("ui click " + hwnd + " 2", "click "));
  EXPECT_EQ("answer queued", host.command("ui answer box 7", "answer "));
  EXPECT_EQ("error unknown answer printer", host.command("ui answer printer 1", "error "));
}

} // namespace
