#!/usr/bin/env python3
"""Reference bytes for the JSON files the mod system writes: Python's own json.dumps.

Reads one JSON document from standard input and writes it back with
json.dumps(indent=4, sort_keys=True, ensure_ascii=False), UTF-8 encoded, without a final newline.
"""
import json
import sys


def main() -> int:
    document = json.loads(sys.stdin.buffer.read())
    text = json.dumps(document, indent=4, sort_keys=True, ensure_ascii=False)
    sys.stdout.buffer.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
