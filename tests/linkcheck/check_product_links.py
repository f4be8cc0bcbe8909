#!/usr/bin/env python3
"""Checks that what users run carries nothing of tests/.

Every program and library the build writes into bin/ from the system's own CMakeLists (not
from tests/ or bench/) is a product. A product fails when its link takes an object compiled from
a source under tests/ (directly, in a unity batch or inside a static library), when it links a
library built by tests/, or when it defines a symbol that only the doubles under tests/support
define. Each failure names the product and the test object; the exit code is 1 then.

  check_product_links.py BUILD_DIR [--also-product FILE ...]

--also-product counts a file of bin/ as a product whatever declared it (the check's own test
uses it on the test hosts, which must fail)."""
import argparse
import os
import re
import subprocess
import sys

LINK_RULES = ("CXX_EXECUTABLE_LINKER", "CXX_SHARED_LIBRARY_LINKER", "CXX_MODULE_LIBRARY_LINKER",
              "C_EXECUTABLE_LINKER", "C_SHARED_LIBRARY_LINKER", "C_MODULE_LIBRARY_LINKER")
ARCHIVE_RULES = ("CXX_STATIC_LIBRARY_LINKER", "C_STATIC_LIBRARY_LINKER")
COMPILE_RULES = ("CXX_COMPILER", "C_COMPILER")


def ninja_words(text):
    """Splits a ninja path list on unescaped blanks, undoing $-escapes."""
    words, word, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            word += text[i + 1]
            i += 2
            continue
        if c == " ":
            if word:
                words.append(word)
            word = ""
        else:
            word += c
        i += 1
    if word:
        words.append(word)
    return words


class Statement:
    def __init__(self, outputs, rule, explicit, implicit, declared_in):
        self.outputs, self.rule, self.explicit, self.implicit = outputs, rule, explicit, implicit
        self.declared_in = declared_in
        self.variables = {}


def read_build(build_dir):
    """The build statements of build.ninja, each with the CMakeLists.txt that declared it."""
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8", errors="replace") as f:
        lines = f.read().replace("$\n", "").split("\n")
    statements, declared_in, current = [], "", None
    for index, line in enumerate(lines):
        if line.startswith("# Write statements declared in CMakeLists.txt:") and index + 1 < len(lines):
            declared_in = lines[index + 1][2:].strip()
            continue
        if line.startswith("build "):
            head, _, tail = line[6:].partition(": ")
            # an escaped colon ("$:") never ends the outputs: the split above is on ": "
            parts = tail.split(" || ")[0].split(" | ")
            words = ninja_words(parts[0])
            if not words:
                current = None
                continue
            rule = words[0]
            current = Statement(ninja_words(head), rule, words[1:], ninja_words(parts[1]) if len(parts) > 1 else [],
                                declared_in)
            statements.append(current)
        elif line.startswith("  ") and current is not None and " = " in line:
            name, _, value = line.strip().partition(" = ")
            current.variables[name] = value
        elif not line.startswith("  "):
            current = None
    return statements


def absolute(build_dir, path):
    return path if os.path.isabs(path) else os.path.normpath(os.path.join(build_dir, path))


def unity_sources(path):
    """The sources a unity batch includes."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return re.findall(r'#include\s+"([^"]+)"', f.read())
    except OSError:
        return [path]


class Build:
    def __init__(self, build_dir, source_dir):
        self.build_dir, self.tests = build_dir, os.path.join(source_dir, "tests") + os.sep
        self.bench = os.path.join(source_dir, "bench") + os.sep
        self.statements = read_build(build_dir)
        self.by_output = {}
        for statement in self.statements:
            for output in statement.outputs:
                self.by_output[absolute(build_dir, output)] = statement

    def from_tests(self, statement):
        return statement.declared_in.startswith(self.tests) or statement.declared_in.startswith(self.bench)

    def sources_of(self, object_path):
        statement = self.by_output.get(object_path)
        if statement is None or not statement.rule.startswith(COMPILE_RULES):
            return []
        sources = []
        for source in statement.explicit:
            source = absolute(self.build_dir, source)
            sources += unity_sources(source) if "/Unity/unity_" in source else [source]
        return sources

    def link_inputs(self, statement):
        """Objects, archives and shared libraries of a link, with those inside its archives."""
        words = statement.explicit + statement.implicit + ninja_words(statement.variables.get("LINK_LIBRARIES", ""))
        inputs, seen = [], set()
        pending = [absolute(self.build_dir, w) for w in words if w.endswith((".o", ".a", ".so")) or ".so." in w]
        while pending:
            path = pending.pop()
            if path in seen:
                continue
            seen.add(path)
            inputs.append(path)
            archive = self.by_output.get(path)
            if path.endswith(".a") and archive is not None and archive.rule.startswith(ARCHIVE_RULES):
                pending += [absolute(self.build_dir, w) for w in archive.explicit]
        return inputs

    def products(self, also):
        bin_dir = os.path.join(self.build_dir, "bin") + os.sep
        found = {}
        for statement in self.statements:
            if not statement.rule.startswith(LINK_RULES):
                continue
            for output in statement.outputs:
                path = absolute(self.build_dir, output)
                if path.startswith(bin_dir) and (not self.from_tests(statement) or path in also):
                    found[path] = statement
        return found


def defined_symbols(paths, dynamic=False):
    """The external symbols each file defines: {path: set}, read with one nm a batch."""
    found = {path: set() for path in paths}
    paths = list(paths)
    for start in range(0, len(paths), 200):
        command = ["nm", "-A", "--defined-only", "--extern-only"] + (["-D"] if dynamic else [])
        result = subprocess.run(command + paths[start:start + 200], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            # "<file>:<value> <type> <name>"
            parts = line.split()
            if len(parts) < 3:
                continue
            where = parts[0].rpartition(":")[0]
            if where in found and parts[1] in "TDBRVWiu":
                found[where].add(parts[2])
    return found


def test_doubles(build):
    """Symbols that objects compiled from tests/support define and no object of the system does."""
    support = os.path.join(build.tests, "support") + os.sep
    doubles, system = [], []
    for path, statement in build.by_output.items():
        if not statement.rule.startswith(COMPILE_RULES) or not os.path.exists(path):
            continue
        sources = build.sources_of(path)
        if sources and all(s.startswith(support) for s in sources):
            doubles.append(path)
        elif not any(s.startswith(build.tests) or s.startswith(build.bench) for s in sources):
            system.append(path)
    defined_by_system = set().union(*defined_symbols(system).values())
    only_doubles = {}
    for path, symbols in sorted(defined_symbols(doubles).items()):
        for symbol in symbols - defined_by_system:
            only_doubles.setdefault(symbol, path)
    return only_doubles


def check(build, also):
    faults = []
    for product, statement in sorted(build.products(also).items()):
        name = os.path.relpath(product, build.build_dir)
        for path in build.link_inputs(statement):
            maker = build.by_output.get(path)
            if path.endswith(".o"):
                test_sources = [s for s in build.sources_of(path) if s.startswith(build.tests)]
                if test_sources:
                    faults.append(f"{name}: links the test object {os.path.relpath(path, build.build_dir)}"
                                  f" ({', '.join(test_sources)})")
            elif maker is not None and build.from_tests(maker) and maker.rule.startswith(LINK_RULES):
                faults.append(f"{name}: links the test library {os.path.relpath(path, build.build_dir)}")
    doubles = test_doubles(build)
    for product in sorted(build.products(also)):
        if not os.path.exists(product):
            continue
        name = os.path.relpath(product, build.build_dir)
        symbols = defined_symbols([product])[product] | defined_symbols([product], dynamic=True)[product]
        for symbol in sorted(symbols & doubles.keys()):
            faults.append(f"{name}: defines {symbol}, which only the test object "
                          f"{os.path.relpath(doubles[symbol], build.build_dir)} defines")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    parser.add_argument("--also-product", action="append", default=[])
    arguments = parser.parse_args()
    build_dir = os.path.abspath(arguments.build_dir)
    build = Build(build_dir, os.path.abspath(arguments.source_dir))
    also = {absolute(build_dir, path) for path in arguments.also_product}
    products = build.products(also)
    if not products:
        print("no product found in bin/: is the build there?", file=sys.stderr)
        return 2
    faults = check(build, also)
    for fault in faults:
        print(fault)
    print(f"{len(products)} programs and libraries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
