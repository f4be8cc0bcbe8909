// Candidate interfaces for the private and the public side, and the names the registry
// gives adapters, inside a namespace of known links.
#include "NEB_CInterfaceInfo.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "NetnsFixture.h"
#include "DeviceHome.h"

namespace {

void setString(const TCHAR *path, const TCHAR *name, const TCHAR *value) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), path);
  NEB_CRegistryData data;
  data.setString(value);
  ASSERT_EQ(key.setValueData(name, data), 0);
}

using NEB_CInterfaceInfoInNamespace = netcfgtest::NetnsFixture;

TEST_F(NEB_CInterfaceInfoInNamespace, OnlySingleAddressEthernetAdaptersAreCandidates) {
  testsupport::DeviceHome home;
  setString(_T("Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\7"), _T("ServiceName"), _T("mvC"));
  setString(_T("Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\7"), _T("Description"),
            _T("Test card C"));
  LUM_CArray<NEB_CInterfaceInfoStruct> privates;
  LUM_CArray<NEB_CInterfaceName> publics;
  bool gateway = false;
  runInside([&] {
    EXPECT_EQ(NEB_CInterfaceInfo::getPossiblePrivateInterfaces(privates), 0);
    EXPECT_EQ(NEB_CInterfaceInfo::getPossiblePublicInterfaces(publics), 0);
    gateway = NEB_CInterfaceInfo::defaultGateWayPresentOnAnyInterface();
  });
  // mvB has two addresses and mvD none: neither is ever a candidate.
  ASSERT_EQ(privates.getNumberOfElements(), 1);
  EXPECT_EQ(std::string(privates[0].m_name.c_str()), "mvC");
  EXPECT_EQ(std::string(privates[0].m_ipAddress.c_str()), "10.213.8.2");
  EXPECT_EQ(std::string(privates[0].m_description.c_str()), "Test card C") << "the registry's description wins";
  ASSERT_EQ(publics.getNumberOfElements(), 1);
  EXPECT_EQ(std::string(publics[0].m_name.c_str()), "mvA");
  EXPECT_EQ(std::string(publics[0].m_description.c_str()), "mvA");
  EXPECT_TRUE(gateway);
}

} // namespace
