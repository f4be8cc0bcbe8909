/*
 * Carries one registry value of a changing kind between callers and the key code. Each kind has
 * its own heap slot, owned by the object and created by the first set; m_type names the kind set
 * last. Setting another kind leaves the older slots filled.
 */
#include "NEB_CRegistryData.h"

#include <new>

NEB_CRegistryData::NEB_CRegistryData()
    : m_type(NEB_DataType_NONE), m_pString(nullptr), m_pMultiString(nullptr), m_pBinary(nullptr), m_pInt(nullptr) {}

NEB_CRegistryData::~NEB_CRegistryData() {
  delete m_pString;
  delete m_pMultiString;
  delete m_pBinary;
  delete m_pInt;
}

int NEB_CRegistryData::getBinary(NEB_CBuffer &value) const {
  // The getters test their own slot, not m_type: after setInt and then setString, getInt still
  // answers the old number. On failure the caller's variable is left alone.
  if (!m_pBinary)
    return NEB_CRegistryData_NOT_SET;
  value = *m_pBinary;
  return 0;
}

int NEB_CRegistryData::getInt(int &value) const {
  if (!m_pInt)
    return NEB_CRegistryData_NOT_SET;
  value = *m_pInt;
  return 0;
}

int NEB_CRegistryData::getMultiString(LUM_CArray<LUM_CString> &value) const {
  if (!m_pMultiString)
    return NEB_CRegistryData_NOT_SET;
  value = *m_pMultiString;
  return 0;
}

int NEB_CRegistryData::getString(LUM_CString &value) const {
  if (!m_pString)
    return NEB_CRegistryData_NOT_SET;
  value = *m_pString;
  return 0;
}

// Creates the slot on first use, else assigns to it; then records the kind.
template <class T> static int store(T *&slot, const T &value, NEB_DataType kind, NEB_DataType &type) {
  if (slot) {
    *slot = value;
  } else {
    // Failing to get the slot's memory becomes an error code, and the recorded kind stays as it
    // was.
    slot = new (std::nothrow) T(value);
    if (!slot)
      return NEB_CRegistryData_OUT_OF_MEMORY;
  }
  type = kind;
  return 0;
}

int NEB_CRegistryData::setBinary(const NEB_CBuffer &value) {
  return store(m_pBinary, value, NEB_DataType_BINARY, m_type);
}

int NEB_CRegistryData::setInt(int value) { return store(m_pInt, value, NEB_DataType_INTEGER, m_type); }

int NEB_CRegistryData::setMultiString(const LUM_CArray<LUM_CString> &value) {
  return store(m_pMultiString, value, NEB_DataType_MULTISTRING, m_type);
}

int NEB_CRegistryData::setString(const LUM_CString &value) {
  return store(m_pString, value, NEB_DataType_STRING, m_type);
}
