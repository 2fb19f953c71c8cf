#!/usr/bin/env python3
"""Writes a synthetic 32 MiB game image holding the asset directory, overlay table, assets and
overlays that the native game definitions are read from, and the texture banks and fonts of the
texture packs, with every instruction word assembled by mips-linux-gnu-as.

Outputs (in the folder given):
  native_rom.bin           the good image
  native_rom.golden        the definitions the good image must give, one fact a line
  native_rom.digest        SHA-256 of its 94-byte Tribal dialogue span
  native_rom.faults        per fault switch: the message it must give ("-" when accepted) and the
                           byte patches that turn the good image into the faulted one
  native_rom.instructions  every instruction site: offset and the instruction objdump must show
  native_rom.xxh3          XXH3-64 of the good image (the supported-ROM digest of the texture walks)
  native_rom.textures      the tiles, glyph cells and number sheets the texture walks must deliver
                           (rom_textures.py writes the texture banks, number sheets and fonts)
  native_rom.texture_faults per texture fault switch: its walk's message and the byte patches
"""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import rom_textures
import xxhash

ROM_SIZE = 0x2000000
ASSET_DIRECTORY = 0xB1754
ASSET_BASE = 0xB1880
ASSET_COUNT = 67
OVERLAY_TABLE = 0x1ED2760
OVERLAY_BASE = 0x1ED3B20
LABEL_SITE = 0xC372F9

BOSS_SITES = [0x1FDB070, 0x1FDAFFC, 0x1FDAE44, 0x1FDAF20, 0x1FDF6B4, 0x1FDF5E4, 0x1FDF64C, 0x1FDF57C,
              0x1FDF440, 0x1FDF3C4, 0x1FDF72C, 0x1FDF4CC]
BOSS_VALUES = [120, 240, 360, 480, 90, 180, 270, 360, 450, 540, 630, 720]
INITIAL_BUDGET_SITE = 0x1F8889C
BUDGET_SITES = [0x1F89A08, 0x1F89A6C, 0x1F89AD0]
BUDGETS = [3000, 2000, 1000]
LABEL = b"Received a long pickup message"

TYPE_COUNT = 200
FIRST_KEY_TYPE = 100
DIALOGUE_ACTOR = 40
CHEST_ACTOR = 41
DIALOGUE_COUNT = 60
TRIBAL = bytes((0x41 + (i * 7) % 26) for i in range(94))

AWARD_SITES = [0x186C, 0x18C8, 0x1B1C, 0x1B60, 0x1B88, 0x1BB0, 0x1BD8, 0x1C8C]
ACTION_TARGETS = [0x1860, 0x18C0, 0x1B00, 0x1B60, 0x1B80, 0x1BA0, 0x1BD8, 0x1C80, 0x1B00]
CHEST_RECORDS = [0x1900, 0x1920, 0x1940, 0x1960]

# Every instruction the image can hold, good or faulted: (name, mnemonic, operands as objdump prints).
INSTRUCTIONS = [(f"boss{i}", "slti", f"v0,a1,{v}") for i, v in enumerate(BOSS_VALUES)] + [
    ("boss_sltiu", "sltiu", "v0,a1,240"),
    ("budget_initial", "addiu", "t6,zero,3000"),
    ("budget_initial_bad", "addiu", "t6,zero,2500"),
    ("budget0", "addiu", "t7,zero,3000"),
    ("budget1", "addiu", "t8,zero,2000"),
    ("budget1_based", "addiu", "t8,t0,2000"),
    ("budget2", "addiu", "t9,zero,1000"),
    ("key_origin", "addiu", "v0,a0,-100"),
    ("key_origin_positive", "addiu", "v0,a0,100"),
    ("action_count", "sltiu", "t0,v0,9"),
    ("action_count_zero", "sltiu", "t0,v0,0"),
    ("award0", "addiu", "a2,zero,3"),
    ("award0_big", "addiu", "a2,zero,32"),
    ("award1", "addiu", "a2,zero,5"),
    ("award2", "addiu", "a0,zero,33"),
    ("award3", "addiu", "a0,zero,44"),
    ("award3_a1", "addiu", "a1,zero,44"),
    ("award4", "addiu", "a0,zero,40"),
    ("award5", "addiu", "a0,zero,46"),
    ("award6", "addiu", "a0,zero,20"),
    ("award7", "addiu", "a0,zero,43"),
    ("chest_range", "sltiu", "t0,a0,4"),
    ("chest_range_big", "sltiu", "t0,a0,257"),
    ("chest0_value", "addiu", "t1,zero,2"),
    ("chest0_store", "sw", "t1,76(sp)"),
    ("chest0_award", "addiu", "a0,zero,7"),
    ("chest1_value", "addiu", "t2,zero,6"),
    ("chest1_store", "sw", "t2,76(sp)"),
    ("chest1_branch", "b", ".+8"),
    ("chest1_award", "addiu", "a0,zero,0"),
    ("chest2_value", "addiu", "t0,zero,12"),
    ("chest2_store", "sw", "t0,76(sp)"),
    ("chest2_award", "addiu", "a0,zero,12"),
    ("chest2_conditional", "bnez", "v0,.+8"),
    ("chest3_value", "addiu", "t3,zero,7"),
    ("chest3_store", "sw", "t3,76(sp)"),
    ("chest3_award", "addiu", "a1,zero,1"),
    ("nop", "nop", ""),
]


def gnu_operands(operands):
    """objdump's operands as the assembler takes them: registers get their $."""
    out = []
    for part in operands.split(",") if operands else []:
        if part.startswith(".") or part.lstrip("-").isdigit():
            out.append(part)
        elif "(" in part:
            offset, base = part.rstrip(")").split("(")
            out.append(f"{offset}(${base})")
        else:
            out.append("$" + part)
    return ",".join(out)


def assemble(work):
    """The big-endian word of every instruction, assembled in one run of the assembler."""
    source = os.path.join(work, "words.s")
    with open(source, "w") as f:
        f.write("\t.set noreorder\n\t.set noat\n\t.text\n")
        for _, mnemonic, operands in INSTRUCTIONS:
            f.write(f"\t{mnemonic} {gnu_operands(operands)}\n")
    obj = os.path.join(work, "words.o")
    raw = os.path.join(work, "words.bin")
    subprocess.run(["mips-linux-gnu-as", "-EB", "-march=vr4300", "-mabi=32", "-o", obj, source], check=True)
    subprocess.run(["mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, raw], check=True)
    data = open(raw, "rb").read()
    assert len(data) >= 4 * len(INSTRUCTIONS), "assembler output too short"
    return {name: data[4 * i:4 * i + 4] for i, (name, _, _) in enumerate(INSTRUCTIONS)}


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def model_content(vertices):
    header = bytearray(32)
    header[18:20] = u16(len(vertices))
    header[28:32] = u32(32)
    body = b"".join(struct.pack(">hhhhh", x, y, 0, 0, 0) for x, y in vertices)
    return bytes(header) + body


def bounds(vertices):
    xs = [x for x, _ in vertices]
    ys = [y for _, y in vertices]
    return (min(xs), max(xs), min(ys), max(ys))


def deflate(data, how):
    if how == "stored":
        c = zlib.compressobj(0, zlib.DEFLATED, -15)
    elif how == "fixed":
        c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_FIXED)
    else:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = c.compress(data) + c.flush()
    block_type = (stream[0] >> 1) & 3
    assert how == "any" or block_type == {"stored": 0, "fixed": 1, "dynamic": 2}[how], (how, block_type)
    return stream


# Model contents: A is written three ways (stored, fixed and dynamic Huffman); the rest as zlib likes.
# A is long and repetitive enough that zlib picks dynamic Huffman codes for it.
SHAPE_A = [((i * 37) % 61 - 30, (i * 11) % 23 - 12) for i in range(120)] + [(-44, 9), (51, -3)]
SHAPES = [SHAPE_A, SHAPE_A, SHAPE_A,
          [(-5, -6), (7, 8), (1, 2)] * 20,
          [(-100, 0), (100, 1), (0, -250)] * 20,
          [(3, -9), (4, 90), (-70, 5)] * 20,
          [(-1000, -2000), (1000, 2000), (5, 5)] * 20]
ENCODINGS = ["stored", "fixed", "dynamic", "any", "any", "any", "any"]

# Object definitions: (controller, model indices per variant); definition 0 is empty.
DEFINITIONS = [None, (0, [0]), (0, [1]), (0, [2]), (0, [3]), (0, [3, 4, 5, 6, 3, 4, 5, 6, 3]),
               (0, [4, 5, 6, 3, 4]), (60, [3]), (90, [3]), (98, [3]), (0, [6])]
ITEM_DEFINITIONS = [1, 2, 3, 4, 10, 4, 10, 1, 4, 10, 2, 3]  # items 111..122
KEY_ITEM_TYPE = 30   # front-end item 145 (definition 5)
COUNTER_ITEM_TYPE = 31  # front-end item 160 (definition 6)


def indexed(entries):
    """An offset table and its data."""
    table, data = bytearray(), bytearray()
    for entry in entries:
        table += u32(len(data))
        data += entry
    table += u32(len(data))
    return bytes(table), bytes(data)


def dialogue(choices, length=None, text=b""):
    out = bytearray(u16(len(choices)) + b"\0\0")
    for v in choices:
        out += b"\0" * 8 + u16(v) + b"\0" * 6
    if length is not None:
        out += b"\0" * (length - len(out))
        out[2001:2001 + len(text)] = text
        del out[length:]
    return bytes(out)


def build(fault, words, sites=None, written=None):
    """The image with the given fault switch on (None: the good image). `sites`, when given, gets the
    ROM offset and name of every instruction placed; `written` the ROM offset and length of every run
    of bytes the definitions are read from (the rest of the image is never read)."""
    rom = bytearray(ROM_SIZE)
    sites = [] if sites is None else sites
    written = [] if written is None else written
    overlay_words = []  # (overlay, offset, name)

    def put(at, data):
        rom[at:at + len(data)] = data
        written.append((at, len(data)))

    def insn(at, name):
        put(at, words[name])
        sites.append((at, name))

    def overlay_insn(data, number, at, name):
        data[at:at + 4] = words[name]
        overlay_words.append((number, at, name))

    # Code sites read at fixed ROM offsets.
    for i, site in enumerate(BOSS_SITES):
        insn(site, "boss_sltiu" if fault == "boss_threshold" and i == 3 else f"boss{i}")
    insn(INITIAL_BUDGET_SITE, "budget_initial_bad" if fault == "budget_inconsistent" else "budget_initial")
    insn(BUDGET_SITES[0], "budget0")
    insn(BUDGET_SITES[1], "budget1_based" if fault == "budget_instruction" else "budget1")
    insn(BUDGET_SITES[2], "budget2")

    label = LABEL + b"\0"
    if fault == "label_invalid":
        label = b"Received a \x7flong pickup\0"
    elif fault == "label_empty":
        label = b"\0"
    elif fault == "label_64":
        label = b"L" * 64 + b"\0"
    elif fault == "label_63":
        label = b"L" * 63 + b"\0"
    put(LABEL_SITE, label)

    assets = {}

    # Front-end items (asset 26) and object types (asset 48).
    items = [0] * 161
    for i in range(12):
        items[111 + i] = 10 + i
    items[112] += 16384  # only the low 14 bits name the type
    items[145] = KEY_ITEM_TYPE
    items[160] = COUNTER_ITEM_TYPE
    items[8], items[9] = rom_textures.number_references(fault)  # the front end's number sheets
    assets[26] = b"".join(u16(t) for t in items)
    if fault == "frontend_short":
        assets[26] = assets[26][:19]
    assets.update(rom_textures.assets(fault))

    types = [0] * TYPE_COUNT
    types[2] = TYPE_COUNT  # a definition index equal to the type count: skipped
    for i, d in enumerate(ITEM_DEFINITIONS):
        types[10 + i] = d
    types[KEY_ITEM_TYPE] = 5
    types[COUNTER_ITEM_TYPE] = 6
    for key in range(9):
        types[FIRST_KEY_TYPE + key] = 7
    types[DIALOGUE_ACTOR] = 8
    types[CHEST_ACTOR] = 9
    if fault == "key_actor_above":
        types[FIRST_KEY_TYPE + 32] = 7
    if fault == "key_actor_below":
        types[FIRST_KEY_TYPE - 1] = 7
    assets[48] = b"".join(u16(d) for d in types) + (b"\0" if fault == "actor_inventory" else b"")

    definitions = []
    for n, definition in enumerate(DEFINITIONS):
        if definition is None:
            definitions.append(b"")
            continue
        controller, models = definition
        models = list(models)
        if fault == "model_index_7" and n == 10:
            models[0] = 7
        body = bytearray(52)
        body[28:30] = u16(controller)
        body[31] = len(models) - (1 if fault == "model_variant" and n == 6 else 0)
        body[48:52] = u32(52)
        body += b"".join(u32(m) for m in models)
        definitions.append(bytes(body))
    assets[46], assets[47] = indexed(definitions)

    models = []
    for m, (shape, how) in enumerate(zip(SHAPES, ENCODINGS)):
        content = model_content(shape)
        if fault == "model_empty" and m == 5:
            content = content[:18] + u16(0) + content[20:]
        if fault == "model_degenerate" and m == 5:
            content = model_content([(3, y) for _, y in shape])
        stream = deflate(content, how)
        size = len(content)
        if fault == "inflate_size_31" and m == 4:
            size = 31
        if fault == "inflate_size_big" and m == 4:
            size = 0x100001
        if fault == "deflate_truncated" and m == 2:
            stream = stream[:len(stream) // 2]
        if fault == "deflate_short" and m == 3:
            size += 1
        models.append(struct.pack("<I", size) + b"\xab" + stream)
    assets[38], assets[39] = indexed(models)

    # Dialogues (9/10) and dialogue routes (asset 8).
    link_outside = DIALOGUE_COUNT if fault == "dialogue_link_outside" else 1
    dialogues = [dialogue([]) for _ in range(DIALOGUE_COUNT)]
    dialogues[1] = dialogue([0, 0x2002])
    dialogues[2] = dialogue([2, 0x1234, 0x2000 | link_outside])  # back to 1: a cycle
    dialogues[3] = dialogue([1, 3, 0x2004])
    dialogues[4] = dialogue([4, 0x2003])
    dialogues[5] = dialogue([5, 7, 6, 8])
    tribal = bytearray(TRIBAL)
    if fault == "tribal_span":
        tribal[50] ^= 1
    dialogues[57] = dialogue([], 2094 if fault == "tribal_short" else 2095, bytes(tribal))
    assets[9], assets[10] = indexed(dialogues)
    if fault == "indexed_extent":
        table = bytearray(assets[9])
        table[8:12] = u32(1)  # entry 1 ends before it starts
        assets[9] = bytes(table)
    if fault == "dialogue_index":
        assets[9] += b"\0\0"

    def route(starts):
        out = bytearray(u16(len(starts)))
        for start, chosen in starts:
            out += b"\0\0\0" + bytes([1 if chosen else 0]) + b"\0\0" + u16(start)
        return bytes(out)

    route_start = DIALOGUE_COUNT if fault == "route_start_outside" else 5
    routes = route([(1, True), (59 + 100, False)]) + route([(3, True)]) + route([]) + route([(route_start, True)])
    if fault == "excess_routes":
        routes += route([]) * 253
    assets[8] = routes

    # Placements per area (28/29): keys 0, 2 and 4 directly, 3 and 5 through dialogue routes,
    # 6 through a chest.
    def placement(type_, size, extra=None):
        out = bytearray(size)
        out[0:2] = u16(type_)
        out[2] = size
        for at, value in (extra or {}).items():
            out[at] = value
        return bytes(out)

    def area(records):
        body = b"".join(records)
        return u32(len(body)) + b"\0" * 12 + body

    first = [placement(FIRST_KEY_TYPE + 0, 10), placement(FIRST_KEY_TYPE + 2, 12),
             placement(DIALOGUE_ACTOR, 16, {14: 0}), placement(CHEST_ACTOR, 12, {10: 1}),
             placement(250, 10)]
    if fault == "placement_size":
        first.append(placement(50, 9) + b"\0")
    second = [placement(FIRST_KEY_TYPE + 4, 10), placement(CHEST_ACTOR, 12, {10: 2}),
              placement(DIALOGUE_ACTOR, 16, {14: 1})]
    area0, area1 = area(first), area(second)
    table = [0, len(area0), 0xFFFFFFFF, len(area0), len(area0), len(area0) + len(area1)]
    if fault == "placement_extent":
        table.append(len(area0))
    assets[28] = b"".join(u32(w) for w in table) + (b"\0\0" if fault == "placement_index" else b"")
    assets[29] = area0 + area1 + u32(0) + b"\0" * 12

    # Event scripts: entry 394 of 30/31 names entry 3 of 65/66.
    scripts = [b""] * 395
    scripts[394] = b"\0" * 232 + u16(3)
    assets[30], assets[31] = indexed(scripts)
    reward = bytearray(70)
    reward[56:60] = u32(0x05147A41 if fault == "event_commands" else 0x05147A40)
    reward[60:62] = u16(17)
    reward[62:66] = u32(0x05147801)
    reward[66:68] = u16(45)
    assets[65], assets[66] = indexed([b"", b"x" * 8, b"", bytes(reward)])

    # The asset directory and the assets behind it.
    directory = []
    at = 0
    for i in range(ASSET_COUNT):
        directory.append(at)
        data = assets.get(i, b"")
        put(ASSET_BASE + at, data)
        at += len(data)  # sizes are exact: the readers check them
    directory.append(at)
    assert ASSET_BASE + at < LABEL_SITE, "assets run into the diagnostic label"
    if fault == "asset_directory":
        directory[ASSET_COUNT] = 0x1F4E781
    if fault == "frontend_table":
        directory[27] = directory[26] - 2
    if fault == "font_boundaries":
        directory[59] = directory[58] - 4
    put(ASSET_DIRECTORY, b"".join(u32(d) for d in directory))

    # Overlays.
    overlays = {}

    key_numbering = bytearray(0x40)
    overlay_insn(key_numbering, 108, 24, "key_origin_positive" if fault == "key_origin" else "key_origin")
    overlays[108] = key_numbering

    collectibles = bytearray(0x2420)
    records = [(50, 0, 35), (51, 1, 36), (52, 0, 45), (53, 0, 10), (DIALOGUE_ACTOR, 0, 32)]
    if fault == "collectible_actor":
        records.append((TYPE_COUNT, 0, 33))
    if fault == "collectible_unterminated":
        records += [(50, 0, 35)] * (257 - len(records))
    for i, (type_, flag, kind) in enumerate(records):
        collectibles[0x400 + 32 * i:0x402 + 32 * i] = u16(type_)
        collectibles[0x404 + 32 * i] = flag
        collectibles[0x406 + 32 * i] = kind
    end = 0x400 + 32 * len(records)
    if end < len(collectibles) - 1:
        collectibles[end:end + 2] = u16(0xFFFF)
    overlays[43] = collectibles

    actions = bytearray(0x2C00)
    overlay_insn(actions, 7, 0x183C, "action_count_zero" if fault == "action_count" else "action_count")
    targets = list(ACTION_TARGETS)
    if fault == "action_target":
        targets[1] += 2
    if fault == "award_outside":
        targets[7] = 0x1C60
    for i, target in enumerate(targets):
        actions[0x2BC8 + 4 * i:0x2BCC + 4 * i] = u32(target)
    for i, site in enumerate(AWARD_SITES):
        name = f"award{i}"
        if fault == "inventory_award" and i == 0:
            name = "award0_big"
        if fault == "reward_constant" and i == 3:
            name = "award3_a1"
        overlay_insn(actions, 7, site, name)
    overlays[7] = actions

    chests = bytearray(0x1A00)
    overlay_insn(chests, 82, 0xFD8, "chest_range_big" if fault == "chest_range" else "chest_range")
    shapes = [
        ["chest0_value", "nop", "nop", "chest0_store", "nop", "nop", "chest0_award", "nop"],
        ["chest1_value", "nop", "nop", "chest1_store", "nop", "nop", "chest1_branch", "chest1_award"],
        ["chest2_value", "nop", "nop", "chest2_store", "nop", "nop", "chest2_award", "nop"],
        ["chest3_value", "nop", "nop", "chest3_store", "nop", "nop", "chest3_award", "nop"],
    ]
    if fault == "chest_conditional":
        shapes[2][6] = "chest2_conditional"
        shapes[2][7] = "chest2_award"
    for k, record in enumerate(CHEST_RECORDS):
        chests[0x1844 + 4 * k:0x1848 + 4 * k] = u32(record)
        for w, name in enumerate(shapes[k]):
            overlay_insn(chests, 82, record + 4 * w, name)
    overlays[82] = chests

    layout = bytearray(0x6938 + 0x600)
    entries = [(1, 0), (2, 2), (3, 3), None, (4, 6), (5, 1), (7, 0), (6, 4), (8, 5)]
    if fault == "key_model_missing":
        entries.remove((6, 4))
    if fault == "key_model_variant":
        entries[1] = (9, 2)
    if fault == "layout_unterminated":
        entries += [(5, 1)] * 129
    at = 0x6938
    for entry in entries:
        if entry is None:  # a zero halfword skips 8 bytes before the next entry
            at += 8
            continue
        variant, key = entry
        layout[at:at + 2] = u16(variant)
        layout[at + 6:at + 8] = u16(key)
        at += 10
    layout[at:at + 2] = u16(0xFFFF)
    overlays[18] = layout

    at = 0
    for number in range(109):
        record = OVERLAY_TABLE + 32 * number
        data = overlays.get(number)
        if data is None:
            continue
        length = len(data)
        if fault == "overlay_extent" and number == 82:
            length = ROM_SIZE
        put(record + 4, u32(at))
        put(record + 8, u32(length - 0x10) + u32(0x10))  # the length is the sum of two fields
        put(OVERLAY_BASE + at, data)
        sites += [(OVERLAY_BASE + at + offset, name) for n, offset, name in overlay_words if n == number]
        at += (len(data) + 15) & ~15
    assert OVERLAY_BASE + at < INITIAL_BUDGET_SITE, "overlays run into the boss code"
    return rom


# Fault switch -> the message it must give; "-" when the image is accepted.
FAULTS = {
    "boss_threshold": "Invalid native boss threshold instruction",
    "budget_instruction": "Invalid native Zizide budget instruction",
    "budget_inconsistent": "Inconsistent native Zizide initial and reset budgets",
    "label_invalid": "Invalid native diagnostic label",
    "label_empty": "Unterminated native diagnostic label",
    "label_64": "Unterminated native diagnostic label",
    "label_63": "-",
    "tribal_span": "Unsupported native Tribal dialogue span",
    "tribal_short": "Native definition extent outside input",
    "asset_directory": "Invalid native asset directory",
    "indexed_extent": "Invalid native indexed extent",
    "model_index_7": "Native definition index outside table: 7 / 8",
    "model_variant": "Invalid native model variant",
    "inflate_size_31": "Invalid native model inflate size",
    "inflate_size_big": "Invalid native model inflate size",
    "deflate_truncated": "Invalid native model deflate stream",
    "deflate_short": "Invalid native model deflate stream",
    "model_empty": "Empty native icon model",
    "model_degenerate": "Degenerate native icon model",
    "actor_inventory": "Invalid native actor inventory",
    "key_origin": "Invalid native key identifier origin",
    "key_actor_above": "Invalid native key actor range",
    "key_actor_below": "Invalid native key actor range",
    "collectible_actor": "Invalid native collectible actor",
    "collectible_unterminated": "Unterminated native collectible table",
    "action_count": "Invalid native dialogue action count",
    "action_target": "Invalid native action target",
    "inventory_award": "Invalid native inventory award",
    "reward_constant": "Invalid native reward constant instruction",
    "award_outside": "Native award outside action block",
    "dialogue_index": "Invalid native dialogue index",
    "dialogue_link_outside": "Native dialogue choice outside table",
    "route_start_outside": "Native dialogue choice outside table",
    "excess_routes": "Excess native dialogue routes",
    "chest_range": "Invalid native chest selector range",
    "chest_conditional": "Invalid native chest award record: 2",
    "overlay_extent": "Invalid definition overlay extent",
    "event_commands": "Invalid native event reward commands",
    "placement_index": "Invalid native placement index",
    "placement_extent": "Invalid native placement extent",
    "placement_size": "Invalid native placement size",
    "key_model_variant": "Invalid native key model variant",
    "layout_unterminated": "Unterminated native inventory layout",
    "key_model_missing": "Native placed key lacks inventory model",
}


def golden():
    """The definitions the good image is meant to give, as the test prints them."""
    lines = ["boss_thresholds " + " ".join(map(str, BOSS_VALUES)),
             "mantis_budgets " + " ".join(map(str, BUDGETS)),
             "diagnostic_label " + LABEL.decode(),
             "tribal_dialogue " + TRIBAL.hex()]

    def model_of(definition, variant):
        return SHAPES[DEFINITIONS[definition][1][variant]]

    def line(name, b):
        return f"{name} {b[0]} {b[1]} {b[2]} {b[3]}"

    for i, d in enumerate(ITEM_DEFINITIONS):
        lines.append(line(f"item_icon {i}", bounds(model_of(d, 0))))
    for v in range(9):
        lines.append(line(f"key_icon {v}", bounds(model_of(5, v))))
    lines.append(line("counter_icon", bounds(model_of(6, 0))))
    span = [bounds(model_of(6, v)) for v in range(1, 5)]
    lines.append(line("counter_icon_span", (min(b[0] for b in span), max(b[1] for b in span),
                                            min(b[2] for b in span), max(b[3] for b in span))))
    for key, variant in [(0, 1), (2, 2), (3, 3), (6, 4), (4, 6), (5, 8)]:
        lines.append(f"key_model {key} {variant}")
    lines.append(f"actor_count {TYPE_COUNT}")
    actors = {FIRST_KEY_TYPE + k: (0, 1 << k, 0, 0) for k in range(9)}
    actors[DIALOGUE_ACTOR] = (1, 0, 1 << 0, 0)
    actors[CHEST_ACTOR] = (2, 0, 0, 0)
    actors[50] = (0, 0, 1 << 3, 0)
    actors[52] = (0, 0, 0, 1 << 1)
    for t in sorted(actors):
        kind, keys, parts, gizmet = actors[t]
        lines.append(f"actor {t} kind {kind} pickups {keys} {parts} {gizmet}")
    # Routes: 0 reaches actions 0 and 2; 1 actions 1, 3, 4; 3 actions 5, 7, 6 and 8.
    routes = {0: (1 << 3, 1 << 1, 0), 1: (1 << 5, 1 << 8, 1 << 0), 3: (0, 1 << 11, 1 << 2)}
    for r in sorted(routes):
        lines.append(f"route_award {r} {routes[r][0]} {routes[r][1]} {routes[r][2]}")
    # Chests: 0 awards key 2, 1 key 6; 2 names key 12, which is unknown; 3 loads register 5.
    for k, key in [(0, 2), (1, 6)]:
        lines.append(f"chest_award {k} {1 << key} 0 0")
    lines.append("event_reward_level 17")
    lines.append(f"event_reward 0 0 {1 << 1}")
    return "\n".join(lines) + "\n"


def patches(good, bad):
    """The byte runs that differ, in 4 KiB pieces."""
    out = []
    step = 4096
    for at in range(0, ROM_SIZE, step):
        if good[at:at + step] != bad[at:at + step]:
            piece = bytes(bad[at:at + step])
            first = next(i for i in range(step) if piece[i] != good[at + i])
            last = max(i for i in range(step) if piece[i] != good[at + i])
            out.append((at + first, piece[first:last + 1]))
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        words = assemble(work)
    sites = []
    good = build(None, words, sites)
    with open(os.path.join(folder, "native_rom.bin"), "wb") as f:
        f.write(good)
    with open(os.path.join(folder, "native_rom.golden"), "w") as f:
        f.write(golden())
    with open(os.path.join(folder, "native_rom.digest"), "w") as f:
        f.write(hashlib.sha256(TRIBAL).hexdigest() + "\n")
    with open(os.path.join(folder, "native_rom.faults"), "w") as f:
        for name, message in FAULTS.items():
            f.write(f"fault {name} {message}\n")
            for at, data in patches(good, build(name, words)):
                f.write(f"patch {at:x} {data.hex()}\n")
    with open(os.path.join(folder, "native_rom.xxh3"), "w") as f:
        f.write(xxhash.xxh3_64_hexdigest(bytes(good)) + "\n")
    with open(os.path.join(folder, "native_rom.textures"), "w") as f:
        f.write(rom_textures.describe())
    with open(os.path.join(folder, "native_rom.texture_faults"), "w") as f:
        for name, message in rom_textures.FAULTS.items():
            f.write(f"fault {name} {message}\n")
            for at, data in patches(good, build(name, words)):
                f.write(f"patch {at:x} {data.hex()}\n")
    with open(os.path.join(folder, "native_rom.many_tiles"), "w") as f:
        for at, data in patches(good, build("many_tiles", words)):
            f.write(f"patch {at:x} {data.hex()}\n")
    named = {name: (mnemonic, operands) for name, mnemonic, operands in INSTRUCTIONS}
    with open(os.path.join(folder, "native_rom.instructions"), "w") as f:
        for site, name in sites:
            mnemonic, operands = named[name]
            if mnemonic in ("nop", "b"):  # objdump shows these as their base forms
                continue
            f.write(f"{site:x} {mnemonic} {operands}\n")


if __name__ == "__main__":
    main()
