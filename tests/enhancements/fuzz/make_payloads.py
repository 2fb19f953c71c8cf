#!/usr/bin/env python3
"""Writes enhancements save-state payloads word by word, sharing nothing with the program's writer:
one of each schema, the later ones with a camera sample in each bank, two allocation intervals and a
matrix generation in each bank. Usage: make_payloads.py <folder>."""
import os
import struct
import sys


def words(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def f32(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def interface_block():
    block = [0] * 280
    block[0] = 1  # pending matrix tag: no owner
    block[(52 - 4) // 4] = 0xFFFFFFFF  # weapon panel alpha -1
    block[(56 - 4) // 4] = 0xFFFFFFFF  # weapon panel timer -1
    block[(92 - 4) // 4] = 0x80100000  # scope 0 player
    block[(92 + 24 - 4) // 4] = 0xFFFF8000  # scope 0 entry facing -32768
    block[(988 - 4) // 4] = 0xFFFFFFFF  # no controller routed
    block[(1040 - 4) // 4] = f32(1.0)  # manual-aim timestep
    block[(1048 - 4) // 4] = 0x0F00
    block[(1112 - 4) // 4] = 1
    return words(*block)


def sample(address, camera_id, generation):
    view = [0.0] * 16
    for i in (0, 5, 10, 15):
        view[i] = 1.0
    view[12] = -3.5
    projection = [float(i) * 0.5 for i in range(16)]
    return words(address, camera_id, generation, generation >> 32, *map(f32, view), *map(f32, projection))


def camera_block():
    return (words(7, 0, 0x80040000) + sample(0, 3, 5) + words(1, 1) + sample(0x1000, 1, 7) + words(0, 1) +
            sample(0x2000, 2, 1))


def generation_block(lenses):
    body = words(9, 0, 2, 0x100, 0x200, 3, 0, 0x400, 0x800, 9, 0)
    body += words(1, 1, 0x1000, 3, 0) + words(0, 1, 0x2000, 0, 0)
    if lenses:
        body += words(f32(0.5), f32(1.25), f32(0.0))
    return body + words(len(body))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    payloads = {
        1: interface_block(),
        2: interface_block() + camera_block(),
        3: interface_block() + camera_block() + generation_block(False),
        4: interface_block() + camera_block() + generation_block(True),
    }
    for schema, body in payloads.items():
        with open(os.path.join(folder, f"schema{schema}.bin"), "wb") as out:
            out.write(words(schema) + body)


main()
