#!/usr/bin/env python3
"""Writes the synthetic game definitions the test cartridge carries: the good image of the native
definitions generator (native_rom.py beside this script, with the texture banks, number sheets and
fonts the texture packs read), cut into the few runs of bytes the readers use, each to be placed at its own ROM offset by the cartridge builder (which refuses any run that
overlaps the test game's sections).

Outputs (in the folder given):
  definitions.segments    one line per run: its ROM offset and the file holding its bytes
  definitions-<n>.bin     the bytes of run n
  definitions.golden      the definitions the cartridge must give, in the generator's golden form
  definitions.digest      SHA-256 of the cartridge's 94-byte Tribal dialogue span
"""

import hashlib
import os
import sys
import tempfile

import native_rom  # beside this script

# Runs closer than this are written as one, the zeros between them included: fewer segments, and
# the cartridge's fill never sits inside a structure the readers walk.
JOIN_GAP = 0x10000


def runs(written):
    merged = []
    for at, length in sorted((at, length) for at, length in written if length > 0):
        if merged and at <= merged[-1][1] + JOIN_GAP:
            merged[-1][1] = max(merged[-1][1], at + length)
        else:
            merged.append([at, at + length])
    return merged


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        words = native_rom.assemble(work)
    written = []
    image = native_rom.build(None, words, written=written)
    lines = []
    for n, (start, end) in enumerate(runs(written)):
        name = f"definitions-{n}.bin"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(image[start:end])
        lines.append(f"0x{start:x} {name}\n")
    with open(os.path.join(folder, "definitions.segments"), "w") as f:
        f.writelines(lines)
    with open(os.path.join(folder, "definitions.golden"), "w") as f:
        f.write(native_rom.golden())
    with open(os.path.join(folder, "definitions.digest"), "w") as f:
        f.write(hashlib.sha256(native_rom.TRIBAL).hexdigest() + "\n")


if __name__ == "__main__":
    main()
