// A NETLINK_XFRM socket of the calling process's network namespace: adds and deletes the
// kernel's IPsec states (ESP, transport mode, AES-GCM, extended sequence numbers) and policies
// one request at a time, each answered by the kernel's acknowledgement. Keys travel only in
// these messages.
#pragma once

#include "EspKeys.h"

#include <cstdint>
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
  // A policy that drops TCP over IPv6 from or to a port (0 = any) between any two addresses.
  int addIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction);
  int deleteIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction);

private:
  int request(void *message, uint32_t size);
  int m_fd = -1;
  uint32_t m_sequence = 0;
};

} // namespace xfrm
