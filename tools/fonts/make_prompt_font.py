#!/usr/bin/env python3
"""Builds the button-prompt font (family "promptfont", normal, weight 400) from the glyph table in
assets/promptfont/glyphs.txt: key caps, mouse and controller symbols drawn from our own shapes, with
letters and digits taken over from DejaVu Sans (its licence allows this under another name).

    make_prompt_font.py GLYPH_TABLE LETTER_FONT LABEL_FONT OUTPUT

LETTER_FONT gives the printable characters, LABEL_FONT the text on caps and buttons. The same inputs
give the same bytes. Any fault stops the build naming the file, and leaves no output behind."""

import os
import sys

# Build steps leave nothing in the source tree: no bytecode caches beside the helpers.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402

import fontgen  # noqa: E402
from fontgen import BuildError  # noqa: E402

UNITS = 1000
ASCENT = 930
DESCENT = 240
# Symbols stand on a cell from BOTTOM to TOP around the middle line MID.
BOTTOM, TOP = -120, 800
MID = (BOTTOM + TOP) // 2
SIDE = 40        # room left and right of a symbol
STROKE = 60      # outline thickness
CAP_RADIUS = 140
LETTER_PACKAGE = "fonts-dejavu-core"


class Symbols:
    """Draws each shape of the glyph table."""

    def __init__(self, letters, labels):
        self.letters = letters
        self.labels = labels

    def label_width(self, text, size):
        return self.labels.text_width(text, size)

    def centred_label(self, pen, text, cx, cy, size, hole=False):
        cap = 0.73 * size  # cap height of the label font, as a share of its em
        x = cx - self.label_width(text, size) / 2
        self.labels.draw_text(pen, text, round(x), round(cy - cap / 2), size, hole)

    def label_size(self, text):
        return 620 if len(text) == 1 else 480 if len(text) <= 3 else 400

    def wide_enough(self, text, size, padding):
        return max(UNITS, round(self.label_width(text, size) + 2 * padding + 2 * SIDE))

    def key(self, pen, label):
        size = self.label_size(label)
        advance = self.wide_enough(label, size, 110)
        fontgen.rounded_frame(pen, SIDE, BOTTOM, advance - SIDE, TOP, CAP_RADIUS, STROKE)
        self.centred_label(pen, label, advance / 2, MID, size)
        return advance

    def arrowkey(self, pen, direction):
        fontgen.rounded_frame(pen, SIDE, BOTTOM, UNITS - SIDE, TOP, CAP_RADIUS, STROKE)
        fontgen.triangle(pen, UNITS / 2, MID, 420, direction)
        return UNITS

    def face(self, pen, letter):
        fontgen.ellipse(pen, UNITS / 2, MID, 450, 450)
        self.centred_label(pen, letter, UNITS / 2, MID, 600, hole=True)
        return UNITS

    def pill(self, pen, label):
        size = self.label_size(label) if len(label) > 1 else 560
        advance = self.wide_enough(label, size, 150)
        fontgen.rounded_box(pen, SIDE, BOTTOM + 80, advance - SIDE, TOP - 80, (TOP - BOTTOM - 160) // 2)
        self.centred_label(pen, label, advance / 2, MID, size, hole=True)
        return advance

    def stick(self, pen, side, how=None):
        cx, r = UNITS / 2, 450
        fontgen.ring(pen, cx, MID, r, STROKE)
        if how is None or how == "press":
            self.centred_label(pen, side, cx, MID, 440)
            if how == "press":
                fontgen.ring(pen, cx, MID, r - 120, 50)
            return UNITS
        self.centred_label(pen, side, cx, MID, 400)
        offsets = {"up": (0, 1), "down": (0, -1), "left": (-1, 0), "right": (1, 0)}
        if how not in offsets:
            raise BuildError("unknown stick direction '%s'" % how)
        dx, dy = offsets[how]
        fontgen.triangle(pen, cx + dx * 290, MID + dy * 290, 190, how)
        return UNITS

    def dpad(self, pen, direction):
        cx, cy, w, reach = UNITS / 2, MID, 170, 460

        def cross(w, reach):
            return [(cx - w, cy + w), (cx - w, cy + reach), (cx + w, cy + reach), (cx + w, cy + w),
                    (cx + reach, cy + w), (cx + reach, cy - w), (cx + w, cy - w), (cx + w, cy - reach),
                    (cx - w, cy - reach), (cx - w, cy - w), (cx - reach, cy - w), (cx - reach, cy + w)]

        fontgen.polygon(pen, [(round(x), round(y)) for x, y in cross(w, reach)])
        inner_w, inner_reach = w - STROKE, reach - STROKE
        fontgen.polygon(pen, [(round(x), round(y)) for x, y in cross(inner_w, inner_reach)], hole=True)
        arms = {
            "up": (cx - inner_w, cy + w, cx + inner_w, cy + inner_reach),
            "down": (cx - inner_w, cy - inner_reach, cx + inner_w, cy - w),
            "left": (cx - inner_reach, cy - inner_w, cx - w, cy + inner_w),
            "right": (cx + w, cy - inner_w, cx + inner_reach, cy + inner_w),
        }
        if direction not in arms:
            raise BuildError("unknown direction-pad arm '%s'" % direction)
        fontgen.box(pen, *[round(v) for v in arms[direction]])
        return UNITS

    def mouse(self, pen, part):
        x0, x1, r = 180, 820, 260
        fontgen.rounded_frame(pen, x0, BOTTOM, x1, TOP, r, STROKE)
        inner_top = TOP - STROKE
        split = 450
        fontgen.box(pen, x0 + STROKE, split, x1 - STROKE, split + 40)
        fontgen.box(pen, 480, split + 40, 520, inner_top)
        if part == "left":
            fontgen.rounded_box(pen, 240, split + 40, 480, inner_top, 150)
        elif part == "right":
            fontgen.rounded_box(pen, 520, split + 40, 760, inner_top, 150)
        elif part == "middle":
            fontgen.rounded_box(pen, 430, split + 70, 570, inner_top - 40, 60)
        elif part.isdigit():
            self.centred_label(pen, part, UNITS / 2, (BOTTOM + STROKE + split) / 2, 380)
        else:
            raise BuildError("unknown mouse part '%s'" % part)
        return UNITS


def read_table(path):
    """The glyph table as (line number, code point or range, shape, arguments)."""
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise BuildError("missing or unreadable glyph table %s" % path)
    entries = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) < 2:
                raise BuildError("%s:%d: a code point and a shape are needed" % (path, number))
            try:
                first, _, last = words[0].partition("-")
                codes = (int(first, 16), int(last or first, 16))
            except ValueError:
                raise BuildError("%s:%d: '%s' is no code point" % (path, number, words[0]))
            entries.append((number, codes, words[1], words[2:]))
    return entries


def build(table_path, letters_path, labels_path, output):
    letters = fontgen.SourceFont(letters_path, LETTER_PACKAGE)
    labels = fontgen.SourceFont(labels_path, LETTER_PACKAGE)
    symbols = Symbols(letters, labels)
    scale = UNITS / letters.units

    glyphs, metrics, cmap = {}, {}, {}
    notdef = TTGlyphPen(None)
    fontgen.box(notdef, 100, 0, 500, 700)
    fontgen.box(notdef, 160, 60, 440, 640, hole=True)
    glyphs[".notdef"], metrics[".notdef"] = notdef.glyph(), (600, 100)
    glyphs["space"], metrics["space"] = fontgen.empty_glyph(), (round(letters.advance(" ", UNITS)), 0)
    cmap[0x20] = "space"

    def add(code, glyph, advance, where):
        name = "uni%04X" % code
        if code in cmap:
            raise BuildError("%s: U+%04X is given twice" % (where, code))
        cmap[code] = name
        glyphs[name] = glyph
        bounds = glyph.xMin if glyph.numberOfContours else 0
        metrics[name] = (advance, bounds)

    for number, (first, last), shape, arguments in read_table(table_path):
        where = "%s:%d" % (table_path, number)
        if shape == "text":
            for code in range(first, last + 1):
                pen = TTGlyphPen(None)
                letters.draw_text(pen, chr(code), 0, 0, UNITS)
                glyph = pen.glyph()
                glyph.recalcBounds(None)
                add(code, glyph, round(letters.advance(chr(code), UNITS)), where)
            continue
        draw = getattr(symbols, shape, None) if not shape.startswith("_") else None
        if draw is None or shape in ("label_width", "centred_label", "label_size", "wide_enough"):
            raise BuildError("%s: unknown shape '%s'" % (where, shape))
        if first != last:
            raise BuildError("%s: a symbol takes one code point" % where)
        pen = TTGlyphPen(None)
        try:
            advance = draw(pen, *arguments)
        except TypeError:
            raise BuildError("%s: wrong arguments for '%s'" % (where, shape))
        except BuildError as e:
            raise BuildError("%s: %s" % (where, e))
        glyph = pen.glyph()
        glyph.recalcBounds(None)
        add(first, glyph, advance, where)

    order = [".notdef", "space"] + sorted(n for n in glyphs if n not in (".notdef", "space"))
    builder = fontgen.new_builder(UNITS, order, cmap)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    notice = ("Letter and digit outlines: Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. "
              "Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes are in public domain. "
              "See fonts-dejavu-core.copyright beside this font.")
    builder.setupNameTable({"familyName": "promptfont", "styleName": "Regular", "copyright": notice,
                            "uniqueFontIdentifier": "promptfont Regular", "fullName": "promptfont Regular",
                            "psName": "promptfont-Regular", "version": "Version 1.000"})
    builder.setupOS2(version=4, usWeightClass=400, fsSelection=0x40, achVendID="NONE",
                     sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=DESCENT, sxHeight=round(1120 * scale),
                     sCapHeight=round(1493 * scale))
    builder.setupPost(underlinePosition=-80, underlineThickness=45)
    fontgen.save(builder, output)


def main(argv):
    if len(argv) != 5:
        fontgen.fail("usage: make_prompt_font.py GLYPH_TABLE LETTER_FONT LABEL_FONT OUTPUT")
    try:
        build(*argv[1:])
    except BuildError as e:
        fontgen.fail(str(e))


if __name__ == "__main__":
    main(sys.argv)
