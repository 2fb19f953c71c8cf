#!/usr/bin/env python3
"""Places one asset file unchanged: place_file.py SOURCE DESTINATION [PACKAGE]

The copy is written under a temporary name beside the destination and renamed into place when
complete, so a failed or interrupted build leaves no partial asset. A missing or unreadable source
stops with its name and, when given, the Debian package that ships it."""

import os
import shutil
import sys
import tempfile


def main(argv):
    if len(argv) not in (3, 4):
        print("usage: place_file.py SOURCE DESTINATION [PACKAGE]", file=sys.stderr)
        return 1
    source, destination = argv[1], argv[2]
    package = " (Debian package %s; tools/setup-deps installs it)" % argv[3] if len(argv) == 4 else ""
    if not os.path.isfile(source) or not os.access(source, os.R_OK):
        print("error: missing or unreadable asset source %s%s" % (source, package), file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(destination))
    os.makedirs(folder, exist_ok=True)
    fd, scratch = tempfile.mkstemp(prefix=".partial-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out, open(source, "rb") as data:
            shutil.copyfileobj(data, out)
        os.chmod(scratch, 0o644)
        os.replace(scratch, destination)
    except BaseException as e:
        os.unlink(scratch)
        if isinstance(e, OSError):
            print("error: cannot place %s as %s: %s" % (source, destination, e), file=sys.stderr)
            return 1
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
