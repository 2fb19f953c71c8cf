#!/usr/bin/env python3
"""An independent reader of the save-state file: checks the header and every payload checksum
with zlib's CRC-32 and writes one section (the guest memory's, id 1, unless another is named) to a
file.

    read_state.py <state file> <section output> [section id]
"""
import struct
import sys
import zlib


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    wanted = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    if data[:8] != b"DWGSTATE":
        fail("bad magic")
    version, count, digest, id_length = struct.unpack_from("<IIQI", data, 8)
    if version != 1 or not 1 <= count <= 16 or not 1 <= id_length <= 64:
        fail("bad header")
    at = 28 + id_length
    table = []
    for _ in range(count):
        table.append(struct.unpack_from("<IIQQI", data, at))
        at += 28
    (header_crc,) = struct.unpack_from("<I", data, at)
    if zlib.crc32(data[:at]) != header_crc:
        fail("header CRC mismatch")
    at += 4
    for section_id, reserved, offset, length, crc in table:
        if reserved != 0 or offset != at or offset + length > len(data):
            fail("section %d misplaced" % section_id)
        if zlib.crc32(data[offset:offset + length]) != crc:
            fail("section %d CRC mismatch" % section_id)
        if section_id == wanted:
            open(sys.argv[2], "wb").write(data[offset:offset + length])
        at += length
    if at != len(data):
        fail("trailing bytes")
    print("sections=%d header_crc=ok payload_crcs=ok" % count)


main()
