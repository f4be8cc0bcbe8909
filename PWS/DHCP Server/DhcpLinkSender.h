// Sends the DHCP server's replies out of the one link it serves. The link's own IPv4
// address is the server identifier; a link without one names the server 127.0.0.1.
#pragma once

#include "DhcpReplySender.h"

#include <string>

class CDhcpLinkSender : public CDhcpReplySender {
public:
  explicit CDhcpLinkSender(const std::string &linkName) : m_linkName(linkName) {}
  uint32_t serverIdentifier() override;
  void send(const uint8_t *bytes, size_t length, uint32_t address, uint16_t port) override;

private:
  std::string m_linkName;
};
