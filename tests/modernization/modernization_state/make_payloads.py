#!/usr/bin/env python3
"""Writes modernization save-state payloads of schemas 1..7 from the block layout alone, with
Python's struct module, sharing nothing with the program's writer. Every value follows a simple
rule of its position, which the test repeats."""

import argparse
import os
import struct

SIZES = [18592, 18624, 19328, 19500, 130604, 392748, 655836]
M32 = 0xFFFFFFFF


def words(*values):
    return b"".join(struct.pack("<I", v & M32) for v in values)


def u64(value):
    return struct.pack("<II", value & M32, value >> 32)


def f32(value):
    return struct.pack("<f", value)


def slot_state(m):
    out = words(*[(m * 2048 + j) & 0xFFFF for j in range(64)])
    out += b"".join(u64(((m + 1) << 32) | j) for j in range(64))
    out += b"".join(u64(0x8000000000000000 | (m * 64 + j + 1)) for j in range(64))
    return out + words(m & 1)


def route(first, step):
    return words(*[first + step * i for i in range(11)])


def block_a(schema):
    out = words(schema)
    for m in range(6):
        out += slot_state(m)
    for b in range(8):
        out += words(0x80100000 + b * 0x538, (b % 7) - 1) + slot_state(6 + b)
    out += words(2, 0x80200000, -1)
    out += words(1, 0, 1, 1)
    out += words(1, 0x80300100, 0x80300000) + f32(1.25)
    out += words(9) + u64(0x500000003) + words(0xBEEF) + route(1, 1) + words(2)
    out += u64(0x600000004) + route(11, -1) + words(1) + words(1)
    out += words(12, 1, 2, 3, 4) + words(1)
    for k in range(12):
        out += words(k, 0x80400000 + 4 * k) + f32(k + 0.5) + f32(-k) + f32(2.0) + u64((k << 32) | 7)
    out += u64(0x900000001) + words(17, 4) + words(30)
    return out


def payload(schema):
    out = block_a(schema)
    if schema >= 2:
        out += words(0x80500000, 0x80500100, 0x80500200, 900, 1500, 120, 60, 1)
    if schema >= 3:
        for m in range(14):
            out += words(*[(m + e) % 17 for e in range(12)])
        out += words(0x80600000, 0x80600100, 0x80600200, 3, 2, 1) + words(0x1234, 0x0F0F)
    if schema >= 4:
        for m in range(14):
            out += words(9, 10, 11)
        out += words(12)
    if schema >= 5:
        for m in range(14):
            out += words(*[(m * 2048 + j) & 0xFFFF for j in range(64, 2048)])
    if schema >= 6:
        out += words(*[i * 2654435761 for i in range(65536)])
    if schema >= 7:
        out += words(*[i * 40503 for i in range(65536)])
        out += words(*[i % 2 for i in range(16)])
        for p in range(4):
            out += words(0x80700000 + p, 0x80710000 + p)
            out += words(*[(p * 44 + b) & 0xFF for b in range(44)])
            out += words(*[p * 9 + a + 1 for a in range(9)])
    assert len(out) == SIZES[schema - 1], (schema, len(out))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for schema in range(1, 8):
        with open(os.path.join(args.out, f"schema{schema}.bin"), "wb") as f:
            f.write(payload(schema))


if __name__ == "__main__":
    main()
