// DHCP transactions: which reply each client message gets, where it goes and which
// address it carries; and how long the server remembers unfinished exchanges.
#include "DhcpMessage.h"
#include "DhcpTestSupport.h"
#include "DhcpTransaction.h"
#include "DhcpTransactionTable.h"
#include "win32_crypt.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

using dhcptest::ip;
using dhcptest::request;

namespace {

// Plays whole DHCP exchanges against CDhcpTransaction and checks the reply, its destination and
// the state after every message, then tests the table that holds exchanges by transaction number.
// Replies are caught by the capturing sender and parsed back with CDhcpMessage. The table tests
// pass in their own points in time, so a minute's expiry is tried without waiting.
const uint32_t kBroadcast = 0xFFFFFFFFu;

// Makes a separate heap message for every step, since the pointer is handed to ProcessMessage and
// not used here again.
CDhcpMessage *parsed(const std::vector<uint8_t> &bytes) {
  auto *message = new CDhcpMessage;
  EXPECT_EQ(1, message->ParseRawDhcpMessage(bytes.data(), bytes.size()));
  return message;
}

struct Reply {
  int type = 0;
  uint32_t yiaddr = 0;
  uint32_t to = 0;
};

// Reads the reply back with the parser that also reads client datagrams; the address is the
// destination the sender was given, not a field of the message.
Reply replyOf(const dhcptest::SentReply &sent) {
  CDhcpMessage message;
  EXPECT_EQ(1, message.ParseRawDhcpMessage(sent.bytes.data(), sent.bytes.size()));
  return {message.getMessageType(), message.m_yiaddr, sent.address};
}

bool linkLocal(uint32_t address) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&address);
  return b[0] == 169 && b[1] == 254 && b[3] >= 1 && b[3] <= 254;
}

// One step of an exchange: the client's message and what the transaction must answer.
struct Step {
  std::vector<uint8_t> message;
  int replyType;       // 0: no reply
  const char *yiaddr;  // "random": some link-local address; "offered": the one offered before
  uint32_t to;
  // complete is what ProcessMessage must return, granted what isGranted() must say afterwards.
  // They differ for a refusal, an inform and a repeated discover, which end the exchange without
  // granting an address.
  bool complete;
  bool granted;
};

struct Exchange {
  const char *name;
  std::vector<Step> steps;
};

TEST(DhcpTransactions, EachClientMessageGetsItsAnswer) {
  const uint32_t x = 0x51;
  const uint32_t ciaddr = ip("169.254.1.2");
  Exchange exchanges[] = {
      {"discover asking for 169.254.7.9 is offered that address, broadcast",
       {{request(x, {53, 1, 1, 50, 4, 169, 254, 7, 9, 255}), DHCP_OFFER, "169.254.7.9", kBroadcast, false, false},
        {request(x, {53, 1, 3, 50, 4, 169, 254, 7, 9, 255}), DHCP_ACK, "169.254.7.9", kBroadcast, true, true}}},
      {"discover asking for 192.168.0.5 gets a random link-local address",
       {{request(x, {53, 1, 1, 50, 4, 192, 168, 0, 5, 255}), DHCP_OFFER, "random", kBroadcast, false, false}}},
      {"request without option 50 after an offer is acknowledged with the offered address",
       {{request(x, {53, 1, 1, 255}), DHCP_OFFER, "random", kBroadcast, false, false},
        {request(x, {53, 1, 3, 255}), DHCP_ACK, "offered", kBroadcast, true, true}}},
      {"request with ciaddr and no option 50 is answered at ciaddr",
       {{request(x, {53, 1, 1, 50, 4, 169, 254, 1, 2, 255}), DHCP_OFFER, "169.254.1.2", kBroadcast, false, false},
        {request(x, {53, 1, 3, 255}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, ciaddr), DHCP_ACK, "169.254.1.2", ciaddr,
         true, true}}},
      {"request without earlier discover and without option 50 gets a random address",
       {{request(x, {53, 1, 3, 255}), DHCP_ACK, "random", kBroadcast, true, true}}},
      {"request for another address than the one offered is refused by broadcast",
       {{request(x, {53, 1, 1, 50, 4, 169, 254, 1, 2, 255}), DHCP_OFFER, "169.254.1.2", kBroadcast, false, false},
        {request(x, {53, 1, 3, 50, 4, 169, 254, 1, 3, 255}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, ciaddr), DHCP_NAK,
         "0.0.0.0", kBroadcast, true, false}}},
      {"second discover on an offered exchange is ignored and ends it",
       {{request(x, {53, 1, 1, 255}), DHCP_OFFER, "random", kBroadcast, false, false},
        {request(x, {53, 1, 1, 255}), 0, nullptr, 0, true, false}}},
      {"inform is acknowledged without address",
       {{request(x, {53, 1, 8, 255}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, ciaddr), DHCP_ACK, "0.0.0.0", ciaddr, true,
         false}}},
      {"release and decline get no reply and leave the exchange open",
       {{request(x, {53, 1, 7, 255}), 0, nullptr, 0, false, false},
        {request(x, {53, 1, 4, 255}), 0, nullptr, 0, false, false},
        {request(x, {255}), 0, nullptr, 0, false, false}}},
  };
  for (auto &exchange : exchanges) {
    SCOPED_TRACE(exchange.name);
    dhcptest::CapturingSender sender;
    // One transaction lives through all steps of an exchange, because the answer to a request
    // depends on the offer made before it.
    CDhcpTransaction transaction(x);
    uint32_t offered = 0;
    for (size_t i = 0; i < exchange.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step &step = exchange.steps[i];
      size_t before = sender.sent.size();
      EXPECT_EQ(step.complete, transaction.ProcessMessage(parsed(step.message), sender));
      EXPECT_EQ(step.granted, transaction.isGranted());
      // Must come before the expected address is turned into a string: steps without a reply have
      // a null yiaddr.
      if (!step.replyType) {
        EXPECT_EQ(before, sender.sent.size());
        continue;
      }
      // Exactly one new reply per step; the ASSERT also keeps back() from being called on an empty
      // list.
      ASSERT_EQ(before + 1, sender.sent.size());
      Reply reply = replyOf(sender.sent.back());
      EXPECT_EQ(step.replyType, reply.type);
      EXPECT_EQ(step.to, reply.to);
      std::string expected = step.yiaddr;
      if (expected == "random") {
        EXPECT_TRUE(linkLocal(reply.yiaddr));
      } else if (expected == "offered") {
        EXPECT_EQ(offered, reply.yiaddr);
      } else {
        EXPECT_EQ(ip(step.yiaddr), reply.yiaddr);
      }
      // Kept for a later step that expects "offered", where the acknowledgement must repeat the
      // random address.
      if (reply.type == DHCP_OFFER)
        offered = reply.yiaddr;
      if (step.granted) {
        EXPECT_EQ(reply.yiaddr, transaction.getAddress());
      }
    }
  }
}

// The request has neither option 50 nor an earlier offer, so the transaction has to generate an
// address and falls back to the fixed one.
TEST(DhcpTransactions, WithoutRandomnessEveryAddressIs169_254_0_1) {
  win32::setRandomUnavailableForTests(true);
  EXPECT_EQ(ip("169.254.0.1"), CDhcpTransaction::generateRandomAddress());
  dhcptest::CapturingSender sender;
  CDhcpTransaction transaction(3);
  transaction.ProcessMessage(parsed(request(3, {53, 1, 3, 255})), sender);
  // Switched back before the test ends, so that the setting does not carry over into later tests.
  win32::setRandomUnavailableForTests(false);
  EXPECT_EQ(ip("169.254.0.1"), transaction.getAddress());
}

TEST(DhcpTransactions, ServerIdentifierIsTheSendersAddress) {
  dhcptest::CapturingSender sender;
  sender.identifier = ip("169.254.200.1");
  CDhcpTransaction transaction(9);
  transaction.ProcessMessage(parsed(request(9, {53, 1, 1, 255})), sender);
  ASSERT_EQ(1u, sender.sent.size());
  const std::vector<uint8_t> &bytes = sender.sent[0].bytes;
  const uint8_t option54[] = {54, 4, 169, 254, 200, 1};
  // Offset 243 is where option 54 starts: 240 bytes of header and cookie, then the 3 bytes of
  // option 53.
  EXPECT_EQ(0, std::memcmp(&bytes[243], option54, sizeof(option54)));
}

TEST(DhcpTransactionTable, UnfinishedExchangesExpireAfterAMinute) {
  CDhcpTransactionTable table;
  auto start = CDhcpTransactionTable::Clock::now();
  // find creates the exchange when the number is new and notes the time given as its last use.
  table.find(1, start);
  table.find(2, start + std::chrono::seconds(30));
  table.expire(start + std::chrono::seconds(59));
  EXPECT_EQ(2u, table.size());
  // The limit is inclusive: exchange 1 is exactly 60 seconds old and goes, while exchange 2 is 30
  // seconds old and stays.
  table.expire(start + std::chrono::seconds(60));
  EXPECT_FALSE(table.contains(1));
  EXPECT_TRUE(table.contains(2));
  // A message on an exchange keeps it alive for another minute.
  table.find(2, start + std::chrono::seconds(80));
  // 90 seconds after its first use but 40 after its last, so exchange 2 stays; at 140 seconds the
  // last use is 60 seconds back and it goes.
  table.expire(start + std::chrono::seconds(120));
  EXPECT_TRUE(table.contains(2));
  table.expire(start + std::chrono::seconds(140));
  EXPECT_EQ(0u, table.size());
}

TEST(DhcpTransactionTable, AtMost64AreKeptTheOldestDroppedFirst) {
  CDhcpTransactionTable table;
  auto start = CDhcpTransactionTable::Clock::now();
  // Numbers 100 to 163 fill the table to 64 exchanges, each one millisecond younger than the one
  // before, so the order of dropping is fixed. Number 500 is the 65th and pushes one out.
  for (uint32_t xid = 100; xid < 164; ++xid)
    table.find(xid, start + std::chrono::milliseconds(xid));
  table.find(100, start + std::chrono::seconds(1)); // 100 used again: 101 is now the oldest
  table.find(500, start + std::chrono::seconds(2));
  EXPECT_EQ(64u, table.size());
  EXPECT_TRUE(table.contains(100));
  EXPECT_FALSE(table.contains(101));
  EXPECT_TRUE(table.contains(500));
  EXPECT_EQ(DHCP_STATE_INITIAL, table.find(500, start).getState());
}

} // namespace
