#include "NEB_CBuffer.h"

#include <cstdlib>
#include <cstring>

NEB_CBuffer::NEB_CBuffer() = default;

NEB_CBuffer::NEB_CBuffer(unsigned char *data, unsigned int length, bool copy) { setData(data, length, copy); }

NEB_CBuffer::NEB_CBuffer(const NEB_CBuffer &other) { setData(other.m_pucData, other.m_uLength, true); }

NEB_CBuffer &NEB_CBuffer::operator=(const NEB_CBuffer &other) {
  setData(other.m_pucData, other.m_uLength, true);
  return *this;
}

NEB_CBuffer::~NEB_CBuffer() { std::free(m_pucData); }

bool NEB_CBuffer::operator==(const NEB_CBuffer &other) const {
  if (m_uLength != other.m_uLength)
    return false;
  return m_uLength == 0 || std::memcmp(m_pucData, other.m_pucData, m_uLength) == 0;
}

// The new bytes are taken before the old block is freed, so a buffer may be set from
// its own data (self-assignment, or adopting the block it already holds).
void NEB_CBuffer::setData(unsigned char *data, unsigned int length, bool copy) {
  unsigned char *taken = nullptr;
  unsigned int takenLength = 0;
  if (!copy) {
    taken = data;
    takenLength = data ? length : 0;
  } else if (data && length) {
    taken = (unsigned char *)std::malloc(length);
    if (taken) {
      std::memcpy(taken, data, length);
      takenLength = length;
    }
  }
  if (taken != m_pucData)
    std::free(m_pucData);
  m_pucData = taken;
  m_uLength = takenLength;
}
