// The connection table: lasting HUIDs, entries per connected peer, sending and
// broadcasting through endpoints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <tchar.h>

#include "CConnectionTableEntry.h"
#include "CConnectionTableMgr.h"
#include "TransportFixture.h"

using namespace transport_test;

namespace {

// An endpoint that keeps what it is asked to send.
class StubEndpoint : public nia_CEndpoint {
public:
  // The default address serves tests that ignore addresses; PeerQueriesAndTheDump passes its own,
  // because it compares the exact text of the dump and of the address queries.
  explicit StubEndpoint(const TCHAR *ip = _T("10.0.0.1"), unsigned int port = 7550) {
    setPeerConnectAddress(nia_CUCA(ip, port));
  }
  // Pushes the type byte onto the caller's own message, so the message is one byte longer after
  // the call and each entry in sent ends with that byte. The bytes are kept before result is
  // returned, so a send that is set to fail is recorded too.
  int sendDataMsg(LUM_CMessage &message) override {
    message.pushByte(VREN_EEndpointMsgTypes_DATA);
    sent.push_back(std::vector<unsigned char>(message.data(), message.data() + message.size()));
    return result;
  }
  void close(bool) override { ++closes; }
  // Clears both flags, so a handshake on the stub fails without blaming the provider.
  void doSSLHandshake(bool &ok, bool &providerFailure) override { ok = providerFailure = false; }
  int rawSend(const unsigned char *, int length) override { return length; }
  int rawReceive(unsigned char *, int) override { return -1; }

  std::vector<std::vector<unsigned char>> sent;
  // What sendDataMsg returns. A test sets it to a non-zero code to play a failing peer.
  int result = 0;
  int closes = 0;
};

const LUM_CUid kLocal(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const LUM_CUid kPeerA(1, 0, 0, 0xA);
const LUM_CUid kPeerB(2, 0, 0, 0xB);

class ConnectionTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    table = CConnectionTableMgr::getInstance();
    table->setLocalUid(kLocal);
  }
  // Gives the instance back after each test. The tests count on starting with no known UIDs, for
  // example when they expect the first peer to get handle 0.
  void TearDown() override { CConnectionTableMgr::destroyInstance(table); }
  CConnectionTableMgr *table = nullptr;
};

TEST_F(ConnectionTableTest, TheLocalUidIsAlwaysTheLocalHandleAndTakesNoSlot) {
  LUM_VREN_HUid huid = 0;
  // huid starts at 0, which is also the handle of the first peer met, so the next check shows that
  // getHUid really wrote the local handle.
  EXPECT_EQ(0, table->getHUid(kLocal, huid));
  EXPECT_EQ(LUM_VREN_HUID_LOCAL, huid);
  EXPECT_EQ(0, table->getNumberOfUids());
  LUM_CUid uid;
  EXPECT_EQ(0, table->getUID(LUM_VREN_HUID_LOCAL, uid));
  EXPECT_TRUE(uid == kLocal);
}

// Handles follow the order in which UIDs are first met, not the order in which they connect.
// kPeerB is merely asked about and takes 0, kPeerA connects first and takes 1, and kPeerB gets its
// 0 back when it connects at last.
TEST_F(ConnectionTableTest, AUidKeepsItsHandleAcrossReconnectsAndAfterItLeaves) {
  LUM_VREN_HUid asked = 0;
  table->getHUid(kPeerB, asked);
  EXPECT_EQ(0u, asked) << "the first UID met gets index 0";
  EXPECT_FALSE(table->isHUidActive(asked));
  LUM_CUid uid;
  EXPECT_EQ(0, table->getUID(asked, uid)) << "a handle answers before its peer connects";

  // The two endpoints swap roles: second takes over kPeerA after first has left, and first is then
  // reused for kPeerB. This shows that a handle belongs to the UID and not to the endpoint object.
  StubEndpoint first, second;
  ASSERT_EQ(0, table->addEndPoint(&first, kPeerA));
  // addEndPoint stores the handle in the endpoint, and the caller reads it from there.
  LUM_VREN_HUid huidA = first.getPeerHandle();
  EXPECT_EQ(1u, huidA);
  EXPECT_TRUE(table->isHUidActive(huidA));
  ASSERT_EQ(0, table->removeEndPoint(&first));
  EXPECT_FALSE(table->isHUidActive(huidA));
  EXPECT_EQ(0, table->getUID(huidA, uid));
  EXPECT_TRUE(uid == kPeerA) << "a gone peer's handle still names it";
  ASSERT_EQ(0, table->addEndPoint(&second, kPeerA));
  EXPECT_EQ(huidA, second.getPeerHandle());
  ASSERT_EQ(0, table->addEndPoint(&first, kPeerB));
  EXPECT_EQ(asked, first.getPeerHandle());
}

TEST_F(ConnectionTableTest, RefusalsAndUnknownHandles) {
  StubEndpoint first, second, stranger;
  ASSERT_EQ(0, table->addEndPoint(&first, kPeerA));
  // A UID that is still connected cannot be added again. The refused endpoint gets no handle, and
  // the entry that is already there keeps its endpoint.
  EXPECT_EQ(CConnectionTableMgr::ALREADY_CONNECTED, table->addEndPoint(&second, kPeerA));
  nia_CEndpoint *found = nullptr;
  ASSERT_EQ(0, table->getEndpoint(kPeerA, found));
  EXPECT_EQ(&first, found) << "the first entry stays";
  EXPECT_EQ(LUM_VREN_HUID_NONE, second.getPeerHandle());

  LUM_CUid uid;
  LUM_CMessage message;
  LUM_CString address;
  EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->removeEndPoint(&stranger));
  // Two kinds of bad handle go through the same calls: the value for no handle, and index 5, which
  // lies past the single peer UID this table has met.
  for (LUM_VREN_HUid huid : {LUM_VREN_HUID_NONE, LUM_VREN_HUid(5)}) {
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->getUID(huid, uid));
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->sendMsg(huid, message));
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->getEndpoint(huid, found));
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->getPeerIPAddr(huid, address));
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->closeConnection(huid));
    EXPECT_EQ(CConnectionTableMgr::NOT_FOUND, table->setPeerAuthenticated(huid, true));
  }
}

TEST_F(ConnectionTableTest, SendLeavesTheTypeByteOnTheCallersMessageAndBroadcastCopies) {
  StubEndpoint a, b;
  table->addEndPoint(&a, kPeerA);
  table->addEndPoint(&b, kPeerB);
  LUM_CMessage message;
  message.pushInt(42);
  // Taken before the send, because sendMsg passes on the caller's message itself. The type byte is
  // pushed at the end and so lands at index size.
  unsigned int size = message.size();
  EXPECT_EQ(0, table->sendMsg(a.getPeerHandle(), message));
  EXPECT_EQ(size + 1, message.size());
  EXPECT_EQ(VREN_EEndpointMsgTypes_DATA, message.data()[size]);

  LUM_CMessage broadcast;
  broadcast.pushInt(7);
  // Every endpoint pushes a type byte onto the message it is given. If one message were shared,
  // the second peer would receive two of them, so each peer needs a copy and the caller's bytes
  // must stay as they were.
  std::vector<unsigned char> before(broadcast.data(), broadcast.data() + broadcast.size());
  b.result = 760;
  EXPECT_EQ(760, table->broadcastMsg(broadcast)) << "the failure of any endpoint is returned";
  EXPECT_EQ(before, std::vector<unsigned char>(broadcast.data(), broadcast.data() + broadcast.size()));
  // a holds the earlier direct send and the broadcast, b just the broadcast, hence the counts 2
  // and 1 and the comparison of a.sent[1] with b.sent[0]. The failure reported by b did not keep a
  // from being served.
  ASSERT_EQ(2u, a.sent.size());
  ASSERT_EQ(1u, b.sent.size());
  EXPECT_EQ(a.sent[1], b.sent[0]);
}

// Counts what it is asked to send; with stalled set, a send waits until released, as a
// write to a peer that has stopped reading does.
class SlowPeerEndpoint : public StubEndpoint {
public:
  explicit SlowPeerEndpoint(bool stalled) : m_stalled(stalled) {}
  // m_started is raised before the wait and m_sent after it, so a test can tell a send that has
  // entered from one that has finished. The wait gives up m_lock, which lets release and the
  // counters work while a sender is parked here.
  int sendDataMsg(LUM_CMessage &) override {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_started;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_stalled || m_released; });
    ++m_sent;
    m_changed.notify_all();
    return 0;
  }
  // Tells the table which peers can take a frame at once. A stalled peer goes on answering no even
  // after release, since m_stalled does not change.
  bool isReadyToSend() override { return !m_stalled; }
  // Opens the gate for good: m_released is not set back, so later sends pass straight through.
  void release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  bool waitStarted(int count) { return waitFor([&] { return m_started >= count; }); }
  bool waitSent(int count) { return waitFor([&] { return m_sent >= count; }); }
  int sentCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
  }

private:
  // Tests the condition under m_lock and is woken by each change of a counter. A count that is not
  // reached within 20 seconds gives false.
  template <class Test> bool waitFor(Test test) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(20), test);
  }
  // Being const, it can be read by isReadyToSend without the lock.
  const bool m_stalled;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_released = false;
  int m_started = 0;
  int m_sent = 0;
};

// One send is parked inside the stalled peer. A send to another peer, a broadcast and the removal
// of the stalled peer must then all get through while it is parked, which a table lock held across
// an endpoint's send would prevent.
TEST_F(ConnectionTableTest, APeerThatStopsReadingHoldsUpOnlyTheSendersToIt) {
  SlowPeerEndpoint stalled(true), other(false);
  ASSERT_EQ(0, table->addEndPoint(&stalled, kPeerA));
  ASSERT_EQ(0, table->addEndPoint(&other, kPeerB));
  auto send = [&](nia_CEndpoint &to) {
    // std::launch::async gives the send a thread of its own. A deferred one would not run until
    // get() is called and could not be parked when the other steps need it.
    return std::async(std::launch::async, [&] {
      LUM_CMessage message;
      message.pushInt(1);
      return table->sendMsg(to.getPeerHandle(), message);
    });
  };
  auto toStalled = send(stalled);
  // Without this wait the next send could run before the first one is parked, and the test would
  // pass without proving anything.
  ASSERT_TRUE(stalled.waitStarted(1));

  auto toOther = send(other);
  bool otherWent = toOther.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!otherWent) {
    // Futures from std::async wait for their thread when destroyed, so leaving the test with the
    // send still parked would hang.
    stalled.release();
    FAIL() << "a send to another peer waited for the stalled one";
  }
  auto broadcast = std::async(std::launch::async, [&] {
    LUM_CMessage message;
    message.pushInt(2);
    return table->broadcastMsg(message);
  });
  // The two sends are the direct one and the broadcast.
  EXPECT_TRUE(other.waitSent(2)) << "a broadcast reaches a ready peer before the stalled one";
  EXPECT_EQ(0, stalled.sentCount()) << "the stalled peer has taken nothing yet";

  // It leaves the table at once, and waits for the sends in flight to it before it goes.
  EXPECT_EQ(0, table->removeEndPoint(&stalled));
  EXPECT_FALSE(table->isHUidActive(stalled.getPeerHandle()));
  std::atomic<bool> waited{false};
  std::thread going([&] {
    stalled.waitForSenders();
    waited = true;
  });
  // Gives waitForSenders time to return too early. On a slow machine the pause may miss such a
  // return, but it cannot make a correct run fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(waited);
  stalled.release();
  going.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(0, toStalled.get());
  EXPECT_EQ(0, toOther.get());
  EXPECT_EQ(0, broadcast.get());
  // The direct send and the broadcast had both been taken on before removeEndPoint, so both must
  // finish after the release.
  EXPECT_EQ(2, stalled.sentCount()) << "nothing handed to it before it left was dropped";
}

TEST_F(ConnectionTableTest, BroadcastOnAnEmptyTableSucceeds) {
  LUM_CMessage message;
  EXPECT_EQ(0, table->broadcastMsg(message));
}

TEST_F(ConnectionTableTest, PeerQueriesAndTheDump) {
  LUM_CString text;
  table->dumpTable(text);
  EXPECT_EQ("Connection table entries = 0\n", narrow(text));

  StubEndpoint a(_T("192.168.0.7"), 7551);
  table->addEndPoint(&a, kPeerA);
  LUM_VREN_HUid huid = a.getPeerHandle();
  // text still holds the first dump, so the exact match below also shows that dumpTable replaces
  // the string and does not append to it.
  table->dumpTable(text);
  EXPECT_EQ("Connection table entries = 1\nHUID = 0\n\tUID = 00000001-00000000-00000000-0000000a\n" "\tRemote = 192.168.0.7:7551\n", narrow(text));
  LUM_CString address;
  EXPECT_EQ(0, table->getPeerIPAddr(huid, address));
  EXPECT_EQ("192.168.0.7", narrow(address));
  EXPECT_TRUE(table->isUCAKnownAbout(nia_CUCA(_T("192.168.0.7"), 7551)));
  // Same host but another port: an address counts as known when both match.
  EXPECT_FALSE(table->isUCAKnownAbout(nia_CUCA(_T("192.168.0.7"), 7550)));
  // Closing asks the endpoint to close and leaves its entry in the table, so the calls after it
  // still find the same handle.
  EXPECT_EQ(0, table->closeConnection(huid));
  EXPECT_EQ(1, a.closes);
  EXPECT_EQ(0, table->setPeerAuthenticated(huid, false));
  EXPECT_FALSE(a.isPeerAuthenticated());
  a.setPeerSecure(true);
  EXPECT_TRUE(table->isPeerSecure(huid));

  StubEndpoint noAddress;
  noAddress.setPeerConnectAddress(nia_CUCA());
  table->addEndPoint(&noAddress, kPeerB);
  EXPECT_EQ(CConnectionTableMgr::NO_IP_ADDRESS, table->getPeerIPAddr(noAddress.getPeerHandle(), address));
  EXPECT_TRUE(address.isEmpty());
}

// Merely asking about a UID gives it a lasting handle, so the number of UIDs without a connection
// is limited. The loop fills every such place, with i as the handle, and one more is refused.
// Connected peers do not count: kPeerA still gets in, and when UID 7 connects it frees the place
// that the refused UID then takes.
TEST_F(ConnectionTableTest, UidsThatNeverConnectCannotGrowTheTableWithoutEnd) {
  LUM_VREN_HUid huid = 0;
  for (uint32_t i = 0; i < CConnectionTableMgr::MAX_UNCONNECTED_UIDS; ++i)
    ASSERT_EQ(0, table->getHUid(LUM_CUid(0xBEEF, i, 0, 0), huid));
  EXPECT_EQ(CConnectionTableMgr::TOO_MANY_PEERS, table->getHUid(LUM_CUid(0xBEEF, 0xFFFF, 0, 0), huid));
  EXPECT_EQ(LUM_VREN_HUID_NONE, huid);
  EXPECT_EQ(0, table->getHUid(LUM_CUid(0xBEEF, 3, 0, 0), huid)) << "known UIDs still answer";
  EXPECT_EQ(3u, huid);
  StubEndpoint connected;
  EXPECT_EQ(0, table->addEndPoint(&connected, kPeerA)) << "a completed session always gets a handle";
  StubEndpoint known;
  EXPECT_EQ(0, table->addEndPoint(&known, LUM_CUid(0xBEEF, 7, 0, 0)));
  EXPECT_EQ(0, table->getHUid(LUM_CUid(0xBEEF, 0xFFFF, 0, 0), huid)) << "a connected UID frees a place";
}

// Real endpoints: every connected peer receives a broadcast exactly once.
class TableOverLoopbackTest : public ConnectionTableTest {
protected:
  TableOverLoopbackTest() : listenSocket(connector, serverListener, serverHandler) {}
  // The endpoints must be gone before the base class destroys the table and before the listeners
  // and handlers they report to are destroyed as members.
  void TearDown() override {
    connector.closeAll();
    EXPECT_TRUE(connector.waitAllGone());
    ConnectionTableTest::TearDown();
  }
  FakeConnector connector;
  RecordingListener serverListener, clientListener;
  RecordingConnectHandler serverHandler, clientHandler;
  // Declared last because its constructor takes objects declared above it; members are built in
  // this order and destroyed in reverse.
  TestListenSocket listenSocket;
};

TEST_F(TableOverLoopbackTest, BroadcastReachesEveryConnectedEndpointOnce) {
  ASSERT_TRUE(listenSocket.start());
  const int peers = 3;
  std::vector<CTcpipEndpoint *> clients;
  for (int i = 0; i < peers; ++i) {
    CTcpipEndpoint *client = new CTcpipEndpoint(&connector);
    client->setConnectionListener(&clientListener);
    client->setConnectHandler(&clientHandler);
    client->setInitiatingSide(true);
    ASSERT_TRUE(client->Create(0, 0, 1));
    // Tracked before Connect, so the connector knows the endpoint before its connection can end.
    connector.track(client);
    ASSERT_TRUE(client->Connect(_T("127.0.0.1"), listenSocket.port(), false));
    clients.push_back(client);
  }
  ASSERT_TRUE(clientHandler.waitEstablished(peers));
  // Just the client ends join the table, so each copy of the broadcast crosses one connection and
  // arrives at a server endpoint.
  for (int i = 0; i < peers; ++i)
    ASSERT_EQ(0, table->addEndPoint(clients[i], LUM_CUid(0xC0, 0, 0, i)));
  LUM_CMessage message;
  message.push("hello all", 9);
  ASSERT_EQ(0, table->broadcastMsg(message));
  ASSERT_TRUE(serverListener.waitMessages(peers));
  // waitMessages is satisfied by the third message; the pause gives a duplicate time to show up in
  // the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::set<nia_CEndpoint *> receivers;
  {
    std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
    ASSERT_EQ(static_cast<size_t>(peers), serverListener.messages.size());
    for (const Received &received : serverListener.messages) {
      EXPECT_EQ("hello all", textOf(received));
      receivers.insert(received.endpoint);
    }
  }
  // Three messages could still mean two for one peer and none for another; three different
  // receivers rule that out.
  EXPECT_EQ(static_cast<size_t>(peers), receivers.size());
  // Taken out before TearDown closes the clients, so that the table keeps no pointer to an
  // endpoint that is gone.
  for (CTcpipEndpoint *client : clients)
    table->removeEndPoint(client);
}

} // namespace
