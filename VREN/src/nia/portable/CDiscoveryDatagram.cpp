/*
 * Writes presence announcements and duplicate-UID notices as text fields separated by spaces, and
 * reads them back. Both parsers check the kind with kindOf and then the length limit before they
 * cut the text with splitFields and convert single fields. The builders write the fields in the
 * order in which the parsers index them, so a change on one side has to be made on the other.
 * Nothing is kept between calls.
 */
#include "CDiscoveryDatagram.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

const char CDiscoveryDatagram::IAMHERE_KIND[] = "NEB_IAMHERE_001";
const char CDiscoveryDatagram::DUPLUID_KIND[] = "NEB_DUPLUID_001";

namespace {
// Fields 1 to 3 of both datagrams: the kind and two format fields whose values are not read.
const size_t kHeaderFields = 3;
// Indexes 0 to 2 are the header, 3 the secure flag, 4 the UID, 5 the instance and 6 the port; from
// index 7 on, fields are read as addresses.
const size_t kPresenceFields = 7;
const size_t kDuplicateFields = 5;

bool startsWithField(const char *text, int length, const char *kind) {
  size_t kindLength = std::strlen(kind);
  // The length is compared first, so memcmp stays inside a text that has no terminating zero.
  if (length < static_cast<int>(kindLength) || std::memcmp(text, kind, kindLength) != 0)
    return false;
  // The kind must end at a space or at the end of the text: "NEB_IAMHERE_0012" begins with the
  // right characters but is no match.
  return length == static_cast<int>(kindLength) || text[kindLength] == ' ';
}

// Decimal digits only, no sign; false when the value does not fit max.
bool parseUnsigned(const std::string &text, unsigned long max, unsigned long &value) {
  // Leading zeros count towards the ten characters, so "00000007550" is refused although its value
  // is small.
  if (text.empty() || text.size() > 10)
    return false;
  value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9')
      return false;
    value = value * 10 + static_cast<unsigned long>(digit - '0');
  }
  return value <= max;
}

// assignFrom checks the text itself.
bool parseUid(const std::string &text, LUM_CUid &uid) { return uid.assignFrom(LUM_CString(text.c_str())) == 0; }
} // namespace

CDiscoveryDatagram::EKind CDiscoveryDatagram::kindOf(const char *text, int length) {
  if (text == nullptr || length <= 0)
    return EKind_OTHER;
  // A datagram begins with its kind; a leading separator would make field 1 something else.
  if (startsWithField(text, length, IAMHERE_KIND))
    return EKind_IAMHERE;
  if (startsWithField(text, length, DUPLUID_KIND))
    return EKind_DUPLUID;
  return EKind_OTHER;
}

std::vector<std::string> CDiscoveryDatagram::splitFields(const char *text, int length) {
  std::vector<std::string> fields;
  // Every connected peer's announcement is split each second: the list grows once.
  fields.reserve(static_cast<size_t>(std::count(text, text + length, ' ')) + 1);
  // start is -1 between fields. The loop runs one step past the last character so that the end
  // closes an open field, and i == length is tested first so that text[length] is not read. "A  B"
  // gives "A" at i = 1, nothing at i = 2 and "B" at i = 4.
  int start = -1;
  for (int i = 0; i <= length; ++i) {
    bool separator = i == length || text[i] == ' ';
    if (separator && start >= 0) {
      fields.emplace_back(text + start, static_cast<size_t>(i - start));
      start = -1;
    } else if (!separator && start < 0) {
      start = i;
    }
  }
  return fields;
}

// presence is filled while the fields are being checked, so after false it may hold part of a
// refused datagram; use it only after true.
bool CDiscoveryDatagram::parsePresence(const char *text, int length, TPresence &presence) {
  if (kindOf(text, length) != EKind_IAMHERE || length > RECEIVE_BUFFER_SIZE)
    return false;
  std::vector<std::string> fields = splitFields(text, length);
  if (fields.size() < kPresenceFields)
    return false;
  unsigned long secure = 0;
  // Any nonzero number means secure; a flag that is no number is no datagram of ours.
  if (!parseUnsigned(fields[3], 0xFFFFFFFFUL, secure))
    return false;
  presence.m_bSecure = secure != 0;
  if (!parseUid(fields[4], presence.m_cUid) || !parseUid(fields[5], presence.m_cInstance))
    return false;
  presence.m_cUidText = fields[4];
  presence.m_cInstanceText = fields[5];
  unsigned long port = 0;
  // The limit of 65535 makes the cast below lossless; 0 is within the limit and needs its own
  // test.
  if (!parseUnsigned(fields[6], 65535, port) || port == 0)
    return false;
  presence.m_usPort = static_cast<unsigned short>(port);
  // A reused presence must not keep earlier addresses. The list may stay empty and the result is
  // still true.
  presence.m_cAddresses.clear();
  for (size_t i = kPresenceFields; i < fields.size(); ++i) {
    uint32_t address = 0;
    if (fields[i].size() <= static_cast<size_t>(MAX_ADDRESS_TEXT) && parseAddress(fields[i], address))
      presence.m_cAddresses.push_back(address);
  }
  return true;
}

// The view points into the caller's text and is valid only as long as that buffer is unchanged.
std::string_view CDiscoveryDatagram::presenceUidField(const char *text, int length) {
  if (kindOf(text, length) != EKind_IAMHERE || length > RECEIVE_BUFFER_SIZE)
    return std::string_view();
  // The fifth field, with the same separators as splitFields.
  const size_t uidField = 4;
  size_t field = 0;
  int i = 0;
  while (i < length) {
    while (i < length && text[i] == ' ')
      ++i;
    int start = i;
    while (i < length && text[i] != ' ')
      ++i;
    // i equals start only when trailing spaces end the text, and that is not counted as a field.
    // The post-increment compares the index before counting, so the view is returned when four
    // fields have gone before.
    if (i > start && field++ == uidField)
      return std::string_view(text + start, static_cast<size_t>(i - start));
  }
  return std::string_view();
}

bool CDiscoveryDatagram::parseDuplicateUid(const char *text, int length, TDuplicateUid &notice) {
  if (kindOf(text, length) != EKind_DUPLUID || length > RECEIVE_BUFFER_SIZE)
    return false;
  std::vector<std::string> fields = splitFields(text, length);
  if (fields.size() < kDuplicateFields)
    return false;
  // Fields after the fifth are ignored. When the second UID is bad, the first has already been
  // stored in notice.
  return parseUid(fields[3], notice.m_cUid) && parseUid(fields[4], notice.m_cInstance);
}

std::string CDiscoveryDatagram::buildPresence(bool secure, const LUM_CUid &uid, const LUM_CUid &instance, int port,
                                              const std::vector<uint32_t> &addresses) {
  if (addresses.empty())
    return std::string();
  std::string text = std::string(IAMHERE_KIND) + " 1 2 " + (secure ? "1" : "0");
  text += " " + std::string(static_cast<const char *>(static_cast<const LUM_CString &>(uid).mb_str()));
  text += " " + std::string(static_cast<const char *>(static_cast<const LUM_CString &>(instance).mb_str()));
  text += " " + std::to_string(port);
  size_t count = 0;
  for (uint32_t address : addresses) {
    // Addresses beyond the first four are dropped, so the caller's order decides which are
    // announced.
    if (count++ == static_cast<size_t>(MAX_ADDRESSES))
      break;
    text += " " + addressText(address);
  }
  return text;
}

std::string CDiscoveryDatagram::buildDuplicateUid(const LUM_CUid &uid, const std::string &instanceText) {
  // instanceText is written as it stands; a space in it would shift the fields for the receiver.
  return std::string(DUPLUID_KIND) + " 1 2 " +
         std::string(static_cast<const char *>(static_cast<const LUM_CString &>(uid).mb_str())) + " " + instanceText;
}

bool CDiscoveryDatagram::parseAddress(const std::string &text, uint32_t &networkOrder) {
  struct in_addr address = {};
  // inet_pton returns 1 only for a valid address; otherwise networkOrder keeps its old value.
  if (text.empty() || inet_pton(AF_INET, text.c_str(), &address) != 1)
    return false;
  networkOrder = address.s_addr;
  return true;
}

std::string CDiscoveryDatagram::addressText(uint32_t networkOrder) {
  // In network order the first octet has the lowest memory address, so reading byte by byte gives
  // the right text on hosts of either byte order.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&networkOrder);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

bool CDiscoveryDatagram::isUsableAddress(uint32_t networkOrder) {
#ifdef MARVANE_HANDHELD
  // The cradle's link to the desktop is no network of peers.
  if (networkOrder == htonl(0xC0A83765)) // 192.168.55.101
    return false;
#endif
  return networkOrder != htonl(INADDR_ANY) && networkOrder != htonl(INADDR_LOOPBACK);
}
