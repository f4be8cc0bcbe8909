#!/usr/bin/env bash
# Times .ci/run as a cold two-core machine runs it: a fresh clone of the committed tree, no
# compiler cache, every process pinned to two cores. Prints the build and test minutes, the build's
# processor minutes, the ten slowest tests, compile units and link steps, and the processor time
# namespace tests left unused while they waited for each other. Usage: scripts/ci-time.sh [cores=0,1]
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
awk '$2 == "build" && $3 == "processor" {
  for (i = 5; i <= NF; i += 2) { split($(i + 1), t, "m"); s[$i] = t[1] * 60 + t[2] }
  printf "build processor: %.1f min (user %.1f, system %.1f)\n", (s["user"] + s["system"]) / 60, s["user"] / 60, s["system"] / 60
}' "$log"

echo "ten slowest tests (s):"
grep -E 'Test +#[0-9]+: ' "$log" | sed -E 's/^[0-9.]+ //' |
  sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -n 10

echo "ten slowest compile units (s):"
awk 'NR > 1 && $4 ~ /\.o$/ { printf "%.1f %s\n", ($2 - $1) / 1000, $4 }' "$work/src/build/.ninja_log" |
  sort -rn | head -n 10
echo "ten slowest link steps (s):"
awk 'NR > 1 && $4 !~ /\.(o|gch|cxx|cpp|h|rc|ninja)$/ && $4 !~ /^CMakeFiles\// {
  printf "%.1f %s\n", ($2 - $1) / 1000, $4 }' "$work/src/build/.ninja_log" | sort -rn | head -n 10

# Namespace tests hold no lock and wait for no one: each second in which one of them was still to
# start while fewer tests ran than ctest allows, a slot stood idle for it (near nought unless a
# lock creeps back).
parallel=$(taskset -c "$cores" nproc)
parallel=$(( parallel * 2 ))
(cd "$work/src/build" && ctest -N -L netns) | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' > "$work/netns-tests"
awk -v slots="$parallel" -v t0="$test_start" -v t1="$total" '
  FNR == NR { netns[$1] = 1; count++; next }
  $2 == "Start" && $3 ~ /^[0-9]+:$/ { start[$4] = $1; next }
  $3 == "Test" && $4 ~ /^#/ { end[$5] = $1 }
  END {
    for (t = t0; t < t1; t++) {
      running = 0; waiting = 0
      for (n in start) if (start[n] <= t && (!(n in end) || end[n] > t)) running++
      for (n in netns) if (!(n in start) || start[n] > t) waiting++
      idle = slots - running
      if (waiting > 0 && idle > 0) lost += (waiting < idle ? waiting : idle)
      if (waiting > 0 && idle > 0) seconds++
    }
    printf "namespace tests waiting for each other: %.1f min with a slot idle, %.1f slot-min in all (%d namespace tests, %d slots)\n",
      seconds / 60, lost / 60, count, slots
  }' "$work/netns-tests" "$log"
echo "log: $log"
exit "$status"
