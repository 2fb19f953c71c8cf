#!/usr/bin/env python3
"""Writes the opcode name table of the SPIR-V core grammar as a sorted C++ array.

Usage: gen_opcode_names.py <spirv.core.grammar.json> <output.cpp>
"""
import json
import sys


def main() -> int:
    grammar_path, output_path = sys.argv[1], sys.argv[2]
    with open(grammar_path, encoding="utf-8") as grammar_file:
        grammar = json.load(grammar_file)
    names = {}
    for instruction in grammar["instructions"]:
        # Aliases share an opcode; the first name in the grammar is the one SPIR-V tools print.
        names.setdefault(int(instruction["opcode"]), instruction["opname"])
    lines = [
        "// Generated from the SPIR-V core grammar by gen_opcode_names.py; do not edit.",
        '#include "opcode_names.hpp"',
        "",
        "namespace spvspec::detail {",
        "",
        "const OpcodeName opcodeNames[] = {",
    ]
    lines += [f'    {{{opcode}u, "{name}"}},' for opcode, name in sorted(names.items())]
    lines += [
        "};",
        "",
        "const size_t opcodeNameCount = sizeof(opcodeNames) / sizeof(opcodeNames[0]);",
        "",
        "} // namespace spvspec::detail",
        "",
    ]
    with open(output_path, "w", encoding="utf-8") as output:
        output.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
