#!/usr/bin/env python3
"""Reference verdicts for the JSON syntax corpus: Python's own json.loads, used as it comes.

Reads lines "<case name>\t<hex of the document's bytes>" from standard input and prints
"<case name>\taccept" or "<case name>\trefuse" for each. The bytes go to json.loads unchanged, so
Python detects their encoding itself.
"""
import json
import sys


def verdict(document: bytes) -> str:
    try:
        json.loads(document)
    except (ValueError, RecursionError):
        # JSONDecodeError and UnicodeDecodeError are both ValueErrors.
        return "refuse"
    return "accept"


def main() -> int:
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        name, hex_bytes = line.split("\t")
        print(f"{name}\t{verdict(bytes.fromhex(hex_bytes))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
