// The facade's peer, address and certificate operations before networking, in the test
// process: one middleware for the whole test program, since there is one per process. The
// program's libraries sit beside the security provider, so it runs with security.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "VREN_CCertificateStore.h"

#include <filesystem>
#include <fstream>

#include "QuietService.h"

namespace {

using testsupport::QuietService;

// The test programs sit in a folder without the provider library.
class MiddlewareEnvironment : public ::testing::Environment {
public:
  // The home is made first, so that it is in place when the middleware initializes. A failed
  // assertion here keeps googletest from running the tests, so none of them reaches vren() with a
  // null pointer.
  void SetUp() override {
    m_home = std::make_unique<testsupport::DeviceHome>();
    LUM_CApp::getInstance()->initialize();
    s_vren = LUM_VREN_CVREN::getInstance();
    ASSERT_NE(s_vren, nullptr);
    ASSERT_TRUE(s_vren->isSecurityInstalled()) << "the security provider belongs beside the libraries";
    ASSERT_EQ(s_vren->registerService(&s_service, LUM_VREN_EServiceIds_TEST_1), 0);
  }

  // Static because the tests are plain TEST cases without a fixture; null until SetUp has run.
  static LUM_VREN_CVREN *s_vren;
  static QuietService s_service;

private:
  // A member rather than a local of SetUp, so that the home lasts as long as the environment
  // object, which googletest owns once it is registered.
  std::unique_ptr<testsupport::DeviceHome> m_home;
};
LUM_VREN_CVREN *MiddlewareEnvironment::s_vren = nullptr;
QuietService MiddlewareEnvironment::s_service;
::testing::Environment *const s_environment = ::testing::AddGlobalTestEnvironment(new MiddlewareEnvironment);

// Dereferences without a check, so call it from test bodies, not from static initializers, which
// run before SetUp.
LUM_VREN_CVREN &vren() { return *MiddlewareEnvironment::s_vren; }

LUM_CUid uidOf(const char *text) { return LUM_CUid(LUM_CString(text)); }

TEST(FacadePeers, LocalUidAndUnconnectedUidsHaveHandlesBothWays) {
  LUM_CUid local;
  vren().getLocalUid(local);
  LUM_VREN_HUid huid = 0;
  ASSERT_EQ(vren().getHUidFromUid(local, huid), 0);
  EXPECT_EQ(huid, LUM_VREN_HUID_LOCAL);
  LUM_CUid back;
  ASSERT_EQ(vren().getUidFromHUid(LUM_VREN_HUID_LOCAL, back), 0);
  EXPECT_TRUE(back == local);

  // This UID belongs to no connected device. Asking for its handle is enough to have one assigned,
  // and that handle then resolves back to the UID.
  LUM_CUid stranger = uidOf("0000abcd-00000002-00000003-00000004");
  LUM_VREN_HUid first = 0, again = 0;
  ASSERT_EQ(vren().getHUidFromUid(stranger, first), 0);
  ASSERT_EQ(vren().getHUidFromUid(stranger, again), 0);
  EXPECT_EQ(first, again) << "a UID keeps its handle";
  EXPECT_NE(first, LUM_VREN_HUID_LOCAL);
  ASSERT_EQ(vren().getUidFromHUid(first, back), 0);
  EXPECT_TRUE(back == stranger);

  // Having a handle does not imply a connection: the UID resolved just now, yet sending to it is
  // refused with an error code.
  LUM_CMessage message;
  message.pushInt(1);
  EXPECT_EQ(MiddlewareEnvironment::s_service.sendMsg(first, LUM_VREN_EServiceIds_TEST_1, message),
            LUM_VREN_INVALID_HUID)
      << "a handle without a connection cannot be sent to";
}

TEST(FacadePeers, HandlesThatWereNeverGivenAreUnknown) {
  // The u suffix matters: a range-for over a braced list deduces a single element type, so both
  // handles must have the same type.
  for (LUM_VREN_HUid huid : {LUM_VREN_HUID_NONE, 0x7FFFFFFFu}) {
    SCOPED_TRACE(huid);
    LUM_CUid uid;
    EXPECT_EQ(vren().getUidFromHUid(huid, uid), 642);
    EXPECT_EQ(vren().closeConnection(huid), 642);
    EXPECT_EQ(vren().setPeerAuthenticated(huid, true), 642);
    EXPECT_FALSE(vren().isPeerSecure(huid));
    // Filled beforehand so that the isEmpty check shows the failing call clears its output instead
    // of leaving the old text.
    LUM_CString address(_T("stale"));
    EXPECT_EQ(vren().getPeerIPAddr(huid, address), 642);
    EXPECT_TRUE(address.isEmpty());
  }
}

TEST(FacadePeers, BeforeNetworkingThereIsNoAddressAndNoListener) {
  // Each output in this test starts with a value other than the expected one, such as listening
  // true and bound -1, so an output left unwritten fails the check.
  LUM_CString address(_T("stale"));
  vren().getIPAddress(address);
  EXPECT_EQ(address, LUM_CString(_T("0.0.0.0")));
  LUM_CArray<LUM_CString> list;
  list.add(LUM_CString(_T("stale")));
  vren().getIPAddressesList(list);
  EXPECT_EQ(list.getNumberOfElements(), 0);
  bool listening = true;
  int requested = 0, highest = 0, bound = -1;
  vren().getTCPListenInfo(listening, requested, highest, bound);
  EXPECT_FALSE(listening);
  EXPECT_EQ(requested, 7550);
  EXPECT_EQ(highest, 7550);
  EXPECT_EQ(bound, 0);
}

// Without a connector an address that is tried fails with the connector's 610; one that is
// passed over answers 0 without trying.
struct AddressRow {
  const char *address;
  int result;
};
// The zeros cover loopback, port 0, port 70000 (above 65535), a port with a letter, an empty port,
// five number groups, 22 digits (a dotted IPv4 address has at most 15 characters) and empty text.
// The two 610 rows are well formed, one without a port and one with. They show that an attempt
// does report an error here, so 0 means the address was passed over.
const AddressRow kAddressRows[] = {
    {"127.0.0.1", 0},          {"127.9.8.7:7551", 0},      {"localhost:7551", 0}, {"10.1.2.3:0", 0},
    {"10.1.2.3:70000", 0},     {"10.1.2.3:75x", 0},        {"10.1.2.3:", 0},      {"10.1.2.3.4", 0},
    {"1234567890123456789012", 0}, {"", 0},                {"10.1.2.3", 610},     {"10.1.2.3:7551", 610},
};

TEST(FacadePeers, AddressesThatCannotBeAPeerAreNotTried) {
  for (const AddressRow &row : kAddressRows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(vren().addRemotePeer(LUM_CString(row.address).wc_str(), 1), row.result);
  }
}

std::filesystem::path folderOf(const LUM_CString &folder) { return std::string(folder.mb_str()); }

// The temporary stream is closed at the end of the statement, so the file is complete when the
// caller goes on. The stream creates the file but not its folder, which must already exist.
void plant(const std::filesystem::path &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(FacadeCertificates, ANewLocalCertificateIsThisDevicesAndVoidsTheSignaturesOverTheOldOne) {
  VREN_CCertificateStore *store = VREN_CCertificateStore::getInstance();
  // Both planted files have the same name and differ only in folder, so what separates the removed
  // one from the kept one is where it is stored.
  std::filesystem::path signature = folderOf(store->getSignaturesDir()) / "0000abcd-00000002-00000003-00000004.cer";
  std::filesystem::path peer = folderOf(store->getTrustedPeersDir()) / "0000abcd-00000002-00000003-00000004.cer";
  plant(signature, "made over the old certificate");
  plant(peer, "a peer's certificate");
  ASSERT_EQ(vren().generateLocalCertificate(_T("Ann"), _T("Org"), _T("Laptop"), _T("test"), 30), 0);
  bool present = false;
  EXPECT_EQ(vren().isValidCertificatePresent(present), 0);
  EXPECT_TRUE(present);
  EXPECT_FALSE(std::filesystem::exists(signature));
  EXPECT_TRUE(std::filesystem::exists(peer)) << "peers' certificates stay";
  // The tests share one store within this process, and a later one expects the list of trusted
  // peers to be empty.
  std::filesystem::remove(peer);
}

TEST(FacadeCertificates, AStoredSignatureOfAPeerVerifiesAgainstTheCertificateItCovers) {
  // Each certificate test generates its own local certificate, so it does not depend on an earlier
  // test having run.
  ASSERT_EQ(vren().generateLocalCertificate(_T("Ann"), _T("Org"), _T("Laptop"), _T("test"), 30), 0);
  NEB_CCertificateInfo local;
  ASSERT_EQ(vren().getLocalCertificateInfo(local), 0);
  NEB_CBuffer signature;
  // This device plays both parts: it signs its own certificate here, and the result is then
  // imported as if the other UID had sent it.
  ASSERT_EQ(vren().signCertificate(signature, local.m_cData, true, _T("first"), _T("second"), 7), 0);
  LUM_CUid signer = uidOf("0000beef-00000002-00000003-00000004");
  LUM_VREN_HUid huid = 0;
  // Importing takes a handle while verifying takes the UID, so the signer needs a handle first; no
  // connection to it is required.
  ASSERT_EQ(vren().getHUidFromUid(signer, huid), 0);
  ASSERT_EQ(vren().importSignature(huid, signature), 0);

  bool valid = false;
  LUM_CString first, second;
  int value = 0;
  ASSERT_EQ(vren().verifySignature(signer, local.m_cData, valid, first, second, value), 0);
  EXPECT_TRUE(valid);
  EXPECT_EQ(first, LUM_CString(_T("first")));
  EXPECT_EQ(value, 7);

  // Set back to true so that the last check proves the failing call writes false itself.
  valid = true;
  EXPECT_NE(vren().verifySignature(uidOf("0000dead-00000002-00000003-00000004"), local.m_cData, valid, first,
                                   second, value),
            0)
      << "no stored signature for that UID";
  EXPECT_FALSE(valid);
}

TEST(FacadeCertificates, ThisDevicesOwnCertificateIsNeverImportedAsAPeers) {
  ASSERT_EQ(vren().generateLocalCertificate(_T("Ann"), _T("Org"), _T("Laptop"), _T("test"), 30), 0);
  NEB_CCertificateInfo local;
  ASSERT_EQ(vren().getLocalCertificateInfo(local), 0);
  LUM_VREN_HUid huid = 0;
  ASSERT_EQ(vren().getHUidFromUid(uidOf("0000abcd-00000002-00000003-00000004"), huid), 0);
  // The handle belongs to another UID, so the certificate does not match the peer either. The
  // expected 784 is the code for the device's own certificate, not 783, which the namespace tests
  // expect for a third device's certificate.
  EXPECT_EQ(vren().importPeerCertificate(huid, local.m_cData), 784);
  LUM_CArray<NEB_CCertificateInfo> infos;
  ASSERT_EQ(vren().getTrustedPeerInfos(infos), 0);
  // The refused import must leave nothing in the store, not merely return an error.
  EXPECT_EQ(infos.getNumberOfElements(), 0);
}

} // namespace
