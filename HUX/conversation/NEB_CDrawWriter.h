// Appends little-endian fields to a byte block: the whiteboard action record and the saved
// page's headers are written field by field, never as copies of in-memory structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NEB_CDrawWriter {
public:
  explicit NEB_CDrawWriter(std::vector<uint8_t> &out) : m_out(out) {}
  void writeByte(uint8_t value) { m_out.push_back(value); }
  void writeUInt16(uint16_t value) {
    writeByte(uint8_t(value));
    writeByte(uint8_t(value >> 8));
  }
  void writeUInt32(uint32_t value) {
    writeUInt16(uint16_t(value));
    writeUInt16(uint16_t(value >> 16));
  }
  void writeInt32(int32_t value) { writeUInt32(uint32_t(value)); }
  void writeBytes(const void *data, size_t count) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    m_out.insert(m_out.end(), bytes, bytes + count);
  }

private:
  std::vector<uint8_t> &m_out;
};
