// The test manager with running tests, in network namespaces (10.77.0.1 and 10.77.0.2 on
// one bridge; nobody has 10.77.0.3 or 10.77.0.9): the log of a test with all defaults,
// new devices, peers added before and during a test, two devices measuring each other, and
// failures logged once. Managers are made and driven on threads inside their namespace, so
// their probes are made there. Needs root; skipped otherwise.
#include "NEB_CSupportFile.h"
#include "NEB_CSystemDump.h"
#include "NEB_CSystemIPHelper.h"
#include "NEB_CRegistryKey.h"
#include "NetnsBridge.h"
#include "win32_system.h"
#include "Reach_ManagerFixture.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace {

using reachtest::countContaining;
using reachtest::PlainSocket;
using reachtest::loggedTexts;
using reachtest::logLines;
using reachtest::ManagerDevice;
using reachtest::RecordingView;
using reachtest::TestManager;
using reachtest::utf8;
using reachtest::ViewResult;
using reachtest::waitForLogLine;
using testsupport::NetnsBridge;

class ManagerNetns : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root for network namespaces";
    m_net = std::make_unique<NetnsBridge>(2);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    m_device = std::make_unique<ManagerDevice>();
  }
  void TearDown() override {
    // Managers (and their probes) end before their namespaces and hives go.
    m_managers.clear();
    m_device.reset();
    m_net.reset();
  }

  TestManager *make(int device, RecordingView *view, const std::string &hostName) {
    TestManager *made = nullptr;
    EXPECT_TRUE(m_net->runInside(device, [&] {
      m_managers.push_back(std::make_unique<TestManager>(view, hostName));
      made = m_managers.back().get();
    }));
    return made;
  }
  void inside(int device, const std::function<void()> &work) { ASSERT_TRUE(m_net->runInside(device, work)); }
  static void shortPeriods() {
    ManagerDevice::set("frequency qty", "200");
    ManagerDevice::set("frequency units", "milliseconds");
  }
  static bool received(TestManager *manager, int kind, const char *sender, int sequence, const char *payload) {
    manager->onPacketReceived(kind, 5009, LUM_CString(sender), sequence, LUM_CString(payload));
    return true;
  }

  std::unique_ptr<NetnsBridge> m_net;
  std::unique_ptr<ManagerDevice> m_device;
  std::vector<std::unique_ptr<TestManager>> m_managers;
  RecordingView m_view;
};

// The IPv4 packets a device sends on its link, recorded from the start until the object
// ends: destination, protocol and, for ICMP, the type and for TCP the flags and the source
// port (one per connect: the SYNs the kernel sends again for a connect keep it).
class OutgoingPackets {
public:
  struct Packet {
    std::string destination;
    int protocol;
    int typeOrFlags;
    int sourcePort;
  };

  OutgoingPackets(const NetnsBridge &net, int device) {
    net.runInside(device, [&] {
      // Only a tap of every protocol sees what the device sends.
      m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
      sockaddr_ll link = {};
      link.sll_family = AF_PACKET;
      link.sll_protocol = htons(ETH_P_ALL);
      link.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
      if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&link), sizeof link) != 0) {
        close(m_fd);
        m_fd = -1;
      }
    });
    if (m_fd >= 0)
      m_reader = std::thread([this] { read(); });
  }
  ~OutgoingPackets() {
    m_stop = true;
    if (m_reader.joinable())
      m_reader.join();
    if (m_fd >= 0)
      close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  std::vector<Packet> packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
  }

private:
  void read() {
    while (!m_stop) {
      pollfd wait = {m_fd, POLLIN, 0};
      if (poll(&wait, 1, 50) != 1)
        continue;
      unsigned char bytes[2000];
      sockaddr_ll from = {};
      socklen_t size = sizeof from;
      ssize_t got = recvfrom(m_fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from), &size);
      if (got < static_cast<ssize_t>(sizeof(iphdr)) || from.sll_pkttype != PACKET_OUTGOING ||
          from.sll_protocol != htons(ETH_P_IP))
        continue;
      const iphdr *header = reinterpret_cast<const iphdr *>(bytes);
      size_t body = header->ihl * 4u;
      int detail = -1, sourcePort = -1;
      if (header->protocol == IPPROTO_ICMP && got > static_cast<ssize_t>(body)) {
        detail = bytes[body];
      } else if (header->protocol == IPPROTO_TCP && got > static_cast<ssize_t>(body + 13)) {
        detail = bytes[body + 13];
        sourcePort = bytes[body] << 8 | bytes[body + 1];
      }
      char destination[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &header->daddr, destination, sizeof destination);
      std::lock_guard<std::mutex> guard(m_lock);
      m_packets.push_back({destination, header->protocol, detail, sourcePort});
    }
  }

  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
  mutable std::mutex m_lock;
  std::vector<Packet> m_packets;
};

// A UDP datagram to the address and port whose sender address is the given one, as a host
// on the link can make it.
bool sendForged(const char *sender, const char *to, int port, const std::string &payload) {
  PlainSocket raw(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW), true);
  std::string bytes(sizeof(iphdr) + sizeof(udphdr), '\0');
  iphdr *ip = reinterpret_cast<iphdr *>(&bytes[0]);
  ip->version = 4;
  ip->ihl = 5;
  ip->ttl = 64;
  ip->protocol = IPPROTO_UDP;
  inet_pton(AF_INET, sender, &ip->saddr);
  inet_pton(AF_INET, to, &ip->daddr);
  udphdr *udp = reinterpret_cast<udphdr *>(&bytes[sizeof(iphdr)]);
  udp->source = htons(static_cast<uint16_t>(port));
  udp->dest = htons(static_cast<uint16_t>(port));
  udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + payload.size())); // no checksum: allowed in IPv4
  bytes += payload;
  sockaddr_in where = PlainSocket::at(to, port);
  return sendto(raw.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&where), sizeof where) ==
         static_cast<ssize_t>(bytes.size());
}

// The clock fields of a log line replaced by "<clock>".
std::string withoutClock(const std::string &line) {
  if (line.rfind("Opened     : ", 0) == 0)
    return "Opened     : <clock>";
  return reachtest::isStamped(line) ? "<clock> " + line.substr(9) : line;
}

TEST_F(ManagerNetns, LogOfTestsWithAllDefaultsAndNoOtherDevice) {
  TestManager *manager = make(0, &m_view, "ann-pc");
  inside(0, [&] {
    manager->startTest();
    manager->stopTest();
    manager->startTest();
  });
  std::vector<std::string> dump;
  inside(0, [&] {
    class Sink : public NEB_ILineSink {
    public:
      explicit Sink(std::vector<std::string> &lines) : m_lines(lines) {}
      void addLine(const LUM_CString &line) override { m_lines.push_back("<clock> " + utf8(line)); }

    private:
      std::vector<std::string> &m_lines;
    } sink(dump);
    reachtest::ChosenIdentity identity("ann-pc");
    NEB_TDiagnosticSettings settings;
    NEB_CDiagnosticSettings::getInstance()->load(settings, identity.readClientPort());
    identity.read(settings);
    NEB_CSystemIPHelper helper;
    NEB_CSystemDump(settings, identity, helper).logAllSettings(sink);
  });
  m_managers.clear();

  LUM_CString program;
  LUM_CApp::getInstance()->getAppPath(program, true);
  std::vector<std::string> expected = {std::string(80, '-'), "Description: This is a reachability test logfile",
                                       "Application: " + utf8(program), "Version    : Version 4.0.0.20",
                                       "Opened     : <clock>", std::string(80, '-')};
  std::vector<std::string> probes = {"<clock> Created NEB_CMulticastConnector", "<clock> Created NEB_CMulticastListener",
                                     "<clock> Created NEB_CUdpListener", "<clock> Created NEB_CTcpipListener"};
  for (int test : {1, 2}) {
    expected.push_back("<clock>  ---- Test " + std::to_string(test) + " starting ---");
    expected.insert(expected.end(), dump.begin(), dump.end());
    expected.insert(expected.end(), probes.begin(), probes.end());
    if (test == 1)
      expected.push_back("<clock>  ---- Test 1 complete ---"); // no statistics: no peers
  }
  std::vector<std::string> got;
  for (const std::string &line : logLines(ManagerDevice::logPath()))
    got.push_back(withoutClock(line));
  for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i)
    ASSERT_EQ(expected[i], got[i]) << "line " << i;
  EXPECT_EQ(expected.size(), got.size());
}

// A sender whose TCP connection reached this device owns its address: it is a new device at
// once (a sender heard over UDP must answer first, below).
TEST_F(ManagerNetns, NewDevicesJoinOnlyWhileRunningFromThisNetwork) {
  shortPeriods();
  ManagerDevice::set("log events", "yes");
  TestManager *manager = make(0, &m_view, "ann-pc");
  std::string log = ManagerDevice::logPath();
  const char *payload = "Version 1|Ann\r\nX|||";
  inside(0, [&] { received(manager, 1, "10.77.0.9", 5, payload); });
  inside(0, [&] { manager->startTest(); });
  m_view.clear();
  inside(0, [&] {
    received(manager, 1, "10.77.0.9", 5, payload); // reveals the device, is not counted
    received(manager, 1, "192.0.2.1", 1, payload); // not on this device's network
    received(manager, 1, "10.77.0.1", 1, payload); // this device
  });
  EXPECT_TRUE(m_view.results().empty());
  inside(0, [&] { received(manager, 1, "10.77.0.9", 6, payload); });
  std::vector<ViewResult> results = m_view.results();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ("10.77.0.9 (AnnX)", results[0].label);
  EXPECT_EQ(2, results[0].column);
  EXPECT_EQ(1, results[0].received);
  EXPECT_EQ(1, results[0].total);
  // Its three probes run.
  EXPECT_TRUE(waitForLogLine(log, "E :udp connector sent seq # 0 to 10.77.0.9"));
  EXPECT_TRUE(waitForLogLine(log, "E :pinger sent seq # 0 to 10.77.0.9"));
  EXPECT_TRUE(waitForLogLine(log, "on tcpip connector ( 10.77.0.9 ) :"));
  inside(0, [&] {
    manager->stopTest();
    received(manager, 1, "10.77.0.10", 1, payload); // stopped
  });
  m_managers.clear();
  std::vector<std::string> lines = loggedTexts(log);
  EXPECT_EQ(1u, countContaining(lines, "New device discovered: address 10.77.0.9 name: AnnX"));
  EXPECT_EQ(1u, countContaining(lines, "New device"));
  for (const char *probe : {"Created NEB_CUdpConnector to ", "Created NEB_CTcpipConnector to ",
                            "Created NEB_CPinger to "})
    EXPECT_EQ(1u, countContaining(lines, std::string(probe) + "10.77.0.9")) << probe;
  EXPECT_EQ(0u, countContaining(lines, "192.0.2.1 ("));
  EXPECT_EQ(1u, countContaining(lines, "S Name: ")) << "one peer";
}

TEST_F(ManagerNetns, ATestTakesSixtyFourNewDevices) {
  shortPeriods();
  ManagerDevice::set("multicast selected", "no");
  ManagerDevice::set("tcpip selected", "no");
  ManagerDevice::set("ping selected", "no");
  TestManager *manager = make(0, &m_view, "ann-pc");
  inside(0, [&] {
    manager->startTest();
    for (int device = 0; device < 66; ++device)
      received(manager, 1, ("10.77.0." + std::to_string(100 + device)).c_str(), 0, "Version 1|x|");
    received(manager, 1, "10.77.0.100", 1, "Version 1|x|"); // a known one still counts
  });
  EXPECT_EQ("10.77.0.100 (x)", m_view.results().back().label);
  m_managers.clear();
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  EXPECT_EQ(64u, countContaining(lines, "New device discovered"));
  EXPECT_EQ(0u, countContaining(lines, "address 10.77.0.164 name"));
  EXPECT_EQ((std::vector<std::string>{"New device not added: address 10.77.0.164 (at most 64 new devices a test)"}),
            [&] {
              std::vector<std::string> refused;
              for (const std::string &line : lines)
                if (line.rfind("New device not added", 0) == 0)
                  refused.push_back(line);
              return refused;
            }());
}

// 64 datagrams with forged senders take the test's whole allowance of new devices; none
// answers the probes aimed at it, so each leaves within one period (its echo request and its
// connect, and at most the echo due as the period ends, reach it; on a busy machine a probe
// whose thread starts late may send nothing before the period ends), and a real device heard
// after them is added once it has answered an echo (it has no TCP listener here).
TEST_F(ManagerNetns, ForgedSendersLeaveTheAllowanceAndTheRealPeerIsAdded) {
  shortPeriods();
  ManagerDevice::set("multicast selected", "no");
  const int forged = NEB_CTestManager::kMaxNewDevices;
  auto forgedAddress = [](int index) { return "10.77.0." + std::to_string(100 + index); };
  auto isForged = [&](const std::string &address) {
    for (int i = 0; i < forged; ++i)
      if (address == forgedAddress(i))
        return true;
    return false;
  };
  // The forged senders resolve to a station nobody has, so that the probes aimed at them leave
  // this device and are seen.
  std::string batch = (m_device->home.path() / "neighbours").string();
  {
    std::ofstream file(batch);
    for (int i = 0; i < forged; ++i)
      file << "neigh replace " << forgedAddress(i) << " lladdr 02:00:00:00:00:99 dev eth0 nud permanent\n";
  }
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", m_net->device(0), "-batch", batch}));
  TestManager *a = make(0, &m_view, "ann-pc");
  inside(0, [&] { a->startTest(); });
  auto outgoing = std::make_unique<OutgoingPackets>(*m_net, 0);
  ASSERT_TRUE(outgoing->ok());
  inside(1, [&] {
    for (int i = 0; i < forged; ++i)
      ASSERT_TRUE(sendForged(forgedAddress(i).c_str(), "10.77.0.1", 5009, reachtest::packet(0, "Version 1|forged|||")));
  });
  auto probedForged = [&] {
    std::set<std::string> probed;
    for (const OutgoingPackets::Packet &packet : outgoing->packets())
      if ((packet.protocol == IPPROTO_ICMP || packet.protocol == IPPROTO_TCP) && isForged(packet.destination))
        probed.insert(packet.destination);
    return probed.size();
  };
  // Each forged sender becomes a candidate and is probed; on a busy machine a few candidates'
  // probe threads may start only after their period ended, and those leave unprobed. The record
  // is read until every one was probed or none more came for ten periods.
  size_t probed = 0;
  auto grew = reachtest::Clock::now(), end = grew + reachtest::kLimit;
  while (probed < size_t(forged) && reachtest::Clock::now() < end &&
         reachtest::Clock::now() - grew < std::chrono::milliseconds(10 * 200)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // polls the record, no other signal
    if (size_t now = probedForged(); now > probed) {
      probed = now;
      grew = reachtest::Clock::now();
    }
  }
  ASSERT_GE(probed, size_t(forged - forged / 8)) << "the forged senders became candidates";

  ManagerDevice::set("log filename", "B.txt");
  ManagerDevice::set("tcpip selected", "no");
  ManagerDevice::set("peer set includes anyone-in-reach", "no");
  RecordingView viewB;
  TestManager *b = make(1, &viewB, "bob-pc");
  inside(1, [&] {
    b->addManualPeer({LUM_CString("10.77.0.1"), LUM_CString("Ann")});
    b->startTest();
  });
  EXPECT_TRUE(m_view.waitUntil([](const std::vector<ViewResult> &results) {
    std::map<int, ViewResult> bob = RecordingView::latest(results, "10.77.0.2 (bob-pc)");
    return bob.count(NEB_IResultView::UDP) && bob[NEB_IResultView::UDP].received > 0;
  })) << "the real peer is added and counted";
  // Fifteen periods more: a forged sender still probed would get one echo each period.
  std::this_thread::sleep_for(std::chrono::milliseconds(15 * 200));
  std::vector<OutgoingPackets::Packet> packets = outgoing->packets();
  outgoing.reset();
  inside(0, [&] { a->stopTest(); });
  inside(1, [&] { b->stopTest(); });
  m_managers.clear();

  std::map<std::string, int> echoes, others;
  std::map<std::string, std::set<int>> connects;
  for (const OutgoingPackets::Packet &packet : packets) {
    if (!isForged(packet.destination))
      continue;
    if (packet.protocol == IPPROTO_ICMP && packet.typeOrFlags == 8)
      ++echoes[packet.destination];
    else if (packet.protocol == IPPROTO_TCP && packet.typeOrFlags == 0x02)
      connects[packet.destination].insert(packet.sourcePort);
    else
      ++others[packet.destination];
  }
  EXPECT_FALSE(connects.empty()) << "candidates are probed by TCP too";
  for (int i = 0; i < forged; ++i) {
    SCOPED_TRACE(forgedAddress(i));
    // Dropped at its answer time: the first echo and the next period's, a few more when the
    // expiry thread wakes late on a loaded machine (under the sanitizers, periods late); still
    // probed, it would have one each period: fifteen or more in the wait above alone.
    EXPECT_LE(echoes[forgedAddress(i)], 8);
    EXPECT_LE(connects[forgedAddress(i)].size(), 2u) << "a connect and at most its first retry";
    EXPECT_EQ(0, others[forgedAddress(i)]) << "no UDP probe: it proves nothing";
  }
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  EXPECT_EQ(1u, countContaining(lines, "New device discovered"));
  EXPECT_EQ(1u, countContaining(lines, "New device discovered: address 10.77.0.2 name: bob-pc"));
  // A candidate that does not answer is no failure; the peer's refused TCP connects are.
  for (const std::string &line : lines) {
    if (line.find("SOCKET ERROR") != std::string::npos) {
      EXPECT_NE(std::string::npos, line.find("( 10.77.0.2 )")) << line;
    }
  }
}

TEST_F(ManagerNetns, PeersAddedBeforeAndDuringATest) {
  shortPeriods();
  ManagerDevice::set("log events", "yes");
  ManagerDevice::set("multicast selected", "no");
  TestManager *manager = make(0, &m_view, "ann-pc");
  std::string log = ManagerDevice::logPath();
  inside(0, [&] { manager->addManualPeer({LUM_CString("10.77.0.2"), LUM_CString("Bob")}); });
  ASSERT_TRUE(waitForLogLine(log, "Created NEB_CUdpConnector to 10.77.0.2"));
  // A stopped probe sends nothing: three periods are watched for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(0u, countContaining(loggedTexts(log), "E :"));
  inside(0, [&] { manager->startTest(); });
  ASSERT_TRUE(waitForLogLine(log, "E :udp connector sent seq # 0 to 10.77.0.2"));
  inside(0, [&] { manager->addPeer({LUM_CString("10.77.0.3"), LUM_CString("Carl")}); });
  EXPECT_TRUE(waitForLogLine(log, "E :udp connector sent seq # 0 to 10.77.0.3")) << "started at once";
  EXPECT_TRUE(waitForLogLine(log, "E :pinger sent seq # 0 to 10.77.0.3"));

  inside(0, [&] { manager->stopTest(); });
  m_view.clear();
  inside(0, [&] { manager->startTest(); });
  // The log's thread writes on its own time: the second start's last probe line first.
  ASSERT_TRUE(waitForLogLine(log, "Created NEB_CTcpipListener", 2));
  std::vector<std::string> lines = loggedTexts(log);
  auto second = std::find(lines.begin(), lines.end(), " ---- Test 2 starting ---");
  ASSERT_NE(lines.end(), second);
  std::vector<std::string> test2(second, lines.end());
  EXPECT_EQ(1u, countContaining(test2, "Created NEB_CUdpConnector to 10.77.0.2")) << "the manual peer stays";
  EXPECT_EQ(0u, countContaining(test2, "to 10.77.0.3")) << "a peer of one test only";
  std::map<int, ViewResult> bob = RecordingView::latest(m_view.results(), "10.77.0.2 (Bob)");
  EXPECT_EQ(4u, bob.size());
  EXPECT_TRUE(RecordingView::latest(m_view.results(), "10.77.0.3 (Carl)").empty());
  // Every event of test 1 came after its start.
  auto first = std::find(lines.begin(), lines.end(), " ---- Test 1 starting ---");
  EXPECT_EQ(0u, countContaining(std::vector<std::string>(lines.begin(), first), "E :"));
}

TEST_F(ManagerNetns, TwoDevicesMeasureEachOther) {
  shortPeriods();
  // The settings store is one per process: each device reads its settings at its start.
  ManagerDevice::set("log filename", "A.txt");
  ManagerDevice::set("peer set includes anyone-in-reach", "no");
  RecordingView viewB;
  TestManager *a = make(0, &m_view, "ann-pc");
  inside(0, [&] {
    a->addManualPeer({LUM_CString("10.77.0.2"), LUM_CString("Bob")});
    a->startTest();
  });
  ManagerDevice::set("log filename", "B.txt");
  ManagerDevice::set("peer set includes anyone-in-reach", "yes");
  TestManager *b = make(1, &viewB, "bob-pc");
  inside(1, [&] { b->startTest(); });

  const auto within = reachtest::kLimit;
  ASSERT_TRUE(viewB.waitUntil(
      [](const std::vector<ViewResult> &results) {
        return !RecordingView::latest(results, "10.77.0.1 (ann-pc)").empty();
      },
      within));
  // Counted afresh from now: B has found A and probes it back.
  inside(0, [&] { a->resetResults(); });
  bool full = m_view.waitUntil(
      [](const std::vector<ViewResult> &results) {
        std::map<int, ViewResult> bob = RecordingView::latest(results, "10.77.0.2 (Bob)");
        if (bob.size() != 4)
          return false;
        for (const auto &column : bob)
          if (column.second.total < 3 || column.second.quality != 100)
            return false;
        return true;
      },
      within);
  std::map<int, ViewResult> bob = RecordingView::latest(m_view.results(), "10.77.0.2 (Bob)");
  for (const auto &column : bob)
    EXPECT_EQ(100, column.second.quality) << "column " << column.first << ": " << column.second.received << " / "
                                          << column.second.total;
  EXPECT_TRUE(full);

  inside(0, [&] { a->stopTest(); });
  inside(1, [&] { b->stopTest(); });
  m_managers.clear();
  std::vector<std::string> linesA = loggedTexts(ManagerDevice::logPath("A.txt"));
  std::vector<std::string> linesB = loggedTexts(ManagerDevice::logPath("B.txt"));
  EXPECT_EQ(1u, countContaining(linesA, "S Name: "));
  EXPECT_EQ(1u, countContaining(linesA, "S Name: 10.77.0.2 (Bob) "));
  EXPECT_EQ(1u, countContaining(linesB, "S Name: "));
  EXPECT_EQ(1u, countContaining(linesB, "S Name: 10.77.0.1 (ann-pc) "));
  EXPECT_EQ(1u, countContaining(linesB, "New device discovered: address 10.77.0.1 name: ann-pc"));
}

TEST_F(ManagerNetns, FailuresToReachNobodyAreLoggedOnce) {
  shortPeriods();
  ManagerDevice::set("multicast selected", "no");
  TestManager *manager = make(0, &m_view, "ann-pc");
  inside(0, [&] {
    manager->addManualPeer({LUM_CString("10.77.0.3"), LUM_CString("nobody")});
    manager->startTest();
  });
  // Five failures of each kind, each its own attempt.
  EXPECT_TRUE(manager->waitForErrors(0, 5));
  EXPECT_TRUE(manager->waitForErrors(6, 5));
  inside(0, [&] { manager->stopTest(); });
  m_managers.clear();
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  EXPECT_EQ(1u, countContaining(lines, "on tcpip connector ( 10.77.0.3 ) :"));
  EXPECT_EQ(1u, countContaining(lines, "on pinger ( 10.77.0.3 ) :"));
}

// The support file of a device in a namespace with its own resolver file and an owner: the
// golden with the host name and the Linux line (the machine's) replaced.
TEST_F(ManagerNetns, SupportFileOfADevice) {
  std::string resolver = (m_device->home.path() / "resolv.conf").string();
  std::ofstream(resolver) << "nameserver 10.77.0.53\ndomain ann.example\n";
  m_device->home.set("MARVANE_RESOLV_CONF", resolver);
  {
    NEB_CRegistryKey owner(_T("HKEY_CURRENT_USER"), _T("ControlPanel\\Owner"));
    NEB_CRegistryData data;
    data.setString(LUM_CString("Ann"));
    ASSERT_EQ(0, owner.setValueData(LUM_CString("Owner"), data));
  }
  std::string path = (m_device->home.path() / "support file.txt").string();
  // Under the handheld's version record too, the file describes this machine.
  win32::WindowsVersion version;
  ASSERT_TRUE(win32::windowsVersionPreset("ce", &version));
  win32::setWindowsVersion(version);
  int written = 0;
  inside(0, [&] { written = NEB_CSupportFile::write(LUM_CString(path.c_str())); });
  win32::resetWindowsVersion();
  ASSERT_EQ(1, written);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const char *named = getenv("MARVANE_COMPUTER_NAME");
  const std::string computer =
      named != nullptr && *named ? std::string(named) : std::string(host).substr(0, std::string(host).find('.'));
  utsname names = {};
  ASSERT_EQ(0, uname(&names));
  std::vector<std::string> got;
  for (const std::string &line : logLines(path)) {
    if (line.rfind(std::string("   Linux: ") + names.release + " " + names.version, 0) == 0)
      got.push_back("   Linux: <machine>");
    else if (line == std::string("   Local Host Name: ") + host)
      got.push_back("   Local Host Name: <host>");
    else if (line == "   Computer Name: " + computer)
      got.push_back("   Computer Name: <computer>");
    else
      got.push_back(line);
  }
  EXPECT_EQ((std::vector<std::string>{
                "**System Settings**",
                "   Linux: <machine>",
                "Owner: Ann",
                "**End of System Settings**",
                "**IP Settings**",
                "   Computer Name: <computer>",
                "   Local Host Name: <host>",
                "   Local IP Address: 10.77.0.1",
                "**Other System IP Settings**",
                "   Acting As Proxy: no",
                "   Current DNS: 10.77.0.53 subnet mask: Not Set",
                "   DHCP Scope Name: Not Set",
                "   DNS Enabled: no",
                "   DNS Server List: 10.77.0.53 subnet mask: Not Set",
                "   Domain Name: ann.example",
                "   Routing Enabled: no",
                "   Using Dhcp: no",
                "**End of Other System IP Settings**",
                "**End of IP Settings**",
            }),
            got);
}

} // namespace
