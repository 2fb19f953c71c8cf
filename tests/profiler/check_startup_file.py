"""Reads a profiler start-up file strictly and checks it: no duplicate keys, no NaN or infinities,
metadata keys in ascending order, the observation policy's members in their order, the process id
and the UTC anchor inside the given window, and the JSON Schema beside this script.

Usage: check_startup_file.py FILE SCHEMA PID UTC_BEFORE_NS UTC_AFTER_NS; prints "ok" or the fault."""
import json
import sys

import jsonschema

from strict_json import strict

POLICY_MEMBERS = [
    "schema", "duration_selection", "capture_mode", "duration_sample_interval", "counter_sample_interval",
    "gpu_window_counter_selection", "fast_duration_filter_us", "slow_duration_us", "low_overhead",
    "low_overhead_min_duration_us", "gpu_instrumentation_requested", "gpu_frame_sample_interval",
    "keep_draw_events", "geometry_requested", "geometry_group_window_initial", "geometry_group_admission",
    "host_observation_requested", "external_display_requested",
]


def main(path, schema_path, pid, before, after):
    with open(path, "rb") as file:
        raw = file.read()
    if not raw.endswith(b"}}\n"):
        return "the file does not end in }} and a newline"
    top = strict(raw.decode("utf-8"))
    if [key for key, _ in top] != ["schema", "metadata"]:
        return f"top-level keys {[key for key, _ in top]}"
    metadata = dict(top)["metadata"]
    keys = [key for key, _ in metadata]
    if keys != sorted(keys):
        return f"metadata keys out of order: {keys}"
    values = dict(metadata)
    policy = strict(values["observation_policy"])
    if [key for key, _ in policy] != POLICY_MEMBERS:
        return f"policy members {[key for key, _ in policy]}"
    if values["process_id"] != pid:
        return f"process_id {values['process_id']}, the child was {pid}"
    if not int(before) <= int(values["utc_anchor_ns"]) <= int(after):
        return f"utc_anchor_ns {values['utc_anchor_ns']} outside [{before}, {after}]"
    with open(schema_path, "rb") as file:
        schema = json.load(file)
    jsonschema.validate({"schema": dict(top)["schema"], "metadata": values}, schema)
    return "ok"


if __name__ == "__main__":
    print(main(*sys.argv[1:]))
