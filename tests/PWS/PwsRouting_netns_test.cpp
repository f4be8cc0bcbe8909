// The privileged service's routing, NAT, DNS, preference and firewall methods over its bus,
// with the service running in a device namespace of the test's own: what callers' texts it
// refuses before anything runs, and what the accepted calls change in that namespace.
#include "NetnsBridge.h"
#include "PwsBus.h"
#include "TempDir.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <grp.h>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const kIp = "/usr/sbin/ip";
const char *const kNft = "/usr/sbin/nft";
const std::string kOk = "0x00000000";
const std::string kBadArgument = "0x8004077A";
const std::string kFailed = "0x8004076C";

class PwsRouting : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || access(kNft, X_OK) != 0)
      GTEST_SKIP() << "needs root and " << kNft;
    m_net = std::make_unique<testsupport::NetnsBridge>(1);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.netns = m_net->device(0);
    options.environment = m_environment;
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
  }

  // Makes the calls in one client and answers what it printed after "open=0x00000000".
  std::string calls(const std::vector<std::string> &arguments) {
    std::vector<std::string> command = {PWS_TEST_CLIENT_PATH, "cocreate"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string printed = testsupport::PwsBus::outputIn(
        m_net->device(0), {"MARVANE_HOME=" + m_home.str(), m_bus->addressVariable()}, command);
    const std::string opened = "open=" + kOk + " ";
    EXPECT_EQ(0u, printed.rfind(opened, 0)) << printed;
    if (printed.rfind(opened, 0) != 0)
      return printed;
    std::string rest = printed.substr(opened.size());
    return rest.empty() || rest.back() != '\n' ? rest : rest.substr(0, rest.size() - 1);
  }
  std::string device(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {kIp, "netns", "exec", m_net->device(0)});
    return testsupport::NetnsBridge::output(arguments);
  }
  std::string routes() { return device({kIp, "route", "show"}); }
  template <typename F> void onDevice(F &&fn) { m_bus->onDevice(fn); }

  std::vector<std::string> m_environment = {"MARVANE_WINDOWS_VERSION=xp-sp2"};
  testsupport::TempDir m_home;
  std::unique_ptr<testsupport::NetnsBridge> m_net;
  std::unique_ptr<testsupport::PwsBus> m_bus;
};

TEST_F(PwsRouting, CallersTextsThatFailTheirCheckAreRefusedAndNothingRuns) {
  std::string routesBefore = routes();
  struct Case {
    const char *what;
    std::vector<std::string> call;
  } cases[] = {
      {"39-character name", {"setInterfaceDefaultGateway", "{4D36E972-E325-11CE-BFC1-08002BE10318}", "10.77.0.254"}},
      {"empty name", {"clearInterfaceDefaultGateway", ""}},
      {"empty address", {"setInterfaceDefaultGateway", "eth0", ""}},
      {"address with more after it", {"setInterfaceDefaultGateway", "eth0", "10.77.0.254 metric"}},
      {"blank-separated list", {"setInterfaceDNS", "eth0", "10.0.0.1 10.0.0.2"}},
      {"empty list", {"setInterfaceDNS", "eth0", ""}},
      {"unknown link", {"addRoutingNatInfo", "mvnone0", "0"}},
      {"a quote in the name", {"setRoutingNatInfo", "eth0\"", "1"}},
      {"empty name", {"deleteRoutingNatInfo", "", "0"}},
      {"preference name of 31 characters", {"setIcsPref", std::string(31, 'a'), "x"}},
      {"preference name with '_'", {"setIcsPref", "Shared_Adapter", "x"}},
      {"preference value of 1025 characters", {"setIcsPref", "SharedAdapter", std::string(1025, 'v')}},
  };
  for (const auto &c : cases)
    EXPECT_EQ("call=" + kBadArgument, calls(c.call)) << c.what;
  EXPECT_EQ("call=" + kBadArgument + " out=(null)", calls({"getInterfaceDNS", "mvnone0"}));
  EXPECT_EQ("call=" + kFailed + " out=(null)", calls({"getLastError"})) << "no tool ran, nothing failed";
  EXPECT_EQ(routesBefore, routes());
  EXPECT_EQ("call=" + kOk, calls({"getIcsPref", "SharedAdapter"})) << "the refused preference was not stored";
}

TEST_F(PwsRouting, NatAndGatewayChangeTheServicesNamespace) {
  EXPECT_EQ("call=" + kOk + " out=1", calls({"isNetshAvailable"}));
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " call=" + kOk,
            calls({"installNAT", "addRoutingNatInfo", "eth0", "0", "addRoutingNatInfo", "lo", "1"}));
  std::string table = device({kNft, "list", "table", "ip", "marvane_nat"});
  EXPECT_NE(std::string::npos, table.find("set full_ifs {\n\t\ttype ifname\n\t\telements = { \"eth0\" }")) << table;
  EXPECT_NE(std::string::npos, table.find("set private_ifs {\n\t\ttype ifname\n\t\telements = { \"lo\" }")) << table;

  EXPECT_EQ("call=" + kOk, calls({"setInterfaceDefaultGateway", "eth0", "10.77.0.254"}));
  EXPECT_NE(std::string::npos, routes().find("default via 10.77.0.254 dev eth0 metric 1")) << routes();
  EXPECT_EQ("call=" + kOk, calls({"clearInterfaceDefaultGateway", "eth0"}));
  EXPECT_EQ(std::string::npos, routes().find("10.77.0.254"));

  // One client: the manager's text lives in the server, which ends with its last client.
  std::string error = calls({"uninstallNAT", "uninstallNAT", "getLastError", "getLastError"});
  EXPECT_EQ(0u, error.find("call=" + kOk + " call=0x80040777 call=" + kOk + " out=Unexpected string:\" ")) << error;
  EXPECT_NE(std::string::npos, error.find(" call=" + kFailed + " out=(null)")) << "the text is handed out once";
}

TEST_F(PwsRouting, RoutingServiceDnsAndPreferences) {
  onDevice([] {
    win32::ServiceRecord record;
    record.name = "RemoteAccess";
    record.startType = SERVICE_DEMAND_START;
    win32::writeServiceRecord(record);
  });
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " out=1|3", calls({"startRoutingSvc", "getRoutingSvcStateAndStartupType"}));
  EXPECT_EQ("1\n", device({"/usr/sbin/sysctl", "-n", "net.ipv4.ip_forward"}));
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " call=" + kOk + " out=0|4",
            calls({"stopRoutingSvc", "disableRoutingSvc", "getRoutingSvcStateAndStartupType"}));
  EXPECT_EQ("0\n", device({"/usr/sbin/sysctl", "-n", "net.ipv4.ip_forward"}));
  EXPECT_EQ("call=0x80040776", calls({"startRoutingSvc"})) << "disabled";

  EXPECT_EQ("call=" + kOk + " call=" + kOk + " out=10.0.0.1,10.0.0.2",
            calls({"setInterfaceDNS", "eth0", "10.0.0.1,10.0.0.2", "getInterfaceDNS", "eth0"}));
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " out=eth1", calls({"setIcsPref", "SharedAdapter", "eth1", "getIcsPref", "SharedAdapter"}));
  EXPECT_EQ("call=" + kOk, calls({"getIcsPref", "NeverSet"}));
  EXPECT_EQ("call=0x80040776", calls({"startDNSClientSvc"})) << "no such service";
}

TEST_F(PwsRouting, FirewallQuestionsAndSharedAccess) {
  EXPECT_EQ("call=" + kFailed + " out=0", calls({"isFirewallEnabled"})) << "no firewall, no connection sharing";
  onDevice([] {
    std::filesystem::create_directories(win32::machineStateFolder());
    std::ofstream(win32::firewallStateFile()) << "connection\tLAN\t3\t1024\n";
    win32::ServiceRecord record;
    record.name = "SharedAccess";
    record.state = SERVICE_RUNNING;
    win32::writeServiceRecord(record);
  });
  EXPECT_EQ("call=" + kOk + " out=1", calls({"isFirewallEnabled"}));
  EXPECT_EQ("call=" + kOk + " out=1 call=" + kOk + " out=0 call=" + kOk + " out=0",
            calls({"checkNeedToConfigureXPFirewall", "/opt/marvane/bin/Marvane", "configureXPFirewall",
                   "/opt/marvane/bin/Marvane", "checkNeedToConfigureXPFirewall", "/opt/marvane/bin/Marvane"}));
  EXPECT_EQ("call=" + kOk + " out=1 call=" + kOk + " call=" + kOk + " out=0 call=" + kOk + " call=" + kOk + " out=1",
            calls({"isFwIcsServiceRunning", "stopFwIcsService", "isFwIcsServiceRunning", "startFwIcsService",
                   "isFwIcsServiceRunning"}));
  onDevice([] { win32::removeServiceRecord("SharedAccess"); });
  EXPECT_EQ("call=" + kFailed + " out=0 call=" + kFailed, calls({"isFwIcsServiceRunning", "startFwIcsService"}));
}

} // namespace

// The VPN and adapter-domain methods, on the links of the service's namespace.
namespace {

TEST_F(PwsRouting, VpnConnectionsAndInterfaceDomains) {
  EXPECT_EQ("call=" + kOk + " out=0 call=" + kOk, calls({"doIHaveAnyVPNConnections", "disableAllVPNConnections"}));
  EXPECT_EQ("", device({kIp, "tuntap", "add", "mvT0", "mode", "tun"}));
  EXPECT_EQ("", device({kIp, "link", "set", "mvT0", "up"}));
  EXPECT_EQ("call=" + kOk + " out=1 call=" + kOk + " call=" + kOk + " out=0",
            calls({"doIHaveAnyVPNConnections", "disableAllVPNConnections", "doIHaveAnyVPNConnections"}));
  EXPECT_EQ(std::string::npos, device({kIp, "-o", "link", "show", "mvT0"}).find(",UP")) << "set down";

  EXPECT_EQ("call=" + kFailed + " out=(null)", calls({"getInterfaceDomain", "{eth0}"})) << "no domain yet";
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " out=home.example",
            calls({"setInterfaceDomain", "{eth0}", "home.example", "getInterfaceDomain", "{eth0}"}));
  EXPECT_EQ("call=" + kFailed, calls({"setInterfaceDomain", "eth0", "home.example"})) << "a setting id has braces";
  EXPECT_EQ("call=" + kFailed + " out=(null)", calls({"getInterfaceDomain", "{eth}"}));
  const std::string longest(510, 'd');
  EXPECT_EQ("call=" + kOk + " call=" + kOk + " out=" + longest,
            calls({"setInterfaceDomain", "{eth0}", longest, "getInterfaceDomain", "{eth0}"}));
  EXPECT_EQ("call=" + kFailed + " call=" + kOk + " out=" + longest,
            calls({"setInterfaceDomain", "{eth0}", longest + "d", "getInterfaceDomain", "{eth0}"}))
      << "a domain that could not be read back is refused";
}

} // namespace

namespace {

// The service with the machine's own firewall (nftables in its namespace), which records what it
// opens before it opens it.
class PwsMachineFirewall : public PwsRouting {
protected:
  PwsMachineFirewall() { m_environment.push_back("MARVANE_FIREWALL_BACKEND=nftables"); }
};

// A process of another account (nobody) that holds every lock it can take in the machine folder:
// the folder's own, and flock and fcntl (read) locks of every file in it and its folders that it
// may open, the registry's file among them (a reader's locks: SQLite's are fcntl locks). Holds
// them until it is destroyed; held() and refused() name what it holds and what it could not open.
class LockHolder {
public:
  explicit LockHolder(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
      names.push_back(std::filesystem::relative(entry.path(), folder).string());
    int report[2];
    if (pipe(report) != 0 || pipe(m_release) != 0)
      return;
    m_child = fork();
    if (m_child == 0) {
      close(report[0]);
      close(m_release[1]);
      // The folder is reached as root (the test's own folders above it are root's alone); all
      // else is opened as nobody.
      const int at = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (at < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(90);
      std::string lines;
      const auto hold = [&](const std::string &name, int flags) {
        const int fd = openat(at, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
          lines += "refused " + name + "\n";
          return;
        }
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET; // from the start to any length: SQLite's lock bytes too
        const bool flocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool ranged = (flags & O_DIRECTORY) != 0 || fcntl(fd, F_SETLK, &range) == 0;
        lines += (flocked && ranged ? "held " : "partly ") + name + "\n";
      };
      hold(".", O_RDONLY | O_DIRECTORY);
      for (const std::string &name : names)
        hold(name, std::filesystem::is_directory(folder / name) ? O_RDONLY | O_DIRECTORY : O_RDONLY);
      lines += "ready\n";
      if (write(report[1], lines.data(), lines.size()) != ssize_t(lines.size()))
        _exit(91);
      char ignored;
      while (read(m_release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(report[1]);
    close(m_release[0]);
    char buffer[4096];
    while (!ready()) {
      const ssize_t got = read(report[0], buffer, sizeof buffer);
      if (got <= 0)
        break;
      m_report.append(buffer, size_t(got));
    }
    close(report[0]);
  }
  ~LockHolder() {
    close(m_release[1]);
    if (m_child > 0)
      waitpid(m_child, nullptr, 0);
  }
  bool ready() const { return m_report.find("ready\n") != std::string::npos; }
  bool held(const std::string &name) const { return m_report.find("held " + name + "\n") != std::string::npos; }
  bool refused(const std::string &name) const { return m_report.find("refused " + name + "\n") != std::string::npos; }
  const std::string &report() const { return m_report; }

private:
  pid_t m_child = -1;
  int m_release[2] = {-1, -1};
  std::string m_report;
};

// While another account holds every lock it can take in the machine folder, the service's opening
// of a port and a second client's call both answer within a few seconds (a refusal, not a wait):
// root's turns are on files no other account may open, and a turn waits a while at most. Once the
// other account let go, the same opening succeeds.
TEST_F(PwsMachineFirewall, AnotherAccountHoldingTheMachineFoldersLocksStallsNoCall) {
  EXPECT_EQ("call=" + kOk + " out=0", calls({"configureXPFirewall", "/opt/marvane/bin/Marvane"}));
  const std::filesystem::path machine = m_home.path() / "machine";
  std::string record;
  onDevice([&] {
    std::ifstream in(machine / "nftables-open.txt");
    std::getline(in, record);
  });
  ASSERT_NE("", record) << "the opening was recorded";

  using Clock = std::chrono::steady_clock;
  const auto timed = [&](std::vector<std::string> arguments) {
    return std::async(std::launch::async, [this, arguments] {
      const auto start = Clock::now();
      std::string answer = calls(arguments);
      return std::make_pair(answer, std::chrono::duration<double>(Clock::now() - start).count());
    });
  };
  // As a machine's folder and files are under the usual umask, whatever this run's is.
  namespace fs = std::filesystem;
  fs::permissions(machine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  for (const char *name : {"nftables-open.txt", "registry.db"})
    fs::permissions(machine / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
  auto holder = std::make_unique<LockHolder>(machine);
  ASSERT_TRUE(holder->ready()) << holder->report();
  for (const char *name : {".", "nftables-open.txt", "registry.db"})
    EXPECT_TRUE(holder->held(name)) << name << ":\n" << holder->report();
  EXPECT_TRUE(holder->refused("nftables-open.txt.lock")) << holder->report();
  // An opening of a port, a write to the machine's registry (where the reader's locks keep the
  // write out: it fails after a short wait), and another client's question, one after the other.
  auto opening = timed({"configureXPFirewall", "/opt/marvane/bin/Other"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto registry = timed({"applySharedResourceConfig"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto other = timed({"isIpsecActive"});
  // A call still waiting then is one the other account stalls: it is let go, so that it ends.
  const auto deadline = Clock::now() + std::chrono::seconds(12);
  EXPECT_EQ(std::future_status::ready, opening.wait_until(deadline)) << "the opening waits for the other account";
  EXPECT_EQ(std::future_status::ready, registry.wait_until(deadline)) << "the registry's write waits for it";
  EXPECT_EQ(std::future_status::ready, other.wait_until(deadline)) << "the second client waits for it";
  holder.reset();
  const auto opened = opening.get(), written = registry.get(), answered = other.get();
  EXPECT_LT(opened.second, 12.0) << "the opening: " << opened.first;
  EXPECT_LT(written.second, 12.0) << "the registry's write: " << written.first;
  EXPECT_LT(answered.second, 12.0) << "the second client: " << answered.first;
  EXPECT_EQ("call=" + kOk + " out=0", answered.first);
  EXPECT_EQ("call=" + kOk + " out=0", calls({"configureXPFirewall", "/opt/marvane/bin/Other"}))
      << "with the locks let go";
}

} // namespace
