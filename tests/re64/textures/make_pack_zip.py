#!/usr/bin/env python3
"""Packs a texture-pack folder into a zip archive with Python's zipfile, as pack makers do.

    make_pack_zip.py FOLDER ARCHIVE MODE [BASE]

MODE is "stored", "deflated" or "zip64" (deflated entries with forced ZIP64 records). BASE, when
given, is a folder inside the archive that holds the pack. Entries go in sorted path order.
"""

import os
import sys
import zipfile


def main():
    folder, archive, mode = sys.argv[1:4]
    base = sys.argv[4] + "/" if len(sys.argv) > 4 else ""
    method = zipfile.ZIP_STORED if mode == "stored" else zipfile.ZIP_DEFLATED
    names = []
    for root, _, files in os.walk(folder):
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), folder))
    with zipfile.ZipFile(archive, "w", compression=method) as out:
        for name in sorted(names):
            with open(os.path.join(folder, name), "rb") as source:
                data = source.read()
            info = zipfile.ZipInfo(base + name.replace(os.sep, "/"), date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            with out.open(info, "w", force_zip64=(mode == "zip64")) as entry:
                entry.write(data)


if __name__ == "__main__":
    main()
