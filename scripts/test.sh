#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" all tests/all bench/all
cd "$root/build"
# The processor time of everything so far (user, then system, of all the processes the build ran):
# scripts/ci-time.sh reports it.
times > .build-times
awk 'NR == 2 { print "build processor time: user " $1 ", system " $2 }' .build-times
# Twice as many tests as cores at once: many of them mostly wait (devices in namespaces settling,
# time-outs running out). Namespace tests run side by side: each makes namespaces of its own.
ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 600
# The tests of the kernel's own features (label kernel) once more, inside a VM of Debian's own
# kernel: the machine's kernel may lack them (they skip there, saying why). In the VM a skipped
# test is a failure.
"$root/scripts/vm-run.sh" bash -c 'ctest --output-on-failure -L kernel --no-tests=error --parallel 2 --timeout 900 \
  | tee /tmp/kernel-tests.log; status=${PIPESTATUS[0]}
  if grep -q "\*\*\*Skipped" /tmp/kernel-tests.log; then echo "a kernel test skipped inside the VM"; exit 1; fi
  exit "$status"'
