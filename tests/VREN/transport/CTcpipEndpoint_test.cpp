// TCP endpoints over loopback: framing, the connect exchange, refusal of bad input from a
// raw peer, keep-alives and the end of a connection.
#include <gtest/gtest.h>

#include <tchar.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "TransportFixture.h"

using namespace transport_test;

namespace {

class EndpointTest : public ::testing::Test {
protected:
  EndpointTest() : listenSocket(connector, serverListener, serverHandler) {}

  // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
  // listening socket.
  void SetUp() override { ASSERT_TRUE(listenSocket.start()); }

  void TearDown() override {
    connector.closeAll();
    EXPECT_TRUE(connector.waitAllGone()) << "every endpoint ends with its connection";
  }

  // An endpoint can end by itself at any moment. The lookup and the close share the connector's
  // lock, so the endpoint cannot be removed between them, and a pointer to one that is gone is
  // compared but not followed.
  void closeIfAlive(CTcpipEndpoint *endpoint) {
    std::lock_guard<std::mutex> lock(connector.watch.mutex());
    if (connector.live.count(endpoint) != 0)
      endpoint->close(false);
  }

  // Listener and handler are set and the endpoint is tracked before Connect, since the connection
  // can come up or end at any time after it. The checks are EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  CTcpipEndpoint *startClient(const nia_CUCA &peerAddress = nia_CUCA()) {
    CTcpipEndpoint *client = new CTcpipEndpoint(&connector);
    client->setConnectionListener(&clientListener);
    client->setConnectHandler(&clientHandler);
    client->setInitiatingSide(true);
    client->setPeerConnectAddress(peerAddress);
    EXPECT_TRUE(client->Create(0, 0, 1));
    connector.track(client);
    clients.push_back(client);
    EXPECT_TRUE(client->Connect(_T("127.0.0.1"), listenSocket.port(), false));
    return client;
  }

  // A connected pair: both sides went through the connect exchange.
  void connectPair(const nia_CUCA &peerAddress = nia_CUCA()) {
    // Serves both as the count of earlier connections and as the index of the next accepted one.
    // For the second pair it is 1: wait for two established connections, then take accepted
    // endpoint 1. This holds only while each connection of the test is made through this helper.
    size_t before = clients.size();
    client = startClient(peerAddress);
    ASSERT_TRUE(clientHandler.waitEstablished(before + 1));
    ASSERT_TRUE(serverHandler.waitEstablished(before + 1));
    server = listenSocket.waitAccepted(before);
    ASSERT_NE(nullptr, server);
  }

  // index counts the accepted connections of this test from 0, in the order in which they were
  // accepted.
  CTcpipEndpoint *rawAccepted(RawPeer &peer, size_t index) {
    EXPECT_TRUE(peer.connected());
    return listenSocket.waitAccepted(index);
  }

  FakeConnector connector;
  RecordingListener serverListener, clientListener;
  RecordingConnectHandler serverHandler, clientHandler;
  TestListenSocket listenSocket;
  std::vector<CTcpipEndpoint *> clients;
  CTcpipEndpoint *client = nullptr;
  CTcpipEndpoint *server = nullptr;
};

// Holds the bare text; sendDataMsg adds the type byte itself.
LUM_CMessage textMessage(const std::string &text) {
  LUM_CMessage message;
  message.push(text.data(), static_cast<unsigned int>(text.size()));
  return message;
}

TEST_F(EndpointTest, ConnectRequestTellsTheAcceptorThePeersListenPortAndAddedByAddressFlag) {
  for (bool addedByAddress : {false, true}) {
    nia_CUCA target(_T("127.0.0.1"), listenSocket.port());
    // The flag travels with the target address: the client keeps it as its peer's address, and its
    // connect request carries it to the server.
    target.setAddedByAddress(addedByAddress);
    connectPair(target);
    LUM_CString text;
    server->getPeerConnectAddress().getAddressString(text, false);
    EXPECT_EQ("127.0.0.1:7550", narrow(text));
    EXPECT_EQ(addedByAddress, server->getPeerConnectAddress().getAddedByAddress());
    EXPECT_EQ(nia_EConnectState_CLAIMED, server->getConnectState());
    EXPECT_EQ(nia_EConnectState_CLAIMED, client->getConnectState());
  }
}

TEST_F(EndpointTest, DataArrivesWithoutItsTypeByteUpToTheLargestFrame) {
  connectPair();
  // The type byte counts towards MAX_PAYLOAD. With a limit of 12000, 11999 characters of text are
  // the most that fit in one frame.
  std::string largest(CTcpipEndpoint::MAX_PAYLOAD - 1, 'x');
  // Different letters at both ends reveal a frame that was shifted or cut short.
  largest[0] = 'A';
  largest.back() = 'Z';
  LUM_CMessage big = textMessage(largest);
  EXPECT_EQ(0, client->sendDataMsg(big));
  // The small message shows that the receiver finds the start of the next frame right after a full
  // one.
  LUM_CMessage small = textMessage("after");
  EXPECT_EQ(0, client->sendDataMsg(small));
  ASSERT_TRUE(serverListener.waitMessages(2));
  EXPECT_EQ(largest, textOf(serverListener.messages[0]));
  EXPECT_EQ("after", textOf(serverListener.messages[1]));
  EXPECT_EQ(server, serverListener.messages[0].endpoint);
}

TEST_F(EndpointTest, AMessageTooLargeForOneFrameIsRefusedAtTheSenderAndNothingIsSent) {
  connectPair();
  // 12000 characters and the type byte make 12001, one more than a frame may hold.
  LUM_CMessage tooBig = textMessage(std::string(CTcpipEndpoint::MAX_PAYLOAD, 'x'));
  EXPECT_EQ(CTcpipEndpoint::MESSAGE_TOO_LARGE, client->sendDataMsg(tooBig));
  LUM_CMessage next = textMessage("next");
  EXPECT_EQ(0, client->sendDataMsg(next));
  ASSERT_TRUE(serverListener.waitMessages(1));
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(1u, serverListener.messageCount());
  EXPECT_EQ("next", textOf(serverListener.messages[0]));
}

TEST_F(EndpointTest, AnEmptyFrameIsDroppedAndTheConnectionStays) {
  connectPair();
  LUM_CMessage empty;
  // sendMsg adds no type byte, unlike sendDataMsg, so this frame has a payload of length zero.
  EXPECT_EQ(0, client->sendMsg(empty, false));
  LUM_CMessage next = textMessage("still here");
  EXPECT_EQ(0, client->sendDataMsg(next));
  ASSERT_TRUE(serverListener.waitMessages(1));
  EXPECT_EQ("still here", textOf(serverListener.messages[0]));
}

// A sender that says more will follow has its frames kept and written with its next frame;
// a run longer than the endpoint keeps goes out in parts. Nothing is lost or reordered.
TEST_F(EndpointTest, FramesKeptWhileTheSenderSaysMoreFollowsLeaveWithItsNextFrameInOrder) {
  connectPair();
  // setMoreFollows is not tied to one endpoint, so a flag left on would also hold back frames sent
  // later from here. The destructor clears it even when a failed ASSERT returns from the test
  // early.
  struct MoreFollows {
    MoreFollows() { nia_CEndpoint::setMoreFollows(true); }
    ~MoreFollows() { nia_CEndpoint::setMoreFollows(false); }
  };
  // a run of chunks longer than the endpoint keeps for one write
  const int runLength = CTcpipEndpoint::COALESCE_LIMIT / 5000 + 6;
  // The number shows the order, and a different filler letter for each chunk shows bytes mixed in
  // from another one.
  auto chunkText = [](int i) { return "chunk " + std::to_string(i) + std::string(5000, static_cast<char>('a' + i)); };
  {
    MoreFollows more;
    for (int i = 0; i < runLength; ++i) {
      LUM_CMessage chunk = textMessage(chunkText(i));
      ASSERT_EQ(0, client->sendDataMsg(chunk));
    }
    // More than the endpoint keeps has gone out; the rest waits for the sender's next frame.
    ASSERT_TRUE(serverListener.waitMessages(1));
    // Lets the frames that were already written arrive, so that the count below shows what is
    // really being kept back.
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(serverListener.messageCount(), static_cast<size_t>(runLength));
  }
  // The flag is off again here, so this send takes the kept chunks out ahead of its own frame.
  LUM_CMessage last = textMessage("last");
  ASSERT_EQ(0, client->sendDataMsg(last));
  ASSERT_TRUE(serverListener.waitMessages(runLength + 1));
  for (int i = 0; i < runLength; ++i)
    EXPECT_EQ(chunkText(i), textOf(serverListener.messages[i])) << i;
  EXPECT_EQ("last", textOf(serverListener.messages[runLength]));
}

TEST_F(EndpointTest, ConcurrentSendersNeverInterleaveFrames) {
  connectPair();
  const int threads = 8, perThread = 100;
  std::vector<std::thread> senders;
  std::atomic<int> failures(0);
  for (int t = 0; t < threads; ++t)
    senders.emplace_back([&, t] {
      for (int seq = 0; seq < perThread; ++seq) {
        // The text names its sender and its place in that sender's run, followed by filler whose
        // length depends on both. Thread 1 with seq 2 sends "1:2:" and (194 + 31) % 3000 = 225
        // times the letter b. The varied lengths put the frame boundaries at many different
        // offsets.
        std::string body = std::to_string(t) + ":" + std::to_string(seq) + ":" +
                           std::string(static_cast<size_t>((seq * 97 + t * 31) % 3000), static_cast<char>('a' + t));
        LUM_CMessage message = textMessage(body);
        if (client->sendDataMsg(message) != 0)
          ++failures;
      }
    });
  for (std::thread &sender : senders)
    sender.join();
  EXPECT_EQ(0, failures.load());
  ASSERT_TRUE(serverListener.waitMessages(threads * perThread));
  // The order between threads is left open, but within one thread the numbers must rise by one
  // from 0.
  std::vector<int> nextSeq(threads, 0);
  for (const Received &received : serverListener.messages) {
    std::string text = textOf(received);
    int t = 0, seq = 0;
    char filler[4] = {};
    ASSERT_EQ(2, std::sscanf(text.c_str(), "%d:%d:", &t, &seq)) << text.substr(0, 40);
    ASSERT_TRUE(t >= 0 && t < threads);
    EXPECT_EQ(nextSeq[t], seq) << "each sender's frames arrive whole and in order";
    // Continues from the number received and not from the one expected, so a single lost frame is
    // reported once and not for every frame after it.
    nextSeq[t] = seq + 1;
    std::string expected = std::to_string(t) + ":" + std::to_string(seq) + ":" +
                           std::string(static_cast<size_t>((seq * 97 + t * 31) % 3000), static_cast<char>('a' + t));
    EXPECT_EQ(expected, text);
    (void)filler;
  }
}

TEST_F(EndpointTest, AFrameSplitIntoSingleBytesIsReassembledIntoOneMessage) {
  RawPeer peer(listenSocket.port());
  ASSERT_NE(nullptr, rawAccepted(peer, 0));
  for (unsigned char byte : frameOf(dataPayload("one byte at a time"))) {
    ASSERT_TRUE(peer.write({byte}));
    // The pause makes it likely that the bytes arrive in separate receives, so that both header
    // and payload have to be put together from pieces.
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(serverListener.waitMessages(1));
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(1u, serverListener.messageCount());
  EXPECT_EQ("one byte at a time", textOf(serverListener.messages[0]));
}

// Bad input that the endpoint refuses while keeping the connection: the next good frame arrives.
TEST_F(EndpointTest, RefusedInputKeepsTheConnectionAndTheNextGoodFrameArrives) {
  // Cut back to its header below. The refused input is sent in whole headers, because the good
  // frame that follows has to start where the endpoint looks for the next header.
  std::vector<unsigned char> wrongPrefix = frameOf(dataPayload("lost"), "LUM_MSG_HDR_v2_LUM");
  wrongPrefix.resize(CTcpipEndpoint::HEADER_SIZE);
  std::vector<unsigned char> garbage(2 * CTcpipEndpoint::HEADER_SIZE);
  // A fixed pattern, so that each run sends the same bytes; for i = 7 the value 270 wraps to 14.
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<unsigned char>(i * 37 + 11);
  // The cases fall into two groups: headers that are refused as they stand, sent without a
  // payload, and well-formed frames whose content is refused.
  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"wrong prefix", wrongPrefix},
      {"length 12001", headerWithLength(CTcpipEndpoint::MAX_PAYLOAD + 1)},
      {"length with the top bit set", headerWithLength(0x80000010u)},
      {"huge length", headerWithLength(0x7FFFFFFFu)},
      {"garbage headers", garbage},
      {"unknown endpoint type", frameOf({'x', 9})},
      {"empty payload", frameOf({})},
      {"connect request without fields", frameOf({VREN_EEndpointMsgTypes_CONNECT_REQUEST})},
  };
  // Every peer stays until the end, so that no endpoint ends during the cases.
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    peers.push_back(std::make_unique<RawPeer>(listenSocket.port()));
    RawPeer &peer = *peers.back();
    ASSERT_NE(nullptr, rawAccepted(peer, peers.size() - 1));
    // Messages of earlier cases stay in the listener, so the new one is found at this index.
    size_t before = serverListener.messageCount();
    ASSERT_TRUE(peer.write(c.bytes));
    // The good frame carries the name of its case, so a match ties the message to this connection.
    ASSERT_TRUE(peer.write(frameOf(dataPayload(c.name))));
    ASSERT_TRUE(serverListener.waitMessages(before + 1));
    EXPECT_EQ(c.name, textOf(serverListener.messages[before]));
  }
  std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
  EXPECT_TRUE(serverListener.disconnected.empty());
}

TEST_F(EndpointTest, APeerThatLeavesMidFrameEndsTheConnectionOnceWithoutAMessage) {
  std::vector<unsigned char> half = frameOf(dataPayload("never complete"));
  // Cuts the frame in the middle, so the endpoint is still waiting for the rest when the peer
  // goes.
  half.resize(half.size() / 2);
  std::vector<unsigned char> garbage = {1, 2, 3, 4, 5, 6, 7};
  size_t index = 0;
  for (const auto &bytes : {half, garbage}) {
    RawPeer peer(listenSocket.port());
    CTcpipEndpoint *endpoint = rawAccepted(peer, index++);
    ASSERT_NE(nullptr, endpoint);
    ASSERT_TRUE(peer.write(bytes));
    peer.closeNow();
    ASSERT_TRUE(connector.waitRemoved(endpoint));
    std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
    // index was raised when the peer was accepted, so it equals the number of connections ended so
    // far: 1, then 2.
    EXPECT_EQ(index, serverListener.disconnected.size()) << "one end per connection";
    EXPECT_TRUE(serverListener.messages.empty());
  }
}

TEST_F(EndpointTest, AConnectRequestIsAnsweredWithAcceptanceAndNamesThePeer) {
  // The flag byte is sent only together with the version. The third case leaves both out, so its
  // addedByte is not used and the flag must read as false.
  struct Case {
    bool withVersion;
    unsigned char addedByte;
    bool expectAdded;
  } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
  size_t index = 0;
  for (const Case &c : cases) {
    RawPeer peer(listenSocket.port());
    CTcpipEndpoint *endpoint = rawAccepted(peer, index++);
    ASSERT_NE(nullptr, endpoint);
    // Fields are pushed in the reverse of the order in which they are read: the type byte goes on
    // last and comes off first, then the host, the port, the version and the flag.
    LUM_CMessage request;
    if (c.withVersion) {
      request.pushByte(c.addedByte);
      request.pushInt(2);
    }
    request.pushInt(4321);
    request.pushCString(_T("10.1.2.3"));
    request.pushByte(VREN_EEndpointMsgTypes_CONNECT_REQUEST);
    ASSERT_TRUE(peer.write(frameOf(bodyOf(request))));
    EXPECT_EQ(frameOf({VREN_EEndpointMsgTypes_CONNECT_ACCEPTED}), peer.read(CTcpipEndpoint::HEADER_SIZE + 1));
    ASSERT_TRUE(serverHandler.waitEstablished(index));
    EXPECT_EQ(endpoint, serverHandler.established[index - 1]);
    // Keeps the endpoint from being removed while its address is read.
    std::lock_guard<std::mutex> lock(connector.watch.mutex());
    LUM_CString text;
    endpoint->getPeerConnectAddress().getAddressString(text, false);
    EXPECT_EQ("127.0.0.1:4321", narrow(text));
    EXPECT_EQ(c.expectAdded, endpoint->getPeerConnectAddress().getAddedByAddress());
  }
}

// The connect exchange happens once per connection, in its direction only.
TEST_F(EndpointTest, ASecondOrMisdirectedConnectMessageIsDropped) {
  RawPeer peer(listenSocket.port());
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  // Builds a complete request in which just the port varies, so that the address kept at the end
  // tells which request took effect.
  auto request = [](int port) {
    LUM_CMessage message;
    message.pushByte(0);
    message.pushInt(2);
    message.pushInt(port);
    message.pushCString(_T("10.1.2.3"));
    message.pushByte(VREN_EEndpointMsgTypes_CONNECT_REQUEST);
    return frameOf(bodyOf(message));
  };
  ASSERT_TRUE(peer.write(request(1111)));
  ASSERT_TRUE(peer.write(request(2222)));
  // An acceptance is an answer to a request, and this accepting endpoint sent none.
  ASSERT_TRUE(peer.write(frameOf({VREN_EEndpointMsgTypes_CONNECT_ACCEPTED})));
  // Frames are handled in order, so once this message has arrived the ones before it have been
  // dealt with.
  ASSERT_TRUE(peer.write(frameOf(dataPayload("after"))));
  ASSERT_TRUE(serverListener.waitMessages(1));
  // Asks for far more than one answer and waits 100 ms, so that a second answer would show up in
  // the comparison.
  EXPECT_EQ(frameOf({VREN_EEndpointMsgTypes_CONNECT_ACCEPTED}), peer.read(1000, 100ms)) << "one answer only";
  std::lock_guard<std::mutex> lock(connector.watch.mutex());
  EXPECT_EQ(1u, serverHandler.established.size());
  LUM_CString text;
  endpoint->getPeerConnectAddress().getAddressString(text, false);
  EXPECT_EQ("127.0.0.1:1111", narrow(text));
}

class KeepAliveTest : public EndpointTest {
protected:
  // Must be called before the peer connects, because the settings are applied to endpoints as they
  // are accepted. The short tick of 100 ms keeps the tests quick, and enabled is captured by value
  // because the function is called after this one has returned.
  void useTimeouts(bool enabled) {
    listenSocket.setConfigure([enabled](CTcpipEndpoint *endpoint) {
      endpoint->setTimeoutsEnabled(enabled);
      endpoint->setTickPeriod(100);
    });
  }
  const std::vector<unsigned char> keepAlive = frameOf({VREN_EEndpointMsgTypes_KEEP_ALIVE});
};

// With a tick of 100 ms the keep-alives leave at about 100 and 200 ms, and the connection ends at
// about 300 ms. The read therefore collects exactly two frames, although it would accept up to
// 1000 bytes.
TEST_F(KeepAliveTest, ASilentPeerGetsTwoKeepAlivesAndIsDroppedAtTheThirdTick) {
  useTimeouts(true);
  RawPeer peer(listenSocket.port());
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  std::vector<unsigned char> expected = keepAlive;
  expected.insert(expected.end(), keepAlive.begin(), keepAlive.end());
  EXPECT_EQ(expected, peer.read(1000, 1500ms));
  EXPECT_TRUE(peer.waitClosed(1s));
  EXPECT_TRUE(serverListener.waitDisconnect(endpoint));
}

TEST_F(KeepAliveTest, APeerThatKeepsTalkingIsNotDropped) {
  useTimeouts(true);
  RawPeer peer(listenSocket.port());
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  // Twelve writes 50 ms apart last about 600 ms, twice the time after which a silent peer is
  // dropped. Each write falls well within one tick.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(peer.write(keepAlive));
    std::this_thread::sleep_for(50ms);
  }
  // A wait of 0 ms just looks whether a disconnect has been recorded so far.
  EXPECT_FALSE(serverListener.waitDisconnect(endpoint, 0ms));
  ASSERT_TRUE(peer.write(frameOf(dataPayload("alive"))));
  ASSERT_TRUE(serverListener.waitMessages(1));
}

TEST_F(KeepAliveTest, WithTimeoutsOffNothingIsSentAndNoOneIsDropped) {
  useTimeouts(false);
  RawPeer peer(listenSocket.port());
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  // 500 ms cover five ticks, more than the three after which a silent peer would be dropped with
  // timeouts on.
  EXPECT_TRUE(peer.read(1, 500ms).empty());
  EXPECT_FALSE(serverListener.waitDisconnect(endpoint, 0ms));
}

TEST_F(EndpointTest, AnAcceptedConnectionBeforePresenceStartedIsDropped) {
  // Set before the peer connects, since the endpoint is dropped as soon as it is accepted.
  connector.m_bPresence = false;
  RawPeer peer(listenSocket.port());
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  EXPECT_TRUE(connector.waitRemoved(endpoint));
  EXPECT_TRUE(peer.waitClosed());
  std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
  // The endpoint is removed without the listener hearing of a disconnect.
  EXPECT_TRUE(serverListener.disconnected.empty());
}

TEST_F(EndpointTest, AnOutgoingConnectionThatLosesItsClaimOrCannotConnectEndsWithoutOnClose) {
  // Connect still reports success inside startClient; losing the claim ends the endpoint
  // afterwards.
  connector.m_bClaim = false;
  CTcpipEndpoint *discarded = startClient();
  EXPECT_TRUE(connector.waitRemoved(discarded));
  // Granted again, so that the second endpoint can fail for no other reason than its connect.
  connector.m_bClaim = true;
  // A port nobody listens on: take one from the system and give it back.
  unsigned short closedPort;
  {
    TestListenSocket probe(connector, serverListener, serverHandler);
    ASSERT_TRUE(probe.start());
    closedPort = probe.port();
  }
  // Built by hand because startClient connects to the port of listenSocket.
  CTcpipEndpoint *failed = new CTcpipEndpoint(&connector);
  failed->setConnectionListener(&clientListener);
  ASSERT_TRUE(failed->Create(0, 0, 1));
  connector.track(failed);
  // True means that the attempt has started. That nobody listens comes out later and shows in the
  // removal of the endpoint.
  EXPECT_TRUE(failed->Connect(_T("127.0.0.1"), closedPort, false));
  EXPECT_TRUE(connector.waitRemoved(failed));
  std::lock_guard<std::mutex> lock(clientListener.watch.mutex());
  EXPECT_TRUE(clientListener.disconnected.empty());
}

// A peer that stops reading cannot hold a sender (and the connection table's lock above
// it) for long: the send gives up, the connection ends and the sender hears 760.
TEST_F(EndpointTest, ASendToAPeerThatStoppedReadingGivesUpAndEndsTheConnection) {
  listenSocket.setConfigure([](CTcpipEndpoint *endpoint) { endpoint->setSendTimeout(100); });
  RawPeer peer(listenSocket.port(), 4096);
  CTcpipEndpoint *endpoint = rawAccepted(peer, 0);
  ASSERT_NE(nullptr, endpoint);
  std::string block(CTcpipEndpoint::MAX_PAYLOAD - 1, 'z');
  int result = 0;
  auto start = std::chrono::steady_clock::now();
  // How much the system's buffers take before a send stalls is not known, so the loop offers up to
  // 5000 blocks, about 60 MB, and stops at the first failure.
  for (int i = 0; i < 5000 && result == 0; ++i) {
    LUM_CMessage message = textMessage(block);
    // Holds the endpoint alive from the lookup through the send. The lock is given up on each
    // turn, so a removal can go ahead between two sends.
    std::lock_guard<std::mutex> lock(connector.watch.mutex());
    if (connector.live.count(endpoint) == 0)
      break;
    result = endpoint->sendDataMsg(message);
  }
  EXPECT_EQ(CTcpipEndpoint::SEND_FAILED, result);
  // The one send that stalls costs about 100 ms; the rest of the two seconds leaves room for
  // filling the buffers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(connector.waitRemoved(endpoint));
  EXPECT_TRUE(serverListener.waitDisconnect(endpoint));
}

// Renegotiation holds every frame that is not forced until a new SSL session stands;
// without a provider no session can be made: the listener hears 790 and the connection ends.
TEST_F(EndpointTest, RenegotiationHoldsFramesAndEndsTheConnectionWhenNoSessionCanBeMade) {
  connectPair();
  {
    // The connector's lock keeps the client alive however fast the exchange runs.
    std::lock_guard<std::mutex> lock(connector.watch.mutex());
    client->sendRenegotiate();
    LUM_CMessage held = textMessage("held");
    EXPECT_EQ(0, client->sendDataMsg(held)) << "a held frame is queued, not refused";
  }
  // Waited for outside the block above, because an endpoint cannot be removed while the
  // connector's lock is held.
  EXPECT_TRUE(connector.waitRemoved(server));
  EXPECT_TRUE(connector.waitRemoved(client));
  std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
  EXPECT_EQ(std::vector<int>{CTcpipEndpoint::SSL_SESSION_FAILED}, serverListener.errors);
  EXPECT_TRUE(serverListener.messages.empty()) << "the held frame never left";
}

TEST_F(EndpointTest, ConnectBeforeTheListenerIsSetIsRefused) {
  // No listener has been set, so Connect must return false without starting anything. The endpoint
  // can therefore live on the stack and needs no tracking.
  CTcpipEndpoint endpoint(&connector);
  EXPECT_FALSE(endpoint.Connect(_T("127.0.0.1"), listenSocket.port(), false));
}

TEST_F(EndpointTest, ClosingOneSideEndsBothSidesOnce) {
  connectPair();
  closeIfAlive(client);
  closeIfAlive(client); // a second close changes nothing
  EXPECT_TRUE(connector.waitRemoved(server));
  EXPECT_TRUE(connector.waitRemoved(client));
  std::lock_guard<std::mutex> lock(serverListener.watch.mutex());
  // Counts the entries for this server endpoint, so a disconnect reported twice would show.
  EXPECT_EQ(1, std::count(serverListener.disconnected.begin(), serverListener.disconnected.end(), server));
}

TEST(TcpipEndpointTimeout, ThePeersTimeoutOnlyShortensTheTickPeriod) {
  // No connection is made, so the endpoint does without a connector.
  CTcpipEndpoint endpoint(nullptr);
  // One endpoint runs through the cases, so their order matters. 20 s is longer than the 15000 ms
  // in force and changes nothing, 10 s shortens it to 10000, 0 and -5 are ignored, 12 s cannot
  // lengthen it again, and 5 s brings it to 5000.
  struct Case {
    int seconds;
    unsigned int period;
  } cases[] = {{20, 15000}, {10, 10000}, {0, 10000}, {-5, 10000}, {12, 10000}, {5, 5000}};
  for (const Case &c : cases) {
    endpoint.setTimeoutSeconds(c.seconds);
    EXPECT_EQ(c.period, endpoint.getTickPeriod()) << c.seconds;
  }
}

// The raw data log: lines of ten bytes in hexadecimal and as characters, in the
// application's log folder, readable by its owner only.
TEST(TcpipEndpointLog, SentBytesAreLoggedOnlyOnceTheEndpointHasAHandle) {
  testsupport::DeviceHome device;
  LUM_CApp *app = LUM_CApp::getInstance();
  app->initialize();
  {
    // The inner block ends the endpoint before the application is shut down.
    CTcpipEndpoint endpoint(nullptr);
    endpoint.setEndpointLoggingEnabled(true);
    // Thirteen bytes give one full line of ten and a short one of three. The values 0, 1 and 0x7f
    // have no printable character and appear as dots.
    const unsigned char bytes[13] = {'H', 'e', 'l', 'l', 'o', 0, 1, 0x7f, 'w', 'o', 'r', 'l', 'd'};
    endpoint.logRawData(bytes, 13);
    // Without a handle there is no log file name, and this first call leaves no trace: the file
    // compared below holds the bytes once.
    EXPECT_TRUE(endpoint.getLogFileName().isEmpty());
    endpoint.setPeerHandle(3);
    endpoint.logRawData(bytes, 13);
    LUM_CString folder;
    app->getAppDataDir(folder);
    std::string path = std::string(folder.mb_str()) + "/Log Files/0_3.log";
    EXPECT_EQ(path, std::string(endpoint.getLogFileName().mb_str()));
    struct stat info {};
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // The mask drops the file type bits; what is left must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    std::string pad(10, ' ');
    // Each byte takes five characters, as in "0x48 ". The second line lacks seven bytes, so 35
    // spaces bring its text under that of the first.
    std::string expected = "0x48 0x65 0x6c 0x6c 0x6f 0x00 0x01 0x7f 0x77 0x6f " + pad + "Hello...wo\r\n" +
                           "0x72 0x6c 0x64 " + pad + std::string(35, ' ') + "rld\r\n\r\n";
    EXPECT_EQ(expected, content.str());
  }
  app->shutdown();
}

} // namespace
