#!/usr/bin/env python3
"""Runs one build step through the fixture cache (cmake/FixtureCache.cmake).

The step's outputs are kept under a key made of everything the step reads: the commands with the
build and source folders written as placeholders, the working folder, the output names, the content
of every named input and of every argument that names an existing file, and the identity of every
program run (a system tool: its file's digest and its --version output; a program of this build: its
file's digest without debug information and build id, which name the folder). A later build with the
same key, in this folder or any other checkout, restores the outputs instead of running the step.

Entries are written to a temporary folder and renamed into place; each carries the digest of every
output it holds, and one whose files do not match is removed and never restored. The cache is kept
under a size (DWG_FIXTURE_CACHE_MAX_MB, default 2048) by dropping the entries used least recently.

Where: $DWG_FIXTURE_CACHE, else dwg-fixtures beside ccache's cache folder; DWG_FIXTURE_CACHE=off
runs every step as if there were no cache.

usage: fixture_cache.py --build-dir B --source-dir S --workdir W [--output F]... [--depfile F]
                        [--input F]... [--tool P]... --run CMD ARGS... [--run CMD ARGS...]...
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCHEMA = "dwg-fixture-cache 1"
BUILD, SOURCE = "<build>", "<source>"


def parse(argv):
    opts = {"output": [], "input": [], "tool": [], "depfile": None, "runs": []}
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg == "--run":
            opts["runs"].append([])
        elif opts["runs"]:
            opts["runs"][-1].append(arg)
        elif arg in ("--build-dir", "--source-dir", "--workdir", "--depfile"):
            opts[arg[2:].replace("-", "_")] = os.path.abspath(argv[i + 1])
            i += 1
        elif arg in ("--output", "--input", "--tool"):
            opts[arg[2:]].append(os.path.abspath(argv[i + 1]))
            i += 1
        else:
            sys.exit(f"fixture_cache: unknown argument {arg}")
        i += 1
    if not opts["runs"] or not opts["output"]:
        sys.exit("fixture_cache: a step needs --output and --run")
    return opts


class Folders:
    """Writes the build and source folders as placeholders; the build folder may sit in the source."""

    def __init__(self, build, source):
        self.pairs = sorted([(build, BUILD), (source, SOURCE)], key=lambda p: -len(p[0]))

    def relative(self, text):
        for path, name in self.pairs:
            text = text.replace(path, name)
        return text

    def absolute(self, text):
        for path, name in self.pairs:
            text = text.replace(name, path)
        return text


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def tree_digest(path, folders):
    if os.path.isfile(path):
        return file_digest(path)
    h = hashlib.sha256()
    for top, dirs, files in os.walk(path):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(top, name)
            h.update(f"{os.path.relpath(full, path)} {file_digest(full)}\n".encode())
    return h.hexdigest()


def program_digest(path, build, root):
    """A program's identity, remembered per file (path, size, inode, times) under the cache's tools/."""
    real = os.path.realpath(path)
    st = os.stat(real)
    memo = hashlib.sha256(f"{real} {st.st_size} {st.st_ino} {st.st_mtime_ns} {st.st_ctime_ns}".encode())
    memo_path = os.path.join(root, "tools", memo.hexdigest())
    try:
        with open(memo_path) as f:
            return f.read()
    except OSError:
        pass
    digest = measure_program(real, build)
    try:
        os.makedirs(os.path.dirname(memo_path), exist_ok=True)
        temp = f"{memo_path}.{os.getpid()}"
        with open(temp, "w") as f:
            f.write(digest)
        os.replace(temp, memo_path)
    except OSError:
        pass
    return digest


def measure_program(real, build):
    """A system tool: its file and its --version output (its package's version). A program of this
    build: its file without the debug information and build id, which name the build folder."""
    if not real.startswith(build + os.sep):
        version = subprocess.run([real, "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=30)
        return f"{file_digest(real)} {version.returncode} {hashlib.sha256(version.stdout).hexdigest()}"
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "program")
        subprocess.run(["objcopy", "--strip-debug", "--remove-section=.note.gnu.build-id", real, stripped],
                       check=True)
        return file_digest(stripped)


def step_key(opts, folders, root):
    outputs = set(opts["output"])
    if opts["depfile"]:
        outputs.add(opts["depfile"])
    lines = [SCHEMA, "cache " + file_digest(os.path.abspath(__file__)),
             "workdir " + folders.relative(opts["workdir"])]
    lines += ["output " + folders.relative(o) for o in opts["output"]]
    if opts["depfile"]:
        lines.append("depfile " + folders.relative(opts["depfile"]))
    for path in opts["input"]:
        lines.append(f"input {folders.relative(path)} {tree_digest(path, folders)}")
    tools = list(opts["tool"])
    for run in opts["runs"]:
        lines.append("run " + json.dumps([folders.relative(a) for a in run]))
        program = run[0] if os.path.isabs(run[0]) else shutil.which(run[0]) or run[0]
        tools.append(program)
        for arg in run[1:]:
            path = os.path.join(opts["workdir"], arg)
            if os.path.isfile(path) and os.path.abspath(path) not in outputs:
                lines.append(f"argument {folders.relative(arg)} {file_digest(path)}")
    for tool in tools:
        lines.append(f"tool {folders.relative(tool)} {program_digest(tool, opts['build_dir'], root)}")
    return hashlib.sha256("\n".join(lines).encode()).hexdigest()


def cache_root():
    where = os.environ.get("DWG_FIXTURE_CACHE", "")
    if where.lower() in ("off", "0", "false"):
        return None
    if where:
        return os.path.abspath(where)
    ccache = shutil.which("ccache")
    if not ccache:
        return None
    found = subprocess.run([ccache, "-k", "cache_dir"], capture_output=True, text=True)
    if found.returncode != 0 or not found.stdout.strip():
        return None
    return os.path.join(os.path.dirname(os.path.abspath(found.stdout.strip())), "dwg-fixtures")


def output_files(opts):
    """(name in the entry, path) of every output file, a folder's files one by one."""
    files = []
    for out in opts["output"]:
        if os.path.isdir(out):
            for top, dirs, names in os.walk(out):
                dirs.sort()
                for name in sorted(names):
                    files.append(os.path.join(top, name))
        else:
            files.append(out)
    if opts["depfile"] and os.path.exists(opts["depfile"]):
        files.append(opts["depfile"])
    return list(dict.fromkeys(files))


def read_entry(entry, folders):
    """The entry's manifest if every file it holds matches its digest, else None."""
    try:
        with open(os.path.join(entry, "manifest.json")) as f:
            manifest = json.load(f)
        for i, item in enumerate(manifest["files"]):
            if file_digest(os.path.join(entry, "files", str(i))) != item["sha256"]:
                return None
        return manifest
    except (OSError, ValueError, KeyError, TypeError):
        return None


def restore(entry, manifest, opts, folders):
    for i, item in enumerate(manifest["files"]):
        target = folders.absolute(item["path"])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        temp = f"{target}.fixture-{os.getpid()}"
        source = os.path.join(entry, "files", str(i))
        if item.get("placeholders"):
            with open(source) as f:
                text = folders.absolute(f.read())
            with open(temp, "w") as f:
                f.write(text)
        else:
            shutil.copyfile(source, temp)
        shutil.copymode(source, temp)
        os.replace(temp, target)  # a fresh file: newer than every input, so ninja is content
    os.utime(os.path.join(entry, "manifest.json"))  # least recently used goes first


def store(root, entry, opts, folders):
    os.makedirs(root, exist_ok=True)
    temp = tempfile.mkdtemp(prefix="tmp-", dir=root)
    try:
        os.makedirs(os.path.join(temp, "files"))
        items = []
        for i, path in enumerate(output_files(opts)):
            copy = os.path.join(temp, "files", str(i))
            if path == opts["depfile"]:
                with open(path) as f:
                    text = folders.relative(f.read())
                with open(copy, "w") as f:
                    f.write(text)
            else:
                shutil.copyfile(path, copy)
            shutil.copymode(path, copy)
            items.append({"path": folders.relative(path), "sha256": file_digest(copy),
                          "placeholders": path == opts["depfile"]})
        with open(os.path.join(temp, "manifest.json"), "w") as f:
            json.dump({"files": items}, f)
        os.makedirs(os.path.dirname(entry), exist_ok=True)
        os.rename(temp, entry)
    except OSError:
        pass  # another build stored the same entry first, or the disk is full: the outputs stand
    finally:
        shutil.rmtree(temp, ignore_errors=True)


def evict(root):
    limit = int(os.environ.get("DWG_FIXTURE_CACHE_MAX_MB", "2048")) << 20
    entries, total = [], 0
    # Other builds store and evict at the same time: whatever vanishes meanwhile is skipped.
    for shard in os.listdir(root):
        shard_dir = os.path.join(root, shard)
        try:
            if shard == "tools":  # remembered program identities: small, recomputed when dropped
                for name in os.listdir(shard_dir):
                    memo = os.path.join(shard_dir, name)
                    if time.time() - os.path.getmtime(memo) > 30 * 86400:
                        os.remove(memo)
                continue
            if shard.startswith("tmp-"):
                if time.time() - os.path.getmtime(shard_dir) > 3600:  # left by a build that was killed
                    shutil.rmtree(shard_dir, ignore_errors=True)
                continue
            names = os.listdir(shard_dir) if os.path.isdir(shard_dir) else []
        except OSError:
            continue
        for name in names:
            entry = os.path.join(shard_dir, name)
            try:
                used = os.path.getmtime(os.path.join(entry, "manifest.json"))
                size = sum(os.path.getsize(os.path.join(entry, "files", f))
                           for f in os.listdir(os.path.join(entry, "files")))
            except OSError:
                continue
            entries.append((used, size, entry))
            total += size
    for used, size, entry in sorted(entries):
        if total <= limit:
            break
        shutil.rmtree(entry, ignore_errors=True)
        total -= size


def run_step(opts):
    for run in opts["runs"]:
        code = subprocess.run(run, cwd=opts["workdir"]).returncode
        if code != 0:
            sys.exit(code)


def main():
    opts = parse(sys.argv[1:])
    opts.setdefault("workdir", os.getcwd())
    folders = Folders(opts["build_dir"], opts["source_dir"])
    root = cache_root()
    if root is None:
        run_step(opts)
        return
    key = step_key(opts, folders, root)
    entry = os.path.join(root, key[:2], key)
    manifest = read_entry(entry, folders) if os.path.isdir(entry) else None
    if manifest is not None:
        try:
            restore(entry, manifest, opts, folders)
            log(f"restored {key[:12]}")
            return
        except OSError:  # evicted while being read: the step runs and rewrites every output
            pass
    elif os.path.isdir(entry):  # corrupt or partial: never used, replaced by this run's outputs
        log(f"dropped a damaged entry {key[:12]}")
        shutil.rmtree(entry, ignore_errors=True)
    run_step(opts)
    store(root, entry, opts, folders)
    try:
        evict(root)
    except OSError as error:
        print(f"fixture cache: eviction skipped: {error}", file=sys.stderr)
    log(f"stored {key[:12]}")


def log(text):
    if os.environ.get("DWG_FIXTURE_CACHE_LOG"):
        print(f"fixture cache: {text}")


if __name__ == "__main__":
    main()
