#!/usr/bin/env python3
"""Independent reference for the RSP reciprocal tables: prints the 512 reciprocal entries, then
the 512 inverse-square-root entries, one per line, in decimal."""
import math

for k in range(512):
    print(0xFFFF if k == 0 else (((1 << 34) // (512 + k) + 1) >> 8) & 0xFFFF)

for j in range(512):
    a = (512 + j) >> (j & 1)
    # the largest r >= 0x20000 with r*r*a < 2**44, found from the integer square root
    r = math.isqrt(((1 << 44) - 1) // a)
    while r * r * a >= (1 << 44):
        r -= 1
    r = max(r, 0x20000)
    print((r >> 1) & 0xFFFF)
