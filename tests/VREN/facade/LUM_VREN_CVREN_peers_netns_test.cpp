// Devices in network namespaces on one bridge, each a device host with its own home and,
// where a case asks for it, the real security provider: peers added by address, what goes
// over the wire, which security combinations connect, whose certificate is accepted, and
// the certificate store behind the facade.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;

// Runs work on a thread of its own that has entered the namespace; the sockets it makes stay
// in that namespace.
class NamespaceThread {
public:
  template <typename Work> NamespaceThread(const std::string &netns, Work work) {
    m_thread = std::thread([this, netns, work] {
      int fd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
      bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0)
        close(fd);
      if (entered)
        work(m_stop);
    });
  }
  ~NamespaceThread() { stop(); }
  void stop() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }

private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Every frame to and from the first device, read on its port of the hub's bridge.
class BridgeTap {
public:
  explicit BridgeTap(const std::string &hub)
      : m_thread(hub, [this](std::atomic<bool> &stop) { capture(stop); }) {}
  // Frames sent before the call are all in: the tap's queue has been found empty since.
  bool saw(const std::string &bytes) {
    unsigned int idle = m_idlePolls;
    for (int i = 0; i < 200 && m_idlePolls <= idle + 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames.find(bytes) != std::string::npos;
  }
  bool ready() const { return m_ready; }

private:
  void capture(std::atomic<bool> &stop) {
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0)
      return;
    struct sockaddr_ll where = {};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = static_cast<int>(if_nametoindex("p0"));
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&where), sizeof(where)) != 0) {
      close(fd);
      return;
    }
    m_ready = true;
    char frame[65536];
    while (!stop) {
      struct pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) {
        ++m_idlePolls;
        continue;
      }
      ssize_t got = recv(fd, frame, sizeof(frame), 0);
      if (got <= 0)
        continue;
      std::lock_guard<std::mutex> guard(m_lock);
      m_frames.append(frame, static_cast<size_t>(got));
    }
    close(fd);
  }

  std::mutex m_lock;
  std::string m_frames;
  std::atomic<bool> m_ready{false};
  std::atomic<unsigned int> m_idlePolls{0};
  NamespaceThread m_thread;
};

// A plain TCP listener in a namespace that counts the connections made to it.
class PortWatch {
public:
  PortWatch(const std::string &netns, int port)
      : m_thread(netns, [this, port](std::atomic<bool> &stop) { serve(port, stop); }) {
    for (int i = 0; i < 100 && !m_ready; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int connections() const { return m_connections; }
  bool ready() const { return m_ready; }

private:
  void serve(int port, std::atomic<bool> &stop) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0)
      return;
    m_ready = true;
    while (!stop) {
      struct pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0)
        continue;
      int accepted = accept(fd, nullptr, nullptr);
      if (accepted >= 0) {
        ++m_connections;
        close(accepted);
      }
    }
    close(fd);
  }

  std::atomic<int> m_connections{0};
  std::atomic<bool> m_ready{false};
  NamespaceThread m_thread;
};

struct Device {
  std::unique_ptr<DeviceHost> host;
  std::string uid;
  std::string address;

  // The HUID of the last "arrived" event, or "" when none came in time.
  std::string arrivedHuid(std::chrono::seconds limit = DeviceHost::WAIT_LIMIT) {
    std::string huid;
    host->waitFor(
        [&](const std::string &line) {
          if (line.rfind("event 1 arrived ", 0) != 0)
            return false;
          huid = line.substr(16);
          return true;
        },
        limit);
    return huid;
  }
  std::string ask(const std::string &command) {
    std::string answer = command.substr(0, command.find(' '));
    if (answer == "importinband")
      answer = "import";
    if (answer == "send")
      answer = "sent";
    if (answer == "announce")
      answer = "announced";
    return host->command(command, answer + " ");
  }
};

class FacadeDevices : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
  }

  DeviceHost::Options options(int index, bool provider) {
    DeviceHost::Options options;
    options.netns = index >= 0 ? m_bridge.device(index) : "";
    options.withProvider = provider;
    options.program = DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(DEVICE_HOST_LIBS, '|');
    options.provider = DEVICE_HOST_PROVIDER;
    options.providerName = "NEB_SEC_Rel.so";
    return options;
  }

  // A started device with test service 1; with the provider it has a certificate of its own.
  // high asks for high security. index -1: the test's own namespace, without networking.
  Device &device(int index, bool provider, bool high = false, bool presence = false) {
    m_devices.push_back(std::make_unique<Device>());
    Device &device = *m_devices.back();
    device.host = std::make_unique<DeviceHost>(options(index, provider));
    device.address = index >= 0 ? NetnsBridge::address(index) : "";
    // Peers meet only by address here unless asked: no presence datagrams.
    device.host->command(presence ? "pref VREN/IAmHereEnabled=1" : "pref VREN/IAmHereEnabled=0", "pref");
    if (high)
      device.host->command("pref Security/HighSecurityEnabled=1", "pref");
    boot(device, provider);
    return device;
  }

  void boot(Device &device, bool provider, bool certificate = true) {
    std::string started = device.host->command("start", "start");
    device.uid = DeviceHost::field(started, "uid");
    EXPECT_FALSE(device.uid.empty()) << started;
    EXPECT_EQ(device.host->command("register 1", "registered"), "registered 1 0");
    if (provider && certificate) {
      EXPECT_EQ(device.ask("gencert user-" + device.uid.substr(0, 8) + " device 365"), "gencert 0");
    }
    if (!device.address.empty()) {
      // The announcement is what opens the listener to peers; with IAmHereEnabled off it
      // sends nothing.
      EXPECT_EQ(device.ask("net").substr(0, 6), "net 0 ") << device.host->transcript();
      EXPECT_EQ(device.ask("announce").substr(0, 11), "announced 0") << device.host->transcript();
    }
  }

  // Restarts a device with the same home: the same UID and stored certificate.
  void restart(Device &device, bool provider) {
    device.host->stop();
    device.host->start();
    boot(device, provider, false);
  }

  // Connects a to b by address and returns the HUIDs each gave the other.
  std::pair<std::string, std::string> connect(Device &a, Device &b) {
    EXPECT_EQ(a.ask("addpeer " + b.address + " 1"), "addpeer 0");
    std::string atA = a.arrivedHuid(), atB = b.arrivedHuid();
    EXPECT_FALSE(atA.empty()) << a.host->transcript() << errors(a);
    EXPECT_FALSE(atB.empty()) << b.host->transcript() << errors(b);
    return {atA, atB};
  }

  static std::string errors(Device &device) {
    std::ifstream in(device.host->home() / "stderr.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().substr(0, 3000);
  }

  // Nothing arrives at either device within a while several times what a handshake between
  // namespaces takes.
  static void expectNoArrival(Device &a, Device &b) {
    EXPECT_EQ(a.arrivedHuid(std::chrono::seconds(1)), "") << a.host->transcript();
    EXPECT_EQ(b.arrivedHuid(std::chrono::seconds(0)), "") << b.host->transcript();
  }

  NetnsBridge m_bridge{3};
  std::vector<std::unique_ptr<Device>> m_devices;
};

TEST_F(FacadeDevices, WithoutTheProviderEverySecurityOperationAnswers604AndNothingIsPresent) {
  Device &plain = device(-1, false);
  std::string line = plain.ask("allsec");
  std::vector<std::string> fields = DeviceHost::split(line, ' ');
  ASSERT_GT(fields.size(), 20u) << line;
  for (size_t i = 1; i + 1 < fields.size(); ++i)
    EXPECT_EQ(fields[i].substr(fields[i].find('=') + 1), "604") << fields[i];
  EXPECT_EQ(fields.back(), "present=0") << "no answer reads as a valid or trusted certificate";
}

// Secure connections carry service messages encrypted; plain ones in clear. The session
// message goes before SSL in both, so the tap must see the sender's UID either way.
struct WireRow {
  const char *name;
  bool provider;
  const char *secure;
  bool markerInClear;
};
const WireRow kWireRows[] = {{"tls", true, "secure 1", false}, {"plain", false, "secure 0", true}};
void PrintTo(const WireRow &row, std::ostream *out) { *out << row.name; }

class FacadeWire : public FacadeDevices, public ::testing::WithParamInterface<WireRow> {};

TEST_P(FacadeWire, ServiceMessagesAreOnlyReadableOnTheWireWithoutSecurity) {
  const WireRow &row = GetParam();
  BridgeTap tap(m_bridge.hub());
  Device &a = device(0, row.provider), &b = device(1, row.provider);
  ASSERT_TRUE(tap.ready());
  auto huids = connect(a, b);
  EXPECT_EQ(a.ask("secure " + huids.first), row.secure);
  EXPECT_EQ(b.ask("secure " + huids.second), row.secure);

  const std::string marker = "marker-7f3a9c-service-payload";
  EXPECT_EQ(a.ask("send 1 " + huids.first + " " + marker), "sent 0");
  ASSERT_TRUE(b.host->waitFor([&](const std::string &line) {
    return line.rfind("event 1 message " + huids.second + " auth=", 0) == 0 && line.find(marker) != std::string::npos;
  })) << b.host->transcript();
  EXPECT_TRUE(tap.saw(a.uid)) << "the tap sees the connection";
  EXPECT_EQ(tap.saw(marker), row.markerInClear);
}

INSTANTIATE_TEST_SUITE_P(Security, FacadeWire, ::testing::ValuesIn(kWireRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Each side's level comes from its provider and HighSecurityEnabled. On a plain connection a
// device without security takes the peer as authenticated, one with security does not (the
// peer proved nothing); over SSL no peer is authenticated until a service says so.
struct LevelRow {
  const char *name;
  bool aProvider, aHigh, bProvider, bHigh;
  bool connects;
  const char *secure;
  const char *aHearsAuth, *bHearsAuth;
};
const LevelRow kLevelRows[] = {
    {"standard_to_none", true, false, false, false, true, "secure 0", "auth=0", "auth=1"},
    {"none_to_standard", false, false, true, false, true, "secure 0", "auth=1", "auth=0"},
    {"high_to_none", true, true, false, false, false, "", "", ""},
    {"none_to_high", false, false, true, true, false, "", "", ""},
    {"high_to_standard", true, true, true, false, true, "secure 1", "auth=0", "auth=0"},
};

// The authenticated mark with which a message from the peer arrives at to.
std::string authOfNextMessage(Device &from, const std::string &huidAtFrom, Device &to, const std::string &text) {
  size_t before = to.host->lineCount();
  EXPECT_EQ(from.ask("send 1 " + huidAtFrom + " " + text), "sent 0");
  std::string mark;
  to.host->waitFor(
      [&](const std::string &line) {
        if (line.rfind("event 1 message ", 0) != 0 || line.find(" " + text) == std::string::npos)
          return false;
        mark = DeviceHost::field(line, "auth");
        return true;
      },
      DeviceHost::WAIT_LIMIT, before);
  return mark.empty() ? "" : "auth=" + mark;
}
void PrintTo(const LevelRow &row, std::ostream *out) { *out << row.name; }

class FacadeLevels : public FacadeDevices, public ::testing::WithParamInterface<LevelRow> {};

TEST_P(FacadeLevels, SecurityLevelsDecideWhetherAndHowPeersConnect) {
  const LevelRow &row = GetParam();
  Device &a = device(0, row.aProvider, row.aHigh), &b = device(1, row.bProvider, row.bHigh);
  if (!row.connects) {
    EXPECT_EQ(a.ask("addpeer " + b.address + " 1"), "addpeer 0");
    expectNoArrival(a, b);
    EXPECT_EQ(a.ask("peers"), "peers 0");
    EXPECT_EQ(b.ask("peers"), "peers 0");
    return;
  }
  auto huids = connect(a, b);
  EXPECT_EQ(a.ask("secure " + huids.first), row.secure);
  EXPECT_EQ(authOfNextMessage(b, huids.second, a, "one"), row.aHearsAuth);
  EXPECT_EQ(authOfNextMessage(a, huids.first, b, "two"), row.bHearsAuth);
  // A service vouches for the peer: its messages arrive authenticated from then on.
  EXPECT_EQ(a.ask("auth " + huids.first + " 1"), "auth 0");
  EXPECT_EQ(authOfNextMessage(b, huids.second, a, "three"), "auth=1");
}

INSTANTIATE_TEST_SUITE_P(Table, FacadeLevels, ::testing::ValuesIn(kLevelRows),
                         [](const auto &info) { return std::string(info.param.name); });

fs::path findFile(const fs::path &root, const std::string &name) {
  for (const auto &entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename() == name)
      return entry.path();
  return {};
}

TEST_F(FacadeDevices, APeerPresentingAnotherDevicesCertificateIsRefused) {
  Device &owner = device(0, true), &b = device(1, true), &thief = device(2, true);
  // The thief holds the owner's certificate and key, under its own UID.
  thief.host->stop();
  fs::path ownerCertificate = findFile(owner.host->home(), "local.cer");
  fs::path thiefCertificate = findFile(thief.host->home(), "local.cer");
  ASSERT_FALSE(ownerCertificate.empty());
  ASSERT_FALSE(thiefCertificate.empty());
  fs::copy_file(ownerCertificate, thiefCertificate, fs::copy_options::overwrite_existing);
  fs::copy_file(ownerCertificate.parent_path() / "local.key", thiefCertificate.parent_path() / "local.key",
                fs::copy_options::overwrite_existing);
  thief.host->start();
  boot(thief, true, false);

  EXPECT_EQ(thief.ask("addpeer " + b.address + " 1"), "addpeer 0");
  // The thief may take b for what it is; b ends the connection after the handshake.
  EXPECT_EQ(b.arrivedHuid(std::chrono::seconds(1)), "") << b.host->transcript();
  EXPECT_EQ(b.ask("peers"), "peers 0");
  EXPECT_TRUE(thief.host->until([&] { return thief.ask("peers") == "peers 0"; })) << thief.host->transcript();
  // The certificate itself is good: its owner connects.
  connect(owner, b);
}

TEST_F(FacadeDevices, PeersAddedByAddressBothWaysAtOnceConnectOnce) {
  Device &a = device(0, true), &b = device(1, true);
  a.host->send("addpeer " + b.address + " 1");
  b.host->send("addpeer " + a.address + " 1");
  std::string huidOfB = a.arrivedHuid(), huidOfA = b.arrivedHuid();
  ASSERT_FALSE(huidOfB.empty()) << a.host->transcript();
  ASSERT_FALSE(huidOfA.empty()) << b.host->transcript();
  // Services hear of the peer only over the connection both sides keep, so the first message
  // sent right after the arrival is neither refused nor lost with the dropped connection.
  auto crosses = [](Device &from, const std::string &huid, Device &to, const std::string &huidAtTo,
                    const std::string &text) {
    EXPECT_EQ(from.ask("send 1 " + huid + " " + text), "sent 0") << from.host->transcript();
    return to.host->waitFor(
        [&](const std::string &line) { return line.find("event 1 message " + huidAtTo) == 0 &&
                                              line.find(text) != std::string::npos; },
        DeviceHost::WAIT_LIMIT);
  };
  EXPECT_TRUE(crosses(a, huidOfB, b, huidOfA, "first")) << a.host->transcript() << b.host->transcript();
  EXPECT_TRUE(crosses(b, huidOfA, a, huidOfB, "first")) << a.host->transcript() << b.host->transcript();
  // Once settled, the kept connection still carries messages both ways.
  EXPECT_TRUE(crosses(a, huidOfB, b, huidOfA, "second")) << a.host->transcript() << b.host->transcript();
  EXPECT_TRUE(crosses(b, huidOfA, a, huidOfB, "second")) << a.host->transcript() << b.host->transcript();
  EXPECT_EQ(a.host->count("event 1 gone"), 0u) << a.host->transcript();
  EXPECT_EQ(b.host->count("event 1 gone"), 0u) << b.host->transcript();
  EXPECT_EQ(a.ask("peers"), "peers 1") << a.host->transcript() << b.host->transcript();
  EXPECT_EQ(b.ask("peers"), "peers 1") << a.host->transcript() << b.host->transcript();
  EXPECT_EQ(a.host->count("event 1 arrived"), 1u) << a.host->transcript();
  EXPECT_EQ(b.host->count("event 1 arrived"), 1u) << b.host->transcript();
  EXPECT_EQ(a.ask("addpeer " + b.address + " 1"), "addpeer 0") << "a known address is not tried again";
}

TEST_F(FacadeDevices, PeersAnnouncingEachOtherAtOnceLoseNoMessageSentRightAfterArrival) {
  // Both devices hear each other and connect at the same moment; one connection of the pair
  // is dropped, and a message sent over it just before must still arrive. The race is won
  // or lost by timing, so a few fresh pairs meet.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    m_devices.clear();
    Device &a = device(0, false, false, true), &b = device(1, false, false, true);
    std::string huidOfB, huidOfA;
    ASSERT_TRUE(a.host->until(
        [&] {
          a.host->send("announce");
          b.host->send("announce");
          if (huidOfB.empty())
            huidOfB = a.arrivedHuid(std::chrono::seconds(0));
          if (huidOfA.empty())
            huidOfA = b.arrivedHuid(std::chrono::seconds(0));
          return !huidOfB.empty() && !huidOfA.empty();
        },
        DeviceHost::WAIT_LIMIT))
        << a.host->transcript() << b.host->transcript();
    a.host->send("send 1 " + huidOfB + " from-a");
    b.host->send("send 1 " + huidOfA + " from-b");
    EXPECT_TRUE(b.host->waitFor(
        [&](const std::string &line) {
          return line.rfind("event 1 message " + huidOfA + " ", 0) == 0 && line.find("from-a") != std::string::npos;
        },
        DeviceHost::WAIT_LIMIT))
        << a.host->transcript() << b.host->transcript();
    EXPECT_TRUE(a.host->waitFor(
        [&](const std::string &line) {
          return line.rfind("event 1 message " + huidOfB + " ", 0) == 0 && line.find("from-b") != std::string::npos;
        },
        DeviceHost::WAIT_LIMIT))
        << a.host->transcript() << b.host->transcript();
  }
}

TEST_F(FacadeDevices, ClosingRightAfterPeersAddedBothWaysEndsThePeerForGood) {
  Device &a = device(0, true), &b = device(1, true);
  a.host->send("addpeer " + b.address + " 1");
  b.host->send("addpeer " + a.address + " 1");
  std::string huidOfB = a.arrivedHuid(), huidOfA = b.arrivedHuid();
  ASSERT_FALSE(huidOfB.empty()) << a.host->transcript();
  ASSERT_FALSE(huidOfA.empty()) << b.host->transcript();
  // Closed while the second connection may still be settling: that one must not quietly
  // take the closed one's place. A connection of the peer still on its way may enter anew,
  // but then with an arrival, and both sides agree on whether they are connected.
  EXPECT_EQ(a.ask("close " + huidOfB), "close 0");
  EXPECT_TRUE(a.host->waitForLine("event 1 gone " + huidOfB)) << a.host->transcript();
  auto live = [](Device &device) {
    return device.host->count("event 1 arrived") - device.host->count("event 1 gone");
  };
  EXPECT_TRUE(a.host->until(
      [&] {
        return live(a) == live(b) && a.ask("peers") == "peers " + std::to_string(live(a)) &&
               b.ask("peers") == "peers " + std::to_string(live(b));
      }))
      << a.host->transcript() << b.host->transcript();
}

TEST_F(FacadeDevices, APeerThatReconnectsKeepsItsHandle) {
  Device &a = device(0, true), &b = device(1, true);
  auto huids = connect(a, b);
  const std::string huidOfB = huids.first;
  EXPECT_EQ(a.ask("peerip " + huidOfB), "peerip 0 " + b.address);
  EXPECT_EQ(a.ask("uid " + huidOfB), "uid 0 " + b.uid);
  EXPECT_EQ(a.ask("huid " + b.uid), "huid 0 " + huidOfB);

  // a ends the connection, so that b's listening port is not held by a closing connection
  // when b starts again.
  EXPECT_EQ(a.ask("close " + huidOfB), "close 0");
  EXPECT_TRUE(a.host->waitForLine("event 1 gone " + huidOfB)) << a.host->transcript();
  EXPECT_TRUE(b.host->waitForLine("event 1 gone " + huids.second)) << b.host->transcript();
  EXPECT_EQ(a.ask("close " + huidOfB), "close 642") << "no connection left to close";
  EXPECT_EQ(a.ask("peerip " + huidOfB), "peerip 642 ");
  restart(b, true);
  size_t before = a.host->lineCount();
  EXPECT_EQ(a.ask("addpeer " + b.address + ":7550 1"), "addpeer 0");
  EXPECT_TRUE(a.host->waitFor([&](const std::string &line) { return line == "event 1 arrived " + huidOfB; },
                              DeviceHost::WAIT_LIMIT, before))
      << a.host->transcript() << errors(a) << b.host->transcript() << errors(b);
}

// A service reaches peers through its own base: an address it adds connects both devices,
// and one where nothing listens comes back to it as error 651.
TEST_F(FacadeDevices, AServiceAddsAPeerByAddressAndHearsWhenTheConnectionFails) {
  Device &a = device(0, false), &b = device(1, false);
  EXPECT_EQ(a.ask("svcaddpeer 1 " + b.address), "svcaddpeer 0");
  EXPECT_FALSE(a.arrivedHuid().empty()) << a.host->transcript();
  EXPECT_FALSE(b.arrivedHuid().empty()) << b.host->transcript();
  Device &c = device(2, false);
  EXPECT_EQ(c.ask("svcaddpeer 1 " + b.address + ":7551"), "svcaddpeer 0");
  EXPECT_TRUE(c.host->waitForLine("event 1 error 651")) << c.host->transcript();
}

TEST_F(FacadeDevices, LoopbackAndOwnAddressesAreNotTriedAndAGivenPortIsUsed) {
  Device &a = device(0, false);
  PortWatch own(m_bridge.device(0), 7551), other(m_bridge.device(1), 7551);
  ASSERT_TRUE(own.ready());
  ASSERT_TRUE(other.ready());
  for (const char *address : {"127.0.0.1:7551", "127.200.1.1:7551", "localhost:7551", "10.77.0.1:7551"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(a.ask(std::string("addpeer ") + address + " 1"), "addpeer 0");
  }
  EXPECT_EQ(a.ask("addpeer 10.77.0.2:7551 0"), "addpeer 0");
  EXPECT_TRUE(a.host->until([&] { return other.connections() > 0; })) << "the given port is used";
  EXPECT_EQ(own.connections(), 0) << "loopback and own addresses lead back to this device";
  EXPECT_EQ(a.ask("ip"), "ip 10.77.0.1 10.77.0.1") << "loopback is no local address of the device";
}

TEST_F(FacadeDevices, ImportedCertificatesMustBeThePeersAndTheInBandOneIsThenTrusted) {
  Device &a = device(0, true), &b = device(1, true), &c = device(-1, true);
  auto huids = connect(a, b);
  const std::string huid = huids.first;
  EXPECT_EQ(a.ask("inband " + huid), "inband 0 uid=" + b.uid + " valid=0");
  std::string untrusted = a.ask("trusted " + huid);
  EXPECT_NE(untrusted.substr(0, 10), "trusted 0 ") << "nothing is stored for the peer yet";
  EXPECT_EQ(untrusted.substr(untrusted.size() - 2), " 0") << untrusted;

  fs::path own = a.host->home() / "own.cer", other = c.host->home() / "other.cer",
           junk = a.host->home() / "junk.cer";
  EXPECT_EQ(a.ask("export " + own.string()), "export 0");
  EXPECT_EQ(c.ask("export " + other.string()), "export 0");
  std::ofstream(junk) << "not a certificate";
  EXPECT_EQ(a.ask("import " + huid + " " + own.string()), "import 784");
  EXPECT_EQ(a.ask("import " + huid + " " + other.string()), "import 783");
  EXPECT_EQ(a.ask("import " + huid + " " + junk.string()), "import 808");
  EXPECT_EQ(a.ask("import 999 " + other.string()), "import 642");
  EXPECT_EQ(a.ask("certs"), "certs 0") << "refused imports store nothing";

  EXPECT_EQ(a.ask("importinband " + huid), "import 0");
  EXPECT_EQ(a.ask("certs"), "certs 0 " + b.uid);
  EXPECT_EQ(a.ask("trusted " + huid), "trusted 0 1");
}

TEST_F(FacadeDevices, RemovalByAgeTakesCertificatesMadeBeforeTheTime) {
  Device &a = device(0, true), &b = device(1, true);
  auto huids = connect(a, b);
  ASSERT_EQ(a.ask("importinband " + huids.first), "import 0");
  EXPECT_EQ(a.ask("removeold -1"), "removeold 0");
  EXPECT_EQ(a.ask("certs"), "certs 0 " + b.uid) << "made after the time: kept";
  EXPECT_EQ(a.ask("removeold 1"), "removeold 0");
  EXPECT_EQ(a.ask("certs"), "certs 0") << "made before the time: removed";
}

} // namespace
