"""Strict JSON reading for the profiler's checkers: duplicate keys and the non-standard constants
(NaN, Infinity) are errors, and objects keep their members in order as (key, value) pairs."""
import json


def refuse_constant(name):
    raise ValueError(f"non-standard constant {name}")


def pairs(items):
    keys = [key for key, _ in items]
    if len(set(keys)) != len(keys):
        raise ValueError(f"duplicate keys in {keys}")
    return items


def strict(text):
    return json.loads(text, object_pairs_hook=pairs, parse_constant=refuse_constant)


def as_object(items):
    return {key: as_object(value) if isinstance(value, list) else value for key, value in items}
