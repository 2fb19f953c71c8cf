#!/usr/bin/env python3
"""Builds the text tests' font with the project's font helpers (tools/fonts): every printable ASCII
glyph 500 units wide on a 1000-unit em, ascent 800 and descent 200 with no line gap, one kerning
pair (A V, -100) and one ligature (f i -> f_i, 800 units wide). Nothing outside ASCII, so other
characters fall back."""

import os
import sys

# Build steps leave nothing in the source tree: no bytecode caches beside the helpers.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "fonts"))

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402

import fontgen  # noqa: E402


def box_glyph(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    fontgen.box(pen, x0, y0, x1, y1)
    return pen.glyph()


def main(path):
    ascii_codes = range(0x21, 0x7F)
    names = [".notdef", "space"] + ["uni%04X" % c for c in ascii_codes] + ["f_i"]
    cmap = {0x20: "space"}
    cmap.update({c: "uni%04X" % c for c in ascii_codes})
    builder = fontgen.new_builder(1000, names, cmap)

    glyphs = {".notdef": box_glyph(50, 0, 450, 700), "space": fontgen.empty_glyph(), "f_i": box_glyph(50, 0, 750, 700)}
    metrics = {".notdef": (500, 50), "space": (500, 0), "f_i": (800, 50)}
    for c in ascii_codes:
        # Heights differ per glyph so that images differ too.
        glyphs["uni%04X" % c] = box_glyph(50, 0, 450, 300 + (c % 40) * 10)
        metrics["uni%04X" % c] = (500, 50)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    builder.setupNameTable({"familyName": "UikitTest", "styleName": "Regular"})
    builder.setupOS2(version=4, usWeightClass=400, sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0,
                     usWinAscent=800, usWinDescent=200, sxHeight=500, sCapHeight=700)
    builder.setupPost(underlinePosition=-100, underlineThickness=50)
    addOpenTypeFeaturesFromString(builder.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
feature kern { pos uni0041 uni0056 -100; } kern;
feature liga { sub uni0066 uni0069 by f_i; } liga;
""")
    fontgen.save(builder, path)


if __name__ == "__main__":
    main(sys.argv[1])
