#!/usr/bin/env python3
"""Reads a geometry record file with struct and checks it against the golden list of the hand-built
three-vertex workload of the geometry profile tests, with every position computed here by NumPy.

usage: check_geometry_file.py FILE CRC WEIGHT WORLD_INTERPOLATED VIEW_PROJECTION_INTERPOLATED
Prints "ok" or the differences."""
import struct
import sys
import zlib

import numpy as np

NAMES = [
    "VertexOwner", "SourceXY", "SourceZW", "NativeXY", "NativeZW", "RebuiltXY", "RebuiltZW", "RenderXY",
    "RenderZW", "VertexState", "IndexPair", "InvalidModify", "RepeatedModify", "InvalidVertex",
    "SourceAddressUnavailable", "DrawRange", "DrawMode", "DrawOwner", "DrawIdentity", "DrawAlpha",
    "DrawAlphaCompare", "DrawCombiner",
]
KIND = {name: kind for kind, name in enumerate(NAMES)}

# The workload, as the test builds it.
WORKLOAD, OUTPUT = 640, 1288
POSITIONS = [(1.0, 2.0, 3.0), (-4.0, 5.0, 0.5), (10.0, -20.0, 7.0)]
VELOCITIES = [(0.5, 0.25, -1.0), (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)]
VIEW_PROJECTION_INDEX = [0, 1, 0]
WORLD_INDEX = [0, 0, 1]
SCREEN = [(100.0, 50.0, 0.25), (200.0, 60.0, 0.5), (300.0, 70.0, 0.75)]
CLIP_W = [1.0, 2.0, 4.0]
INDICES = [0, 1, 2, 2, 1, 0]
MATCHED = [1, 0]
# Vertex 1: screen XY (-8, 12) quarter pixels and depth 0x8000.
MODIFY = [1, 3, (0xFFF8 << 16) | 12, 0x8000]


def matrix(rows):
    return np.array(rows, dtype=np.float64).reshape(4, 4)


def scale_translate(sx, sy, sz, tx, ty, tz):
    return matrix([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1])


WORLD = [scale_translate(1, 1, 1, 0, 0, 0), scale_translate(2, 2, 2, 1, -1, 0.5)]
WORLD_DRAWN = [scale_translate(1, 1, 1, 0.5, 0.25, 0), scale_translate(2, 2, 2, 0, 0, 0)]
VIEW_PROJECTION = [matrix([0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -1.5, -1, 0, 0, -4, 0]),
                   scale_translate(1 / 160, 1 / 120, 1 / 500, 0.1, 0, 0.5)]
VIEW_PROJECTION_DRAWN = [matrix([0.2, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, -1.5, -1, 0, 0, -4, 0]),
                         scale_translate(1 / 80, 1 / 60, 1 / 500, 0, 0, 0.5)]
VIEWPORTS = [((160, 120, 0.5), (160, 120, 0.5)), ((320, 240, 1.0), (320, 240, 0.0))]

# (kind, index, value) of the records that carry no floating result, in file order.
DRAWS = [
    # call 0 of pair 0 (depth compare): first index 0, one triangle, address 0x100000, transform 0.
    ("DrawRange", 0, (0 << 32) | 3), ("DrawOwner", 0, (0x100000 << 32) | 0), ("DrawMode", 0, (0xAB << 32) | 0x10),
    ("DrawIdentity", 0, (0 << 32) | 0), ("DrawCombiner", 0, (0xFC121824 << 32) | 0xFF33FFFF),
    # call 2 of pair 1 (depth update only): first index 3, one triangle, address 0x200000, transform 1.
    ("DrawRange", 1, (3 << 32) | 3), ("DrawOwner", 1, (0x200000 << 32) | 1), ("DrawMode", 1, (0xCD << 32) | 0x20),
    ("DrawIdentity", 1, (2 << 32) | 1), ("DrawCombiner", 1, (0x11111111 << 32) | 0x22222222),
]
DRAW_ALPHA = [(0.5, 0.25, 0.75, 0.125), (1.0, 0.0, 0.5, 0.0)]  # prim A, env A, blend A, LOD fraction


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def signed16(value):
    return value - 0x10000 if value >= 0x8000 else value


def project(clip, v, flags):
    scale, translate = VIEWPORTS[VIEW_PROJECTION_INDEX[v]]
    x = clip[0] / clip[3] * scale[0] + translate[0]
    y = -clip[1] / clip[3] * scale[1] + translate[1]
    z = clip[2] / clip[3] * scale[2] + translate[2]
    if flags & 1:
        x = signed16(MODIFY[2] >> 16) * 0.25
        y = signed16(MODIFY[2] & 0xFFFF) * 0.25
    if flags & 2:
        z = MODIFY[3] / 65536.0
    return np.array([x, y, z, clip[3]], dtype=np.float64)


def positions(weight, world_drawn, view_projection_drawn):
    rebuilt, render = [], []
    for v, p in enumerate(POSITIONS):
        w, vp = WORLD_INDEX[v], VIEW_PROJECTION_INDEX[v]
        flags = 3 if v == MODIFY[0] else 0
        row = np.array([*p, 1.0])
        rebuilt.append(project(row @ WORLD[w] @ VIEW_PROJECTION[vp], v, flags))
        drawn = np.array([*(np.array(p) - np.array(VELOCITIES[v]) * (1.0 - weight)), 1.0])
        world = WORLD_DRAWN[w] if world_drawn else WORLD[w]
        view_projection = VIEW_PROJECTION_DRAWN[vp] if view_projection_drawn else VIEW_PROJECTION[vp]
        render.append(project(drawn @ world @ view_projection, v, flags))
    return rebuilt, render


def main():
    path, crc, weight = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    world_drawn, view_projection_drawn = sys.argv[4] == "1", sys.argv[5] == "1"
    data = open(path, "rb").read()
    problems = []
    if zlib.crc32(data) != crc:
        problems.append(f"crc {zlib.crc32(data):#x} != event {crc:#x}")
    magic, workload, output, count = struct.unpack_from("<8sQQQ", data, 0)
    if magic != b"N64GEO1\0" or workload != WORKLOAD or output != OUTPUT:
        problems.append(f"header {magic!r} {workload} {output}")
    if len(data) != 32 + 24 * count:
        problems.append(f"size {len(data)} for {count} records")
    records = [struct.unpack_from("<IIQQ", data, 32 + 24 * i) for i in range(count)]
    if any(reserved != 0 for _, reserved, _, _ in records):
        problems.append("a reserved word is not 0")

    def key(index):
        return (OUTPUT << 32) | index

    # Exact records: everything but the four rebuilt and render kinds, which NumPy checks below.
    golden = [(KIND["SourceAddressUnavailable"], OUTPUT, 3)]
    for v, p in enumerate(POSITIONS):
        flags = 3 if v == MODIFY[0] else 0
        golden += [
            (KIND["VertexOwner"], key(v), (0xFFFFFFFF << 32) | (WORLD_INDEX[v] << 16) | VIEW_PROJECTION_INDEX[v]),
            (KIND["SourceXY"], key(v), (bits(p[0]) << 32) | bits(p[1])),
            (KIND["SourceZW"], key(v), (bits(p[2]) << 32) | bits(1.0)),
            (KIND["NativeXY"], key(v), (bits(SCREEN[v][0]) << 32) | bits(SCREEN[v][1])),
            (KIND["NativeZW"], key(v), (bits(SCREEN[v][2]) << 32) | bits(CLIP_W[v])),
            (KIND["RebuiltXY"], key(v), None), (KIND["RebuiltZW"], key(v), None),
            (KIND["RenderXY"], key(v), None), (KIND["RenderZW"], key(v), None),
            (KIND["VertexState"], key(v), (flags << 2) | MATCHED[WORLD_INDEX[v]]),
        ]
    for j in range(0, len(INDICES), 2):
        golden.append((KIND["IndexPair"], key(j), (INDICES[j] << 32) | INDICES[j + 1]))
    for k, alphas in enumerate(DRAW_ALPHA):
        for name, index, value in DRAWS[5 * k:5 * k + 5]:
            golden.append((KIND[name], key(index), value))
        golden.append((KIND["DrawAlpha"], key(k), (bits(alphas[0]) << 32) | bits(alphas[1])))
        golden.append((KIND["DrawAlphaCompare"], key(k), (bits(alphas[2]) << 32) | bits(alphas[3])))

    if len(records) != len(golden):
        problems.append(f"{len(records)} records, golden {len(golden)}")
    for i, ((kind, _, rkey, value), (gkind, gkey, gvalue)) in enumerate(zip(records, golden)):
        if (kind, rkey) != (gkind, gkey) or (gvalue is not None and value != gvalue):
            problems.append(f"record {i}: {NAMES[kind]} {rkey:#x} {value:#x}, golden {NAMES[gkind]} {gkey:#x} "
                            f"{gvalue if gvalue is None else hex(gvalue)}")

    def halves(value):
        return [struct.unpack("<f", struct.pack("<I", value >> 32))[0],
                struct.unpack("<f", struct.pack("<I", value & 0xFFFFFFFF))[0]]

    found = {}
    for kind, _, rkey, value in records:
        found.setdefault((NAMES[kind], rkey & 0xFFFFFFFF), value)
    rebuilt, render = positions(f32(weight), world_drawn, view_projection_drawn)
    for v in range(len(POSITIONS)):
        for stage, expected in (("Rebuilt", rebuilt[v]), ("Render", render[v])):
            got = halves(found.get((stage + "XY", v), 0)) + halves(found.get((stage + "ZW", v), 0))
            if not np.allclose(got, expected, rtol=1e-6, atol=1e-6):
                problems.append(f"vertex {v} {stage}: {got} != {list(expected)}")
    if weight == 1.0 and not world_drawn and not view_projection_drawn:
        for v in range(len(POSITIONS)):
            if found.get(("RenderXY", v)) != found.get(("RebuiltXY", v)):
                problems.append(f"vertex {v}: RenderXY differs from RebuiltXY at weight 1")
    print("\n".join(problems) if problems else "ok")


main()
