// Dynamic array of owned element copies. Each element is a separate heap copy, so a
// reference to an element stays valid while other elements are inserted or removed.
// Index errors are consistency failures of the caller: they are fatal assertions.
#pragma once

#include <cstring>
#include <new>

#include "LUM_CError.h"

// Keeps an ordered sequence as a table of pointers, so inserting or removing shifts pointers and
// never copies or moves the other elements. Every change goes through insertElementAt or
// removeElementAt; add, removeAll and the copy operations are loops or calls on top of them. The
// table starts with 8 slots, doubles when full and does not shrink. There is no locking here, so
// threads sharing an array must serialise their access.
template <class T> class LUM_CArray {
public:
  LUM_CArray() : m_ppElements(new T *[kInitialCapacity]), m_numberOfElements(0), m_capacity(kInitialCapacity) {}
  // Delegating first makes the object complete, so if copying an element throws, the destructor
  // still frees the copies made so far.
  LUM_CArray(const LUM_CArray &other) : LUM_CArray() { appendAll(other); }
  LUM_CArray &operator=(const LUM_CArray &other) {
    // Without this test, self-assignment would delete the elements before copying them.
    if (this != &other) {
      removeAll();
      appendAll(other);
    }
    return *this;
  }
  virtual ~LUM_CArray() {
    removeAll();
    delete[] m_ppElements;
  }

  T &operator[](int index) {
    LUM_ASSERT_AT(index >= 0 && index < m_numberOfElements, _T("LUM/include/LUM_CArray"), 84, _T("LUM_CArray"),
                  _T("operator []"));
    return *m_ppElements[index];
  }
  const T &operator[](int index) const { return const_cast<LUM_CArray &>(*this)[index]; }

  T &getFirstElement() {
    LUM_ASSERT_AT(m_numberOfElements > 0, _T("LUM/include/LUM_CArray"), 92, _T("LUM_CArray"),
                  _T("getFirstElement"));
    return *m_ppElements[0];
  }
  const T &getFirstElement() const { return const_cast<LUM_CArray &>(*this).getFirstElement(); }

  T &getLastElement() {
    LUM_ASSERT_AT(m_numberOfElements > 0, _T("LUM/include/LUM_CArray"), 100, _T("LUM_CArray"),
                  _T("getLastElement"));
    return *m_ppElements[m_numberOfElements - 1];
  }
  const T &getLastElement() const { return const_cast<LUM_CArray &>(*this).getLastElement(); }

  void insertElementAt(int index, const T &value) {
    LUM_ASSERT_AT(index >= 0 && index <= m_numberOfElements, _T("LUM/include/LUM_CArray"), 134,
                  _T("LUM_CArray"), _T("insertElementAt"));
    // Copy first: value may be an element of this array.
    T *copy = new T(value);
    // Must precede the shift, which writes one slot past the current last pointer.
    if (m_numberOfElements == m_capacity)
      grow();
    // With 3 elements and index 1, the pointers in slots 1 and 2 move to 2 and 3; index 3 moves
    // nothing and appends.
    std::memmove(m_ppElements + index + 1, m_ppElements + index,
                 sizeof(T *) * static_cast<size_t>(m_numberOfElements - index));
    m_ppElements[index] = copy;
    ++m_numberOfElements;
  }

  void removeElementAt(int index) {
    LUM_ASSERT_AT(index >= 0 && index < m_numberOfElements, _T("LUM/include/LUM_CArray"), 159,
                  _T("LUM_CArray"), _T("removeElementAt"));
    T *element = m_ppElements[index];
    std::memmove(m_ppElements + index, m_ppElements + index + 1,
                 sizeof(T *) * static_cast<size_t>(m_numberOfElements - index - 1));
    --m_numberOfElements;
    // Deleted last, so the element's destructor runs when the array no longer lists it.
    delete element;
  }

  int add(const T &value) {
    insertElementAt(m_numberOfElements, value);
    return m_numberOfElements - 1;
  }

  void removeAll() {
    // Going backwards, each removal has no pointers to shift.
    for (int i = m_numberOfElements - 1; i >= 0; --i)
      removeElementAt(i);
  }

  int getNumberOfElements() const { return m_numberOfElements; }

protected:
  static constexpr int kInitialCapacity = 8;

  // Slots below m_numberOfElements own their elements; the rest are uninitialised.
  T **m_ppElements;
  int m_numberOfElements;
  int m_capacity;

private:
  void grow() {
    int capacity = m_capacity * 2;
    T **table = new T *[capacity];
    std::memcpy(table, m_ppElements, sizeof(T *) * static_cast<size_t>(m_numberOfElements));
    delete[] m_ppElements;
    m_ppElements = table;
    m_capacity = capacity;
  }
  void appendAll(const LUM_CArray &other) {
    for (int i = 0; i < other.m_numberOfElements; ++i)
      add(*other.m_ppElements[i]);
  }
};
