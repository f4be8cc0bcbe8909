// The certificate store keeps peers' certificates as files named after their UIDs, in the
// folders of trust, and asks the provider for what is inside them.
#include "VREN_CCertificateStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CConnectionTableMgr.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"

namespace {

namespace fs = std::filesystem;

// The local UID is set in the fixture's SetUp; the other three stand for peers. The text form
// matters, since the tests build file names from it and put it into the certificate texts.
const char kLocal[] = "00000001-00000001-00000001-00000001";
const char kAnn[] = "000000a1-00000001-00000001-00000001";
const char kBob[] = "000000b2-00000001-00000001-00000001";
const char kCid[] = "000000c3-00000001-00000001-00000001";

// Certificates of the tests are text: "user|device|uid|year". "UNREADABLE" cannot be read
// (808); "REFUSED|..." is read but refused by the provider with another code.
class TextProvider : public NEB_SEC_CSSLProvider {
public:
  void getProviderInfo(LUM_CString &, int &, int &) override {}
  int initialize(NEB_SEC_ECryptoTypes) override { return 0; }
  int setPrivateKeyPassword(const LUM_CString &) override { return 0; }
  void shutdown() override {}
  // Answers 1 where the other stubs answer 0: no session is created and the session argument is
  // left untouched.
  int createSSLSession(NEB_SEC_ITransport *, NEB_SEC_CSSLSession *&) override { return 1; }
  int generateLocalCertificate(const LUM_CUid &, const LUM_CString &, const LUM_CString &, const LUM_CString &,
                               const LUM_CString &, int) override {
    return 0;
  }
  int exportLocalCertificate(const LUM_CString &) override { return 0; }
  int getLocalCertificateInfo(NEB_CCertificateInfo &) override { return 0; }
  int getHandshakeCertificate(NEB_CBuffer &) override { return 0; }
  // Stands in for certificate parsing: it fills the subject and the two times from the text and
  // answers 0, 808 or 5. The store can thus be tested on each kind of answer with certificates
  // readable in the test itself.
  int getCertificateInfo(const NEB_CBuffer &certificate, NEB_CCertificateInfo &info) override {
    std::string text(reinterpret_cast<const char *>(certificate.getData()), certificate.getLength());
    // Compares the whole text and leaves before info is touched, so the caller gets a code and no
    // subject.
    if (text == "UNREADABLE")
      return 808;
    int result = 0;
    // The prefix is cut off (8 characters) and parsing goes on, so the caller gets code 5 together
    // with a filled subject. "REFUSED|Bob|Desk|..." yields user "Bob" and device "Desk", as if the
    // prefix were absent.
    if (text.rfind("REFUSED|", 0) == 0) {
      result = 5;
      text = text.substr(8);
    }
    // Fields missing at the end stay empty: "x" gives user "x" and an empty device, UID and year.
    std::stringstream fields(text);
    std::string user, device, uid, year;
    std::getline(fields, user, '|');
    std::getline(fields, device, '|');
    std::getline(fields, uid, '|');
    std::getline(fields, year, '|');
    info.m_cSubject.m_cUserName = LUM_CString(user.c_str());
    info.m_cSubject.m_cDeviceName = LUM_CString(device.c_str());
    info.m_cSubject.m_cUid.assignFrom(LUM_CString(uid.c_str()));
    info.m_sExpiryDate = SYSTEMTIME{};
    // An empty year becomes 2030. Any other year must be a number, because std::stoi throws on
    // text it cannot convert.
    info.m_sExpiryDate.wYear = static_cast<WORD>(year.empty() ? 2030 : std::stoi(year));
    info.m_sExpiryDate.wMonth = 1;
    info.m_sExpiryDate.wDay = 1;
    // Both times are the same, so the year in the text decides, whichever of the two the store
    // looks at.
    info.m_sSecondTime = info.m_sExpiryDate;
    return result;
  }
  int signCertificate(NEB_CBuffer &, const NEB_CBuffer &, bool, const LUM_CString &, const LUM_CString &, int) override {
    return 0;
  }
  int compareCertificateSubjects(const NEB_CBuffer &, const NEB_CBuffer &, bool &) override { return 0; }
  int verifySignature(const NEB_CBuffer &, const NEB_CBuffer &, bool &, LUM_CString &, LUM_CString &, int &) override {
    return 0;
  }
  int deriveDynamicFingerprint(const NEB_CBuffer &, const NEB_CBuffer &, NEB_CBuffer &) override { return 0; }
};

// The casts are needed because the buffer's constructor takes a non-const pointer. Tests often
// pass a temporary string; it lives until the end of the full expression, and so through the store
// call that receives the buffer.
NEB_CBuffer bytes(const std::string &text) {
  return NEB_CBuffer(reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())),
                     static_cast<unsigned int>(text.size()), true);
}

// Takes the length from the buffer, as its bytes need not end in a zero.
std::string textOf(const NEB_CBuffer &buffer) {
  return std::string(reinterpret_cast<const char *>(buffer.getData()), buffer.getLength());
}

std::string narrow(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// One device home for the test program: the application data folder is fixed once per process.
class StoreEnvironment : public ::testing::Environment {
public:
  // The home must exist before the application is initialized, because the data folder is fixed
  // from then on. The work is done here and not in a constructor, since the environment object is
  // created during static initialization, before main runs.
  void SetUp() override {
    m_home = std::make_unique<testsupport::DeviceHome>();
    LUM_CApp::getInstance()->initialize();
  }
  void TearDown() override { m_home.reset(); }

private:
  std::unique_ptr<testsupport::DeviceHome> m_home;
};
::testing::Environment *const s_environment = ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

class CertificateStore : public ::testing::Test {
protected:
  // Each test starts with a store that TearDown of the previous test has not left behind, and with
  // empty folders. The connection table is not destroyed between tests, so handles given out
  // earlier may still be known.
  void SetUp() override {
    m_store = VREN_CCertificateStore::getInstance();
    m_store->setSSLProvider(&m_provider);
    CConnectionTableMgr::getInstance()->setLocalUid(LUM_CUid(LUM_CString(kLocal)));
    // Files outlive the store object, so the folders are emptied here; a certificate left by one
    // test would change lists and existence checks in the next.
    for (const LUM_CString *folder :
         {&m_store->getTrustedPeersDir(), &m_store->getAuthenticatorsDir(), &m_store->getSignaturesDir()}) {
      fs::remove_all(narrow(*folder));
      fs::create_directories(narrow(*folder));
    }
  }
  // Runs before the fixture's members are destroyed, so the store is gone before the provider it
  // points to.
  void TearDown() override { VREN_CCertificateStore::destroyInstance(); }

  // Turns a UID into the handle that the store's peer methods take. It uses EXPECT because ASSERT
  // macros return without a value and cannot stand in a function that returns one.
  LUM_VREN_HUid huidOf(const char *uid) {
    LUM_VREN_HUid huid = 0;
    EXPECT_EQ(CConnectionTableMgr::getInstance()->getHUid(LUM_CUid(LUM_CString(uid)), huid), 0);
    return huid;
  }
  // A peer's file has the same name in both trust folders; which folder holds it tells how far the
  // peer is trusted.
  fs::path trusted(const char *uid) { return fs::path(narrow(m_store->getTrustedPeersDir())) / (std::string(uid) + ".cer"); }
  fs::path authenticator(const char *uid) {
    return fs::path(narrow(m_store->getAuthenticatorsDir())) / (std::string(uid) + ".cer");
  }
  // Writes past the store, and so past its import checks, which is how unreadable and refused
  // files get into the folders. The temporary stream closes at the end of the statement, so the
  // content is on disk before the store looks.
  void plant(const fs::path &file, const std::string &content) { std::ofstream(file) << content; }

  TextProvider m_provider;
  VREN_CCertificateStore *m_store = nullptr;
};

TEST_F(CertificateStore, FoldersLieUnderTheApplicationDataFolder) {
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  EXPECT_EQ(narrow(m_store->getTrustedPeersDir()), narrow(data) + "/Security/Trusted Peers");
  EXPECT_EQ(narrow(m_store->getAuthenticatorsDir()), narrow(data) + "/Security/Trusted Authenticators");
  EXPECT_EQ(narrow(m_store->getSignaturesDir()), narrow(data) + "/Security/Signatures");
}

TEST_F(CertificateStore, ImportWritesTheRawBytesUnderThePeersUid) {
  std::string certificate = std::string("Ann|PDA|") + kAnn + "|2030";
  ASSERT_EQ(m_store->importPeerCertificate(huidOf(kAnn), bytes(certificate)), 0);
  // Reads the file directly, so that an error made alike in the store's writing and reading would
  // still show.
  std::ifstream in(trusted(kAnn));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), certificate);
  NEB_CBuffer back;
  ASSERT_EQ(m_store->getPeerCertificate(huidOf(kAnn), back), 0);
  EXPECT_EQ(textOf(back), certificate);
}

TEST_F(CertificateStore, ImportRefusals) {
  // The first row also names a subject other than Ann, yet expects 784 and not 783: the check for
  // the own certificate takes precedence. The last two rows expect the provider's own code, 808 or
  // 5, to come back unchanged.
  struct {
    const char *why;
    std::string certificate;
    LUM_VREN_HUid huid;
    int result;
  } cases[] = {
      {"own certificate", std::string("Me|Desk|") + kLocal + "|2030", huidOf(kAnn), 784},
      {"subject is another peer", std::string("Bob|Desk|") + kBob + "|2030", huidOf(kAnn), 783},
      {"unknown peer handle", std::string("Ann|PDA|") + kAnn + "|2030", 4000, 642},
      {"provider cannot read it", "UNREADABLE", huidOf(kAnn), 808},
      {"provider refuses it", std::string("REFUSED|Ann|PDA|") + kAnn + "|2030", huidOf(kAnn), 5},
  };
  for (const auto &entry : cases) {
    EXPECT_EQ(m_store->importPeerCertificate(entry.huid, bytes(entry.certificate)), entry.result) << entry.why;
    EXPECT_FALSE(fs::exists(trusted(kAnn))) << entry.why << ": nothing is written";
  }
}

TEST_F(CertificateStore, WithoutProviderImportAnswers604) {
  // SetUp installs the provider again for the next test. The handle is valid here, so the missing
  // provider is what decides the answer.
  m_store->setSSLProvider(nullptr);
  EXPECT_EQ(m_store->importPeerCertificate(huidOf(kAnn), bytes("x")), 604);
}

TEST_F(CertificateStore, ReimportReplacesTheFileAndRemovesTheAuthenticatorCopy) {
  LUM_VREN_HUid ann = huidOf(kAnn);
  ASSERT_EQ(m_store->importPeerCertificate(ann, bytes(std::string("Ann|PDA|") + kAnn + "|2030")), 0);
  ASSERT_EQ(m_store->setAuthenticationsTrusted(ann, true), 0);
  EXPECT_FALSE(fs::exists(trusted(kAnn)));
  EXPECT_TRUE(fs::exists(authenticator(kAnn)));

  // At this point the trusted peers folder holds no file for Ann, so the store has to look among
  // the authenticators as well.
  NEB_CBuffer read;
  ASSERT_EQ(m_store->getPeerCertificate(ann, read), 0) << "an authenticator's file is the peer's certificate";
  EXPECT_EQ(textOf(read), std::string("Ann|PDA|") + kAnn + "|2030");

  // The new certificate differs in device and year. Importing it puts the peer back among the
  // trusted peers, so the authenticator status given to the old certificate does not pass to the
  // new one.
  ASSERT_EQ(m_store->importPeerCertificate(ann, bytes(std::string("Ann|Laptop|") + kAnn + "|2031")), 0);
  EXPECT_TRUE(fs::exists(trusted(kAnn)));
  EXPECT_FALSE(fs::exists(authenticator(kAnn)));
}

TEST_F(CertificateStore, TrustMovesTheFileBackAndForth) {
  LUM_VREN_HUid ann = huidOf(kAnn);
  ASSERT_EQ(m_store->importPeerCertificate(ann, bytes(std::string("Ann|PDA|") + kAnn + "|2030")), 0);
  ASSERT_EQ(m_store->setAuthenticationsTrusted(ann, true), 0);
  LUM_CArray<LUM_CUid> list;
  m_store->getAuthenticatorList(list);
  ASSERT_EQ(list.getNumberOfElements(), 1);
  EXPECT_TRUE(list[0] == LUM_CUid(LUM_CString(kAnn)));
  ASSERT_EQ(m_store->setAuthenticationsTrusted(ann, false), 0);
  EXPECT_TRUE(fs::exists(trusted(kAnn)));
  EXPECT_FALSE(fs::exists(authenticator(kAnn)));
  // An unknown handle gets the same 642 as it does on import.
  EXPECT_EQ(m_store->setAuthenticationsTrusted(4000, true), 642);
}

TEST_F(CertificateStore, CertificateListIsSortedByUserThenDeviceIgnoringCase) {
  plant(trusted(kAnn), std::string("Ann|PDA|") + kAnn + "|2030");
  plant(trusted(kBob), std::string("Bob|Desk|") + kBob + "|2030");
  // The lower-case "ann" sits in the other folder, so the list must join both. Ignoring case, the
  // two users are equal and the device decides: Laptop before PDA. A comparison by case would put
  // "ann" last, after "Bob".
  plant(authenticator(kCid), std::string("ann|Laptop|") + kCid + "|2030");
  LUM_CArray<NEB_CCertificateInfo> infos;
  // An entry put in beforehand: if the store appended to the list, the count would be 4 and not 3.
  infos.add(NEB_CCertificateInfo());
  ASSERT_EQ(m_store->getCertificateInfos(infos), 0);
  ASSERT_EQ(infos.getNumberOfElements(), 3) << "the list is replaced";
  EXPECT_EQ(narrow(infos[0].m_cSubject.m_cUserName) + "/" + narrow(infos[0].m_cSubject.m_cDeviceName), "ann/Laptop");
  EXPECT_EQ(narrow(infos[1].m_cSubject.m_cUserName) + "/" + narrow(infos[1].m_cSubject.m_cDeviceName), "Ann/PDA");
  EXPECT_EQ(narrow(infos[2].m_cSubject.m_cUserName) + "/" + narrow(infos[2].m_cSubject.m_cDeviceName), "Bob/Desk");
}

TEST_F(CertificateStore, UnreadableFilesAreLeftOutAndRefusedOnesAreNeverValid) {
  // Three files, two entries: 808 drops Ann's file, while Bob's code 5 keeps him in the list with
  // that code as his validation result.
  plant(trusted(kAnn), "UNREADABLE");
  plant(trusted(kBob), std::string("REFUSED|Bob|Desk|") + kBob + "|2030");
  plant(trusted(kCid), std::string("Cid|Desk|") + kCid + "|2030");
  LUM_CArray<NEB_CCertificateInfo> infos;
  ASSERT_EQ(m_store->getTrustedPeerInfos(infos), 0);
  ASSERT_EQ(infos.getNumberOfElements(), 2);
  for (int i = 0; i < infos.getNumberOfElements(); ++i) {
    // Entries are told apart by UID, so the check does not depend on their order.
    bool bob = infos[i].m_cSubject.m_cUid == LUM_CUid(LUM_CString(kBob));
    EXPECT_EQ(infos[i].m_iValidationResult, bob ? 5 : 0);
  }
}

TEST_F(CertificateStore, RemovalByTimeTakesOldCertificatesWithTheirSignaturesOnly) {
  plant(trusted(kAnn), std::string("Ann|PDA|") + kAnn + "|2001");
  plant(trusted(kBob), std::string("Bob|Desk|") + kBob + "|2030");
  plant(trusted(kCid), "UNREADABLE");
  // A signature bears the same file name as the certificate it belongs to, in a folder of its own.
  // Its content here is no certificate, so it has to be found by name.
  fs::path annSignature = fs::path(narrow(m_store->getSignaturesDir())) / (std::string(kAnn) + ".cer");
  plant(annSignature, "signature");
  // The limit is 1 January 2010: Ann's 2001 lies before it, Bob's 2030 after it. Cid's file yields
  // no time to compare and stays.
  ASSERT_EQ(m_store->removeCertsAndSignatures(LUM_CTime(2010, 1, 1, 0, 0, 0, 0)), 0);
  EXPECT_FALSE(fs::exists(trusted(kAnn)));
  EXPECT_FALSE(fs::exists(annSignature));
  EXPECT_TRUE(fs::exists(trusted(kBob)));
  EXPECT_TRUE(fs::exists(trusted(kCid))) << "a file the provider cannot read is never removed by time";
}

TEST_F(CertificateStore, AuthenticatorListSkipsFilesNotNamedAfterAUid) {
  // Both files hold "x", which contains no UID, so the entry for Ann can come from the file name
  // alone. "notes.cer" has the right extension but no UID before it.
  plant(authenticator(kAnn), "x");
  plant(fs::path(narrow(m_store->getAuthenticatorsDir())) / "notes.cer", "x");
  LUM_CArray<LUM_CUid> list;
  ASSERT_EQ(m_store->getAuthenticatorList(list), 0);
  ASSERT_EQ(list.getNumberOfElements(), 1);
}

TEST_F(CertificateStore, SignaturesAreStoredApartAndRemovedWithEverything) {
  LUM_VREN_HUid ann = huidOf(kAnn);
  ASSERT_EQ(m_store->importSignature(ann, bytes("first")), 0);
  // A second import for the same peer overwrites the first; the bytes are stored without having to
  // be a certificate.
  ASSERT_EQ(m_store->importSignature(ann, bytes("second")), 0);
  NEB_CBuffer signature;
  ASSERT_EQ(m_store->getSignature(LUM_CUid(LUM_CString(kAnn)), signature), 0);
  EXPECT_EQ(textOf(signature), "second");
  // Gives the trusted peers folder something to lose, so that finding it empty below proves a
  // removal.
  ASSERT_EQ(m_store->importPeerCertificate(ann, bytes(std::string("Ann|PDA|") + kAnn + "|2030")), 0);
  ASSERT_EQ(m_store->removeAllCertsAndSignatures(), 0);
  EXPECT_TRUE(fs::is_empty(narrow(m_store->getTrustedPeersDir())));
  EXPECT_TRUE(fs::is_empty(narrow(m_store->getSignaturesDir())));
  EXPECT_NE(m_store->getSignature(LUM_CUid(LUM_CString(kAnn)), signature), 0);
}

} // namespace
