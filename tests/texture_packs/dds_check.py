#!/usr/bin/env python3
"""Reads DDS files written by the texture encoder with Pillow, as an independent reader.

Usage: dds_check.py <file.dds>... For each file: Pillow must open it as RGBA of the header's size
and its pixels must equal the file's level 0 byte for byte; then, for every level whose sides are
both even, Pillow's per-channel reduce(2) of that level must equal the next level in the file.
Prints "<file> levels=<n> reduced=<m>" per file; exits 1 with the reason on the first mismatch."""

import struct
import sys

from PIL import Image


def fail(message):
    print(message)
    sys.exit(1)


def check(path):
    data = open(path, "rb").read()
    height, width = struct.unpack_from("<II", data, 12)
    count = struct.unpack_from("<I", data, 28)[0]
    with Image.open(path) as image:
        if image.mode != "RGBA" or image.size != (width, height):
            fail(f"{path}: Pillow reads {image.mode} {image.size}, the header says {width}x{height}")
        level = image.tobytes()
    offset = 148
    if level != data[offset:offset + width * height * 4]:
        fail(f"{path}: level 0 differs from Pillow's reading")
    reduced = 0
    w, h = width, height
    for index in range(1, count):
        nw, nh = max(1, w // 2), max(1, h // 2)
        offset += w * h * 4
        following = data[offset:offset + nw * nh * 4]
        if w % 2 == 0 and h % 2 == 0:
            bands = Image.frombytes("RGBA", (w, h), level).split()
            mine = Image.merge("RGBA", [band.reduce(2) for band in bands]).tobytes()
            if mine != following:
                fail(f"{path}: level {index} ({nw}x{nh}) differs from Pillow's reduce(2) of level {index - 1}")
            reduced += 1
        level, w, h = following, nw, nh
    if offset + w * h * 4 != len(data):
        fail(f"{path}: {len(data)} bytes, the levels end at {offset + w * h * 4}")
    print(f"{path} levels={count} reduced={reduced}")


for argument in sys.argv[1:]:
    check(argument)
