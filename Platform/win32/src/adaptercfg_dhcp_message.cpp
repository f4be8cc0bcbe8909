// Building the client's requests and checking servers' replies.
#include "adaptercfg_dhcp.h"

#include <arpa/inet.h>

#include <cstring>

namespace win32::adaptercfg::dhcp {

namespace {

// Turns an Outgoing into the bytes of a DHCP request and a received datagram into a checked Reply.
// Both sides share the same layout: a fixed part with fields at set offsets, the cookie, then
// options made of code, length and value up to an end mark. Addresses pass through in network byte
// order; only the lease time is converted to a host number.
const size_t kFixedPart = 236; // op .. file
const uint8_t kCookie[4] = {99, 130, 83, 99};
const uint8_t kBootRequest = 1, kBootReply = 2, kEthernet = 1;
const uint16_t kBroadcastFlag = 0x8000;

enum Option : uint8_t {
  Pad = 0,
  SubnetMask = 1,
  RequestedAddress = 50,
  LeaseTime = 51,
  MessageTypeOption = 53,
  ServerId = 54,
  ParameterList = 55,
  End = 255
};

// Copies bytes without swapping, and the vector must already reach at + 4.
void put32(std::vector<uint8_t> &out, size_t at, uint32_t networkOrder) { memcpy(&out[at], &networkOrder, 4); }

uint32_t get32(const uint8_t *at) {
  uint32_t value;
  memcpy(&value, at, 4);
  return value;
}

void addAddressOption(std::vector<uint8_t> &out, uint8_t code, uint32_t address) {
  out.insert(out.end(), {code, 4});
  size_t at = out.size();
  out.resize(at + 4);
  put32(out, at, address);
}

} // namespace

std::vector<uint8_t> build(const Outgoing &message) {
  std::vector<uint8_t> out(kFixedPart, 0);
  out[0] = kBootRequest;
  out[1] = kEthernet;
  // Length of the hardware address, which parseReply also demands.
  out[2] = 6;
  put32(out, 4, message.xid);
  // Replies are broadcast: before it is bound the client cannot take unicast to an address
  // it does not yet hold.
  if (message.type != Release) {
    // High byte first, so the two bytes are 0x80 and 0x00.
    out[10] = kBroadcastFlag >> 8;
    out[11] = kBroadcastFlag & 0xff;
  }
  put32(out, 12, message.clientAddress);
  memcpy(&out[28], message.mac.data(), message.mac.size());
  out.insert(out.end(), kCookie, kCookie + 4);
  out.insert(out.end(), {MessageTypeOption, 1, message.type});
  if (message.requestedAddress)
    addAddressOption(out, RequestedAddress, message.requestedAddress);
  if (message.serverId)
    addAddressOption(out, ServerId, message.serverId);
  if (message.type != Release)
    out.insert(out.end(), {ParameterList, 2, SubnetMask, LeaseTime});
  // The end mark comes before the padding, so a reader stops there.
  out.push_back(End);
  // Some relays and servers drop requests shorter than a BOOTP message.
  if (out.size() < 300)
    out.resize(300, Pad);
  return out;
}

std::optional<Reply> parseReply(const uint8_t *data, size_t size, uint32_t xid, const Mac &mac) {
  // At least 240 bytes, which makes the fixed offsets read below valid.
  if (!data || size < kFixedPart + sizeof kCookie)
    return std::nullopt;
  if (data[0] != kBootReply || data[1] != kEthernet || data[2] != 6 || get32(data + 4) != xid ||
      memcmp(data + 28, mac.data(), mac.size()) != 0 || memcmp(data + kFixedPart, kCookie, sizeof kCookie) != 0)
    return std::nullopt;
  Reply reply;
  reply.address = get32(data + 16);
  int type = -1;
  size_t at = kFixedPart + sizeof kCookie;
  bool ended = false;
  while (at < size && !ended) {
    uint8_t code = data[at++];
    // Padding is a single byte without a length, so it must be skipped before a length is read.
    if (code == Pad)
      continue;
    if (code == End) {
      ended = true;
      break;
    }
    // With size 250 and the length byte at 248, a length of 1 just fits (248 + 1 + 1 = 250) and a
    // length of 2 is refused.
    if (at >= size || at + 1 + data[at] > size)
      return std::nullopt; // an option running past the datagram: damaged
    uint8_t length = data[at++];
    const uint8_t *value = data + at;
    at += length;
    // Known options of an unexpected length are passed over, leaving the default in the reply.
    if (code == MessageTypeOption && length == 1)
      type = value[0];
    else if (code == ServerId && length == 4)
      reply.serverId = get32(value);
    else if (code == SubnetMask && length == 4)
      reply.mask = get32(value);
    else if (code == LeaseTime && length == 4)
      reply.leaseSeconds = ntohl(get32(value));
  }
  // Options that stop without an end mark count as cut off.
  if (!ended)
    return std::nullopt;
  // Only an offer must name its server, because the request that follows has to repeat it. A
  // refusal needs no address.
  if (type == Offer && reply.address != 0 && reply.serverId != 0)
    reply.type = Offer;
  else if (type == Ack && reply.address != 0)
    reply.type = Ack;
  else if (type == Nak)
    reply.type = Nak;
  else
    return std::nullopt;
  return reply;
}

} // namespace win32::adaptercfg::dhcp
