#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libraries in build/bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths relative to the tree, so that every checkout of it shares the compiler cache.
export CCACHE_BASEDIR="$root"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DMARVANE_ASAN="${MARVANE_ASAN:-ON}" "${launcher[@]}"
cmake --build "$root/build" --parallel "$(nproc)"
