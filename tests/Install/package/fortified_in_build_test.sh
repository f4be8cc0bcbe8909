#!/usr/bin/env bash
# The package test's check for fortified calls (scripts/fortified-in-build.sh) on two builds of
# one small library: with _FORTIFY_SOURCE, and with line tables long enough that a reader of the
# dump stopping at its first match would end readelf early; and without.
#   fortified_in_build_test.sh <check> <C compiler> <work folder>
set -euo pipefail
check="$1" cc="$2" work="$3"
rm -rf "$work"
mkdir -p "$work"
{
  echo '#include <stdio.h>'
  echo '#include <string.h>'
  for i in $(seq 1 300); do
    echo "int f$i(char *out, const char *in) { char b[16]; strcpy(b, in); return snprintf(out, 8, \"%s$i\", b); }"
  done
} > "$work/library.c"
"$cc" -O2 -g -fPIC -shared -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -o "$work/fortified.so" "$work/library.c"
"$cc" -O2 -g -fPIC -shared -U_FORTIFY_SOURCE -o "$work/plain.so" "$work/library.c"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
readelf --debug-dump=line "$work/fortified.so" > "$work/fortified.lines"
[ "$(stat -c %s "$work/fortified.lines")" -gt $((256 * 1024)) ] ||
  fail "the fortified library's line tables are too short to show a dump ended early"
"$check" "$work/fortified.so" || fail "the library built with _FORTIFY_SOURCE was not recognised"
# under pipefail, as the package test runs it
(set -o pipefail; "$check" "$work/fortified.so") || fail "not recognised under pipefail"
if "$check" "$work/plain.so"; then fail "the library built without _FORTIFY_SOURCE was taken for fortified"; fi
if "$check" "$work/missing.so"; then fail "a missing file was taken for fortified"; fi
rm -rf "$work"
[ "$failures" -eq 0 ] && echo "ok: fortified calls told apart"
