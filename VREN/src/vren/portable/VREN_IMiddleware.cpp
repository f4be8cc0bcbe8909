/*
 * Holds one process-wide middleware pointer; get() falls back to the VREN_CMiddleware instance
 * while none, or null, is installed.
 */
#include "VREN_IMiddleware.h"

#include "VREN_CMiddleware.h"

#include <atomic>

namespace {
std::atomic<VREN_IMiddleware *> s_installed{nullptr};
} // namespace

VREN_IMiddleware *VREN_IMiddleware::get() {
  VREN_IMiddleware *installed = s_installed.load();
  return installed != nullptr ? installed : VREN_CMiddleware::instance();
}

void VREN_IMiddleware::install(VREN_IMiddleware *middleware) { s_installed.store(middleware); }
