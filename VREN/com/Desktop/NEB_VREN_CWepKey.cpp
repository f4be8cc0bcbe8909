/*
 * Tests WEP key texts and derives keys from pass phrases. Both functions take the key's size from
 * keyBytes, where 0 marks a length without a key: check then answers invalid and fromPhrase
 * E_INVALIDARG. A derived key is written as hexadecimal digits, so check accepts it as the
 * hexadecimal form of the same length.
 */
#include "NEB_VREN_CWepKey.h"

#include "com_runtime.h"

#include <openssl/evp.h>

#include <string>

namespace {
// The derivation: PBKDF2 with HMAC-SHA-256 over the phrase's UTF-8 bytes, this fixed salt and
// this many rounds, cut to the key's bytes.
const char kSalt[] = "Marvane instant network key";
// Changing the salt or the rounds gives another key for the same phrase, and peers would no longer
// match.
const int kRounds = 4096;

size_t keyBytes(NEB_VREN_EKeyLength length) {
  return length == NEB_VREN_EKeyLength_40BIT ? 5 : length == NEB_VREN_EKeyLength_104BIT ? 13 : 0;
}

bool isHexDigit(WCHAR c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
} // namespace

NEB_VREN_CWepKey::EKeyForm NEB_VREN_CWepKey::check(const WCHAR *key, NEB_VREN_EKeyLength length) {
  size_t bytes = keyBytes(length);
  if (key == nullptr || bytes == 0)
    return EKeyForm_INVALID;
  size_t count = 0, hex = 0, ascii = 0;
  for (; key[count] != 0; ++count) {
    hex += isHexDigit(key[count]) ? 1 : 0;
    ascii += key[count] <= 0x7F ? 1 : 0;
  }
  if (count == bytes * 2 && hex == count)
    return EKeyForm_HEX;
  if (count == bytes && ascii == count)
    return EKeyForm_ASCII;
  return EKeyForm_INVALID;
}

HRESULT NEB_VREN_CWepKey::fromPhrase(const WCHAR *phrase, NEB_VREN_EKeyLength length, WCHAR *key) {
  if (phrase == nullptr || key == nullptr)
    return E_POINTER;
  size_t bytes = keyBytes(length);
  if (bytes == 0 || phrase[0] == 0)
    return E_INVALIDARG;
  std::string text = com::narrow(phrase);
  // Sized for the longest key, 104 bits.
  unsigned char derived[13];
  if (PKCS5_PBKDF2_HMAC(text.data(), int(text.size()), reinterpret_cast<const unsigned char *>(kSalt),
                        int(sizeof kSalt - 1), kRounds, EVP_sha256(), int(bytes), derived) != 1)
    return E_FAIL;
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes; ++i) {
    // High half first: the byte 0x3F becomes "3F".
    key[2 * i] = WCHAR(digits[derived[i] >> 4]);
    key[2 * i + 1] = WCHAR(digits[derived[i] & 0xF]);
  }
  // A 104-bit key fills 26 digits, so the terminator goes to index 26.
  key[2 * bytes] = 0;
  return S_OK;
}
