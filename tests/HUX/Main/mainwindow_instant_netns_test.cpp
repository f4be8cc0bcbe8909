// The main window's instant-network button on one device in a network namespace of its own:
// the privileged service on a private bus, the device's "eth0" (one end of a veth pair) as the
// driver stand-in's wireless adapter, and the client as scripts/run.sh starts it with its real
// main window. The button enters and leaves; the window shows the state on the button, the menu
// and the status bar; the questions and messages around it.
#include "EngineHost.h"
#include "InstantNetworkDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using testsupport::DeviceHost;

const std::string kChooser = "Use Marvane Instant Network (ad hoc)";
const std::string kNotEntered =
    "instant 0 -1  | button ADHOC_Disabled checked=0 enabled=1 | tray - | menu checked=0 icon=ADHOC_Disabled";
const std::string kEntered = "instant 1 1 Home | button ADHOC_Enabled checked=1 enabled=1 | tray Current Network: Home | "
                             "menu checked=1 icon=ADHOC_Enabled";
const std::string kLeaveQuestion = "gui NEB_CDialog::DoModal Leave Marvane Instant Network [&Yes=1] [&No=2] -> ";
const std::string kLeftMessage = "gui NEB_CDialog::DoModal Operation Successful [OK=1] -> 1";

class InstantNetworkButton : public testsupport::InstantNetworkDeviceTest {
protected:
  void SetUp() override {
    InstantNetworkDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    makeDhcpAdapter();
    makeDataFolder();
  }
  void TearDown() override {
    if (m_host)
      m_host->stop();
  }

  void saveNetworks() {
    const std::filesystem::path file = dataFolder() / "InstantNetworks.xml";
    std::ofstream(file, std::ios::binary)
        << "<?xml version='1.0'?>\r\n<InstantNetworks>\r\n"
           "\t<Network Name='Home' SSID='marvane' KeyLength='1' Key='0123456789' KeyEntry='0' Editable='1'/>\r\n"
           "</InstantNetworks>\r\n";
    chmod(file.c_str(), 0600);
  }

  // The client; without the service it finds no privileged service on its bus.
  DeviceHost &client(bool withService = true) {
    testsupport::EngineHostOptions options;
    options.netns = m_net->device(0);
    options.sharedHome = m_home.str();
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna", "MARVANE_ENGINE_TRACE=8081",
                           "MARVANE_WINDOWS_VERSION=xp-sp2"};
    if (withService)
      options.environment.push_back(m_bus->addressVariable());
    DeviceHost::Options host = testsupport::engineHostOptions(options);
    // the scheme's pictures beside the program, so that the button's pictures differ
    host.installLinks.push_back({"scheme", std::string(SERVICE_LIBRARY_DIR) + "/scheme"});
    m_host = std::make_unique<DeviceHost>(host);
    EXPECT_TRUE(m_host->waitForLine("started")) << m_host->transcript() << m_host->errors();
    return *m_host;
  }

  static std::string state(DeviceHost &a) { return a.command("ui instant", "instant "); }
  static bool stateBecomes(DeviceHost &a, const std::string &wanted) {
    return a.until([&] { return state(a) == wanted; }, std::chrono::seconds(60));
  }
  // The chooser the button opened, answered with its Yes.
  static bool chooseAndEnter(DeviceHost &a) {
    return a.until([&] { return a.command("ui press 6 " + kChooser, "press ") == "press posted"; });
  }
  static size_t count(DeviceHost &a, const std::string &line, size_t from = 0) {
    std::vector<std::string> lines = a.lines();
    size_t found = 0;
    for (size_t i = from; i < lines.size(); ++i)
      found += lines[i] == line ? 1 : 0;
    return found;
  }
  // Trace lines (after their time) with this text.
  static size_t containing(DeviceHost &a, const std::string &text, size_t from) {
    std::vector<std::string> lines = a.lines();
    size_t found = 0;
    for (size_t i = from; i < lines.size(); ++i)
      found += lines[i].rfind("trace ", 0) == 0 && lines[i].find(" " + text + " ") != std::string::npos ? 1 : 0;
    return found;
  }
  // A line that starts with `start`, from line `from` on, within the wait's limit.
  static bool saw(DeviceHost &a, const std::string &start, size_t from) {
    return a.waitFor([&](const std::string &line) { return line.rfind(start, 0) == 0; }, std::chrono::seconds(60),
                     from);
  }

  std::unique_ptr<DeviceHost> m_host;
};

// Without a saved network the button explains and keeps its picture.
TEST_F(InstantNetworkButton, WithoutASavedNetworkTheBoxExplains) {
  DeviceHost &a = client();
  ASSERT_EQ(kNotEntered, state(a)) << a.transcript();
  const size_t from = a.lineCount();
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  EXPECT_TRUE(saw(a,
                  "box Cannot Enter Instant Network | There are no Instant Networks defined.  Go to "
                  "Manage->Options->Instant Networks|to create a network. | 64 -> ",
                  from))
      << a.transcript();
  EXPECT_EQ(kNotEntered, state(a));
  EXPECT_EQ("press none", a.command("ui press 6 " + kChooser, "press "));
}

// Entering by the button, the pending switch, the entered state; leaving asks, and only a leave
// the user asked for ends with the message, until its box is checked.
TEST_F(InstantNetworkButton, EnterAndLeaveByTheButton) {
  saveNetworks();
  DeviceHost &a = client();
  ASSERT_EQ(kNotEntered, state(a)) << a.transcript();

  // A switch the user did not ask for through the window shows no message.
  EXPECT_EQ("ahnin 0x00000000", a.command("ahnin 1", "ahnin"));
  ASSERT_TRUE(stateBecomes(a, kEntered)) << a.transcript();
  EXPECT_EQ("ahnout 0x00000000", a.command("ahnout", "ahnout"));
  ASSERT_TRUE(stateBecomes(a, kNotEntered)) << a.transcript();

  size_t from = a.lineCount();
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  ASSERT_TRUE(chooseAndEnter(a)) << a.transcript();
  EXPECT_TRUE(a.until([&] { return state(a).find("enabled=0") != std::string::npos; }, std::chrono::seconds(60)))
      << "the button waits while the switch runs";
  // pressed while the switch runs: nothing opens
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  ASSERT_TRUE(stateBecomes(a, kEntered)) << a.transcript();
  EXPECT_EQ("press none", a.command("ui press 7 " + kChooser, "press "));
  EXPECT_EQ(containing(a, "Entering OnConnectNeighbours", 0), containing(a, "Leaving OnConnectNeighbours", 0));
  EXPECT_LE(2u, containing(a, "Entering OnConnectNeighbours", from)) << a.transcript();

  // No keeps the network.
  from = a.lineCount();
  EXPECT_EQ("answer queued", a.command("answer NEB_CDialog 2", "answer"));
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  ASSERT_TRUE(saw(a, kLeaveQuestion + "2", from)) << a.transcript();
  EXPECT_EQ(1u, count(a,
                      "gui NEB_CDialog::text You are about to leave the Marvane Instant Network ^BHome^B.  This will "
                      "disconnect you from other Marvane Users with whom you are currently connected.  Would you "
                      "like to proceed?",
                      from));
  EXPECT_EQ(kEntered, state(a));

  // Yes (from the menu) leaves; the message shows once, its box checked.
  from = a.lineCount();
  EXPECT_EQ("answer queued", a.command("answer NEB_CDialog 1", "answer"));
  EXPECT_EQ("answer queued", a.command("answer NEB_CDialog 1", "answer"));
  EXPECT_EQ("answertext queued", a.command("answertext NEB_CDialog checked 1", "answertext"));
  EXPECT_EQ("command posted", a.command("ui command 3225", "command "));
  ASSERT_TRUE(saw(a, kLeftMessage, from)) << a.transcript();
  EXPECT_EQ(1u, count(a, kLeaveQuestion + "1", from));
  ASSERT_TRUE(stateBecomes(a, kNotEntered)) << a.transcript();

  // Entered again; a tool's launch command 6 asks to leave as the button does; no message now.
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  ASSERT_TRUE(chooseAndEnter(a)) << a.transcript();
  ASSERT_TRUE(stateBecomes(a, kEntered)) << a.transcript();
  from = a.lineCount();
  EXPECT_EQ("answer queued", a.command("answer NEB_CDialog 1", "answer"));
  EXPECT_EQ("launch posted", a.command("ui launch 6 0", "launch"));
  ASSERT_TRUE(saw(a, kLeaveQuestion + "1", from)) << a.transcript();
  ASSERT_TRUE(stateBecomes(a, kNotEntered)) << a.transcript();
  EXPECT_EQ(0u, count(a, kLeftMessage, from));
  for (const std::string &line : a.lines())
    EXPECT_EQ(std::string::npos, line.find("0123456789")) << "the key is never shown: " << line;
}

// A switch that cannot start leaves the window as it was and says why.
TEST_F(InstantNetworkButton, ASwitchThatCannotStartIsReported) {
  saveNetworks();
  DeviceHost &a = client();
  ASSERT_EQ(kNotEntered, state(a)) << a.transcript();

  // No network chosen: the facade refuses the switch.
  size_t from = a.lineCount();
  EXPECT_EQ("command posted", a.command("ui command 3000", "command "));
  ASSERT_TRUE(a.until([&] { return a.command("ui choose -1 " + kChooser, "choose ") == "choose done"; }));
  ASSERT_TRUE(chooseAndEnter(a));
  EXPECT_TRUE(saw(a, "box ", from)) << a.transcript();
  EXPECT_TRUE(saw(a, "box Error | Failed to connect. | 0 -> ", from)) << a.transcript();
  EXPECT_EQ(kNotEntered, state(a));

}

// Without the privileged service the installation is incomplete: the menu's command says so.
TEST_F(InstantNetworkButton, WithoutThePrivilegedServiceThePartialInstallIsReported) {
  saveNetworks();
  DeviceHost &a = client(false);
  const size_t from = a.lineCount();
  EXPECT_EQ("command posted", a.command("ui command 3225", "command "));
  ASSERT_TRUE(chooseAndEnter(a)) << a.transcript();
  EXPECT_TRUE(saw(a,
                  "box Error | Marvane has detected a partial uninstall. Reinstall Marvane in order to use the 'Use "
                  "Marvane Instant Network' feature. | 0 -> ",
                  from))
      << a.transcript();
  EXPECT_EQ(0u, state(a).find("instant 0 -1 "));
}

} // namespace
