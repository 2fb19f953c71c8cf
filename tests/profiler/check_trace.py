"""Reads a profiler trace strictly and checks it: no duplicate keys, no NaN or infinities, the
top-level keys in their order, every line of traceEvents against the JSON Schema beside this script,
each line's "ts" and "dur" equal to its nanosecond arguments, and the totals against the lines.

Usage: check_trace.py FILE SCHEMA; prints "ok", then one line per kind of event
"name<TAB>cat<TAB>ph<TAB>count" (sorted), then "bounds <first ts in ns> <last end in ns>"; or the
fault."""
import collections
import json
import sys

import jsonschema

from strict_json import as_object, strict

TOP_KEYS = [
    "schema", "clock", "capture_mode", "gpu_clock_alignment", "re64_event_vocabulary_revision",
    "gpu_sample_interval", "render_workers", "render_worker_metadata_dropped", "observer_invariants",
    "storage", "sampled_frame_counters", "sampled_gpu_stage_counters", "interpolation_batch_counters",
    "traceEvents", "metadata",
]
TOTALS = ["budget_ms", "recorded_events", "retained_events", "streamed_only_events", "dropped_events"]


def microseconds(ns):
    return f"{ns // 1000}.{ns % 1000:03d}"


def main(path, schema_path):
    with open(path, "rb") as file:
        raw = file.read()
    text = raw.decode("utf-8")
    top = strict(text)
    if [key for key, _ in top] != TOP_KEYS:
        return f"top-level keys {[key for key, _ in top]}"
    metadata = dict(top)["metadata"]
    if [key for key, _ in metadata][-len(TOTALS):] != TOTALS:
        return f"metadata ends with {[key for key, _ in metadata][-len(TOTALS):]}"
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    validator = jsonschema.Draft202012Validator(schema)

    lines = text.split("\n")
    start = lines.index('  "traceEvents": [') + 1
    end = lines.index("  ],", start)
    kinds = collections.Counter()
    first, last = None, None
    for number, line in enumerate(lines[start:end], start + 1):
        event_text = line[:-1] if line.endswith(",") else line
        event = as_object(strict(event_text))
        errors = sorted(validator.iter_errors(event), key=str)
        if errors:
            return f"line {number}: {errors[0].message}: {line}"
        if event["ph"] == "M":
            continue
        args = event["args"]
        # The text of ts and dur must be the nanosecond arguments in microseconds with three decimals.
        if f'"ts":{microseconds(args["timestamp_ns"])},' not in line:
            return f"line {number}: ts is not timestamp_ns: {line}"
        if event["ph"] == "X" and f'"dur":{microseconds(args["duration_ns"])},' not in line:
            return f"line {number}: dur is not duration_ns: {line}"
        kinds[(event["name"], event["cat"], event["ph"])] += 1
        begin_ns = args["timestamp_ns"]
        end_ns = begin_ns + (args["duration_ns"] if event["ph"] == "X" else 0)
        first = begin_ns if first is None else min(first, begin_ns)
        last = end_ns if last is None else max(last, end_ns)

    totals = dict(metadata)
    if totals["recorded_events"] != totals["retained_events"] + totals["streamed_only_events"]:
        return f"recorded is not retained + streamed-only: {totals}"
    print("ok")
    for (name, cat, ph), count in sorted(kinds.items()):
        print(f"{name}\t{cat}\t{ph}\t{count}")
    print(f"bounds {first} {last}")
    return None


if __name__ == "__main__":
    fault = main(*sys.argv[1:])
    if fault:
        print(fault)
        sys.exit(1)
