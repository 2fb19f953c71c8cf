#!/usr/bin/env python3
"""Reads a geometry depth image with NumPy: WIDTH x HEIGHT pixels in row-major order, each a
little-endian float32 (minimum, maximum) pair. Every pixel must hold (BACKGROUND, BACKGROUND) except
those inside the rectangles, which hold their depth. Prints "ok <zlib.adler32 of the file>" or the
differences.

usage: check_depth_file.py FILE WIDTH HEIGHT BACKGROUND [LEFT,TOP,RIGHT,BOTTOM,DEPTH ...]"""
import sys
import zlib

import numpy as np


def main():
    path, width, height, background = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    data = open(path, "rb").read()
    if len(data) != width * height * 8:
        print(f"size {len(data)}, expected {width * height * 8}")
        return
    pairs = np.frombuffer(data, dtype="<f4").reshape(height, width, 2)
    expected = np.full((height, width), background, dtype=np.float32)
    for rect in sys.argv[5:]:
        left, top, right, bottom, depth = rect.split(",")
        expected[int(top):int(bottom), int(left):int(right)] = np.float32(float(depth))
    problems = []
    for which, name in ((0, "minimum"), (1, "maximum")):
        wrong = np.argwhere(pairs[:, :, which] != expected)
        for y, x in wrong[:4]:
            problems.append(f"{name} at ({x}, {y}): {pairs[y, x, which]} != {expected[y, x]}")
    if problems:
        print("\n".join(problems))
        return
    print(f"ok {zlib.adler32(data)}")


main()
