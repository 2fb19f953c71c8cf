#!/usr/bin/env python3
"""Builds the DDS and PNG fixtures of the texture tests and their independent references.

Block-compressed files come from ImageMagick's convert (DXT1, DXT5 with mips) and from the texture
tools' nvcompress (BC1 to BC5); uncompressed and DX10 files are packed here with struct. Every DDS
file is described by nvddsinfo (and the legacy ones by ImageMagick's identify) into manifest.json;
PNG and DDS images are decoded by Pillow (and the block-compressed ones by ImageMagick) into raw RGBA
files next to them.

usage: make_fixtures.py OUTPUT_DIR CONVERT IDENTIFY NVCOMPRESS NVDDSINFO
"""

import json
import os
import re
import struct
import subprocess
import sys

from PIL import Image

out, CONVERT, IDENTIFY, NVCOMPRESS, NVDDSINFO = sys.argv[1:6]
os.makedirs(out, exist_ok=True)
manifest = []


def path(name):
    return os.path.join(out, name)


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True).stdout


def source_image(width, height, seed):
    """A deterministic picture with colour, alpha and edges, so block encoders have work to do."""
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + seed * 37) & 0xFF
            g = (y * 255 // max(1, height - 1) + seed * 11) & 0xFF
            b = ((x // 4 + y // 4) % 2) * 200 + 30
            a = 255 if (x + y) % 7 else 96
            pixels[x, y] = (r, g, b, a)
    return image


def chain(image):
    """Level 0 and every 2 x 2 box-filtered level below it down to 1 x 1 (the packs' own layout)."""
    levels = [image]
    while levels[-1].size != (1, 1):
        prev = levels[-1]
        w, h = max(1, prev.size[0] // 2), max(1, prev.size[1] // 2)
        src = prev.load()
        nxt = Image.new("RGBA", (w, h))
        dst = nxt.load()
        for y in range(h):
            for x in range(w):
                xs = [min(2 * x, prev.size[0] - 1), min(2 * x + 1, prev.size[0] - 1)]
                ys = [min(2 * y, prev.size[1] - 1), min(2 * y + 1, prev.size[1] - 1)]
                quad = [src[xx, yy] for yy in ys for xx in xs]
                dst[x, y] = tuple(sum(p[c] for p in quad) // 4 for c in range(4))
        levels.append(nxt)
    return levels


def header(width, height, mips, pf_flags, fourcc=0, bits=0, masks=(0, 0, 0, 0), caps2=0, depth=0, pitch=0):
    data = bytearray(128)
    struct.pack_into("<4sIIIIIII", data, 0, b"DDS ", 124, 0x0002100F | (0x800000 if depth else 0),
                     height, width, pitch, depth, mips)
    struct.pack_into("<IIIIIIII", data, 76, 32, pf_flags, fourcc, bits, *masks)
    struct.pack_into("<IIII", data, 108, 0x00401008, caps2, 0, 0)
    return data


def dx10(dxgi, dimension=3, misc=0, array_size=1):
    return struct.pack("<IIIII", dxgi, dimension, misc, array_size, 0)


FOURCC_DX10 = struct.unpack("<I", b"DX10")[0]


def nvddsinfo(name):
    text = run(NVDDSINFO, path(name))
    info = {}
    for key, pattern in (("height", r"^Height: (\d+)"), ("width", r"^Width: (\d+)"),
                         ("mips", r"^Mipmap count: (\d+)"), ("dxgi", r"DXGI Format: (\d+)"),
                         ("bits", r"Bit count: (\d+)")):
        match = re.search(pattern, text, re.M)
        if match:
            info[key] = int(match.group(1))
    match = re.search(r"FourCC: '([ -~]{4})'", text)
    if match:
        info["fourcc"] = match.group(1)
    return info


def identify(name):
    result = subprocess.run([IDENTIFY, "-format", "%w %h %C\n", path(name) + "[0]"], capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.strip():
        return None
    width, height, compression = result.stdout.split()[:3]
    return {"width": int(width), "height": int(height), "compression": compression}


def add_dds(name, dxgi, mips, legacy=True, pillow_reference=False, magick_reference=False, rgba_reference=None):
    entry = {"file": name, "kind": "dds", "dxgi": dxgi, "mips": mips, "nvddsinfo": nvddsinfo(name)}
    if legacy:
        entry["identify"] = identify(name)
    if pillow_reference:
        with Image.open(path(name)) as image:
            open(path(name + ".pillow.rgba"), "wb").write(image.convert("RGBA").tobytes())
        entry["pillow"] = name + ".pillow.rgba"
    if magick_reference:
        run(CONVERT, path(name) + "[0]", "-depth", "8", "rgba:" + path(name + ".magick.rgba"))
        entry["magick"] = name + ".magick.rgba"
    if rgba_reference is not None:
        open(path(name + ".rgba"), "wb").write(rgba_reference)
        entry["rgba"] = name + ".rgba"
    manifest.append(entry)


def add_png(name, image, **save):
    image.save(path(name), **save)
    with Image.open(path(name)) as decoded:
        rgba = decoded.convert("RGBA")
        open(path(name + ".rgba"), "wb").write(rgba.tobytes())
        manifest.append({"file": name, "kind": "png", "width": rgba.size[0], "height": rgba.size[1],
                         "rgba": name + ".rgba"})


# Block-compressed files from the two tools.
source_image(6, 6, 1).save(path("src_6x6.png"))
source_image(64, 32, 2).save(path("src_64x32.png"))
source_image(32, 32, 3).save(path("src_32x32.png"))

run(NVCOMPRESS, "-bc1", path("src_6x6.png"), path("bc1_6x6.dds"))
add_dds("bc1_6x6.dds", 71, 3)
for codec, dxgi in (("dxt1", 71), ("dxt5", 77)):
    name = codec + "_mips.dds"
    run(CONVERT, path("src_64x32.png"), "-define", "dds:compression=" + codec, "-define", "dds:mipmaps=6", path(name))
    add_dds(name, dxgi, 7, pillow_reference=True, magick_reference=True)
for codec, dxgi in (("bc1", 71), ("bc2", 74), ("bc3", 77), ("bc4", 80), ("bc5", 83)):
    name = "nv_" + codec + ".dds"
    run(NVCOMPRESS, "-" + codec, path("src_32x32.png"), path(name))
    add_dds(name, dxgi, 6)

# The other legacy codes the reader knows, on the tools' block data.
for code, dxgi, source in (("BC4U", 80, "nv_bc4.dds"), ("BC4S", 81, "nv_bc4.dds"), ("BC5U", 83, "nv_bc5.dds"),
                           ("BC5S", 84, "nv_bc5.dds")):
    data = bytearray(open(path(source), "rb").read())
    data[84:88] = code.encode()
    name = "code_" + code.lower() + ".dds"
    open(path(name), "wb").write(data)
    add_dds(name, dxgi, 6)

# Uncompressed legacy files: ImageMagick's BGRA, and packed RGBA masks and luminance.
bgra_source = source_image(16, 8, 4)
run(CONVERT, path("src_64x32.png"), "-resize", "16x8!", "-define", "dds:compression=none", "-define",
    "dds:mipmaps=0", path("bgra.dds"))
add_dds("bgra.dds", 87, 1, pillow_reference=True)

rgba_levels = chain(source_image(16, 8, 5))
data = header(16, 8, len(rgba_levels), 0x41, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000), pitch=64)
for level in rgba_levels:
    data += level.tobytes()
open(path("rgba_masks.dds"), "wb").write(data)
add_dds("rgba_masks.dds", 28, len(rgba_levels), rgba_reference=rgba_levels[0].tobytes())

grey = source_image(8, 4, 6).convert("L")
open(path("lum8.dds"), "wb").write(header(8, 4, 1, 0x20000, bits=8, masks=(0xFF, 0, 0, 0), pitch=8) + grey.tobytes())
add_dds("lum8.dds", 61, 1)
lum16 = b"".join(struct.pack("<H", v * 257) for v in grey.tobytes())
open(path("lum16.dds"), "wb").write(header(8, 4, 1, 0x20000, bits=16, masks=(0xFFFF, 0, 0, 0), pitch=16) + lum16)
add_dds("lum16.dds", 56, 1)

# DX10 files: the packs' own RGBA8 layout with a full chain, and the shapes the loader refuses.
pack_levels = chain(source_image(64, 32, 7))
data = header(64, 32, len(pack_levels), 4, fourcc=FOURCC_DX10, pitch=256) + dx10(28)
for level in pack_levels:
    data += level.tobytes()
open(path("dx10_rgba8_mips.dds"), "wb").write(data)
add_dds("dx10_rgba8_mips.dds", 28, len(pack_levels), legacy=False,
        rgba_reference=b"".join(level.tobytes() for level in pack_levels))

texels = source_image(4, 4, 8).tobytes()
for name, dxgi, dimension, misc, layers, depth, payload in (
        ("dx10_srgb.dds", 29, 3, 0, 1, 0, texels),
        ("dx10_array2.dds", 28, 3, 0, 2, 0, texels * 2),
        ("dx10_cube.dds", 28, 3, 4, 1, 0, texels * 6),
        ("dx10_volume.dds", 28, 4, 0, 1, 2, texels * 2)):
    data = header(4, 4, 1, 4, fourcc=FOURCC_DX10, depth=depth, pitch=16) + dx10(dxgi, dimension, misc, layers)
    open(path(name), "wb").write(data + payload)
    add_dds(name, dxgi, 1, legacy=False)

# PNG files of every colour type the decoder meets, and files it must refuse.
picture = source_image(13, 7, 9)
add_png("rgb.png", picture.convert("RGB"))
add_png("rgba.png", picture)
add_png("grey.png", picture.convert("L"))
add_png("grey_alpha.png", picture.convert("LA"))
palette = picture.convert("RGB").quantize(colors=8)
add_png("palette.png", palette, transparency=3)
add_png("one.png", Image.new("RGBA", (1, 1), (10, 200, 30, 140)))
Image.new("L", (16385, 1), 7).save(path("wide_16385.png"))
picture.convert("RGB").save(path("photo.jpg"), quality=90)

with open(path("manifest.json"), "w") as f:
    json.dump(manifest, f, indent=1)
