#!/usr/bin/env python3
"""Writes the expected renderer configuration files with Python's own JSON writer, independently of
the C++ code.

The values here mirror the records that configuration_test.cpp writes. Usage:
  make_golden.py OUT_DIR        write the files
  make_golden.py --check DIR    compare the files in DIR with freshly generated ones
"""
import json
import struct
import sys
from pathlib import Path


def single(value):
    """The value rounded to single precision and widened again, as the record stores it."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


DEFAULTS = {
    "graphicsAPI": "Automatic",
    "resolution": "WindowIntegerScale",
    "displayBuffering": 0,
    "antialiasing": "None",
    "resolutionMultiplier": 2.0,
    "downsampleMultiplier": 1,
    "filtering": "AntiAliasedPixelScaling",
    "aspectRatio": "Original",
    "aspectTarget": single(16.0 / 9.0),
    "extAspectRatio": "Original",
    "extAspectTarget": single(16.0 / 9.0),
    "upscale2D": "ScaledOnly",
    "threePointFiltering": True,
    "refreshRate": "Original",
    "refreshRateTarget": 60,
    "internalColorFormat": "Automatic",
    "hardwareResolve": "Automatic",
    "lightingMode": "Original",
    "idleWorkActive": True,
    "developerMode": False,
}

# Every field away from its default.
CHANGED = {
    "graphicsAPI": "Vulkan",
    "resolution": "Manual",
    "displayBuffering": 1,
    "antialiasing": "MSAA4X",
    "resolutionMultiplier": 1.5,
    "downsampleMultiplier": 4,
    "filtering": "Linear",
    "aspectRatio": "Manual",
    "aspectTarget": 7.0 / 3.0,
    "extAspectRatio": "Expand",
    "extAspectTarget": single(0.1),
    "upscale2D": "All",
    "threePointFiltering": False,
    "refreshRate": "Manual",
    "refreshRateTarget": 144,
    "internalColorFormat": "High",
    "hardwareResolve": "Disabled",
    "lightingMode": "Modern",
    "idleWorkActive": False,
    "developerMode": True,
}


def dump(configuration):
    return json.dumps({"configuration": configuration}, indent=4, sort_keys=True) + "\n"


def documents():
    return {"default.json": dump(DEFAULTS), "changed.json": dump(CHANGED)}


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        folder = Path(argv[2])
        failed = False
        for name, text in documents().items():
            if (folder / name).read_bytes() != text.encode("utf-8"):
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
