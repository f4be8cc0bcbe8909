// The tools of two desktop clients, A and B, each the engine host in a network namespace of its
// own with a private session bus there, and a tool program on that bus that reaches the client's
// automation object through the proxy: messages and a file offer between the tools of the same
// name over the real middleware.
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "SessionBus.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using testsupport::DeviceHost;
using testsupport::idOf;
using testsupport::lineMatching;

class TwoTools : public testsupport::ServiceDevices {
protected:
  TwoTools() : ServiceDevices(2) {}

  void TearDown() override {
    m_tools.clear();
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
    m_buses.clear();
  }

  DeviceHost &client(int index, const std::string &name, bool secure = false,
                     const std::string &preferences = std::string()) {
    m_busHomes.push_back(std::make_unique<testsupport::TempDir>());
    m_buses.push_back(std::make_unique<testsupport::SessionBus>(m_busHomes.back()->str(), m_bridge.device(index)));
    EXPECT_TRUE(m_buses.back()->start()) << m_buses.back()->error();
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.withProvider = secure;
    options.provider = DEVICE_HOST_PROVIDER;
    if (secure)
      options.answers = "CfrmNewCertificateDlg.user=" + name;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_TRACE=800000",
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + preferences,
                           m_buses.back()->addressVariable()};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    // The class as "-RegServer" registers it, in the device's hive.
    testsupport::EngineHostOptions registering = options;
    registering.arguments = {"-RegServer"};
    registering.sharedHome = host.homeFolder();
    DeviceHost registration(testsupport::engineHostOptions(registering));
    EXPECT_TRUE(registration.waitForExit()) << registration.transcript();
    return host;
  }

  // The device's tool program, connected to the client's automation object.
  DeviceHost &tool(int index, DeviceHost &client) {
    DeviceHost::Options options;
    options.program = TOOL_PROGRAM;
    options.programName = "marvane_test_tool";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.netns = m_bridge.device(index);
    options.sharedHome = client.homeFolder();
    options.environment = {m_buses[size_t(index)]->addressVariable()};
    m_tools.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &host = *m_tools.back();
    EXPECT_TRUE(host.waitForLine("ready")) << host.errors();
    // The client serves its object once its automation thread runs.
    EXPECT_TRUE(host.until([&] { return host.command("connect", "connect ") == "connect 0x00000000"; }))
        << host.transcript() << host.errors();
    return host;
  }

  std::vector<std::unique_ptr<testsupport::TempDir>> m_busHomes;
  std::vector<std::unique_ptr<testsupport::SessionBus>> m_buses;
  std::vector<std::unique_ptr<DeviceHost>> m_tools;
};

// A's "Draw" sends 10,000 bytes to B's "draw", which hears A's handle and both names; a file
// offered with data reaches B's tool, which accepts it, and both tools hear every status up to
// the transfer's close.
TEST_F(TwoTools, AMessageAndAFileBetweenTheToolsOfOneName) {
  DeviceHost &a = client(0, "Anna");
  DeviceHost &b = client(1, "Bert");
  std::string bertOnA = idOf(a, "Bert"), annaOnB = idOf(b, "Anna");
  ASSERT_FALSE(bertOnA.empty()) << a.transcript();
  ASSERT_FALSE(annaOnB.empty()) << b.transcript();
  DeviceHost &toolA = tool(0, a);
  DeviceHost &toolB = tool(1, b);
  EXPECT_EQ("register 0x00000000 0", toolA.command("register Draw", "register "));
  EXPECT_EQ("register 0x00000000 0", toolB.command("register draw", "register "));

  EXPECT_EQ("send 0x00000000", toolA.command("send 0 " + bertOnA + " draw 10000", "send "));
  std::string heard = lineMatching(toolB, "listener draw message " + annaOnB + " [01] Draw draw 10000 " +
                                              std::to_string(9999 % 256));
  EXPECT_FALSE(heard.empty()) << toolB.transcript();
  EXPECT_EQ("send 0x80040001", toolA.command("send 0 " + bertOnA + " draw 10001", "send "));

  std::filesystem::path path = a.home() / "shape.bin";
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  std::string offered = toolA.command("files 0 " + bertOnA + " draw " + path.string() + " 3", "files ");
  ASSERT_EQ(0u, offered.rfind("files 0x00000000 ", 0)) << offered;
  std::string handleOnA = offered.substr(std::string("files 0x00000000 ").size());
  std::string files =
      lineMatching(toolB, "listener draw files " + annaOnB + " [0-9]+ Draw draw [0-9]+ shape.bin 100 3");
  ASSERT_FALSE(files.empty()) << toolB.transcript();
  std::string transferOnB = files.substr(files.find("Draw draw ") + 10);
  transferOnB = transferOnB.substr(0, transferOnB.find(' '));
  EXPECT_EQ("control 0x00000000 0", toolB.command("control 0 " + transferOnB + " " + annaOnB + " 3", "control "));
  EXPECT_FALSE(lineMatching(toolB, "listener draw control " + transferOnB + " .* 12").empty()) << toolB.transcript();
  EXPECT_FALSE(lineMatching(toolA, "listener Draw control " + handleOnA + " .* 12").empty()) << toolA.transcript();
  EXPECT_FALSE(lineMatching(toolA, "listener Draw control " + handleOnA + " .* 11").empty()) << toolA.transcript();
  // Closed transfers are forgotten on both sides: controlling them again leaves the result alone.
  EXPECT_EQ("control 0x00000000 -1", toolB.command("control 0 " + transferOnB + " " + annaOnB + " 3", "control "));
  EXPECT_EQ("control 0x00000000 -1", toolA.command("control 0 " + handleOnA + " " + bertOnA + " 2", "control "));
}

// With high security, a peer that has not authenticated reaches no tool: B's message and offer
// to A's tool are dropped (and traced), while B's own tool still hears A.
TEST_F(TwoTools, WithHighSecurityAnUnauthenticatedPeerReachesNoTool) {
  DeviceHost &a = client(0, "Anna", true, ";Security/HighSecurityEnabled=1");
  DeviceHost &b = client(1, "Bert", true);
  std::string bertOnA = idOf(a, "Bert"), annaOnB = idOf(b, "Anna");
  ASSERT_FALSE(bertOnA.empty()) << a.transcript();
  ASSERT_FALSE(annaOnB.empty()) << b.transcript();
  DeviceHost &toolA = tool(0, a);
  DeviceHost &toolB = tool(1, b);
  EXPECT_EQ("register 0x00000000 0", toolA.command("register Draw", "register "));
  EXPECT_EQ("register 0x00000000 0", toolB.command("register Draw", "register "));
  size_t fromA = a.lineCount();
  toolB.command("send 0 " + annaOnB + " Draw 10", "send ");
  std::filesystem::path path = b.home() / "shape.bin";
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  toolB.command("files 0 " + annaOnB + " Draw " + path.string() + " 0", "files ");
  EXPECT_FALSE(lineMatching(a, "trace .*not authenticated.*", fromA).empty()) << a.transcript();
  // A's message to B goes out and is heard: B's middleware does not ask for authentication.
  EXPECT_EQ("send 0x00000000", toolA.command("send 0 " + bertOnA + " Draw 20", "send "));
  EXPECT_FALSE(lineMatching(toolB, "listener Draw message " + annaOnB + " [01] Draw Draw 20 .*").empty())
      << toolB.transcript();
  for (const std::string &line : toolA.lines())
    EXPECT_EQ(std::string::npos, line.find("listener Draw message")) << line;
  for (const std::string &line : toolA.lines())
    EXPECT_EQ(std::string::npos, line.find("listener Draw files")) << line;
}

} // namespace
