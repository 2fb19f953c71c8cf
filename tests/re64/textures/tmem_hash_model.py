#!/usr/bin/env python3
"""An independent model of the renderer's TMEM replacement hash (versions 0 to 6).

Written from the hash's definition, not from the renderer's code, so the renderer's hash is checked
against it and texture-pack keys in tests are derived from it, never from the code under test.

Import it (`tmem_hash`, `tmem_hash_bytes`) or run it over a corpus file:
    tmem_hash_model.py CORPUS
prints one line per case, the hash as 16 lowercase hex digits. A case is the 4096-byte TMEM image
followed by 20 bytes, little-endian: fmt u8, siz u8, line u16, tmem u16, palette u8, one unused byte,
width u16, height u16, tlut u32, version u32.

The hash is XXH3-64 (seed 0) over a byte sequence: the texel rows the tile occupies, the palette
entries of a TLUT load, then a 12-byte trailer. All arithmetic is unsigned 32-bit. Where the
definition leaves a choice to the implementer, this model makes the renderer's: a height of 0 in
versions 0 and 1 with rows shorter than their stride takes no texel bytes.
"""

import struct
import sys

import xxhash

U32 = 0xFFFFFFFF
CASE = struct.Struct("<BBHHBxHHII")


def tmem_hash_bytes(image, fmt, siz, line, tmem, palette, width, height, tlut, version):
    """The byte sequence the hash digests."""
    assert len(image) == 4096
    out = bytearray()
    rgba32 = fmt == 0 and siz == 3
    if rgba32:
        region = 2048
    elif tlut != 0 and version >= 3:
        region = 2048
    else:
        region = 4096
    a0 = (tmem * 8) & (region - 1)
    stride = (line * 8) & U32

    if rgba32:
        row_bytes = (width * 2) & U32
        if version <= 5 and row_bytes == 0:
            row_bytes = 1
    elif version <= 5:
        row_bytes = ((width << siz) & U32) >> 1
        if row_bytes == 0:
            row_bytes = 1
    else:
        row_bytes = (((width << siz) + 1) & U32) >> 1

    marking = version >= 5 and tlut != 0
    used = [False] * 256

    def append(offset, count):
        piece = image[offset:offset + count]
        assert len(piece) == count and offset >= 0
        out.extend(piece)
        if marking:
            for b in piece:
                if siz == 0:
                    used[b & 15] = True
                    used[b >> 4] = True
                else:
                    used[b] = True

    def span(address, base, size, odd_row):
        start = address
        # 1. Wrap at the region's end.
        if address + size > region:
            append(base + address, region - address)
            size = min(address + size - region, start)
            address = 0
        # 2. Straight.
        if not odd_row or version <= 3:
            append(base + address, size)
            return
        # 3. Odd row, version 4 on: the last partial word's halves are exchanged in TMEM.
        m = size - size % 8
        append(base + address, m)
        r = size - m
        a = address + m
        if 1 <= r <= 4:
            append(base + a + 4, r)
        elif 5 <= r <= 7:
            append(base + a, r - 4)
            append(base + a + 4, 4)

    def texels(base):
        if version <= 1 or row_bytes >= stride:
            if height == 0 and row_bytes < stride:
                return  # the renderer's choice for versions 0 and 1
            span(a0, base, (stride * ((height - 1) & U32) + row_bytes) & U32, False)
        else:
            for i in range(height):
                span(((a0 + i * stride) & U32) & (region - 1), base, row_bytes, i % 2 == 1)

    texels(0)
    if rgba32:
        texels(2048)

    if tlut != 0:
        if siz == 0:
            p = 2048 + palette * 128
            if version <= 4:
                out.extend(image[p:p + 128])
            else:
                for index in range(16):
                    if used[index]:
                        out.extend(image[p + index * 8:p + index * 8 + 8])
        else:
            if version <= 4:
                out.extend(image[2048:4096])
            else:
                for index in range(256):
                    if used[index]:
                        out.extend(image[2048 + index * 8:2048 + index * 8 + 8])

    out.extend(struct.pack("<HHIHBB", width, height, tlut, line, siz, fmt))
    return bytes(out)


def tmem_hash(image, fmt, siz, line, tmem, palette, width, height, tlut, version):
    return xxhash.xxh3_64_intdigest(
        tmem_hash_bytes(image, fmt, siz, line, tmem, palette, width, height, tlut, version))


def main(argv):
    if len(argv) != 2:
        print("usage: tmem_hash_model.py CORPUS", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    size = 4096 + CASE.size
    if len(data) % size != 0:
        print("corpus length %d is not a whole number of cases" % len(data), file=sys.stderr)
        return 1
    lines = []
    for at in range(0, len(data), size):
        image = data[at:at + 4096]
        fmt, siz, line, tmem, palette, width, height, tlut, version = CASE.unpack_from(data, at + 4096)
        lines.append("%016x" % tmem_hash(image, fmt, siz, line, tmem, palette, width, height, tlut, version))
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
