/*
 * Turns a 64-digit hexadecimal key and an ordered pair of addresses into the key material of one
 * ESP direction, and hashes that material into a fingerprint. deriveEspKeys() sends the text
 * through decode() and the 32 bytes through hkdf(), then cuts the 40 output bytes into 36 for the
 * cipher key with its salt and 4 for the SPI. keyFingerprint() reads an EspKeys that a successful
 * derivation has filled. The local buffers that held key bytes are wiped before deriveEspKeys()
 * returns.
 */
#include "EspKeys.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>

namespace xfrm {

namespace {

// Both peers must use the same text: a change here changes every derived key and SPI.
const char kSalt[] = "marvane ipsec esp v1";

bool decode(const std::string &hex, unsigned char (&bytes)[32]) {
  if (hex.size() != 64)
    return false;
  for (size_t i = 0; i < 32; ++i) {
    int high = OPENSSL_hexchar2int(static_cast<unsigned char>(hex[2 * i]));
    int low = OPENSSL_hexchar2int(static_cast<unsigned char>(hex[2 * i + 1]));
    // A character that is no hexadecimal digit comes back negative, so the test precedes the
    // shift. "4f" gives 4 and 15, and 4 << 4 | 15 is 79.
    if (high < 0 || low < 0)
      return false;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

bool hkdf(const unsigned char *secret, size_t secretSize, const unsigned char *info, size_t infoSize,
          unsigned char *out, size_t outSize) {
  EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf)
    return false;
  EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one can go at once, also when no
  // context was made.
  EVP_KDF_free(kdf);
  if (!context)
    return false;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(secret), secretSize),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(kSalt), sizeof(kSalt) - 1),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char *>(info), infoSize),
      OSSL_PARAM_construct_end()};
  bool done = EVP_KDF_derive(context, out, outSize, params) == 1;
  EVP_KDF_CTX_free(context);
  return done;
}

} // namespace

EspKeys::~EspKeys() { OPENSSL_cleanse(aead, sizeof(aead)); }

bool deriveEspKeys(const std::string &hexKey, in_addr from, in_addr to, EspKeys &keys) {
  unsigned char secret[32];
  if (!decode(hexKey, secret)) {
    OPENSSL_cleanse(secret, sizeof(secret));
    return false;
  }
  // The order of the addresses is part of the info, so swapping them gives the other direction its
  // own key and SPI.
  unsigned char info[12] = {'e', 's', 'p', ' '};
  memcpy(info + 4, &from.s_addr, 4);
  memcpy(info + 8, &to.s_addr, 4);
  unsigned char out[sizeof(keys.aead) + 4];
  bool done = hkdf(secret, sizeof(secret), info, sizeof(info), out, sizeof(out));
  OPENSSL_cleanse(secret, sizeof(secret));
  if (done) {
    memcpy(keys.aead, out, sizeof(keys.aead));
    const unsigned char *spi = out + sizeof(keys.aead);
    keys.spi = uint32_t(spi[0]) << 24 | uint32_t(spi[1]) << 16 | uint32_t(spi[2]) << 8 | spi[3];
    // Moves a reserved value out of the range the same way on both peers: 17 becomes 273.
    if (keys.spi < 256)
      keys.spi += 256;
  }
  OPENSSL_cleanse(out, sizeof(out));
  return done;
}

std::string keyFingerprint(const EspKeys &keys) {
  static const char kLabel[] = "marvane esp key installed";
  // Written high byte first, so the digest does not depend on the host's byte order.
  unsigned char spi[4] = {static_cast<unsigned char>(keys.spi >> 24), static_cast<unsigned char>(keys.spi >> 16),
                          static_cast<unsigned char>(keys.spi >> 8), static_cast<unsigned char>(keys.spi)};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  bool done = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(context, kLabel, sizeof(kLabel) - 1) == 1 &&
              EVP_DigestUpdate(context, keys.aead, sizeof(keys.aead)) == 1 &&
              EVP_DigestUpdate(context, spi, sizeof(spi)) == 1 && EVP_DigestFinal_ex(context, digest, &size) == 1;
  EVP_MD_CTX_free(context);
  if (!done || size < 16)
    return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < 16; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0f];
  }
  return text;
}

} // namespace xfrm
