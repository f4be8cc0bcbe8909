/*
 * Keeps the details of one network adapter, any of which may be missing. Getters and setters go
 * through two small templates that turn the optional fields' true and false into result codes,
 * with 0 for success, so there is no logic per field. The two bulk methods are built on the single
 * ones and treat trouble differently: reading visits all the fields, writing stops at the first
 * failure. The fields are independent and need no call order; a getter called before its setter,
 * or after a reset, reports the field as absent.
 */
#include "NEB_CAdapterInfo.h"

namespace {

// An absent field leaves out as the caller passed it, so out is meaningful only when the result is
// 0 or the caller gave it a default first.
template <class T> int getField(const NEB_TOptionalField<T> &field, T &out) {
  return field.get(out) ? 0 : NEB_CAdapterInfo_FIELD_ABSENT;
}

// A field that already holds a value is assigned in place; an object is allocated just for an
// absent one. The no-memory code can therefore come only from setting an absent field, which then
// stays absent.
template <class T> int setField(NEB_TOptionalField<T> &field, const T &value) {
  return field.set(value) ? 0 : NEB_CAdapterInfo_NO_MEMORY;
}

} // namespace

int NEB_CAdapterInfo::getName(LUM_CString &out) const { return getField(m_name, out); }
int NEB_CAdapterInfo::getDescription(LUM_CString &out) const { return getField(m_description, out); }
int NEB_CAdapterInfo::getType(NEB_CAdapterType &out) const { return getField(m_type, out); }
int NEB_CAdapterInfo::getMacAddress(LUM_CString &out) const { return getField(m_macAddress, out); }
// The result tells whether the setting is known, out tells what it is: a stored false gives 0 and
// out false, a field not set gives the absent code.
int NEB_CAdapterInfo::getDHCPEnabled(bool &out) const { return getField(m_dhcpEnabled, out); }
int NEB_CAdapterInfo::getIpAddress(AddressList &out) const { return getField(m_ipAddress, out); }
int NEB_CAdapterInfo::getDefaultGateway(AddressList &out) const { return getField(m_defaultGateway, out); }
int NEB_CAdapterInfo::getDHCPServer(AddressList &out) const { return getField(m_dhcpServer, out); }
int NEB_CAdapterInfo::getUsesWINS(bool &out) const { return getField(m_usesWINS, out); }
int NEB_CAdapterInfo::getPrimaryWINS(AddressList &out) const { return getField(m_primaryWINS, out); }
int NEB_CAdapterInfo::getSecondaryWINS(AddressList &out) const { return getField(m_secondaryWINS, out); }
int NEB_CAdapterInfo::getLeaseObtained(LUM_CString &out) const { return getField(m_leaseObtained, out); }
int NEB_CAdapterInfo::getLeaseExpires(LUM_CString &out) const { return getField(m_leaseExpires, out); }

int NEB_CAdapterInfo::setName(const LUM_CString &value) { return setField(m_name, value); }
int NEB_CAdapterInfo::setDescription(const LUM_CString &value) { return setField(m_description, value); }
int NEB_CAdapterInfo::setType(NEB_CAdapterType value) { return setField(m_type, value); }
int NEB_CAdapterInfo::setMacAddress(const LUM_CString &value) { return setField(m_macAddress, value); }
// Storing false makes the field present; it is not the same as leaving it unset.
int NEB_CAdapterInfo::setDHCPEnabled(bool value) { return setField(m_dhcpEnabled, value); }
int NEB_CAdapterInfo::setIpAddress(const AddressList &value) { return setField(m_ipAddress, value); }
int NEB_CAdapterInfo::setDefaultGateway(const AddressList &value) { return setField(m_defaultGateway, value); }
int NEB_CAdapterInfo::setDHCPServer(const AddressList &value) { return setField(m_dhcpServer, value); }
int NEB_CAdapterInfo::setUsesWINS(bool value) { return setField(m_usesWINS, value); }
int NEB_CAdapterInfo::setPrimaryWINS(const AddressList &value) { return setField(m_primaryWINS, value); }
int NEB_CAdapterInfo::setSecondaryWINS(const AddressList &value) { return setField(m_secondaryWINS, value); }
int NEB_CAdapterInfo::setLeaseObtained(const LUM_CString &value) { return setField(m_leaseObtained, value); }
int NEB_CAdapterInfo::setLeaseExpires(const LUM_CString &value) { return setField(m_leaseExpires, value); }

// Fills what is there even when something is missing. With only the name and type set, those two
// are written, the other eleven parameters keep the caller's values, and the result is the absent
// code, which does not tell which field was missing.
int NEB_CAdapterInfo::getAllAdapterInfo(LUM_CString &name, LUM_CString &description, NEB_CAdapterType &type,
                                        LUM_CString &macAddress, bool &dhcpEnabled, AddressList &ipAddress,
                                        AddressList &defaultGateway, AddressList &dhcpServer, bool &usesWINS,
                                        AddressList &primaryWINS, AddressList &secondaryWINS,
                                        LUM_CString &leaseObtained, LUM_CString &leaseExpires) const {
  // The array makes all thirteen getters run before a result is looked at; chaining them with ||
  // would stop at the first absent field and leave the later ones uncopied.
  const int results[] = {getName(name),
                         getDescription(description),
                         getType(type),
                         getMacAddress(macAddress),
                         getDHCPEnabled(dhcpEnabled),
                         getIpAddress(ipAddress),
                         getDefaultGateway(defaultGateway),
                         getDHCPServer(dhcpServer),
                         getUsesWINS(usesWINS),
                         getPrimaryWINS(primaryWINS),
                         getSecondaryWINS(secondaryWINS),
                         getLeaseObtained(leaseObtained),
                         getLeaseExpires(leaseExpires)};
  for (int result : results)
    if (result != 0)
      return NEB_CAdapterInfo_FIELD_ABSENT;
  return 0;
}

// Not all-or-nothing: fields stored before a failure keep their new values. If setMacAddress
// fails, name, description and type are already new, while the DHCP flag and the fields after it
// are as before.
int NEB_CAdapterInfo::setAllAdapterInfo(const LUM_CString &name, const LUM_CString &description,
                                        NEB_CAdapterType type, const LUM_CString &macAddress, bool dhcpEnabled,
                                        const AddressList &ipAddress, const AddressList &defaultGateway,
                                        const AddressList &dhcpServer, bool usesWINS, const AddressList &primaryWINS,
                                        const AddressList &secondaryWINS, const LUM_CString &leaseObtained,
                                        const LUM_CString &leaseExpires) {
  int result = 0;
  // The || chain ends at the first non-zero code, and the assignment inside each test keeps that
  // code for the return.
  if ((result = setName(name)) != 0 || (result = setDescription(description)) != 0 ||
      (result = setType(type)) != 0 || (result = setMacAddress(macAddress)) != 0 ||
      (result = setDHCPEnabled(dhcpEnabled)) != 0 || (result = setIpAddress(ipAddress)) != 0 ||
      (result = setDefaultGateway(defaultGateway)) != 0 || (result = setDHCPServer(dhcpServer)) != 0 ||
      (result = setUsesWINS(usesWINS)) != 0 || (result = setPrimaryWINS(primaryWINS)) != 0 ||
      (result = setSecondaryWINS(secondaryWINS)) != 0 || (result = setLeaseObtained(leaseObtained)) != 0 ||
      (result = setLeaseExpires(leaseExpires)) != 0)
    return result;
  return 0;
}

// A field added to the class needs its line here too, or its value would survive the reset and
// pass for one of the next adapter.
void NEB_CAdapterInfo::resetAllAdapterInfo() {
  m_name.reset();
  m_description.reset();
  m_type.reset();
  m_macAddress.reset();
  m_dhcpEnabled.reset();
  m_ipAddress.reset();
  m_defaultGateway.reset();
  m_dhcpServer.reset();
  m_usesWINS.reset();
  m_primaryWINS.reset();
  m_secondaryWINS.reset();
  m_leaseObtained.reset();
  m_leaseExpires.reset();
}
