// The TCP and UDP probes between two devices in network namespaces (10.77.0.1 and
// 10.77.0.2), and this device's address list. Probes are made and started on a thread
// inside their namespace; their own threads inherit it. Needs root; skipped otherwise.
#include "NEB_CLocalAddresses.h"
#include "NEB_CProbeSocket.h"
#include "NEB_CTcpipConnector.h"
#include "NEB_CTcpipListener.h"
#include "NEB_CUdpConnector.h"
#include "NEB_CUdpListener.h"
#include "Reach_NetnsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <memory>
#include <set>

namespace {

using reachtest::PlainSocket;
using reachtest::ProbesNetns;
using reachtest::ProbeEvent;
using reachtest::RecordingReporter;
using testsupport::NetnsBridge;

const int kTcpPort = 7610;
const int kUdpPort = 7611;

std::vector<int> numbers(const std::vector<ProbeEvent> &events) {
  std::vector<int> got;
  for (const ProbeEvent &event : events)
    got.push_back(event.sequence);
  return got;
}

TEST_F(ProbesNetns, UdpAndTcpReachTheOtherDeviceInOrder) {
  auto *tcpListener = make<NEB_CTcpipListener>(1, kTcpPort);
  auto *udpListener = make<NEB_CUdpListener>(1, kUdpPort);
  ASSERT_EQ(0, startListening(1, tcpListener));
  ASSERT_EQ(0, startListening(1, udpListener));
  auto *tcp = make<NEB_CTcpipConnector>(0, LUM_CString("10.77.0.2"), kTcpPort, LUM_CString("Version 1|ann|||"), 200);
  auto *udp = make<NEB_CUdpConnector>(0, LUM_CString("10.77.0.2"), kUdpPort, LUM_CString("Version 1|ann|||"), 200);
  ASSERT_EQ(0, tcp->StartSending());
  ASSERT_EQ(0, udp->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 5, 1));
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 5, 3));
  for (int kind : {1, 3}) {
    SCOPED_TRACE(kind);
    std::vector<ProbeEvent> got = m_reporter.events(ProbeEvent::RECEIVED, kind);
    got.resize(5);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), numbers(got));
    for (const ProbeEvent &event : got) {
      EXPECT_EQ("10.77.0.1", event.address);
      EXPECT_EQ(kind == 1 ? kTcpPort : kUdpPort, event.port);
      EXPECT_EQ("Version 1|ann|||", event.text);
    }
  }
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

TEST_F(ProbesNetns, TcpToAPortWithoutListenerFailsOncePerPeriodUntilItListens) {
  auto *tcp = make<NEB_CTcpipConnector>(0, LUM_CString("10.77.0.2"), kTcpPort, LUM_CString("p"), 200);
  auto started = reachtest::Clock::now();
  ASSERT_EQ(0, tcp->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::ERROR, 4));
  std::vector<ProbeEvent> errors = m_reporter.events(ProbeEvent::ERROR);
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(10061u, errors[i].code);
    EXPECT_EQ("connect failed 10061", errors[i].text);
    EXPECT_EQ("10.77.0.2", errors[i].address);
    EXPECT_EQ(0, errors[i].kind);
    // Connect i is due i periods after the start at the soonest.
    EXPECT_GE(errors[i].at - started, std::chrono::milliseconds(200 * static_cast<int>(i))) << "once per period";
  }
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::SENT));

  auto *listener = make<NEB_CTcpipListener>(1, kTcpPort);
  ASSERT_EQ(0, startListening(1, listener));
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 2));
  std::vector<ProbeEvent> got = m_reporter.events(ProbeEvent::RECEIVED);
  EXPECT_EQ(0, got[0].sequence) << "nothing was numbered while the connect failed";
  EXPECT_EQ(1, got[1].sequence);
}

// A listener whose connections never fall idle within a test.
const int kLongPeriod = 600000;

// A plain TCP connection from the address (one of device 0's) to 10.77.0.2 and the port.
PlainSocket connectFromAddress(const NetnsBridge &net, const char *address, int port) {
  PlainSocket made(-1, true);
  net.runInside(0, [&] {
    PlainSocket socket(SOCK_STREAM);
    if (socket.bind(address, 0) > 0 && socket.connect("10.77.0.2", port))
      made = std::move(socket);
  });
  return made;
}

TEST_F(ProbesNetns, ClosedSenderIsForgottenQuietlyAndResetOneReported) {
  auto *listener = make<NEB_CTcpipListener>(1, kTcpPort, kLongPeriod);
  ASSERT_EQ(0, startListening(1, listener));

  PlainSocket closing = connectFrom(0, kTcpPort);
  ASSERT_GE(closing.fd(), 0);
  ASSERT_TRUE(closing.sendAll(reachtest::packet(7, "x")));
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 1));
  shutdown(closing.fd(), SHUT_WR);
  EXPECT_TRUE(closing.closedByPeer()) << "the listener closes its end of a closed connection";

  PlainSocket reset = connectFrom(0, kTcpPort);
  ASSERT_GE(reset.fd(), 0);
  ASSERT_TRUE(reset.sendAll(reachtest::packet(8, "y")));
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 2));
  linger abrupt = {1, 0};
  setsockopt(reset.fd(), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  reset.reset();
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::ERROR, 1));
  std::vector<ProbeEvent> errors = m_reporter.events(ProbeEvent::ERROR);
  ASSERT_EQ(1u, errors.size()) << "the closed connection gave no report";
  EXPECT_EQ(1, errors[0].kind);
  EXPECT_EQ(kTcpPort, errors[0].port);
  EXPECT_EQ("10.77.0.1", errors[0].address);
  EXPECT_EQ(10054u, errors[0].code);
  EXPECT_EQ("recv failed 10054", errors[0].text);
}

// 63 connections from 16 senders (each within its own limit) fill the listener.
TEST_F(ProbesNetns, SixtyFourthConnectionIsClosedAtOnce) {
  const int senders = 17;
  for (int i = 0; i < senders; ++i)
    ASSERT_TRUE(NetnsBridge::run({"ip", "-n", m_net->device(0), "addr", "add", "10.77.0." + std::to_string(101 + i) + "/24",
                                  "dev", "eth0"}));
  auto address = [](int sender) { return "10.77.0." + std::to_string(101 + sender); };
  auto *listener = make<NEB_CTcpipListener>(1, kTcpPort, kLongPeriod);
  ASSERT_EQ(0, startListening(1, listener));
  std::vector<PlainSocket> kept;
  for (int i = 0; i < NEB_CTcpipListener::kMaxConnections; ++i) {
    kept.push_back(connectFromAddress(*m_net, address(i / NEB_CTcpipListener::kMaxConnectionsPerSender).c_str(), kTcpPort));
    ASSERT_GE(kept.back().fd(), 0);
    ASSERT_TRUE(kept.back().sendAll(reachtest::packet(i, "k")));
  }
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 63));
  PlainSocket extra = connectFromAddress(*m_net, address(senders - 1).c_str(), kTcpPort);
  ASSERT_GE(extra.fd(), 0);
  EXPECT_TRUE(extra.closedByPeer());
  // The 63 stay open and are still read.
  for (PlainSocket &socket : kept)
    EXPECT_FALSE(socket.readable(std::chrono::milliseconds(0)));
  ASSERT_TRUE(kept.front().sendAll(reachtest::packet(100, "k")));
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 64));
  EXPECT_EQ(100, m_reporter.events(ProbeEvent::RECEIVED).back().sequence);
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

// One host holds 63 idle connections before a real sender connects: the host keeps only a
// few, the sender is counted from its first or second packet (within two periods) and
// stays, and the host's connections all end, the ones kept once they were idle too long.
TEST_F(ProbesNetns, IdleConnectionsOfOneHostLeaveRoomForARealSender) {
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", m_net->device(0), "addr", "add", "10.77.0.51/24", "dev", "eth0"}));
  auto *listener = make<NEB_CTcpipListener>(1, kTcpPort, 200);
  ASSERT_EQ(0, startListening(1, listener));
  std::vector<PlainSocket> hostile;
  for (int i = 0; i < NEB_CTcpipListener::kMaxConnections; ++i) {
    hostile.push_back(connectFromAddress(*m_net, "10.77.0.51", kTcpPort));
    ASSERT_GE(hostile.back().fd(), 0);
  }
  auto *tcp = make<NEB_CTcpipConnector>(0, LUM_CString("10.77.0.2"), kTcpPort, LUM_CString("Version 1|ann|||"), 200);
  ASSERT_EQ(0, tcp->StartSending());
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, 1, 1));
  std::vector<ProbeEvent> got = m_reporter.events(ProbeEvent::RECEIVED, 1);
  EXPECT_LE(got[0].sequence, 1);
  EXPECT_EQ("10.77.0.1", got[0].address);

  for (PlainSocket &socket : hostile)
    EXPECT_TRUE(socket.closedByPeer());
  // The sender's connection outlived the idle time (two seconds here): it was never cut.
  const int sequences = 16;
  ASSERT_TRUE(m_reporter.waitFor(ProbeEvent::RECEIVED, sequences, 1));
  got = m_reporter.events(ProbeEvent::RECEIVED, 1);
  for (size_t i = 1; i < got.size(); ++i)
    EXPECT_EQ(got[i - 1].sequence + 1, got[i].sequence);
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR));
}

// A connect that waits for an answer (10.77.0.9 is a station nobody has) ends when the probe
// is destroyed, instead of waiting out its time.
TEST_F(ProbesNetns, DestroyingAConnectorEndsItsWaitingConnect) {
  // Pinned, so that no neighbour lookup gives up first: the connect would wait its 20 s.
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", m_net->device(0), "neigh", "replace", "10.77.0.9", "lladdr",
                                "02:00:00:00:00:99", "dev", "eth0", "nud", "permanent"}));
  auto *tcp = make<NEB_CTcpipConnector>(0, LUM_CString("10.77.0.9"), kTcpPort, LUM_CString("p"), 20000);
  ASSERT_EQ(0, tcp->StartSending());
  ASSERT_TRUE(connectWaiting(0)) << "the connector's connect did not start";
  auto started = reachtest::Clock::now();
  m_probes.clear();
  // Far sooner than the 20 s, with room for a busy machine.
  EXPECT_LT(reachtest::Clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(0u, m_reporter.count(ProbeEvent::ERROR)) << "a stop is no failure";
}

TEST_F(ProbesNetns, LocalAddressesAreUpLinksWithoutLoopbackAndTheReservedHost) {
  std::string ns = m_net->device(0);
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "192.168.55.101/24", "dev", "eth0"}));
  // A link that is up (both ends of a pair) and one that is down, each with an address.
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "add", "up0", "type", "veth", "peer", "name", "up1"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "10.88.0.1/16", "dev", "up0"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "set", "up0", "up"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "set", "up1", "up"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "link", "add", "down0", "type", "veth", "peer", "name", "down1"}));
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", ns, "addr", "add", "10.99.0.1/24", "dev", "down0"}));
  std::set<std::string> found;
  ASSERT_TRUE(m_net->runInside(0, [&] {
    for (const NEB_TLocalAddress &entry : NEB_CLocalAddresses::getInstance().list())
      found.insert(reachtest::utf8(NEB_CProbeSocket::addressText(entry.address)) + "/" +
                   reachtest::utf8(NEB_CProbeSocket::addressText(entry.mask)));
  }));
  EXPECT_EQ((std::set<std::string>{"10.77.0.1/255.255.255.0", "10.88.0.1/255.255.0.0"}), found);
}

} // namespace
