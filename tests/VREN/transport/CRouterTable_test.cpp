// The router sends remote messages through the connection table: a service message to a
// connected peer leaves with the router byte and then the endpoint's data type.
#include <gtest/gtest.h>

#include "CConnectionTableMgr.h"
#include "CRouter.h"
#include "TransportFixture.h"

using namespace transport_test;

namespace {

class Router : public CRouter {
public:
  // Records local deliveries, so that a test can show that messages taken by the two hooks below
  // do not also end up here.
  int onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &, bool) override {
    local.push_back(huid);
    return 0;
  }
  // The first number tells which hook was called, 0 here and 1 in onServiceMessage. The size is
  // read after the router has taken its byte off.
  void onSessionMessage(nia_CEndpoint *, LUM_CMessage &message) override { routed.push_back({0, message.size()}); }
  bool onServiceMessage(nia_CEndpoint *, LUM_CMessage &message) override {
    routed.push_back({1, message.size()});
    return true;
  }
  std::vector<LUM_VREN_HUid> local;
  // Destination and the bytes left after the router byte, per message handed on.
  std::vector<std::pair<int, unsigned int>> routed;
};

class Endpoint : public nia_CEndpoint {
public:
  int sendDataMsg(LUM_CMessage &message) override {
    message.pushByte(VREN_EEndpointMsgTypes_DATA);
    sent.push_back(std::vector<unsigned char>(message.data(), message.data() + message.size()));
    return 0;
  }
  void close(bool) override {}
  void doSSLHandshake(bool &ok, bool &failure) override { ok = failure = false; }
  int rawSend(const unsigned char *, int length) override { return length; }
  int rawReceive(unsigned char *, int) override { return -1; }
  std::vector<std::vector<unsigned char>> sent;
};

TEST(RouterThroughTable, MessagesToPeersGoThroughTheirEndpointsAndBroadcastsToAll) {
  CConnectionTableMgr *table = CConnectionTableMgr::getInstance();
  Router router;
  router.setConnectionTable(table);
  Endpoint a, b;
  table->addEndPoint(&a, LUM_CUid(1, 1, 1, 1));
  table->addEndPoint(&b, LUM_CUid(2, 2, 2, 2));

  LUM_CMessage message;
  message.pushByte(0x42);
  EXPECT_EQ(0, router.sendMessage(b.getPeerHandle(), message));
  ASSERT_EQ(1u, b.sent.size());
  // Bytes are pushed at the end, so the order shows who added what: the payload 0x42, then the
  // router's destination, then the endpoint's type. The receiving side takes them off from the
  // end, in reverse.
  EXPECT_EQ((std::vector<unsigned char>{0x42, VREN_ERouterDests_SERVICE, VREN_EEndpointMsgTypes_DATA}), b.sent[0]);
  EXPECT_TRUE(a.sent.empty());

  LUM_CMessage everyone;
  everyone.pushByte(0x43);
  EXPECT_EQ(0, router.broadcastMessage(everyone));
  ASSERT_EQ(1u, a.sent.size());
  ASSERT_EQ(2u, b.sent.size());
  EXPECT_EQ(a.sent[0], b.sent[1]);

  table->removeEndPoint(&b);
  LUM_CMessage toGone;
  // b was the second UID met, so its handle is 1. The handle outlives the connection, but a send
  // to it now fails.
  EXPECT_EQ(672, router.sendMessage(1, toGone)) << "a peer that left";
  CConnectionTableMgr::destroyInstance(table);
}

TEST(RouterThroughTable, ReceivedMessagesGoByTheirDestinationByteAndOthersAreDropped) {
  Router router;
  // In the first case the 0 at the end is taken off and picks the session hook with two bytes
  // left. A lone 1 picks the service hook with an empty message. Destination 2 and a message
  // without any byte reach neither hook.
  struct Case {
    std::vector<unsigned char> bytes; // the last byte is read first
    std::vector<std::pair<int, unsigned int>> routed;
  } cases[] = {
      {{0x11, 0x22, 0}, {{0, 2u}}},
      {{0x33, 1}, {{1, 1u}}},
      {{1}, {{1, 0u}}},
      {{0x44, 2}, {}},
      {{}, {}},
  };
  Endpoint endpoint;
  for (const Case &entry : cases) {
    router.routed.clear();
    LUM_CMessage message;
    // An empty vector's data() may be null, so nothing is pushed for the empty case.
    if (!entry.bytes.empty())
      message.push(entry.bytes.data(), static_cast<unsigned int>(entry.bytes.size()));
    router.routeReceived(&endpoint, message);
    EXPECT_EQ(entry.routed, router.routed) << "message of " << entry.bytes.size() << " bytes";
  }
  EXPECT_TRUE(router.local.empty()) << "nothing is delivered past the hooks";
}

} // namespace
