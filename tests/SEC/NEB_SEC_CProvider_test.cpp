// The provider's local certificate, its key store and the certificate operations, checked
// against OpenSSL itself and the openssl command-line tool.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_SEC_CSignedCertificate.h"
#include "SecTestSupport.h"

using namespace sectest;

namespace {

const std::string kOpenssl = "openssl";

unsigned modeOf(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
  return info.st_mode & 07777;
}

time_t toTime(const SYSTEMTIME &time) {
  struct tm parts {};
  parts.tm_year = time.wYear - 1900;
  parts.tm_mon = time.wMonth - 1;
  parts.tm_mday = time.wDay;
  parts.tm_hour = time.wHour;
  parts.tm_min = time.wMinute;
  parts.tm_sec = time.wSecond;
  return timegm(&parts);
}

std::vector<unsigned char> sha256(const std::vector<unsigned char> &bytes) {
  std::vector<unsigned char> digest(32);
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// The private scalar of the key stored in a key folder (unencrypted key only).
std::vector<unsigned char> privateScalar(const std::string &keyFile) {
  std::vector<unsigned char> pem = readFile(keyFile);
  BIO *memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY *key = PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr);
  BIO_free(memory);
  std::vector<unsigned char> scalar(32);
  BIGNUM *number = nullptr;
  if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &number) == 1)
    BN_bn2binpad(number, scalar.data(), static_cast<int>(scalar.size()));
  else
    scalar.clear();
  BN_free(number);
  EVP_PKEY_free(key);
  return scalar;
}

std::string hex(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string opensslSubject(const std::string &derFile) {
  return run(kOpenssl + " x509 -inform DER -in '" + derFile + "' -noout -subject -nameopt oneline,-esc_msb");
}

class ProviderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(0, alice.generate(_T("Alice Zo\u00eb"), _T("Laptop")));
    ASSERT_EQ(0, bob.generate(_T("Bob"), _T("Desk")));
    ASSERT_EQ(0, carol.generate(_T("Carol"), _T("Phone")));
  }
  NEB_CBuffer signedBy(Device &signer, const std::vector<unsigned char> &certificate, int value = 7) {
    NEB_CBuffer signature;
    EXPECT_EQ(0, signer.provider->signCertificate(signature, bufferOf(certificate), true, _T("first"),
                                                  _T("Alice Zo\u00eb"), value));
    return signature;
  }
  Device alice{"alice"}, bob{"bob"}, carol{"carol"};
  testsupport::TempDir scratch;
};

} // namespace

TEST_F(ProviderTest, LocalCertificateNamesUserDeviceAndUidAndIsValid) {
  NEB_CCertificateInfo info;
  ASSERT_EQ(0, alice.provider->getLocalCertificateInfo(info));
  EXPECT_EQ(LUM_CString(_T("Alice Zo\u00eb")), info.m_cSubject.m_cUserName);
  EXPECT_EQ(LUM_CString(_T("Laptop")), info.m_cSubject.m_cDeviceName);
  EXPECT_TRUE(info.m_cSubject.m_cUid == alice.uid);
  EXPECT_TRUE(info.m_cSecondName.m_cUid == alice.uid);
  EXPECT_EQ(0, info.m_iValidationResult);
  EXPECT_EQ(alice.certificate(), bytesOf(info.m_cData));
  std::vector<unsigned char> digest = sha256(alice.certificate());
  EXPECT_EQ(0, memcmp(digest.data(), info.m_aucFingerprint, sizeof(info.m_aucFingerprint)));
  time_t now = time(nullptr);
  EXPECT_LE(std::abs(toTime(info.m_sFirstTime) - now), 60);
  EXPECT_EQ(360 * 86400, toTime(info.m_sExpiryDate) - toTime(info.m_sFirstTime));
}

TEST_F(ProviderTest, KeyAndCertificateAreKeptForTheOwnerAloneAndSurviveARestart) {
  EXPECT_EQ(0700u, modeOf(alice.keyFolder));
  EXPECT_EQ(0600u, modeOf(alice.keyFolder + "/local.key"));
  EXPECT_EQ(0600u, modeOf(alice.keyFolder + "/local.cer"));
  std::vector<unsigned char> key = readFile(alice.keyFolder + "/local.key");
  EXPECT_TRUE(contains(key, "-----BEGIN PRIVATE KEY-----"));

  NEB_SEC_CProvider restarted([this] { return alice.keyFolder; });
  NEB_CBuffer certificate;
  ASSERT_EQ(0, restarted.getHandshakeCertificate(certificate));
  EXPECT_EQ(alice.certificate(), bytesOf(certificate));
}

TEST(ProviderKeyStore, FolderThatOthersCouldOpenIsClosedBeforeTheKeyGoesIn) {
  Device device("device");
  std::filesystem::create_directories(device.keyFolder);
  ::chmod(device.keyFolder.c_str(), 0755);
  ASSERT_EQ(0, device.generate(_T("Dana"), _T("Tablet")));
  EXPECT_EQ(0700u, modeOf(device.keyFolder));
  EXPECT_EQ(0600u, modeOf(device.keyFolder + "/local.key"));
}

// With a private-key password the key is stored encrypted, and only that password opens it.
TEST(ProviderKeyStore, PasswordProtectedKeyOpensOnlyWithItsPassword) {
  Device device("device");
  device.provider->setPrivateKeyPassword(_T("correct horse"));
  ASSERT_EQ(0, device.generate(_T("Dana"), _T("Tablet")));
  std::vector<unsigned char> key = readFile(device.keyFolder + "/local.key");
  EXPECT_TRUE(contains(key, "-----BEGIN ENCRYPTED PRIVATE KEY-----"));
  EXPECT_FALSE(contains(key, "-----BEGIN PRIVATE KEY-----"));

  struct Case {
    const TCHAR *password;
    int expected;
  };
  const Case cases[] = {{_T("correct horse"), 0}, {_T(""), 905}, {_T("wrong horse"), 905}};
  for (const Case &c : cases) {
    SCOPED_TRACE(utf8(c.password));
    NEB_SEC_CProvider restarted([&] { return device.keyFolder; });
    restarted.setPrivateKeyPassword(c.password);
    NEB_CBuffer certificate;
    EXPECT_EQ(c.expected, restarted.getHandshakeCertificate(certificate));
  }
}

TEST_F(ProviderTest, RefusedGenerationLeavesTheCertificateAsItWas) {
  std::vector<unsigned char> before = alice.certificate();
  LUM_CString tooLong;
  for (int i = 0; i < 65; ++i)
    tooLong += _T("x");
  EXPECT_EQ(902, alice.generate(_T("Alice"), _T("Laptop"), 0));
  EXPECT_EQ(902, alice.generate(_T("Alice"), _T("Laptop"), -5));
  EXPECT_EQ(902, alice.generate(tooLong, _T("Laptop")));
  EXPECT_EQ(before, alice.certificate());
  NEB_SEC_CProvider restarted([this] { return alice.keyFolder; });
  NEB_CBuffer stored;
  ASSERT_EQ(0, restarted.getHandshakeCertificate(stored));
  EXPECT_EQ(before, bytesOf(stored));
}

TEST(ProviderWithoutCertificate, OperationsThatNeedTheLocalCertificateAnswer901) {
  Device device("device");
  NEB_CCertificateInfo info;
  NEB_CBuffer bytes;
  EXPECT_EQ(901, device.provider->getLocalCertificateInfo(info));
  EXPECT_EQ(901, device.provider->getHandshakeCertificate(bytes));
  EXPECT_EQ(901, device.provider->exportLocalCertificate(NEB_SEC_fromUtf8((device.home / "out.cer").string())));
  EXPECT_FALSE(std::filesystem::exists(device.home / "out.cer"));
}

TEST_F(ProviderTest, ExportedCertificateIsReadByOpensslWithItsSubjectAndHoldsNoPrivateKey) {
  std::string exported = (scratch / "alice.cer").string();
  ASSERT_EQ(0, alice.provider->exportLocalCertificate(NEB_SEC_fromUtf8(exported)));
  std::string subject = opensslSubject(exported);
  EXPECT_NE(std::string::npos, subject.find("CN = Alice Zo\xc3\xab")) << subject;
  EXPECT_NE(std::string::npos, subject.find("OU = Laptop")) << subject;
  EXPECT_NE(std::string::npos, subject.find("UID = " + utf8(alice.uid))) << subject;

  std::vector<unsigned char> bytes = readFile(exported);
  EXPECT_EQ(alice.certificate(), bytes);
  std::vector<unsigned char> scalar = privateScalar(alice.keyFolder + "/local.key");
  ASSERT_EQ(32u, scalar.size());
  EXPECT_FALSE(contains(bytes, scalar));
  EXPECT_FALSE(contains(bytes, "PRIVATE"));
  bool isKey = true;
  run(kOpenssl + " pkey -inform DER -in '" + exported + "' -noout", &isKey);
  EXPECT_FALSE(isKey);
}

TEST_F(ProviderTest, ExportIntoAMissingFolderFailsAndWritesNothing) {
  std::filesystem::path target = scratch / "missing" / "alice.cer";
  EXPECT_EQ(906, alice.provider->exportLocalCertificate(NEB_SEC_fromUtf8(target.string())));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Nothing the provider reports or traces may carry the private key.
TEST_F(ProviderTest, ReportsAndTracesNeverCarryThePrivateKey) {
  std::string logFile = (scratch / "trace.log").string();
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  ASSERT_NE(nullptr, handler);
  handler->setTraceMask(0xffffffff);
  handler->openLogFile(NEB_SEC_fromUtf8(logFile), _T("test"), 1, 1, 1024, 0);
  std::vector<unsigned char> scalar = privateScalar(alice.keyFolder + "/local.key");
  std::vector<unsigned char> keyFile = readFile(alice.keyFolder + "/local.key");

  // Failures that concern the key, and the ordinary paths through it.
  NEB_SEC_CProvider locked([this] { return alice.keyFolder; });
  locked.setPrivateKeyPassword(_T("not this one"));
  NEB_CBuffer bytes;
  EXPECT_EQ(0, locked.getHandshakeCertificate(bytes)); // the key is not encrypted: no password needed
  ::chmod((alice.keyFolder + "/local.key").c_str(), 0644);
  writeFile(alice.keyFolder + "/local.key", std::vector<unsigned char>(keyFile.begin(), keyFile.begin() + 60));
  NEB_SEC_CProvider broken([this] { return alice.keyFolder; });
  EXPECT_NE(0, broken.getHandshakeCertificate(bytes));
  signedBy(bob, alice.certificate());
  bob.provider->exportLocalCertificate(NEB_SEC_fromUtf8((scratch / "missing" / "x.cer").string()));

  handler->closeLogFile();
  handler->setTraceMask(0);
  std::vector<unsigned char> log = readFile(logFile);
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(contains(log, scalar));
  EXPECT_FALSE(contains(log, hex(scalar)));
  EXPECT_FALSE(contains(log, "PRIVATE KEY-----\n"));
  std::string body(keyFile.begin() + 28, keyFile.begin() + 60);
  EXPECT_FALSE(contains(log, body));
}

TEST_F(ProviderTest, UnreadableBytesAreNoCertificate) {
  std::vector<unsigned char> certificate = alice.certificate();
  const std::vector<unsigned char> cases[] = {
      {},
      {0x00},
      {'n', 'o', 't', ' ', 'a', ' ', 'c', 'e', 'r', 't'},
      std::vector<unsigned char>(certificate.begin(), certificate.begin() + certificate.size() / 2),
      std::vector<unsigned char>(certificate.begin(), certificate.end() - 1),
  };
  for (const auto &bytes : cases) {
    SCOPED_TRACE(bytes.size());
    NEB_CCertificateInfo info;
    info.m_iNumber = 42;
    EXPECT_EQ(808, alice.provider->getCertificateInfo(bufferOf(bytes), info));
    EXPECT_EQ(42, info.m_iNumber); // the record is left as it was
  }
}

TEST_F(ProviderTest, CertificateWithABrokenSignatureIsReadButNotAccepted) {
  std::vector<unsigned char> tampered = bob.certificate();
  tampered.back() ^= 0x01;
  NEB_CCertificateInfo info;
  ASSERT_EQ(0, alice.provider->getCertificateInfo(bufferOf(tampered), info));
  EXPECT_NE(0, info.m_iValidationResult);
  EXPECT_EQ(LUM_CString(_T("Bob")), info.m_cSubject.m_cUserName);
}

// A certificate made by the openssl tool with the same subject fields reads like our own,
// in either encoding.
TEST_F(ProviderTest, CertificateMadeByOpensslIsReadWithItsSubjectFields) {
  LUM_CUid uid;
  uid.generate();
  std::string base = scratch.str() + "/erin";
  bool made = false;
  std::string output = run(kOpenssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -utf8 -nodes -days 30" +
                               " -subj '/CN=Erin/OU=Phone/UID=" + utf8(uid) + "' -keyout " + base + ".key -out " + base +
                               ".pem",
                           &made);
  ASSERT_TRUE(made) << output;
  run(kOpenssl + " x509 -in " + base + ".pem -outform DER -out " + base + ".der");
  for (const char *form : {".pem", ".der"}) {
    SCOPED_TRACE(form);
    NEB_CCertificateInfo info;
    ASSERT_EQ(0, alice.provider->getCertificateInfo(bufferOf(readFile(base + form)), info));
    EXPECT_EQ(LUM_CString(_T("Erin")), info.m_cSubject.m_cUserName);
    EXPECT_EQ(LUM_CString(_T("Phone")), info.m_cSubject.m_cDeviceName);
    EXPECT_TRUE(info.m_cSubject.m_cUid == uid);
    EXPECT_EQ(0, info.m_iValidationResult);
  }
}

TEST_F(ProviderTest, SubjectsMatchOnlyForTheSameNamesWithTheSameKey) {
  // Alice again: the same names and UID, but a key of its own, as anyone could make.
  Device impostor("impostor");
  impostor.uid = alice.uid;
  ASSERT_EQ(0, impostor.generate(_T("Alice Zo\u00eb"), _T("Laptop")));
  NEB_CBuffer aliceSigned = signedBy(bob, alice.certificate());

  struct Case {
    const char *name;
    std::vector<unsigned char> first, second;
    bool match;
  };
  const Case cases[] = {
      {"the same certificate", alice.certificate(), alice.certificate(), true},
      {"a copy signed by a peer", bytesOf(aliceSigned), alice.certificate(), true},
      {"another device", alice.certificate(), bob.certificate(), false},
      {"the same names with another key", alice.certificate(), impostor.certificate(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool match = !c.match;
    EXPECT_EQ(0, carol.provider->compareCertificateSubjects(bufferOf(c.first), bufferOf(c.second), match));
    EXPECT_EQ(c.match, match);
  }
  bool match = true;
  EXPECT_EQ(808, carol.provider->compareCertificateSubjects(bufferOf({1, 2, 3}), bufferOf(alice.certificate()), match));
  EXPECT_FALSE(match);
}

TEST_F(ProviderTest, DynamicFingerprintIsTheSha256OfCertificateAndSaltOnEveryDevice) {
  std::vector<unsigned char> certificate = bob.certificate();
  std::vector<unsigned char> salt = {0x5a};
  NEB_CBuffer atAlice, atBob, otherSalt;
  ASSERT_EQ(0, alice.provider->deriveDynamicFingerprint(bufferOf(certificate), bufferOf(salt), atAlice));
  ASSERT_EQ(0, bob.provider->deriveDynamicFingerprint(bufferOf(certificate), bufferOf(salt), atBob));
  std::vector<unsigned char> joined = certificate;
  joined.push_back(0x5a);
  EXPECT_EQ(sha256(joined), bytesOf(atAlice));
  EXPECT_EQ(bytesOf(atAlice), bytesOf(atBob));
  ASSERT_EQ(0, alice.provider->deriveDynamicFingerprint(bufferOf(certificate), bufferOf({0x5b}), otherSalt));
  EXPECT_NE(bytesOf(atAlice), bytesOf(otherSalt));
  EXPECT_EQ(902, alice.provider->deriveDynamicFingerprint(NEB_CBuffer(), bufferOf(salt), otherSalt));
}

TEST_F(ProviderTest, SignatureSpeaksForTheSignedCertificateAndForItsSigner) {
  NEB_CBuffer signature = signedBy(alice, bob.certificate(), 12);
  struct Case {
    const char *name;
    std::vector<unsigned char> against;
    bool valid;
  };
  const Case cases[] = {
      {"the signed certificate", bob.certificate(), true},
      {"the signer's certificate", alice.certificate(), true},
      {"a third device", carol.certificate(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool valid = !c.valid;
    LUM_CString first, second;
    int value = 0;
    ASSERT_EQ(0, bob.provider->verifySignature(signature, bufferOf(c.against), valid, first, second, value));
    EXPECT_EQ(c.valid, valid);
    EXPECT_EQ(LUM_CString(_T("first")), first);
    EXPECT_EQ(LUM_CString(_T("Alice Zo\u00eb")), second);
    EXPECT_EQ(12, value);
  }

  // Checked for its signer as well, only what the signer signed counts: Alice's signature of
  // Bob's certificate cannot be handed back to Alice as if Bob had signed hers.
  struct ByCase {
    const char *name;
    std::vector<unsigned char> covered;
    std::vector<unsigned char> signer;
    bool valid;
  };
  const ByCase byCases[] = {
      {"Bob's certificate signed by Alice", bob.certificate(), alice.certificate(), true},
      {"handed back to its signer as the signed one", alice.certificate(), alice.certificate(), false},
      {"named as made by Bob", bob.certificate(), bob.certificate(), false},
      {"made by a third device", bob.certificate(), carol.certificate(), false},
  };
  for (const ByCase &c : byCases) {
    SCOPED_TRACE(c.name);
    bool valid = !c.valid;
    ASSERT_EQ(0, alice.provider->verifySignatureBy(signature, bufferOf(c.covered), bufferOf(c.signer), valid));
    EXPECT_EQ(c.valid, valid);
  }
  bool unread = true;
  EXPECT_EQ(808, alice.provider->verifySignatureBy(signature, bufferOf({1, 2}), bufferOf(alice.certificate()), unread));
  EXPECT_FALSE(unread);

  // The signed copy still reads as Bob's certificate, now naming its signer.
  NEB_CCertificateInfo info;
  ASSERT_EQ(0, carol.provider->getCertificateInfo(signature, info));
  EXPECT_TRUE(info.m_cSubject.m_cUid == bob.uid);
  EXPECT_TRUE(info.m_cSecondName.m_cUid == alice.uid);
  EXPECT_EQ(12, info.m_iNumber);
  EXPECT_TRUE(info.m_bFlag);
  EXPECT_EQ(0, info.m_iValidationResult);
}

TEST_F(ProviderTest, ChangedSignedCopyNoLongerVerifies) {
  std::vector<unsigned char> signature = bytesOf(signedBy(alice, bob.certificate()));
  size_t certificateLength = bob.certificate().size();
  size_t length = signature.size();
  size_t signatureLength = (size_t(signature[length - 2]) << 8) | size_t(signature[length - 1]);
  // From the end: length (4), signature, time (8), flag (1), value (4).
  size_t valueOffset = length - 4 - signatureLength - 8 - 1 - 4;
  struct Case {
    const char *name;
    size_t offset;
  };
  const Case cases[] = {
      {"a byte of the signed certificate's names", 60},
      {"a byte of the signer's certificate", certificateLength + 40},
      {"a byte of the value", valueOffset + 3},
      {"a byte of the signature", signature.size() - 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> changed = signature;
    changed[c.offset] ^= 0x04;
    bool valid = true;
    LUM_CString first, second;
    int value = 0;
    int result = bob.provider->verifySignature(bufferOf(changed), bufferOf(bob.certificate()), valid, first, second, value);
    EXPECT_TRUE(result == 0 || result == 808) << result;
    EXPECT_FALSE(valid);
    NEB_CCertificateInfo info;
    if (carol.provider->getCertificateInfo(bufferOf(changed), info) == 0) {
      EXPECT_NE(0, info.m_iValidationResult);
    }
  }
  for (size_t cut : {size_t(1), size_t(4), size_t(100)}) {
    SCOPED_TRACE(cut);
    bool valid = true;
    LUM_CString first, second;
    int value = 0;
    std::vector<unsigned char> shorter(signature.begin(), signature.end() - static_cast<long>(cut));
    EXPECT_EQ(808, bob.provider->verifySignature(bufferOf(shorter), bufferOf(bob.certificate()), valid, first, second,
                                                 value));
    EXPECT_FALSE(valid);
  }
}

// A signed copy comes from a peer: no change of any byte, nor any cut, may make it pass
// or upset the reader.
TEST_F(ProviderTest, EveryChangedByteAndEveryCutOfASignedCopyIsRefused) {
  std::vector<unsigned char> signature = bytesOf(signedBy(alice, bob.certificate()));
  NEB_CBuffer against = bufferOf(bob.certificate());
  auto refused = [&](const std::vector<unsigned char> &bytes) {
    bool valid = false;
    LUM_CString first, second;
    int value = 0;
    int result = bob.provider->verifySignature(bufferOf(bytes), against, valid, first, second, value);
    NEB_CCertificateInfo info;
    int read = carol.provider->getCertificateInfo(bufferOf(bytes), info);
    return (result == 0 || result == 808) && !valid && (read == 808 || (read == 0 && info.m_iValidationResult != 0));
  };
  size_t certificateLength = bob.certificate().size();
  // Every byte of the signature block; a sample of the certificates (each a DER whole whose
  // parser OpenSSL answers for).
  size_t signerEnd = certificateLength + 8 + alice.certificate().size();
  auto step = [&](size_t offset) {
    bool inCertificate = offset < certificateLength || (offset > certificateLength + 8 && offset < signerEnd);
    return inCertificate ? 11 : 1;
  };
  for (size_t offset = 0; offset < signature.size(); offset += step(offset)) {
    std::vector<unsigned char> changed = signature;
    changed[offset] ^= 0x80;
    ASSERT_TRUE(refused(changed)) << "changed byte " << offset;
  }
  for (size_t length = 0; length < signature.size(); length += step(length)) {
    // Cut right after the certificate, what is left is Bob's plain certificate: readable,
    // but no signature.
    std::vector<unsigned char> cut(signature.begin(), signature.begin() + static_cast<long>(length));
    if (length == certificateLength)
      EXPECT_EQ(bob.certificate(), cut);
    else
      ASSERT_TRUE(refused(cut)) << "cut at " << length;
  }
}

// Callers that sign a copy in place hand the certificate in the output buffer.
TEST_F(ProviderTest, CertificateHandedInTheOutputBufferIsSignedInPlace) {
  NEB_CBuffer copy = bufferOf(bob.certificate());
  std::vector<unsigned char> sixteen(16, 0xab);
  ASSERT_EQ(0, alice.provider->signCertificate(copy, bufferOf(sixteen), false, _T(""), _T("Alice"), 3));
  bool valid = false;
  LUM_CString first, second;
  int value = 0;
  ASSERT_EQ(0, bob.provider->verifySignature(copy, bufferOf(bob.certificate()), valid, first, second, value));
  EXPECT_TRUE(valid);
  EXPECT_EQ(LUM_CString(_T("Alice")), second);
  EXPECT_EQ(3, value);

  NEB_CBuffer nothing;
  EXPECT_EQ(808, alice.provider->signCertificate(nothing, bufferOf(sixteen), false, _T(""), _T("Alice"), 3));
}

// The signature is plain ECDSA with SHA-256 over the bytes before it.
TEST_F(ProviderTest, ProviderSignatureVerifiesWithOpensslDgst) {
  std::vector<unsigned char> signedCopy = bytesOf(signedBy(alice, bob.certificate()));
  size_t length = signedCopy.size();
  size_t signatureLength = (size_t(signedCopy[length - 4]) << 24) | (size_t(signedCopy[length - 3]) << 16) |
                           (size_t(signedCopy[length - 2]) << 8) | size_t(signedCopy[length - 1]);
  ASSERT_LT(signatureLength, length);
  std::string dir = scratch.str();
  std::vector<unsigned char> covered(signedCopy.begin(), signedCopy.end() - 4 - static_cast<long>(signatureLength));
  writeFile(dir + "/covered", covered);
  writeFile(dir + "/signature", std::vector<unsigned char>(signedCopy.end() - 4 - static_cast<long>(signatureLength),
                                                           signedCopy.end() - 4));
  ASSERT_EQ(0, alice.provider->exportLocalCertificate(NEB_SEC_fromUtf8(dir + "/alice.cer")));
  run(kOpenssl + " x509 -inform DER -in " + dir + "/alice.cer -pubkey -noout > " + dir + "/alice.pub");

  bool verified = false;
  std::string output = run(kOpenssl + " dgst -sha256 -verify " + dir + "/alice.pub -signature " + dir + "/signature " +
                               dir + "/covered",
                           &verified);
  EXPECT_TRUE(verified) << output;
  EXPECT_NE(std::string::npos, output.find("Verified OK")) << output;

  covered[10] ^= 1;
  writeFile(dir + "/covered", covered);
  run(kOpenssl + " dgst -sha256 -verify " + dir + "/alice.pub -signature " + dir + "/signature " + dir + "/covered",
      &verified);
  EXPECT_FALSE(verified);
}

TEST_F(ProviderTest, SignatureMadeWithOpensslVerifiesInTheProvider) {
  std::string dir = scratch.str();
  LUM_CUid signerUid;
  signerUid.generate();
  bool made = false;
  std::string output = run(kOpenssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30" +
                               " -subj '/CN=Frank/OU=Server/UID=" + utf8(signerUid) + "' -keyout " + dir +
                               "/frank.key -outform DER -out " + dir + "/frank.cer",
                           &made);
  ASSERT_TRUE(made) << output;

  NEB_SEC_TSignature fields;
  fields.signer = readFile(dir + "/frank.cer");
  fields.firstText = "made";
  fields.secondText = "Frank";
  fields.value = -3;
  fields.signingTime = time(nullptr);
  std::vector<unsigned char> covered = NEB_SEC_CSignedCertificate::covered(bob.certificate(), fields);
  writeFile(dir + "/covered", covered);
  output = run(kOpenssl + " dgst -sha256 -sign " + dir + "/frank.key -out " + dir + "/signature " + dir + "/covered",
               &made);
  ASSERT_TRUE(made) << output;
  std::vector<unsigned char> signedCopy = NEB_SEC_CSignedCertificate::finish(covered, readFile(dir + "/signature"));

  bool valid = false;
  LUM_CString first, second;
  int value = 0;
  ASSERT_EQ(0, bob.provider->verifySignature(bufferOf(signedCopy), bufferOf(bob.certificate()), valid, first, second,
                                             value));
  EXPECT_TRUE(valid);
  EXPECT_EQ(LUM_CString(_T("made")), first);
  EXPECT_EQ(LUM_CString(_T("Frank")), second);
  EXPECT_EQ(-3, value);

  // Signed by Frank's key but claiming Carol as signer: refused.
  fields.signer = carol.certificate();
  covered = NEB_SEC_CSignedCertificate::covered(bob.certificate(), fields);
  writeFile(dir + "/covered", covered);
  run(kOpenssl + " dgst -sha256 -sign " + dir + "/frank.key -out " + dir + "/signature " + dir + "/covered");
  signedCopy = NEB_SEC_CSignedCertificate::finish(covered, readFile(dir + "/signature"));
  ASSERT_EQ(0, bob.provider->verifySignature(bufferOf(signedCopy), bufferOf(bob.certificate()), valid, first, second,
                                             value));
  EXPECT_FALSE(valid);
}

// The library as the middleware loads it: one export, one provider, keys in the device's
// application data folder.
TEST(ProviderLibrary, ExportGivesTheOneProviderKeepingItsKeyInTheApplicationDataFolder) {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  void *library = dlopen(SEC_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  auto getProvider = reinterpret_cast<NEB_SEC_PFN_getSSLProvider>(dlsym(library, NEB_SEC_GET_SSL_PROVIDER_EXPORT));
  ASSERT_NE(nullptr, getProvider);
  NEB_SEC_CSSLProvider *provider = getProvider();
  ASSERT_NE(nullptr, provider);
  EXPECT_EQ(provider, getProvider());

  LUM_CString name;
  int major = 0, minor = -1;
  provider->getProviderInfo(name, major, minor);
  EXPECT_FALSE(name.isEmpty());
  EXPECT_EQ(1, major);
  EXPECT_EQ(0, provider->initialize(NEB_SEC_ECryptoTypes_DEFAULT));
  LUM_CUid uid;
  uid.generate();
  ASSERT_EQ(0, provider->generateLocalCertificate(uid, _T("Gina"), _T(""), _T("Box"), _T(""), 30));
  LUM_CString appData;
  LUM_CApp::getInstance()->getAppDataDir(appData);
  std::string keyFile = utf8(appData) + "/Security/Local/local.key";
  EXPECT_EQ(0600u, modeOf(keyFile));
  EXPECT_EQ(0700u, modeOf(utf8(appData) + "/Security/Local"));
  provider->shutdown();
  LUM_CApp::getInstance()->shutdown();
}
