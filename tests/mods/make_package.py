#!/usr/bin/env python3
"""Writes a mod package with Python's zipfile, as an independent zip writer for the tests.

Reads one JSON object from standard input:
  {"path": "<output file>",
   "entries": {"<name inside the archive>": "<text>", ...},
   "claim_size": {"<entry name>": <uncompressed size to write into its headers>},  (optional)
   "break_crc": ["<entry name>", ...]}                                             (optional)
Entries are deflated. "claim_size" and "break_crc" rewrite the entry's local and central headers
afterwards, making a package that lies about an entry the way a damaged or hostile one would.
"""
import json
import struct
import sys
import zipfile

LOCAL_SIGNATURE = b"PK\x03\x04"
CENTRAL_SIGNATURE = b"PK\x01\x02"


def patch_headers(data: bytearray, name: str, size=None, crc_flip=False) -> None:
    encoded = name.encode()
    patched = 0
    position = 0
    while True:
        local = data.find(LOCAL_SIGNATURE, position)
        central = data.find(CENTRAL_SIGNATURE, position)
        candidates = [p for p in (local, central) if p >= 0]
        if not candidates:
            break
        start = min(candidates)
        if start == local:
            name_length = struct.unpack_from("<H", data, start + 26)[0]
            entry_name = bytes(data[start + 30:start + 30 + name_length])
            crc_at, size_at = start + 14, start + 22
        else:
            name_length = struct.unpack_from("<H", data, start + 28)[0]
            entry_name = bytes(data[start + 46:start + 46 + name_length])
            crc_at, size_at = start + 16, start + 24
        if entry_name == encoded:
            if size is not None:
                struct.pack_into("<I", data, size_at, size)
            if crc_flip:
                data[crc_at] ^= 0xFF
            patched += 1
        position = start + 4
    if patched != 2:
        raise SystemExit(f"expected a local and a central header for {name}, patched {patched}")


def main() -> int:
    spec = json.load(sys.stdin)
    with zipfile.ZipFile(spec["path"], "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for name, text in spec["entries"].items():
            archive.writestr(name, text)
    data = bytearray(open(spec["path"], "rb").read())
    for name, size in spec.get("claim_size", {}).items():
        patch_headers(data, name, size=size)
    for name in spec.get("break_crc", []):
        patch_headers(data, name, crc_flip=True)
    open(spec["path"], "wb").write(bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
