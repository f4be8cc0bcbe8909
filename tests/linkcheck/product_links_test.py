#!/usr/bin/env python3
"""The link check against this build: the programs and libraries users run pass it, and a
program that links the test doubles (the engine host) fails it, named with its test objects."""
import subprocess
import sys

check, build_dir, host = sys.argv[1], sys.argv[2], sys.argv[3]


def run(*extra):
    result = subprocess.run([sys.executable, check, build_dir, *extra], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


failures = []
code, output = run()
if code != 0:
    failures.append(f"the products fail the check (exit {code}):\n{output}")
code, output = run("--also-product", host)
if code != 1 or "FakeGui.cpp" not in output or "marvane_engine_host.cpp" not in output:
    failures.append(f"a program linked with the doubles passes the check (exit {code}):\n{output}")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
