#!/usr/bin/env python3
"""Golden "modernization.sav" images of schemas 1..6, written independently of the program's encoder
with zlib.crc32, and a checker for files the program writes.

  make_images.py --out DIR    writes DIR/schema1.sav .. DIR/schema6.sav
  make_images.py --check FILE exits 0 when FILE is a well-formed schema 6 file, else prints why

Every slot holds a pattern of its slot number s and schema n that the tests compute the same way:
  rescue word i          (s * 0x1111 + i * 37 + n) & 0xFFFF   (words 0..63; schema 6 all 2048)
  old block (schema 1)   byte k = 0xA5 ^ k ^ s                  (read over and discarded)
  landing ids (schema 2) id j = 0x0100 + 16 * s + j for j < 10 + s, else 0
  travel ids (schema 2)  id j = 0x0200 + 16 * s + j for j < 5, else 0
  landing keys (3..6)    key j = 1 + (s << 32) + (j << 12) + n for j < 8 + s, else 0;
                         slot 5 also holds 0x4000000000000000 in entry 63
  travel keys (3..6)     entry 0 = 0x8000000000000000 | (0x0100 + s); entry j = 0x1000 * j + s + 1
                         for j 1..3; else 0
  final gate             s % 2
  shortcuts (4..6)       entry 4 * c + k = (s + 4 * c + k) % 17
  throwables (5..6)      character c = (8, 9, 10, 11, 12, 14)[(s + c) % 6]
"""
import argparse
import os
import struct
import sys
import zlib

MAGIC = b"DIDOZA\x00\x00"
SLOTS = 6
THROWABLES = (8, 9, 10, 11, 12, 14)
# schema -> (old block, legacy ids, keys, shortcuts, throwables, all rescue words)
SCHEMAS = {
    1: (True, False, False, False, False, False),
    2: (False, True, False, False, False, False),
    3: (False, False, True, False, False, False),
    4: (False, False, True, True, False, False),
    5: (False, False, True, True, True, False),
    6: (False, False, True, True, True, True),
}
FILE_SIZES = {1: 1178, 2: 2330, 3: 6938, 4: 7010, 5: 7028, 6: 30836}


def landing_key(s, j, n):
    if j < 8 + s:
        return 1 + (s << 32) + (j << 12) + n
    if s == 5 and j == 63:
        return 0x4000000000000000
    return 0


def travel_key(s, j):
    if j == 0:
        return 0x8000000000000000 | (0x0100 + s)
    if j < 4:
        return 0x1000 * j + s + 1
    return 0


def slot_record(n, s):
    old_block, legacy_ids, keys, shortcuts, throwables, all_rescues = SCHEMAS[n]
    words = [(s * 0x1111 + i * 37 + n) & 0xFFFF for i in range(2048)]
    out = struct.pack("<64H", *words[:64])
    if old_block:
        out += bytes(0xA5 ^ k ^ s for k in range(64))
    if legacy_ids:
        out += struct.pack("<64H", *[(0x0100 + 16 * s + j) if j < 10 + s else 0 for j in range(64)])
        out += struct.pack("<64H", *[(0x0200 + 16 * s + j) if j < 5 else 0 for j in range(64)])
    if keys:
        out += struct.pack("<64Q", *[landing_key(s, j, n) for j in range(64)])
        out += struct.pack("<64Q", *[travel_key(s, j) for j in range(64)])
    out += bytes([s % 2])
    if shortcuts:
        out += bytes((s + e) % 17 for e in range(12))
    if throwables:
        out += bytes(THROWABLES[(s + c) % 6] for c in range(3))
    if all_rescues:
        out += struct.pack("<1984H", *words[64:])
    return out


def image(n):
    payload = b"".join(slot_record(n, s) for s in range(SLOTS))
    header = MAGIC + struct.pack("<III", n, len(payload), zlib.crc32(payload) & 0xFFFFFFFF)
    data = header + payload
    assert len(data) == FILE_SIZES[n], (n, len(data))
    return data


def valid_key(key):
    return key <= 0x4000000000000000 or (key >> 63 == 1 and 1 <= (key & ~(1 << 63)) <= 0xFFFF)


def check(path):
    data = open(path, "rb").read()
    if len(data) != FILE_SIZES[6]:
        return "size %d, not %d" % (len(data), FILE_SIZES[6])
    if data[:8] != MAGIC:
        return "bad magic"
    schema, length, crc = struct.unpack_from("<III", data, 8)
    if schema != 6 or length != len(data) - 20:
        return "schema %d length %d" % (schema, length)
    payload = data[20:]
    if zlib.crc32(payload) & 0xFFFFFFFF != crc:
        return "CRC mismatch"
    record = len(payload) // SLOTS
    for s in range(SLOTS):
        r = payload[s * record:(s + 1) * record]
        keys = struct.unpack_from("<128Q", r, 128)
        gate = r[128 + 1024]
        shortcuts = r[1153:1165]
        throwables = r[1165:1168]
        if not all(valid_key(k) for k in keys):
            return "slot %d: invalid sequence key" % s
        if gate > 1 or any(b > 16 for b in shortcuts) or any(t not in THROWABLES for t in throwables):
            return "slot %d: field out of range" % s
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--check")
    args = parser.parse_args()
    if args.check:
        problem = check(args.check)
        if problem:
            print(problem)
            return 1
        print("schema 6 file accepted")
        return 0
    os.makedirs(args.out, exist_ok=True)
    for n in SCHEMAS:
        with open(os.path.join(args.out, "schema%d.sav" % n), "wb") as f:
            f.write(image(n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
