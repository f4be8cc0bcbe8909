// The multicast probes and the pinger between two devices in network namespaces
// (10.77.0.1 sends, 10.77.0.2 receives or answers). Needs root; skipped otherwise.
#include "LUM_CError.h"
#include "NEB_CGroupMembership.h"
#include "NEB_CHostResolver.h"
#include "NEB_CIcmpEcho.h"
#include "NEB_CMulticastConnector.h"
#include "NEB_CMulticastListener.h"
#include "NEB_CLocalAddresses.h"
#include "NEB_CPinger.h"
#include "NEB_CProbeSocket.h"
#include "Reach_NetnsFixture.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <netinet/ip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using reachtest::Clock;
using reachtest::PlainSocket;
using reachtest::ProbeEvent;
using reachtest::ProbesNetns;
using reachtest::RecordingReporter;
using testsupport::NetnsBridge;

const char *const kGroup = "228.227.226.225";
const int kGroupPort = 7620;
const int kPeriod = 200;

// The links on which the calling thread's namespace is a member of the group, as the kernel
// lists them.
std::vector<std::string> linksInGroup(const char *group) {
  in_addr address{};
  inet_pton(AF_INET, group, &address);
  char wanted[9];
  snprintf(wanted, sizeof wanted, "%08X", address.s_addr);
  std::ifstream table("/proc/thread-self/net/igmp");
  std::vector<std::string> links;
  std::string line, link;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    if (!line.empty() && line[0] != '\t') { // a link: its index and name
      std::string index;
      fields >> index >> link;
    } else if (std::string joined; fields >> joined && joined == wanted) {
      links.push_back(link);
    }
  }
  std::sort(links.begin(), links.end());
  return links;
}

std::vector<int> numbers(const std::vector<ProbeEvent> &events) {
  std::vector<int> got;
  for (const ProbeEvent &event : events)
    got.push_back(event.sequence);
  return got;
}

class MulticastNetns : public ProbesNetns {
protected:
  // A UDP socket of the device bound to 0.0.0.0 and the port, sharing it with the probes.
  PlainSocket boundInside(int device, int port) {
    PlainSocket made(-1, true);
    m_net->runInside(device, [&] {
      PlainSocket socket(SOCK_DGRAM);
      int on = 1;
      setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (socket.bind("0.0.0.0", port) == port)
        made = std::move(socket);
    });
    return made;
  }
  static bool joinGroup(PlainSocket &socket, const char *interfaceAddress) {
    ip_mreq join = {};
    inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
    inet_pton(AF_INET, interfaceAddress, &join.imr_interface);
    return setsockopt(socket.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
  }
  // Waits for a datagram equal to the bytes (others are passed over).
  static bool receives(PlainSocket &socket, const std::string &bytes) {
    auto end = Clock::now() + reachtest::kLimit;
    while (Clock::now() < end)
      if (socket.receive(2000, std::chrono::milliseconds(500)) == bytes)
        return true;
    return false;
  }
};

TEST_F(MulticastNetns, ListenerJoinsAfterItsQuietTimeAndTakesOnlyGroupTraffic) {
  // Another socket of the device shares the port and is in the group already (as the tool's
  // own connector would be): the listener still takes nothing before its own join.
  PlainSocket plain = boundInside(1, kGroupPort);
  ASSERT_GE(plain.fd(), 0);
  ASSERT_TRUE(joinGroup(plain, "10.77.0.2"));
  auto *listener = make<NEB_CMulticastListener>(1, kGroupPort, LUM_CString(kGroup));
  auto *connector = make<NEB_CMulticastConnector>(0, LUM_CString(kGroup), kGroupPort, LUM_CString("v|ann|"), kPeriod, 3);
  ASSERT_EQ(0, connector->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::SENT, 2, 4));

  auto started = Clock::now();
  ASSERT_EQ(0, startListening(1, listener));
  // A unicast datagram to the port is the other socket's, not the listener's.
  std::string unicast = reachtest::packet(999, "unicast");
  m_net->runInside(0, [&] {
    PlainSocket sender(SOCK_DGRAM);
    sockaddr_in to = PlainSocket::at("10.77.0.2", kGroupPort);
    sendto(sender.fd(), unicast.data(), unicast.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  });
  EXPECT_TRUE(receives(plain, unicast));

  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 3, 5));
  std::vector<ProbeEvent> got = m_reporter.events(ProbeEvent::RECEIVED, 5);
  EXPECT_GE(got.front().at - started, std::chrono::milliseconds(NEB_CMulticastListener::kQuietTime - 10))
      << "nothing is taken before the first quiet time has joined the group";
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ("10.77.0.1", got[i].address);
    EXPECT_EQ(kGroupPort, got[i].port);
    EXPECT_EQ("v|ann|", got[i].text);
    if (i > 0) {
      EXPECT_GT(got[i].sequence, got[i - 1].sequence);
    }
  }
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

TEST_F(MulticastNetns, ConnectorWithoutInterfacesReportsItAndStillSends) {
  std::string ns = m_net->device(0);
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "flush", "dev", "eth0"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "192.168.55.101/24", "dev", "eth0"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", "eth0"}));
  // The other device takes the group's datagrams with a socket of its own.
  PlainSocket receiver = boundInside(1, kGroupPort);
  ASSERT_GE(receiver.fd(), 0);
  ASSERT_TRUE(joinGroup(receiver, "10.77.0.2"));

  testsupport::TempDir tmp;
  std::string logPath = (tmp / "errors.log").string();
  ASSERT_EQ(0, LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(logPath.c_str()), _T("test"), 0, 0, 0, 0));
  auto *connector = make<NEB_CMulticastConnector>(0, LUM_CString(kGroup), kGroupPort, LUM_CString("p"), kPeriod, 3);
  ASSERT_EQ(0, connector->StartSending());
  bool sent = m_reporter.waitFor(ProbeEvent::SENT, 2, 4);
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
  ASSERT_TRUE(sent);
  EXPECT_TRUE(receiver.readable(reachtest::kLimit)) << "the datagrams leave without any membership";

  std::ifstream in(logPath, std::ios::binary);
  std::string log(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(std::string::npos, log.find("ROOT_ERROR 111 (th=0x")) << log;
  EXPECT_NE(std::string::npos, log.find("NEB_CMulticastConnector::getAllInterfaces")) << log;
  EXPECT_NE(std::string::npos,
            log.find("-> no interfaces currently available ... please restart when an interface is available"))
      << log;
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

TEST_F(MulticastNetns, BadTimeToLiveIsReportedOnceAndBadGroupIsRefused) {
  PlainSocket receiver = boundInside(1, kGroupPort);
  ASSERT_GE(receiver.fd(), 0);
  auto *connector = make<NEB_CMulticastConnector>(0, LUM_CString(kGroup), kGroupPort, LUM_CString("p"), kPeriod, 300);
  ASSERT_EQ(0, connector->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::SENT, 3, 4));
  std::vector<ProbeEvent> errors = m_reporter.events(ProbeEvent::ERROR);
  ASSERT_EQ(1u, errors.size()) << "the socket is kept, so the time-to-live is set once";
  EXPECT_EQ(4, errors[0].kind);
  EXPECT_EQ(kGroupPort, errors[0].port);
  EXPECT_EQ(kGroup, errors[0].address);
  EXPECT_EQ(10022u, errors[0].code);
  EXPECT_EQ("set ttl failed 10022", errors[0].text);
  std::vector<int> sentNumbers = numbers(m_reporter.events(ProbeEvent::SENT, 4));
  sentNumbers.resize(3);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), sentNumbers);

  RecordingReporter other;
  auto *unicast = makeFor<NEB_CMulticastConnector>(&other, 0, LUM_CString("10.77.0.2"), kGroupPort,
                                                   LUM_CString("refused"), kPeriod, 3);
  EXPECT_EQ(601, unicast->StartSending());
  EXPECT_EQ("not a multicast group", reachtest::utf8(unicast->getStatusText()));
  auto *listener = makeFor<NEB_CMulticastListener>(&other, 1, kGroupPort, LUM_CString("10.77.0.2"));
  EXPECT_EQ(601, startListening(1, listener));
  EXPECT_EQ("multicast listener : not a multicast group", reachtest::utf8(listener->getStatusText()));
  // Three periods of the receiver's datagrams (the first connector's may still come): none is
  // the refused connector's.
  bool refusedSent = false;
  const std::string refusedPacket = reachtest::packet(0, "refused");
  for (auto end = Clock::now() + std::chrono::milliseconds(3 * kPeriod); Clock::now() < end;)
    refusedSent = refusedSent || receiver.receive(2000, std::chrono::milliseconds(kPeriod)) == refusedPacket;
  EXPECT_FALSE(refusedSent) << "the refused connector sent nothing";
  EXPECT_EQ(0u, other.count(ProbeEvent::SENT));
}

// A device with two addresses on one link (and a second link): the group is joined once per
// link, renewing it again and again says nothing, and the group's traffic arrives.
TEST_F(MulticastNetns, TwoAddressesOnOneLinkJoinOnceWithoutErrors) {
  std::string ns = m_net->device(1);
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "10.77.0.52/24", "dev", "eth0"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "add", "up0", "type", "veth", "peer", "name", "up1"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "10.88.0.1/16", "dev", "up0"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "set", "up0", "up"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "set", "up1", "up"}));
  ASSERT_TRUE(m_net->waitUntilRunning(1, "up0")) << "a link not yet running is not joined";
  std::vector<std::string> joined, links;
  ASSERT_TRUE(m_net->runInside(1, [&] {
    PlainSocket socket(SOCK_DGRAM);
    NEB_CGroupMembership membership(LUM_CString(kGroup), 5, kGroupPort, &m_reporter);
    for (int renewal = 0; renewal < 3; ++renewal)
      membership.renew(socket.fd(), false);
    for (unsigned long address : membership.interfaces())
      joined.push_back(reachtest::utf8(NEB_CProbeSocket::addressText(address)));
    links = linksInGroup(kGroup);
  }));
  std::sort(joined.begin(), joined.end());
  EXPECT_EQ((std::vector<std::string>{"10.77.0.2", "10.88.0.1"}), joined);
  EXPECT_EQ((std::vector<std::string>{"eth0", "up0"}), links) << "the kernel's memberships";
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR)) << "renewing said nothing";

  auto *listener = make<NEB_CMulticastListener>(1, kGroupPort, LUM_CString(kGroup));
  auto *own = make<NEB_CMulticastConnector>(1, LUM_CString(kGroup), kGroupPort, LUM_CString("v|bob|"), kPeriod, 3);
  auto *other = make<NEB_CMulticastConnector>(0, LUM_CString(kGroup), kGroupPort, LUM_CString("v|ann|"), kPeriod, 3);
  ASSERT_EQ(0, startListening(1, listener));
  ASSERT_EQ(0, own->StartSending());
  ASSERT_EQ(0, other->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 3, 5));
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

// A join that keeps failing (an address this device does not have) is reported once.
TEST_F(MulticastNetns, JoinThatKeepsFailingIsReportedOnce) {
  struct Elsewhere : NEB_CLocalAddresses {
    std::vector<NEB_TLocalAddress> list() const override { return {{inet_addr("10.77.0.200"), inet_addr("255.255.255.0")}}; }
  } elsewhere;
  NEB_CLocalAddresses::setInstance(&elsewhere);
  ASSERT_TRUE(m_net->runInside(1, [&] {
    PlainSocket socket(SOCK_DGRAM);
    NEB_CGroupMembership membership(LUM_CString(kGroup), 4, kGroupPort, &m_reporter);
    for (int renewal = 0; renewal < 3; ++renewal)
      membership.renew(socket.fd(), false);
  }));
  NEB_CLocalAddresses::setInstance(nullptr);
  std::vector<ProbeEvent> errors = m_reporter.events(ProbeEvent::ERROR);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(4, errors[0].kind);
  EXPECT_EQ(kGroup, errors[0].address);
  EXPECT_EQ("setsockopt IP_ADD_MEMBERSHIP to 10.77.0.200 failed reason: " + std::to_string(errors[0].code),
            errors[0].text);
}

// A resolver that knows no name.
class RefusingResolver : public NEB_CHostResolver {
public:
  bool resolve(const LUM_CString &, unsigned long &) const override { return false; }
};

struct EchoKind {
  const char *name;
  const char *groupRange; // the namespace's net.ipv4.ping_group_range
  NEB_CIcmpEcho::EKind kind;
};

class PingNetns : public ProbesNetns, public ::testing::WithParamInterface<EchoKind> {
protected:
  // A raw socket of the device that sees its ICMP traffic.
  PlainSocket icmpWatcher(int device) {
    PlainSocket made(-1, true);
    m_net->runInside(device, [&] { made = PlainSocket(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP), true); });
    return made;
  }
  // The data of the next echo request from 10.77.0.1 the watcher sees; false when none came.
  static bool echoRequestData(PlainSocket &watcher, std::string &data) {
    auto end = Clock::now() + reachtest::kLimit;
    while (Clock::now() < end) {
      std::string bytes = watcher.receive(2000, std::chrono::milliseconds(500));
      if (bytes.size() < 28)
        continue;
      size_t header = (static_cast<unsigned char>(bytes[0]) & 0x0F) * 4;
      if (bytes.substr(12, 4) != std::string("\x0a\x4d\x00\x01", 4) || bytes.size() < header + 8 || bytes[header] != 8)
        continue;
      data = bytes.substr(header + 8);
      return true;
    }
    return false;
  }
};

TEST_P(PingNetns, RepliesMissingRepliesAndUnknownNames) {
  ASSERT_TRUE(setInside(0, "ipv4/ping_group_range", GetParam().groupRange));
  NEB_CIcmpEcho::EKind chosen = NEB_CIcmpEcho::NONE;
  m_net->runInside(0, [&] { chosen = NEB_CIcmpEcho().choose(); });
  ASSERT_EQ(GetParam().kind, chosen);
  // No neighbour lookup holds up the first echo.
  ASSERT_TRUE(m_net->pinNeighbours());
  PlainSocket watcher = icmpWatcher(1);
  ASSERT_GE(watcher.fd(), 0);

  // A device that answers: sent, then received, for every number.
  auto *pinger = make<NEB_CPinger>(0, LUM_CString("10.77.0.2"), kPeriod, 10);
  ASSERT_EQ(0, pinger->StartPinging());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 3, 6));
  ASSERT_EQ(0, pinger->StopPinging());
  std::vector<ProbeEvent> sent = m_reporter.events(ProbeEvent::SENT, 6);
  std::vector<ProbeEvent> received = m_reporter.events(ProbeEvent::RECEIVED, 6);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, sent[i].sequence);
    EXPECT_EQ(i, received[i].sequence);
    EXPECT_LE(sent[i].at, received[i].at);
    for (const ProbeEvent *event : {&sent[i], &received[i]}) {
      EXPECT_EQ(0, event->port);
      EXPECT_EQ("10.77.0.2", event->address);
      EXPECT_EQ("", event->text);
    }
  }
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
  std::string data;
  ASSERT_TRUE(echoRequestData(watcher, data));
  EXPECT_EQ(std::string(10, '\0'), data);

  // Nobody at the address: sent, then the echo's "timed out", once per period.
  RecordingReporter silent;
  auto *lost = makeFor<NEB_CPinger>(&silent, 0, LUM_CString("10.77.0.9"), kPeriod, 10);
  auto started = Clock::now();
  ASSERT_EQ(0, lost->StartPinging());
  ASSERT_TRUE(silent.waitFor(ProbeEvent::ERROR, 3));
  ASSERT_EQ(0, lost->StopPinging());
  std::vector<ProbeEvent> errors = silent.events(ProbeEvent::ERROR);
  std::vector<ProbeEvent> lostSent = silent.events(ProbeEvent::SENT);
  std::vector<int> lostNumbers = numbers(lostSent);
  lostNumbers.resize(3);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), lostNumbers) << "the number grows with every lost echo";
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(6, errors[i].kind);
    EXPECT_EQ("10.77.0.9", errors[i].address);
    EXPECT_EQ(11010u, errors[i].code);
    EXPECT_EQ("IcmpSendEcho failed 11010", errors[i].text);
    EXPECT_LE(lostSent[i].at, errors[i].at);
    // Once per period: ping i is due i periods after the start at the soonest.
    EXPECT_GE(errors[i].at - started, std::chrono::milliseconds(kPeriod * static_cast<int>(i)));
  }
  EXPECT_EQ(0u, silent.count(ProbeEvent::RECEIVED));
}

INSTANTIATE_TEST_SUITE_P(EchoSockets, PingNetns,
                         ::testing::Values(EchoKind{"datagram", "0 2147483647", NEB_CIcmpEcho::DATAGRAM},
                                           EchoKind{"raw", "1 0", NEB_CIcmpEcho::RAW}),
                         [](const ::testing::TestParamInfo<EchoKind> &info) { return std::string(info.param.name); });

// A ping waits up to its period for the reply; stopping or destroying the pinger ends that.
TEST_F(ProbesNetns, StoppingOrDestroyingAPingerEndsItsWait) {
  ASSERT_TRUE(setInside(1, "ipv4/icmp_echo_ignore_all", "1"));
  PlainSocket watcher(-1, true);
  m_net->runInside(1, [&] { watcher = PlainSocket(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP), true); });
  ASSERT_GE(watcher.fd(), 0);
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "stop");
    auto *pinger = make<NEB_CPinger>(0, LUM_CString("10.77.0.2"), 20000, 10);
    ASSERT_EQ(0, pinger->StartPinging());
    ASSERT_FALSE(watcher.receive().empty()) << "the echo request did not leave";
    auto started = Clock::now();
    if (destroy)
      m_probes.clear();
    else
      EXPECT_EQ(0, pinger->StopPinging());
    // Far sooner than the 20 s wait for the reply, with room for a busy machine.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    m_probes.clear();
  }
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR)) << "a stop is no lost echo";
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::SENT));
}

} // namespace
