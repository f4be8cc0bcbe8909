#!/usr/bin/env bash
# Builds the system and starts what it has so far (see README).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/marvane-info" "$@"
