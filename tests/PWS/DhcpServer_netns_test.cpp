// The DHCP server against a real client: the server runs in one device namespace and serves
// that device's link; busybox udhcpc asks for a lease from a second device on the same
// network. Nothing outside the test's namespaces is touched.
#include "DhcpServer.h"
#include "NetnsBridge.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

const char *const kBusybox = "/bin/busybox";
const char *const kIp = "/usr/sbin/ip";

using testsupport::NetnsBridge;

class DhcpServerNetns : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || access(kBusybox, X_OK) != 0)
      GTEST_SKIP() << "needs root and " << kBusybox;
    m_net = std::make_unique<testsupport::NetnsBridge>(2);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    std::string link = NetnsBridge::output({kIp, "-n", m_net->device(1), "link", "show", "eth0"});
    std::smatch found;
    ASSERT_TRUE(std::regex_search(link, found, std::regex("link/ether ([0-9a-f:]{17})"))) << link;
    m_clientMac = found[1];
  }

  // Runs work on a thread inside the server's device namespace; the server's own threads,
  // made from there, serve that namespace's link.
  void onServerDevice(const std::function<void()> &work) { ASSERT_TRUE(m_net->runInside(0, work)); }

  // The address udhcpc on the client device obtained, empty when it got none. A client that
  // must get a lease asks up to ten times (a loaded machine may answer late); one that must not
  // gives up after three discovers.
  std::string leaseOnClient(bool expected = true) {
    std::string text = NetnsBridge::output({kIp, "netns", "exec", m_net->device(1), kBusybox, "udhcpc", "-i", "eth0", "-f", "-q",
                               "-n", "-t", expected ? "10" : "3", "-T", "1", "-s", "/bin/true"});
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("lease of ([0-9.]+) obtained from ([0-9.]+)")))
      return std::string();
    EXPECT_EQ(testsupport::NetnsBridge::address(0), found[2].str()) << "server identifier";
    return found[1];
  }

  static std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
  }

  std::unique_ptr<testsupport::NetnsBridge> m_net;
  std::string m_clientMac;
};

TEST_F(DhcpServerNetns, ClientOnTheFilterGetsALinkLocalLease) {
  onServerDevice([&] {
    CDhcpServer server;
    server.StartupServer();
    server.SetMacFilterAddress(m_clientMac.c_str());
    server.EnableServer("eth0");
    ASSERT_TRUE(server.isListening());
    std::string lease = leaseOnClient();
    ASSERT_FALSE(lease.empty()) << "no lease";
    EXPECT_EQ(0u, lease.rfind("169.254.", 0)) << lease;
    uint32_t last = 0;
    EXPECT_EQ(1, server.GetLastAddressReturned(last));
    EXPECT_EQ(lease, dotted(last));
    EXPECT_EQ(0, server.GetTransactionCount());
    server.ShutdownServer();
  });
}

TEST_F(DhcpServerNetns, NoLeaseForAnotherHardwareAddressOrADisabledServer) {
  onServerDevice([&] {
    CDhcpServer server;
    server.StartupServer();
    server.SetMacFilterAddress("2:0:0:0:0:1");
    server.EnableServer("eth0");
    EXPECT_EQ("", leaseOnClient(false)) << "address not on the filter";
    server.SetMacFilterAddress(m_clientMac.c_str());
    server.DisableServer();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ("", leaseOnClient(false)) << "server disabled";
    uint32_t last = 0;
    EXPECT_EQ(0, server.GetLastAddressReturned(last));
    server.ShutdownServer();
  });
}

TEST_F(DhcpServerNetns, DisableThenEnableKeepsTheFilterAndStartsCountingAgain) {
  onServerDevice([&] {
    CDhcpServer server;
    server.StartupServer();
    server.SetMacFilterAddress(m_clientMac.c_str());
    server.EnableServer("eth0");
    std::string first = leaseOnClient();
    ASSERT_FALSE(first.empty());
    server.DisableServer();
    uint32_t last = 0;
    EXPECT_EQ(0, server.GetLastAddressReturned(last));
    EXPECT_EQ(first, dotted(last)) << "the last address survives";
    EXPECT_EQ(0, server.GetTransactionCount());
    server.EnableServer("eth0");
    EXPECT_EQ(0, server.GetLastAddressReturned(last));
    EXPECT_EQ(0, server.GetTransactionCount());
    std::string second = leaseOnClient();
    EXPECT_FALSE(second.empty()) << "the filter survives";
    EXPECT_EQ(1, server.GetLastAddressReturned(last));
    server.ShutdownServer();
  });
}

TEST_F(DhcpServerNetns, RequestsBeforeStartupOrAfterShutdownChangeNothing) {
  onServerDevice([&] {
    CDhcpServer server;
    server.SetMacFilterAddress(m_clientMac.c_str());
    server.EnableServer("eth0");
    EXPECT_FALSE(server.isListening());
    uint32_t last = 7;
    EXPECT_EQ(0, server.GetLastAddressReturned(last));
    EXPECT_EQ(0u, last);
    server.StartupServer();
    server.EnableServer("eth0");
    EXPECT_EQ("", leaseOnClient(false)) << "the filter set before start-up was not kept";
    server.ShutdownServer();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(0, server.GetLastAddressReturned(last));
  });
}

} // namespace
