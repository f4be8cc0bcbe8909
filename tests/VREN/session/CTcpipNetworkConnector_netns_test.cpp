// Devices find each other over discovery datagrams between network namespaces on one
// bridge: one device host per namespace, each with its own home and UID.
#include "CTcpipNetworkConnector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "NetnsBridge.h"
#include "SessionTestSupport.h"

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;

const int kServices[] = {1, 2};

// HUIDs that a service of the device heard with the event ("arrived" or "gone").
std::multiset<std::string> heard(DeviceHost &host, int service, const std::string &event) {
  std::multiset<std::string> huids;
  std::string prefix = "event " + std::to_string(service) + " " + event + " ";
  for (const std::string &line : host.lines())
    if (line.rfind(prefix, 0) == 0)
      huids.insert(line.substr(prefix.size()));
  return huids;
}

class Devices : public ::testing::Test {
protected:
  // False when the namespaces cannot be made: the test is skipped and must end there.
  bool make(int count) {
    m_bridge = std::make_unique<NetnsBridge>(count);
    if (m_bridge->ok())
      return true;
    [&] { GTEST_SKIP() << m_bridge->why(); }();
    return false;
  }
  DeviceHost &add(int index, const std::vector<std::string> &prefs) {
    auto host = std::make_unique<DeviceHost>(sessiontest::hostOptions("", m_bridge->device(index)));
    m_prefs[index] = prefs;
    configure(*host, prefs);
    m_hosts[index] = std::move(host);
    return *m_hosts[index];
  }
  static void configure(DeviceHost &host, const std::vector<std::string> &prefs) {
    for (const std::string &pref : prefs)
      host.command("pref " + pref, "pref");
    host.command("start", "start");
    for (int service : kServices)
      host.command("register " + std::to_string(service), "registered");
    host.command("net", "net");
  }
  DeviceHost &host(int index) { return *m_hosts[index]; }

  // Every device announces, round after round, until test holds; bounded.
  bool announceUntil(const std::vector<int> &devices, const std::function<bool()> &test, int rounds = 40) {
    for (int round = 0; round < rounds; ++round) {
      for (int index : devices)
        host(index).send("announce");
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (std::chrono::steady_clock::now() < until) {
        if (test())
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return test();
  }
  bool everyServiceHeard(int index, size_t arrivals) {
    for (int service : kServices)
      if (heard(host(index), service, "arrived").size() < arrivals)
        return false;
    return true;
  }
  int peers(int index) {
    std::string line = host(index).command("peers", "peers");
    return line.size() > 6 ? std::stoi(line.substr(6)) : -1;
  }

  std::unique_ptr<NetnsBridge> m_bridge;
  std::map<int, std::unique_ptr<DeviceHost>> m_hosts;
  std::map<int, std::vector<std::string>> m_prefs;
};

class ThreeDevices : public Devices, public ::testing::WithParamInterface<const char *> {};

TEST_P(ThreeDevices, EveryPairConnectsOnceAndARestartedPeerKeepsItsHandle) {
  if (!make(3))
    return;
  std::string mode = GetParam();
  std::vector<std::string> prefs = {std::string("VREN/MulticastEnabled=") + (mode == "multicast" ? "1" : "0"),
                                    std::string("VREN/BroadcastEnabled=") + (mode == "broadcast" ? "1" : "0")};
  for (int i = 0; i < 3; ++i)
    add(i, prefs);
  ASSERT_TRUE(announceUntil({0, 1, 2}, [&] { return everyServiceHeard(0, 2) && everyServiceHeard(1, 2) && everyServiceHeard(2, 2); }))
      << host(0).transcript() << host(1).transcript() << host(2).transcript();
  // A few more announcements change nothing: connected peers are not connected again.
  announceUntil({0, 1, 2}, [] { return false; }, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(peers(i), 2) << "device " << i;
    for (int service : kServices) {
      std::multiset<std::string> arrived = heard(host(i), service, "arrived");
      EXPECT_EQ(arrived.size(), 2u) << "device " << i << " service " << service << "\n" << host(i).transcript();
      EXPECT_EQ(std::set<std::string>(arrived.begin(), arrived.end()).size(), 2u) << "one handle per peer";
      EXPECT_TRUE(heard(host(i), service, "gone").empty()) << host(i).transcript();
    }
  }

  host(2).stop();
  for (int i : {0, 1}) {
    ASSERT_TRUE(host(i).until([&] {
      return heard(host(i), 1, "gone").size() == 1 && heard(host(i), 2, "gone").size() == 1;
    })) << host(i).transcript();
  }
  std::string goneOn0 = *heard(host(0), 1, "gone").begin();

  host(2).start();
  configure(host(2), m_prefs[2]);
  // Each service hears the arrival in turn: wait for the last one on both devices.
  ASSERT_TRUE(announceUntil({0, 1, 2}, [&] {
    for (int i : {0, 1})
      for (int service : kServices)
        if (heard(host(i), service, "arrived").size() != 3)
          return false;
    return true;
  })) << host(0).transcript();
  EXPECT_EQ(heard(host(0), 1, "arrived").count(goneOn0), 2u) << "the restarted device has its old handle";
  for (int i : {0, 1}) {
    EXPECT_EQ(heard(host(i), 1, "gone").size(), 1u);
    EXPECT_EQ(heard(host(i), 2, "arrived").size(), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Discovery, ThreeDevices, ::testing::Values("multicast", "broadcast"));

TEST_F(Devices, TwoDevicesAnnouncingAtOnceConnectExactlyOnce) {
  if (!make(2))
    return;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    m_hosts.clear();
    add(0, {});
    add(1, {});
    // Both are ready to hear before either speaks, then both speak at once.
    host(0).send("announce");
    host(1).send("announce");
    ASSERT_TRUE(announceUntil({0, 1}, [&] { return everyServiceHeard(0, 1) && everyServiceHeard(1, 1); }))
        << host(0).transcript() << host(1).transcript();
    announceUntil({0, 1}, [] { return false; }, 3);
    for (int i : {0, 1}) {
      EXPECT_EQ(peers(i), 1);
      EXPECT_EQ(heard(host(i), 1, "arrived").size(), 1u) << host(i).transcript();
      EXPECT_TRUE(heard(host(i), 1, "gone").empty()) << host(i).transcript();
    }
    host(0).send("send 1 " + *heard(host(0), 1, "arrived").begin() + " ping");
    EXPECT_TRUE(host(1).waitFor([](const std::string &line) { return line.find(" ping") != std::string::npos; }))
        << "the one connection carries messages";
  }
}

TEST_F(Devices, DuplicateUidStopsTheNewcomerOnlyAndSpoofedNoticesAreIgnored) {
  if (!make(3))
    return;
  const std::string shared = "0dddd000-11111111-22222222-33333333";
  DeviceHost &established = add(0, {"VREN/UID=" + shared});
  established.command("announce", "announced");
  DeviceHost &newcomer = add(1, {"VREN/UID=" + shared});
  newcomer.command("announce", "announced");
  // The established device answers the newcomer's announcement; the newcomer believes the
  // notice once it has heard the established device announce the UID from that address.
  // each of its two services is told, one after the other
  ASSERT_TRUE(announceUntil({0}, [&] {
    return newcomer.count("event 1 error 606") >= 1 && newcomer.count("event 2 error 606") >= 1;
  })) << newcomer.transcript();
  EXPECT_EQ(newcomer.count("event 1 error 606"), 1u);
  EXPECT_EQ(newcomer.count("event 2 error 606"), 1u);
  EXPECT_NE(newcomer.command("announce", "announced").find("iamhere=0"), std::string::npos) << "it stopped announcing";
  EXPECT_NE(established.command("announce", "announced").find("iamhere=1"), std::string::npos);
  EXPECT_EQ(established.count("event 1 error 606"), 0u) << established.transcript();

  // A third device forges a notice about the established device's instance.
  std::string instance = DeviceHost::field(established.command("info", "info"), "instance");
  DeviceHost &outsider = add(2, {});
  std::string forged = "NEB_DUPLUID_001 1 2 " + shared + " " + instance;
  ASSERT_EQ(outsider.command("udp " + NetnsBridge::address(0) + " 7550 " + forged, "udp"), "udp 0");
  ASSERT_EQ(outsider.command("udp 10.77.0.255 7550 " + forged, "udp"), "udp 0");
  ASSERT_TRUE(announceUntil({0, 2}, [&] { return everyServiceHeard(0, 1) && everyServiceHeard(2, 1); }))
      << "the established device still discovers\n" << established.transcript();
  EXPECT_EQ(established.count("event 1 error 606"), 0u);
  EXPECT_EQ(heard(outsider, 1, "arrived").size(), 1u) << "the stopped newcomer never connects";
}

TEST_F(Devices, MalformedDatagramsNeverCrashOrConnect) {
  if (!make(2))
    return;
  DeviceHost &device = add(0, {});
  device.command("announce", "announced");
  DeviceHost &sender = add(1, {});
  std::string uid = "0eeee000-11111111-22222222-33333333", instance = "0ffff000-11111111-22222222-33333333";
  std::string ids = uid + " " + instance;
  std::vector<std::string> datagrams = {
      "NEB_IAMHERE_001",
      "NEB_IAMHERE_001 1 2",
      "NEB_IAMHERE_001 1 2 0 " + ids,
      "NEB_IAMHERE_001 1 2 0 " + ids + " 0",
      "NEB_IAMHERE_001 1 2 0 " + ids + " 70000",
      "NEB_IAMHERE_001 1 2 0 not-a-uid " + instance + " 7550",
      "NEB_IAMHERE_001 1 2 0 " + uid + " bad 7550",
      "NEB_IAMHERE_001 1 2 1 " + ids + " 7550", // secure flag on a device without a provider
      "NEB_IAMHERE_001 1 2 0 " + ids + " 7550 " + std::string(190, 'x'),
      "NEB_DUPLUID_001 1 2",
      "NEB_DUPLUID_001 1 2 x y",
      "HELLO 1 2 0 " + ids + " 7550",
      std::string(199, 'A'),
  };
  for (const std::string &datagram : datagrams)
    ASSERT_EQ(sender.command("udp " + NetnsBridge::address(0) + " 7550 " + datagram, "udp"), "udp 0") << datagram;
  // Liveness: the device answers, and it connected to nobody.
  EXPECT_NE(device.command("info", "info"), "");
  EXPECT_EQ(peers(0), 0);
  EXPECT_EQ(device.count("event 1 arrived"), 0u) << device.transcript();
  device.stop();
  EXPECT_EQ(device.exitCode(), 0) << device.errors();
}

TEST_F(Devices, PresenceLeadsOnlyToTheSenderAndAddressesOnALocalNetwork) {
  if (!make(3))
    return;
  DeviceHost &device = add(0, {});
  device.command("announce", "announced");
  // The target listens but announces nothing, so only the forged datagram can bring the
  // device to it.
  DeviceHost &target = add(2, {"VREN/IAmHereEnabled=0", "VREN/TCPPort=7551"});
  target.command("announce", "announced");
  DeviceHost &sender = add(1, {"VREN/IAmHereEnabled=0"});
  std::string ids = "0aaaa000-11111111-22222222-33333333 0bbbb000-11111111-22222222-33333333";
  // Four addresses off every network of the device come first: taken as they stand they
  // would fill the four connect addresses. The device skips them and tries the target (on
  // its network) and the sender itself, where nothing listens on that port.
  std::string forged = "NEB_IAMHERE_001 1 2 0 " + ids + " 7551 192.0.2.1 198.51.100.7 203.0.113.9 192.0.2.77 " + NetnsBridge::address(2);
  ASSERT_EQ(sender.command("udp " + NetnsBridge::address(0) + " 7550 " + forged, "udp"), "udp 0");
  EXPECT_TRUE(target.until([&] { return target.count("event 1 arrived") == 1; })) << device.transcript();
  EXPECT_TRUE(device.until([&] { return peers(0) == 1; }));
}

// Whether the namespace's eth0 is in the discovery group (the kernel's membership list).
bool inDiscoveryGroup(const std::string &netns) {
  testsupport::TempDir folder;
  std::string file = (folder / "igmp").string();
  std::string command = "ip netns exec " + netns + " cat /proc/net/igmp > " + file;
  if (std::system(command.c_str()) != 0)
    return false;
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // 228.227.226.225 as the kernel prints it: the address's bytes in memory order, in hex.
  size_t eth0 = text.find("eth0");
  return eth0 != std::string::npos && text.find("E1E2E3E4", eth0) != std::string::npos;
}

TEST_F(Devices, AnAddressThatAppearsLaterJoinsTheDiscoveryGroup) {
  if (!make(1))
    return;
  std::string netns = m_bridge->device(0);
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", netns, "addr", "flush", "dev", "eth0"}));
  add(0, {"VREN/MulticastEnabled=1"});
  EXPECT_FALSE(inDiscoveryGroup(netns)) << "no address, no membership";
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", netns, "addr", "add", NetnsBridge::address(0) + "/24", "dev", "eth0"}));
  EXPECT_TRUE(host(0).until([&] { return inDiscoveryGroup(netns); })) << "the address monitor joined the group";
}

// The device keeps its local networks while nothing changes; what it says of them (and what
// discovery weighs announced addresses against) follows an address that comes or goes and a
// link that goes down or comes up.
TEST_F(Devices, TheLocalAddressesFollowEveryChangeWhileTheDeviceRuns) {
  if (!make(1))
    return;
  std::string netns = m_bridge->device(0);
  DeviceHost &device = add(0, {});
  auto addresses = [&] { return device.command("ip", "ip "); };
  auto shows = [&](const std::string &address) { return addresses().find(" " + address) != std::string::npos; };
  ASSERT_TRUE(shows(NetnsBridge::address(0))) << addresses();
  struct TStep {
    std::vector<std::string> command;
    std::string address;
    bool shown;
  };
  const std::string added = "10.78.0.1";
  const std::vector<TStep> steps = {
      {{"ip", "-n", netns, "addr", "add", added + "/24", "dev", "eth0"}, added, true},
      {{"ip", "-n", netns, "addr", "del", added + "/24", "dev", "eth0"}, added, false},
      {{"ip", "-n", netns, "link", "set", "eth0", "down"}, NetnsBridge::address(0), false},
      {{"ip", "-n", netns, "link", "set", "eth0", "up"}, NetnsBridge::address(0), true},
  };
  for (const TStep &step : steps) {
    // Asked once before the change, so that what the device holds is the state before it.
    addresses();
    ASSERT_TRUE(NetnsBridge::run(step.command)) << step.command[4];
    EXPECT_TRUE(device.until([&] { return shows(step.address) == step.shown; }))
        << step.command[4] << " " << step.command[5] << ": " << addresses();
  }
}

// Listens on the discovery port inside a namespace (on a thread of its own, which alone
// enters the namespace) and records, for every datagram, whether it came by multicast.
class Sniffer {
public:
  Sniffer(const std::string &netns, const std::string &address) {
    m_thread = std::thread([this, netns, address] { run(netns, address); });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(5), [this] { return m_ready; });
  }
  ~Sniffer() {
    m_stop = true;
    m_thread.join();
  }
  bool ready() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ready && m_fd >= 0;
  }
  std::string kinds() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_kinds;
  }

private:
  void run(const std::string &netns, const std::string &address) {
    int nsFd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd >= 0 && setns(nsFd, CLONE_NEWNET) == 0) {
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
      setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
      struct sockaddr_in local = {};
      local.sin_family = AF_INET;
      local.sin_port = htons(7550);
      struct ip_mreq membership = {};
      inet_pton(AF_INET, "228.227.226.225", &membership.imr_multiaddr);
      inet_pton(AF_INET, address.c_str(), &membership.imr_interface);
      if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) == 0 &&
          setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0)
        m_fd = fd;
      else
        close(fd);
    }
    if (nsFd >= 0)
      close(nsFd);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_ready = true;
    }
    m_changed.notify_all();
    while (m_fd >= 0 && !m_stop) {
      struct pollfd fds = {m_fd, POLLIN, 0};
      if (poll(&fds, 1, 50) <= 0)
        continue;
      char data[256], control[256];
      struct iovec io = {data, sizeof(data)};
      struct msghdr message = {};
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof(control);
      if (recvmsg(m_fd, &message, 0) < 0)
        continue;
      for (struct cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO)
          continue;
        struct in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(header), sizeof(info));
        std::lock_guard<std::mutex> guard(m_lock);
        m_kinds += (ntohl(info.ipi_addr.s_addr) >> 28) == 0xE ? "M" : "B";
      }
    }
    if (m_fd >= 0)
      close(m_fd);
  }

  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_ready = false;
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::string m_kinds;
};

// Counts TCP connections to a port inside a namespace, closing each at once.
class ConnectionCounter {
public:
  ConnectionCounter(const std::string &netns, int port) {
    m_thread = std::thread([this, netns, port] { run(netns, port); });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(5), [this] { return m_ready; });
  }
  ~ConnectionCounter() {
    m_stop = true;
    m_thread.join();
  }
  bool ready() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ready && m_listening;
  }
  int count() const { return m_count; }

private:
  void run(const std::string &netns, int port) {
    int fd = -1;
    int nsFd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd >= 0 && setns(nsFd, CLONE_NEWNET) == 0) {
      fd = socket(AF_INET, SOCK_STREAM, 0);
      struct sockaddr_in local = {};
      local.sin_family = AF_INET;
      local.sin_port = htons(static_cast<unsigned short>(port));
      if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 || listen(fd, 64) != 0) {
        close(fd);
        fd = -1;
      }
    }
    if (nsFd >= 0)
      close(nsFd);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_ready = true;
      m_listening = fd >= 0;
    }
    m_changed.notify_all();
    while (fd >= 0 && !m_stop) {
      struct pollfd fds = {fd, POLLIN, 0};
      if (poll(&fds, 1, 50) <= 0)
        continue;
      int accepted = accept(fd, nullptr, nullptr);
      if (accepted >= 0) {
        ++m_count;
        close(accepted);
      }
    }
    if (fd >= 0)
      close(fd);
  }

  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_ready = false;
  bool m_listening = false;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_count{0};
};

// Of two devices that hear each other, the one whose UID sorts first calls at once and the
// other waits a moment for that call; a peer that never calls is called all the same. Either
// way a flood of its presence brings few attempts.
TEST_F(Devices, AFloodOfPresenceFromOneSenderLeadsToFewConnectionAttempts) {
  if (!make(3))
    return;
  DeviceHost &device = add(0, {"VREN/UID=80000000-11111111-22222222-33333333"});
  device.command("announce", "announced");
  // Each from a device of its own: a sender's presence brings one attempt a second at most.
  struct Case {
    const char *uid;
    int device;
  } cases[] = {{"0aaaa000-11111111-22222222-33333333", 1}, {"faaaa000-11111111-22222222-33333333", 2}};
  for (const Case &peer : cases) {
    SCOPED_TRACE(peer.uid);
    DeviceHost &sender = add(peer.device, {"VREN/IAmHereEnabled=0"});
    ConnectionCounter counter(m_bridge->device(peer.device), 7600);
    ASSERT_TRUE(counter.ready());
    std::string presence =
        std::string("NEB_IAMHERE_001 1 2 0 ") + peer.uid + " 0bbbb000-11111111-22222222-33333333 7600";
    for (int i = 0; i < 30; ++i)
      ASSERT_EQ(sender.command("udp " + NetnsBridge::address(0) + " 7550 " + presence, "udp"), "udp 0");
    EXPECT_TRUE(device.until([&] { return counter.count() >= 1; })) << "the presence is answered";
    device.until([] { return false; }, std::chrono::milliseconds(800)); // room for attempts too many
    // The datagrams came within well under the one-second turn of a sender; a slow machine
    // may let a second turn start.
    EXPECT_LE(counter.count(), 2);
  }
}

TEST_F(Devices, WithBothWaysTheFirstAnnouncementGoesBothWaysThenTheyAlternate) {
  if (!make(2))
    return;
  Sniffer sniffer(m_bridge->device(1), NetnsBridge::address(1));
  ASSERT_TRUE(sniffer.ready());
  DeviceHost &device = add(0, {});
  for (int i = 0; i < 5; ++i)
    device.command("announce", "announced");
  EXPECT_TRUE(device.until([&] { return sniffer.kinds().size() >= 6; })) << sniffer.kinds();
  device.until([] { return false; }, std::chrono::milliseconds(200)); // room for any datagram too many
  EXPECT_EQ(sniffer.kinds(), "MBMBMB") << "both, multicast, broadcast, multicast, broadcast";
}

// TCP connections opened from inside a namespace and held open; tells how many the other
// side has closed.
class HeldConnections {
public:
  HeldConnections(const std::string &netns, const std::string &address, int port, int count) {
    std::thread([&] {
      int nsFd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
      if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
        if (nsFd >= 0)
          close(nsFd);
        return;
      }
      close(nsFd);
      struct sockaddr_in target = {};
      target.sin_family = AF_INET;
      target.sin_port = htons(static_cast<unsigned short>(port));
      inet_pton(AF_INET, address.c_str(), &target.sin_addr);
      for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) == 0)
          m_fds.push_back(fd);
        else if (fd >= 0)
          close(fd);
      }
    }).join();
  }
  ~HeldConnections() { closeAll(); }
  size_t opened() const { return m_fds.size(); }
  void closeAll() {
    for (int fd : m_fds)
      close(fd);
    m_fds.clear();
  }
  // Connections whose other side has closed them.
  size_t closedByPeer() const {
    size_t closed = 0;
    for (int fd : m_fds) {
      struct pollfd fds = {fd, POLLIN, 0};
      char byte = 0;
      if (poll(&fds, 1, 0) > 0 && recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
        ++closed;
    }
    return closed;
  }

private:
  std::vector<int> m_fds;
};

// Descriptors a process holds open.
int openDescriptors(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

// One address opens many connections and says nothing on them: the device keeps only as many
// as one address may hold (each holds its descriptors; none holds a thread), closes the rest
// at once, still connects to another device, and what the held ones took goes back once they
// are gone.
TEST_F(Devices, ManyConnectionsFromOneAddressAreBounded) {
  const int kFlood = 80, kBound = CTcpipNetworkConnector::MAX_ACCEPTED_PER_ADDRESS;
  make(3);
  if (IsSkipped())
    return;
  DeviceHost &device = add(0, {});
  device.command("announce", "announced");
  auto threads = [&] { return std::stoi(DeviceHost::split(device.command("threads", "threads"), ' ').back()); };
  const int baseline = threads();
  const int port = std::stoi(DeviceHost::field(device.command("info", "info"), "port"));

  HeldConnections flood(m_bridge->device(1), NetnsBridge::address(0), port, kFlood);
  // The listening queue is short: a few attempts of such a burst may be refused outright.
  const size_t opened = flood.opened();
  ASSERT_GT(opened, (size_t)kBound + 10);
  EXPECT_TRUE(device.until([&] { return flood.closedByPeer() >= opened - kBound; }))
      << flood.closedByPeer() << " of " << opened << " closed";
  EXPECT_EQ(flood.closedByPeer(), opened - kBound);
  EXPECT_LE(threads(), baseline + kBound);

  add(2, {});
  EXPECT_TRUE(announceUntil({0, 2}, [&] { return everyServiceHeard(0, 1) && everyServiceHeard(2, 1); }))
      << host(0).transcript() << host(2).transcript();

  const int withPeer = openDescriptors(device.pid());
  flood.closeAll();
  EXPECT_TRUE(device.until([&] { return openDescriptors(device.pid()) <= withPeer - kBound; }))
      << "descriptors " << openDescriptors(device.pid()) << ", with the held connections " << withPeer;
  EXPECT_LE(threads(), baseline + kBound);
}

} // namespace
