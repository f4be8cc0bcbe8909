// The wireless driver's nl80211 requests, read back as the kernel reads them: the association
// request's attributes and nested WEP keys, and the attribute reader's length checks.
#include "ndis_driver.h"
#include "ndis_nl80211.h"
#include "nl80211_socket.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using win32::nl80211::Attributes;
using win32::nl80211::Message;

// Has putAssociation fill a Message, then takes the raw bytes apart with Attributes and checks
// what a receiver would find in them. topLevel checks the two headers and parses what follows,
// keysOf goes two nesting levels further down, and adHocWithKeys gives the request tests one
// association to vary. The last test leaves Message out: attribute lays out bytes by hand, with
// true or false lengths, and they go straight to the parser.
const uint16_t kFamily = 0x1d;

// The request's top-level attributes, after checking its headers.
Attributes topLevel(Message &message, uint8_t command) {
  std::vector<uint8_t> &bytes = message.bytes();
  nlmsghdr header;
  memcpy(&header, bytes.data(), sizeof header);
  // nlmsg_len counts its own header as well as the payload, so with one message in the buffer it
  // equals the buffer's size.
  EXPECT_EQ(bytes.size(), header.nlmsg_len);
  EXPECT_EQ(kFamily, header.nlmsg_type);
  EXPECT_TRUE(header.nlmsg_flags & NLM_F_REQUEST);
  // The generic netlink header follows the netlink header, and its first byte is the command.
  EXPECT_EQ(command, bytes[NLMSG_HDRLEN]);
  Attributes attributes;
  // Attributes begin after both headers, 16 + 4 = 20 bytes in.
  EXPECT_TRUE(attributes.parse(bytes.data() + NLMSG_HDRLEN + GENL_HDRLEN, bytes.size() - NLMSG_HDRLEN - GENL_HDRLEN));
  return attributes;
}

struct KeyRead {
  std::string data;
  // Starts outside the key slots 0 to 3, so an index that was not sent cannot pass for slot 0.
  uint8_t index = 0xff;
  uint32_t cipher = 0;
  bool isDefault = false;
};

// Gives the keys in entry order. The result is empty both when the request has no key list and
// when the list has no entries.
std::vector<KeyRead> keysOf(const Attributes &request) {
  std::vector<KeyRead> keys;
  Attributes list;
  if (!request.nested(NL80211_ATTR_KEYS, list))
    return keys;
  // Entries in the list are numbered from 1. A missing number is skipped and does not end the
  // search, so a gap would not hide later keys.
  for (uint16_t entry = 1; entry <= 4; ++entry) {
    Attributes key;
    if (!list.nested(entry, key))
      continue;
    KeyRead read;
    read.data = key.bytes(NL80211_KEY_DATA);
    // Read as raw bytes so that the width can be checked: an index sent as 32 bits would show up
    // here as four bytes.
    std::string index = key.bytes(NL80211_KEY_IDX);
    EXPECT_EQ(1u, index.size()) << "the kernel reads the key index as one byte";
    if (!index.empty())
      read.index = uint8_t(index[0]);
    key.u32(NL80211_KEY_CIPHER, read.cipher);
    // A flag attribute has no payload; its presence is the value.
    read.isDefault = key.has(NL80211_KEY_DEFAULT);
    keys.push_back(read);
  }
  return keys;
}

win32::ndis::Association adHocWithKeys() {
  win32::ndis::Association association;
  association.ifindex = 7;
  association.adHoc = true;
  association.ssid = "marvane";
  association.privacy = true;
  // Five characters make a 40-bit key and thirteen a 104-bit one. With slots 1 and 3 empty, the
  // key in slot 2 is the second one sent, which keeps its slot number distinct from its position
  // in the list.
  association.keys = {"abcde", "", "0123456789abc", ""};
  association.transmitKey = 2;
  return association;
}

TEST(Nl80211Request, AdHocJoinCarriesSsidChannelAndEveryWepKeyWithOneDefault) {
  Message message(kFamily, NL80211_CMD_JOIN_IBSS, NLM_F_ACK);
  win32::ndis::putAssociation(message, adHocWithKeys());
  Attributes request = topLevel(message, NL80211_CMD_JOIN_IBSS);
  uint32_t ifindex = 0, frequency = 0;
  EXPECT_TRUE(request.u32(NL80211_ATTR_IFINDEX, ifindex));
  EXPECT_EQ(7u, ifindex);
  EXPECT_EQ("marvane", request.bytes(NL80211_ATTR_SSID)) << "the SSID's bytes, no terminator";
  EXPECT_TRUE(request.u32(NL80211_ATTR_WIPHY_FREQ, frequency));
  // adHocWithKeys sets no channel, so this is the default: 2412 MHz, channel 1 of the 2.4 GHz
  // band.
  EXPECT_EQ(2412u, frequency);
  EXPECT_TRUE(request.has(NL80211_ATTR_PRIVACY));
  EXPECT_FALSE(request.has(NL80211_ATTR_AUTH_TYPE)) << "an IBSS has no authentication type";
  std::vector<KeyRead> keys = keysOf(request);
  // Must stop the test on failure, since the lines below index both entries.
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ("abcde", keys[0].data);
  EXPECT_EQ(0, keys[0].index);
  EXPECT_EQ(0x000FAC01u, keys[0].cipher) << "40-bit WEP";
  EXPECT_FALSE(keys[0].isDefault);
  EXPECT_EQ("0123456789abc", keys[1].data);
  EXPECT_EQ(2, keys[1].index);
  EXPECT_EQ(0x000FAC05u, keys[1].cipher) << "104-bit WEP";
  EXPECT_TRUE(keys[1].isDefault) << "the transmit key";
}

// Varies only the transmit key and privacy over the same two keys. In the second row transmitKey 1
// names an empty slot, so the default mark has to land on slot 0.
TEST(Nl80211Request, DefaultKeyAndPrivacyFollowWhatWasSet) {
  struct Case {
    const char *what;
    int transmitKey;
    bool privacy;
    int expectedDefault; // -1: no keys sent
  } cases[] = {
      {"no transmit key set: the lowest key", -1, true, 0},
      {"the transmit key has no material: the lowest key", 1, true, 0},
      {"WEP disabled: neither privacy nor keys", 2, false, -1},
  };
  for (const Case &c : cases) {
    win32::ndis::Association association = adHocWithKeys();
    association.transmitKey = c.transmitKey;
    association.privacy = c.privacy;
    Message message(kFamily, NL80211_CMD_JOIN_IBSS, NLM_F_ACK);
    win32::ndis::putAssociation(message, association);
    Attributes request = topLevel(message, NL80211_CMD_JOIN_IBSS);
    EXPECT_EQ(c.privacy, request.has(NL80211_ATTR_PRIVACY)) << c.what;
    std::vector<KeyRead> keys = keysOf(request);
    if (c.expectedDefault < 0) {
      EXPECT_TRUE(keys.empty()) << c.what;
      continue;
    }
    // Counted as well as compared, so that no default at all, or a second one, also fails.
    int defaults = 0;
    for (const KeyRead &key : keys)
      if (key.isDefault) {
        ++defaults;
        EXPECT_EQ(c.expectedDefault, key.index) << c.what;
      }
    EXPECT_EQ(1, defaults) << c.what << ": the kernel needs exactly one";
  }
}

TEST(Nl80211Request, InfrastructureConnectNamesItsAuthentication) {
  struct Case {
    DWORD mode;
    bool sent;
    uint32_t type;
  } cases[] = {{win32::ndis::kAuthenticationOpen, true, NL80211_AUTHTYPE_OPEN_SYSTEM},
               {win32::ndis::kAuthenticationShared, true, NL80211_AUTHTYPE_SHARED_KEY},
               {win32::ndis::kAuthenticationAutoSwitch, false, 0}};
  for (const Case &c : cases) {
    win32::ndis::Association association = adHocWithKeys();
    association.adHoc = false;
    association.authenticationMode = c.mode;
    Message message(kFamily, NL80211_CMD_CONNECT, NLM_F_ACK);
    win32::ndis::putAssociation(message, association);
    Attributes request = topLevel(message, NL80211_CMD_CONNECT);
    EXPECT_FALSE(request.has(NL80211_ATTR_WIPHY_FREQ)) << "a connect finds its access point's channel";
    uint32_t type = 0;
    // Open system is itself numbered 0, so the type alone could not tell it from an attribute left
    // out; whether the read succeeds makes the difference.
    EXPECT_EQ(c.sent, request.u32(NL80211_ATTR_AUTH_TYPE, type)) << c.mode;
    EXPECT_EQ(c.type, type) << c.mode;
    EXPECT_EQ(2u, keysOf(request).size());
  }
}

// Writes the length as given, without deriving it from the payload, so a test can make it wrong.
// Padding is up to the caller too.
std::vector<uint8_t> attribute(uint16_t type, uint16_t length, std::vector<uint8_t> payload) {
  std::vector<uint8_t> bytes(4);
  memcpy(bytes.data(), &length, 2);
  memcpy(bytes.data() + 2, &type, 2);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

TEST(Nl80211Answer, AttributeLengthsAreCheckedBeforeAnythingIsRead) {
  Attributes attributes;
  // A three-byte SSID padded to four, then a 32-bit value.
  std::vector<uint8_t> good = attribute(NL80211_ATTR_SSID, 7, {'a', 'b', 'c', 0});
  std::vector<uint8_t> value = attribute(NL80211_ATTR_IFINDEX, 8, {5, 0, 0, 0});
  // The SSID's length 7 is 4 of header and 3 of text; rounded up to 8, it puts the second
  // attribute at offset 8.
  good.insert(good.end(), value.begin(), value.end());
  ASSERT_TRUE(attributes.parse(good.data(), good.size()));
  EXPECT_EQ("abc", attributes.bytes(NL80211_ATTR_SSID));
  uint32_t index = 0;
  EXPECT_TRUE(attributes.u32(NL80211_ATTR_IFINDEX, index));
  EXPECT_EQ(5u, index);
  uint64_t wide = 0;
  EXPECT_FALSE(attributes.u64(NL80211_ATTR_IFINDEX, wide)) << "a value of the wrong size is not read";

  // The first row claims 40 bytes where 8 exist, the second claims less than the 4-byte header,
  // and the third has only 3 bytes in all.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"length past the end", attribute(NL80211_ATTR_SSID, 40, {'a', 'b', 'c', 'd'})},
      {"length shorter than its header", attribute(NL80211_ATTR_SSID, 2, {'a', 'b', 'c', 'd'})},
      {"a header cut short", {8, 0, 1}},
  };
  for (const Case &c : bad) {
    EXPECT_FALSE(attributes.parse(c.bytes.data(), c.bytes.size())) << c.what;
    // The same object still held "abc" from the good parse before the first bad one, so this also
    // shows that a failed parse drops earlier contents.
    EXPECT_FALSE(attributes.has(NL80211_ATTR_SSID)) << c.what << ": nothing of it kept";
  }
}

} // namespace
