// The TCP and UDP probes on loopback: the bytes a connector sends, what the start and stop
// operations answer, failures with the socket API's numbers, and probes destroyed while
// their traffic flows.
#include "NEB_CLocalAddresses.h"
#include "NEB_CTcpipConnector.h"
#include "NEB_CTcpipListener.h"
#include "NEB_CUdpConnector.h"
#include "NEB_CUdpListener.h"
#include "NEB_EProbeKind.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using reachtest::PlainSocket;
using reachtest::ProbeEvent;
using reachtest::RecordingReporter;

// Runs real connectors and listeners against plain sockets, and against each other, on 127.0.0.1.
// Probes work on their own threads and tell a shared recording reporter what happened, so a test
// starts a probe, waits for a number of events and then compares them. Ports are mostly chosen by
// the system to keep tests from clashing. The later tests cover refusals, restarts and destruction
// under load, where the order of waits and stops matters.
const char *const kPayload = "Version 4.0.0.20|ann||||||||||";

// The array index is the kind number that the other tests compare with, such as 2 for a UDP
// connector and 3 for a UDP listener.
TEST(NEB_EProbeKind, NameTexts) {
  const char *const names[] = {"tcpip connector",     "tcpip listener",     "udp connector", "udp listener",
                               "multicast connector", "multicast listener", "pinger"};
  for (int kind = 0; kind < 7; ++kind)
    EXPECT_STREQ(names[kind], LUM_CString(NEB_getProbeKindName(kind)).mb_str());
  // 7 and -1 lie just outside the two ends of the range; both must give an empty text instead of
  // reading past a table.
  EXPECT_STREQ("", LUM_CString(NEB_getProbeKindName(7)).mb_str());
  EXPECT_STREQ("", LUM_CString(NEB_getProbeKindName(-1)).mb_str());
}

TEST(NEB_CUdpConnector, SendsNumberedPacketsWithTheirZeroByte) {
  RecordingReporter reporter;
  PlainSocket receiver(SOCK_DGRAM);
  // Port 0 lets the system pick a free one, and bind returns it. The socket is bound before the
  // connector starts, so the first packet has somewhere to go.
  int port = receiver.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  NEB_CUdpConnector connector(&reporter, "127.0.0.1", port, kPayload, 200);
  ASSERT_EQ(0, connector.StartSending());
  EXPECT_EQ(reachtest::packet(0, kPayload), receiver.receive());
  EXPECT_EQ(reachtest::packet(1, kPayload), receiver.receive());
  // Spells the packet out once by hand. The other checks build their expectation with the packet
  // helper, so an error in the helper would otherwise go unseen.
  EXPECT_EQ(std::string("Marvane Diagnostic|0|Version 4.0.0.20|ann||||||||||").append(1, '\0'),
            reachtest::packet(0, kPayload));
  // The bytes can arrive before the connector has reported the send, so having received both
  // packets is not enough to read the events.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::SENT, 2));
  std::vector<ProbeEvent> sent = reporter.events(ProbeEvent::SENT);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(2, sent[i].kind);
    EXPECT_EQ(port, sent[i].port);
    EXPECT_EQ("127.0.0.1", sent[i].address);
    EXPECT_EQ(i, sent[i].sequence);
    EXPECT_EQ(kPayload, sent[i].text);
  }
}

TEST(NEB_CTcpipConnector, SendsEachPacketAsOneSendOnOneConnection) {
  RecordingReporter reporter;
  PlainSocket server(SOCK_STREAM);
  int port = server.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // The connect completes in the backlog, before accept is called.
  ASSERT_EQ(0, listen(server.fd(), 5));
  NEB_CTcpipConnector connector(&reporter, "127.0.0.1", port, kPayload, 200);
  ASSERT_EQ(0, connector.StartSending());
  ASSERT_TRUE(server.readable(reachtest::kLimit));
  // The second argument marks the first as an existing descriptor to take over, not a socket type.
  PlainSocket accepted(accept(server.fd(), nullptr, nullptr), true);
  ASSERT_GE(accepted.fd(), 0);
  std::string first = reachtest::packet(0, kPayload);
  std::string second = reachtest::packet(1, kPayload);
  // TCP keeps no packet boundaries, so both packets are read as one run of bytes; anything missing
  // or extra between them would show here.
  EXPECT_EQ(first + second, accepted.receiveExactly(first.size() + second.size()));
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::SENT, 2));
  std::vector<ProbeEvent> sent = reporter.events(ProbeEvent::SENT);
  EXPECT_EQ(0, sent[0].kind);
  EXPECT_EQ(0, sent[0].sequence);
  EXPECT_EQ(1, sent[1].sequence);
  // A second connection would wait in the backlog and make the listening socket readable. Both
  // packets have been sent by now, so a zero wait is enough.
  EXPECT_FALSE(server.readable(std::chrono::milliseconds(0))) << "one connection only";
  EXPECT_EQ(0u, reporter.count(ProbeEvent::ERROR));
}

TEST(NEB_CConnector, StartAndStopAnswers) {
  RecordingReporter reporter;
  PlainSocket receiver(SOCK_DGRAM);
  int port = receiver.bind("127.0.0.1", 0);
  // Both connectors get the UDP receiver's port. That is harmless for the TCP one, which is only
  // ever asked to stop and so never connects.
  NEB_CUdpConnector udp(&reporter, "127.0.0.1", port, "p", 200);
  NEB_CTcpipConnector tcp(&reporter, "127.0.0.1", port, "p", 200);
  EXPECT_EQ(603, udp.StopSending());
  EXPECT_STREQ("Not currently sending", udp.getStatusText().mb_str());
  EXPECT_STREQ("", udp.getStatusText().mb_str()) << "the status text is emptied when read";
  EXPECT_EQ(603, tcp.StopSending());
  EXPECT_EQ(0, udp.StartSending());
  EXPECT_EQ(602, udp.StartSending());
  // Shows that the refused second start did not disturb the sending already under way.
  EXPECT_FALSE(receiver.receive().empty());
  EXPECT_EQ(0, udp.StopSending());
  EXPECT_EQ(603, udp.StopSending());
}

TEST(NEB_CListener, StartAndStopAnswers) {
  RecordingReporter reporter;
  int tcpPort = 0;
  int udpPort = 0;
  // The helper returns a listener that is already started and fills in its port, so the first
  // explicit start below answers 602.
  auto tcp = reachtest::startedListener<NEB_CTcpipListener>(reporter, tcpPort);
  auto udp = reachtest::startedListener<NEB_CUdpListener>(reporter, udpPort);
  ASSERT_TRUE(tcp && udp);
  EXPECT_EQ(602, tcp->StartListening());
  EXPECT_EQ(602, udp->StartListening());
  EXPECT_EQ(0, tcp->StopListening());
  EXPECT_EQ(0, udp->StopListening());
  EXPECT_EQ(603, tcp->StopListening());
  EXPECT_STREQ("tcpip listener : Not currently listening", tcp->getStatusText().mb_str());
  // Reading empties the message but not the prefix: a listener's status keeps its kind name, where
  // a connector's becomes wholly empty.
  EXPECT_STREQ("tcpip listener : ", tcp->getStatusText().mb_str());
  EXPECT_EQ(603, udp->StopListening());
  EXPECT_STREQ("udp listener : Not currently listening", udp->getStatusText().mb_str());
}

TEST(NEB_CListener, PortInUseFailsTheStartWithTheBindError) {
  RecordingReporter reporter;
  PlainSocket stream(SOCK_STREAM);
  int tcpPort = stream.bind("0.0.0.0", 0);
  // On Linux a socket in the listening state holds its port even against a bind with SO_REUSEADDR,
  // so the clash is certain.
  ASSERT_EQ(0, listen(stream.fd(), 1));
  PlainSocket datagram(SOCK_DGRAM);
  int udpPort = datagram.bind("0.0.0.0", 0);
  NEB_CTcpipListener tcp(&reporter, tcpPort);
  NEB_CUdpListener udp(&reporter, udpPort);
  // The bind happens within StartListening, so its failure is the answer to the call: 601, with
  // the socket error in the status text and no need to wait for a report.
  EXPECT_EQ(601, tcp.StartListening());
  EXPECT_STREQ("tcpip listener : bind failed 10048", tcp.getStatusText().mb_str());
  EXPECT_EQ(601, udp.StartListening());
  EXPECT_STREQ("udp listener : bind failed 10048", udp.getStatusText().mb_str());
  // Once the port is free, the same listener starts.
  datagram.reset();
  // A failed start must leave the listener stopped and usable; if it counted as running, this
  // would answer 602.
  EXPECT_EQ(0, udp.StartListening());
}

// The listener closes its connections when it stops; they then wait out their close on its
// side, and its port is still taken again at the next start.
TEST(NEB_CTcpipListener, StartsAgainAfterStopWhileOldConnectionsClose) {
  RecordingReporter reporter;
  int port = 0;
  auto listener = reachtest::startedListener<NEB_CTcpipListener>(reporter, port);
  ASSERT_TRUE(listener);
  PlainSocket sender(SOCK_STREAM);
  ASSERT_TRUE(sender.connect("127.0.0.1", port));
  ASSERT_TRUE(sender.sendAll(reachtest::packet(4, "p")));
  // Proves that the listener has accepted the connection and read from it; stopping earlier could
  // find nothing to close.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, 1));
  ASSERT_EQ(0, listener->StopListening());
  // The sender's own end stays open, so the listener's side closed first and its old connection
  // still occupies the port when the next start binds it.
  EXPECT_TRUE(sender.closedByPeer());
  EXPECT_EQ(0, listener->StartListening()) << listener->getStatusText().mb_str();
  PlainSocket again(SOCK_STREAM);
  ASSERT_TRUE(again.connect("127.0.0.1", port));
  ASSERT_TRUE(again.sendAll(reachtest::packet(5, "q")));
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, 2));
  // Both runs report to the same reporter: got[0] is packet 4 from before the stop, and got[1]
  // comes from the restarted listener.
  std::vector<ProbeEvent> got = reporter.events(ProbeEvent::RECEIVED);
  EXPECT_EQ(1, got[1].kind);
  EXPECT_EQ(5, got[1].sequence);
  EXPECT_EQ("127.0.0.1", got[1].address);
  EXPECT_EQ("q", got[1].text);
}

// One sender keeps a few connections: a further one is closed at once, the kept ones stay
// and are read, and another sender still gets in.
TEST(NEB_CTcpipListener, OneSenderKeepsAFewConnections) {
  RecordingReporter reporter;
  // Bound only to learn a free port number, then released so that the listener can take it. The
  // listener is built by hand here because the test needs its own period argument.
  PlainSocket free(SOCK_STREAM);
  int port = free.bind("0.0.0.0", 0);
  free.reset();
  NEB_CTcpipListener listener(&reporter, port, 600000); // nothing falls idle here
  ASSERT_EQ(0, listener.StartListening());
  std::vector<PlainSocket> kept;
  for (int i = 0; i < NEB_CTcpipListener::kMaxConnectionsPerSender; ++i) {
    kept.emplace_back(SOCK_STREAM);
    ASSERT_TRUE(kept.back().connect("127.0.0.1", port));
    ASSERT_TRUE(kept.back().sendAll(reachtest::packet(i, "k")));
  }
  // One packet per connection makes this wait prove that all of them were accepted, so the sender
  // is at its limit before the extra one connects.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, kept.size()));
  PlainSocket extra(SOCK_STREAM);
  // The connect itself succeeds, because the system completes the handshake; the refusal shows
  // only as a close afterwards.
  ASSERT_TRUE(extra.connect("127.0.0.1", port));
  EXPECT_TRUE(extra.closedByPeer());
  PlainSocket other(SOCK_STREAM);
  ASSERT_GT(other.bind("127.0.0.2", 0), 0);
  ASSERT_TRUE(other.connect("127.0.0.1", port));
  ASSERT_TRUE(other.sendAll(reachtest::packet(50, "o")));
  // A closed connection also counts as readable, with end of file, so "not readable" means still
  // open here, the listener having sent nothing.
  for (PlainSocket &socket : kept)
    EXPECT_FALSE(socket.readable(std::chrono::milliseconds(0)));
  ASSERT_TRUE(kept.back().sendAll(reachtest::packet(60, "k")));
  // The two further packets are 50 from the other sender and 60 from a kept connection.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, kept.size() + 2));
  std::vector<ProbeEvent> got = reporter.events(ProbeEvent::RECEIVED);
  // The two packets travel on different connections and may be read in either order, so the
  // addresses are sorted before comparing.
  std::vector<std::string> last = {got[got.size() - 2].address, got.back().address};
  std::sort(last.begin(), last.end());
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2"}), last);
  EXPECT_EQ(0u, reporter.count(ProbeEvent::ERROR));
}

// A destination that is no dotted IPv4 address is refused before anything leaves (the old
// conversion made it the broadcast address), once per period.
TEST(NEB_CConnector, AddressThatIsNoDottedTextFailsWith10049) {
  RecordingReporter reporter;
  NEB_CUdpConnector udp(&reporter, "example", 7000, "p", 100);
  NEB_CTcpipConnector tcp(&reporter, "example", 7000, "p", 100);
  ASSERT_EQ(0, udp.StartSending());
  ASSERT_EQ(0, tcp.StartSending());
  // The last argument is the probe kind: 2 for the UDP connector here, 0 for the TCP one below.
  // Waiting for two errors of each shows that a refusal does not end the probe, which tries again.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::ERROR, 2, 2));
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::ERROR, 2, 0));
  udp.StopSending();
  tcp.StopSending();
  for (const ProbeEvent &error : reporter.events(ProbeEvent::ERROR)) {
    EXPECT_EQ(10049u, error.code);
    EXPECT_EQ("example", error.address);
    EXPECT_EQ(7000, error.port);
    // The UDP connector meets the bad address when it sends and the TCP one when it connects, so
    // the code is the same but the text differs.
    EXPECT_EQ(error.kind == 2 ? "send failed 10049" : "connect failed 10049", error.text);
  }
  EXPECT_EQ(0u, reporter.count(ProbeEvent::SENT));
}

// 50 probes (listeners and the connectors that feed them) destroyed in the middle of their
// traffic, interleaved, while others still send: every thread ends, nothing leaks or races
// (the sanitizer variants run this too).
TEST(NEB_CProbes, DestroyedMidTraffic) {
  // Declared before the probes so that it is destroyed after them: their threads report to it
  // until they end.
  RecordingReporter reporter;
  std::vector<std::unique_ptr<NEB_CProbeThread>> probes;
  std::vector<int> tcpPorts, udpPorts;
  for (int i = 0; i < 5; ++i) {
    int port = 0;
    auto tcp = reachtest::startedListener<NEB_CTcpipListener>(reporter, port);
    ASSERT_TRUE(tcp);
    tcpPorts.push_back(port);
    probes.push_back(std::move(tcp));
    // Reuses the variable: the helper overwrites it with the UDP listener's port, the TCP port
    // having been stored above.
    auto udp = reachtest::startedListener<NEB_CUdpListener>(reporter, port);
    ASSERT_TRUE(udp);
    udpPorts.push_back(port);
    probes.push_back(std::move(udp));
  }
  // The remainder by 5 spreads 20 pairs over 5 listeners of each protocol, four connectors apiece.
  for (int i = 0; i < 20; ++i) {
    auto tcp = std::make_unique<NEB_CTcpipConnector>(&reporter, "127.0.0.1", tcpPorts[i % 5], "p", 100);
    auto udp = std::make_unique<NEB_CUdpConnector>(&reporter, "127.0.0.1", udpPorts[i % 5], "p", 100);
    // Leaves pairs 3, 7, 11, 15 and 19 paused. They fall on listeners 3, 2, 1, 0 and 4, so every
    // listener still has three connectors sending to it.
    if (i % 4 != 3) { // a few stay paused: they are destroyed without ever starting
      ASSERT_EQ(0, tcp->StartSending());
      ASSERT_EQ(0, udp->StartSending());
    }
    probes.push_back(std::move(tcp));
    probes.push_back(std::move(udp));
  }
  // 5 pairs of listeners and 20 pairs of connectors: 10 + 40 = 50.
  ASSERT_EQ(50u, probes.size());
  // Kinds 1 and 3 are the TCP and UDP listeners. Waiting for both makes sure that traffic flows on
  // each protocol before the first probe is destroyed.
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, 60, 1));
  ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, 60, 3));
  // Listeners and connectors alternately, from both ends of the list.
  while (!probes.empty()) {
    // The listeners fill the front of the list. After ten rounds all of them are gone along with
    // ten connectors, and the 30 connectors left have lost their listeners while some still send.
    probes.erase(probes.begin());
    if (!probes.empty())
      probes.pop_back();
  }
}

TEST(NEB_CLocalAddresses, TestsPutTheirOwnInPlace) {
  struct Fixed : NEB_CLocalAddresses {
    std::vector<NEB_TLocalAddress> list() const override { return {{htonl(0x0A000001), htonl(0xFF000000)}}; }
  } fixed;
  NEB_CLocalAddresses::setInstance(&fixed);
  std::vector<NEB_TLocalAddress> got = NEB_CLocalAddresses::getInstance().list();
  // Taken out before the checks, because a failing ASSERT returns at once and would leave the
  // shared instance pointing at a local object.
  NEB_CLocalAddresses::setInstance(nullptr);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(htonl(0x0A000001), got[0].address);
  // After the reset getInstance() must give some other object, not the one just removed.
  EXPECT_NE(&fixed, &NEB_CLocalAddresses::getInstance());
}

} // namespace
