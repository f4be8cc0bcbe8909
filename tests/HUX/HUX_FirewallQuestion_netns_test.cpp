// The desktop client's firewall question at its start, on a machine whose firewall is nftables
// with a container engine's rules (written through iptables on the nftables backend): one device
// in a network namespace of its own, its privileged service on the device's private system bus
// answering from the machine's ruleset, and the engine host (the real client with the stand-ins of
// its windows). The client asks while the firewall is in the way; once the user let it configure
// the firewall, it asks no more, at its next start or after the machine restarted.
#include "ContainerEngineRules.h"
#include "EngineHost.h"
#include "NetnsBridge.h"
#include "PwsBus.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;

const char kQuestion[] = "gui NEB_CDialog::DoModal Configure Windows XP Firewall [Yes=1] [No=2] [Help=50] -> ";

class FirewallQuestion : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root";
    if (access("/usr/sbin/nft", X_OK) != 0)
      GTEST_SKIP() << "nftables is not installed (scripts/install-deps.sh installs it)";
    m_net = std::make_unique<NetnsBridge>(1);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    if (!NetnsBridge::run({"ip", "netns", "exec", m_net->device(0), "iptables", "-w", "-n", "-L"}) ||
        NetnsBridge::output({"iptables", "-V"}).find("nf_tables") == std::string::npos)
      GTEST_SKIP() << "iptables on the nftables backend cannot run here (scripts/install-deps.sh installs it)";
    m_hostRuleset = NetnsBridge::output({"nft", "list", "ruleset"});
    engineRules(testsupport::kContainerEngine);
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.netns = m_net->device(0);
    // The machine's own nftables; no firewalld on the private bus, and no ufw.
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "MARVANE_FIREWALL_BACKEND=nftables",
                           "MARVANE_UFW=" + (m_home.path() / "no-ufw").string()};
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
  }
  void TearDown() override {
    while (!m_hosts.empty())
      m_hosts.pop_back();
    m_bus.reset();
    if (m_net && m_net->ok()) {
      EXPECT_EQ(NetnsBridge::output({"nft", "list", "ruleset"}), m_hostRuleset) << "the machine's own ruleset";
    }
  }

  // The engine's commands, one a line, in the device's namespace.
  void engineRules(const char *lines) {
    std::istringstream commands(lines);
    for (std::string line; std::getline(commands, line);) {
      std::vector<std::string> argv = {"ip", "netns", "exec", m_net->device(0)};
      std::istringstream words(line);
      for (std::string word; words >> word;)
        argv.push_back(word);
      ASSERT_TRUE(NetnsBridge::run(argv)) << line;
    }
  }
  std::string ruleset() {
    return NetnsBridge::output({"ip", "netns", "exec", m_net->device(0), "nft", "list", "ruleset"});
  }

  // Starts the client (the program of one installation; the one started before ends), the firewall
  // question answered as given, until its discovery runs; the lines it showed on the way.
  std::vector<std::string> start(const std::string &answer) {
    stop();
    testsupport::EngineHostOptions options;
    options.netns = m_net->device(0);
    options.sharedHome = m_home.str();
    options.answers = "NEB_CDialog=" + answer;
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna", "MARVANE_WINDOWS_VERSION=xp-sp2",
                           m_bus->addressVariable()};
    DeviceHost::Options host = testsupport::engineHostOptions(options);
    if (!m_hosts.empty())
      host.sharedInstall = m_hosts.front()->programFolder().string();
    m_hosts.push_back(std::make_unique<DeviceHost>(host));
    EXPECT_TRUE(client().waitForLine("gui CfrmMain::OnDiscoveryActive 1"))
        << client().transcript() << client().errors();
    return client().lines();
  }
  DeviceHost &client() { return *m_hosts.back(); }
  void stop() {
    if (!m_hosts.empty())
      m_hosts.back()->stop();
  }
  static int questions(const std::vector<std::string> &lines) {
    int asked = 0;
    for (const std::string &line : lines)
      asked += line.rfind(kQuestion, 0) == 0;
    return asked;
  }

  testsupport::TempDir m_home;
  std::unique_ptr<NetnsBridge> m_net;
  std::unique_ptr<testsupport::PwsBus> m_bus;
  std::vector<std::unique_ptr<DeviceHost>> m_hosts; // the first holds the installation
  std::string m_hostRuleset;
};

TEST_F(FirewallQuestion, OnAContainerEnginesMachineTheClientAsksNoMoreOnceTheFirewallWasConfigured) {
  // Answered No, nothing is opened.
  std::vector<std::string> shown = start("2");
  EXPECT_EQ(questions(shown), 1) << client().transcript();
  EXPECT_EQ(ruleset().find("marvane_firewall"), std::string::npos) << "nothing opened";

  // Answered Yes, the client has the service configure the firewall: the program and the
  // discovery datagrams are let in, and the question is not asked again.
  shown = start("1");
  EXPECT_EQ(questions(shown), 1) << client().transcript();
  const std::string opened = ruleset();
  EXPECT_NE(opened.find("comment \"program "), std::string::npos) << opened;
  EXPECT_NE(opened.find("meta pkttype { broadcast, multicast } udp dport 7550 accept"), std::string::npos) << opened;
  shown = start("2");
  EXPECT_EQ(questions(shown), 0) << client().transcript();

  // The machine restarts: the kernel forgets every table, the engine writes its rules again, and the
  // service opens again what it had opened when it starts.
  stop();
  ASSERT_TRUE(NetnsBridge::run({"ip", "netns", "exec", m_net->device(0), "nft", "flush", "ruleset"}));
  engineRules(std::strstr(testsupport::kContainerEngine, "iptables"));
  shown = start("2");
  EXPECT_EQ(questions(shown), 0) << client().transcript();
}

} // namespace
