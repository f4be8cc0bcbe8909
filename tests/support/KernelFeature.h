// Tests of the kernel's own features (ESP, XFRM, the wireless simulator...) skip where the
// machine's kernel lacks them, saying why. Inside the test VM (scripts/vm-run.sh sets
// MARVANE_IN_VM) the kernel is Debian's own, which has them all: a skip there is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool insideTestVm() {
  const char *value = getenv("MARVANE_IN_VM");
  return value && *value && strcmp(value, "0") != 0;
}

} // namespace testsupport

// GTEST_SKIP outside the test VM, a failure inside it; for SetUp and test bodies.
#define MARVANE_KERNEL_SKIP(reason)                                                                \
  do {                                                                                             \
    if (testsupport::insideTestVm())                                                               \
      GTEST_FAIL() << "inside the test VM this cannot be skipped: " << reason;                    \
    else                                                                                           \
      GTEST_SKIP() << reason;                                                                      \
  } while (0)
