#include "NEB_SEC_CProvider.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstring>
#include <ctime>

#include "LUM_CError.h"
#include "NEB_SEC_CSession.h"
#include "NEB_SEC_CSignedCertificate.h"
#include "NEB_SEC_Results.h"

namespace {

const TCHAR *const kFile = _T("NEB_SEC_CProvider.cpp");
const TCHAR *const kClass = _T("NEB_SEC_CProvider");
const int kMajorVersion = 1;
const int kMinorVersion = 0;

// Reports a failure once, where it is found. Texts name files and OpenSSL's reasons, never
// key material.
int report(int line, const TCHAR *method, int code, const LUM_CString &text) {
  unsigned long openSslError = ERR_peek_last_error();
  LUM_CString full = text;
  if (openSslError != 0) {
    char reason[256];
    ERR_error_string_n(openSslError, reason, sizeof(reason));
    full = full + _T(": ") + LUM_CString(reason);
  }
  ERR_clear_error();
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, full, 0);
  return code;
}

int passwordCallback(char *buffer, int size, int, void *data) {
  const auto *password = static_cast<const NEB_SEC_CSecretBytes *>(data);
  if (password == nullptr || password->empty() || password->size() > static_cast<size_t>(size))
    return -1;
  std::memcpy(buffer, password->data(), password->size());
  return static_cast<int>(password->size());
}

std::unique_ptr<NEB_SEC_CCertificate> readBuffer(const NEB_CBuffer &buffer) {
  return NEB_SEC_CCertificate::read(buffer.getData(), buffer.getLength(), nullptr);
}

EVP_PKEY *generateKey() { return EVP_EC_gen("P-256"); }

NEB_SEC_Bytes signBytes(EVP_PKEY *key, const NEB_SEC_Bytes &data) {
  NEB_SEC_Bytes signature;
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  size_t length = 0;
  if (context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(context, nullptr, &length, data.data(), data.size()) == 1) {
    signature.resize(length);
    if (EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()) == 1)
      signature.resize(length);
    else
      signature.clear();
  }
  EVP_MD_CTX_free(context);
  return signature;
}

} // namespace

NEB_SEC_CProvider::NEB_SEC_CProvider(std::function<std::string()> storeFolder) : m_storeFolder(std::move(storeFolder)) {}

NEB_SEC_CProvider::~NEB_SEC_CProvider() { dropLocal(); }

void NEB_SEC_CProvider::getProviderInfo(LUM_CString &name, int &major, int &minor) {
  name = LUM_CString(_T("NEB_SEC over ")) + LUM_CString(OpenSSL_version(OPENSSL_VERSION));
  major = kMajorVersion;
  minor = kMinorVersion;
}

int NEB_SEC_CProvider::initialize(NEB_SEC_ECryptoTypes) { return NEB_SEC_EResults_OK; }

int NEB_SEC_CProvider::setPrivateKeyPassword(const LUM_CString &password) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::string utf8 = NEB_SEC_toUtf8(password);
  m_password.assign(utf8.data(), utf8.size());
  OPENSSL_cleanse(utf8.data(), utf8.size());
  return NEB_SEC_EResults_OK;
}

void NEB_SEC_CProvider::shutdown() {
  std::lock_guard<std::mutex> guard(m_lock);
  dropLocal();
  m_password.clear();
  m_pStore.reset();
}

NEB_SEC_CKeyStore &NEB_SEC_CProvider::store() {
  if (!m_pStore)
    m_pStore = std::make_unique<NEB_SEC_CKeyStore>(m_storeFolder ? m_storeFolder() : std::string());
  return *m_pStore;
}

void NEB_SEC_CProvider::dropLocal() {
  SSL_CTX_free(m_pContext);
  m_pContext = nullptr;
  EVP_PKEY_free(m_pLocalKey);
  m_pLocalKey = nullptr;
  m_pLocalCertificate.reset();
}

int NEB_SEC_CProvider::ensureLocal() {
  if (m_pLocalCertificate && m_pLocalKey && m_pContext)
    return NEB_SEC_EResults_OK;
  return loadLocal();
}

int NEB_SEC_CProvider::loadLocal() {
  NEB_SEC_Bytes certificateBytes;
  NEB_SEC_CSecretBytes keyBytes;
  int result = store().load(certificateBytes, keyBytes);
  if (result == NEB_SEC_EResults_NO_LOCAL_CERTIFICATE)
    return result;
  if (result != NEB_SEC_EResults_OK)
    return report(__LINE__, _T("loadLocal"), result,
                  LUM_CString(_T("cannot read the local certificate in ")) + NEB_SEC_fromUtf8(store().folder()));
  auto certificate = NEB_SEC_CCertificate::read(certificateBytes);
  if (!certificate)
    return report(__LINE__, _T("loadLocal"), NEB_SEC_EResults_STORE_FAILED,
                  LUM_CString(_T("unreadable local certificate ")) + NEB_SEC_fromUtf8(store().certificatePath()));
  EVP_PKEY *key = decodeKey(keyBytes, result);
  if (key == nullptr)
    return result;
  if (X509_check_private_key(certificate->get(), key) != 1) {
    EVP_PKEY_free(key);
    return report(__LINE__, _T("loadLocal"), NEB_SEC_EResults_STORE_FAILED,
                  _T("the stored private key does not belong to the local certificate"));
  }
  return adoptLocal(std::move(certificate), key);
}

int NEB_SEC_CProvider::adoptLocal(std::unique_ptr<NEB_SEC_CCertificate> certificate, EVP_PKEY *key) {
  SSL_CTX *context = SSL_CTX_new(TLS_method());
  if (context == nullptr || !NEB_SEC_CSession::setUpContext(context) ||
      SSL_CTX_use_certificate(context, certificate->get()) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    SSL_CTX_free(context);
    EVP_PKEY_free(key);
    return report(__LINE__, _T("adoptLocal"), NEB_SEC_EResults_CRYPTO_FAILED, _T("cannot set up TLS"));
  }
  // Sessions made before keep their own reference to the old context.
  dropLocal();
  m_pLocalCertificate = std::move(certificate);
  m_pLocalKey = key;
  m_pContext = context;
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::encodeKey(EVP_PKEY *key, NEB_SEC_CSecretBytes &out) {
  BIO *memory = BIO_new(BIO_s_secmem());
  if (memory == nullptr)
    return NEB_SEC_EResults_CRYPTO_FAILED;
  int written = m_password.empty()
                    ? PEM_write_bio_PrivateKey(memory, key, nullptr, nullptr, 0, nullptr, nullptr)
                    : PEM_write_bio_PKCS8PrivateKey(memory, key, EVP_aes_256_cbc(),
                                                    reinterpret_cast<const char *>(m_password.data()),
                                                    static_cast<int>(m_password.size()), nullptr, nullptr);
  char *data = nullptr;
  long length = BIO_get_mem_data(memory, &data);
  if (written == 1 && length > 0)
    out.assign(data, static_cast<size_t>(length));
  BIO_free(memory);
  return written == 1 && length > 0 ? NEB_SEC_EResults_OK : NEB_SEC_EResults_CRYPTO_FAILED;
}

EVP_PKEY *NEB_SEC_CProvider::decodeKey(const NEB_SEC_CSecretBytes &encoded, int &result) {
  BIO *memory = BIO_new_mem_buf(encoded.data(), static_cast<int>(encoded.size()));
  EVP_PKEY *key = memory ? PEM_read_bio_PrivateKey(memory, nullptr, passwordCallback, &m_password) : nullptr;
  BIO_free(memory);
  if (key != nullptr) {
    result = NEB_SEC_EResults_OK;
    return key;
  }
  static const char kEncrypted[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
  bool encrypted = encoded.size() >= sizeof(kEncrypted) - 1 &&
                   std::memcmp(encoded.data(), kEncrypted, sizeof(kEncrypted) - 1) == 0;
  result = encrypted ? NEB_SEC_EResults_WRONG_PASSWORD : NEB_SEC_EResults_STORE_FAILED;
  report(__LINE__, _T("decodeKey"), result,
         encrypted ? _T("the private key does not open with the private-key password")
                   : _T("unreadable private key file"));
  return nullptr;
}

int NEB_SEC_CProvider::createSSLSession(NEB_SEC_ITransport *transport, NEB_SEC_CSSLSession *&session) {
  session = nullptr;
  if (transport == nullptr)
    return NEB_SEC_EResults_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(m_lock);
  int result = ensureLocal();
  if (result != NEB_SEC_EResults_OK)
    return result;
  session = NEB_SEC_CSession::create(m_pContext, transport);
  if (session == nullptr)
    return report(__LINE__, _T("createSSLSession"), NEB_SEC_EResults_CRYPTO_FAILED, _T("cannot make a TLS session"));
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::generateLocalCertificate(const LUM_CUid &localUid, const LUM_CString &userName,
                                                const LUM_CString &organisation, const LUM_CString &deviceName,
                                                const LUM_CString &description, int days) {
  if (days <= 0)
    return NEB_SEC_EResults_BAD_ARGUMENT;
  NEB_SEC_TSubject subject;
  subject.userName = NEB_SEC_toUtf8(userName);
  subject.deviceName = NEB_SEC_toUtf8(deviceName);
  subject.uid = NEB_SEC_toUtf8(static_cast<const LUM_CString &>(localUid));
  subject.organisation = NEB_SEC_toUtf8(organisation);
  subject.description = NEB_SEC_toUtf8(description);
  EVP_PKEY *key = generateKey();
  if (key == nullptr)
    return report(__LINE__, _T("generateLocalCertificate"), NEB_SEC_EResults_CRYPTO_FAILED, _T("key generation failed"));
  auto certificate = NEB_SEC_CCertificate::generate(key, subject, days);
  if (!certificate) {
    EVP_PKEY_free(key);
    return report(__LINE__, _T("generateLocalCertificate"), NEB_SEC_EResults_BAD_ARGUMENT,
                  _T("the names do not fit into a certificate"));
  }
  std::lock_guard<std::mutex> guard(m_lock);
  NEB_SEC_CSecretBytes encodedKey;
  int result = encodeKey(key, encodedKey);
  if (result == NEB_SEC_EResults_OK)
    result = store().save(certificate->der(), encodedKey);
  if (result != NEB_SEC_EResults_OK) {
    EVP_PKEY_free(key);
    return report(__LINE__, _T("generateLocalCertificate"), result,
                  LUM_CString(_T("cannot store the local certificate in ")) + NEB_SEC_fromUtf8(store().folder()));
  }
  return adoptLocal(std::move(certificate), key);
}

int NEB_SEC_CProvider::exportLocalCertificate(const LUM_CString &path) {
  NEB_SEC_Bytes certificate;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    int result = ensureLocal();
    if (result != NEB_SEC_EResults_OK)
      return result;
    certificate = m_pLocalCertificate->der();
  }
  // Only the certificate leaves: it holds the public key alone.
  int error = NEB_SEC_CKeyStore::writePublicFile(NEB_SEC_toUtf8(path), certificate);
  if (error != 0)
    return report(__LINE__, _T("exportLocalCertificate"), NEB_SEC_EResults_FILE_FAILED,
                  LUM_CString(_T("cannot write ")) + path + _T(": ") + LUM_CString(strerror(error)));
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::getLocalCertificateInfo(NEB_CCertificateInfo &info) {
  NEB_SEC_Bytes certificate;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    int result = ensureLocal();
    if (result != NEB_SEC_EResults_OK)
      return result;
    certificate = m_pLocalCertificate->der();
  }
  return describe(certificate, info);
}

int NEB_SEC_CProvider::getHandshakeCertificate(NEB_CBuffer &certificate) {
  std::lock_guard<std::mutex> guard(m_lock);
  int result = ensureLocal();
  if (result != NEB_SEC_EResults_OK)
    return result;
  NEB_SEC_setBuffer(certificate, m_pLocalCertificate->der());
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::getCertificateInfo(const NEB_CBuffer &certificate, NEB_CCertificateInfo &info) {
  return describe(NEB_SEC_bytesOf(certificate), info);
}

int NEB_SEC_CProvider::describe(const NEB_SEC_Bytes &bytes, NEB_CCertificateInfo &info) {
  size_t consumed = 0;
  auto certificate = NEB_SEC_CCertificate::read(bytes, &consumed);
  if (!certificate)
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  NEB_CCertificateInfo record;
  certificate->describe(record);
  NEB_SEC_setBuffer(record.m_cData, bytes);
  record.m_iValidationResult = certificate->check(time(nullptr));
  bool derWithMore = consumed < bytes.size() && !bytes.empty() && bytes[0] == 0x30;
  if (derWithMore) {
    NEB_SEC_CSignedCertificate signedCopy;
    if (!signedCopy.parse(bytes) || !signedCopy.verify()) {
      // Bytes after the certificate that are no sound signature: nothing here is trusted.
      if (record.m_iValidationResult == X509_V_OK)
        record.m_iValidationResult = X509_V_ERR_CERT_SIGNATURE_FAILURE;
    } else {
      const NEB_SEC_TSignature &fields = signedCopy.fields();
      auto signer = NEB_SEC_CCertificate::read(fields.signer);
      NEB_SEC_fillName(record.m_cSecondName, signer->subject());
      NEB_SEC_CCertificate::toSystemTime(static_cast<time_t>(fields.signingTime), record.m_sSecondTime);
      record.m_iNumber = fields.value;
      record.m_bFlag = fields.flag;
    }
  }
  info = record;
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag,
                                       const LUM_CString &text1, const LUM_CString &text2, int value) {
  // The certificate to sign comes in the input, or, from callers that sign a copy in
  // place, in the output buffer itself.
  auto subject = readBuffer(certificate);
  if (!subject)
    subject = readBuffer(signature);
  if (!subject)
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  NEB_SEC_TSignature fields;
  fields.firstText = NEB_SEC_toUtf8(text1);
  fields.secondText = NEB_SEC_toUtf8(text2);
  fields.value = value;
  fields.flag = flag;
  fields.signingTime = static_cast<int64_t>(time(nullptr));
  std::lock_guard<std::mutex> guard(m_lock);
  int result = ensureLocal();
  if (result != NEB_SEC_EResults_OK)
    return result;
  fields.signer = m_pLocalCertificate->der();
  NEB_SEC_Bytes covered = NEB_SEC_CSignedCertificate::covered(subject->der(), fields);
  NEB_SEC_Bytes made = signBytes(m_pLocalKey, covered);
  if (made.empty())
    return report(__LINE__, _T("signCertificate"), NEB_SEC_EResults_CRYPTO_FAILED, _T("signing failed"));
  NEB_SEC_setBuffer(signature, NEB_SEC_CSignedCertificate::finish(covered, made));
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match) {
  match = false;
  auto one = readBuffer(first);
  auto other = readBuffer(second);
  if (!one || !other)
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  // The same names with another key are another certificate: anyone can write names.
  match = one->sameHolder(*other);
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool &valid,
                                       LUM_CString &text1, LUM_CString &text2, int &value) {
  valid = false;
  NEB_SEC_CSignedCertificate signedCopy;
  auto against = readBuffer(certificate);
  if (!against || !signedCopy.parse(NEB_SEC_bytesOf(signature)))
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  const NEB_SEC_TSignature &fields = signedCopy.fields();
  text1 = NEB_SEC_fromUtf8(fields.firstText);
  text2 = NEB_SEC_fromUtf8(fields.secondText);
  value = fields.value;
  // The signature speaks for the certificate it covers and for the one that made it.
  NEB_SEC_Bytes compared = against->der();
  bool concerns = compared == signedCopy.certificateBytes() || compared == fields.signer;
  valid = concerns && signedCopy.verify();
  return NEB_SEC_EResults_OK;
}

// Only what the signer is said to have signed, and only by that signer: a signature this
// device made itself cannot be handed back to it as a peer's.
int NEB_SEC_CProvider::verifySignatureBy(const NEB_CBuffer &signature, const NEB_CBuffer &certificate,
                                         const NEB_CBuffer &signer, bool &valid) {
  valid = false;
  NEB_SEC_CSignedCertificate signedCopy;
  auto covered = readBuffer(certificate);
  auto signedBy = readBuffer(signer);
  if (!covered || !signedBy || !signedCopy.parse(NEB_SEC_bytesOf(signature)))
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  valid = covered->der() == signedCopy.certificateBytes() && signedBy->der() == signedCopy.fields().signer &&
          signedCopy.verify();
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CProvider::deriveDynamicFingerprint(const NEB_CBuffer &first, const NEB_CBuffer &second,
                                                NEB_CBuffer &fingerprint) {
  if (first.getLength() == 0)
    return NEB_SEC_EResults_BAD_ARGUMENT;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  bool done = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(context, first.getData(), first.getLength()) == 1 &&
              (second.getLength() == 0 || EVP_DigestUpdate(context, second.getData(), second.getLength()) == 1) &&
              EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!done)
    return report(__LINE__, _T("deriveDynamicFingerprint"), NEB_SEC_EResults_CRYPTO_FAILED, _T("digest failed"));
  fingerprint.setData(digest, length, true);
  return NEB_SEC_EResults_OK;
}
