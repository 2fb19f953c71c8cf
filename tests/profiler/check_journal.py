"""Reads a profiler journal, an incident snapshot's summary or a control status strictly and checks it.

  check_journal.py journal FILE SCHEMA [snapshot] [NAME=HEXBITS ...]
    Every line strict JSON (no duplicate keys, no NaN or infinities) ending in a newline, its keys in
    the writer's order, valid against the schema's record types; the header first (without "clock"
    in a snapshot); per producer thread rising producer sequences, the thread id twice the same;
    each named event's "value" token exactly as C's "%.17g" writes the double with those bits
    ("null" when it is not finite).
  check_journal.py summary FILE SCHEMA
    One strict JSON line, keys in order, valid against the schema.
  check_journal.py status FILE SCHEMA
    The control folder's status: one strict JSON line, its keys in the order of the running or of
    the final form, valid against the schema.

Prints "ok" or the fault."""
import json
import math
import re
import struct
import sys

import jsonschema

from strict_json import as_object, strict

EVENT_KEYS = [
    "record", "name", "category", "kind", "timestamp_ns", "duration_ns", "thread_cpu_duration_ns",
    "correlation_id", "argument0", "argument1", "producer_sequence", "producer_thread_id", "gpu_start_ns",
    "gpu_end_ns", "value", "thread_id", "os_thread_id", "thread_name", "gpu_clock", "thread_cpu_measured",
    "thread_scope",
]
SUMMARY_KEYS = ["schema", "analysis_scope", "budget_ms", "durability", "snapshot_generation"]
DURABILITY_KEYS = ["journal_healthy", "journal_events_written", "events_dropped", "events_streamed_only"]
STATUS_KEYS = [
    "schema", "pid", "capture", "recording", "gpu_configured", "gpu_active", "last_request", "result",
    "snapshot_generation", "heartbeat_ns", "dropped", "host_sampler", "invalid_events", "ring_rejected",
    "ring_submitted", "ring_capacity", "aggregate_storage_bytes", "stream_high_water_per_thread", "journal_running",
    "journal_healthy", "rolling_tail_available", "journal_events_written", "snapshot_bytes", "attachment_rejected",
    "attachment_admission_deferred", "attachment_failed", "attachment_group", "geometry_captures_remaining",
    "attachment_groups_failed", "attachment_written_bytes",
]
FINAL_STATUS_KEYS = ["schema", "pid", "capture", "recording", "last_request", "result", "snapshot_generation",
                     "heartbeat_ns"]
VALUE_TOKEN = re.compile(r',"value":([^,]*),"thread_id":')


def printf_value(bits):
    value = struct.unpack("<d", struct.pack("<Q", int(bits, 16)))[0]
    return "%.17g" % value if math.isfinite(value) else "null"


def lines_of(path):
    with open(path, "rb") as file:
        raw = file.read()
    if not raw.endswith(b"\n"):
        return None
    return raw.decode("utf-8").split("\n")[:-1]


def check_journal(path, schema_path, rest):
    snapshot = bool(rest) and rest[0] == "snapshot"
    expected = dict(item.split("=", 1) for item in rest[1 if snapshot else 0:])
    lines = lines_of(path)
    if lines is None:
        return "the journal does not end with a newline"
    with open(schema_path, "rb") as file:
        validator = jsonschema.Draft7Validator(json.load(file))
    header_keys = ["record", "schema"] if snapshot else ["record", "schema", "clock"]
    sequences = {}
    seen = set()
    for number, line in enumerate(lines, 1):
        items = strict(line)
        keys = [key for key, _ in items]
        record = as_object(items)
        validator.validate(record)
        kind = record["record"]
        if (number == 1) != (kind == "header"):
            return f"line {number}: a header {'missing' if number == 1 else 'again'}"
        wanted = {"header": header_keys, "metadata": ["record", "key", "value"], "event": EVENT_KEYS}[kind]
        if keys != wanted:
            return f"line {number}: keys {keys}"
        if kind != "event":
            continue
        if record["thread_id"] != record["producer_thread_id"]:
            return f"line {number}: thread ids differ"
        thread = record["producer_thread_id"]
        if thread in sequences and record["producer_sequence"] <= sequences[thread]:
            return f"line {number}: producer sequence {record['producer_sequence']} after {sequences[thread]}"
        sequences[thread] = record["producer_sequence"]
        if record["name"] in expected:
            token = VALUE_TOKEN.search(line).group(1)
            want = printf_value(expected[record["name"]])
            if token != want:
                return f"line {number}: {record['name']} value {token}, printf gives {want}"
            seen.add(record["name"])
    missing = sorted(set(expected) - seen)
    return f"events missing: {missing}" if missing else "ok"


def check_summary(path, schema_path):
    lines = lines_of(path)
    if lines is None or len(lines) != 1:
        return "the summary is not one line ended by a newline"
    items = strict(lines[0])
    if [key for key, _ in items] != SUMMARY_KEYS:
        return f"keys {[key for key, _ in items]}"
    if [key for key, _ in dict(items)["durability"]] != DURABILITY_KEYS:
        return f"durability keys {[key for key, _ in dict(items)['durability']]}"
    with open(schema_path, "rb") as file:
        jsonschema.validate(as_object(items), json.load(file))
    return "ok"


def check_status(path, schema_path):
    lines = lines_of(path)
    if lines is None or len(lines) != 1:
        return "the status is not one line ended by a newline"
    items = strict(lines[0])
    keys = [key for key, _ in items]
    if keys not in (STATUS_KEYS, FINAL_STATUS_KEYS):
        return f"keys {keys}"
    with open(schema_path, "rb") as file:
        jsonschema.validate(as_object(items), json.load(file))
    return "ok"


if __name__ == "__main__":
    what, path, schema_path, *rest = sys.argv[1:]
    checks = {"journal": lambda: check_journal(path, schema_path, rest), "summary": lambda: check_summary(path, schema_path),
              "status": lambda: check_status(path, schema_path)}
    print(checks[what]())
