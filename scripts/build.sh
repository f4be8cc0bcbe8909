#!/usr/bin/env bash
# Configures build/ and builds the targets named (default: the system alone; programs and
# libraries in build/bin). scripts/test.sh adds the tests and benchmarks: "all tests/all bench/all".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths relative to the tree, so that every checkout of it shares the compiler cache.
export CCACHE_BASEDIR="$root"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Optimised code with line tables only (-g1): enough for backtraces and sanitizer reports, and a
# fifth quicker to compile than full debug information (BUILD_TYPE=Debug gives that).
flags="-O2 -g1 -DNDEBUG"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DMARVANE_ASAN="${MARVANE_ASAN:-ON}" "${launcher[@]}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(all)
# MARVANE_JOBS caps the compile jobs where several builds share a machine.
cmake --build "$root/build" --parallel "${MARVANE_JOBS:-$(nproc)}" --target "${targets[@]}"
