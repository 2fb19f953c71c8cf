#!/usr/bin/env python3
"""Builds CPU framebuffer effect packets for the validation table, apart from the C++ code.

Each case is a packet and the message its validation must give ("" when it is accepted). The output
file holds, per case: u32 name length, name, u32 message length, message, u64 word count, words;
everything little-endian.

Packet layout: header (magic, kind, width, height, pixel count, rain count), five words per pixel,
two per rain operation, and for kind 2 a cursor span (magic, length, displacement x and y, four
layers of origin x, origin y, width, height, data offset, then two words per layer pixel).
"""

import struct
import sys

MAGIC = 0x43464531
SPAN_MAGIC = 0x43525331
NO_CHAIN = 0xFFFFFFFF

HEADER = "Invalid CPU framebuffer effect header"
DIMENSIONS = "Invalid CPU framebuffer effect dimensions/length"
TRUNCATED = "Truncated CPU framebuffer operands"
SPAN_HEADER = "Invalid CPU cursor span header"
PIXEL = "Invalid CPU framebuffer pixel operation"
RAIN = "Invalid CPU framebuffer rain operation chain"
DISPLACEMENT = "Invalid CPU cursor displacement"
EMPTY_SPAN = "Invalid empty CPU cursor span"
BOUNDS = "Invalid CPU cursor span bounds"
ADDITION = "Invalid CPU cursor addition"
TAIL = "Unexpected CPU cursor span tail"


def channel_map(offset=0, low=0, high=31):
    return (offset & 0x3F) | (low << 6) | (high << 11)


PLAIN_MAPS = channel_map() | (channel_map() << 16)
PLAIN_BLUE = channel_map()


def pixel(chain=NO_CHAIN, source=None, tint=0, red_green=PLAIN_MAPS, blue=PLAIN_BLUE, index=0):
    return [chain, index if source is None else source, tint, red_green, blue]


class Packet:
    def __init__(self, width, height, kind=1, rains=None):
        self.kind = kind
        self.width = width
        self.height = height
        self.pixels = [pixel(index=i) for i in range(width * height)]
        self.rains = rains if rains is not None else []
        self.rain_count = None  # header value when it must differ from the records
        self.pixel_count = None
        self.magic = MAGIC
        self.displacement = (0, 0)
        self.layers = [None, None, None, None]  # (x, y, w, h, data) or raw five words
        self.layer_words = [None, None, None, None]
        self.span_magic = SPAN_MAGIC
        self.span_length = None
        self.offsets = [None, None, None, None]
        self.tail = []

    def words(self):
        out = [self.magic, self.kind, self.width, self.height,
               self.width * self.height if self.pixel_count is None else self.pixel_count,
               len(self.rains) if self.rain_count is None else self.rain_count]
        for record in self.pixels:
            out += record
        for record in self.rains:
            out += record
        if self.kind != 2:
            return out + self.tail
        span = len(out)
        table = []
        data = []
        running = span + 24
        for k in range(4):
            if self.layer_words[k] is not None:
                table += self.layer_words[k]
                continue
            layer = self.layers[k]
            if layer is None:
                table += [0, 0, 0, 0, 0]
                continue
            x, y, w, h, pixels = layer
            offset = running if self.offsets[k] is None else self.offsets[k]
            table += [x, y, w, h, offset]
            for p in pixels:
                data += p
            running += 2 * w * h
        length = 24 + len(data) + len(self.tail)
        dx, dy = self.displacement
        out += [self.span_magic, length if self.span_length is None else self.span_length,
                dx & 0xFFFFFFFF, dy & 0xFFFFFFFF] + table + data
        return out + self.tail


def layer(x, y, w, h, maps=(PLAIN_MAPS, PLAIN_BLUE | (1 << 16))):
    return (x, y, w, h, [list(maps) for _ in range(w * h)])


def cases():
    out = []

    def add(name, words, message):
        out.append((name, words, message))

    add("empty packet", [], "")
    add("five words", [MAGIC, 1, 1, 1, 1], HEADER)
    p = Packet(1, 1)
    p.magic = 0x43464530
    add("wrong magic", p.words(), HEADER)
    p = Packet(1, 1, kind=3)
    add("kind 3", p.words(), HEADER)
    p = Packet(1, 1, kind=0)
    add("kind 0", p.words(), HEADER)

    big = Packet(320, 240)
    words = big.words()
    add("320 x 240, kind 1, no rain: 384006 words", words, "" if len(words) == 384006 else "builder fault")
    add("320 x 240 one word short", words[:-1], TRUNCATED)
    add("320 x 240 one word long", words + [0], DIMENSIONS)
    add("zero width", [MAGIC, 1, 0, 5, 0, 0], DIMENSIONS)
    add("more than 0x400000 pixels", [MAGIC, 1, 2048, 2049, 2048 * 2049, 0], DIMENSIONS)
    add("pixel count is not width x height", [MAGIC, 1, 2, 2, 3, 0] + [0] * 20, DIMENSIONS)
    add("width x height wraps in 32 bits", [MAGIC, 1, 0x10000, 0x10001, 0x10000, 0], DIMENSIONS)
    add("rain count 0x80000000 on a short packet", [MAGIC, 1, 1, 1, 1, 0x80000000] + pixel(), TRUNCATED)
    add("rain count 0x7FFFFFFF on a short packet", [MAGIC, 1, 1, 1, 1, 0x7FFFFFFF] + pixel(), TRUNCATED)

    p = Packet(4, 2)
    p.pixels[3] = pixel(source=0x80007FFF)
    add("literal source 0x80007FFF", p.words(), "")
    p.pixels[3] = pixel(source=0x80017FFF)
    add("literal source 0x80017FFF", p.words(), PIXEL)
    p.pixels[3] = pixel(source=8)
    add("source past the last pixel", p.words(), PIXEL)
    p.pixels[3] = pixel(source=7, tint=0x1FFFF)
    add("source is the last pixel, largest tint", p.words(), "")
    p.pixels[3] = pixel(tint=0x20000, index=3)
    add("tint above 0x1FFFF", p.words(), PIXEL)
    p.pixels[3] = pixel(red_green=channel_map(low=5, high=4), index=3)
    add("red map maximum below minimum", p.words(), PIXEL)
    p.pixels[3] = pixel(red_green=channel_map() | (channel_map(low=9, high=8) << 16), index=3)
    add("green map maximum below minimum", p.words(), PIXEL)
    p.pixels[3] = pixel(blue=channel_map(low=2, high=1), index=3)
    add("blue map maximum below minimum", p.words(), PIXEL)
    p.pixels[3] = pixel(blue=0x40000, index=3)
    add("blue word above 0x3FFFF", p.words(), PIXEL)
    p.pixels[3] = pixel(blue=0x3FFFF & ~0x07C0 | (0 << 6), index=3)
    add("blue word 0x3F83F with both flags", p.words(), "")
    p.pixels[3] = pixel(chain=0, index=3)
    add("chain head without rain operations", p.words(), PIXEL)

    p = Packet(2, 1, rains=[[0x1FFFFFF, 1], [0x1000000, NO_CHAIN]])
    p.pixels[0] = pixel(chain=0, index=0)
    p.pixels[1] = pixel(chain=1, index=1)
    add("two rain operations chained forward", p.words(), "")
    p.rains = [[0x1FFFFFF, 0], [0, NO_CHAIN]]
    add("rain operation linking to itself", p.words(), RAIN)
    p.rains = [[0, 1], [0, 0]]
    add("rain operation linking backwards", p.words(), RAIN)
    p.rains = [[0, 1], [0, 2]]
    add("last rain operation not ending its chain", p.words(), RAIN)
    p.rains = [[0x2000000, NO_CHAIN], [0, NO_CHAIN]]
    add("rain operation above 0x1FFFFFF", p.words(), RAIN)
    p.rains = [[0, NO_CHAIN], [0, NO_CHAIN]]
    p.pixels[1] = pixel(chain=2, index=1)
    add("chain head past the rain operations", p.words(), PIXEL)

    p = Packet(4, 3, kind=2)
    empty = p.words()
    s = 6 + 5 * 12
    add("kind 2 with four empty layers: L = 24, N = S + 24",
        empty, "" if len(empty) == s + 24 and empty[s + 1] == 24 else "builder fault")
    add("kind 2 without a span", empty[:s], SPAN_HEADER)
    add("kind 2 with 23 span words", empty[:s + 23], SPAN_HEADER)
    p.span_magic = 0x43525330
    add("wrong span magic", p.words(), SPAN_HEADER)
    p.span_magic = SPAN_MAGIC
    p.span_length = 23
    add("span length 23", p.words() + [0], SPAN_HEADER)
    p.span_length = 25
    add("span length past the packet", p.words(), SPAN_HEADER)
    p.span_length = None
    add("a word after the span", p.words() + [0], DIMENSIONS)
    p.displacement = (-65535, 65535)
    add("displacements at their limits", p.words(), "")
    p.displacement = (65536, 0)
    add("displacement x 65536", p.words(), DISPLACEMENT)
    p.displacement = (0, -65536)
    add("displacement y -65536", p.words(), DISPLACEMENT)
    p.displacement = (0, 0)
    p.layer_words[2] = [1, 0, 0, 0, 0]
    add("empty layer with an origin", p.words(), EMPTY_SPAN)
    p.layer_words[2] = [0, 0, 0, 0, s + 24]
    add("empty layer with a data offset", p.words(), EMPTY_SPAN)
    p.layer_words[2] = [0, 0, 2, 0, s + 24]
    add("layer with a width and no height", p.words(), EMPTY_SPAN)
    p.layer_words[2] = None

    p.layers = [layer(1, 1, 3, 2), None, layer(0, 0, 1, 1), layer(3, 2, 1, 1)]
    add("three layers filling their data", p.words(), "")
    p.displacement = (5, -5)
    add("layers with a displacement", p.words(), "")
    p.displacement = (0, 0)
    p.layers[0] = layer(4, 0, 1, 1)
    add("layer origin x at the width", p.words(), BOUNDS)
    p.layers[0] = layer(2, 0, 3, 1)
    add("layer wider than the rest of the row", p.words(), BOUNDS)
    p.layers[0] = layer(0, 3, 1, 1)
    add("layer origin y at the height", p.words(), BOUNDS)
    p.layers[0] = layer(0, 1, 1, 3)
    add("layer taller than the rest of the picture", p.words(), BOUNDS)
    p.layers[0] = layer(1, 1, 3, 2)
    p.offsets[2] = s + 24 + 12 + 2
    add("data offset past the running offset", p.words(), BOUNDS)
    p.offsets[2] = 0xFFFFFFFE
    add("data offset whose end passes 2^32", p.words(), BOUNDS)
    p.offsets[2] = None
    words = p.words()
    words[s + 1] -= 2
    add("last layer ends past the packet", words[:-2], BOUNDS)

    p.layers[1] = layer(0, 0, 2, 1, maps=(channel_map(low=3, high=2), PLAIN_BLUE))
    add("cursor addition red map reversed", p.words(), ADDITION)
    p.layers[1] = layer(0, 0, 2, 1, maps=(PLAIN_MAPS, 0x40000))
    add("cursor addition blue word above 0x3FFFF", p.words(), ADDITION)
    p.layers[1] = layer(0, 0, 2, 1, maps=(PLAIN_MAPS, channel_map(low=31, high=30)))
    add("cursor addition blue map reversed", p.words(), ADDITION)
    p.layers[1] = None
    p.tail = [0, 0]
    add("two words after the last layer's data", p.words(), TAIL)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_packets.py <output file>")
    with open(sys.argv[1], "wb") as f:
        for name, words, message in cases():
            if message == "builder fault":
                sys.exit("builder fault in case: " + name)
            n = name.encode()
            m = message.encode()
            f.write(struct.pack("<I", len(n)) + n + struct.pack("<I", len(m)) + m)
            f.write(struct.pack("<Q", len(words)))
            f.write(struct.pack("<%dI" % len(words), *words))


if __name__ == "__main__":
    main()
