#!/usr/bin/env python3
"""Fails when a target of the shipped program reads a file of the tests tree.

Asks the build tool for every input of the given targets, down to their sources, the files their
custom commands read and the headers the last build found (ninja's deps log), leaves out what only
the configure reads (the inputs of build.ninja itself) and prints each file under <source>/tests/.
"""
import os
import subprocess
import sys


def inputs(ninja, build, targets):
    result = subprocess.run([ninja, "-C", build, "-t", "inputs", *targets], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"ninja -t inputs {' '.join(targets)}: {result.stderr.strip() or result.stdout.strip()}")
    return {os.path.abspath(os.path.join(build, line)) for line in result.stdout.splitlines() if line.strip()}


def configure_inputs(ninja, build):
    query = subprocess.run([ninja, "-C", build, "-t", "query", "build.ninja"], capture_output=True, text=True)
    return inputs(ninja, build, ["build.ninja"]) if query.returncode == 0 else set()


def main(ninja, build, source, targets):
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        print(f"{build}: no build.ninja (the check needs the Ninja generator)")
        return 1
    tests_tree = os.path.join(os.path.abspath(source), "tests") + os.sep
    read = inputs(ninja, build, targets) - configure_inputs(ninja, build)
    found = sorted(path for path in read if path.startswith(tests_tree))
    for path in found:
        print(f"a product target reads {os.path.relpath(path, os.path.abspath(source))}")
    print(f"{len(read)} inputs of {' '.join(targets)} read, {len(found)} under tests/")
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        print("usage: tests_tree_reads.py <ninja> <build dir> <source dir> <target>...")
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
