#!/usr/bin/env python3
"""Fails when a renderer floor includes a header of a floor above it, or the console OS layer's, and
when any renderer source includes the UI's headers.

The renderer's folders stand on floors, bottom to top, and an include line may only reach its own
floor or one below. Every include line of a floor's headers and sources is matched to the folder
whose include/ holds the header it names. The renderer's libraries of their own (the profiler,
spvspec, the TMEM hash, the effects layout, the shaders) are not floors: their links are checked
with the rest of the project's.

The renderer sits below the UI: an include of the UI library ("vorezadi/...") or of the UI engine kit
("uikit/...") from any file under the renderer fails, and cannot be listed; what the renderer needs
from above it reaches it through an interface it declares.

The include lines that still point up are listed in a file beside this script while they are being
taken down. The check fails on any include that points up and is not listed, and on a listed one that
has gone, so the list only ever shrinks. A floor's headers sit under `re64/<floor>/`, so that an
include line names the floor it reaches; the check fails on one that does not.

Usage: floors.py RENDERER_DIR KNOWN_LIST
       floors.py --self-check   (the UI check run over made-up trees: it must fail on a UI include)
"""
import collections
import contextlib
import io
import os
import re
import sys
import tempfile

from source_tree import source_files

# Bottom to top; the folders of one floor may include one another.
FLOORS = [
    ("common",),
    ("rhi",),
    ("gpu",),
    ("gbi", "hle"),
    ("frame",),
    ("passes",),
    ("textures",),
    ("tools",),
    # The frame state the display lists drive, with its operations and editor, and the render and
    # present threads it feeds: it holds the passes, the texture manager and the developer tools.
    ("state",),
    ("app",),
    # The adapter that answers the console OS layer: the one folder that may include its contract.
    ("host",),
]
HOST_CONTRACT = "dazaredovir/"
HOST_FLOOR = "host"
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# The UI's headers, which no renderer file may include.
UI_HEADERS = ("vorezadi/", "uikit/")

RANK = {folder: rank for rank, floor in enumerate(FLOORS) for folder in floor}
ORDER = [folder for floor in FLOORS for folder in floor]


def header_owners(renderer):
    """Every header path an include can name, with the renderer folder that holds it."""
    owners, clashes = {}, []
    for folder in sorted(os.listdir(renderer)):
        include_dir = os.path.join(renderer, folder, "include")
        for directory, _, files in os.walk(include_dir):
            for name in files:
                path = os.path.relpath(os.path.join(directory, name), include_dir)
                if path in owners:
                    clashes.append(f"{path} in both {owners[path]} and {folder}")
                owners[path] = folder
    return owners, clashes


def misplaced_headers(owners):
    """Headers of a floor whose include path does not name the floor: an include line of the renderer
    says which floor it reaches (`re64/<floor>/...`). The render interface keeps its own `rhi/`."""
    return sorted(f"{path} in {folder}" for path, folder in owners.items()
                  if folder in RANK and folder != "rhi" and not path.startswith(f"re64/{folder}/"))


def include_lines(renderer):
    """(file relative to the renderer, included path) for every include line of every floor."""
    for folder in ORDER:
        for path in source_files(os.path.join(renderer, folder)):
            with open(path, encoding="utf-8", errors="replace") as source:
                for line in source:
                    match = INCLUDE_LINE.match(line)
                    if match:
                        yield folder, os.path.relpath(path, renderer), match.group(1)


def ui_includes(renderer):
    """(file relative to the renderer, included path) for every include of the UI's headers anywhere
    under the renderer, floors or not."""
    for path in source_files(renderer):
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE_LINE.match(line)
                if match and match.group(1).startswith(UI_HEADERS):
                    yield os.path.relpath(path, renderer), match.group(1)


def read_known(path):
    known = collections.Counter()
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.split("#", 1)[0].strip()
            if line:
                source, included = line.split()
                known[(source, included)] += 1
    return known


def print_table(counts):
    """Include lines from the row's floor to the column's; a star marks lines that point up."""
    folders = [f for f in ORDER if any(f in pair for pair in counts)]
    width = max([len(f) for f in folders] + [4]) + 1
    print("from \\ to".ljust(width) + "".join(f.rjust(width) for f in folders))
    for source in folders:
        cells = []
        for target in folders:
            count = counts.get((source, target), 0)
            up = RANK[target] > RANK[source]
            cells.append(("" if not count else f"{count}{'*' if up else ''}").rjust(width))
        print(source.ljust(width) + "".join(cells))
    contract = {pair[0]: n for pair, n in counts.items() if pair[1] == HOST_CONTRACT}
    if contract:
        print("includes of the OS layer's contract: " +
              ", ".join(f"{folder} {n}" for folder, n in sorted(contract.items())))


def main(renderer, known_path):
    owners, clashes = header_owners(renderer)
    for clash in clashes:
        print(f"header held twice, its floor cannot be told: {clash}")
    misplaced = misplaced_headers(owners)
    for header in misplaced:
        print(f"header whose path does not name its floor: {header}")
    counts = collections.Counter()
    wrong = collections.Counter()
    for folder, source, included in include_lines(renderer):
        if included.startswith(HOST_CONTRACT):
            counts[(folder, HOST_CONTRACT)] += 1
            if folder != HOST_FLOOR:
                wrong[(source, included)] += 1
            continue
        target = owners.get(included)
        if target not in RANK or target == folder:
            continue
        counts[(folder, target)] += 1
        if RANK[target] > RANK[folder]:
            wrong[(source, included)] += 1
    print_table(counts)

    known = read_known(known_path)
    failed = bool(clashes) or bool(misplaced)
    for source, included in ui_includes(renderer):
        print(f"reaches the UI: {source} includes {included}")
        failed = True
    for line, count in sorted((wrong - known).items()):
        print(f"points up: {line[0]} includes {line[1]}" + (f" ({count} more)" if count > 1 else ""))
        failed = True
    for line, count in sorted((known - wrong).items()):
        print(f"listed but gone (take it off the list): {line[0]} {line[1]}")
        failed = True
    print(f"{sum(wrong.values())} include line(s) point up, {sum(known.values())} listed")
    return 1 if failed else 0


def self_check():
    """The UI check over made-up trees: a clean one passes, and one UI include of each kind, in a
    floor and outside the floors, each fails it and is named as reaching the UI."""
    made_up = [
        ("host/src/made_up.cpp", '#include "vorezadi/render_hooks.hpp"\n'),
        ("common/include/re64/common/made_up.hpp", "#include <uikit/engine.hpp>\n"),
        ("profiler/src/made_up.cpp", "  #  include <vorezadi/ui_state.hpp>\n"),
    ]
    clean = ("host/src/clean.cpp", '#include "re64/host/re64_context.hpp"\n#include <vector>\n')
    failures = []
    for files in [[clean]] + [[clean, line] for line in made_up]:
        with tempfile.TemporaryDirectory() as renderer:
            for name, text in files:
                os.makedirs(os.path.dirname(os.path.join(renderer, name)), exist_ok=True)
                with open(os.path.join(renderer, name), "w", encoding="utf-8") as source:
                    source.write(text)
            known = os.path.join(renderer, "known.txt")
            open(known, "w", encoding="utf-8").close()
            expected = 1 if len(files) > 1 else 0
            report = io.StringIO()
            with contextlib.redirect_stdout(report):
                result = main(renderer, known)
            print(report.getvalue(), end="")
            named = all(f"reaches the UI: {name} " in report.getvalue() for name, _ in files[1:])
            if result != expected or not named:
                failures.append(f"{[name for name, _ in files]}: {result}, expected {expected}")
    for failure in failures:
        print(f"self-check failed: {failure}")
    print(f"self-check: {len(made_up) + 1} made-up trees, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-check"]:
        sys.exit(self_check())
    sys.exit(main(sys.argv[1], sys.argv[2]))
