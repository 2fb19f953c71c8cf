#!/usr/bin/env python3
"""Writes the expected configuration files with Python's own JSON writer, independently of the C++ code.

The values here mirror the Configs that config_files_test.cpp builds. Usage:
  make_golden.py OUT_DIR        write the files
  make_golden.py --check DIR    compare the files in DIR with freshly generated ones
"""
import json
import sys
from pathlib import Path

# Unsorted on purpose: the writer must sort keys by byte order.
ORDINARY = {
    "zeta_mode": "Borderless",      # enum entry 7, registered with key "Borderless"
    "alpha_volume": 2,              # 2.7 with precision 0
    "Alpha_scale": 2.7,             # precision 2
    "_tiny": 1e-05,
    "huge": 1e16,
    "offset": -3,                   # -3.9 with precision 0
    "clamped": 2147483647,          # 1e12 with precision 0
    "player": "Spieler \u2603 \u00fc \"quoted\" back\\slash\ttab\nline\u0001",
    "\u00fc_last": True,
    "vsync": False,
    "whole_double": 3.0,            # 3.0 with precision 1
    # "orphan" is an enum value without an entry: left out
}

MOD_STORAGE = {
    "speed": 1.5,
    "enabled": True,
    "label": "fast",
}


def dump(value):
    return json.dumps(value, indent=4, sort_keys=True, ensure_ascii=False)


def documents():
    return {
        "ordinary.json": dump(ORDINARY),
        "empty.json": dump(None),
        "mod.json": dump({
            "mod_id": "speed_mod",
            "mod_version": "1.4.2",
            "recomp_version": "0.3.176-test",
            "storage": MOD_STORAGE,
        }),
        "mod_empty.json": dump({
            "mod_id": "empty_mod",
            "mod_version": "0.0.1",
            "recomp_version": "0.3.176-test",
            "storage": None,
        }),
    }


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        folder = Path(argv[2])
        failed = False
        for name, text in documents().items():
            stored = (folder / name).read_bytes()
            if stored != text.encode("utf-8"):
                print(f"{name}: committed bytes differ from Python's output")
                failed = True
        return 1 if failed else 0
    if len(argv) == 2:
        folder = Path(argv[1])
        for name, text in documents().items():
            (folder / name).write_bytes(text.encode("utf-8"))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
