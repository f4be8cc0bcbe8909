// A tool program's launch commands on the desktop client: A is the client as scripts/run.sh
// starts it (the engine host with the real main window) with a private session bus in its
// network namespace, on which the tool program reaches the client's automation object; B and C
// are device hosts with the membership service. What each command opens on A.
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "SessionBus.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;
using Lines = std::vector<std::string>;

class LaunchCommands : public testsupport::ServiceDevices {
protected:
  LaunchCommands() : ServiceDevices(3) {}

  void TearDown() override {
    m_tool.reset();
    for (auto &host : m_hosts)
      host->stop();
    m_bus.reset();
  }

  // The client, its automation class registered first (as "-RegServer" does, in its hive), so
  // that its automation thread serves the object from the start.
  DeviceHost &client() {
    m_bus = std::make_unique<testsupport::SessionBus>(m_busHome.str(), m_bridge.device(0));
    EXPECT_TRUE(m_bus->start()) << m_bus->error();
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.sharedHome = m_home.str();
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna", m_bus->addressVariable()};
    testsupport::EngineHostOptions registering = options;
    registering.arguments = {"-RegServer"};
    DeviceHost registration(testsupport::engineHostOptions(registering));
    EXPECT_TRUE(registration.waitForExit()) << registration.transcript();
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // The tool program on A's bus, connected to the client's automation object.
  DeviceHost &tool(DeviceHost &a) {
    DeviceHost::Options options;
    options.program = TOOL_PROGRAM;
    options.programName = "marvane_test_tool";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.netns = m_bridge.device(0);
    options.sharedHome = a.homeFolder();
    options.environment = {m_bus->addressVariable()};
    m_tool = std::make_unique<DeviceHost>(options);
    EXPECT_TRUE(m_tool->waitForLine("ready")) << m_tool->errors();
    // The client serves its object once its automation thread runs.
    EXPECT_TRUE(m_tool->until([&] { return m_tool->command("connect", "connect ") == "connect 0x00000000"; }))
        << m_tool->transcript() << m_tool->errors();
    return *m_tool;
  }

  // A's open picker or options sheet: its caption line and rows ("dialog ...", "row ...").
  static Lines dialog(DeviceHost &a) {
    const size_t from = a.lineCount();
    a.command("ui dialog", "dialog done");
    Lines shown, lines = a.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i] != "dialog done" && (lines[i].rfind("dialog ", 0) == 0 || lines[i].rfind("row ", 0) == 0))
        shown.push_back(lines[i]);
    return shown;
  }
  // The users A's picker offers once `ready` holds for them: name -> user id (rows "row <name> |
  // <image> <overlay> <state> <id>"); the picker is closed again.
  static std::map<std::string, std::string> offered(DeviceHost &a,
                                                    const std::function<bool(const std::map<std::string, std::string> &)> &ready) {
    const size_t from = a.lineCount();
    EXPECT_EQ("pick asked", a.command("ui pick 1025 0 0 1", "pick asked"));
    std::map<std::string, std::string> users;
    EXPECT_TRUE(a.until([&] {
      users.clear();
      for (const std::string &line : dialog(a))
        if (line.rfind("row ", 0) == 0)
          users[line.substr(4, line.find(" | ") - 4)] = line.substr(line.rfind(' ') + 1);
      return ready(users);
    })) << "the picker's users\n" << a.transcript();
    EXPECT_EQ("close asked", a.command("ui close", "close"));
    EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "pick done 0"; }, std::chrono::seconds(60), from));
    return users;
  }
  // The handle of A's open Sticky Note window ("" while there is none).
  static std::string note(DeviceHost &a) {
    const std::string shown = testsupport::windowAnswer(a, "Sticky Note");
    if (shown.empty()) {
      ADD_FAILURE() << "no answer to the window question\n" << a.transcript();
      return "";
    }
    return shown == "window none" ? "" : DeviceHost::split(shown, ' ')[1];
  }
  // The names of a note's recipients, in list order.
  static Lines recipients(DeviceHost &a, const std::string &handle) {
    const size_t from = a.lineCount();
    a.command("ui rows " + handle + " 2008", "rows done");
    Lines names, lines = a.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind("row ", 0) == 0)
        names.push_back(lines[i].substr(4, lines[i].find(" | ") - 4));
    return names;
  }
  // The note a command opened: its recipients; the note is closed again (Enter on an empty note).
  static Lines noteOpened(DeviceHost &a) {
    std::string handle;
    if (!a.until([&] { return !(handle = note(a)).empty(); }))
      return {"(no note)"};
    Lines names = recipients(a, handle);
    EXPECT_EQ("click command", a.command("ui click " + handle + " 1", "click "));
    EXPECT_TRUE(a.until([&] { return note(a).empty(); })) << "the note closes\n" << a.transcript();
    return names;
  }

  testsupport::TempDir m_home, m_busHome;
  std::unique_ptr<testsupport::SessionBus> m_bus;
  std::unique_ptr<DeviceHost> m_tool;
};

TEST_F(LaunchCommands, AToolsCommandsOpenTheirWindowsForTheUsersNamed) {
  DeviceHost &a = client();
  device(1, "Björk", {});
  DeviceHost &c = device(2, "Carl", {});
  // The users' ids as A's picker lists them.
  std::map<std::string, std::string> users =
      offered(a, [](const std::map<std::string, std::string> &shown) { return shown.size() == 2; });
  const std::string bjork = users["Björk"], carl = users["Carl"];
  ASSERT_FALSE(bjork.empty()) << a.transcript();
  ASSERT_FALSE(carl.empty()) << a.transcript();
  DeviceHost &t = tool(a);

  // -1: every user of the tree; 0: nobody, the note still opens for the user to fill.
  EXPECT_EQ("post 0x00000000", t.command("postcount 1 -1", "post "));
  Lines everyone = noteOpened(a);
  std::sort(everyone.begin(), everyone.end());
  EXPECT_EQ((Lines{"Björk", "Carl"}), everyone) << a.transcript();
  EXPECT_EQ("post 0x00000000", t.command("postcount 1 0", "post "));
  EXPECT_EQ(Lines{}, noteOpened(a)) << a.transcript();

  // Two ids, one of a user gone offline: the note goes to the other.
  c.stop();
  users = offered(a, [](const std::map<std::string, std::string> &shown) { return shown.size() == 1; });
  ASSERT_EQ(1u, users.count("Björk")) << a.transcript();
  EXPECT_EQ("post 0x00000000", t.command("post 1 " + carl + " " + bjork, "post "));
  EXPECT_EQ(Lines{"Björk"}, noteOpened(a)) << a.transcript();

  // Authentication with nobody of the list left (Carl is gone): the picker asks.
  EXPECT_EQ("post 0x00000000", t.command("post 0 " + carl, "post "));
  ASSERT_TRUE(a.until([&] {
    Lines shown = dialog(a);
    return !shown.empty() && shown[0] == "dialog Authenticate User";
  })) << a.transcript();
  EXPECT_EQ("close asked", a.command("ui close", "close"));
  ASSERT_TRUE(a.until([&] { return dialog(a).empty(); }));

  // 9 does nothing: the options sheet that 7 opens after it is the next window, on its first page.
  const size_t from = a.lineCount();
  EXPECT_EQ("post 0x00000000", t.command("post 9 " + bjork, "post "));
  EXPECT_EQ("post 0x00000000", t.command("post 7", "post "));
  ASSERT_TRUE(a.until([&] {
    Lines shown = dialog(a);
    return !shown.empty() && shown[0].rfind("dialog ", 0) == 0;
  })) << a.transcript();
  // The page's whole answer, so that its control lines are not read as the next answer.
  const Lines page = a.answerLines("ui page", "page done");
  EXPECT_NE(page.end(), std::find(page.begin(), page.end(), "page My Information")) << "the first page";
  EXPECT_TRUE(note(a).empty()) << "no note for 9\n" << a.transcript();
  for (size_t i = from; i < a.lines().size(); ++i)
    EXPECT_NE(0u, a.lines()[i].rfind("box ", 0)) << a.lines()[i];
  EXPECT_EQ("close asked", a.command("ui close", "close"));
  EXPECT_TRUE(a.until([&] { return dialog(a).empty(); }));
}

} // namespace
