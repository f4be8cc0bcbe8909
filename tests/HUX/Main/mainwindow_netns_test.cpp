// The desktop client's main window between devices: A is the client as scripts/run.sh starts
// it (the engine host with the real main window), B and C device hosts with the membership
// service, each in a network namespace of its own. What B and C do shows in A's user tree.
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "UiTest.h"
#include "ui_host.h"

#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class MainWindowPeers : public testsupport::ServiceDevices {
protected:
  MainWindowPeers() : ServiceDevices(3) {}

  DeviceHost &client() {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
  // A's user tree, a line per row: "depth text | image overlay state extraData".
  static std::vector<std::string> tree(DeviceHost &a) {
    size_t from = a.lineCount();
    a.command("ui tree", "tree done");
    std::vector<std::string> rows;
    std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind("tree ", 0) == 0 && lines[i] != "tree done")
        rows.push_back(lines[i].substr(5));
    return rows;
  }
  // The row whose text is name, "" while there is none.
  static std::string row(DeviceHost &a, const std::string &name) {
    for (const std::string &line : tree(a))
      if (line.find(" " + name + " | ") != std::string::npos)
        return line;
    return "";
  }
  // Asks A's tree until the test holds for the row of name.
  static bool rowBecomes(DeviceHost &a, const std::string &name, const std::function<bool(const std::string &)> &test) {
    return a.until([&] { return test(row(a, name)); });
  }
  static unsigned stateOf(const std::string &line) {
    size_t at = line.find(" 0x");
    return at == std::string::npos ? 0 : unsigned(std::stoul(line.substr(at + 3), nullptr, 16));
  }
  static int overlayOf(const std::string &line) {
    // "depth text | image overlay state extra"
    size_t bar = line.find(" | ");
    std::istringstream rest(line.substr(bar + 3));
    int image = 0, overlay = 0;
    rest >> image >> overlay;
    return overlay;
  }
};

TEST_F(MainWindowPeers, PresenceWebPagesRoomsAndDepartureShowInTheUserTree) {
  DeviceHost &a = client();
  DeviceHost &b = device(1, "Björk", {});
  ASSERT_TRUE(rowBecomes(a, "Björk", [](const std::string &line) { return line.rfind("0 ", 0) == 0; }))
      << a.transcript();

  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  EXPECT_TRUE(rowBecomes(a, "Björk", [](const std::string &line) { return overlayOf(line) == 2; })) << row(a, "Björk");

  EXPECT_EQ(0u, b.command("mms rscUpdateWeb Home=http://example.org/", "mms rscUpdateWeb").find("mms rscUpdateWeb 0x0"));
  EXPECT_TRUE(rowBecomes(a, "Home", [](const std::string &line) {
    return line.rfind("1 ", 0) == 0 && (stateOf(line) & 0x40) != 0;
  })) << a.transcript();

  DeviceHost &c = device(2, "Carl", {});
  ASSERT_TRUE(rowBecomes(a, "Carl", [](const std::string &line) { return !line.empty(); })) << a.transcript();
  EXPECT_EQ(0u, c.command("mms setCurrentNetwork Lab", "mms setCurrentNetwork").find("mms setCurrentNetwork 0x0"));
  EXPECT_EQ("room asked", a.command("ui room Lab", "room"));
  EXPECT_TRUE(rowBecomes(a, "Björk", [](const std::string &line) { return (stateOf(line) & 0x10) != 0; }))
      << row(a, "Björk");
  EXPECT_TRUE(rowBecomes(a, "Carl", [](const std::string &line) { return (stateOf(line) & 0x10) == 0; }))
      << row(a, "Carl");

  // Both shown again in "Public" for the picture; then B leaves.
  a.command("ui room ", "room");
  ASSERT_TRUE(rowBecomes(a, "Björk", [](const std::string &line) { return (stateOf(line) & 0x10) == 0; }));
  const std::string picture = (testsupport::TestRunFolder::path() / "main_window_peers.png").string();
  ASSERT_EQ("capture saved", a.command("ui capture " + picture, "capture"));
  uihost::Image shown;
  ASSERT_TRUE(uihost::loadPng(picture, shown));
  uitest::expectGolden(shown, "main_window_peers", true);

  b.stop();
  EXPECT_TRUE(rowBecomes(a, "Björk", [](const std::string &line) { return line.empty(); })) << a.transcript();
  EXPECT_FALSE(row(a, "Carl").empty());
}

} // namespace
