#!/usr/bin/env python3
"""Raw DEFLATE fixtures (zlib, wbits -15) for the inflate kit's tests.

Usage: make_fixtures.py <folder>. Writes "<name>.deflate" files and manifest.json listing, per
fixture, its file, the size the test asks for, and the expected bytes' file ("<name>.raw") when the
stream must be accepted, else null."""

import json
import os
import random
import sys
import zlib


def deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(1701)
    text = bytes(rnd.choice(b"texture bank ") for _ in range(5000)) + bytes(rnd.randrange(256) for _ in range(3000))
    stream = deflate(text)
    cases = [
        ("exact", stream, len(text), text),
        ("one_short", stream, len(text) - 1, None),
        ("one_long", stream, len(text) + 1, None),
        ("truncated", stream[: len(stream) // 2], len(text), None),
        ("empty_stream", b"", 32, None),
        ("garbage", bytes(rnd.randrange(256) for _ in range(200)), 100, None),
        ("empty_content", deflate(b""), 0, b""),
        ("stored_block", deflate(bytes(range(256)) * 4, level=0), 1024, bytes(range(256)) * 4),
        ("trailing_bytes", stream + b"\x00\xffafter", len(text), text),
    ]
    manifest = []
    for name, data, size, expected in cases:
        with open(os.path.join(folder, name + ".deflate"), "wb") as f:
            f.write(data)
        if expected is not None:
            with open(os.path.join(folder, name + ".raw"), "wb") as f:
                f.write(expected)
        manifest.append({"name": name, "stream": name + ".deflate", "size": size,
                         "expected": None if expected is None else name + ".raw"})
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
