/*
 * Holds a set of network settings in which each one may be present or absent. The getters and
 * setters all pass through two small templates, which turn the state of an optional field into a
 * status code: 0 when a value is there, NEB_CSystemIPInfo_FIELD_ABSENT when it is not. The two
 * bulk methods are built on the single ones, so they follow the same rules.
 */
#include "NEB_CSystemIPInfo.h"

namespace {

// T is deduced from both the field and the output, so their types must match exactly; a mismatch
// fails to compile and is not silently converted.
template <class T> int getField(const NEB_TOptionalField<T> &field, T &out) {
  return field.get(out) ? 0 : NEB_CSystemIPInfo_FIELD_ABSENT;
}

// The setters have no failure code of their own: a value that cannot be allocated stays absent.
template <class T> int setField(NEB_TOptionalField<T> &field, const T &value) {
  // The outcome of set() is not passed on. A caller that must know whether the value was stored
  // has to read it back with the matching getter.
  field.set(value);
  return 0;
}

} // namespace

int NEB_CSystemIPInfo::getHostName(LUM_CString &out) const { return getField(m_hostName, out); }
int NEB_CSystemIPInfo::getDomainName(LUM_CString &out) const { return getField(m_domainName, out); }
int NEB_CSystemIPInfo::getCurrentDNS(AddressList &out) const { return getField(m_currentDNS, out); }
int NEB_CSystemIPInfo::getDNSServerList(AddressList &out) const { return getField(m_dnsServerList, out); }
int NEB_CSystemIPInfo::getUsingDHCP(bool &out) const { return getField(m_usingDHCP, out); }
int NEB_CSystemIPInfo::getDHCPScopeName(LUM_CString &out) const { return getField(m_dhcpScopeName, out); }
int NEB_CSystemIPInfo::getRoutingEnabled(bool &out) const { return getField(m_routingEnabled, out); }
int NEB_CSystemIPInfo::getActingAsProxy(bool &out) const { return getField(m_actingAsProxy, out); }
int NEB_CSystemIPInfo::getDNSEnabled(bool &out) const { return getField(m_dnsEnabled, out); }

int NEB_CSystemIPInfo::setHostName(const LUM_CString &value) { return setField(m_hostName, value); }
int NEB_CSystemIPInfo::setDomainName(const LUM_CString &value) { return setField(m_domainName, value); }
int NEB_CSystemIPInfo::setCurrentDNS(const AddressList &value) { return setField(m_currentDNS, value); }
int NEB_CSystemIPInfo::setDNSServerList(const AddressList &value) { return setField(m_dnsServerList, value); }
int NEB_CSystemIPInfo::setUsingDHCP(bool value) { return setField(m_usingDHCP, value); }
int NEB_CSystemIPInfo::setDHCPScopeName(const LUM_CString &value) { return setField(m_dhcpScopeName, value); }
int NEB_CSystemIPInfo::setRoutingEnabled(bool value) { return setField(m_routingEnabled, value); }
int NEB_CSystemIPInfo::setActingAsProxy(bool value) { return setField(m_actingAsProxy, value); }
int NEB_CSystemIPInfo::setDNSEnabled(bool value) { return setField(m_dnsEnabled, value); }

int NEB_CSystemIPInfo::getAllInfo(LUM_CString &hostName, LUM_CString &domainName, AddressList &currentDNS,
                                  AddressList &dnsServerList, bool &usingDHCP, LUM_CString &dhcpScopeName,
                                  bool &routingEnabled, bool &actingAsProxy, bool &dnsEnabled) const {
  // Every getter runs while this array is being filled, before any result is examined. One absent
  // field therefore does not keep the others from being delivered: with only the domain name
  // absent, the other eight outputs are still fetched.
  const int results[] = {getHostName(hostName),           getDomainName(domainName),
                         getCurrentDNS(currentDNS),       getDNSServerList(dnsServerList),
                         getUsingDHCP(usingDHCP),         getDHCPScopeName(dhcpScopeName),
                         getRoutingEnabled(routingEnabled), getActingAsProxy(actingAsProxy),
                         getDNSEnabled(dnsEnabled)};
  // The code does not tell which field was absent. Callers that need to know have to use the
  // single getters.
  for (int result : results)
    if (result != 0)
      return NEB_CSystemIPInfo_FIELD_ABSENT;
  return 0;
}

int NEB_CSystemIPInfo::setAllInfo(const LUM_CString &hostName, const LUM_CString &domainName,
                                  const AddressList &currentDNS, const AddressList &dnsServerList, bool usingDHCP,
                                  const LUM_CString &dhcpScopeName, bool routingEnabled, bool actingAsProxy,
                                  bool dnsEnabled) {
  // The setters' results are ignored because setField has no other result than 0; for the same
  // reason this method reports 0 every time.
  setHostName(hostName);
  setDomainName(domainName);
  setCurrentDNS(currentDNS);
  setDNSServerList(dnsServerList);
  setUsingDHCP(usingDHCP);
  setDHCPScopeName(dhcpScopeName);
  setRoutingEnabled(routingEnabled);
  setActingAsProxy(actingAsProxy);
  setDNSEnabled(dnsEnabled);
  return 0;
}
