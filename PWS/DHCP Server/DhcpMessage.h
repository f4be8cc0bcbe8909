// One DHCP message (fixed header and the few options the server keeps or writes), parsed
// from a datagram or built as a reply and serialised. Addresses are kept in network byte
// order as on the wire; xid, secs and flags in host order.
#pragma once

#include "DhcpOption.h"
#include "LUM_CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum {
  DHCP_DISCOVER = 1,
  DHCP_OFFER = 2,
  DHCP_REQUEST = 3,
  DHCP_DECLINE = 4,
  DHCP_ACK = 5,
  DHCP_NAK = 6,
  DHCP_RELEASE = 7,
  DHCP_INFORM = 8
};

class CDhcpMessage {
public:
  static const int kMaxOptions = 50;
  static const size_t kHeaderLength = 236;
  static const size_t kCookieLength = 4;

  CDhcpMessage();
  virtual ~CDhcpMessage();
  CDhcpMessage(const CDhcpMessage &) = delete;
  CDhcpMessage &operator=(const CDhcpMessage &) = delete;

  // 1 when the datagram is a DHCP message (header and the magic cookie), else 0.
  int ParseRawDhcpMessage(const uint8_t *bytes, size_t length);
  void ParseDhcpOptions(const uint8_t *options, size_t length);
  int ParseOption(const uint8_t *options, size_t &position, size_t length);

  // The first option 53 when it has its one data byte, else 0.
  int getMessageType() const;
  LUM_CString getMessageTypeName() const;
  static LUM_CString messageTypeName(int type);
  // The first option 50 when it holds exactly one address.
  bool getRequestedAddress(uint32_t &address) const;

  void setUpAsReply();
  void clear();
  void removeOptions();

  void addOption(int code, const uint8_t *data, int length);
  void addMessageType(uint8_t type);
  void addServerIdentifier(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  void addSubnetMask(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  void addLeaseTime(uint32_t seconds);
  void addRenewalTime(uint32_t seconds);
  void addRebindingTime(uint32_t seconds);
  void addEndOption();

  // Writes the message into buffer; capacity in: the buffer's size, out: the bytes written.
  // False, with nothing written past the buffer, when the message does not fit.
  bool serialize(uint8_t *buffer, size_t &capacity) const;

  LUM_CString getHardwareAddressText() const;

  uint8_t m_op = 0, m_htype = 0, m_hlen = 0, m_hops = 0;
  uint32_t m_xid = 0;
  uint16_t m_secs = 0, m_flags = 0;
  uint32_t m_ciaddr = 0, m_yiaddr = 0, m_siaddr = 0, m_giaddr = 0;
  uint8_t m_chaddr[6] = {};
  uint8_t m_sname[64] = {};
  uint8_t m_file[128] = {};
  uint8_t m_cookie[4] = {};

  int getOptionCount() const { return static_cast<int>(m_options.size()); }
  const CDhcpOption &getOption(int index) const { return *m_options[static_cast<size_t>(index)]; }

private:
  const CDhcpOption *firstOption(int code) const;
  void addAddressOption(int code, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  void addSecondsOption(int code, uint32_t seconds);

  std::vector<std::unique_ptr<CDhcpOption>> m_options;
};
