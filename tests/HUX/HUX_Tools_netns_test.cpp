// The tools of two desktop clients, A and B, each the engine host in a network namespace of its
// own with a tool registered with its automation object: messages and a file offer between the
// tools of the same name over the real middleware.
#include "EngineHost.h"
#include "ServiceDevices.h"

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
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
  }

  DeviceHost &client(int index, const std::string &name, bool secure = false,
                     const std::string &preferences = std::string()) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.withProvider = secure;
    options.provider = DEVICE_HOST_PROVIDER;
    if (secure)
      options.answers = "CfrmNewCertificateDlg.user=" + name;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_TRACE=800000",
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + preferences};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    return host;
  }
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
  EXPECT_EQ("tool registered 0 0", a.command("tool Draw", "tool registered"));
  EXPECT_EQ("tool registered 0 0", b.command("tool draw", "tool registered"));

  EXPECT_EQ("toolsend 0", a.command("toolsend 0 " + bertOnA + " draw 10000", "toolsend"));
  std::string heard = lineMatching(b, "tool draw message " + annaOnB + " [01] Draw draw 10000 last=" +
                                          std::to_string(9999 % 251));
  EXPECT_FALSE(heard.empty()) << b.transcript();
  EXPECT_EQ("toolsend " + std::to_string(0x80040001u), a.command("toolsend 0 " + bertOnA + " draw 10001", "toolsend"));

  std::filesystem::path path = a.home() / "shape.bin";
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  std::string offered = a.command("toolfiles 0 " + bertOnA + " draw " + path.string(), "toolfiles");
  ASSERT_EQ(0u, offered.rfind("toolfiles 0 ", 0)) << offered;
  std::string handleOnA = offered.substr(std::string("toolfiles 0 ").size());
  std::string files = lineMatching(b, "tool draw files " + annaOnB + " Draw draw [0-9]+ shape.bin 100 3");
  ASSERT_FALSE(files.empty()) << b.transcript();
  std::string transferOnB = files.substr(files.find("Draw draw ") + 10);
  transferOnB = transferOnB.substr(0, transferOnB.find(' '));
  EXPECT_EQ("toolcontrol 0 0", b.command("toolcontrol 0 " + transferOnB + " " + annaOnB + " 3", "toolcontrol"));
  EXPECT_FALSE(lineMatching(b, "tool draw control " + transferOnB + " 12").empty()) << b.transcript();
  EXPECT_FALSE(lineMatching(a, "tool Draw control " + handleOnA + " 12").empty()) << a.transcript();
  EXPECT_FALSE(lineMatching(a, "tool Draw control " + handleOnA + " 11").empty()) << a.transcript();
}

// With high security, a peer that has not authenticated reaches no tool: B's message and offer
// to A's tool are dropped (and traced), while B's own tool still hears A.
TEST_F(TwoTools, WithHighSecurityAnUnauthenticatedPeerReachesNoTool) {
  DeviceHost &a = client(0, "Anna", true, ";Security/HighSecurityEnabled=1");
  DeviceHost &b = client(1, "Bert", true);
  std::string bertOnA = idOf(a, "Bert"), annaOnB = idOf(b, "Anna");
  ASSERT_FALSE(bertOnA.empty()) << a.transcript();
  ASSERT_FALSE(annaOnB.empty()) << b.transcript();
  EXPECT_EQ("tool registered 0 0", a.command("tool Draw", "tool registered"));
  EXPECT_EQ("tool registered 0 0", b.command("tool Draw", "tool registered"));
  size_t fromA = a.lineCount();
  b.command("toolsend 0 " + annaOnB + " Draw 10", "toolsend");
  std::filesystem::path path = b.home() / "shape.bin";
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  b.command("toolfiles 0 " + annaOnB + " Draw " + path.string(), "toolfiles");
  EXPECT_FALSE(lineMatching(a, "trace .*not authenticated.*", fromA).empty()) << a.transcript();
  // A's message to B goes out and is heard: B's middleware does not ask for authentication.
  EXPECT_EQ("toolsend 0", a.command("toolsend 0 " + bertOnA + " Draw 20", "toolsend"));
  EXPECT_FALSE(lineMatching(b, "tool Draw message " + annaOnB + " [01] Draw Draw 20 .*").empty()) << b.transcript();
  for (const std::string &line : a.lines())
    EXPECT_EQ(std::string::npos, line.find("tool Draw message")) << line;
  for (const std::string &line : a.lines())
    EXPECT_EQ(std::string::npos, line.find("tool Draw files")) << line;
}

} // namespace
