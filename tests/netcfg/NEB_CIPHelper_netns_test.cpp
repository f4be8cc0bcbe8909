// The IP helper's records inside a namespace of known links hold exactly those links.
#include "DeviceHome.h"
#include "NEB_CIPHelper.h"
#include "NetnsFixture.h"

#include <fstream>
#include <map>

namespace {

// Reads adapter and system records with NEB_CIPHelper inside the fixture's namespace and compares
// them with fixed link settings. The helper runs within runInside and leaves its records in
// captured variables, which are checked afterwards outside. Address lists are flattened to
// "ip/mask" strings, so one comparison covers content, order and count.
std::string text(const LUM_CString &value) { return value.c_str(); }

std::vector<std::string> addresses(const LUM_CArray<NEB_CIPAddress> &list) {
  std::vector<std::string> result;
  for (int i = 0; i < list.getNumberOfElements(); ++i) {
    LUM_CString ip, mask;
    list[i].getIpAddress(ip);
    list[i].getSubNetMask(mask);
    result.push_back(text(ip) + "/" + text(mask));
  }
  return result;
}

using NEB_CIPHelperInNamespace = netcfgtest::NetnsFixture;

TEST_F(NEB_CIPHelperInNamespace, AdapterRecordsHoldTheLinksAsConfigured) {
  std::map<std::string, NEB_CAdapterInfo> byName;
  std::vector<int> answers;
  runInside([&] {
    NEB_CIPHelper helper;
    NEB_CAdapterInfo info;
    int answer = helper.GetFirstAdapter(info);
    answers.push_back(answer);
    while (answer == 0) {
      LUM_CString name;
      info.getName(name);
      byName[text(name)] = info;
      answer = helper.GetNextAdapter(info);
      answers.push_back(answer);
    }
  });
  // One 0 from GetFirstAdapter and three from GetNextAdapter make four adapters; 614 marks the end
  // of the list.
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, 614}));
  ASSERT_EQ(byName.size(), 4u);

  NEB_CAdapterInfo &a = byName["mvA"];
  // The type here and the DHCP flag below start as the opposite of what is expected, so a getter
  // that writes nothing fails the test.
  NEB_CAdapterType type = NEB_CAdapterType_OTHER;
  LUM_CString mac, lease;
  bool dhcp = true;
  LUM_CArray<NEB_CIPAddress> list;
  EXPECT_EQ(a.getType(type), 0);
  EXPECT_EQ(type, NEB_CAdapterType_ETHERNET);
  EXPECT_EQ(a.getMacAddress(mac), 0);
  EXPECT_EQ(text(mac), "02-00-0a-d5-07-02");
  EXPECT_EQ(a.getDHCPEnabled(dhcp), 0);
  EXPECT_FALSE(dhcp);
  EXPECT_EQ(a.getIpAddress(list), 0);
  EXPECT_EQ(addresses(list), std::vector<std::string>{"10.213.7.2/255.255.255.0"});
  // The list still holds the adapter's own address here, so the exact match also shows that the
  // getter replaces the content instead of appending.
  EXPECT_EQ(a.getDefaultGateway(list), 0);
  EXPECT_EQ(addresses(list), std::vector<std::string>{"10.213.7.1/"});
  EXPECT_EQ(a.getLeaseObtained(lease), 601) << "Linux keeps no lease times here";

  EXPECT_EQ(byName["mvB"].getIpAddress(list), 0);
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"10.213.9.2/255.255.255.0", "10.213.9.3/255.255.255.0"}));
  EXPECT_EQ(byName["mvC"].getDefaultGateway(list), 601) << "no gateway: the field stays absent";
  EXPECT_EQ(byName["mvD"].getIpAddress(list), 0);
  // An adapter without an address reports one all-zero entry, not an empty list.
  EXPECT_EQ(addresses(list), std::vector<std::string>{"0.0.0.0/0.0.0.0"});
}

TEST_F(NEB_CIPHelperInNamespace, SystemRecordHoldsTheResolverSettings) {
  testsupport::DeviceHome home;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // GetSystemIP reads it.
  std::ofstream(home.path() / "resolv.conf") << "domain netcfg.test\nnameserver 10.213.7.53\n";
  home.set("MARVANE_RESOLV_CONF", (home.path() / "resolv.conf").string());
  NEB_CSystemIPInfo info;
  int answer = -1;
  runInside([&] {
    NEB_CIPHelper helper;
    answer = helper.GetSystemIP(info);
  });
  ASSERT_EQ(answer, 0);
  LUM_CString domain, host, scope;
  LUM_CArray<NEB_CIPAddress> servers, current;
  bool routing = true;
  EXPECT_EQ(info.getDomainName(domain), 0);
  EXPECT_EQ(text(domain), "netcfg.test");
  // The name depends on the machine running the test, so only the code is checked.
  EXPECT_EQ(info.getHostName(host), 0);
  EXPECT_EQ(info.getDNSServerList(servers), 0);
  EXPECT_EQ(addresses(servers), std::vector<std::string>{"10.213.7.53/"});
  EXPECT_EQ(info.getCurrentDNS(current), 0);
  EXPECT_EQ(addresses(current), std::vector<std::string>{"10.213.7.53/"});
  EXPECT_EQ(info.getDHCPScopeName(scope), 606) << "no NetBIOS scope on Linux";
  EXPECT_EQ(info.getRoutingEnabled(routing), 0);
  EXPECT_FALSE(routing);
}

} // namespace
