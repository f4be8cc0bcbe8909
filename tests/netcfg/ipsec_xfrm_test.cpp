// The kernel backend's parts that need no kernel: the keys both peers derive, and which rules
// it accepts.
#include "xfrm/EspKeys.h"
#include "xfrm/KernelAssociations.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

in_addr address(const char *text) {
  in_addr result{};
  inet_pton(AF_INET, text, &result);
  return result;
}

std::string hex(const unsigned char *bytes, size_t size) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(digits, sizeof(digits), "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

// Peers of different builds must derive the same keys: the values are pinned, computed apart
// from this code (HKDF-SHA256 as RFC 5869 gives it).
TEST(EspKeys, EachDirectionHasItsOwnKeysAndIndexAsBothPeersDeriveThem) {
  const std::string key = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  xfrm::EspKeys out, in;
  ASSERT_TRUE(xfrm::deriveEspKeys(key, address("10.77.0.1"), address("10.77.0.2"), out));
  ASSERT_TRUE(xfrm::deriveEspKeys(key, address("10.77.0.2"), address("10.77.0.1"), in));
  EXPECT_EQ(hex(out.aead, sizeof(out.aead)),
            "c22784a714bb6dfb7304c6450560195ea14c4852039f02ca5e75df72f7d3f00aca2f8465");
  EXPECT_EQ(out.spi, 0x19bf4e40u);
  EXPECT_EQ(hex(in.aead, sizeof(in.aead)), "0cb0b77bf9d242698299cfc079cb111f44788b8034328161be4e46fc545afb55f9db18b6");
  EXPECT_EQ(in.spi, 0x11de2e55u);
}

TEST(EspKeys, KeysThatAreNot64HexadecimalDigitsAreRefused) {
  xfrm::EspKeys keys;
  for (const std::string &bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"})
    EXPECT_FALSE(xfrm::deriveEspKeys(bad, address("10.0.0.1"), address("10.0.0.2"), keys)) << bad;
}

TEST(KernelAssociations, ARuleMustNameOnePeerFromOrToThisComputer) {
  struct Case {
    std::vector<std::string> filters;
    std::string peer;
  };
  const Case cases[] = {
      {{"0+10.1.0.1:139:TCP", "0:139+10.1.0.1::TCP", "0+10.1.0.1:445:TCP", "0:445+10.1.0.1::TCP"}, "10.1.0.1"},
      {{"0+10.1.0.1:53:UDP"}, "10.1.0.1"},
      {{"0+10.1.0.1:139:TCP", "0+10.1.0.2:445:TCP"}, ""},  // two peers
      {{"10.1.0.1+10.1.0.2:445:TCP"}, ""},                  // not this computer
      {{"0+0:445:TCP"}, ""},                                // no peer
      {{"0+10.1.0.1:445:ICMP"}, ""},                        // a protocol without ports
      {{"0+10.1.0.1:70000:TCP"}, ""},                       // no such port
      {{"0+host.example:445:TCP"}, ""},                     // names are not resolved
      {{"0+10.1.0.1:445:TCP+x"}, ""},
      {{}, ""},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const auto &filter : c.filters)
      joined += filter + " ";
    EXPECT_EQ(xfrm::KernelAssociations::peerOf(c.filters), c.peer) << joined;
  }
}

} // namespace
