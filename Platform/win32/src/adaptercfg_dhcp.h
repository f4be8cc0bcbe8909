// The DHCP client's messages (RFC 2131 with the options of RFC 2132) and the client itself.
#pragma once

#include "win32_adaptercfg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace win32::adaptercfg::dhcp {

using Mac = std::array<uint8_t, 6>;

enum MessageType : uint8_t { Discover = 1, Offer = 2, Request = 3, Ack = 5, Nak = 6, Release = 7 };

// Addresses are in network byte order.
struct Outgoing {
  MessageType type = Discover;
  uint32_t xid = 0;
  Mac mac{};
  uint32_t clientAddress = 0;    // ciaddr: the address held, when renewing or releasing
  uint32_t requestedAddress = 0; // option 50, 0 for none
  uint32_t serverId = 0;         // option 54, 0 for none
};

struct Reply {
  MessageType type = Offer;
  uint32_t address = 0;  // yiaddr
  uint32_t serverId = 0; // option 54, 0 when absent
  uint32_t mask = 0;     // option 1, 0 when absent
  uint32_t leaseSeconds = 0xffffffffu; // option 51; infinite when absent
};

std::vector<uint8_t> build(const Outgoing &message);

// A server's reply to the transaction xid of the client with hardware address mac; nothing for
// anything else: short or damaged datagrams, requests, other transactions or clients, a
// missing or wrong magic cookie, an offer or acknowledgement without an address, an offer
// without a server identifier.
std::optional<Reply> parseReply(const uint8_t *data, size_t size, uint32_t xid, const Mac &mac);

// Starts (or restarts) the client of a link, stops it, releases its lease; the server of the
// current lease. All by link index, in the calling thread's namespace.
void startClient(int index);
void stopClient(int index, bool release);
bool releaseLease(int index);
std::string leaseServer(int index);

// Assigns an address with a lifetime (seconds, 0xffffffff for none) or removes it.
bool assignAddress(int index, uint32_t address, uint32_t mask, uint32_t lifetime);
bool removeAddress(int index, uint32_t address, uint32_t mask);

} // namespace win32::adaptercfg::dhcp
