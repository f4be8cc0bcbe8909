/*
 * Hands out one shared resolver; the atomic pointer lets threads ask for it while another swaps
 * it, and null selects the built-in one.
 */
#include "NEB_CHostResolver.h"

#include <atomic>

namespace {

std::atomic<const NEB_CHostResolver *> g_pReplacement(nullptr);

} // namespace

NEB_CHostResolver::~NEB_CHostResolver() = default;

const NEB_CHostResolver &NEB_CHostResolver::getInstance() {
  static const NEB_CHostResolver system;
  const NEB_CHostResolver *replacement = g_pReplacement.load();
  return replacement != nullptr ? *replacement : system;
}

void NEB_CHostResolver::setInstance(const NEB_CHostResolver *resolver) { g_pReplacement = resolver; }
