#!/usr/bin/env python3
"""Writes low-mip cache files for the texture tests, laid out from the file format's own rules.

Usage: make_low_mip_cache.py OUTPUT_FOLDER SPEC_JSON

SPEC_JSON maps file names to lists of entries. An entry gives "width", "height", "dxgi", "mips" and
"path"; the rest is worked out here: row pitches rounded up to 256 bytes, level sizes of pitch times
rows, each level at the next 512-byte file offset, texel bytes first in each row and padding after.
A defect is made by overriding a field: "magic", "version", "pitches", "sizes" (the level sizes
written, while the data keeps pitch times rows), "path_bytes" (hex), "trailing" (bytes after the entry).
Level bytes are a pattern of the entry's index, the level and the byte's place; padding is 0xEE.
"""

import json
import os
import struct
import sys

# DXGI value: (texel block side, bytes per texel or block)
FORMATS = {
    28: (1, 4),   # R8G8B8A8_UNORM
    61: (1, 1),   # R8_UNORM
    6: (1, 12),   # R32G32B32_FLOAT
    71: (4, 8),   # BC1_UNORM
    77: (4, 16),  # BC3_UNORM
    82: (4, 16),  # BC5_TYPELESS
    94: (4, 16),  # BC6H_TYPELESS
    97: (4, 16),  # BC7_TYPELESS
    85: (1, 2),   # B5G6R5_UNORM, which the DDS reader lacks
}


def ceil_div(a, b):
    return (a + b - 1) // b


def entry_bytes(start, index, entry):
    width, height, mips = entry["width"], entry["height"], entry["mips"]
    block, unit = FORMATS[entry["dxgi"]]
    pitches, rows, row_bytes = [], [], []
    for k in range(mips):
        w, h = max(1, width >> k), max(1, height >> k)
        row_bytes.append(ceil_div(w, block) * unit)
        pitches.append(ceil_div(row_bytes[-1], 256) * 256)
        rows.append(ceil_div(h, block))
    written_pitches = entry.get("pitches", pitches)
    written_sizes = entry.get("sizes", [p * r for p, r in zip(written_pitches, rows)])
    path = bytes.fromhex(entry["path_bytes"]) if "path_bytes" in entry else entry["path"].encode()
    out = bytearray(struct.pack("<7I", entry.get("magic", 0x434D4F4C), entry.get("version", 3), width, height,
                                entry["dxgi"], mips, len(path)))
    out += struct.pack("<%dI" % mips, *written_sizes)
    out += struct.pack("<%dI" % mips, *written_pitches)
    out += path
    for k in range(mips):
        here = start + len(out)
        out += b"\0" * ((-here) % 512)
        pitch = written_pitches[k]
        for r in range(rows[k]):
            texels = bytes((index * 31 + k * 17 + r * 5 + i * 7 + 3) % 256 for i in range(row_bytes[k]))
            out += texels + b"\xee" * (pitch - row_bytes[k])
    out += b"\xab" * entry.get("trailing", 0)
    return bytes(out)


def main():
    folder, spec = sys.argv[1], json.loads(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    for name, entries in spec.items():
        data = bytearray()
        for index, entry in enumerate(entries):
            data += entry_bytes(len(data), index, entry)
        if entries and "truncate" in entries[-1]:
            data = data[:entries[-1]["truncate"]]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
