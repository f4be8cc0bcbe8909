// Small .bmp and .ico files built in memory, and ways to break them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gdifiles {

inline void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
inline void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// A packed DIB: 40-byte header, colour table, bits. 2 x 2, 24 bits: red, green / blue, white
// (bottom-up: the first row stored is the bottom one).
inline std::vector<uint8_t> dib24(bool iconHeight = false) {
  std::vector<uint8_t> v(40 + 2 * 8, 0);
  put32(v, 0, 40);
  put32(v, 4, 2);
  put32(v, 8, iconHeight ? 4 : 2);
  put16(v, 12, 1);
  put16(v, 14, 24);
  // bottom row: blue, white
  uint8_t bottom[8] = {255, 0, 0, 255, 255, 255, 0, 0};
  uint8_t top[8] = {0, 0, 255, 0, 255, 0, 0, 0};
  memcpy(&v[40], bottom, 8);
  memcpy(&v[48], top, 8);
  if (iconHeight) v.insert(v.end(), 8, 0); // AND mask: two rows of 4 bytes, all opaque
  return v;
}

inline std::vector<uint8_t> bmpFile() {
  std::vector<uint8_t> dib = dib24();
  std::vector<uint8_t> v(14, 0);
  v[0] = 'B';
  v[1] = 'M';
  put32(v, 2, uint32_t(14 + dib.size()));
  put32(v, 10, 14 + 40);
  v.insert(v.end(), dib.begin(), dib.end());
  return v;
}

inline std::vector<uint8_t> icoFile() {
  std::vector<uint8_t> img = dib24(true);
  std::vector<uint8_t> v(6 + 16, 0);
  put16(v, 2, 1);
  put16(v, 4, 1);
  v[6] = 2;
  v[7] = 2;
  put16(v, 6 + 4, 1);
  put16(v, 6 + 6, 24);
  put32(v, 6 + 8, uint32_t(img.size()));
  put32(v, 6 + 12, 22);
  v.insert(v.end(), img.begin(), img.end());
  return v;
}

} // namespace gdifiles
