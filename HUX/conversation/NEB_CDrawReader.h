// Reads little-endian fields from a byte block that came from outside, never past its given
// length: every read says whether the field was there.
#pragma once

#include <cstddef>
#include <cstdint>

class NEB_CDrawReader {
public:
  NEB_CDrawReader(const void *data, size_t length) : m_data(static_cast<const uint8_t *>(data)), m_length(data ? length : 0) {}
  size_t remaining() const { return m_length - m_position; }
  bool readByte(uint8_t *value) {
    if (remaining() < 1) return false;
    *value = m_data[m_position++];
    return true;
  }
  bool readUInt16(uint16_t *value) {
    if (remaining() < 2) return false;
    *value = uint16_t(m_data[m_position] | m_data[m_position + 1] << 8);
    m_position += 2;
    return true;
  }
  bool readUInt32(uint32_t *value) {
    if (remaining() < 4) return false;
    const uint8_t *p = m_data + m_position;
    *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    m_position += 4;
    return true;
  }
  bool readInt32(int32_t *value) {
    uint32_t raw = 0;
    if (!readUInt32(&raw)) return false;
    *value = int32_t(raw);
    return true;
  }
  // The next `count` bytes, consumed; null when fewer remain.
  const uint8_t *take(size_t count) {
    if (remaining() < count) return nullptr;
    const uint8_t *at = m_data + m_position;
    m_position += count;
    return at;
  }

private:
  const uint8_t *m_data;
  size_t m_length;
  size_t m_position = 0;
};
