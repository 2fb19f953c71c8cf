#!/usr/bin/env python3
"""Writes modernization save-state payloads of schemas 1..7 from the block layout alone, with
Python's struct module, sharing nothing with the program's writer. Every value follows a simple
rule of its position, which the test repeats.

  make_payloads.py --out DIR     writes schema1.bin .. schema7.bin
  make_payloads.py --read FILE   reads a payload back field by field and prints one line per field,
                                 "name=value" (table entries that are 0 are left out); exits 1 with
                                 the reason on a payload the layout does not allow"""

import argparse
import os
import struct
import sys

SIZES = [18592, 18624, 19328, 19500, 130604, 392748, 655836]
M32 = 0xFFFFFFFF


def words(*values):
    return b"".join(struct.pack("<I", v & M32) for v in values)


def u64(value):
    return struct.pack("<II", value & M32, value >> 32)


def f32(value):
    return struct.pack("<f", value)


def slot_state(m):
    out = words(*[(m * 2048 + j) & 0xFFFF for j in range(64)])
    out += b"".join(u64(((m + 1) << 32) | j) for j in range(64))
    out += b"".join(u64(0x8000000000000000 | (m * 64 + j + 1)) for j in range(64))
    return out + words(m & 1)


def route(first, step):
    return words(*[first + step * i for i in range(11)])


def block_a(schema):
    out = words(schema)
    for m in range(6):
        out += slot_state(m)
    for b in range(8):
        out += words(0x80100000 + b * 0x538, (b % 7) - 1) + slot_state(6 + b)
    out += words(2, 0x80200000, -1)
    out += words(1, 0, 1, 1)
    out += words(1, 0x80300100, 0x80300000) + f32(1.25)
    out += words(9) + u64(0x500000003) + words(0xBEEF) + route(1, 1) + words(2)
    out += u64(0x600000004) + route(11, -1) + words(1) + words(1)
    out += words(12, 1, 2, 3, 4) + words(1)
    for k in range(12):
        out += words(k, 0x80400000 + 4 * k) + f32(k + 0.5) + f32(-k) + f32(2.0) + u64((k << 32) | 7)
    out += u64(0x900000001) + words(17, 4) + words(30)
    return out


def payload(schema):
    out = block_a(schema)
    if schema >= 2:
        out += words(0x80500000, 0x80500100, 0x80500200, 900, 1500, 120, 60, 1)
    if schema >= 3:
        for m in range(14):
            out += words(*[(m + e) % 17 for e in range(12)])
        out += words(0x80600000, 0x80600100, 0x80600200, 3, 2, 1) + words(0x1234, 0x0F0F)
    if schema >= 4:
        for m in range(14):
            out += words(9, 10, 11)
        out += words(12)
    if schema >= 5:
        for m in range(14):
            out += words(*[(m * 2048 + j) & 0xFFFF for j in range(64, 2048)])
    if schema >= 6:
        out += words(*[i * 2654435761 for i in range(65536)])
    if schema >= 7:
        out += words(*[i * 40503 for i in range(65536)])
        out += words(*[i % 2 for i in range(16)])
        for p in range(4):
            out += words(0x80700000 + p, 0x80710000 + p)
            out += words(*[(p * 44 + b) & 0xFF for b in range(44)])
            out += words(*[p * 9 + a + 1 for a in range(9)])
    assert len(out) == SIZES[schema - 1], (schema, len(out))
    return out


class Fields:
    """Reads words in layout order and prints each field by name."""

    def __init__(self, data):
        self.data = data
        self.at = 0
        self.lines = []

    def word(self):
        if self.at + 4 > len(self.data):
            raise ValueError("truncated at byte %d" % self.at)
        (value,) = struct.unpack_from("<I", self.data, self.at)
        self.at += 4
        return value

    def put(self, name, value, table=False):
        if not table or value != 0:
            self.lines.append("%s=%s" % (name, value))

    def u32(self, name, table=False):
        self.put(name, self.word(), table)

    def i32(self, name):
        value = self.word()
        self.put(name, value - (1 << 32) if value & 0x80000000 else value)

    def bounded(self, name, top, table=False):
        value = self.word()
        if value > top:
            raise ValueError("%s=%d is outside 0..%d" % (name, value, top))
        self.put(name, value, table)

    def u8(self, name, table=False):
        self.bounded(name, 0xFF, table)

    def u16(self, name, table=False):
        self.bounded(name, 0xFFFF, table)

    def flag(self, name):
        self.bounded(name, 1)

    def u64(self, name, table=False):
        low = self.word()
        self.put(name, low | (self.word() << 32), table)

    def f32(self, name):
        (value,) = struct.unpack("<f", struct.pack("<I", self.word()))
        self.put(name, repr(value))


def read_route(r, name):
    for field in ("current_level", "current_character", "current_region", "current_group", "transition_mode",
                  "next_level", "next_character", "next_region", "next_group", "next_mode", "sequence_group"):
        r.u32("%s.%s" % (name, field))


def metadata_names():
    return ["slots[%d]" % m for m in range(6)] + ["bindings[%d].metadata" % b for b in range(8)]


def read_slot_state(r, name):
    for j in range(64):
        r.u16("%s.rescue_words[%d]" % (name, j), True)
    for keys in ("landing_keys", "travel_keys"):
        for j in range(64):
            r.u64("%s.%s[%d]" % (name, keys, j), True)
    r.flag(name + ".final_gate_unlocked")


def read_payload(data):
    r = Fields(data)
    schema = r.word()
    if not 1 <= schema <= len(SIZES):
        raise ValueError("schema %d" % schema)
    if len(data) != SIZES[schema - 1]:
        raise ValueError("%d bytes for schema %d" % (len(data), schema))
    r.put("schema", schema)
    for m in range(6):
        read_slot_state(r, "slots[%d]" % m)
    for b in range(8):
        r.u32("bindings[%d].owner" % b)
        r.i32("bindings[%d].slot" % b)
        read_slot_state(r, "bindings[%d].metadata" % b)
    r.i32("pending_save_slot")
    r.u32("pending_save_game")
    r.i32("pending_clear_slot")
    for name in ("actions_initialized", "previous_sprint_action", "previous_quick_switch_action", "sprint.toggled"):
        r.flag(name)
    r.i32("sprint.previous_mode")
    r.u32("sprint.player")
    r.u32("sprint.object")
    r.f32("sprint.multiplier")
    r.u32("sequence.previous_sequence_state")
    r.u64("sequence.active_key")
    r.u16("sequence.active_legacy_key")
    read_route(r, "sequence.active_route")
    r.u32("sequence.active_kind")
    r.u64("sequence.pending_key")
    read_route(r, "sequence.pending_route")
    r.u32("sequence.pending_kind")
    r.flag("sequence.seen_skip_applied")
    for field in ("level", "character", "region", "group", "mode"):
        r.i32("sequence.committed_transition." + field)
    r.flag("sequence.committed_transition_valid")
    for k in range(12):
        part = "scanner.tracked[%d]" % k
        r.u8(part + ".level")
        r.u32(part + ".object")
        for axis in "xyz":
            r.f32(part + "." + axis)
        r.u64(part + ".frame")
    r.u64("scanner.frame")
    r.u8("scanner.level")
    r.u8("scanner.audio_target")
    r.i32("scanner.audio_countdown")
    if schema >= 2:
        for field in ("object", "stats", "health_address"):
            r.u32("health_recharge." + field)
        for field in ("last_health", "full_health", "timer", "step"):
            r.i32("health_recharge." + field)
        r.flag("health_recharge.damaged")
    if schema >= 3:
        for name in metadata_names():
            for c in range(3):
                for e in range(4):
                    r.u8("%s.weapon_shortcuts[%d][%d]" % (name, c, e), True)
        for field in ("object", "player", "character_record"):
            r.u32("quick_grenade." + field)
        r.u8("quick_grenade.previous_weapon")
        r.u8("quick_grenade.state")
        r.flag("quick_grenade.throw_seen")
        r.u16("previous_weapon_actions")
        r.u16("pressed_weapon_actions")
    if schema >= 4:
        for name in metadata_names():
            for c in range(3):
                r.u8("%s.quick_throwables[%d]" % (name, c))
        r.u8("quick_grenade.quick_weapon")
    if schema >= 5:
        for name in metadata_names():
            for j in range(64, 2048):
                r.u16("%s.rescue_words[%d]" % (name, j), True)
    if schema >= 6:
        for i in range(65536):
            r.u32("completed_corpses[%d]" % i, True)
    if schema >= 7:
        for i in range(65536):
            r.u32("weapons.contact_bits[%d]" % i, True)
        for i in range(16):
            r.u8("weapons.debit_carry[%d]" % i, True)
        for p in range(4):
            shocker = "weapons.shockers[%d]" % p
            r.u32(shocker + ".beam")
            r.u32(shocker + ".owner")
            for b in range(44):
                r.u8("%s.spawn[%d]" % (shocker, b), True)
            for a in range(3):
                for field in ("beam", "source", "target"):
                    r.u32("%s.arcs[%d].%s" % (shocker, a, field))
    if r.at != len(data):
        raise ValueError("%d bytes left over" % (len(data) - r.at))
    return r.lines


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out")
    group.add_argument("--read")
    args = parser.parse_args()
    if args.read:
        with open(args.read, "rb") as f:
            data = f.read()
        try:
            lines = read_payload(data)
        except ValueError as error:
            print("unreadable payload: %s" % error)
            return 1
        print("\n".join(lines))
        return 0
    os.makedirs(args.out, exist_ok=True)
    for schema in range(1, 8):
        with open(os.path.join(args.out, f"schema{schema}.bin"), "wb") as f:
            f.write(payload(schema))
    return 0


if __name__ == "__main__":
    sys.exit(main())
