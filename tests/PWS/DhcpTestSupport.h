// Datagrams and a capturing reply sender for the DHCP server's tests.
#pragma once

#include "DhcpReplySender.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace dhcptest {

// Supplies the DHCP tests with client datagrams to feed in and a sender that keeps the replies
// instead of putting them on a network. ip() gives addresses in network byte order, which
// request() copies unchanged into the header and SentReply records as the destination. The
// defaults make a plain Ethernet client without an address.
inline uint32_t ip(const char *dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  return address.s_addr;
}

// A client's request: the 236-byte header, a cookie and the given option bytes.
inline std::vector<uint8_t> request(uint32_t xid, std::initializer_list<uint8_t> options,
                                    const uint8_t (&chaddr)[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55},
                                    uint32_t ciaddr = 0, std::initializer_list<uint8_t> cookie = {99, 130, 83, 99}) {
  std::vector<uint8_t> bytes(236, 0);
  bytes[0] = 1;
  bytes[1] = 1;
  bytes[2] = 6;
  bytes[4] = uint8_t(xid >> 24);
  bytes[5] = uint8_t(xid >> 16);
  bytes[6] = uint8_t(xid >> 8);
  bytes[7] = uint8_t(xid);
  std::memcpy(&bytes[12], &ciaddr, 4);
  std::memcpy(&bytes[28], chaddr, 6);
  bytes.insert(bytes.end(), cookie);
  bytes.insert(bytes.end(), options);
  return bytes;
}

struct SentReply {
  std::vector<uint8_t> bytes;
  uint32_t address;
  uint16_t port;
};

class CapturingSender : public CDhcpReplySender {
public:
  uint32_t identifier = htonl(INADDR_LOOPBACK);
  std::vector<SentReply> sent;
  uint32_t serverIdentifier() override { return identifier; }
  void send(const uint8_t *bytes, size_t length, uint32_t address, uint16_t port) override {
    // The bytes are copied, so they can be examined after send has returned.
    sent.push_back({std::vector<uint8_t>(bytes, bytes + length), address, port});
  }
};

} // namespace dhcptest
