#!/usr/bin/env python3
"""Writes the zip fixtures of the kit extraction tests into the given folder.

Good archives exercise ordering, folders, modes and progress; bad ones each break one rule of the
kit reader. Links are made both by setting the Unix type in the external attributes and by
Info-ZIP's `zip -y` storing a real symbolic link.
"""
import os
import subprocess
import sys
import tempfile
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def entry(name, mode=0o100644):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write(path, entries):
    with zipfile.ZipFile(os.path.join(out, path), "w") as archive:
        for name, data, mode in entries:
            archive.writestr(entry(name, mode), data)


F = 0o100644
X = 0o100755
D = 0o040755

# Only the three tool kinds get the execute bit, whatever the archive says.
write("modes.zip", [
    ("compiler/", b"", D),
    ("compiler/zig", b"#!/bin/sh\n", F),
    ("compiler/zigzag", b"not a tool", X),
    ("compiler/lib/std.zig", b"library", F),
    ("shader/bin/dxc", b"shader tool", F),
    ("shader/bin/dxc2", b"not a tool", X),
    ("generators/MipsXlat", b"recompiler", F),
    ("generators/sub/helper", b"nested tool", F),
    ("docs/readme.txt", b"executable in the archive", X),
    ("empty.txt", b"", F),
    ("folder/only/", b"", D),
])

# 301 entries: files except folders at 100 and 250, so stage lines come at 0, 200 and 300.
progress = []
for i in range(301):
    if i in (100, 250):
        progress.append((f"d{i:03}/", b"", D))
    else:
        progress.append((f"f{i:03}", f"file {i}\n".encode() * (i % 7), F))
write("progress.zip", progress)

# 250 small files for stops between entries.
write("many.zip", [(f"f{i:03}", f"file {i}\n".encode(), F) for i in range(250)])

# Each bad archive breaks one rule; a harmless entry comes first where order matters.
write("link_attr.zip", [("ok.txt", b"fine", F), ("link", b"/etc/passwd", 0o120777)])
write("parent.zip", [("../x", b"escape", F)])
write("rooted.zip", [("/x", b"escape", F)])
write("colon.zip", [("a:b", b"stream", F)])
write("dot.zip", [("./x", b"dot", F)])
write("inner_parent.zip", [("a/../../x", b"escape", F)])
write("case.zip", [("A/b", b"first", F), ("a/B", b"second", F)])

with zipfile.ZipFile(os.path.join(out, "too_many.zip"), "w", zipfile.ZIP_STORED) as archive:
    for i in range(100001):
        archive.writestr(zipfile.ZipInfo(f"e{i}", date_time=(2020, 1, 1, 0, 0, 0)), b"")

# One entry of 2 GiB + 1 zero bytes, streamed so that memory stays small.
with zipfile.ZipFile(os.path.join(out, "too_large.zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
    with archive.open(entry("zeros"), "w", force_zip64=True) as stream:
        block = bytes(1 << 24)
        for _ in range(128):
            stream.write(block)
        stream.write(b"\0")

# A deflate stream with a run of bytes overwritten in its middle.
payload = b"".join(f"line {i} of a long text\n".encode() for i in range(2000))
write("corrupt.zip", [("text.txt", payload, F)])
with open(os.path.join(out, "corrupt.zip"), "r+b") as f:
    data = bytearray(f.read())
    start = 30 + len("text.txt")
    compressed = len(zlib.compress(payload)) - 6
    middle = start + compressed // 2
    data[middle:middle + 16] = b"\xff" * 16
    f.seek(0)
    f.write(data)

with tempfile.TemporaryDirectory() as work:
    os.symlink("/etc/passwd", os.path.join(work, "passwd_link"))
    target = os.path.join(out, "zip_y_link.zip")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-q", "-y", target, "passwd_link"], cwd=work, check=True)
