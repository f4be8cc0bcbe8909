/*
 * Packs a certificate and a signer's statement into signed bytes, and unpacks and checks such
 * bytes. To sign, a caller passes the result of covered to its own signing step, then hands both
 * to finish. To check, parse must succeed before verify or the accessors are used, because it
 * fills the members they read. parse keeps the covered bytes exactly as received, so verify tests
 * the signature against those and not against a rebuilt copy.
 */
#include "NEB_SEC_CSignedCertificate.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

const char kMagic[4] = {'M', 'V', 'S', '1'};

// Writes the highest byte first: 300 in 4 bytes uses shifts 24, 16, 8 and 0 and gives 00 00 01 2C.
// Higher bits that do not fit in the given count are dropped.
void putNumber(NEB_SEC_Bytes &out, uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

void putField(NEB_SEC_Bytes &out, const unsigned char *data, size_t length) {
  putNumber(out, length, 4);
  out.insert(out.end(), data, data + length);
}

// Reads from a bounded cursor; every read checks what is left first.
class Reader {
public:
  Reader(const unsigned char *data, size_t length) : m_data(data), m_left(length) {}
  bool number(uint64_t &value, int bytes) {
    if (m_left < static_cast<size_t>(bytes))
      return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
      value = (value << 8) | m_data[i];
    advance(static_cast<size_t>(bytes));
    return true;
  }
  // The length is compared with what remains after its own 4 bytes, before anything is copied, so
  // a huge length in bad input cannot cause a read past the end or a large allocation.
  bool field(NEB_SEC_Bytes &out) {
    uint64_t length = 0;
    if (!number(length, 4) || length > m_left)
      return false;
    out.assign(m_data, m_data + length);
    advance(static_cast<size_t>(length));
    return true;
  }
  bool text(std::string &out) {
    NEB_SEC_Bytes bytes;
    if (!field(bytes))
      return false;
    out.assign(bytes.begin(), bytes.end());
    // A text with a zero byte inside is refused, since code using it as a C string would see a
    // shorter text than the one signed.
    return out.find('\0') == std::string::npos;
  }
  bool magic() {
    if (m_left < sizeof(kMagic) || std::memcmp(m_data, kMagic, sizeof(kMagic)) != 0)
      return false;
    advance(sizeof(kMagic));
    return true;
  }
  size_t left() const { return m_left; }

private:
  void advance(size_t count) {
    m_data += count;
    m_left -= count;
  }
  const unsigned char *m_data;
  size_t m_left;
};

} // namespace

// The order and widths here must match the reads in parse; changing one side alone makes existing
// signed certificates unreadable.
NEB_SEC_Bytes NEB_SEC_CSignedCertificate::covered(const NEB_SEC_Bytes &certificate, const NEB_SEC_TSignature &fields) {
  NEB_SEC_Bytes out(certificate);
  out.insert(out.end(), kMagic, kMagic + sizeof(kMagic));
  putField(out, fields.signer.data(), fields.signer.size());
  putField(out, reinterpret_cast<const unsigned char *>(fields.firstText.data()), fields.firstText.size());
  putField(out, reinterpret_cast<const unsigned char *>(fields.secondText.data()), fields.secondText.size());
  // A negative value travels as its bit pattern: -1 becomes FF FF FF FF, and the casts in parse
  // turn it back into -1.
  putNumber(out, static_cast<uint32_t>(fields.value), 4);
  out.push_back(fields.flag ? 1 : 0);
  putNumber(out, static_cast<uint64_t>(fields.signingTime), 8);
  return out;
}

NEB_SEC_Bytes NEB_SEC_CSignedCertificate::finish(const NEB_SEC_Bytes &covered, const NEB_SEC_Bytes &signature) {
  NEB_SEC_Bytes out(covered);
  out.insert(out.end(), signature.begin(), signature.end());
  putNumber(out, signature.size(), 4);
  return out;
}

// Works from both ends: the certificate gives its own length at the front, the last 4 bytes give
// the signature's length, and the block is what lies between. On false the members may be partly
// filled.
bool NEB_SEC_CSignedCertificate::parse(const NEB_SEC_Bytes &bytes) {
  size_t certificateLength = 0;
  m_pCertificate = NEB_SEC_CCertificate::read(bytes, &certificateLength);
  if (!m_pCertificate || certificateLength == 0 || bytes.size() < certificateLength + 4)
    return false;
  size_t total = bytes.size();
  uint64_t signatureLength = 0;
  Reader trailer(bytes.data() + total - 4, 4);
  trailer.number(signatureLength, 4);
  // The size check above keeps this subtraction from wrapping. With 1000 bytes, a 600-byte
  // certificate and a 70-byte signature, 70 is within 396, the covered part is 926 bytes and the
  // block 326.
  if (signatureLength > total - 4 - certificateLength)
    return false;
  size_t coveredLength = total - 4 - static_cast<size_t>(signatureLength);
  Reader block(bytes.data() + certificateLength, coveredLength - certificateLength);
  uint64_t value = 0, flag = 0, time = 0;
  // Reading stops at the first failure, and bytes left over after the signing time also make the
  // block invalid.
  if (!block.magic() || !block.field(m_fields.signer) || !block.text(m_fields.firstText) ||
      !block.text(m_fields.secondText) || !block.number(value, 4) || !block.number(flag, 1) ||
      !block.number(time, 8) || block.left() != 0)
    return false;
  m_fields.value = static_cast<int32_t>(static_cast<uint32_t>(value));
  m_fields.flag = flag != 0;
  m_fields.signingTime = static_cast<int64_t>(time);
  m_certificateBytes.assign(bytes.begin(), bytes.begin() + static_cast<long>(certificateLength));
  m_covered.assign(bytes.begin(), bytes.begin() + static_cast<long>(coveredLength));
  m_signature.assign(bytes.begin() + static_cast<long>(coveredLength), bytes.end() - 4);
  return true;
}

bool NEB_SEC_CSignedCertificate::verify() const {
  size_t signerLength = 0;
  auto signer = NEB_SEC_CCertificate::read(m_fields.signer, &signerLength);
  if (!signer || signerLength != m_fields.signer.size())
    return false;
  // The signer's certificate is judged at the signing time, not now, so a signature stays valid
  // after that certificate expires.
  if (signer->check(static_cast<time_t>(m_fields.signingTime)) != 0)
    return false;
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  // OpenSSL reports failure as 0 or a negative number, so just 1 counts as success.
  bool valid = context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(signer->get())) == 1 &&
               EVP_DigestVerify(context, m_signature.data(), m_signature.size(), m_covered.data(), m_covered.size()) == 1;
  EVP_MD_CTX_free(context);
  return valid;
}
