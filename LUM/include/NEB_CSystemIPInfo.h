// The machine-wide network parameters: host and domain name, DNS servers, NetBIOS scope
// and three switches. Every field is absent until set; a getter of an absent field answers 606.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "NEB_CIPAddress.h"
#include "NEB_TOptionalField.h"

enum {
  NEB_CSystemIPInfo_FIELD_ABSENT = 606
};

class NEB_CSystemIPInfo {
public:
  typedef LUM_CArray<NEB_CIPAddress> AddressList;

  NEB_CSystemIPInfo() = default;
  NEB_CSystemIPInfo(const NEB_CSystemIPInfo &other) = default;
  NEB_CSystemIPInfo &operator=(const NEB_CSystemIPInfo &other) = default;
  ~NEB_CSystemIPInfo() = default;

  int getHostName(LUM_CString &out) const;
  int getDomainName(LUM_CString &out) const;
  int getCurrentDNS(AddressList &out) const;
  int getDNSServerList(AddressList &out) const;
  int getUsingDHCP(bool &out) const;
  int getDHCPScopeName(LUM_CString &out) const;
  int getRoutingEnabled(bool &out) const;
  int getActingAsProxy(bool &out) const;
  int getDNSEnabled(bool &out) const;

  int setHostName(const LUM_CString &value);
  int setDomainName(const LUM_CString &value);
  int setCurrentDNS(const AddressList &value);
  int setDNSServerList(const AddressList &value);
  int setUsingDHCP(bool value);
  int setDHCPScopeName(const LUM_CString &value);
  int setRoutingEnabled(bool value);
  int setActingAsProxy(bool value);
  int setDNSEnabled(bool value);

  // Delivers every present field; 606 when at least one was absent.
  int getAllInfo(LUM_CString &hostName, LUM_CString &domainName, AddressList &currentDNS,
                 AddressList &dnsServerList, bool &usingDHCP, LUM_CString &dhcpScopeName, bool &routingEnabled,
                 bool &actingAsProxy, bool &dnsEnabled) const;
  // Sets every field; unlike the adapter record it does not stop early.
  int setAllInfo(const LUM_CString &hostName, const LUM_CString &domainName, const AddressList &currentDNS,
                 const AddressList &dnsServerList, bool usingDHCP, const LUM_CString &dhcpScopeName,
                 bool routingEnabled, bool actingAsProxy, bool dnsEnabled);

private:
  NEB_TOptionalField<LUM_CString> m_hostName;
  NEB_TOptionalField<LUM_CString> m_domainName;
  NEB_TOptionalField<AddressList> m_currentDNS;
  NEB_TOptionalField<AddressList> m_dnsServerList;
  NEB_TOptionalField<bool> m_usingDHCP;
  NEB_TOptionalField<LUM_CString> m_dhcpScopeName;
  NEB_TOptionalField<bool> m_routingEnabled;
  NEB_TOptionalField<bool> m_actingAsProxy;
  NEB_TOptionalField<bool> m_dnsEnabled;
};
