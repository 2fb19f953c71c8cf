#!/usr/bin/env python3
"""A second implementation of the texture filters and the DDS mip chain, written with numpy from
their description alone, as the reference the C++ filters are compared with.

Usage: filters_model.py <folder>. Makes seeded images of odd and even sizes, runs every filter on
them and writes, into the folder, each input and result as raw RGBA bytes and manifest.json listing
the cases: {"name", "operation", "scale", "width", "height", "input", "output", "tolerance"}.
The tolerance is 0 for the integer filters and the mip chain, 1 for the float filters."""

import json
import os
import sys

import numpy as np

f32 = np.float32


def luma(img):
    """Integer luma of an (h, w, 4) uint8 image as an int64 (h, w) array."""
    c = img.astype(np.int64)
    return (54 * c[..., 0] + 183 * c[..., 1] + 19 * c[..., 2] + 128) >> 8


def round_half_away(v):
    """Nearest integer, halves away from zero (exact for float32 inputs, done in float64)."""
    d = np.asarray(v, dtype=np.float64)
    return (np.sign(d) * np.floor(np.abs(d) + 0.5)).astype(np.int64)


def interpolate(p0, p1, p2, p3, t):
    d0 = p1 - p0
    d1 = p2 - p1
    d2 = p3 - p2
    with np.errstate(divide="ignore", invalid="ignore"):
        m1 = np.where(d0 * d1 <= f32(0), f32(0), (f32(2) * d0) * d1 / (d0 + d1)).astype(f32)
        m2 = np.where(d1 * d2 <= f32(0), f32(0), (f32(2) * d1) * d2 / (d1 + d2)).astype(f32)
    t2 = t * t
    t3 = t * t2
    v = (((t3 - f32(2) * t2 + t) * m1 + (f32(2) * t3 - f32(3) * t2 + f32(1)) * p1) + (f32(3) * t2 - f32(2) * t3) * p2) + (
        t3 - t2) * m2
    lo = np.minimum(p1, p2)
    hi = np.maximum(p1, p2)
    return np.where(v < lo, lo, np.minimum(hi, v)).astype(f32)


def taps(size, scale):
    out = np.arange(size * scale, dtype=np.int64).astype(f32)
    s = (out + f32(0.5)) / f32(scale) - f32(0.5)
    fl = np.floor(s)
    i = fl.astype(np.int64)
    return [np.clip(i - 1 + k, 0, size - 1) for k in range(4)], (s - fl).astype(f32)


def reconstruct(img, scale):
    h, w, _ = img.shape
    src = img.astype(f32)
    ci, ct = taps(w, scale)
    wide = interpolate(src[:, ci[0]], src[:, ci[1]], src[:, ci[2]], src[:, ci[3]], ct[None, :, None])
    ri, rt = taps(h, scale)
    out = interpolate(wide[ri[0]], wide[ri[1]], wide[ri[2]], wide[ri[3]], rt[:, None, None])
    return round_half_away(out).astype(np.uint8)


def border_distance(h, w):
    y, x = np.mgrid[0:h, 0:w]
    return np.minimum(np.minimum(x, y), np.minimum(w - 1 - x, h - 1 - y))


def clamp_delta(img, delta, limit):
    """Adds delta (h, w) to R, G, B of img where limit > 0 is given per pixel; returns a new image."""
    c = img.astype(np.int64)
    r, g, b = c[..., 0], c[..., 1], c[..., 2]
    lower = np.maximum.reduce([-limit, -r, -g, -b])
    upper = np.minimum.reduce([limit, 255 - r, 255 - g, 255 - b])
    d = np.where(delta < lower, lower, np.minimum(delta, upper))
    out = c.copy()
    for ch in range(3):
        out[..., ch] += d
    return out.astype(np.uint8)


def inner_mask(h, w, margin):
    m = np.zeros((h, w), dtype=bool)
    m[margin:h - margin, margin:w - margin] = True
    return m


def shifted(plane, dy, dx):
    """plane[y + dy, x + dx] for every (y, x), edges replicated (only read inside the filtered area)."""
    h, w = plane.shape
    ys = np.clip(np.arange(h) + dy, 0, h - 1)
    xs = np.clip(np.arange(w) + dx, 0, w - 1)
    return plane[ys][:, xs]


def clean_grain(img):
    h, w, _ = img.shape
    if w <= 4 or h <= 4:
        return img.copy()
    lum = luma(img)
    s = np.zeros((h, w), dtype=np.int64)
    n = np.full((h, w), 32, dtype=np.int64)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dy == 0 and dx == 0:
                continue
            e = shifted(lum, dy, dx) - lum
            wt = np.maximum(0, 8 - np.abs(e)) * (2 if dy == 0 or dx == 0 else 1)
            s += e * wt
            n += wt
    delta = np.sign(s) * ((np.abs(s) + n // 2) // n)
    dist = border_distance(h, w)
    limit = np.where(dist == 2, 1, 2)
    out = clamp_delta(img, delta, limit)
    mask = inner_mask(h, w, 2)
    return np.where(mask[..., None], out, img)


def restore_detail(img):
    h, w, _ = img.shape
    if w <= 4 or h <= 4:
        return img.copy()
    lum = luma(img)
    blur = np.zeros((h, w), dtype=np.int64)
    kernel = {(-1, -1): 1, (-1, 0): 2, (-1, 1): 1, (0, -1): 2, (0, 0): 4, (0, 1): 2, (1, -1): 1, (1, 0): 2, (1, 1): 1}
    for (dy, dx), k in kernel.items():
        blur += k * shifted(lum, dy, dx)
    hp = 16 * lum - blur
    m = np.abs(hp) - 16
    amount = np.where(m < 0, 0, (m + 2) >> 2)
    delta = np.sign(hp) * amount
    dist = border_distance(h, w)
    delta = np.where(dist == 2, np.sign(delta) * (np.abs(delta) // 2), delta)
    c = img.astype(np.int64)
    lower = np.full((h, w), -24, dtype=np.int64)
    upper = np.full((h, w), 24, dtype=np.int64)
    for ch in range(3):
        plane = c[..., ch]
        neighbours = [shifted(plane, dy, dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
        lower = np.maximum(lower, np.minimum.reduce(neighbours) - plane)
        upper = np.minimum(upper, np.maximum.reduce(neighbours) - plane)
    delta = np.minimum(upper, np.maximum(lower, delta))
    out = c.copy()
    for ch in range(3):
        out[..., ch] += delta
    mask = inner_mask(h, w, 2)
    return np.where(mask[..., None], out.astype(np.uint8), img)


def filter_surface(img, s):
    h, w, _ = img.shape
    assert 1 <= s <= 16 and w % s == 0 and h % s == 0
    if 4 * s >= h or 4 * s >= w:
        return img.copy()
    lum = luma(img).astype(f32)
    ys, xs = np.mgrid[2 * s:h - 2 * s, 2 * s:w - 2 * s]
    c = lum[ys, xs]
    gx = lum[ys, xs + s] - lum[ys, xs - s]
    gy = lum[ys + s, xs] - lum[ys - s, xs]
    n = np.sqrt(gx * gx + gy * gy).astype(f32)
    long_step = n > f32(1)
    safe_n = np.where(long_step, n, f32(1))
    row_step = np.where(long_step, gx / safe_n, gx).astype(f32)
    col_step = np.where(long_step, -gy / safe_n, -gy).astype(f32)
    total = np.zeros(c.shape, dtype=f32)
    for k in range(-s, s + 1):
        row = (ys.astype(f32) + f32(k) * row_step).astype(f32)
        col = (xs.astype(f32) + f32(k) * col_step).astype(f32)
        r0 = np.trunc(row).astype(np.int64)
        c0 = np.trunc(col).astype(np.int64)
        fy = (row - r0.astype(f32)).astype(f32)
        fx = (col - c0.astype(f32)).astype(f32)
        value = (lum[r0, c0] * (f32(1) - fx) + lum[r0, c0 + 1] * fx) * (f32(1) - fy) + (
            lum[r0 + 1, c0] * (f32(1) - fx) + lum[r0 + 1, c0 + 1] * fx) * fy
        total = (total + (value - c) * f32(s + 1 - abs(k))).astype(f32)
    delta = round_half_away(total / f32((s + 1) * (s + 1)))
    dist = border_distance(h, w)[2 * s:h - 2 * s, 2 * s:w - 2 * s]
    limit = np.minimum(8, dist - 2 * s + 1)
    out = img.copy()
    out[2 * s:h - 2 * s, 2 * s:w - 2 * s] = clamp_delta(img[2 * s:h - 2 * s, 2 * s:w - 2 * s], delta, limit)
    return out


def mip_chain(img):
    """Every level after level 0, concatenated, each an exact area average of the one before."""
    levels = []
    cur = img.astype(np.int64)
    while cur.shape[0] > 1 or cur.shape[1] > 1:
        e, c = cur.shape[0], cur.shape[1]
        h, l = max(1, e // 2), max(1, c // 2)
        nxt = np.zeros((h, l, 4), dtype=np.int64)
        for y in range(h):
            rows = range((y * e) // h, -((-(y + 1) * e) // h))
            for x in range(l):
                cols = range((x * c) // l, -((-(x + 1) * c) // l))
                total = np.zeros(4, dtype=np.int64)
                for j in rows:
                    wy = min((j + 1) * h, (y + 1) * e) - max(j * h, y * e)
                    for i in cols:
                        wx = min((i + 1) * l, (x + 1) * c) - max(i * l, x * c)
                        total += wx * wy * cur[j, i]
                nxt[y, x] = (total + (c * e) // 2) // (c * e)
        levels.append(nxt.astype(np.uint8))
        cur = nxt
    return b"".join(level.tobytes() for level in levels)


def textured(rng, w, h):
    """Smooth gradients with fine grain, a few hard edges and varied alpha."""
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([(x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), ((x + y) * 127) // max(1, w + h - 2),
                     255 - (x * 100) // max(1, w - 1)], axis=-1)
    base = base + rng.integers(-6, 7, size=(h, w, 4))
    edge = (x * 3 + y * 2) > (w + h)
    base[edge, :3] = 255 - base[edge, :3]
    base[rng.random((h, w)) < 0.05] = rng.integers(0, 256, size=4)
    return np.clip(base, 0, 255).astype(np.uint8)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(0x5EED)
    cases = []

    def add(name, operation, scale, img, out, tolerance):
        h, w, _ = img.shape
        for suffix, data in (("in", img.tobytes()), ("out", out if isinstance(out, bytes) else out.tobytes())):
            with open(os.path.join(folder, f"{name}.{suffix}"), "wb") as f:
                f.write(data)
        cases.append({"name": name, "operation": operation, "scale": scale, "width": w, "height": h,
                      "input": f"{name}.in", "output": f"{name}.out", "tolerance": tolerance})

    sizes = [(7, 5), (8, 6), (13, 10), (32, 17), (5, 5), (6, 9)]
    images = {size: textured(rng, *size) for size in sizes}
    for (w, h), img in images.items():
        add(f"clean_grain_{w}x{h}", "clean_grain", 0, img, clean_grain(img), 0)
        add(f"restore_detail_{w}x{h}", "restore_detail", 0, img, restore_detail(img), 0)
        add(f"mips_{w}x{h}", "mips", 0, img, mip_chain(img), 0)
        for scale in (1, 2, 3, 9):
            add(f"reconstruct_{w}x{h}_{scale}", "reconstruct", scale, img, reconstruct(img, scale), 1)
    for size in ((9, 9), (13, 1), (1, 6), (16, 16)):
        img = textured(rng, *size)
        add(f"mips_{size[0]}x{size[1]}", "mips", 0, img, mip_chain(img), 0)
    # The edge filter on upscaled images, where it has diagonal edges to follow, and on plain noise.
    for (w, h), scale in (((7, 5), 3), ((6, 9), 2), ((6, 5), 9), ((8, 6), 4)):
        img = reconstruct(textured(rng, w, h), scale)
        add(f"filter_surface_{w}x{h}_{scale}", "filter_surface", scale, img, filter_surface(img, scale), 1)
    noise = rng.integers(0, 256, size=(11, 14, 4)).astype(np.uint8)
    add("filter_surface_noise_1", "filter_surface", 1, noise, filter_surface(noise, 1), 1)

    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(cases, f, indent=1)


if __name__ == "__main__":
    main()
