// A NETLINK_XFRM socket of the calling process's network namespace: adds and deletes the
// kernel's IPsec states (ESP, transport mode, AES-GCM, extended sequence numbers) and policies
// one request at a time, each answered by the kernel's acknowledgement, and lists the product's
// own. Keys travel only in these messages.
#pragma once

#include "EspKeys.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <netinet/in.h>

namespace xfrm {

// One direction of traffic a policy covers: TCP or UDP between two hosts, a port on either
// side or any (0).
struct Selector {
  in_addr source{};
  in_addr destination{};
  uint8_t protocol = 0;
  uint16_t sourcePort = 0;      // host byte order, 0 = any
  uint16_t destinationPort = 0; // host byte order, 0 = any
};

enum class Direction { In, Out };

// The product's mark on what it adds to the kernel: the request id of every policy's template
// and of every state. Nothing else this system runs uses it, so an object carrying it that no
// record names was left by a tool stopped mid-way, and is the product's to remove.
constexpr uint32_t kProductReqid = 0x4d52564e;

// One of the product's policies or states as the kernel lists it.
struct OwnPolicy {
  uint32_t index = 0;
  Direction direction = Direction::Out;
  Selector selector;
};
struct OwnState {
  in_addr destination{};
  uint32_t spi = 0; // host byte order
};

class XfrmSocket {
public:
  XfrmSocket();
  ~XfrmSocket();
  XfrmSocket(const XfrmSocket &) = delete;
  XfrmSocket &operator=(const XfrmSocket &) = delete;

  bool open() const { return m_fd >= 0; }
  // Each answers 0 or the kernel's error number (EEXIST: something of that identity is there).
  int addState(in_addr source, in_addr destination, const EspKeys &keys);
  int deleteState(in_addr destination, uint32_t spi);
  int addPolicy(const Selector &selector, Direction direction);
  int deletePolicy(const Selector &selector, Direction direction);
  int deletePolicy(uint32_t index, Direction direction);
  // A policy that drops TCP over IPv6 from or to a port (0 = any) between any two addresses.
  int addIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction);
  int deleteIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction);
  // The policies and states of the product the kernel holds (IPv4): 0 or the error number.
  int ownPolicies(std::vector<OwnPolicy> &policies);
  int ownStates(std::vector<OwnState> &states);

private:
  int request(void *message, uint32_t size);
  // A dump request: every message of the answer goes to the visitor.
  int dump(uint16_t type, const std::function<void(const void *message)> &visit);
  int m_fd = -1;
  uint32_t m_sequence = 0;
};

} // namespace xfrm
