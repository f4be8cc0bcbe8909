#!/usr/bin/env bash
# Whether a file's line tables show the C library's fortified wrappers, which code compiled with
# _FORTIFY_SOURCE inlines: exit 0 when they do, 1 when they do not or cannot be read. The build's
# copies of the files keep their line tables.
#   scripts/fortified-in-build.sh <file>
# The dump goes to a file first and grep reads it whole: a reader that stopped at the first match
# would end readelf with a broken pipe, and under pipefail the answer would be that failure.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <file>" >&2; exit 2; }
lines="$(mktemp)"
trap 'rm -f "$lines"' EXIT
readelf --debug-dump=line "$1" > "$lines" 2>/dev/null || true
grep -q -E '(string_fortified|stdio2|fcntl2|poll2|socket2|wchar2)\.h' "$lines"
