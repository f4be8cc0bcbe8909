// The main window's picker and properties window between devices: A is the client as
// scripts/run.sh starts it, B a device host with the membership service, each in a network
// namespace of its own. What B does shows in A's open dialogs.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class DialogPeers : public testsupport::ServiceDevices {
protected:
  DialogPeers() : ServiceDevices(2) {}

  DeviceHost &client() {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
  // A's open dialog: its caption line, then a line per row or properties line.
  static std::vector<std::string> dialog(DeviceHost &a) {
    size_t from = a.lineCount();
    a.command("ui dialog", "dialog done");
    std::vector<std::string> shown;
    std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i] != "dialog done" && (lines[i].rfind("dialog ", 0) == 0 || lines[i].rfind("row ", 0) == 0 ||
                                        lines[i].rfind("line ", 0) == 0))
        shown.push_back(lines[i]);
    return shown;
  }
  // The row or line that starts with text, "" while there is none.
  static std::string entry(DeviceHost &a, const std::string &text) {
    for (const std::string &line : dialog(a))
      if (line.rfind(text, 0) == 0)
        return line;
    return "";
  }
  static bool opened(DeviceHost &a, const std::string &caption) {
    return a.until([&] { return entry(a, "dialog " + caption) != ""; });
  }
  static void close(DeviceHost &a, const std::string &done) {
    EXPECT_EQ("close asked", a.command("ui close", "close"));
    EXPECT_TRUE(a.waitForLine(done)) << a.transcript();
  }
};

TEST_F(DialogPeers, ThePickerAndThePropertiesFollowAPeer) {
  DeviceHost &a = client();
  EXPECT_EQ("pick asked", a.command("ui pick 1025 0 0 1", "pick asked"));
  ASSERT_TRUE(opened(a, "Add Users...")) << a.transcript();
  DeviceHost &b = device(1, "Björk", {});
  ASSERT_TRUE(a.until([&] { return entry(a, "row Björk | ") != ""; })) << a.transcript();
  const std::string offered = entry(a, "row Björk | ");
  const std::string user = offered.substr(offered.rfind(' ') + 1);
  EXPECT_EQ(0u, b.command("mms setUserFriendlyName Bee", "mms setUserFriendlyName").find("mms setUserFriendlyName 0x0"));
  EXPECT_TRUE(a.until([&] { return entry(a, "row Bee | ") != "" && entry(a, "row Björk | ") == ""; }))
      << a.transcript();
  close(a, "pick done 0");

  EXPECT_EQ("properties asked", a.command("ui properties " + user, "properties asked"));
  ASSERT_TRUE(opened(a, "Properties")) << a.transcript();
  EXPECT_NE("", entry(a, "line Custom Name: Bee"));
  EXPECT_EQ(0u, b.command("mms setUserEmailAddr bee@example.net", "mms setUserEmailAddr")
                    .find("mms setUserEmailAddr 0x0"));
  EXPECT_TRUE(a.until([&] { return entry(a, "line E-mail Address: bee@example.net") != ""; })) << a.transcript();
  close(a, "properties done");

  EXPECT_EQ("pick asked", a.command("ui pick 1025 0 0 1", "pick asked"));
  ASSERT_TRUE(opened(a, "Add Users..."));
  EXPECT_NE("", entry(a, "row Bee | "));
  b.stop();
  EXPECT_TRUE(a.until([&] { return entry(a, "row Bee | ") == ""; })) << a.transcript();
  close(a, "pick done 0");
}

} // namespace
