// Generic netlink requests to the kernel's wireless configuration interface (nl80211) of the
// calling thread's network namespace: requests built attribute by attribute, answers parsed
// with every length checked, one request at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace win32::nl80211 {

// One request: the netlink and generic netlink headers, then attributes. WEP keys pass
// through these bytes, so they are wiped when the message goes.
class Message {
public:
  Message(uint16_t family, uint8_t command, uint16_t flags);
  ~Message();
  Message(const Message &) = delete;
  Message &operator=(const Message &) = delete;

  void put(uint16_t type, const void *data, size_t size);
  void putU8(uint16_t type, uint8_t value) { put(type, &value, sizeof value); }
  void putU16(uint16_t type, uint16_t value) { put(type, &value, sizeof value); }
  void putU32(uint16_t type, uint32_t value) { put(type, &value, sizeof value); }
  void putFlag(uint16_t type) { put(type, nullptr, 0); }
  void putText(uint16_t type, const std::string &text) { put(type, text.c_str(), text.size() + 1); }
  // A nested attribute: the attributes put between begin and end are its payload.
  size_t beginNested(uint16_t type);
  void endNested(size_t start);

  std::vector<uint8_t> &bytes() { return m_bytes; }

private:
  void setLength();
  std::vector<uint8_t> m_bytes;
};

// The attributes of one level of an answer; of a repeated type the last counts. A stream
// whose lengths do not fit is refused whole.
class Attributes {
public:
  bool parse(const uint8_t *data, size_t size);
  bool has(uint16_t type) const { return m_found.count(type) != 0; }
  bool u16(uint16_t type, uint16_t &value) const;
  bool u32(uint16_t type, uint32_t &value) const;
  bool u64(uint16_t type, uint64_t &value) const;
  // The payload as bytes; a text without its terminating zero.
  std::string bytes(uint16_t type) const;
  std::string text(uint16_t type) const;
  bool nested(uint16_t type, Attributes &inner) const;

private:
  struct Span {
    const uint8_t *data;
    size_t size;
  };
  std::map<uint16_t, Span> m_found;
};

// A generic netlink socket with one family resolved (nl80211 unless named).
class Socket {
public:
  explicit Socket(const char *familyName = "nl80211");
  ~Socket();
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

  // False where the kernel has no such family (no wireless configuration interface).
  bool ready() const { return m_fd >= 0 && m_family != 0; }
  uint16_t family() const { return m_family; }
  // Sends the message and reads its answers, handing each reply's attributes to `each`.
  // Answers 0 or the kernel's error number (an acknowledgement's positive value, an id some
  // families return, is success).
  int request(Message &message, const std::function<void(const Attributes &)> &each = nullptr);

private:
  int exchange(Message &message, const std::function<void(const Attributes &)> &each);
  int m_fd = -1;
  uint16_t m_family = 0;
  uint32_t m_sequence = 0;
};

} // namespace win32::nl80211
