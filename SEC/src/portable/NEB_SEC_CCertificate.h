// One X.509 certificate of the system: self-signed, its subject naming the user (CN), the
// device (OU) and the device's UID (UID); optional organisation (O) and description.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

#include "NEB_CCertificateInfo.h"
#include "NEB_SEC_Bytes.h"

struct NEB_SEC_TSubject {
  std::string userName;
  std::string deviceName;
  std::string uid;
  std::string organisation;
  std::string description;
};

class NEB_SEC_CCertificate {
public:
  // Adopts the certificate.
  explicit NEB_SEC_CCertificate(X509 *certificate);
  NEB_SEC_CCertificate(const NEB_SEC_CCertificate &) = delete;
  NEB_SEC_CCertificate &operator=(const NEB_SEC_CCertificate &) = delete;
  ~NEB_SEC_CCertificate();

  // Reads the certificate at the start of the bytes: DER (consumed tells how many bytes it
  // took, so that bytes after it can be read apart) or PEM. Null when there is none.
  static std::unique_ptr<NEB_SEC_CCertificate> read(const unsigned char *bytes, size_t length, size_t *consumed);
  static std::unique_ptr<NEB_SEC_CCertificate> read(const NEB_SEC_Bytes &bytes, size_t *consumed = nullptr) {
    return read(bytes.data(), bytes.size(), consumed);
  }
  // A new self-signed certificate for the key; null when a field is refused (too long).
  static std::unique_ptr<NEB_SEC_CCertificate> generate(EVP_PKEY *key, const NEB_SEC_TSubject &subject, int days);

  X509 *get() const { return m_pCertificate; }
  NEB_SEC_Bytes der() const;
  NEB_SEC_TSubject subject() const;
  NEB_SEC_TSubject issuer() const;
  // 0 when the certificate signs itself correctly and is valid at the time, else the
  // X509_V_ERR_ code of the first fault.
  int check(time_t now) const;
  // The same subject and the same public key.
  bool sameHolder(const NEB_SEC_CCertificate &other) const;
  bool sameBytes(const NEB_SEC_Bytes &other) const { return der() == other; }

  // Fills everything the certificate itself says; data, signature fields and validation
  // result are the caller's.
  void describe(NEB_CCertificateInfo &info) const;

  static void toSystemTime(time_t when, SYSTEMTIME &out);

private:
  X509 *m_pCertificate;
};

void NEB_SEC_fillName(NEB_CCertificateName &name, const NEB_SEC_TSubject &subject);
