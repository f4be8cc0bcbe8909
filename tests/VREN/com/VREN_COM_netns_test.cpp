// The middleware facade in devices in network namespaces, each a device host that creates the
// real facade library through COM on the real middleware: its TTL, address and listening
// answers match the device, and the remote peers of config.xml are connected to.
#include "ServiceDevices.h"

namespace {

using testsupport::DeviceHost;

class FacadeDevices : public testsupport::ServiceDevices {
protected:
  FacadeDevices() : ServiceDevices(2) {
    // Peers meet only by address: no presence datagrams.
    m_preferences = {"VREN/IAmHereEnabled=0"};
  }
  // Networking on; the announcement (which sends nothing here) opens the listener to peers.
  static std::string startNetworking(DeviceHost &host) {
    std::string port = DeviceHost::field(host.command("net", "net"), "port");
    EXPECT_EQ(0u, host.command("announce", "announced").rfind("announced 0", 0)) << host.transcript();
    return port;
  }
};

// A desktop device whose config.xml names B, which it finds no other way (presence datagrams are
// off); B is a handheld device. Each facade reports its own device.
TEST_F(FacadeDevices, AnswersForTheDeviceAndConnectsToTheConfiguredPeers) {
  std::string config = "<?xml version='1.0'?>\r\n<Config><RemoteAddrs><Address>" + testsupport::NetnsBridge::address(1) +
                       "</Address></RemoteAddrs></Config>\r\n";
  DeviceHost &b = device(1, "Bert", {"vren create"}, true, false);
  DeviceHost &a = device(0, "Anna", {"vren create"}, false, false, {{"config.xml", config}});
  std::string bPort = startNetworking(b), aPort = startNetworking(a);
  ASSERT_FALSE(aPort.empty() || bPort.empty()) << a.transcript() << b.transcript();

  for (DeviceHost *host : {&a, &b}) {
    std::string port = host == &a ? aPort : bPort;
    std::string address = testsupport::NetnsBridge::address(host == &a ? 0 : 1);
    EXPECT_EQ("vren getTCPListenInfo 0x00000000 listening=1 requested=" + port + " max=" + port + " resulting=" + port,
              host->command("vren getTCPListenInfo", "vren getTCPListenInfo"));
    EXPECT_EQ("vren getTTL 0x00000000 3", host->command("vren getTTL", "vren getTTL"));
    EXPECT_EQ("vren setTTL 0x00000000", host->command("vren setTTL 5", "vren setTTL"));
    EXPECT_EQ("vren getTTL 0x00000000 5", host->command("vren getTTL", "vren getTTL"));
    EXPECT_EQ("vren getIPAddress 0x00000000 " + address, host->command("vren getIPAddress", "vren getIPAddress"));
    std::string list = host->command("vren getIPAddressList", "vren getIPAddressList");
    EXPECT_EQ(0u, list.rfind("vren getIPAddressList 0x00000000 ", 0)) << list;
    EXPECT_NE(std::string::npos, (list + " ").find(" " + address + " ")) << list;
    EXPECT_EQ("vren IsInstantNetworkSupported 0x00000000 0",
              host->command("vren IsInstantNetworkSupported", "vren IsInstantNetworkSupported"));
    // The desktop hands the privileged service only the resume; the handheld has none.
    EXPECT_EQ(host == &a ? "vren processCardEvent 0x80070057" : "vren processCardEvent 0x80004001",
              host->command("vren processCardEvent 1", "vren processCardEvent"));
  }
  // A's namespace has its default route: the internet check answers available at once.
  EXPECT_EQ("vren checkInternetAvailability 0x80040BC5",
            a.command("vren checkInternetAvailability", "vren checkInternetAvailability"));
  EXPECT_TRUE(a.waitForLine("vren event internet 1")) << a.transcript();
  EXPECT_EQ("vren checkInternetAvailability 0x80004001",
            b.command("vren checkInternetAvailability", "vren checkInternetAvailability"));
  EXPECT_EQ("peers 0", a.command("peers", "peers")) << "nothing connects on its own";

  EXPECT_EQ("vren addRemotePeersFromList 0x00000000",
            a.command("vren addRemotePeersFromList", "vren addRemotePeersFromList"));
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line.rfind("event 1 arrived ", 0) == 0; }))
      << a.transcript();
  EXPECT_TRUE(b.waitFor([](const std::string &line) { return line.rfind("event 1 arrived ", 0) == 0; }))
      << b.transcript();
  EXPECT_EQ(1u, a.count("vren event")) << "the answer to the check alone";
  EXPECT_EQ(0u, b.count("vren event")) << "the handheld facade fires no event";

  // Without its default route A's internet is not available.
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_bridge.device(0), "route", "del", "default"}));
  EXPECT_EQ("vren checkInternetAvailability 0x80040BC5",
            a.command("vren checkInternetAvailability", "vren checkInternetAvailability"));
  EXPECT_TRUE(a.waitForLine("vren event internet 0")) << a.transcript();
}

} // namespace
