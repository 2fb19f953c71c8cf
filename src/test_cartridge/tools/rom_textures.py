"""The game's texture banks (files 0-3), the front end's number-sheet references (file 26, items 8
and 9) and the native fonts (files 58-59) of the synthetic game image, written by native_rom.py.

`assets(fault)` gives the files; `describe()` the tiles the walks must deliver, one line each, with a
digest of each tile's decoding made here by loading the frame into TMEM and decoding it the way the
console samples it; `bank_check_counts()` the texture-bank self-check's two totals; `FAULTS` maps each
fault switch to the message its walk must fail with."""

import struct
import zlib

import xxhash

BANK1_TITLE = 0x27D

# (format code, width, height, frames, levels byte, explicit stride, compressed)
BANK0 = [
    (1, 8, 4, 1, 1, False, False),     # RGBA16, derived stride
    None,                              # empty: still uses its number
    (2, 16, 8, 2, 2, True, False),     # I8, two frames, two levels, explicit stride
    (3, 16, 16, 1, 3, False, False),   # I4, three levels
    (4, 8, 8, 1, 1, False, True),      # IA16, compressed
    (5, 16, 4, 3, 1, False, False),    # IA8, three frames
    (6, 16, 8, 1, 0, False, False),    # IA4, level count 0 means 1
    (0, 32, 40, 1, 1, False, False),   # RGBA32 of 1,280 texels: wraps in each 2 KiB half
    (2, 128, 128, 1, 8, False, False), # I8 with eight levels, beyond one 2,048-unit load
    (1, 3, 4, 1, 2, False, False),     # RGBA16 whose level 1 lies beyond its load: not self-contained
]
NUMBER_SHEETS = (5, 6)  # bank 1 textures
BANK1 = {
    0: (1, 16, 16, 2, 1, True, True),  # RGBA16, two frames, compressed with an explicit stride
    NUMBER_SHEETS[0]: (5, 80, 12, 1, 1, False, False),  # IA8 number sheet, cells of 8
    NUMBER_SHEETS[1]: (3, 64, 16, 1, 1, False, False),  # I4 number sheet, cells of 6
    37: (2, 8, 8, 1, 1, False, False),
    BANK1_TITLE: (0, 32, 13, 1, 1, False, False),  # the self-check's title tile, the logo's shape
}
# Textures whose texels are all fully opaque (bank, number).
OPAQUE = {(1, BANK1_TITLE)}
SIZ = [3, 2, 1, 0, 2, 1, 0]
FMT = [0, 0, 4, 4, 3, 3, 3]
# (cell width, height, format: 1 IA8, 7 I4)
FONTS = [(8, 8, 1), (16, 12, 7), (8, 16, 1), (16, 8, 7)]
GLYPH_DATA = 16


def cell_load(width, height, fmt):
    load = (width * height + 1) // 2 * 2 if fmt == 1 else 2 * ((width * height + 3) // 4)
    return (load + 7) // 8 * 8


def glyph_stride(width, height, fmt):
    """Each font's records as small as its cells allow: the game image's room before the test
    cartridge's own sections is limited."""
    return GLYPH_DATA + cell_load(width, height, fmt)

FAULTS = {
    "texture_layout": "Unsupported original texture layout at 1:37",
    "base_not_self_contained": "Original base texture is not self-contained",
    "deflate_37": "Invalid texture deflate stream",
    "deflate_36": "Texture bank extent outside input",
    "inflate_size": "Invalid texture inflate size",
    "inflate_word": "Truncated texture bank word",
    "animation_extent": "Texture animation extent mismatch",
    "load_exceeds_frame": "Native texture load exceeds original frame",
    "mip_extent": "Invalid authored mip extent",
    "truncated_header": "Truncated original texture header",
    "index_extent": "Invalid original texture index extent",
    "bank_boundaries": "Invalid original texture bank boundaries",
    "number_same_texture": "Missing native number sheet",
    "number_bank0": "Unsupported native number sheet",
    "frontend_table": "Invalid frontend texture table",
    "frontend_short": "Truncated texture bank halfword",
    "font_definitions": "Invalid native font definition count",
    "font_layout": "Unsupported native font cell layout",
    "glyph_bounds": "Native glyph bounds exceed its cell",
    "glyph_extent": "Texture bank extent outside input",
    "font_cell_tmem": "Native font cell depends on previous TMEM contents",
    "font_boundaries": "Invalid native font resource boundaries",
}


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def texel_count(width, height, levels):
    return sum((width >> l) * (height >> l) for l in range(max(1, levels)))


def load_bytes(code, width, height, levels):
    n = texel_count(width, height, levels)
    siz = SIZ[code]
    units = n if siz >= 2 else (n + 1) // 2 if siz == 1 else (n + 3) // 4
    units = min(units, 2048)
    return (units * (4 if siz == 3 else 2) + 7) // 8 * 8


def frame_bytes(code, width, height, levels, seed, opaque=False):
    """A frame's texel bytes: the whole load, or every texel of every level when that is more. An
    opaque RGBA frame has every alpha bit or byte set."""
    size = max(load_bytes(code, width, height, levels), (texel_count(width, height, levels) * (8 << SIZ[code]) // 16
                                                         if SIZ[code] != 3 else texel_count(width, height, levels) * 4))
    data = bytearray((seed * 131 + i * 29 + (i >> 5) * 7) & 0xFF for i in range(size))
    if opaque and code == 0:
        data[3::4] = b"\xff" * len(data[3::4])
    elif opaque and code == 1:
        data[1::2] = bytes(b | 1 for b in data[1::2])
    return bytes(data)


def entry(spec, number, fault=None, opaque=False):
    code, width, height, frames, levels, explicit, compressed = spec
    frame_list = [frame_bytes(code, width, height, levels, number * 8 + f, opaque) for f in range(frames)]
    stride = len(frame_list[0])
    header = bytearray(32)
    header[0], header[1], header[2] = width, height, 0x50 | code  # the high bits are not read
    header[18] = frames
    header[22:24] = u16(stride if explicit else 0)
    header[27] = levels
    body = b"".join(frame_list)
    if fault == "animation_extent":
        body += b"\0"
    inner = bytes(header) + body
    if not compressed:
        return inner
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = c.compress(inner) + c.flush()
    outer = bytearray(32)
    outer[25] = 1
    return bytes(outer) + struct.pack("<I", len(inner)) + b"\xcd" + stream


# The "many_tiles" variant (no fault): bank 1's empty numbers filled with small textures, more than
# 512 distinct ones, every 50th a copy of the one before it; bank 0's two large textures left out,
# so that a whole pack of it is quick to make.
MANY_TILES = range(38, BANK1_TITLE)
MANY_TILES_LEFT_OUT = (7, 8)


def small_tile(k):
    """A 4 x 4 RGBA16 texture whose first texel is its own number: each distinct but the copies."""
    if k % 50 == 0:
        k -= 1
    header = bytearray(32)
    header[0], header[1], header[2] = 4, 4, 0x51
    header[18], header[27] = 1, 1
    return bytes(header) + b"".join(u16((k * 37 + i * 4099) & 0xFFFF) for i in range(16))


def bank(specs, count, fault, bank_number):
    data = bytearray()
    index = []
    for k in range(count):
        index.append(len(data))
        spec = specs.get(k) if isinstance(specs, dict) else (specs[k] if k < len(specs) else None)
        if fault == "many_tiles" and bank_number == 1 and k in MANY_TILES:
            data += small_tile(k)
            continue
        if fault == "many_tiles" and bank_number == 0 and k in MANY_TILES_LEFT_OUT:
            continue
        if spec is None:
            continue
        spec = list(spec)
        if bank_number == 0 and k == 0 and fault == "base_not_self_contained":
            spec = [3, 4, 4, 1, 1, False, False]  # I4 4 x 4: rows 8 bytes apart, two bytes loaded each
        data += entry(spec, k, fault if (bank_number, k) == (0, 5) else None, (bank_number, k) in OPAQUE)
        if bank_number == 1 and k == 37 and fault == "texture_layout":
            data[index[-1] + 2] = 0x57  # format code 7
        if bank_number == 0 and k == 9 and fault == "mip_extent":
            data[index[-1] + 27] = 3  # 3 x 4 has no third level
        if bank_number == 0 and k == 5 and fault == "load_exceeds_frame":
            data[index[-1] + 27] = 2  # a second level the frames have no room for: the load outgrows them
    index.append(len(data))
    if bank_number == 0 and fault in ("deflate_37", "deflate_36", "inflate_size", "inflate_word", "truncated_header"):
        at = index[1]  # texture 1 (empty) becomes the faulted entry
        if fault == "truncated_header":
            piece = bytes(31)
        elif fault == "inflate_word":
            piece = bytearray(35)  # compressed, but too short for its inflated size
            piece[25] = 1
        else:
            piece = bytearray(37 if fault != "deflate_36" else 36)
            piece[25] = 1
            piece[32:36] = struct.pack("<I", 0x100001 if fault == "inflate_size" else 64)
            if fault == "inflate_size":
                piece += b"\x03\x00"
        data[at:at] = piece
        for k in range(2, len(index)):
            index[k] += len(piece)
    words = list(index)
    if bank_number == 0 and fault == "index_extent":
        words[3] = words[2] - 1
    table = b"".join(u32(w) for w in words) + u32(0xFFFFFFFF) + b"\x5a\xa5" * 6  # garbage after it
    return bytes(data), table


def fonts(fault):
    definitions = bytearray()
    glyphs = bytearray()
    for n, (width, height, fmt) in enumerate(FONTS):
        if fault == "font_cell_tmem" and n == 1:
            width = 8  # an I4 cell 8 wide: rows 8 bytes apart, four bytes loaded each
        offset = len(glyphs)
        stride = glyph_stride(*FONTS[n])
        definitions += bytes([width, height, 0, 0]) + u32(offset) + u16(stride) + u16(fmt) + bytes(4)
        load = cell_load(width, height, fmt)
        for g in range(256):
            record = bytearray(stride)
            record[0:2] = u16(GLYPH_DATA)
            record[4:8] = bytes([0, 0, width - (g % 3), height])
            shape = g % 40  # glyphs repeat: equal cells, equal hashes
            record[GLYPH_DATA:GLYPH_DATA + load] = bytes((shape * 37 + i * 11 + n) & 0xFF for i in range(load))
            if fault == "glyph_bounds" and n == 2 and g == 9:
                record[6] = width + 1
            if fault == "glyph_extent" and n == 3 and g == 4:
                record[0:2] = u16(stride - load + 1)
            glyphs += record
    if fault == "font_layout":
        definitions[16 + 10:16 + 12] = u16(2)
    if fault == "font_definitions":
        definitions += b"\0"
    return bytes(definitions), bytes(glyphs)


def assets(fault):
    """Files 0-3, 58 and 59 of the image with the fault switch `fault` (None: good)."""
    out = {}
    out[0], out[1] = bank(BANK0, len(BANK0), fault, 0)
    out[2], out[3] = bank(BANK1, BANK1_TITLE + 1, fault, 1)
    if fault == "bank_boundaries":
        out[1] += b"\0\0"  # the index is no whole number of words
    out[58], out[59] = fonts(fault)
    return out


def number_references(fault):
    """Front-end items 8 and 9: the number sheets' references (bank bit 15, flag bit 14)."""
    first, second = 0xC000 | NUMBER_SHEETS[0], 0xC000 | NUMBER_SHEETS[1]
    if fault == "number_same_texture":
        second = first
    if fault == "number_bank0":
        second = 0x4000 | 2  # texture 2 of bank 0
    return first, second


def decode(tmem, fmt, siz, line, address, width, height):
    """The tile's RGBA8 bytes, decoded from the TMEM image as the console samples it."""
    out = bytearray()
    for y in range(height):
        odd = 4 if y & 1 else 0
        row = (y * line + address // 8) * 8
        for x in range(width):
            if siz == 3:
                a = ((row + 2 * x) ^ odd) & 0x7FF
                out += bytes([tmem[a], tmem[a + 1], tmem[a + 2048], tmem[a + 2049]])
                continue
            a = ((row + ((x << siz) >> 1)) ^ odd) & 0xFFF
            b0, b1 = tmem[a], tmem[(a + 1) & 0xFFF]
            if fmt == 0 and siz == 2:
                v = b0 * 256 + b1
                out += bytes([((v >> 11) & 31) * 255 // 31, ((v >> 6) & 31) * 255 // 31, ((v >> 1) & 31) * 255 // 31,
                              255 if v & 1 else 0])
            elif siz == 2:
                out += bytes([b0, b0, b0, b1])
            elif fmt == 3 and siz == 1:
                out += bytes([(b0 >> 4) * 17] * 3 + [(b0 & 15) * 17])
            elif siz == 1:
                out += bytes([b0] * 4)
            else:
                n = b0 & 15 if x & 1 else b0 >> 4
                if fmt == 3:
                    i = n >> 1
                    out += bytes([(i << 5) | (i << 2) | (i >> 1)] * 3 + [255 if n & 1 else 0])
                else:
                    out += bytes([n * 17] * 4)
    return bytes(out)


def read_addresses(siz, line, address, width, height):
    """The TMEM addresses the replacement hash reads for the tile's texel rows."""
    out = set()
    if siz == 3:
        for y in range(height):
            start = (address + y * line * 8) % 2048
            for i in range(width * 2):
                a = (start + i) % 2048
                out.update((a, a + 2048))
        return out
    row = ((width << siz) + 1) // 2
    for y in range(height):
        start = (address + y * line * 8) % 4096
        out.update((start + i) % 4096 for i in range(row))
    return out


def bank_tiles():
    """The good image's bank tiles in walk order: (bank, texture, frame, level, width, height,
    self-contained, frame length, header, RGBA8 decoding, TMEM descriptor (fmt, siz, line))."""
    for b, specs, count in ((0, BANK0, len(BANK0)), (1, BANK1, BANK1_TITLE + 1)):
        for k in range(count):
            spec = specs.get(k) if isinstance(specs, dict) else (specs[k] if k < len(specs) else None)
            if spec is None:
                continue
            code, width, height, frames, levels, explicit, compressed = spec
            inner = entry((code, width, height, frames, levels, explicit, False), k, None, (b, k) in OPAQUE)  # as inflated
            header = inner[:32]
            stride = (len(inner) - 32) // frames
            load = load_bytes(code, width, height, levels)
            siz, fmt = SIZ[code], FMT[code]
            row_bytes = width * 2 if siz == 3 else (width << siz) >> 1
            for f in range(frames):
                frame = inner[32 + f * stride:32 + (f + 1) * stride]
                tmem = bytearray(4096)
                written = set()
                if siz == 3:
                    for t in range(load // 4):
                        a = (2 * t) % 2048
                        tmem[a], tmem[a + 1], tmem[a + 2048], tmem[a + 2049] = frame[4 * t:4 * t + 4]
                        written.update((a, a + 1, a + 2048, a + 2049))
                else:
                    tmem[:load] = frame[:load]
                    written.update(range(load))
                address = 0
                for level in range(max(1, levels)):
                    w, h = width >> level, height >> level
                    line = ((row_bytes >> level) + 7) >> 3
                    contained = read_addresses(siz, line, address, w, h) <= written
                    yield (b, k, f, level, w, h, contained, stride, header, decode(tmem, fmt, siz, line, address, w, h),
                           (fmt, siz, line))
                    address += line * h * 8


def bank_check_counts():
    """The texture-bank self-check's two totals for the good image: its bank tiles, and those of them
    that read only their own load and whose decoding is fully opaque, where the tile's rows fit its
    TMEM region (2 KiB for 32-bit RGBA, else 4 KiB)."""
    tiles = opaque = 0
    for _, _, _, _, w, h, contained, _, _, pixels, (fmt, siz, line) in bank_tiles():
        tiles += 1
        bound, shift = (0x800, 2) if (fmt, siz) == (0, 3) else (0x1000, siz)
        fits = ((w << shift) + 1) // 2 + line * 8 * (h - 1) <= bound
        if contained and fits and all(a == 0xFF for a in pixels[3::4]):
            opaque += 1
    return tiles, opaque


def describe():
    """The good image's tiles in walk order: "tile" lines with bank, texture, frame, level, width,
    height, self-contained (0/1), frame length, header (hex) and the XXH3-64 of the decoding; then
    "font" lines with font, glyph, width, height and the decoding's digest; then "numbers" lines with
    the two sheets' bank, texture and cell width."""
    lines = []
    for b, k, f, level, w, h, contained, stride, header, pixels, _ in bank_tiles():
        digest = xxhash.xxh3_64_hexdigest(pixels)
        lines.append(f"tile {b} {k} {f} {level} {w} {h} {int(contained)} {stride} {header.hex()} {digest}")
    for n, (width, height, fmt) in enumerate(FONTS):
        load = cell_load(width, height, fmt)
        fmt_code, siz = (3, 1) if fmt == 1 else (4, 0)
        line = (((width << siz) >> 1) + 7) >> 3
        for g in range(256):
            shape = g % 40
            tmem = bytearray(4096)
            tmem[:load] = bytes((shape * 37 + i * 11 + n) & 0xFF for i in range(load))
            digest = xxhash.xxh3_64_hexdigest(decode(tmem, fmt_code, siz, line, 0, width, height))
            lines.append(f"font {n} {g} {width} {height} {digest}")
    for sheet in NUMBER_SHEETS:
        lines.append(f"numbers 1 {sheet} {BANK1[sheet][1] // 10}")
    return "\n".join(lines) + "\n"
