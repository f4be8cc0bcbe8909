/*
 * Chooses which address source the program asks and which addresses count as unusable. The
 * replacement pointer is atomic, so it can be swapped while other threads ask for the instance.
 */
#include "NEB_CLocalAddresses.h"

#include <atomic>

namespace {

std::atomic<const NEB_CLocalAddresses *> g_pReplacement(nullptr);

// 192.168.55.101 in network order, byte by byte.
bool isExcludedHost(unsigned long networkOrder) {
  // An unsigned long may be 64 bits wide; narrowed to 32, its bytes in memory are the four octets
  // in written order on any processor.
  unsigned int value = static_cast<unsigned int>(networkOrder);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&value);
  return bytes[0] == 192 && bytes[1] == 168 && bytes[2] == 55 && bytes[3] == 101;
}

} // namespace

NEB_CLocalAddresses::~NEB_CLocalAddresses() = default;

bool NEB_CLocalAddresses::skipped(unsigned long networkOrder) {
  unsigned int value = static_cast<unsigned int>(networkOrder);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&value);
  return value == 0 || bytes[0] == 127 || isExcludedHost(networkOrder);
}

const NEB_CLocalAddresses &NEB_CLocalAddresses::getInstance() {
  static const NEB_CLocalAddresses system;
  const NEB_CLocalAddresses *replacement = g_pReplacement.load();
  return replacement != nullptr ? *replacement : system;
}

void NEB_CLocalAddresses::setInstance(const NEB_CLocalAddresses *addresses) { g_pReplacement = addresses; }
