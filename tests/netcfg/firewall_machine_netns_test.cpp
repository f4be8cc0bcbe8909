// The installer's firewall functions on machines that run firewalld or ufw, each run for the
// test in a device's network namespace with a private view of /etc, /var/log and /run (and
// firewalld on a system bus of the test's own), never on this machine: before the steps a peer
// cannot reach the product's port, after them it can; the firewall counts as guarding; taking
// the steps back leaves the firewall's rules and configuration as they were, an administrator's
// own rule for the port among them.
#include "DeviceHome.h"
#include "FirewallQuestions.h"
#include "NamespaceJoin.h"
#include "NEB_INST_Firewall.h"
#include "NEB_PWS_CFirewallConfig.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"
#include "NetnsBridge.h"
#include "PortProbe.h"
#include "PrivateSystem.h"
#include "TempDir.h"
#include "win32_firewall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/prctl.h>
#include <thread>

namespace {

const char *const kClient = "/usr/lib/marvane/marvane-desktop";
const std::string kShipped = MARVANE_FIREWALL_FILES;

class MachineFirewallTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
    std::string why;
    if (!m_system.start(m_bridge.device(0), why, {"/run"}))
      GTEST_SKIP() << why;
    setenv("MARVANE_FIREWALL_BACKEND", "nftables", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_scratch.path() / "bus").string()).c_str(), 1);
  }
  void TearDown() override {
    for (pid_t daemon : m_daemons) {
      kill(daemon, SIGTERM);
      waitpid(daemon, nullptr, 0);
    }
    for (const char *name : {"MARVANE_FIREWALL_BACKEND", "DBUS_SYSTEM_BUS_ADDRESS"})
      unsetenv(name);
  }

  std::vector<std::string> inSystem(const std::vector<std::string> &words) {
    std::vector<std::string> command = m_system.launcher();
    command.insert(command.end(), words.begin(), words.end());
    return command;
  }
  bool run(const std::vector<std::string> &words) { return testsupport::NetnsBridge::run(inSystem(words)); }
  std::string output(const std::vector<std::string> &words) {
    return testsupport::NetnsBridge::output(inSystem(words));
  }
  // A daemon of the device, ended with the test (or with the test process).
  void startDaemon(const std::vector<std::string> &words) {
    std::vector<std::string> command = inSystem(words);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent)
        _exit(1);
      std::vector<char *> argv;
      for (std::string &word : command)
        argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    m_daemons.push_back(child);
  }
  // Waits for a command to succeed; false after a minute.
  bool waitFor(const std::vector<std::string> &words) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!run(words)) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the daemon says nothing when ready
    }
    return true;
  }
  // Runs work on a thread in the device's network and mount namespaces, as the installer there.
  template <typename Work> auto inside(Work work) {
    decltype(work()) result{};
    bool joined = false;
    std::thread thread([&] {
      joined = testsupport::joinNamespacesOf(m_system.holder(), true);
      if (joined)
        result = work();
    });
    thread.join();
    EXPECT_TRUE(joined) << "the device's namespaces could not be joined";
    return result;
  }
  bool guarding() { return inside(firewalltest::profileSaysGuarding); }
  std::pair<int, int> serviceSaysGuarding() { return inside(firewalltest::serviceSaysGuarding); }
  bool listen() {
    return m_bridge.runInside(0, [&] { m_listener = std::make_unique<testsupport::PortListener>(7550); }) &&
           m_listener->ok();
  }
  bool peerReaches() {
    bool reached = false;
    m_bridge.runInside(1, [&] { reached = testsupport::tcpReaches(testsupport::NetnsBridge::address(0), 7550); });
    return reached;
  }
  char clientAsks() {
    char configure = 0;
    EXPECT_EQ(inside([&] { return needToConfigureXpSp2Firewall(kClient, configure); }), 1);
    return configure;
  }
  std::string ruleset() { return output({"nft", "list", "ruleset"}); }

  // The installer's two steps and their undoing, with a peer's view after each.
  // state: what shows the firewall's rules and configuration; kernel: whether the kernel's
  // ruleset must also read as before (ufw builds its chains anew at every change).
  void configureAndTakeBack(const std::vector<std::vector<std::string>> &state, bool kernel) {
    auto snapshot = [&] {
      std::string text = kernel ? ruleset() : std::string();
      for (const auto &words : state)
        text += output(words);
      return text;
    };
    const std::string before = snapshot();
    EXPECT_FALSE(peerReaches()) << "the firewall keeps the port closed";
    EXPECT_TRUE(guarding());
    EXPECT_EQ(serviceSaysGuarding(), std::make_pair(0, 1));
    EXPECT_EQ(clientAsks(), 1);

    EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4) << win32::firewallRefusal();
    EXPECT_EQ(inside([] { return allowInboundBroadcastTraffic(); }), 8) << win32::firewallRefusal();
    EXPECT_TRUE(peerReaches());
    EXPECT_EQ(clientAsks(), 0) << "the client no longer asks";
    EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 2);

    EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
    EXPECT_EQ(inside([] { return disallowInboundBroadcastTraffic(); }), 10);
    EXPECT_FALSE(peerReaches());
    EXPECT_EQ(snapshot(), before) << "rules and configuration as before, the administrator's own among them";
  }

  testsupport::NetnsBridge m_bridge{2};
  testsupport::DeviceHome m_home;
  testsupport::TempDir m_scratch;
  testsupport::PrivateSystem m_system;
  std::vector<pid_t> m_daemons;
  std::unique_ptr<testsupport::PortListener> m_listener;
};

TEST_F(MachineFirewallTest, FirewalldTakesTheServiceInTheZoneOfTheInterfacesAndGivesItBack) {
  if (access("/usr/sbin/firewalld", X_OK) != 0 || access("/usr/bin/dbus-daemon", X_OK) != 0)
    GTEST_SKIP() << "firewalld or dbus-daemon is not installed (scripts/install-deps.sh installs them)";
  const std::string bus = (m_scratch.path() / "bus").string();
  std::ofstream(m_scratch.path() / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>system</type><listen>unix:path="
      << bus
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"root\"/><allow own=\"*\"/>"
         "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
  startDaemon({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (m_scratch.path() / "bus.conf").string()});
  startDaemon({"firewalld", "--nofork", "--nopid"});
  if (!waitFor({"firewall-cmd", "--state"}))
    GTEST_SKIP() << "firewalld did not start in the device's namespaces: "
                 << output({"tail", "-5", "/var/log/firewalld"});
  ASSERT_TRUE(listen());
  const std::string own =
      "rule family=\"ipv4\" source address=\"10.77.0.200\" port port=\"7550\" protocol=\"tcp\" accept";
  ASSERT_TRUE(run({"firewall-cmd", "--add-rich-rule=" + own}));
  ASSERT_TRUE(run({"firewall-cmd", "--permanent", "--add-rich-rule=" + own}));
  // The package arrives while firewalld runs: it learns of the service when the steps need it.
  ASSERT_TRUE(run({"cp", kShipped + "/marvane.xml", "/etc/firewalld/services/marvane.xml"}));

  configureAndTakeBack({{"firewall-cmd", "--list-all"}, {"firewall-cmd", "--permanent", "--list-all"}}, true);
}

TEST_F(MachineFirewallTest, UfwAllowsTheProfileAndDeletesOnlyThatRule) {
  if (access("/usr/sbin/ufw", X_OK) != 0)
    GTEST_SKIP() << "ufw is not installed (scripts/install-deps.sh installs it)";
  // No settings of the kernel beyond the namespace's rules: ufw's sysctl file is emptied here.
  ASSERT_TRUE(run({"sh", "-c", ": > /etc/ufw/sysctl.conf"}));
  ASSERT_TRUE(run({"cp", kShipped + "/marvane.ufw", "/etc/ufw/applications.d/marvane"}));
  ASSERT_TRUE(run({"ufw", "default", "deny", "incoming"}));
  ASSERT_TRUE(run({"ufw", "allow", "from", "10.77.0.200", "to", "any", "port", "7550", "proto", "tcp"}));
  if (!run({"ufw", "--force", "enable"}))
    GTEST_SKIP() << "ufw cannot load its rules in the device's namespace: " << output({"ufw", "--force", "enable"});
  ASSERT_TRUE(listen());

  configureAndTakeBack({{"ufw", "status", "verbose"}, {"cat", "/etc/ufw/user.rules", "/etc/ufw/user6.rules"}}, false);
}

// A failed opening takes back only the record lines it wrote: another program's opening while
// ufw cannot be run leaves the client's line, so that taking the client out still takes its rule
// back.
TEST_F(MachineFirewallTest, UfwAFailedOpeningLeavesTheRecordOfAnotherPurpose) {
  if (access("/usr/sbin/ufw", X_OK) != 0)
    GTEST_SKIP() << "ufw is not installed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(run({"sh", "-c", ": > /etc/ufw/sysctl.conf"}));
  ASSERT_TRUE(run({"cp", kShipped + "/marvane.ufw", "/etc/ufw/applications.d/marvane"}));
  ASSERT_TRUE(run({"ufw", "default", "deny", "incoming"}));
  if (!run({"ufw", "--force", "enable"}))
    GTEST_SKIP() << "ufw cannot load its rules in the device's namespace: " << output({"ufw", "--force", "enable"});
  ASSERT_TRUE(listen());
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Marvane", kClient); }), 4) << win32::firewallRefusal();
  EXPECT_TRUE(peerReaches());

  const std::string broken = (m_scratch.path() / "ufw").string();
  std::ofstream(broken) << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
  setenv("MARVANE_UFW", broken.c_str(), 1);
  EXPECT_EQ(inside([] { return configureXpSp2Firewall("Other", "/usr/lib/other/program"); }), 0);
  unsetenv("MARVANE_UFW");

  EXPECT_EQ(inside([] { return unconfigureXpSp2Firewall(kClient); }), 6);
  EXPECT_FALSE(peerReaches()) << "taking the client out took the rule back";
  EXPECT_EQ(output({"ufw", "status"}).find("Marvane"), std::string::npos) << output({"ufw", "status"});
}

} // namespace
