// DHCP messages: what a datagram from a client parses into, and the exact bytes of every
// kind of reply the server sends.
#include "DhcpMessage.h"
#include "DhcpTestSupport.h"
#include "DhcpTransaction.h"

#include <gtest/gtest.h>

#include <string>

using dhcptest::ip;
using dhcptest::request;

namespace {

// Checks DHCP messages in both directions. The reply tests send client datagrams through parsed()
// into a CDhcpTransaction and compare what the capturing sender received with the bytes
// expectedReply() builds; the parsing tests run ParseRawDhcpMessage over well-formed and damaged
// datagrams and read the fields back. Both kinds of bytes are laid out by hand, so the message
// class is not measured against its own output. Addresses travel in network byte order, as ip()
// returns them, and transaction numbers in host order.
const uint8_t kClientMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// The reply every exchange below expects, laid out field by field as a client reads it.
std::vector<uint8_t> expectedReply(uint32_t xid, uint32_t ciaddr, uint32_t yiaddr, std::initializer_list<uint8_t> options) {
  // The header takes 236 bytes and the cookie 4, so options start at offset 240. Header fields not
  // set here must be zero in the reply as well. The xid goes out high byte first, 0x1a2b3c4d as 1a
  // 2b 3c 4d, while both addresses are copied as they stand, being in network order already.
  std::vector<uint8_t> bytes(236, 0);
  bytes[0] = 2; // op: reply
  bytes[1] = 1; // htype: Ethernet
  bytes[2] = 6; // hlen
  bytes[4] = uint8_t(xid >> 24);
  bytes[5] = uint8_t(xid >> 16);
  bytes[6] = uint8_t(xid >> 8);
  bytes[7] = uint8_t(xid);
  std::memcpy(&bytes[12], &ciaddr, 4);
  std::memcpy(&bytes[16], &yiaddr, 4);
  std::memcpy(&bytes[28], kClientMac, 6);
  bytes.insert(bytes.end(), {99, 130, 83, 99});
  bytes.insert(bytes.end(), options);
  return bytes;
}

// Lease options: mask 255.255.0.0, T1 7 days, T2 12.25 days, lease 14 days, end.
#define LEASE_OPTIONS 1, 4, 255, 255, 0, 0, 58, 4, 0x00, 0x09, 0x3a, 0x80, 59, 4, 0x00, 0x10, 0x26, 0x60, 51, 4, 0x00, \
                      0x12, 0x75, 0x00, 255, 0

// EXPECT is used because gtest's ASSERT cannot leave a function that returns a value. The pointer
// goes straight to ProcessMessage, and the tests do not delete it.
CDhcpMessage *parsed(const std::vector<uint8_t> &bytes) {
  auto *message = new CDhcpMessage;
  EXPECT_EQ(1, message->ParseRawDhcpMessage(bytes.data(), bytes.size()));
  return message;
}

TEST(DhcpReplies, EveryReplyHasItsExactBytes) {
  // Four different bytes, so that a swapped or lost one shows in the reply.
  const uint32_t xid = 0x1a2b3c4d;
  struct Case {
    const char *name;
    std::vector<uint8_t> request;
    // Counted by hand: 240 for header and cookie, 3 for option 53 and 6 for option 54, then 26 for
    // the lease options with their end marker, 275 in all, or 2 for the end marker alone, 251.
    size_t length;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"offer of the requested address",
       request(xid, {53, 1, 1, 50, 4, 169, 254, 7, 9, 255}), 275,
       expectedReply(xid, 0, ip("169.254.7.9"), {53, 1, 2, 54, 4, 127, 0, 0, 1, LEASE_OPTIONS})},
      {"acknowledgement of a request from a client with an address",
       request(xid, {53, 1, 3, 50, 4, 169, 254, 1, 2, 255}, kClientMac, ip("169.254.1.2")), 275,
       expectedReply(xid, ip("169.254.1.2"), ip("169.254.1.2"), {53, 1, 5, 54, 4, 127, 0, 0, 1, LEASE_OPTIONS})},
      {"acknowledgement of an inform",
       request(xid, {53, 1, 8, 255}, kClientMac, ip("169.254.4.4")), 251,
       expectedReply(xid, ip("169.254.4.4"), 0, {53, 1, 5, 54, 4, 127, 0, 0, 1, 255, 0})},
      {"refusal of an address outside the link-local range",
       request(xid, {53, 1, 3, 50, 4, 192, 168, 0, 5, 255}, kClientMac, ip("192.168.0.5")), 251,
       expectedReply(xid, 0, 0, {53, 1, 6, 54, 4, 127, 0, 0, 1, 255, 0})},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new sender and transaction for every case, so no earlier offer influences the answer and
    // sent holds this case's reply alone.
    dhcptest::CapturingSender sender;
    CDhcpTransaction transaction(xid);
    transaction.ProcessMessage(parsed(c.request), sender);
    ASSERT_EQ(1u, sender.sent.size());
    EXPECT_EQ(c.length, sender.sent[0].bytes.size());
    EXPECT_EQ(c.expected, sender.sent[0].bytes);
    EXPECT_EQ(68, sender.sent[0].port);
  }
}

// The whole reply is 245 bytes: 240 for header and cookie, 3 for the message type, 2 for the end
// marker. The rooms tried end inside the header, one byte short of the cookie's end (239), inside
// option 53 (242) and one byte short of the reply's end (244).
TEST(DhcpReplies, WriterNeverWritesPastTheBuffer) {
  CDhcpMessage reply;
  reply.setUpAsReply();
  reply.addMessageType(DHCP_OFFER);
  reply.addEndOption();
  std::vector<uint8_t> buffer(300, 0xEE);
  for (size_t room : {0u, 1u, 100u, 239u, 242u, 244u}) {
    SCOPED_TRACE(room);
    // serialize changes the capacity it is given, on success to the length written, so it gets a
    // copy and room stays intact for the filler check below.
    size_t capacity = room;
    EXPECT_FALSE(reply.serialize(buffer.data(), capacity));
    EXPECT_LE(capacity, room);
    for (size_t i = room; i < buffer.size(); ++i)
      ASSERT_EQ(0xEE, buffer[i]) << "byte " << i << " written";
  }
  size_t capacity = 245;
  EXPECT_TRUE(reply.serialize(buffer.data(), capacity));
  EXPECT_EQ(245u, capacity);
}

// taken is the expected result of ParseRawDhcpMessage; the fields after it are compared just for
// datagrams that were taken. Type 0 means no usable option 53, and storedOptions leaves out pads
// and the end marker.
struct ParseCase {
  const char *name;
  std::vector<uint8_t> datagram;
  int taken;
  int type;
  int storedOptions;
  bool hasRequested;
};

// Starts from 240 bytes of header and cookie and cuts or zero-fills to the length, so 239 loses
// the last cookie byte and 4096 gains 3856 pads.
std::vector<uint8_t> sized(size_t length) {
  std::vector<uint8_t> bytes = request(7, {});
  bytes.resize(length, 0);
  return bytes;
}

// Option 53 comes last on purpose: with 60 options before it and 50 kept, it is not stored, and
// the message has type 0.
std::vector<uint8_t> manyOptions(int count) {
  std::vector<uint8_t> bytes = request(7, {});
  for (int i = 0; i < count; ++i)
    bytes.insert(bytes.end(), {12, 1, uint8_t('a' + i % 26)});
  bytes.insert(bytes.end(), {53, 1, 1, 255});
  return bytes;
}

std::vector<uint8_t> padded() {
  std::vector<uint8_t> bytes = request(7, {0, 0, 0, 53, 1, 3, 0, 0, 50, 4, 169, 254, 9, 9, 0, 255});
  return bytes;
}

TEST(DhcpParsing, DatagramsFromClientsGiveTheNamedOutcome) {
  std::vector<uint8_t> discover = request(7, {53, 1, 1, 12, 3, 'p', 'c', '1', 55, 3, 1, 3, 6, 61, 7, 1, 2, 0x11, 0x22,
                                              0x33, 0x44, 0x55, 60, 4, 'M', 'S', 'F', 'T', 81, 3, 0, 0, 0, 255});
  discover.resize(300, 0);
  ParseCase cases[] = {
      {"235 bytes: too short for a header", sized(235), 0, 0, 0, false},
      {"236 bytes: a header without magic cookie", sized(236), 0, 0, 0, false},
      {"239 bytes: part of a cookie", sized(239), 0, 0, 0, false},
      {"240 bytes: header and cookie, no options", sized(240), 1, 0, 0, false},
      {"4096 bytes of zeros after the cookie: pads only", sized(4096), 1, 0, 0, false},
      {"a 300-byte discover of a desktop client", discover, 1, DHCP_DISCOVER, 6, false},
      {"wrong magic cookie", request(7, {53, 1, 1, 255}, kClientMac, 0, {99, 130, 83, 98}), 0, 0, 0, false},
      {"an option running past the end", request(7, {53, 1, 1, 50, 4, 169, 254}), 1, DHCP_DISCOVER, 1, false},
      {"option 53 with length 0", request(7, {53, 0, 255}), 1, 0, 1, false},
      {"option 50 with length 2", request(7, {53, 1, 3, 50, 2, 169, 254, 255}), 1, DHCP_REQUEST, 2, false},
      {"two options 53: the first counts", request(7, {53, 1, 8, 53, 1, 1, 255}), 1, DHCP_INFORM, 2, false},
      {"60 stored options: 50 kept", manyOptions(60), 1, 0, 50, false},
      {"runs of pads between options", padded(), 1, DHCP_REQUEST, 2, true},
      {"an unknown option running past the end", request(7, {53, 1, 1, 43, 200, 1, 2}), 1, DHCP_DISCOVER, 1, false},
      {"a code as the last byte", request(7, {53, 1, 7, 50}), 1, DHCP_RELEASE, 1, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    CDhcpMessage message;
    ASSERT_EQ(c.taken, message.ParseRawDhcpMessage(c.datagram.data(), c.datagram.size()));
    if (!c.taken)
      continue;
    EXPECT_EQ(c.type, message.getMessageType());
    EXPECT_EQ(c.storedOptions, message.getOptionCount());
    uint32_t requested = 0;
    EXPECT_EQ(c.hasRequested, message.getRequestedAddress(requested));
  }
}

TEST(DhcpParsing, HeaderFieldsAndNamesOfADiscover) {
  std::vector<uint8_t> bytes = request(0xdeadbeef, {53, 1, 1, 255}, kClientMac, ip("169.254.3.4"));
  bytes[8] = 0x01; // secs 0x0102
  bytes[9] = 0x02;
  bytes[10] = 0x80; // broadcast flag
  CDhcpMessage message;
  ASSERT_EQ(1, message.ParseRawDhcpMessage(bytes.data(), bytes.size()));
  // xid, secs and flags are read into host order, so the bytes 01 02 give 0x0102, while ciaddr
  // keeps the network order that ip() produces.
  EXPECT_EQ(0xdeadbeefu, message.m_xid);
  EXPECT_EQ(0x0102, message.m_secs);
  EXPECT_EQ(0x8000, message.m_flags);
  EXPECT_EQ(ip("169.254.3.4"), message.m_ciaddr);
  EXPECT_EQ(std::string("DHCP Discover"), message.getMessageTypeName().c_str());
  EXPECT_EQ(std::string("02:11:22:33:44:55"), message.getHardwareAddressText().c_str());
  CDhcpMessage none;
  EXPECT_EQ(std::string("Invalid Dhcp Message Type"), none.getMessageTypeName().c_str());
}

} // namespace
