#include "NEB_SEC_CCertificate.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace {

std::string nameField(X509_NAME *name, int nid) {
  int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0)
    return std::string();
  ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char *utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0)
    return std::string();
  std::string text(reinterpret_cast<char *>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  // A name with an embedded zero would show one text and mean another.
  return text.find('\0') == std::string::npos ? text : std::string();
}

NEB_SEC_TSubject readName(X509_NAME *name) {
  NEB_SEC_TSubject subject;
  if (name == nullptr)
    return subject;
  subject.userName = nameField(name, NID_commonName);
  subject.deviceName = nameField(name, NID_organizationalUnitName);
  subject.uid = nameField(name, NID_userId);
  subject.organisation = nameField(name, NID_organizationName);
  subject.description = nameField(name, NID_description);
  return subject;
}

bool addField(X509_NAME *name, int nid, const std::string &text) {
  if (text.empty())
    return true;
  return X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(text.data()),
                                    static_cast<int>(text.size()), -1, 0) == 1;
}

bool addExtension(X509 *certificate, int nid, const char *value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr)
    return false;
  bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A random positive 127-bit serial: unique enough that two certificates of one device
// never share it.
bool setRandomSerial(X509 *certificate) {
  BIGNUM *number = BN_new();
  bool done = number && BN_rand(number, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return done;
}

time_t toTimeT(const ASN1_TIME *time) {
  struct tm parts {};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
    return 0;
  return timegm(&parts);
}

} // namespace

NEB_SEC_CCertificate::NEB_SEC_CCertificate(X509 *certificate) : m_pCertificate(certificate) {}

NEB_SEC_CCertificate::~NEB_SEC_CCertificate() { X509_free(m_pCertificate); }

std::unique_ptr<NEB_SEC_CCertificate> NEB_SEC_CCertificate::read(const unsigned char *bytes, size_t length,
                                                                 size_t *consumed) {
  if (consumed)
    *consumed = 0;
  if (bytes == nullptr || length == 0 || length > 0x7fffffff)
    return nullptr;
  const unsigned char *cursor = bytes;
  X509 *certificate = d2i_X509(nullptr, &cursor, static_cast<long>(length));
  if (certificate != nullptr) {
    if (consumed)
      *consumed = static_cast<size_t>(cursor - bytes);
    return std::make_unique<NEB_SEC_CCertificate>(certificate);
  }
  BIO *memory = BIO_new_mem_buf(bytes, static_cast<int>(length));
  if (memory == nullptr)
    return nullptr;
  certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
  if (certificate != nullptr && consumed)
    *consumed = length - static_cast<size_t>(BIO_pending(memory));
  BIO_free(memory);
  return certificate ? std::make_unique<NEB_SEC_CCertificate>(certificate) : nullptr;
}

std::unique_ptr<NEB_SEC_CCertificate> NEB_SEC_CCertificate::generate(EVP_PKEY *key, const NEB_SEC_TSubject &subject,
                                                                     int days) {
  X509 *certificate = X509_new();
  if (certificate == nullptr)
    return nullptr;
  auto result = std::make_unique<NEB_SEC_CCertificate>(certificate);
  X509_NAME *name = X509_get_subject_name(certificate);
  if (X509_set_version(certificate, 2) != 1 || !setRandomSerial(certificate) ||
      !addField(name, NID_commonName, subject.userName) || !addField(name, NID_organizationalUnitName, subject.deviceName) ||
      !addField(name, NID_organizationName, subject.organisation) ||
      !addField(name, NID_description, subject.description) || !addField(name, NID_userId, subject.uid) ||
      X509_set_issuer_name(certificate, name) != 1)
    return nullptr;
  if (X509_gmtime_adj(X509_getm_notBefore(certificate), 0) == nullptr ||
      X509_time_adj_ex(X509_getm_notAfter(certificate), days, 0, nullptr) == nullptr)
    return nullptr;
  if (X509_set_pubkey(certificate, key) != 1 || !addExtension(certificate, NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(certificate, NID_key_usage, "critical,digitalSignature") ||
      !addExtension(certificate, NID_ext_key_usage, "serverAuth,clientAuth") ||
      !addExtension(certificate, NID_subject_key_identifier, "hash"))
    return nullptr;
  if (X509_sign(certificate, key, EVP_sha256()) <= 0)
    return nullptr;
  return result;
}

NEB_SEC_Bytes NEB_SEC_CCertificate::der() const {
  unsigned char *encoded = nullptr;
  int length = i2d_X509(m_pCertificate, &encoded);
  if (length <= 0)
    return NEB_SEC_Bytes();
  NEB_SEC_Bytes bytes(encoded, encoded + length);
  OPENSSL_free(encoded);
  return bytes;
}

NEB_SEC_TSubject NEB_SEC_CCertificate::subject() const { return readName(X509_get_subject_name(m_pCertificate)); }

NEB_SEC_TSubject NEB_SEC_CCertificate::issuer() const { return readName(X509_get_issuer_name(m_pCertificate)); }

int NEB_SEC_CCertificate::check(time_t now) const {
  EVP_PKEY *key = X509_get0_pubkey(m_pCertificate);
  if (key == nullptr)
    return X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY;
  if (X509_NAME_cmp(X509_get_subject_name(m_pCertificate), X509_get_issuer_name(m_pCertificate)) != 0)
    return X509_V_ERR_SUBJECT_ISSUER_MISMATCH;
  if (X509_verify(m_pCertificate, key) != 1)
    return X509_V_ERR_CERT_SIGNATURE_FAILURE;
  if (X509_cmp_time(X509_get0_notBefore(m_pCertificate), &now) > 0)
    return X509_V_ERR_CERT_NOT_YET_VALID;
  if (X509_cmp_time(X509_get0_notAfter(m_pCertificate), &now) < 0)
    return X509_V_ERR_CERT_HAS_EXPIRED;
  return X509_V_OK;
}

bool NEB_SEC_CCertificate::sameHolder(const NEB_SEC_CCertificate &other) const {
  if (X509_NAME_cmp(X509_get_subject_name(m_pCertificate), X509_get_subject_name(other.m_pCertificate)) != 0)
    return false;
  EVP_PKEY *mine = X509_get0_pubkey(m_pCertificate);
  EVP_PKEY *theirs = X509_get0_pubkey(other.m_pCertificate);
  return mine && theirs && EVP_PKEY_eq(mine, theirs) == 1;
}

void NEB_SEC_CCertificate::describe(NEB_CCertificateInfo &info) const {
  NEB_SEC_fillName(info.m_cSubject, subject());
  NEB_SEC_fillName(info.m_cSecondName, issuer());
  NEB_SEC_Bytes encoded = der();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(encoded.data(), encoded.size(), digest);
  std::memcpy(info.m_aucFingerprint, digest, sizeof(info.m_aucFingerprint));
  toSystemTime(toTimeT(X509_get0_notBefore(m_pCertificate)), info.m_sFirstTime);
  info.m_sSecondTime = info.m_sFirstTime;
  toSystemTime(toTimeT(X509_get0_notAfter(m_pCertificate)), info.m_sExpiryDate);
  NEB_SEC_TSubject fields = subject();
  info.m_cFirstText = NEB_SEC_fromUtf8(fields.organisation);
  info.m_cSecondText = NEB_SEC_fromUtf8(fields.description);
}

void NEB_SEC_CCertificate::toSystemTime(time_t when, SYSTEMTIME &out) {
  struct tm parts {};
  gmtime_r(&when, &parts);
  out.wYear = static_cast<WORD>(parts.tm_year + 1900);
  out.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out.wDay = static_cast<WORD>(parts.tm_mday);
  out.wHour = static_cast<WORD>(parts.tm_hour);
  out.wMinute = static_cast<WORD>(parts.tm_min);
  out.wSecond = static_cast<WORD>(parts.tm_sec);
  out.wMilliseconds = 0;
}

void NEB_SEC_fillName(NEB_CCertificateName &name, const NEB_SEC_TSubject &subject) {
  name.m_cUserName = NEB_SEC_fromUtf8(subject.userName);
  name.m_cDeviceName = NEB_SEC_fromUtf8(subject.deviceName);
  LUM_CUid uid;
  if (!subject.uid.empty() && uid.assignFrom(NEB_SEC_fromUtf8(subject.uid)) == 0)
    name.m_cUid = uid;
  else
    name.m_cUid = LUM_CUid();
}
