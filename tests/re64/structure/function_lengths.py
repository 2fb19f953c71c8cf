#!/usr/bin/env python3
"""Fails when a function of the renderer's sources runs over a length a reader can hold in mind.

Each C++ source and header under the renderer's folders is read with its comments, strings and
preprocessor lines blanked out, and its braces matched: a brace at namespace or class scope whose
head holds a parameter list opens a function body (a lambda inside it belongs to the function). A
function's length runs from the line of its name to the line of its closing brace. A long function is
split into named steps rather than listed, so the check has no list of exceptions.

Usage: function_lengths.py RENDERER_DIR [LIMIT]     (--list prints every function over the limit)
"""
import os
import re
import sys

from source_tree import source_files

LIMIT = 150
# The renderer has thousands of functions: a scan that finds fewer has lost its way in the sources
# and would pass on anything.
FEWEST_FUNCTIONS = 1000
# Heads that open a scope whose braces hold declarations rather than code.
SCOPE_HEAD = re.compile(r"\b(namespace|class|struct|union|extern)\b")
ENUM_HEAD = re.compile(r"\benum\b")
NAME_BEFORE_PARAMETERS = re.compile(r"((?:[A-Za-z_~][\w]*\s*(?:<[^(){};]*>)?\s*::\s*)*~?[A-Za-z_]\w*)\s*$")


def blank_out(text):
    """The text with comments, string and character literals and preprocessor lines replaced by
    spaces, newlines kept so that offsets still tell the line."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            at_line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i + raw.end())
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
            continue
        if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
            # A digit separator (1'000) when the token before is a number.
            j = i - 1
            while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "'."):
                j -= 1
            if text[j].isdigit():
                out.append(c)
                i += 1
                continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(c + " " * (end - i - 2) + c if end - i >= 2 else c)
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def matching_brace(code, open_at):
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code) - 1


def next_significant(code, at):
    while at < len(code) and code[at].isspace():
        at += 1
    return code[at] if at < len(code) else ""


def function_name(head):
    """The declared name in a function head: the qualified name before its parameter list."""
    operator = re.search(r"((?:\w+\s*::\s*)*operator\b)", head)
    if operator:
        rest = head[operator.end():].lstrip()
        symbol = re.match(r"(\(\)|\[\]|[^\s(]+)", rest)
        return re.sub(r"\s+", "", operator.group(1)) + (symbol.group(1) if symbol else "")
    depth = 0
    for i, c in enumerate(head):
        if c == "<":
            depth += 1
        elif c == ">":
            depth = max(0, depth - 1)
        elif c == "(" and depth == 0:
            match = NAME_BEFORE_PARAMETERS.search(head[:i])
            if match:
                return re.sub(r"\s+", "", match.group(1))
            break
    return "(lambda)" if "[" in head else "(unnamed)"


def functions(code):
    """(name, first line, last line) of every function body in blanked-out code."""
    found = []
    line_of = []
    line = 1
    for c in code:
        line_of.append(line)
        if c == "\n":
            line += 1

    def scan(start, end):
        head_start = start
        i = start
        while i < end:
            c = code[i]
            if c in ";}":
                head_start = i + 1
            elif c == ":" and code[i - 1] != ":" and code[i + 1:i + 2] != ":" and \
                    re.search(r"\b(public|private|protected)\s*$", code[head_start:i]):
                head_start = i + 1
            elif c == "{":
                head = code[head_start:i]
                close = matching_brace(code, i)
                before_parameters = head.split("(", 1)[0]
                if SCOPE_HEAD.search(before_parameters) and "=" not in before_parameters:
                    scan(i + 1, close)
                    head_start = close + 1
                elif ENUM_HEAD.search(before_parameters) or "(" not in head:
                    head_start = close + 1  # an enumeration or an initialiser
                elif next_significant(code, close + 1) in (",", "{"):
                    pass  # a member initialiser of a constructor: the head goes on
                else:
                    name_at = head_start + len(head) - len(head.lstrip())
                    name = function_name(head)
                    match = re.search(re.escape(name.split("::")[-1]) if name[0] != "(" else r"\S",
                                      head)
                    if match:
                        name_at = head_start + match.start()
                    found.append((name, line_of[name_at], line_of[close]))
                    head_start = close + 1
                i = close
            i += 1

    scan(0, len(code))
    return found


def function_lengths(renderer):
    """(path relative to the renderer, first line, name, length) of every function."""
    for path in source_files(renderer):
        with open(path, encoding="utf-8", errors="replace") as source:
            code = blank_out(source.read())
        for function, first, last in functions(code):
            yield os.path.relpath(path, renderer), first, function, last - first + 1


def main(arguments):
    listing = "--list" in arguments
    arguments = [a for a in arguments if a != "--list"]
    renderer = arguments[0]
    limit = int(arguments[1]) if len(arguments) > 1 else LIMIT
    every = list(function_lengths(renderer))
    found = sorted((f for f in every if f[3] > limit), key=lambda f: -f[3])
    for path, line, function, length in found:
        print(f"{length:5} lines  {function}  ({path}:{line})")
    if listing:
        return 0
    print(f"{len(found)} of the renderer's {len(every)} functions over {limit} lines")
    if len(every) < FEWEST_FUNCTIONS:
        print(f"only {len(every)} functions found: the scan cannot be trusted")
        return 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
