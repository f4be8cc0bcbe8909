// The keys of one direction of an ESP association, which both peers derive alike from the
// pre-shared key they agreed and the two addresses: HKDF-SHA256 over the key's 32 bytes,
// with the sender's and the receiver's address in the info, gives the AES-256-GCM key, its
// 4-byte salt and the security parameter index. Nothing but the kernel ever receives them.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace xfrm {

struct EspKeys {
  uint32_t spi = 0;           // host byte order, never below 256 (the reserved range)
  unsigned char aead[36] = {}; // AES-256 key then the GCM salt, as rfc4106(gcm(aes)) takes them
  ~EspKeys();
};

// False when the pre-shared key is not 64 hexadecimal digits or the derivation fails.
bool deriveEspKeys(const std::string &hexKey, in_addr from, in_addr to, EspKeys &keys);

// What tells one installed key from another without revealing it: 32 hexadecimal digits of a
// SHA-256 over a label, the key and the SPI. Empty when the hash fails.
std::string keyFingerprint(const EspKeys &keys);

} // namespace xfrm
