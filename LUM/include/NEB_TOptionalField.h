// A value that is absent until it is set. The network records hold every field this way,
// so that a value the platform did not report is told apart from an empty one.
#pragma once

#include <memory>
#include <new>

template <class T> class NEB_TOptionalField {
public:
  NEB_TOptionalField() = default;
  NEB_TOptionalField(const NEB_TOptionalField &other) {
    if (other.m_pValue)
      set(*other.m_pValue);
  }
  // A full copy: a field absent in other becomes absent here.
  NEB_TOptionalField &operator=(const NEB_TOptionalField &other) {
    if (this == &other)
      return *this;
    if (other.m_pValue)
      set(*other.m_pValue);
    else
      reset();
    return *this;
  }

  bool isPresent() const { return m_pValue != nullptr; }
  // Copies the value into out (an array is emptied and refilled); false when absent.
  bool get(T &out) const {
    if (!m_pValue)
      return false;
    out = *m_pValue;
    return true;
  }
  // False only when a new value cannot be allocated.
  bool set(const T &value) {
    if (m_pValue) {
      *m_pValue = value;
      return true;
    }
    m_pValue.reset(new (std::nothrow) T(value));
    return m_pValue != nullptr;
  }
  void reset() { m_pValue.reset(); }

private:
  std::unique_ptr<T> m_pValue;
};
