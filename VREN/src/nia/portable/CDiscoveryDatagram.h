// The two discovery datagrams as text: building them and taking them apart. Datagrams come
// from anyone on the network, so parsing never trusts a field: a datagram that does not
// have the fields it needs, or whose UID, port or addresses are not what they claim, is
// refused as a whole (or, for a single bad address, that address is left out).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LUM_CUid.h"

class CDiscoveryDatagram {
public:
  static const char IAMHERE_KIND[];
  static const char DUPLUID_KIND[];
  // A presence text never needs more; a longer datagram is refused.
  static const int RECEIVE_BUFFER_SIZE = 200;
  static const int MAX_ADDRESSES = 4;
  // A connect address holds at most this many characters of address text.
  static const int MAX_ADDRESS_TEXT = 19;

  struct TPresence {
    bool m_bSecure = false;
    LUM_CUid m_cUid;
    std::string m_cUidText;
    LUM_CUid m_cInstance;
    std::string m_cInstanceText;
    unsigned short m_usPort = 0;
    // Announced addresses in their order, as network-order IPv4 values.
    std::vector<uint32_t> m_cAddresses;
  };

  struct TDuplicateUid {
    LUM_CUid m_cUid;
    LUM_CUid m_cInstance;
  };

  enum EKind { EKind_OTHER, EKind_IAMHERE, EKind_DUPLUID };

  // The kind from the datagram's first field.
  static EKind kindOf(const char *text, int length);
  // Runs of spaces count as one separator.
  static std::vector<std::string> splitFields(const char *text, int length);
  // False for a datagram that cannot be used. Address fields that are not dotted IPv4
  // addresses of at most 19 characters are left out.
  static bool parsePresence(const char *text, int length, TPresence &presence);
  // The UID field of a presence datagram as it stands, nothing checked and nothing else read;
  // empty when there is none. A quick look before parsePresence, never a replacement for it.
  static std::string_view presenceUidField(const char *text, int length);
  static bool parseDuplicateUid(const char *text, int length, TDuplicateUid &notice);
  // Empty text when there is no address to announce.
  static std::string buildPresence(bool secure, const LUM_CUid &uid, const LUM_CUid &instance, int port,
                                   const std::vector<uint32_t> &addresses);
  static std::string buildDuplicateUid(const LUM_CUid &uid, const std::string &instanceText);

  // A dotted-decimal IPv4 address; false for anything else.
  static bool parseAddress(const std::string &text, uint32_t &networkOrder);
  static std::string addressText(uint32_t networkOrder);
  // An address counts unless it is 0.0.0.0 or 127.0.0.1 (or, on the handheld, its cradle link).
  static bool isUsableAddress(uint32_t networkOrder);
};
