#!/usr/bin/env python3
"""Makes the branding texture pack: make_branding.py LOGO_SVG OUTPUT_FOLDER

OUTPUT_FOLDER receives "re64.json", a pack database of the current replacement hash version (6)
with no replacement entries, and "duskwing-logo-v1.png", the logo rasterised by rsvg-convert at
LOGO_WIDTH x LOGO_HEIGHT (8 x (32 x 13)). Each file is written under a temporary name and renamed when
complete; a missing logo or rsvg-convert stops with its name and leaves nothing new behind."""

import os
import shutil
import subprocess
import sys
import tempfile

LOGO_WIDTH, LOGO_HEIGHT = 8 * 32, 8 * 13
LOGO_NAME = "duskwing-logo-v1.png"
DATABASE_NAME = "re64.json"
# The database form the pack builder writes, with an empty texture list.
DATABASE = ('{"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,'
            '"defaultOperation":"stream","defaultShift":"half"},"textures":[]}')


def fail(message):
    print("error: " + message, file=sys.stderr)
    sys.exit(1)


def scratch_in(folder):
    fd, path = tempfile.mkstemp(prefix=".partial-", dir=folder)
    os.close(fd)
    return path


def main(argv):
    if len(argv) != 3:
        fail("usage: make_branding.py LOGO_SVG OUTPUT_FOLDER")
    logo, folder = argv[1], argv[2]
    if not os.path.isfile(logo) or not os.access(logo, os.R_OK):
        fail("missing or unreadable logo source %s" % logo)
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        fail("rsvg-convert is not installed (Debian package librsvg2-bin; tools/setup-deps installs it)")
    os.makedirs(folder, exist_ok=True)

    picture = scratch_in(folder)
    database = scratch_in(folder)
    try:
        run = subprocess.run([rsvg, "--width", str(LOGO_WIDTH), "--height", str(LOGO_HEIGHT), "--format", "png",
                              "--output", picture, logo], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0 or os.path.getsize(picture) == 0:
            fail("rsvg-convert could not rasterise %s: %s" % (logo, run.stderr.strip() or "no output"))
        with open(database, "w", encoding="ascii") as out:
            out.write(DATABASE)
        for path in (picture, database):
            os.chmod(path, 0o644)
        os.replace(picture, os.path.join(folder, LOGO_NAME))
        os.replace(database, os.path.join(folder, DATABASE_NAME))
    finally:
        for path in (picture, database):
            if os.path.exists(path):
                os.unlink(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
