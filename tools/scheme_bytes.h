// Little-endian fields of the picture files marvane-scheme writes, and writing a file whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace scheme {

inline void put16(std::string &s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

inline void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline bool write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::cerr << "marvane-scheme: cannot write " << path << "\n";
  return bool(out);
}

} // namespace scheme
