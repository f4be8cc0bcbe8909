// Golden bytes of service messages, built by hand field by field in the order they are pushed:
// each typed field is its value (little-endian) then its tag; strings are their characters in
// the writer's width, the count, the width and 's'.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "windows.h"

namespace testsupport {

struct Wire {
#ifdef UNICODE
  static const unsigned char OWN = 2;
#else
  static const unsigned char OWN = 1;
#endif
  explicit Wire(unsigned char characterWidth = OWN) : width(characterWidth) {}
  unsigned char width;
  std::vector<unsigned char> b;
  Wire &le(unsigned int v, unsigned char tag) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    b.push_back(tag);
    return *this;
  }
  Wire &i32(int v) { return le(static_cast<unsigned int>(v), 'i'); }
  Wire &u32(unsigned int v) { return le(v, 'u'); }
  Wire &ulong(unsigned int v) { return le(v, 'v'); }
  Wire &lng(int v) { return le(static_cast<unsigned int>(v), 'l'); }
  Wire &byte(unsigned char v) {
    b.push_back(v);
    return *this;
  }
  // ASCII text as either width writes it; the count field says `count` characters (its real
  // length unless given).
  Wire &str(const std::string &s, long long count = -1) {
    for (char c : s) {
      b.push_back(static_cast<unsigned char>(c));
      if (width == 2)
        b.push_back(0);
    }
    u32(count < 0 ? unsigned(s.size()) : unsigned(count));
    b.push_back(width);
    b.push_back('s');
    return *this;
  }
  // A raw block whose count field says `length` bytes.
  Wire &raw(const std::vector<unsigned char> &block, unsigned int length) {
    b.insert(b.end(), block.begin(), block.end());
    u32(length);
    b.push_back('d');
    return *this;
  }
  Wire &block(const std::vector<unsigned char> &data) { return raw(data, unsigned(data.size())); }
  // Pushed second, minute, hour, day, month, year.
  Wire &time(const SYSTEMTIME &t) {
    return u32(t.wSecond).u32(t.wMinute).u32(t.wHour).u32(t.wDay).u32(t.wMonth).u32(t.wYear);
  }
  // A 64-bit value as two unsigned longs, the high half first.
  Wire &bound(unsigned long long v) { return ulong(unsigned(v >> 32)).ulong(unsigned(v & 0xFFFFFFFFu)); }
};

// The same items one value at a time, for golden bytes written as a list of parts.
namespace wireitems {

using Bytes = std::vector<unsigned char>;

inline Bytes tagged(unsigned int value, unsigned char tag) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24), tag};
}
inline Bytes I(int value) { return tagged(static_cast<unsigned int>(value), 'i'); }
inline Bytes U(unsigned int value) { return tagged(value, 'u'); }
inline Bytes V(unsigned int value) { return tagged(value, 'v'); }
inline Bytes B(unsigned char value) { return {value}; }
// ASCII text in this build's width.
inline Bytes S(const std::string &ascii) { return Wire().str(ascii).b; }
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

} // namespace wireitems

} // namespace testsupport
