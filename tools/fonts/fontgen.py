"""Helpers for building TrueType fonts from our own outlines with fontTools: contour shapes drawn
into glyph pens, outlines taken over from another font, and a builder that writes the same bytes on
every run (fixed timestamps) and never leaves a half-written file behind."""

import math
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# 2020-01-01 00:00:00 UTC in the head table's epoch (seconds since 1904-01-01).
FIXED_TIMESTAMP = 3660681600


class BuildError(Exception):
    """A fault in the inputs of a font build; the message names the file."""


def fail(message):
    """Reports a build fault on standard error and stops with status 1."""
    print("error: " + message, file=sys.stderr)
    sys.exit(1)


# ---- contours -------------------------------------------------------------------------------------
# TrueType fills by the non-zero rule: outer contours run clockwise, holes counter-clockwise.
# `hole=True` draws a shape the other way round, so it cuts out of a shape drawn around it.

def polygon(pen, points, hole=False):
    points = list(points)
    if hole:
        points.reverse()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def box(pen, x0, y0, x1, y1, hole=False):
    polygon(pen, [(x0, y0), (x0, y1), (x1, y1), (x1, y0)], hole)


def _round_corner_points(x0, y0, x1, y1, r, steps=4):
    """The outline of a rounded rectangle, clockwise, as straight segments (corners of `steps`)."""
    r = max(0, min(r, (x1 - x0) / 2, (y1 - y0) / 2))
    corners = [(x0 + r, y1 - r, 180), (x1 - r, y1 - r, 90), (x1 - r, y0 + r, 0), (x0 + r, y0 + r, 270)]
    points = []
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start - 90 * i / steps)
            points.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    unique = []
    for p in points:
        if not unique or unique[-1] != p:
            unique.append(p)
    if unique[0] == unique[-1]:
        unique.pop()
    return unique


def rounded_box(pen, x0, y0, x1, y1, r, hole=False):
    polygon(pen, _round_corner_points(x0, y0, x1, y1, r), hole)


def rounded_frame(pen, x0, y0, x1, y1, r, stroke):
    """A rounded rectangle outline `stroke` thick; what is drawn inside it afterwards is filled."""
    rounded_box(pen, x0, y0, x1, y1, r)
    rounded_box(pen, x0 + stroke, y0 + stroke, x1 - stroke, y1 - stroke, max(0, r - stroke), hole=True)


def ellipse(pen, cx, cy, rx, ry, hole=False, steps=32):
    points = []
    for i in range(steps):
        a = -2 * math.pi * i / steps  # clockwise
        points.append((round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a))))
    polygon(pen, points, hole)


def ring(pen, cx, cy, r, stroke):
    ellipse(pen, cx, cy, r, r)
    ellipse(pen, cx, cy, r - stroke, r - stroke, hole=True)


def triangle(pen, cx, cy, size, direction, hole=False):
    """A solid arrow head pointing up, down, left or right, centred on (cx, cy)."""
    h = size / 2
    shapes = {
        "up": [(cx - h, cy - h * 0.8), (cx, cy + h * 0.8), (cx + h, cy - h * 0.8)],
        "down": [(cx + h, cy + h * 0.8), (cx, cy - h * 0.8), (cx - h, cy + h * 0.8)],
        "left": [(cx + h * 0.8, cy - h), (cx - h * 0.8, cy), (cx + h * 0.8, cy + h)],
        "right": [(cx - h * 0.8, cy + h), (cx + h * 0.8, cy), (cx - h * 0.8, cy - h)],
    }
    if direction not in shapes:
        raise BuildError("unknown arrow direction '%s'" % direction)
    polygon(pen, [(round(x), round(y)) for x, y in shapes[direction]], hole)


def empty_glyph():
    return TTGlyphPen(None).glyph()


# ---- outlines of another font ---------------------------------------------------------------------

class SourceFont:
    """Glyph outlines of an existing TrueType font, drawn scaled into our glyphs."""

    def __init__(self, path, package):
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            raise BuildError("missing or unreadable source font %s (Debian package %s)" % (path, package))
        try:
            self.font = TTFont(path, lazy=True)
            self.cmap = self.font.getBestCmap()
            self.glyphs = self.font.getGlyphSet()
            self.units = self.font["head"].unitsPerEm
        except Exception as e:  # fontTools raises many kinds for a damaged file
            raise BuildError("unreadable source font %s: %s" % (path, e))
        self.path = path

    def glyph_name(self, char):
        name = self.cmap.get(ord(char))
        if name is None:
            raise BuildError("source font %s has no glyph for U+%04X" % (self.path, ord(char)))
        return name

    def advance(self, char, size):
        """The character's advance in our units at `size` units per em."""
        return self.glyphs[self.glyph_name(char)].width * size / self.units

    def text_width(self, text, size):
        return sum(self.advance(c, size) for c in text)

    def draw_text(self, pen, text, x, y, size, hole=False):
        """Draws `text` with its baseline origin at (x, y), `size` units per em. Components are
        resolved, so the result is plain contours."""
        scale = size / self.units
        for c in text:
            recording = DecomposingRecordingPen(self.glyphs)
            self.glyphs[self.glyph_name(c)].draw(recording)
            target = TransformPen(pen, (scale, 0, 0, scale, x, y))
            recording.replay(ReverseContourPen(target) if hole else target)
            x += self.advance(c, size)
        return x


# ---- writing ---------------------------------------------------------------------------------------

def new_builder(units_per_em, glyph_order, cmap):
    builder = FontBuilder(units_per_em, isTTF=True)
    # Fixed dates: the same inputs give the same bytes.
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap(cmap)
    return builder


def save(builder, path):
    """Writes the font to a temporary file beside `path` and renames it into place, so a failed build
    leaves no partial font."""
    head = builder.font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, scratch = tempfile.mkstemp(prefix=".partial-", dir=folder)
    os.close(fd)
    try:
        builder.save(scratch)
        os.chmod(scratch, 0o644)
        os.replace(scratch, path)
    except BaseException:
        os.unlink(scratch)
        raise
