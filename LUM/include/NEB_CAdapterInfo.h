// Everything the platform reports about one network adapter. Every field is absent until
// it is set; a getter of an absent field answers 601.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "NEB_CIPAddress.h"
#include "NEB_TOptionalField.h"

// The platform's adapter type numbers, stored as they come.
enum NEB_CAdapterType {
  // The entries carry the platform's own numbers, hence the gaps: a new type takes the platform's
  // number, not the next free one.
  NEB_CAdapterType_OTHER = 1,
  NEB_CAdapterType_ETHERNET = 6,
  NEB_CAdapterType_TOKENRING = 9,
  NEB_CAdapterType_FDDI = 15,
  NEB_CAdapterType_PPP = 23,
  NEB_CAdapterType_LOOPBACK = 24,
  NEB_CAdapterType_SLIP = 28,
  NEB_CAdapterType_IEEE80211 = 71
};

// The same two numbers as the NEB_CIPAddress codes, so a bare 601 does not tell whether the
// adapter record or one of its addresses lacked the field.
enum {
  NEB_CAdapterInfo_FIELD_ABSENT = 601,
  NEB_CAdapterInfo_NO_MEMORY = 602
};

class NEB_CAdapterInfo {
public:
  // The same type as NEB_CSystemIPInfo::AddressList and the list that NEB_CIPHelper::GetIPList
  // fills, so lists pass between them without conversion.
  typedef LUM_CArray<NEB_CIPAddress> AddressList;

  // Construction and copying go member by member, so a new field needs no code here, but it must
  // be added to the two AllAdapterInfo methods and the reset.
  NEB_CAdapterInfo() = default;
  NEB_CAdapterInfo(const NEB_CAdapterInfo &other) = default;
  NEB_CAdapterInfo &operator=(const NEB_CAdapterInfo &other) = default;
  ~NEB_CAdapterInfo() = default;

  int getName(LUM_CString &out) const;
  int getDescription(LUM_CString &out) const;
  int getType(NEB_CAdapterType &out) const;
  int getMacAddress(LUM_CString &out) const;
  // Check the returned code before using out: an adapter that reports false and one that reports
  // nothing differ only in that code.
  int getDHCPEnabled(bool &out) const;
  int getIpAddress(AddressList &out) const;
  int getDefaultGateway(AddressList &out) const;
  int getDHCPServer(AddressList &out) const;
  int getUsesWINS(bool &out) const;
  int getPrimaryWINS(AddressList &out) const;
  int getSecondaryWINS(AddressList &out) const;
  int getLeaseObtained(LUM_CString &out) const;
  int getLeaseExpires(LUM_CString &out) const;

  // The setters' codes decide how far setAllAdapterInfo gets: if setType fails, name and
  // description are already new while the MAC address and all later fields keep their former
  // state.
  int setName(const LUM_CString &value);
  int setDescription(const LUM_CString &value);
  int setType(NEB_CAdapterType value);
  int setMacAddress(const LUM_CString &value);
  int setDHCPEnabled(bool value);
  int setIpAddress(const AddressList &value);
  int setDefaultGateway(const AddressList &value);
  int setDHCPServer(const AddressList &value);
  int setUsesWINS(bool value);
  int setPrimaryWINS(const AddressList &value);
  int setSecondaryWINS(const AddressList &value);
  int setLeaseObtained(const LUM_CString &value);
  int setLeaseExpires(const LUM_CString &value);

  // Delivers every present field; 601 when at least one was absent.
  int getAllAdapterInfo(LUM_CString &name, LUM_CString &description, NEB_CAdapterType &type,
                        LUM_CString &macAddress, bool &dhcpEnabled, AddressList &ipAddress,
                        AddressList &defaultGateway, AddressList &dhcpServer, bool &usesWINS,
                        AddressList &primaryWINS, AddressList &secondaryWINS, LUM_CString &leaseObtained,
                        LUM_CString &leaseExpires) const;
  // Sets the fields in order and stops at the first failure.
  int setAllAdapterInfo(const LUM_CString &name, const LUM_CString &description, NEB_CAdapterType type,
                        const LUM_CString &macAddress, bool dhcpEnabled, const AddressList &ipAddress,
                        const AddressList &defaultGateway, const AddressList &dhcpServer, bool usesWINS,
                        const AddressList &primaryWINS, const AddressList &secondaryWINS,
                        const LUM_CString &leaseObtained, const LUM_CString &leaseExpires);
  // No setter takes a field back to absent, so a record reused for another adapter needs this
  // first; otherwise whatever the new adapter does not report still shows the old one's value.
  void resetAllAdapterInfo();

private:
  NEB_TOptionalField<LUM_CString> m_name;
  NEB_TOptionalField<LUM_CString> m_description;
  NEB_TOptionalField<NEB_CAdapterType> m_type;
  NEB_TOptionalField<LUM_CString> m_macAddress;
  NEB_TOptionalField<bool> m_dhcpEnabled;
  NEB_TOptionalField<AddressList> m_ipAddress;
  NEB_TOptionalField<AddressList> m_defaultGateway;
  NEB_TOptionalField<AddressList> m_dhcpServer;
  // Held apart from the two WINS lists, each with its own presence, so finding one of the three
  // set says nothing about the others.
  NEB_TOptionalField<bool> m_usesWINS;
  NEB_TOptionalField<AddressList> m_primaryWINS;
  NEB_TOptionalField<AddressList> m_secondaryWINS;
  NEB_TOptionalField<LUM_CString> m_leaseObtained;
  NEB_TOptionalField<LUM_CString> m_leaseExpires;
};
