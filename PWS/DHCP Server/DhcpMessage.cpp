/*
 * Turns a received datagram into header fields and a short list of stored options, and turns a
 * reply built field by field back into bytes. Parsing clears the object, checks length and cookie,
 * copies the fixed header and then walks the option bytes one option at a time. A reply goes the
 * other way: setUpAsReply wipes the object, the caller fills in fields and appends options, and
 * serialize writes them in the order they were added. Both directions use the same fields and
 * m_options, so an object holds one message at a time.
 */
#include "DhcpMessage.h"

#include "DhcpTrace.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

const TCHAR *const kFile = _T("PWS/DHCP Server/DhcpMessage");
const TCHAR *const kClass = _T("CDhcpMessage");
const uint8_t kCookie[4] = {99, 130, 83, 99};
const int kStoredCodes[] = {12, 50, 53, 55, 60, 61, 81};

bool isStoredCode(int code) {
  for (int stored : kStoredCodes)
    if (stored == code)
      return true;
  return false;
}

// The casts come before the shifts because a first byte of 128 or more, shifted by 24 as an int,
// would overflow. Bytes 1, 2, 3, 4 give 0x01020304.
uint32_t readNet32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t readNet16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Appends bytes at the writer's position when they fit; once one field does not fit the
// writer stops writing and only counts.
class Writer {
public:
  Writer(uint8_t *buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
  void put(const void *data, size_t length) {
    // m_fits does not return to true, so a small field cannot slip in after a larger one was
    // refused. With capacity 5, put32 leaves m_written at 4, put16 would need 6 and fails, and a
    // later put8 is refused although one byte is free.
    if (m_fits && m_written + length <= m_capacity) {
      // Options without data arrive with a null pointer, which memcpy must not be given.
      if (length)
        std::memcpy(m_buffer + m_written, data, length);
      m_written += length;
    } else {
      m_fits = false;
    }
  }
  void put8(uint8_t value) { put(&value, 1); }
  void put16(uint16_t value) {
    uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    put(bytes, 2);
  }
  void put32(uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    put(bytes, 4);
  }
  void zeros(size_t count) {
    static const uint8_t nothing[16] = {};
    while (count) {
      size_t n = count < sizeof(nothing) ? count : sizeof(nothing);
      put(nothing, n);
      count -= n;
    }
  }
  bool fits() const { return m_fits; }
  size_t written() const { return m_written; }

private:
  uint8_t *m_buffer;
  size_t m_capacity;
  size_t m_written = 0;
  bool m_fits = true;
};

} // namespace

CDhcpMessage::CDhcpMessage() = default;
CDhcpMessage::~CDhcpMessage() = default;

int CDhcpMessage::ParseRawDhcpMessage(const uint8_t *bytes, size_t length) {
  if (dhcptrace::on())
    dhcptrace::trace(kFile, __LINE__, kClass, _T("ParseRawDhcpMessage"),
                     LUM_CString(_T("Entering function, nMsgLen = ")) + static_cast<unsigned long>(length));
  // Runs before the checks, so a rejected datagram leaves an empty message and a reused object
  // keeps no old options.
  clear();
  // A datagram too short for the header and the magic cookie, or with another cookie, is
  // not a DHCP message (BOOTP and stray traffic on the port are dropped here).
  if (!bytes || length < kHeaderLength + kCookieLength || std::memcmp(bytes + kHeaderLength, kCookie, 4) != 0)
    return 0;
  m_op = bytes[0];
  m_htype = bytes[1];
  m_hlen = bytes[2];
  m_hops = bytes[3];
  m_xid = readNet32(bytes + 4);
  m_secs = readNet16(bytes + 8);
  m_flags = readNet16(bytes + 10);
  std::memcpy(&m_ciaddr, bytes + 12, 4);
  std::memcpy(&m_yiaddr, bytes + 16, 4);
  std::memcpy(&m_siaddr, bytes + 20, 4);
  std::memcpy(&m_giaddr, bytes + 24, 4);
  // Only the first 6 of the field's 16 bytes are kept, which is why the next field starts at 44
  // and not at 34.
  std::memcpy(m_chaddr, bytes + 28, sizeof(m_chaddr));
  std::memcpy(m_sname, bytes + 44, sizeof(m_sname));
  std::memcpy(m_file, bytes + 108, sizeof(m_file));
  std::memcpy(m_cookie, bytes + kHeaderLength, sizeof(m_cookie));
  // A datagram of exactly 240 bytes is accepted without options; one of 243 passes 3 option bytes
  // on.
  if (length > kHeaderLength + kCookieLength)
    ParseDhcpOptions(bytes + kHeaderLength + kCookieLength, length - kHeaderLength - kCookieLength);
  dhcptrace::trace(kFile, __LINE__, kClass, _T("ParseRawDhcpMessage"), _T("Leaving function"));
  return 1;
}

void CDhcpMessage::ParseDhcpOptions(const uint8_t *options, size_t length) {
  size_t position = 0;
  int code = 0;
  // Skipping an option with an excessive length byte can carry position beyond length, so the test
  // must be less-than, not inequality.
  while (position < length && code != 255)
    code = ParseOption(options, position, length);
}

// Consumes one option, moves position past it and returns its code. The caller must ensure
// position < length, as the loop in ParseDhcpOptions does.
int CDhcpMessage::ParseOption(const uint8_t *options, size_t &position, size_t length) {
  int code = options[position++];
  // Codes 0 and 255 have no length byte, and a code in the very last byte has no room for one, so
  // nothing is stored.
  if (position >= length || code == 0 || code == 255)
    return code;
  // For the bytes 53, 1, 3 the length is 1, the data starts at index 2 and position ends at 3.
  size_t dataLength = options[position++];
  if (!isStoredCode(code)) {
    position += dataLength;
    return code;
  }
  if (position + dataLength > length) {
    // The option claims more than the datagram holds: nothing after it can be trusted.
    position = length;
    return code;
  }
  // Once the list is full, further options are still stepped over but not kept, which bounds the
  // memory one datagram can take.
  if (m_options.size() < static_cast<size_t>(kMaxOptions))
    m_options.push_back(std::make_unique<CDhcpOption>(code, options + position, static_cast<int>(dataLength)));
  position += dataLength;
  return code;
}

// Duplicates stay in the list in arrival order and the earliest wins. The pointer belongs to
// m_options and is invalid after clear or removeOptions.
const CDhcpOption *CDhcpMessage::firstOption(int code) const {
  for (const auto &option : m_options)
    if (option->getCode() == code)
      return option.get();
  return nullptr;
}

int CDhcpMessage::getMessageType() const {
  const CDhcpOption *option = firstOption(53);
  // The byte is returned as sent, so values above 8 can come back; 0 covers both a missing option
  // and one of the wrong length.
  return option && option->getLength() == 1 ? option->getData()[0] : 0;
}

LUM_CString CDhcpMessage::messageTypeName(int type) {
  static const TCHAR *const names[] = {_T("DHCP Discover"), _T("DHCP Offer"),   _T("DHCP Request"),
                                       _T("DHCP Decline"),  _T("DHCP Ack"),     _T("DHCP Nak"),
                                       _T("DHCP Release"),  _T("DHCP Inform")};
  // The table starts at type 1, so type 2 reads names[1], and the 0 from getMessageType falls
  // through to the invalid text.
  if (type >= 1 && type <= 8)
    return LUM_CString(names[type - 1]);
  return LUM_CString(_T("Invalid Dhcp Message Type"));
}

LUM_CString CDhcpMessage::getMessageTypeName() const { return messageTypeName(getMessageType()); }

// Leaves address untouched on failure, so look at the result first.
bool CDhcpMessage::getRequestedAddress(uint32_t &address) const {
  const CDhcpOption *option = firstOption(50);
  if (!option || option->getLength() != 4)
    return false;
  std::memcpy(&address, option->getData(), 4);
  return true;
}

void CDhcpMessage::setUpAsReply() {
  // This also wipes xid and the hardware address, so callers must fill those in afterwards.
  clear();
  m_op = 2;
  m_htype = 1;
  m_hlen = 6;
  std::memcpy(m_cookie, kCookie, sizeof(m_cookie));
}

void CDhcpMessage::clear() {
  m_op = m_htype = m_hlen = m_hops = 0;
  m_xid = 0;
  m_secs = m_flags = 0;
  m_ciaddr = m_yiaddr = m_siaddr = m_giaddr = 0;
  std::memset(m_chaddr, 0, sizeof(m_chaddr));
  std::memset(m_sname, 0, sizeof(m_sname));
  std::memset(m_file, 0, sizeof(m_file));
  std::memset(m_cookie, 0, sizeof(m_cookie));
  removeOptions();
}

void CDhcpMessage::removeOptions() { m_options.clear(); }

void CDhcpMessage::addOption(int code, const uint8_t *data, int length) {
  m_options.push_back(std::make_unique<CDhcpOption>(code, data, length));
}

void CDhcpMessage::addMessageType(uint8_t type) { addOption(53, &type, 1); }

void CDhcpMessage::addAddressOption(int code, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  const uint8_t data[4] = {b1, b2, b3, b4};
  addOption(code, data, 4);
}

void CDhcpMessage::addServerIdentifier(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  addAddressOption(54, b1, b2, b3, b4);
}

void CDhcpMessage::addSubnetMask(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  addAddressOption(1, b1, b2, b3, b4);
}

void CDhcpMessage::addSecondsOption(int code, uint32_t seconds) {
  // Most significant byte first: 86400 seconds becomes 0, 1, 81, 128.
  const uint8_t data[4] = {uint8_t(seconds >> 24), uint8_t(seconds >> 16), uint8_t(seconds >> 8), uint8_t(seconds)};
  addOption(code, data, 4);
}

void CDhcpMessage::addLeaseTime(uint32_t seconds) { addSecondsOption(51, seconds); }
void CDhcpMessage::addRenewalTime(uint32_t seconds) { addSecondsOption(58, seconds); }
void CDhcpMessage::addRebindingTime(uint32_t seconds) { addSecondsOption(59, seconds); }
// Belongs at the end of the list, since options go out in list order and ParseDhcpOptions stops at
// code 255.
void CDhcpMessage::addEndOption() { addOption(255, nullptr, 0); }

bool CDhcpMessage::serialize(uint8_t *buffer, size_t &capacity) const {
  // A null buffer counts as capacity 0, so the first put fails and the caller gets false with
  // capacity 0.
  Writer out(buffer, buffer ? capacity : 0);
  out.put8(m_op);
  out.put8(m_htype);
  out.put8(m_hlen);
  out.put8(m_hops);
  out.put32(m_xid);
  out.put16(m_secs);
  out.put16(m_flags);
  out.put(&m_ciaddr, 4);
  out.put(&m_yiaddr, 4);
  out.put(&m_siaddr, 4);
  out.put(&m_giaddr, 4);
  out.put(m_chaddr, sizeof(m_chaddr));
  // Ten zeros fill the hardware address field to 16 bytes, so that sname lands at offset 44, where
  // the parser reads it.
  out.zeros(16 - sizeof(m_chaddr));
  out.put(m_sname, sizeof(m_sname));
  out.put(m_file, sizeof(m_file));
  out.put(m_cookie, sizeof(m_cookie));
  for (const auto &option : m_options) {
    out.put8(static_cast<uint8_t>(option->getCode()));
    out.put8(static_cast<uint8_t>(option->getLength()));
    out.put(option->getData(), static_cast<size_t>(option->getLength()));
  }
  capacity = out.written();
  return out.fits();
}

LUM_CString CDhcpMessage::getHardwareAddressText() const {
  TCHAR text[32];
  _sntprintf(text, 32, _T("%02X:%02X:%02X:%02X:%02X:%02X"), m_chaddr[0], m_chaddr[1], m_chaddr[2], m_chaddr[3],
             m_chaddr[4], m_chaddr[5]);
  return LUM_CString(text);
}
