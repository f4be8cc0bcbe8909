// The IP Helper queries report exactly what a namespace of known links holds.
#include "NetnsFixture.h"
#include "TempDir.h"
#include "win32_iphlp.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// Checks the adapter and network-parameter queries against a namespace whose links, addresses and
// routes are known in advance. Each test runs its queries through runInside, copies the results
// into variables captured by reference, and compares them after that call. Both queries use the
// two-call pattern: a null buffer with size 0 yields the needed size, then a block of that size is
// filled. The returned lists are walked by pointer while the block lives, so only copied strings
// and bytes leave the querying scope.
struct SeenAdapter {
  UINT type = 0;
  std::vector<BYTE> mac;
  std::vector<std::pair<std::string, std::string>> addresses;
  std::vector<std::string> gateways;
};

std::vector<std::pair<std::string, std::string>> entries(const IP_ADDR_STRING &head) {
  std::vector<std::pair<std::string, std::string>> list;
  for (const IP_ADDR_STRING *entry = &head; entry; entry = entry->Next)
    if (entry->IpAddress.String[0] || entry->IpMask.String[0])
      list.emplace_back(entry->IpAddress.String, entry->IpMask.String);
  return list;
}

std::map<std::string, SeenAdapter> queryAdapters() {
  std::map<std::string, SeenAdapter> seen;
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> block(size);
  auto *list = reinterpret_cast<PIP_ADAPTER_INFO>(block.data());
  EXPECT_EQ(GetAdaptersInfo(list, &size), static_cast<DWORD>(ERROR_SUCCESS));
  for (PIP_ADAPTER_INFO adapter = list; adapter; adapter = adapter->Next) {
    SeenAdapter &item = seen[adapter->AdapterName];
    item.type = adapter->Type;
    item.mac.assign(adapter->Address, adapter->Address + adapter->AddressLength);
    item.addresses = entries(adapter->IpAddressList);
    for (const auto &gateway : entries(adapter->GatewayList))
      item.gateways.push_back(gateway.first);
  }
  return seen;
}

using IpHelperInNamespace = netcfgtest::NetnsFixture;

TEST_F(IpHelperInNamespace, AdaptersHoldExactlyTheLinksAddressesAndRoutes) {
  std::map<std::string, SeenAdapter> seen;
  runInside([&] { seen = queryAdapters(); });

  ASSERT_EQ(seen.size(), 4u) << "loopback is not an adapter";
  // The size check has to come first, because operator[] inserts a default entry for a missing
  // name. References already taken stay valid, as map insertion does not move elements.
  const SeenAdapter &a = seen["mvA"];
  EXPECT_EQ(a.type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
  EXPECT_EQ(a.mac, (std::vector<BYTE>{0x02, 0x00, 0x0a, 0xd5, 0x07, 0x02}));
  EXPECT_EQ(a.addresses, (std::vector<std::pair<std::string, std::string>>{{"10.213.7.2", "255.255.255.0"}}));
  EXPECT_EQ(a.gateways, std::vector<std::string>{"10.213.7.1"});

  const SeenAdapter &b = seen["mvB"];
  EXPECT_EQ(b.addresses, (std::vector<std::pair<std::string, std::string>>{{"10.213.9.2", "255.255.255.0"},
                                                                           {"10.213.9.3", "255.255.255.0"}}));
  EXPECT_TRUE(b.gateways.empty());

  const SeenAdapter &c = seen["mvC"];
  EXPECT_EQ(c.type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
  EXPECT_EQ(c.addresses, (std::vector<std::pair<std::string, std::string>>{{"10.213.8.2", "255.255.255.0"}}));
  EXPECT_TRUE(c.gateways.empty());

  const SeenAdapter &d = seen["mvD"];
  EXPECT_EQ(d.addresses, (std::vector<std::pair<std::string, std::string>>{{"0.0.0.0", "0.0.0.0"}}))
      << "a link without an IPv4 address reports 0.0.0.0";
}

TEST_F(IpHelperInNamespace, NetworkParametersComeFromTheResolverFileAndTheNamespace) {
  testsupport::TempDir dir;
  // The temporary stream is destroyed at the end of this statement, so the text is flushed before
  // the query reads it.
  std::ofstream(dir / "resolv.conf") << "# test resolver\nsearch first.test other.test\nnameserver 10.213.7.53\n"
                                        "nameserver fe80::1\nnameserver 10.213.7.54\n";
  setenv("MARVANE_RESOLV_CONF", (dir / "resolv.conf").c_str(), 1);
  std::vector<std::string> servers;
  std::string domain, current;
  // Starts at a value other than the expected 0, so a query that never ran cannot pass.
  UINT routing = 9;
  runInside([&] {
    ULONG size = 0;
    // A failed ASSERT returns from the lambda only, so the unsetenv below still runs.
    ASSERT_EQ(GetNetworkParams(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    std::vector<BYTE> block(size);
    auto *info = reinterpret_cast<PFIXED_INFO>(block.data());
    ASSERT_EQ(GetNetworkParams(info, &size), static_cast<DWORD>(ERROR_SUCCESS));
    for (const auto &entry : entries(info->DnsServerList))
      servers.push_back(entry.first);
    domain = info->DomainName;
    current = info->CurrentDnsServer ? info->CurrentDnsServer->IpAddress.String : "";
    routing = info->EnableRouting;
  });
  unsetenv("MARVANE_RESOLV_CONF");
  // The IPv6 server fe80::1 is left out, and the two IPv4 servers keep their file order.
  EXPECT_EQ(servers, (std::vector<std::string>{"10.213.7.53", "10.213.7.54"}));
  EXPECT_EQ(current, "10.213.7.53");
  EXPECT_EQ(domain, "first.test");
  EXPECT_EQ(routing, 0u) << "a new namespace does not forward";
}

} // namespace
