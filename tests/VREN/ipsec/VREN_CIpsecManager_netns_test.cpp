// Two desktops with IPsec in network namespaces on one bridge, each a device host with the
// real security provider, a certificate of its own and the privileged network service program
// on the device's own bus (its IPsec state lives in the device's machine folder). They connect
// over SSL, mark each other authenticated where a case says so, and their services ask for
// IPsec associations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"
#include "PwsBus.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;

// Sets an environment variable for the test; the devices started meanwhile inherit it.
class EnvGuard {
public:
  EnvGuard(const char *name, const std::string &value) : m_name(name) {
    if (const char *old = getenv(name))
      m_saved = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (m_saved)
      setenv(m_name.c_str(), m_saved->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

struct Device {
  // The middleware's shutdown still calls the service, and the bus reads the device's home:
  // the host ends first, then the bus, then the home goes with the host.
  ~Device() {
    if (host)
      host->stop();
    bus.reset();
  }
  std::unique_ptr<testsupport::PwsBus> bus;
  std::unique_ptr<DeviceHost> host;
  std::string address;
  std::string peerHuid; // how this device names the other

  std::string ask(const std::string &command, const std::string &answer) { return host->command(command, answer); }
  fs::path home() const { return host->home(); }
  std::map<std::string, std::string> associations() const { return bus->associations(); }
  // The request id of the negotiation this device's service started.
  std::string askForIpsec() {
    std::string line = ask("ipsec 1 " + peerHuid, "ipsec ");
    EXPECT_EQ(line.substr(0, 16), "ipsec 0 active=0") << line;
    return DeviceHost::field(line, "id");
  }
  // The outcome the service heard for the request, or "" when none came.
  std::string outcome(const std::string &request) {
    std::string status;
    host->waitFor([&](const std::string &line) {
      std::string prefix = "event 1 ipsec " + peerHuid + " " + request + " ";
      if (line.rfind(prefix, 0) != 0)
        return false;
      status = line.substr(prefix.size());
      return true;
    });
    return status == "0" ? "ACTIVE" : status == "1" ? "INACTIVE" : status;
  }
};

class IpsecDevices : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
  }

  Device &device(int index) {
    m_devices.push_back(std::make_unique<Device>());
    Device &device = *m_devices.back();
    DeviceHost::Options options;
    options.netns = m_bridge.device(index);
    options.withProvider = true;
    options.program = DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(DEVICE_HOST_LIBS, '|');
    options.provider = DEVICE_HOST_PROVIDER;
    options.providerName = "NEB_SEC_Rel.so";
    device.host = std::make_unique<DeviceHost>(options);
    device.address = NetnsBridge::address(index);
    // The device's bus needs the device's home: the host starts again once the bus runs.
    testsupport::PwsBus::Options busOptions;
    busOptions.program = NEB_PWS_PROGRAM_PATH;
    busOptions.home = device.home().string();
    busOptions.netns = options.netns;
    busOptions.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2"};
    device.bus = std::make_unique<testsupport::PwsBus>(busOptions);
    EXPECT_TRUE(device.bus->start()) << device.bus->error();
    device.host->stop();
    {
      auto scope = device.bus->use();
      device.host->start();
    }
    device.ask("pref VREN/IAmHereEnabled=0", "pref");
    std::string started = device.ask("start", "start");
    EXPECT_EQ(started.rfind("started uid=", 0), 0u) << started << device.host->errors();
    EXPECT_EQ(device.ask("register 1", "registered"), "registered 1 0");
    EXPECT_EQ(device.ask("gencert user" + std::to_string(index) + " device 365", "gencert"), "gencert 0");
    EXPECT_EQ(device.ask("net", "net ").substr(0, 5), "net 0");
    // Accepted connections are kept only once the device has announced itself (here without
    // presence datagrams).
    device.ask("announce", "announced");
    return device;
  }

  // a connects to b by address; each learns the HUID of the other.
  void connect(Device &a, Device &b) {
    EXPECT_EQ(a.ask("addpeer " + b.address + " 1", "addpeer"), "addpeer 0");
    a.peerHuid = arrived(a);
    b.peerHuid = arrived(b);
    ASSERT_FALSE(a.peerHuid.empty()) << a.host->transcript() << a.host->errors() << b.host->transcript()
                                     << b.host->errors();
    ASSERT_FALSE(b.peerHuid.empty()) << b.host->transcript() << b.host->errors();
  }
  static std::string arrived(Device &device) {
    std::string huid;
    device.host->waitFor([&](const std::string &line) {
      if (line.rfind("event 1 arrived ", 0) != 0)
        return false;
      huid = line.substr(16);
      return true;
    });
    return huid;
  }
  static void authenticate(Device &device) {
    EXPECT_EQ(device.ask("auth " + device.peerHuid + " 1", "auth"), "auth 0");
  }

  NetnsBridge m_bridge{2};
  EnvGuard m_windows{"MARVANE_WINDOWS_VERSION", "xp-sp2"};
  std::vector<std::unique_ptr<Device>> m_devices;
};

TEST_F(IpsecDevices, BothAskingAtOnceRunOneNegotiationAndAPeerThatLeavesLosesItsAssociation) {
  Device &a = device(0), &b = device(1);
  connect(a, b);
  authenticate(a);
  authenticate(b);

  a.host->send("ipsec 1 " + a.peerHuid);
  b.host->send("ipsec 1 " + b.peerHuid);
  // A side whose request is read only after the other side's negotiation has finished finds
  // the association in place already; a side that asked first waits for its own outcome.
  auto settle = [](Device &device) {
    std::string line;
    device.host->waitFor([&](const std::string &candidate) {
      if (candidate.rfind("ipsec ", 0) != 0)
        return false;
      line = candidate;
      return true;
    });
    if (line.substr(0, 16) == "ipsec 0 active=1")
      return;
    EXPECT_EQ(line.substr(0, 16), "ipsec 0 active=0") << line;
    EXPECT_EQ(device.outcome(DeviceHost::field(line, "id")), "ACTIVE")
        << device.host->transcript() << device.host->errors();
  };
  settle(a);
  settle(b);
  // Each side hears the negotiation it takes part in, whichever side started it.
  EXPECT_TRUE(a.host->until([&] { return a.host->count("event 1 ipsec ") >= 1; })) << a.host->transcript();
  EXPECT_TRUE(b.host->until([&] { return b.host->count("event 1 ipsec ") >= 1; })) << b.host->transcript();

  auto atA = a.associations();
  auto atB = b.associations();
  ASSERT_EQ(atA.size(), 1u);
  ASSERT_EQ(atB.size(), 1u);
  EXPECT_EQ(atA.begin()->first, b.address);
  EXPECT_EQ(atB.begin()->first, a.address);
  EXPECT_EQ(atA.begin()->second, atB.begin()->second) << "both sides hold the one agreed key";
  // Each side's services hear every negotiation it takes part in: one event each means one ran.
  EXPECT_EQ(a.host->count("event 1 ipsec "), 1u) << a.host->transcript();
  EXPECT_EQ(b.host->count("event 1 ipsec "), 1u) << b.host->transcript();

  std::string again = a.ask("ipsec 1 " + a.peerHuid, "ipsec ");
  EXPECT_EQ(again.substr(0, 16), "ipsec 0 active=1") << "the association is in place";

  b.host->stop();
  EXPECT_TRUE(a.host->until([&] { return a.associations().empty(); }))
      << a.host->transcript();
  EXPECT_EQ(a.host->count("event 1 ipsec "), 1u) << "an association that goes is not reported";
}

TEST_F(IpsecDevices, APeerThatDidNotAuthenticateTheAskingSideRefusesIt) {
  Device &a = device(0), &b = device(1);
  connect(a, b);
  authenticate(a); // a trusts b, but b has not authenticated a

  std::string request = a.askForIpsec();
  EXPECT_EQ(a.outcome(request), "INACTIVE") << a.host->transcript() << a.host->errors();
  EXPECT_TRUE(a.associations().empty());
  EXPECT_TRUE(b.associations().empty());
  EXPECT_EQ(b.host->count("event 1 ipsec "), 0u) << b.host->transcript();

  // Once b authenticates a, a new request succeeds.
  authenticate(b);
  std::string second = a.askForIpsec();
  EXPECT_EQ(a.outcome(second), "ACTIVE") << a.host->transcript();
}

TEST_F(IpsecDevices, DeactivatingNetworkingRemovesEveryAssociation) {
  Device &a = device(0), &b = device(1);
  connect(a, b);
  authenticate(a);
  authenticate(b);
  std::string request = a.askForIpsec();
  ASSERT_EQ(a.outcome(request), "ACTIVE") << a.host->transcript();
  EXPECT_EQ(a.ask("deactivate", "deactivated"), "deactivated");
  EXPECT_TRUE(a.host->until([&] { return a.associations().empty(); })) << a.host->transcript();
  EXPECT_EQ(a.host->count("event 1 ipsec "), 1u) << "an association that goes is not reported";
  // b sees a go and removes its own.
  EXPECT_TRUE(b.host->until([&] { return b.associations().empty(); }));
}

} // namespace
