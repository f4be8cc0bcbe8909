// An owning, zero-terminated character buffer. LUM_CString hands out converted copies of
// its text in one (mb_str, wc_str); the buffer keeps the characters alive until it dies.
#pragma once

#include <new>

template <class T> class LUM_CCharBuffer {
public:
  // copy true: the buffer makes its own copy of source. copy false: the buffer adopts
  // source, which must come from new T[] (the library's allocator), and frees it later.
  explicit LUM_CCharBuffer(const T *source = nullptr, bool copy = true) : m_pChars(&m_fallback) {
    set(source, copy);
  }
  LUM_CCharBuffer(const LUM_CCharBuffer &other) : m_pChars(&m_fallback) { set(other.m_pChars, true); }
  LUM_CCharBuffer(LUM_CCharBuffer &&other) noexcept : m_pChars(&m_fallback) { take(other); }
  LUM_CCharBuffer &operator=(const LUM_CCharBuffer &other) {
    if (this != &other)
      set(other.m_pChars, true);
    return *this;
  }
  LUM_CCharBuffer &operator=(LUM_CCharBuffer &&other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  virtual ~LUM_CCharBuffer() { release(); }

  // Re-points the buffer; characters it owned so far are freed first.
  void set(const T *source, bool copy) {
    if (source == m_pChars && source != &m_fallback)
      return;
    release();
    if (source == nullptr)
      return;
    if (!copy) {
      m_pChars = const_cast<T *>(source);
      m_bOwns = true;
      return;
    }
    int length = 0;
    while (source[length] != 0)
      ++length;
    T *chars = new (std::nothrow) T[length + 1];
    if (chars == nullptr)
      return; // out of memory: the empty fallback stands in
    for (int i = 0; i <= length; ++i)
      chars[i] = source[i];
    m_pChars = chars;
    m_bOwns = true;
  }

  operator const T *() const { return m_pChars; }

private:
  void release() {
    if (m_bOwns)
      delete[] m_pChars;
    m_pChars = &m_fallback;
    m_bOwns = false;
  }
  void take(LUM_CCharBuffer &other) {
    if (other.m_bOwns) {
      m_pChars = other.m_pChars;
      m_bOwns = true;
    }
    other.m_pChars = &other.m_fallback;
    other.m_bOwns = false;
  }

  T *m_pChars;
  T m_fallback = 0;
  bool m_bOwns = false;
};
