// Where a transaction's replies go: the server's link, or a test's capture.
#pragma once

#include <cstddef>
#include <cstdint>

class CDhcpReplySender {
public:
  virtual ~CDhcpReplySender() = default;
  // The address the server names itself by (option 54), network byte order.
  virtual uint32_t serverIdentifier() = 0;
  // Sends one serialised reply to address:port (network byte order address, host order
  // port); INADDR_BROADCAST means the limited broadcast on the server's link.
  virtual void send(const uint8_t *bytes, size_t length, uint32_t address, uint16_t port) = 0;
};
