// Growable array of plain values (the byte body of LUM_CMessage). Storage grows in
// steps of the growth quantum and never shrinks, so pointers handed out stay valid
// until the next append.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

template <class T> class LUM_CArrayTpl {
public:
  LUM_CArrayTpl() = default;
  explicit LUM_CArrayTpl(uint32_t reserveCount) { reserve(reserveCount); }
  LUM_CArrayTpl(const LUM_CArrayTpl &other) { assign(other.m_pData, other.m_uLength); }
  LUM_CArrayTpl &operator=(const LUM_CArrayTpl &other) {
    if (this != &other)
      assign(other.m_pData, other.m_uLength);
    return *this;
  }
  virtual ~LUM_CArrayTpl() { delete[] m_pData; }

  // Forgets the elements; the storage stays for reuse.
  virtual void clear() { m_uLength = 0; }

  uint32_t getLength() const { return m_uLength; }
  uint32_t getCapacity() const { return m_uCapacity; }
  T *getData() { return m_pData; }
  const T *getData() const { return m_pData; }

  // Makes room for count elements: when count exceeds the capacity, the capacity becomes
  // the next multiple of the quantum strictly above count.
  void reserve(uint32_t count) {
    if (count <= m_uCapacity)
      return;
    if (count >= UINT32_MAX - m_ucGrowthQuantum)
      throw std::bad_alloc();
    uint32_t capacity = (count / m_ucGrowthQuantum + 1) * m_ucGrowthQuantum;
    T *grown = new T[capacity];
    if (m_uLength)
      std::memcpy(grown, m_pData, m_uLength * sizeof(T));
    delete[] m_pData;
    m_pData = grown;
    m_uCapacity = capacity;
  }

  // Appends count elements; returns the place where they start.
  T *append(const T *values, uint32_t count) {
    T *place = appendRoom(count);
    if (count && values)
      std::memcpy(place, values, count * sizeof(T));
    return place;
  }

  // Appends count uninitialised elements for the caller to fill.
  T *appendRoom(uint32_t count) {
    if (count > UINT32_MAX - m_uLength)
      throw std::bad_alloc();
    reserve(m_uLength + count);
    T *place = m_pData + m_uLength;
    m_uLength += count;
    return place;
  }

  // Exchanges the elements (and their storage) of the two arrays without copying them.
  void swapStorage(LUM_CArrayTpl &other) {
    T *data = m_pData;
    uint32_t capacity = m_uCapacity, length = m_uLength;
    uint8_t quantum = m_ucGrowthQuantum;
    m_pData = other.m_pData;
    m_uCapacity = other.m_uCapacity;
    m_uLength = other.m_uLength;
    m_ucGrowthQuantum = other.m_ucGrowthQuantum;
    other.m_pData = data;
    other.m_uCapacity = capacity;
    other.m_uLength = length;
    other.m_ucGrowthQuantum = quantum;
  }

  // Cuts the array to count elements when it holds more.
  void setLength(uint32_t count) {
    if (count < m_uLength)
      m_uLength = count;
  }

private:
  void assign(const T *values, uint32_t count) {
    m_uLength = 0;
    append(values, count);
  }

  uint8_t m_ucGrowthQuantum = 128;
  T *m_pData = nullptr;
  uint32_t m_uCapacity = 0;
  uint32_t m_uLength = 0;
};
