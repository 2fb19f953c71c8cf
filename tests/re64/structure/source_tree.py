"""The renderer's source files, as the structure checks walk them."""

import os

SOURCE_SUFFIXES = (".hpp", ".h", ".cpp", ".c", ".inl", ".cc")


def source_files(top):
    """Every C or C++ source below `top`, folders and files in name order, so reports are stable."""
    for directory, subdirs, files in os.walk(top):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)
