#!/usr/bin/env python3
"""Writes renderer state image sections with Python's struct module, sharing nothing with the
renderer's own writer: every scalar one little-endian 8-byte word, signed values sign-extended,
floats as their 32 single-precision bits.

  core_section.bin   a core section with a visible VI and non-default values everywhere
  fresh_rdp.bin      the RDP section of an RDP just reset (stacks of one level)
  seed/seed_image.bin  schema 4, the core section and the fresh RDP section (the fuzzer's seed)
"""
import struct
import sys
from pathlib import Path


def u(value):
    assert 0 <= value < 1 << 64
    return struct.pack('<Q', value)


def s32(value):
    assert -(1 << 31) <= value < 1 << 31
    return struct.pack('<q', value)


def f32(value):
    return u(struct.unpack('<I', struct.pack('<f', value))[0])


def vi(regs):
    assert len(regs) == 14
    return b''.join(u(r) for r in regs)


def history(entries, factors, vi_cursor, factor_cursor, rate):
    out = b''
    for regs, fb_width in entries:
        out += vi(regs) + u(fb_width)
    out += b''.join(u(f) for f in factors)
    return out + s32(vi_cursor) + s32(factor_cursor) + u(rate)


ZERO_VI = [0] * 14
# 16-bit pixels, 320 wide, horizontal video 108..748, vertical 37..511, x scale 0.5, y scale 1.0.
VISIBLE_VI = [0x0000000E, 0x00100280, 320, 2, 0, 0, 525, 0, 0, (108 << 16) | 748, (37 << 16) | 511, 0,
              0x200, 0x400]


def core_section():
    out = u(0x11223344) + u(0xAABBCCDD) + u(120) + u(1) + u(1) + f32(0.5) + u(0)
    out += f32(1024.0) + f32(512.25) + u(7) + u(0x123456789A) + u(0x00100000) + u(1) + u(0) + u(60)
    out += u(0xFEDCBA9876543210) + u(3)
    out += vi(VISIBLE_VI)
    out += history([(VISIBLE_VI, 320), (ZERO_VI, 0), (ZERO_VI, 0)], [2, 2, 2], 1, 2, 30)
    out += history([(ZERO_VI, 0)] * 3, [0, 0, 0], 0, 0, 0)
    out += u(30) + u(11) + u(12)
    out += b''.join(u(r) for r in [0x20, 0x1000, 0x2000, 0x1800, 0x81, 0x55, 0, 0, 0x10])
    out += b''.join(u(i & 0xFF) for i in range(4096))
    out += b''.join(u((255 - i) & 0xFF) for i in range(4096))
    return out


def fresh_rdp():
    no_origin = 0x800
    alignment = u(no_origin) + u(no_origin) + s32(0) * 4 + s32(-(1 << 31)) * 2 + s32((1 << 31) - 1) * 2
    flags = 0x03001000
    out = u(0) * 512                      # TMEM
    out += u(0) * 4                       # texture image
    out += u(0) * (8 * 15)                # tiles
    out += u(0) * 8                       # replacement hashes
    out += u(0) * 4 + u(0) + u(0) + u(0)  # colour image, changed, depth image, changed
    out += alignment + alignment + u(0)
    out += u(flags & 1) + u((flags >> 1) & 3) + u((flags >> 3) & 1) + u((flags >> 4) & 0x1FF)
    out += u((flags >> 13) & 0xFFF) + u((flags >> 25) & 3)
    out += (s32(0) + u(0) * 15 + u(0) * 4 + u(0) * 5) * 512  # load operations
    out += u(0) + u(0)                                      # other mode
    out += s32(1) + u(0) * 2                                # combine
    out += s32(1) + f32(0.0) * 4                            # env
    out += s32(1) + f32(0.0) * 6                            # prim with LOD
    out += s32(1) + f32(0.0) * 2                            # prim depth
    out += s32(1) + f32(0.0) * 4                            # blend
    out += s32(1) + f32(0.0) * 4                            # fog
    out += s32(1) + u(0)                                    # fill
    out += s32(1) + s32(0) + s32(0) + s32(8192) + s32(8192) + u(0) + u(no_origin) + u(no_origin)
    out += s32(0) * 6 + f32(0.0) * 6                        # convert, key
    out += u(0) + u(0)                                      # partial command
    out += u(0) * 4 + s32(0)                                # flags, crash reason
    return out


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    core = core_section()
    rdp = fresh_rdp()
    assert len(core) == 8337 * 8 and len(rdp) == 13537 * 8
    (out / 'core_section.bin').write_bytes(core)
    (out / 'fresh_rdp.bin').write_bytes(rdp)
    (out / 'seed').mkdir(exist_ok=True)
    (out / 'seed' / 'seed_image.bin').write_bytes(u(4) + core + rdp)


if __name__ == '__main__':
    main()
