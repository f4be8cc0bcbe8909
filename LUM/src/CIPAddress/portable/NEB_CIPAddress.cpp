/*
 * Keeps an IP address and a subnet mask as two optional strings, where a null pointer means the
 * field was never set. The accessors share two small helpers that turn an absent field or a failed
 * allocation into a result code.
 */
#include "NEB_CIPAddress.h"

#include <new>

namespace {

int getField(const std::unique_ptr<LUM_CString> &field, LUM_CString &out) {
  if (!field)
    return NEB_CIPAddress_FIELD_ABSENT;
  out = *field;
  return 0;
}

// Only the first set of a field allocates; later ones overwrite the string in place. When
// allocation fails the field stays absent.
int setField(std::unique_ptr<LUM_CString> &field, const LUM_CString &value) {
  if (field) {
    *field = value;
    return 0;
  }
  field.reset(new (std::nothrow) LUM_CString(value));
  return field ? 0 : NEB_CIPAddress_NO_MEMORY;
}

} // namespace

NEB_CIPAddress::NEB_CIPAddress() = default;

// A unique_ptr cannot be copied, so both fields start absent and the assignment clones those the
// source has.
NEB_CIPAddress::NEB_CIPAddress(const NEB_CIPAddress &other) { *this = other; }

NEB_CIPAddress::~NEB_CIPAddress() = default;

NEB_CIPAddress &NEB_CIPAddress::operator=(const NEB_CIPAddress &other) {
  if (this == &other)
    return *this;
  if (other.m_pIpAddress)
    setField(m_pIpAddress, *other.m_pIpAddress);
  if (other.m_pSubNetMask)
    setField(m_pSubNetMask, *other.m_pSubNetMask);
  return *this;
}

int NEB_CIPAddress::getIpAddress(LUM_CString &out) const { return getField(m_pIpAddress, out); }

int NEB_CIPAddress::getSubNetMask(LUM_CString &out) const { return getField(m_pSubNetMask, out); }

int NEB_CIPAddress::setIpAddress(const LUM_CString &value) { return setField(m_pIpAddress, value); }

int NEB_CIPAddress::setSubNetMask(const LUM_CString &value) { return setField(m_pSubNetMask, value); }
