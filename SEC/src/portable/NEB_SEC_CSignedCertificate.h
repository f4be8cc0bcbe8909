// A certificate signed by another device: the certificate's own bytes (DER), followed by
// the signature block:
//   "MVS1"
//   signer's certificate (DER)      } each as a 4-byte big-endian length and the bytes
//   first text, second text (UTF-8) }
//   value (4 bytes), flag (1 byte), signing time (8 bytes, seconds since 1970, UTC)
//   signature (ECDSA with SHA-256, DER), then its length (4 bytes)
// all numbers big-endian. The signature covers every byte before it, certificate included,
// so it can be checked with any tool: the covered bytes, the signature and the signer's
// public key. The leading certificate stays readable as a certificate of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "NEB_SEC_Bytes.h"
#include "NEB_SEC_CCertificate.h"

struct NEB_SEC_TSignature {
  NEB_SEC_Bytes signer;
  std::string firstText;
  std::string secondText;
  int32_t value = 0;
  bool flag = false;
  int64_t signingTime = 0;
};

class NEB_SEC_CSignedCertificate {
public:
  // The bytes the signer signs: the certificate and the block up to its signature.
  static NEB_SEC_Bytes covered(const NEB_SEC_Bytes &certificate, const NEB_SEC_TSignature &fields);
  // The covered bytes with the signature appended.
  static NEB_SEC_Bytes finish(const NEB_SEC_Bytes &covered, const NEB_SEC_Bytes &signature);

  // Splits signed bytes. False when the bytes hold no certificate or no well-formed block.
  bool parse(const NEB_SEC_Bytes &bytes);

  const NEB_SEC_CCertificate &certificate() const { return *m_pCertificate; }
  const NEB_SEC_Bytes &certificateBytes() const { return m_certificateBytes; }
  const NEB_SEC_TSignature &fields() const { return m_fields; }
  // Whether the signer's key made the signature and the signer's certificate is sound.
  bool verify() const;

private:
  std::unique_ptr<NEB_SEC_CCertificate> m_pCertificate;
  NEB_SEC_Bytes m_certificateBytes;
  NEB_SEC_TSignature m_fields;
  NEB_SEC_Bytes m_covered;
  NEB_SEC_Bytes m_signature;
};
