// A device and a peer that settles sessions the plain way (keep the first connection whose
// session completed, shut the other down at once) open connections to each other at the
// same moment, again and again: they must always end with exactly the one connection the
// peer kept, carrying messages both ways, and the device's services hear one ARRIVED.
#include <gtest/gtest.h>

#include "NetnsBridge.h"
#include "StrictSessionPeer.h"

namespace {

using sessiontest::StrictSessionPeer;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;

std::string lastField(const std::string &line) { return line.substr(line.rfind(' ') + 1); }

TEST(StrictPeer, ConnectingBothWaysAtOnceAlwaysEndsWithTheConnectionThePeerKept) {
  NetnsBridge bridge(2);
  if (!bridge.ok()) {
    GTEST_SKIP() << bridge.why();
    return;
  }
  DeviceHost device(sessiontest::hostOptions("", bridge.device(0)));
  for (std::string pref : {"VREN/IAmHereEnabled=0", "VREN/MulticastEnabled=0", "VREN/BroadcastEnabled=0",
                           "VREN/ConnectionTimeoutsEnabled=0"})
    device.command("pref " + pref, "pref");
  device.command("start", "start");
  device.command("register 1", "registered");
  ASSERT_EQ(device.command("net", "net").rfind("net 0", 0), 0u) << device.transcript();
  // Presence "started" without datagrams: the device accepts connections from now on.
  device.command("announce", "announced");
  auto peers = [&] {
    std::string line = device.command("peers", "peers");
    return line.size() > 6 ? std::stoi(line.substr(6)) : -1;
  };

  int pairs = 0;
  std::string keptByPeer; // per attempt, who opened the connection the peer kept
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    // Half the peers have a smaller UID than any device, half a larger one.
    char uid[40];
    std::snprintf(uid, sizeof(uid), "%08x-0000cafe-00000000-%08x", attempt % 2 == 0 ? 0u : 0xffffffffu, attempt + 1);
    StrictSessionPeer peer(bridge.device(1), NetnsBridge::address(1), uid);
    ASSERT_TRUE(peer.listening());
    size_t arrived = device.count("event 1 arrived");
    size_t gone = device.count("event 1 gone");
    // Who opens first, and whether the peer is slow to send its session message over the
    // device's connection, change which connection each side completes first.
    std::string addpeer = "addpeer " + NetnsBridge::address(1) + " 1";
    int mode = attempt / 4;
    if (mode == 1)
      peer.setIncomingSessionDelay(std::chrono::milliseconds(150));
    if (mode == 2)
      peer.setIncomingReadDelay(std::chrono::milliseconds(150));
    bool peerFirst = (attempt / 2) % 2 == 0;
    if (peerFirst)
      peer.connectTo(NetnsBridge::address(0), 7550);
    device.send(addpeer);
    if (!peerFirst)
      peer.connectTo(NetnsBridge::address(0), 7550);
    ASSERT_TRUE(device.until([&] { return device.count("event 1 arrived") == arrived + 1; }))
        << device.transcript();
    // Settled on both sides: the peer has had both connections and done with them. On a
    // loaded machine the peer's connection can be entered before the device handles addpeer,
    // which then opens none: one connection, nothing to settle.
    auto settled = [](const StrictSessionPeer::View &v) { return v.entered && v.waiting == 0 && v.open == 1; };
    if (!peer.until([&](const StrictSessionPeer::View &v) { return settled(v) && v.seen == 2; })) {
      StrictSessionPeer::View v = peer.view();
      ASSERT_TRUE(settled(v) && v.seen == 1)
          << "open " << v.open << " seen " << v.seen << " entered " << v.entered << " waiting " << v.waiting
          << "\n"
          << device.transcript();
    }
    // The device may hear the peer close the other connection before the session on the kept
    // one completes there; the peer stays arrived meanwhile, and the kept one is entered when
    // its session completes.
    EXPECT_TRUE(device.until([&] { return peers() == 1; })) << device.transcript();

    std::string ping = "ping" + std::to_string(attempt);
    peer.send(ping);
    EXPECT_TRUE(device.waitFor([&](const std::string &line) {
      return line.rfind("event 1 message ", 0) == 0 && line.find(ping) != std::string::npos;
    })) << device.transcript();
    std::string huid;
    for (const std::string &line : device.lines())
      if (line.rfind("event 1 arrived ", 0) == 0)
        huid = lastField(line);
    std::string pong = "pong" + std::to_string(attempt);
    device.send("send 1 " + huid + " " + pong);
    EXPECT_TRUE(peer.until([&](const StrictSessionPeer::View &v) {
      return std::find(v.received.begin(), v.received.end(), pong) != v.received.end();
    })) << device.transcript();

    StrictSessionPeer::View view = peer.view();
    EXPECT_EQ(view.open, 1) << "the connection the peer kept stays";
    EXPECT_EQ(view.arrived, 1);
    EXPECT_EQ(view.gone, 0);
    EXPECT_EQ(device.count("event 1 gone"), gone) << device.transcript();
    EXPECT_EQ(device.count("event 1 arrived"), arrived + 1);

    pairs += view.seen == 2 ? 1 : 0;
    keptByPeer += view.keptOutgoing ? "P" : "D";
    peer.closeAll();
    EXPECT_TRUE(device.until([&] { return device.count("event 1 gone") == gone + 1 && peers() == 0; }))
        << device.transcript();
  }
  std::printf("attempts that opened a connection each way: %d of 12; opener of the kept one: %s\n", pairs,
              keptByPeer.c_str());
}

} // namespace
