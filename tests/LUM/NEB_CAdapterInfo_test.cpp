// The network records: fields absent until set, absent fields reported by code, lists
// copied element by element, copies independent of their source.
#include "NEB_CAdapterInfo.h"
#include "NEB_CIPAddress.h"
#include "NEB_CSystemIPInfo.h"

#include <gtest/gtest.h>

namespace {

// Builds a record with only the given fields: a null argument skips its setter, so that field
// stays absent rather than being set to an empty text.
NEB_CIPAddress address(const TCHAR *ip, const TCHAR *mask) {
  NEB_CIPAddress result;
  if (ip)
    result.setIpAddress(ip);
  if (mask)
    result.setSubNetMask(mask);
  return result;
}

// Lets tests write an array in braces; list({}) gives an array with no elements.
LUM_CArray<NEB_CIPAddress> list(std::initializer_list<NEB_CIPAddress> items) {
  LUM_CArray<NEB_CIPAddress> result;
  for (const auto &item : items)
    result.add(item);
  return result;
}

// The getter's code is not checked. For a record without an IP the text keeps its default value,
// so the caller's comparison fails instead. The index must be within the array.
LUM_CString ipOf(const LUM_CArray<NEB_CIPAddress> &addresses, int index) {
  LUM_CString text;
  addresses[index].getIpAddress(text);
  return text;
}

TEST(NEB_CIPAddress, AbsentFieldsAnswer601AndLeaveTheOutArgumentAlone) {
  NEB_CIPAddress empty;
  // A recognisable starting text: a getter that cleared or overwrote its argument before answering
  // 601 would be caught by the comparison below.
  LUM_CString out(_T("untouched"));
  EXPECT_EQ(empty.getIpAddress(out), 601);
  EXPECT_EQ(empty.getSubNetMask(out), 601);
  EXPECT_EQ(out, _T("untouched"));
}

TEST(NEB_CIPAddress, AssignmentCopiesOnlyTheFieldsPresentInTheSource) {
  NEB_CIPAddress target = address(_T("10.0.0.1"), _T("255.0.0.0"));
  target = address(nullptr, _T("255.255.255.0"));
  LUM_CString ip, mask;
  EXPECT_EQ(target.getIpAddress(ip), 0);
  EXPECT_EQ(target.getSubNetMask(mask), 0);
  EXPECT_EQ(ip, _T("10.0.0.1"));
  EXPECT_EQ(mask, _T("255.255.255.0"));
  // Self-assignment must not drop the fields before they are copied.
  target = target;
  EXPECT_EQ(target.getIpAddress(ip), 0);
  EXPECT_EQ(ip, _T("10.0.0.1"));
}

TEST(NEB_CAdapterInfo, NewRecordAnswers601ToEveryGetter) {
  NEB_CAdapterInfo info;
  LUM_CString text;
  NEB_CAdapterType type;
  bool flag;
  LUM_CArray<NEB_CIPAddress> addresses;
  // Only the returned codes are compared and the out arguments are never read, which is why flag
  // and type need no starting value.
  const int results[] = {info.getName(text),           info.getDescription(text),    info.getType(type),
                         info.getMacAddress(text),     info.getDHCPEnabled(flag),    info.getIpAddress(addresses),
                         info.getDefaultGateway(addresses), info.getDHCPServer(addresses), info.getUsesWINS(flag),
                         info.getPrimaryWINS(addresses), info.getSecondaryWINS(addresses),
                         info.getLeaseObtained(text),  info.getLeaseExpires(text)};
  for (int result : results)
    EXPECT_EQ(result, 601);
}

TEST(NEB_CAdapterInfo, GetAllDeliversThePresentFieldsAndReportsTheAbsentOnes) {
  NEB_CAdapterInfo info;
  // With just the name set, the combined getter must still deliver it although its overall answer
  // is 601. The code therefore means that at least one field is absent, not that nothing was
  // written.
  info.setName(_T("eth0"));
  LUM_CString name, description, mac, obtained, expires;
  NEB_CAdapterType type = NEB_CAdapterType_OTHER;
  bool dhcp = false, wins = false;
  LUM_CArray<NEB_CIPAddress> ip, gateway, server, primary, secondary;
  EXPECT_EQ(info.getAllAdapterInfo(name, description, type, mac, dhcp, ip, gateway, server, wins, primary,
                                   secondary, obtained, expires),
            601);
  EXPECT_EQ(name, _T("eth0"));

  // Every field is set here, four of the lists to empty ones. The 0 below shows that an empty list
  // counts as present.
  info.setAllAdapterInfo(_T("eth1"), _T("card"), NEB_CAdapterType_ETHERNET, _T("00-11-22-33-44-55"), true,
                         list({address(_T("10.0.0.2"), _T("255.0.0.0"))}), list({}), list({}), false, list({}),
                         list({}), _T("then"), _T("later"));
  EXPECT_EQ(info.getAllAdapterInfo(name, description, type, mac, dhcp, ip, gateway, server, wins, primary,
                                   secondary, obtained, expires),
            0);
  EXPECT_EQ(name, _T("eth1"));
  EXPECT_EQ(type, NEB_CAdapterType_ETHERNET);
  // Stops the test before the element is indexed if the list came back with the wrong size.
  ASSERT_EQ(ip.getNumberOfElements(), 1);
  EXPECT_EQ(ipOf(ip, 0), _T("10.0.0.2"));

  // Resetting makes the fields absent again, so the name set above answers 601 as in a new record.
  info.resetAllAdapterInfo();
  EXPECT_EQ(info.getName(name), 601);
}

TEST(NEB_CAdapterInfo, SettingAListReplacesTheWholeList) {
  NEB_CAdapterInfo info;
  info.setIpAddress(list({address(_T("10.0.0.1"), nullptr), address(_T("10.0.0.2"), nullptr)}));
  // The second call must leave one address, not append to the two already stored.
  info.setIpAddress(list({address(_T("10.0.0.3"), nullptr)}));
  LUM_CArray<NEB_CIPAddress> out = list({address(_T("1.1.1.1"), nullptr), address(_T("2.2.2.2"), nullptr)});
  ASSERT_EQ(info.getIpAddress(out), 0);
  ASSERT_EQ(out.getNumberOfElements(), 1) << "the caller's array is emptied first";
  EXPECT_EQ(ipOf(out, 0), _T("10.0.0.3"));
}

TEST(NEB_CAdapterInfo, ACopyOutlivesNothingOfItsSource) {
  NEB_CAdapterInfo original;
  original.setName(_T("eth0"));
  original.setIpAddress(list({address(_T("10.0.0.1"), _T("255.0.0.0"))}));
  {
    // The block destroys both copies before the original is read. If either shared strings or list
    // elements with the original, the rename or the destructors would show up in the checks that
    // follow.
    NEB_CAdapterInfo copy(original);
    copy.setName(_T("changed"));
    NEB_CAdapterInfo assigned;
    assigned = original;
  }
  LUM_CString name;
  LUM_CArray<NEB_CIPAddress> addresses;
  EXPECT_EQ(original.getName(name), 0);
  EXPECT_EQ(name, _T("eth0"));
  ASSERT_EQ(original.getIpAddress(addresses), 0);
  EXPECT_EQ(ipOf(addresses, 0), _T("10.0.0.1"));
}

TEST(NEB_CSystemIPInfo, AbsentUntilSetAndSetAllDeliversExactlyTheValues) {
  NEB_CSystemIPInfo info;
  LUM_CString host(_T("x")), domain, scope;
  LUM_CArray<NEB_CIPAddress> current, servers;
  bool dhcp = false, routing = false, proxy = false, dns = false;
  // This record has its own code for absent fields, 606, where the adapter and address records
  // answer 601.
  EXPECT_EQ(info.getHostName(host), 606);
  EXPECT_EQ(info.getAllInfo(host, domain, current, servers, dhcp, scope, routing, proxy, dns), 606);
  // Neither the single getter nor the combined one may touch the host when it is absent.
  EXPECT_EQ(host, _T("x"));

  // The four flags are passed as true, false, true, false, so two neighbouring flags swapped
  // between setter and getter would be noticed. The two lists differ in length for the same
  // reason.
  EXPECT_EQ(info.setAllInfo(_T("pc"), _T("example.test"), list({address(_T("10.0.0.53"), nullptr)}),
                            list({address(_T("10.0.0.53"), nullptr), address(_T("10.0.0.54"), nullptr)}), true,
                            _T("scope"), false, true, false),
            0);
  EXPECT_EQ(info.getAllInfo(host, domain, current, servers, dhcp, scope, routing, proxy, dns), 0);
  EXPECT_EQ(host, _T("pc"));
  EXPECT_EQ(domain, _T("example.test"));
  ASSERT_EQ(servers.getNumberOfElements(), 2);
  EXPECT_EQ(ipOf(servers, 1), _T("10.0.0.54"));
  EXPECT_EQ(ipOf(current, 0), _T("10.0.0.53"));
  EXPECT_TRUE(dhcp);
  EXPECT_EQ(scope, _T("scope"));
  EXPECT_FALSE(routing);
  EXPECT_TRUE(proxy);
  EXPECT_FALSE(dns);
}

TEST(NEB_CSystemIPInfo, AnEmptyServerListIsPresent) {
  NEB_CSystemIPInfo info;
  info.setDNSServerList(list({}));
  // The output starts with one address, so the zero count shows that the array was emptied, and
  // the code 0 tells an empty list from an absent one.
  LUM_CArray<NEB_CIPAddress> out = list({address(_T("1.1.1.1"), nullptr)});
  EXPECT_EQ(info.getDNSServerList(out), 0);
  EXPECT_EQ(out.getNumberOfElements(), 0);
}

} // namespace
