// The blocking socket and the workers that serve it: binding, ticks, connecting, the end of a
// connection (also by urgent data), shutting down from another thread (also while a connect
// is under way), many sockets served at once in order, and a
// handler that blocks holding up only its own socket.
#include <gtest/gtest.h>

#include <tchar.h>

#include <atomic>
#include <memory>
#include <vector>

#include "TransportFixture.h"

using namespace transport_test;

namespace {

// Counts what the socket's handlers are told; receives by draining whatever arrives.
class CountingSocket : public LUM_CSyncSocket {
public:
  explicit CountingSocket(unsigned int tickPeriodMs) : LUM_CSyncSocket(tickPeriodMs) {}
  ~CountingSocket() override { Shutdown(true); }
  bool OnTimeout(int) override {
    ++ticks;
    return true;
  }
  void OnReceive(int) override {
    unsigned char buffer[256];
    int count = Receive(buffer, sizeof(buffer));
    if (count > 0)
      received += count;
  }
  void OnAccept(int) override {}
  void OnClose(int) override {
    watch.change([&] { ++closes; });
  }
  bool waitClosed() {
    return watch.waitFor([&] { return closes > 0; });
  }

  std::atomic<int> ticks{0};
  std::atomic<int> received{0};
  int closes = 0;
  Watch watch;
};

// A socket that listens on a loopback port of the system's choosing. The most derived class
// shuts it down, before its own handlers are gone.
class LoopbackListener : public LUM_CSyncSocket {
public:
  LoopbackListener() : LUM_CSyncSocket(NO_TICKS) {}
  bool start() {
    LUM_CString address;
    return Create(INADDR_LOOPBACK, 0, 1) && Listen() && GetSockName(address, port);
  }

  unsigned short port = 0;
};

// A listening socket that accepts into a counting socket of its own.
class AcceptingSocket : public LoopbackListener {
public:
  explicit AcceptingSocket(unsigned int acceptedTickMs) : accepted(acceptedTickMs) {}
  ~AcceptingSocket() override { Shutdown(true); }
  void OnAccept(int) override {
    bool ok = Accept(&accepted, nullptr, nullptr);
    watch.change([&] { acceptedOk = ok; });
  }
  void OnClose(int) override {
    watch.change([&] { ++closes; });
  }
  bool waitAccepted() {
    return watch.waitFor([&] { return acceptedOk; });
  }

  CountingSocket accepted;
  bool acceptedOk = false;
  int closes = 0;
  Watch watch;
};

// Keeps what came in the order it came, a few bytes per handler call so that the rest waits
// read ahead; notes when two of its handlers ever ran at once. A hold keeps its next receive
// waiting until released.
class OrderedSocket : public LUM_CSyncSocket {
public:
  explicit OrderedSocket(unsigned int tickPeriodMs) : LUM_CSyncSocket(tickPeriodMs) {}
  ~OrderedSocket() override { Shutdown(true); }
  bool OnTimeout(int) override {
    InHandler in(*this);
    ++ticks;
    return true;
  }
  void OnReceive(int) override {
    InHandler in(*this);
    unsigned char buffer[7];
    int count = Receive(buffer, sizeof(buffer));
    if (count <= 0)
      return;
    watch.waitFor([&] { return !held; }, 10s);
    watch.change([&] { bytes.insert(bytes.end(), buffer, buffer + count); });
  }
  void OnAccept(int) override {}
  void OnClose(int) override {
    watch.change([&] { ++closes; });
  }
  void hold(bool on) {
    watch.change([&] { held = on; });
  }
  size_t byteCount() {
    std::lock_guard<std::mutex> lock(watch.mutex());
    return bytes.size();
  }
  bool waitBytes(size_t count) {
    return watch.waitFor([&] { return bytes.size() >= count; });
  }

  std::atomic<int> ticks{0};
  std::atomic<bool> overlapped{false};
  std::vector<unsigned char> bytes;
  bool held = false;
  int closes = 0;
  Watch watch;

private:
  struct InHandler {
    explicit InHandler(OrderedSocket &socket) : m_socket(socket) {
      if (m_socket.m_bInHandler.exchange(true))
        m_socket.overlapped = true;
    }
    ~InHandler() { m_socket.m_bInHandler = false; }
    OrderedSocket &m_socket;
  };
  std::atomic<bool> m_bInHandler{false};
};

// A listening socket that accepts every call into an ordered socket of its own.
class FanInSocket : public LoopbackListener {
public:
  explicit FanInSocket(unsigned int acceptedTickMs) : m_uTickMs(acceptedTickMs) {}
  ~FanInSocket() override { Shutdown(true); }
  void OnAccept(int) override {
    auto socket = std::make_unique<OrderedSocket>(m_uTickMs);
    if (Accept(socket.get(), nullptr, nullptr))
      watch.change([&] { accepted.push_back(std::move(socket)); });
  }
  void OnClose(int) override {}
  bool waitAccepted(size_t count) {
    return watch.waitFor([&] { return accepted.size() >= count; });
  }

  std::vector<std::unique_ptr<OrderedSocket>> accepted;
  Watch watch;

private:
  unsigned int m_uTickMs;
};

// Calls a port; notes whether the connection was made or its failure told.
class CallingSocket : public CountingSocket {
public:
  CallingSocket() : CountingSocket(NO_TICKS) {}
  ~CallingSocket() override { Shutdown(true); }
  bool call(unsigned short port) { return Create(INADDR_ANY, 0, 1) && Connect(_T("127.0.0.1"), port, true); }
  bool OnConnect(int) override {
    watch.change([&] { connected = true; });
    return true;
  }
  void OnConnectFailed() override {
    watch.change([&] { failed = true; });
  }
  bool waitOutcome() {
    return watch.waitFor([&] { return connected || failed; });
  }

  bool connected = false;
  bool failed = false;
};

// The bytes peer number index sends: its number first, then a run of its own.
std::vector<unsigned char> streamOf(int index, size_t length) {
  std::vector<unsigned char> bytes(length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<unsigned char>(i == 0 ? index : (index * 31 + i) % 251);
  return bytes;
}

unsigned short boundPort(LUM_CSyncSocket &socket) {
  LUM_CString address;
  unsigned short port = 0;
  EXPECT_TRUE(socket.GetSockName(address, port));
  return port;
}

TEST(LUMCSyncSocket, CreateTriesTheFollowingPortsOnlyWhenAskedTo) {
  // Three ports in a row: the first two taken, the third free.
  for (int attempt = 0; attempt < 20; ++attempt) {
    CountingSocket first(LUM_CSyncSocket::NO_TICKS);
    ASSERT_TRUE(first.Create(INADDR_LOOPBACK, 0, 1));
    unsigned short base = boundPort(first);
    if (base > 65000)
      continue;
    CountingSocket second(LUM_CSyncSocket::NO_TICKS);
    if (!second.Create(INADDR_LOOPBACK, base + 1, 1))
      continue;
    CountingSocket single(LUM_CSyncSocket::NO_TICKS);
    EXPECT_FALSE(single.Create(INADDR_LOOPBACK, base, 1)) << "one attempt never moves on";
    CountingSocket third(LUM_CSyncSocket::NO_TICKS);
    if (!third.Create(INADDR_LOOPBACK, base, 3))
      continue; // the third port was taken meanwhile
    EXPECT_EQ(base + 2, boundPort(third));
    return;
  }
  GTEST_SKIP() << "no three free ports in a row";
}

TEST(LUMCSyncSocket, DottedAddressesListTheBytesInNetworkOrder) {
  const unsigned char bytes[4] = {192, 168, 0, 1};
  uint32_t address;
  std::memcpy(&address, bytes, 4);
  EXPECT_EQ("192.168.0.1", narrow(LUM_CSyncSocket::ipToDottedString(address)));
  EXPECT_EQ("0.0.0.0", narrow(LUM_CSyncSocket::ipToDottedString(0)));
}

TEST(LUMCSyncSocket, TicksComeEveryPeriodWhileDataFlowsAndNeverWithoutAPeriod) {
  for (unsigned int period : {50u, LUM_CSyncSocket::NO_TICKS}) {
    AcceptingSocket server(period);
    ASSERT_TRUE(server.start());
    RawPeer peer(server.port);
    ASSERT_TRUE(server.waitAccepted());
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(peer.write({1, 2, 3}));
      std::this_thread::sleep_for(15ms);
    }
    // Counted as the data stops: ticks that came only after it would not show the fault.
    int ticks = server.accepted.ticks.load();
    if (period == LUM_CSyncSocket::NO_TICKS)
      EXPECT_EQ(0, ticks);
    else
      EXPECT_GE(ticks, 3) << "received data does not restart the period";
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (server.accepted.received < 60 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(60, server.accepted.received.load());
  }
}

TEST(LUMCSyncSocket, ASocketWithAShortPeriodTicksBeforeOneWithALongPeriodThatStartedFirst) {
  // The sockets share one timer: the later, shorter tick must set it earlier.
  AcceptingSocket slow(60000);
  AcceptingSocket fast(30);
  ASSERT_TRUE(slow.start());
  ASSERT_TRUE(fast.start());
  RawPeer slowPeer(slow.port);
  ASSERT_TRUE(slow.waitAccepted());
  RawPeer fastPeer(fast.port);
  ASSERT_TRUE(fast.waitAccepted());
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (fast.accepted.ticks < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(fast.accepted.ticks.load(), 3);
  EXPECT_EQ(0, slow.accepted.ticks.load());
}

TEST(LUMCSyncSocket, ConnectsAreMadeOrTheirFailureToldAndEveryCallOfABurstArrives) {
  AcceptingSocket server(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(server.start());
  CallingSocket caller;
  ASSERT_TRUE(caller.call(server.port));
  ASSERT_TRUE(caller.waitOutcome());
  EXPECT_TRUE(caller.connected);
  ASSERT_TRUE(server.waitAccepted());
  const unsigned char hello[] = {7, 8, 9};
  EXPECT_EQ(3, caller.Send(hello, 3));
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (server.accepted.received < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(3, server.accepted.received.load());

  // A port nobody listens on any more.
  unsigned short closedPort;
  {
    AcceptingSocket gone(LUM_CSyncSocket::NO_TICKS);
    ASSERT_TRUE(gone.start());
    closedPort = gone.port;
    gone.Shutdown(true);
  }
  CallingSocket refused;
  ASSERT_TRUE(refused.call(closedPort));
  ASSERT_TRUE(refused.waitOutcome());
  EXPECT_TRUE(refused.failed);
  EXPECT_FALSE(refused.connected);

  // Many calls at once, each connected and each heard by the listener.
  FanInSocket fanIn(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(fanIn.start());
  std::vector<std::unique_ptr<CallingSocket>> callers;
  for (int i = 0; i < 32; ++i) {
    callers.push_back(std::make_unique<CallingSocket>());
    ASSERT_TRUE(callers.back()->call(fanIn.port));
  }
  for (auto &one : callers) {
    ASSERT_TRUE(one->waitOutcome());
    EXPECT_TRUE(one->connected);
  }
  EXPECT_TRUE(fanIn.waitAccepted(callers.size()));
}

TEST(LUMCSyncSocket, APeerThatClosesEndsTheConnectionWithOneOnClose) {
  AcceptingSocket server(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(server.start());
  {
    RawPeer peer(server.port);
    ASSERT_TRUE(server.waitAccepted());
  }
  ASSERT_TRUE(server.accepted.waitClosed());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(1, server.accepted.closes);
  EXPECT_TRUE(server.accepted.isReceiveError());
}

TEST(LUMCSyncSocket, UrgentDataFromThePeerEndsTheConnection) {
  AcceptingSocket server(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(server.start());
  RawPeer peer(server.port);
  ASSERT_TRUE(server.waitAccepted());
  // Plain bytes first: the turns read them without asking the socket what it holds.
  ASSERT_TRUE(peer.write({1, 2, 3}));
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (server.accepted.received < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(3, server.accepted.received.load());
  ASSERT_EQ(1, send(peer.fd(), "!", 1, MSG_OOB));
  ASSERT_TRUE(server.accepted.waitClosed());
  EXPECT_TRUE(peer.waitClosed());
  EXPECT_EQ(3, server.accepted.received.load()) << "the urgent byte was taken as data";
}

TEST(LUMCSyncSocket, ShutdownFromAnotherThreadWakesTheServingThreadAndWaitsForIt) {
  AcceptingSocket server(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(server.start());
  RawPeer peer(server.port);
  ASSERT_TRUE(server.waitAccepted());
  server.accepted.Shutdown(true);
  EXPECT_EQ(1, server.accepted.closes) << "the thread ended before Shutdown returned";
  server.accepted.Shutdown(true);
  EXPECT_EQ(1, server.accepted.closes) << "a second shutdown does nothing";
  EXPECT_TRUE(peer.waitClosed());
  // A listening socket wakes the same way.
  server.Shutdown(true);
  EXPECT_EQ(1, server.closes);
}

TEST(LUMCSyncSocket, ShutdownEndsAConnectStillUnderWayAtOnceAndTellsItsFailure) {
  // A listener whose queue of one is full: the system drops further calls' first packet, so
  // a call stays under way until its time-out.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(local);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof(local)));
  ASSERT_EQ(0, listen(listener, 0));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length));
  RawPeer queued(ntohs(local.sin_port));
  ASSERT_TRUE(queued.connected());

  CallingSocket caller;
  ASSERT_TRUE(caller.call(ntohs(local.sin_port)));
  EXPECT_FALSE(caller.watch.waitFor([&] { return caller.connected || caller.failed; }, 200ms))
      << "the call was not left waiting: the test shows nothing";
  auto start = std::chrono::steady_clock::now();
  caller.Shutdown(true);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(LUM_CSyncSocket::CONNECT_TIMEOUT_MS / 2))
      << "the worker saw the shutdown only at the connect's time-out";
  EXPECT_TRUE(caller.failed);
  EXPECT_FALSE(caller.connected);
  ::close(listener);
}

TEST(LUMCSyncSocket, ManySocketsAreServedAtOnceEachInOrderAndOneHandlerAtATime) {
  // More sockets than the workers that serve them, with ticks coming between the data.
  const int peers = 24;
  const size_t length = 600;
  FanInSocket server(2);
  ASSERT_TRUE(server.start());
  std::vector<std::unique_ptr<RawPeer>> raw;
  for (int i = 0; i < peers; ++i)
    raw.push_back(std::make_unique<RawPeer>(server.port));
  ASSERT_TRUE(server.waitAccepted(peers));
  for (size_t from = 0; from < length; from += 60)
    for (int i = 0; i < peers; ++i) {
      std::vector<unsigned char> stream = streamOf(i, length);
      ASSERT_TRUE(raw[i]->write(std::vector<unsigned char>(stream.begin() + from, stream.begin() + from + 60)));
    }
  std::vector<bool> seen(peers, false);
  for (auto &socket : server.accepted) {
    ASSERT_TRUE(socket->waitBytes(length));
    int index = socket->bytes[0];
    ASSERT_LT(index, peers);
    EXPECT_FALSE(seen[index]) << "one socket per peer";
    seen[index] = true;
    EXPECT_EQ(streamOf(index, length), socket->bytes) << "peer " << index << "'s bytes whole and in order";
    EXPECT_FALSE(socket->overlapped.load()) << "two handlers of one socket ran at once";
  }
  // Idle sockets go on ticking, each on its own period.
  auto deadline = std::chrono::steady_clock::now() + kWait;
  for (auto &socket : server.accepted) {
    int before = socket->ticks;
    while (socket->ticks < before + 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_GE(socket->ticks.load(), before + 3);
  }
  raw.clear();
  for (auto &socket : server.accepted) {
    ASSERT_TRUE(socket->watch.waitFor([&] { return socket->closes > 0; }));
    EXPECT_EQ(1, socket->closes);
  }
}

TEST(LUMCSyncSocket, AHandlerThatBlocksHoldsUpOnlyItsOwnSocket) {
  const int heldPeers = 8;
  FanInSocket server(LUM_CSyncSocket::NO_TICKS);
  ASSERT_TRUE(server.start());
  std::vector<std::unique_ptr<RawPeer>> raw;
  for (int i = 0; i <= heldPeers; ++i)
    raw.push_back(std::make_unique<RawPeer>(server.port));
  ASSERT_TRUE(server.waitAccepted(heldPeers + 1));
  // Every socket but the last has its next receive wait; each one's data keeps a worker.
  for (int i = 0; i < heldPeers; ++i)
    server.accepted[i]->hold(true);
  for (auto &peer : raw)
    ASSERT_TRUE(peer->write({1, 2, 3}));
  OrderedSocket &free = *server.accepted.back();
  ASSERT_TRUE(free.waitBytes(3)) << "the socket whose handler does not block is still served";
  for (int i = 0; i < heldPeers; ++i)
    EXPECT_EQ(0u, server.accepted[i]->byteCount());
  // More data for the free socket while the others still wait.
  ASSERT_TRUE(raw.back()->write({4, 5}));
  ASSERT_TRUE(free.waitBytes(5));
  for (int i = 0; i < heldPeers; ++i) {
    server.accepted[i]->hold(false);
    EXPECT_TRUE(server.accepted[i]->waitBytes(3));
  }
}

} // namespace
