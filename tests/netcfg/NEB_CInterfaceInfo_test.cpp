// Connection names and descriptions of adapters, looked up in the registry.
#include "DeviceHome.h"
#include "NEB_CInterfaceInfo.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Registers names for one adapter and checks that NEB_CInterfaceInfo finds them, and that an
// unknown adapter is refused. setString writes one string value under HKEY_LOCAL_MACHINE; its
// ASSERT leaves only setString itself, so the test runs on after a failed write.
void setString(const TCHAR *path, const TCHAR *name, const TCHAR *value) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), path);
  NEB_CRegistryData data;
  data.setString(value);
  ASSERT_EQ(key.setValueData(name, data), 0);
}

TEST(NEB_CInterfaceInfo, ConnectionNamesAndDescriptionsComeFromTheRegistry) {
  testsupport::DeviceHome home;
  const TCHAR *connections =
      _T("SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}");
  setString((LUM_CString(connections) + _T("\\eth0\\Connection")).c_str(), _T("name"), _T("Local Area Connection"));
  // The card's key is called 2, not eth0, so the description can only be found by matching the
  // ServiceName value.
  setString(_T("Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\2"), _T("ServiceName"), _T("eth0"));
  setString(_T("Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\2"), _T("Description"),
            _T("Card zero"));
  LUM_CString out(_T("kept"));
  EXPECT_EQ(NEB_CInterfaceInfo::getInterfaceName(_T("eth0"), out), 0);
  EXPECT_EQ(std::string(out.c_str()), "Local Area Connection");
  EXPECT_EQ(NEB_CInterfaceInfo::getInterfaceDescription(_T("eth0"), out), 0);
  EXPECT_EQ(std::string(out.c_str()), "Card zero");
  // Reset so that the last check proves both failed lookups, with their different codes 611 and
  // 613, left the string alone.
  out = _T("kept");
  EXPECT_EQ(NEB_CInterfaceInfo::getInterfaceName(_T("eth9"), out), 611);
  EXPECT_EQ(NEB_CInterfaceInfo::getInterfaceDescription(_T("eth9"), out), 613);
  EXPECT_EQ(std::string(out.c_str()), "kept");
}

} // namespace
