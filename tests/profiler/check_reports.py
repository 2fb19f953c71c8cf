"""Reads the profiler's end-of-run reports strictly (no duplicate keys, no NaN or infinities).

Usage:
  check_reports.py summary FILE       the 70 top-level keys in order, every number with a point having
                                      exactly three decimals; prints "ok" and the "analysis_scope"
  check_reports.py completion FILE SCHEMA
                                      one line ending in a newline, the keys in order, the JSON Schema;
                                      prints "ok"
  check_reports.py keys FILE SCHEMA   the summary against a JSON Schema of some of its keys; prints "ok"
  check_reports.py parse FILE         any JSON file; prints "ok"
Several commands may follow one another; each prints its lines in turn. Prints the fault otherwise."""
import json
import re
import sys

import jsonschema

from strict_json import strict

SUMMARY_KEYS = [
    "schema", "re64_event_vocabulary_revision", "gpu_sample_interval", "render_workers",
    "render_worker_metadata_dropped", "observer_invariants", "storage", "sampled_frame_counters",
    "sampled_gpu_stage_counters", "interpolation_batch_counters", "capture_mode", "attachments", "durability",
    "metadata", "analysis_scope", "retained_prefix_diagnosis", "diagnosis", "confidence", "primary_stage",
    "primary_stage_p95_ms", "submission_integrity", "budget_ms", "target_hz", "presentation_regimes",
    "context_timeline", "host_resources", "deadline_correlations", "analysis_warmup_frames",
    "analysis_cooldown_frames", "observed_output_intervals", "cadence_detection", "thread_execution",
    "presentation_event_ownership", "manual_pacing_deadline_overshoot", "fifo_rate_calibration",
    "fifo_queue_health", "scanout_intervals", "scanout_intervals_all_regimes", "desktop_output_intervals",
    "display_queue_model", "presentation_completion_observations", "presentation_submission_intervals",
    "blocked_wait_snapshots", "runtime_vi_intervals", "runtime_vi_wake_deadline_misses", "interpolation_deadlines",
    "interpolation_coverage", "gpu_interpolation_transactions", "interpolation_batch_sizes",
    "slow_gpu_interpolation_transactions", "interpolation_decisions", "gpu_frame_p95_ms", "pacing_wait_p95_ms",
    "events_recorded", "events_retained_for_summary", "events_streamed_only", "events_dropped", "stutter_analysis",
    "slow_frames", "slow_completion_observations", "slow_scanouts", "gpu_stages", "gpu_draw_breakdown",
    "gpu_draw_hotspots", "producer_evidence", "whole_session_scopes", "coverage", "ranked_stages", "counters",
    "interpretation",
]
COMPLETION_KEYS = [
    "schema", "pid", "session_id", "trace_written", "summary_written", "trace_bytes", "summary_bytes",
    "terminal_integrity", "content_verified", "journal_disposition", "artifacts", "finalization",
]
THREE_DECIMALS = re.compile(r"-?[0-9]+\.[0-9]{3}")


def refuse_constant(name):
    raise ValueError(f"non-standard constant {name}")


def summary(path):
    with open(path, "rb") as file:
        text = file.read().decode("utf-8")
    floats = []

    def keep_float(token):
        floats.append(token)
        return float(token)

    top = json.loads(text, object_pairs_hook=lambda items: items, parse_constant=refuse_constant,
                     parse_float=keep_float)
    strict(text)
    keys = [key for key, _ in top]
    if keys != SUMMARY_KEYS:
        return f"keys {keys}"
    wrong = [token for token in floats if not THREE_DECIMALS.fullmatch(token)]
    if wrong:
        return f"numbers without exactly three decimals: {wrong}"
    if not text.endswith('."\n}\n'):
        return "the document does not end with the interpretation, a brace and a newline"
    print("ok")
    print(dict(top)["analysis_scope"])
    return None


def completion(path, schema_path):
    with open(path, "rb") as file:
        text = file.read().decode("utf-8")
    if text.count("\n") != 1 or not text.endswith("}\n"):
        return "not one line ending in a newline"
    report = strict(text)
    if [key for key, _ in report] != COMPLETION_KEYS:
        return f"keys {[key for key, _ in report]}"
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(json.loads(text)), key=str)
    if errors:
        return errors[0].message
    print("ok")
    return None


def keys(path, schema_path):
    with open(path, "rb") as file:
        text = file.read().decode("utf-8")
    strict(text)
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(json.loads(text)), key=str)
    if errors:
        return f"{list(errors[0].absolute_path)}: {errors[0].message}"
    print("ok")
    return None


def parse(path):
    with open(path, "rb") as file:
        strict(file.read().decode("utf-8"))
    print("ok")
    return None


if __name__ == "__main__":
    commands = {"summary": (summary, 1), "completion": (completion, 2), "keys": (keys, 2), "parse": (parse, 1)}
    arguments = sys.argv[1:]
    while arguments:
        command, count = commands[arguments[0]]
        fault = command(*arguments[1:1 + count])
        arguments = arguments[1 + count:]
        if fault:
            print(fault)
            sys.exit(1)
