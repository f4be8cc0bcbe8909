#!/usr/bin/env bash
# Builds the Debian packages "marvane" (the desktop) and "marvane-handheld" into build/packages:
# the system first (scripts/build.sh), then CPack over its install rules.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
cpack -G DEB --config CPackConfig.cmake
ls -1 "$root/build/packages"/*.deb
