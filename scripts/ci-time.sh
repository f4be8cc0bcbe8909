#!/usr/bin/env bash
# Times .ci/run as a cold two-core machine runs it: a fresh clone of the committed tree, no
# compiler cache, every process pinned to two cores. Prints the build and test minutes, the ten
# slowest tests and the ten slowest compile units. Usage: scripts/ci-time.sh [cores=0,1]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${1:-0,1}"
work="$(mktemp -d /tmp/marvane-ci-time.XXXXXX)"
log="$work/ci.log"

git clone -q "$root" "$work/src"
"$root/scripts/install-deps.sh" >/dev/null

# Each line of .ci/run's output with the seconds since the start, so that the build's end (the
# first line of ctest) splits the run.
start=$(date +%s)
set +e
(cd "$work/src" && CCACHE_DISABLE=1 taskset -c "$cores" .ci/run 2>&1) |
  while IFS= read -r line; do
    printf '%d %s\n' "$(( $(date +%s) - start ))" "$line"
  done > "$log"
status=${PIPESTATUS[0]}
set -e
total=$(( $(date +%s) - start ))

test_start=$(awk '$2 == "Test" && $3 == "project" { print $1; exit }' "$log")
[ -n "$test_start" ] || test_start=$total

minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
echo "cores: $cores, compiler cache off, clone in $work/src"
echo "build: $(minutes "$test_start") min"
echo "tests: $(minutes $(( total - test_start ))) min"
echo "total: $(minutes "$total") min (.ci/run exit $status)"
grep -E "tests passed|tests failed" "$log" | cut -d' ' -f2- || true

echo "ten slowest tests (s):"
grep -E 'Test +#[0-9]+: ' "$log" | sed -E 's/^[0-9.]+ //' |
  sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -n 10

echo "ten slowest compile units (s):"
awk 'NR > 1 && $4 ~ /\.o$/ { printf "%.1f %s\n", ($2 - $1) / 1000, $4 }' "$work/src/build/.ninja_log" |
  sort -rn | head -n 10
echo "log: $log"
exit "$status"
