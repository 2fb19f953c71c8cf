#!/usr/bin/env python3
"""Writes the expected controls file with Python's own JSON writer, independently of the C++ code.

The document is the store right after a first start without a controls file: the two single-player
profiles holding the built-in default bindings, no remembered controllers. Usage:
  make_golden.py OUT_DIR        write the file
  make_golden.py --check DIR    compare the file in DIR with a freshly generated one
"""
import json
import sys
from pathlib import Path

ACTIONS = [
    "Y_AXIS_POS", "Y_AXIS_NEG", "X_AXIS_NEG", "X_AXIS_POS", "A", "B", "Z", "L", "R", "START",
    "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
    "JUMP", "CROUCH", "SPRINT", "QUICK_SWITCH", "SAVE_STATE", "RESTORE_STATE", "INTERACT",
    "QUICK_SWITCH_MODIFIER", "WEAPON_SLOT_1", "WEAPON_SLOT_2", "WEAPON_SLOT_3", "WEAPON_SLOT_4",
    "QUICK_GRENADE", "TOGGLE_MENU", "ACCEPT_MENU", "BACK_MENU", "APPLY_MENU", "TAB_LEFT_MENU",
    "TAB_RIGHT_MENU", "TOGGLE_VISUALS", "ASSIGN_WEAPON_SLOT_1", "ASSIGN_WEAPON_SLOT_2",
    "ASSIGN_WEAPON_SLOT_3", "ASSIGN_WEAPON_SLOT_4", "ASSIGN_THROWABLE", "QUICK_SWITCH_STICKS",
]
assert len(ACTIONS) == 44

KEY, BUTTON, AXIS = 1, 3, 4

# Default bindings in slot order: (input type, id).
KEYBOARD = {
    "Y_AXIS_POS": [(KEY, 26)], "Y_AXIS_NEG": [(KEY, 22)], "X_AXIS_NEG": [(KEY, 4)], "X_AXIS_POS": [(KEY, 7)],
    "A": [(KEY, 44)], "B": [(KEY, 225)], "Z": [(KEY, 20)], "L": [(KEY, 8)], "R": [(KEY, 21)],
    "START": [(KEY, 40)], "C_UP": [(KEY, 82)], "C_DOWN": [(KEY, 81)], "C_LEFT": [(KEY, 80)],
    "C_RIGHT": [(KEY, 79)], "DPAD_UP": [(KEY, 12)], "DPAD_DOWN": [(KEY, 14)], "DPAD_LEFT": [(KEY, 13)],
    "DPAD_RIGHT": [(KEY, 15)], "TOGGLE_MENU": [(KEY, 41)], "ACCEPT_MENU": [(KEY, 40)],
    "BACK_MENU": [(KEY, 106)], "APPLY_MENU": [(KEY, 9)], "TAB_LEFT_MENU": [(KEY, 107)],
    "TAB_RIGHT_MENU": [(KEY, 108)],
}
CONTROLLER = {
    "Y_AXIS_POS": [(AXIS, -2)], "Y_AXIS_NEG": [(AXIS, 2)], "X_AXIS_NEG": [(AXIS, -1)], "X_AXIS_POS": [(AXIS, 1)],
    "A": [(BUTTON, 0)], "B": [(BUTTON, 2)], "Z": [(AXIS, 5)], "L": [(BUTTON, 9)], "R": [(AXIS, 6)],
    "START": [(BUTTON, 6)], "C_UP": [(AXIS, -4), (BUTTON, 8)], "C_DOWN": [(AXIS, 4), (BUTTON, 10)],
    "C_LEFT": [(AXIS, -3), (BUTTON, 3)], "C_RIGHT": [(AXIS, 3), (BUTTON, 1)], "DPAD_UP": [(BUTTON, 11)],
    "DPAD_DOWN": [(BUTTON, 12)], "DPAD_LEFT": [(BUTTON, 13)], "DPAD_RIGHT": [(BUTTON, 14)],
    "TOGGLE_MENU": [(BUTTON, 4)], "ACCEPT_MENU": [(BUTTON, 0)], "BACK_MENU": [(BUTTON, 2)],
    "APPLY_MENU": [(BUTTON, 3), (BUTTON, 6)], "TAB_LEFT_MENU": [(BUTTON, 9)], "TAB_RIGHT_MENU": [(BUTTON, 10)],
}


def mappings(defaults):
    result = {}
    for action in ACTIONS:
        slots = [{"input_type": t, "input_id": i} for (t, i) in defaults.get(action, [])]
        slots += [{"input_type": 0, "input_id": 0}] * (4 - len(slots))
        result[action] = slots
    return result


DOCUMENT = {
    "version": 4,
    "profiles": [
        {"key": "keyboard_sp", "name": "Keyboard (SP)", "device": "Keyboard", "custom": False,
         "mappings": mappings(KEYBOARD)},
        {"key": "controller_sp", "name": "Controller (SP)", "device": "Controller", "custom": False,
         "mappings": mappings(CONTROLLER)},
    ],
    "controllers": [],
}

FILES = {"single_player_defaults.json": DOCUMENT}


def render(document):
    return json.dumps(document, indent=4, sort_keys=True, ensure_ascii=False)


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        folder = Path(argv[2])
        bad = [name for name, doc in FILES.items() if (folder / name).read_text(encoding="utf-8") != render(doc)]
        for name in bad:
            print(f"{name} differs from Python's json.dumps", file=sys.stderr)
        return 1 if bad else 0
    if len(argv) == 2:
        folder = Path(argv[1])
        for name, doc in FILES.items():
            (folder / name).write_text(render(doc), encoding="utf-8")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
