// Bridge, VPN and domain utilities over the links of a namespace of the test's own, and the
// adapter IP-state record's limits.
#include "NEB_CIcsIcf.h"
#include "NEB_CWmiUtils.h"
#include "NEB_CrasWrapper.h"
#include "SIpAdapterStatus.h"

#include "../netcfg/NetnsFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <net/if.h>

namespace {

// Adds two things to the namespace fixture: a scratch directory serving as machine directory, and
// ip commands aimed at the test's namespace. Test bodies run through runInside, so the utilities
// under test see that namespace's links.
class NetUtils : public netcfgtest::NetnsFixture {
protected:
  void SetUp() override {
    NetnsFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure())
      return;
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
  }
  void TearDown() override {
    // The switch outlives a single test, and the VPN test ends with it on. Resetting it here also
    // covers tests that stop early at an assertion.
    win32::adaptercfg::failLinkListsForTests(false);
    unsetenv("MARVANE_MACHINE_DIR");
    NetnsFixture::TearDown();
  }
  // Puts the tool and the namespace, named after this process's pid, in front of the arguments:
  // {"link", "add"} runs as "ip -n mvnetcfg-<pid> link add".
  bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), {netcfgtest::ipTool(), "-n", "mvnetcfg-" + std::to_string(getpid())});
    return netcfgtest::runTool(args);
  }
  testsupport::TempDir m_dir;
};

TEST_F(NetUtils, BridgeIsFoundWithItsStatusAndItsPortsAreBridged) {
  runInside([&] {
    int found = -1, status = -1, bridged = -1;
    // Having no bridge is a success with found set to 0, not an error.
    EXPECT_EQ(S_OK, NEB_CIcsIcf::findBridge(found, status));
    EXPECT_EQ(0, found);
    ASSERT_TRUE(ip({"link", "add", "mvBr", "type", "bridge"}));
    EXPECT_EQ(S_OK, NEB_CIcsIcf::findBridge(found, status));
    EXPECT_EQ(1, found);
    EXPECT_EQ(NEB_NETCON_DISCONNECTED, status); // down
    ASSERT_TRUE(ip({"link", "set", "mvA", "master", "mvBr"}));
    ASSERT_TRUE(ip({"link", "set", "mvBr", "up"}));
    // The bridge has carrier once a port with carrier forwards; allow the kernel its delay.
    for (int i = 0; i < 300 && status != NEB_NETCON_CONNECTED; ++i) {
      // At most 300 waits of 100 ms, about 30 seconds; the loop ends as soon as the status is
      // reached, and the check after it reports a timeout.
      usleep(100 * 1000);
      EXPECT_EQ(S_OK, NEB_CIcsIcf::findBridge(found, status));
    }
    EXPECT_EQ(NEB_NETCON_CONNECTED, status);
    struct Case {
      const char16_t *guid;
      int bridged;
    };
    // Names are compared whole and with case. "mva", "mv" and "{mvA}" match no port, and an
    // unmatched name answers S_OK with 0.
    for (const Case &c : {Case{u"mvA", 1}, Case{u"mvB", 0}, Case{u"mva", 0}, Case{u"mv", 0}, Case{u"{mvA}", 0}}) {
      EXPECT_EQ(S_OK, NEB_CIcsIcf::isAdapterBridged(c.guid, bridged));
      EXPECT_EQ(c.bridged, bridged) << win32::toUtf8(c.guid);
    }
    ASSERT_TRUE(ip({"link", "set", "mvB", "down"})); // mvA, the only port, loses its carrier
    for (int i = 0; i < 300 && status != NEB_NETCON_MEDIA_DISCONNECTED; ++i) {
      usleep(100 * 1000);
      EXPECT_EQ(S_OK, NEB_CIcsIcf::findBridge(found, status));
    }
    EXPECT_EQ(NEB_NETCON_MEDIA_DISCONNECTED, status);
  });
}

TEST_F(NetUtils, VpnLinksThatAreUpAreFoundAndAllSetDown) {
  runInside([&] {
    // 7 is neither answer, so it shows whether the call wrote the flag.
    char flag = 7;
    EXPECT_EQ(0, doIHaveAnyVPNConnections(flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, disableAllVPNConnections());
    // Five connections: more than a fixed-size list would hold.
    for (const char *name : {"mvT0", "mvT1", "mvT2", "mvT3", "mvT4"}) {
      // Four tun links and one tap link, so that both kinds have to be recognised.
      ASSERT_TRUE(ip({"tuntap", "add", name, "mode", std::string(name) == "mvT4" ? "tap" : "tun"}));
      ASSERT_TRUE(ip({"link", "set", name, "up"}));
    }
    EXPECT_EQ(0, doIHaveAnyVPNConnections(flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(0, disableAllVPNConnections());
    std::vector<win32::adaptercfg::LinkRecord> links;
    // Lists the links directly, so the result does not rest on the function being tested alone.
    ASSERT_TRUE(win32::adaptercfg::listLinks(links));
    for (const auto &link : links) {
      if (link.name.rfind("mvT", 0) == 0) {
        EXPECT_FALSE(link.up()) << link.name;
      }
    }
    EXPECT_EQ(0, doIHaveAnyVPNConnections(flag));
    EXPECT_EQ(0, flag);
    // Links that cannot be listed: a failure, and the flag is left as it was.
    win32::adaptercfg::failLinkListsForTests(true);
    flag = 7;
    EXPECT_EQ(NEB_RAS_FAILED, doIHaveAnyVPNConnections(flag));
    EXPECT_EQ(7, flag);
    EXPECT_EQ(NEB_RAS_FAILED, disableAllVPNConnections());
  });
}

TEST_F(NetUtils, DomainRoundTripAndSettingIdsMatchWhole) {
  runInside([&] {
    NEB_CWmiUtils wmi;
    ASSERT_TRUE(wmi.Initialize());
    int index = -1;
    // This lookup wants the device prefix and the braces around the name. The names refused below
    // each miss one part: the prefix, the case, a letter, the closing brace, or an exact end.
    EXPECT_TRUE(wmi.GetAdapterIndexFromSettingId(u"\\DEVICE\\{mvA}", index));
    EXPECT_EQ(static_cast<int>(if_nametoindex("mvA")), index);
    for (const char16_t *name : {u"mvA", u"\\DEVICE\\{mva}", u"\\DEVICE\\{mv}", u"{mvA", u"\\DEVICE\\{mvA}x"})
      EXPECT_FALSE(wmi.GetAdapterIndexFromSettingId(name, index)) << win32::toUtf8(name);
    LUM_CString domain;
    EXPECT_FALSE(wmi.GetDomain(u"{mvA}", domain)); // no domain yet
    // The domain calls take the name in braces without the device prefix, unlike the index lookup.
    // A bare name or a link that does not exist is refused.
    EXPECT_TRUE(wmi.SetDomain(u"{mvA}", u"home.example"));
    ASSERT_TRUE(wmi.GetDomain(u"{mvA}", domain));
    EXPECT_EQ(std::string("home.example"), win32::toUtf8(domain.wc_str()));
    EXPECT_FALSE(wmi.GetDomain(u"{mvB}", domain));
    EXPECT_FALSE(wmi.GetDomain(u"{MVA}", domain));
    EXPECT_FALSE(wmi.SetDomain(u"mvA", u"x.example"));
    EXPECT_FALSE(wmi.SetDomain(u"{mvGone}", u"x.example"));
    // The longest domain that reads back is taken; one character more is refused and the
    // domain before it stays.
    const std::u16string longest(NEB_CWmiUtils::kMaxDomainLength, u'd'), tooLong(longest + u"d");
    // Pins the constant to 510, the number the comparisons below spell out.
    EXPECT_EQ(510u, longest.size());
    EXPECT_TRUE(wmi.SetDomain(u"{mvA}", longest.c_str()));
    ASSERT_TRUE(wmi.GetDomain(u"{mvA}", domain));
    EXPECT_EQ(std::string(510, 'd'), win32::toUtf8(domain.wc_str()));
    // 511 characters are refused outright, not cut to 510.
    EXPECT_FALSE(wmi.SetDomain(u"{mvA}", tooLong.c_str()));
    ASSERT_TRUE(wmi.GetDomain(u"{mvA}", domain));
    EXPECT_EQ(std::string(510, 'd'), win32::toUtf8(domain.wc_str()));
    wmi.Uninitialize();
  });
}

TEST(SIpAdapterStatusLimits, AdditionsStopAtTheRecordsLimitsAndSlotsAnswerAsTheyAre) {
  SIpAdapterStatus status;
  for (int i = 0; i < 10; ++i) {
    std::u16string address = u"10.0.0." + win32::toUtf16(std::to_string(i + 1));
    status.addIpAddress(address.c_str());
    status.addSubnet(u"255.255.255.0");
  }
  for (int i = 0; i < 6; ++i)
    status.addGateway(u"10.0.0.254", static_cast<unsigned short>(i + 1));
  EXPECT_EQ(9u, status.m_nIpAddressCount);
  EXPECT_EQ(9u, status.m_nSubnetCount);
  EXPECT_EQ(5u, status.m_nGatewayCount);
  EXPECT_EQ(nullptr, status.m_bstrGateways[5]);
  // Metrics are stored as text beside their gateway: index 4 holds "5", and the sixth gateway is
  // dropped along with its metric.
  EXPECT_EQ(std::u16string(u"5"), std::u16string(status.m_bstrGatewayMetrics[4]));
  BSTR address = nullptr, mask = nullptr;
  // Slots 0 to 9 can be asked for although only nine are ever filled. Slot 9 therefore answers
  // true with a null address, while 10 and -1 answer false.
  EXPECT_TRUE(status.getIpAddress(9, &address, &mask));
  EXPECT_EQ(nullptr, address); // the tenth addition was dropped
  EXPECT_FALSE(status.getIpAddress(10, &address, &mask));
  EXPECT_FALSE(status.getIpAddress(-1, &address, &mask));
  EXPECT_TRUE(status.isNullAddress(9));
  // Out of range is not the same as null: an index past the slots answers false here.
  EXPECT_FALSE(status.isNullAddress(10));

  status.clear();
  EXPECT_TRUE(status.getIpAddress(0, &address, &mask));
  EXPECT_EQ(nullptr, address);
  status.addIpAddress(u"169.254.3.4");
  status.addIpAddress(u"0.0.0.0");
  EXPECT_TRUE(status.isAutoConfigAddress(0));
  EXPECT_FALSE(status.isAutoConfigAddress(1));
  EXPECT_TRUE(status.isNullAddress(1));
  BSTR text = nullptr;
  // The string returned belongs to the caller, who frees it with SysFreeString; the same holds for
  // getDhcpServer.
  status.getFirstIpAddress(&text);
  EXPECT_EQ(std::u16string(u"169.254.3.4"), std::u16string(text));
  SysFreeString(text);
  status.setDhcpServer(u"10.0.0.1");
  status.getDhcpServer(&text);
  EXPECT_EQ(std::u16string(u""), std::u16string(text)); // DHCP is off
  SysFreeString(text);
  // The server set while DHCP was off was kept, so switching the flag on is enough to make it
  // readable.
  status.m_nDhcpEnabled = 1;
  status.getDhcpServer(&text);
  EXPECT_EQ(std::u16string(u"10.0.0.1"), std::u16string(text));
  SysFreeString(text);
}

} // namespace
