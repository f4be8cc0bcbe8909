// The blocking socket and its serving thread: binding, ticks, the end of a connection and
// shutting down from another thread.
#include <gtest/gtest.h>

#include <tchar.h>

#include <atomic>

#include "TransportFixture.h"

using namespace transport_test;

namespace {

// Counts what the serving thread reports; receives by draining whatever arrives.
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

// A listening socket that accepts into a counting socket of its own.
class AcceptingSocket : public LUM_CSyncSocket {
public:
  explicit AcceptingSocket(unsigned int acceptedTickMs) : LUM_CSyncSocket(NO_TICKS), accepted(acceptedTickMs) {}
  ~AcceptingSocket() override { Shutdown(true); }
  bool start() {
    LUM_CString address;
    return Create(INADDR_LOOPBACK, 0, 1) && Listen() && GetSockName(address, port);
  }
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
  unsigned short port = 0;
  bool acceptedOk = false;
  int closes = 0;
  Watch watch;
};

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
    if (period == LUM_CSyncSocket::NO_TICKS)
      EXPECT_EQ(0, server.accepted.ticks.load());
    else
      EXPECT_GE(server.accepted.ticks.load(), 3) << "received data does not restart the period";
    EXPECT_EQ(60, server.accepted.received.load());
  }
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

} // namespace
