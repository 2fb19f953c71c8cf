#!/usr/bin/env python3
"""Runs fixture_cache.py on a made-up step in two made-up checkouts sharing one cache."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.abspath(sys.argv.pop(1))

# The step: reads its input and a header it does not name, appends to a run log (named in the
# environment, so a restored step leaves no line), writes an output and a depfile naming both.
STEP = r'''
import os, sys
source, out, depfile = sys.argv[1:4]
header = os.path.join(os.path.dirname(source), "include", "header.txt")
with open(os.environ["STEP_LOG"], "a") as f:
    f.write("ran\n")
with open(out, "w") as f:
    f.write(open(source).read() + open(header).read())
with open(depfile, "w") as f:
    f.write(f"{out}: {source} {header}\n")
'''


class FixtureCacheTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="fixture-cache-test-")
        self.cache = os.path.join(self.top, "cache")
        self.log = os.path.join(self.top, "runs.log")
        self.env = dict(os.environ, DWG_FIXTURE_CACHE=self.cache, STEP_LOG=self.log)
        self.env.pop("DWG_FIXTURE_CACHE_MAX_MB", None)
        for name in ("one", "two"):
            checkout = os.path.join(self.top, name)
            os.makedirs(os.path.join(checkout, "include"))
            os.makedirs(os.path.join(checkout, "build", "out"))
            self.write(os.path.join(checkout, "step.py"), STEP)
            self.write(os.path.join(checkout, "input.txt"), "input\n")
            self.write(os.path.join(checkout, "include", "header.txt"), "header\n")

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    @staticmethod
    def write(path, text):
        with open(path, "w") as f:
            f.write(text)

    def runs(self):
        try:
            with open(self.log) as f:
                return len(f.readlines())
        except FileNotFoundError:
            return 0

    def build(self, name="one", extra_args=(), step_args=()):
        checkout = os.path.join(self.top, name)
        build = os.path.join(checkout, "build")
        out = os.path.join(build, "out", "result.txt")
        command = [sys.executable, SCRIPT, "--build-dir", build, "--source-dir", checkout,
                   "--workdir", build, "--output", out, "--depfile", out + ".d",
                   "--input", os.path.join(checkout, "include"), *extra_args,
                   "--run", sys.executable, os.path.join(checkout, "step.py"),
                   os.path.join(checkout, "input.txt"), out, out + ".d", *step_args]
        subprocess.run(command, env=self.env, check=True)
        return out

    def entries(self):
        found = []
        for shard in os.listdir(self.cache):
            if len(shard) == 2:
                found += [os.path.join(self.cache, shard, e) for e in os.listdir(os.path.join(self.cache, shard))]
        return found

    def test_another_checkout_restores_instead_of_running(self):
        first = self.build("one")
        before = time.time()
        time.sleep(0.05)
        second = self.build("two")
        self.assertEqual(self.runs(), 1)
        with open(first) as a, open(second) as b:
            self.assertEqual(a.read(), b.read())
        self.assertGreater(os.path.getmtime(second), before)  # newer than its inputs: ninja is content
        with open(second + ".d") as f:  # the depfile names this checkout's files
            depfile = f.read()
        self.assertIn(os.path.join(self.top, "two", "input.txt"), depfile)
        self.assertNotIn(os.path.join(self.top, "one"), depfile)

    def test_a_change_to_any_input_reruns_the_step(self):
        self.build()
        self.assertEqual(self.runs(), 1)
        changes = [
            lambda: self.write(os.path.join(self.top, "one", "input.txt"), "changed\n"),       # an argument
            lambda: self.write(os.path.join(self.top, "one", "include", "header.txt"), "h2\n"),  # an input folder
            lambda: self.write(os.path.join(self.top, "one", "step.py"), STEP + "\n# changed\n"),  # the script
        ]
        for expected, change in enumerate(changes, start=2):
            change()
            self.build()
            self.assertEqual(self.runs(), expected)
            self.build()  # unchanged again: restored
            self.assertEqual(self.runs(), expected)
        self.build(step_args=["extra argument"])  # the command line
        self.assertEqual(self.runs(), 5)
        tool = os.path.join(self.top, "tool.sh")
        self.write(tool, "#!/bin/sh\necho tool 1\n")
        os.chmod(tool, 0o755)
        self.build(extra_args=["--tool", tool])  # a program the step runs
        self.assertEqual(self.runs(), 6)
        time.sleep(0.01)
        self.write(tool, "#!/bin/sh\necho tool 2\n")
        self.build(extra_args=["--tool", tool])
        self.assertEqual(self.runs(), 7)

    def test_a_damaged_entry_is_never_used(self):
        out = self.build()
        (entry,) = self.entries()
        with open(os.path.join(entry, "files", "0"), "a") as f:
            f.write("damage")
        os.remove(out)
        self.build()
        self.assertEqual(self.runs(), 2)
        with open(out) as f:
            self.assertEqual(f.read(), "input\nheader\n")
        os.remove(os.path.join(entry, "manifest.json"))  # as a half-written entry would be
        self.build()
        self.assertEqual(self.runs(), 3)
        self.build()  # the rewritten entry serves again
        self.assertEqual(self.runs(), 3)

    def test_the_cache_keeps_under_its_size(self):
        self.env["DWG_FIXTURE_CACHE_MAX_MB"] = "0"
        self.build()
        self.assertEqual(self.entries(), [])
        self.env["DWG_FIXTURE_CACHE_MAX_MB"] = "1"
        big = os.path.join(self.top, "one", "input.txt")
        for size in (600, 700):  # two entries over 1 MiB together: the older one goes
            self.write(big, "x" * (size << 10))
            self.build()
        (entry,) = self.entries()
        self.assertEqual(os.path.getsize(os.path.join(entry, "files", "0")), (700 << 10) + len("header\n"))

    def test_off_runs_every_time(self):
        self.env["DWG_FIXTURE_CACHE"] = "off"
        self.build()
        self.build()
        self.assertEqual(self.runs(), 2)
        self.assertFalse(os.path.exists(self.cache))


if __name__ == "__main__":
    unittest.main()
