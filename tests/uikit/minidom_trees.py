#!/usr/bin/env python3
"""Reference trees for the markup reader: each case of the case file is wrapped in one root
element and read with Python's xml.dom.minidom; the root's children are printed in the tree-dump
form of tree_dump.hpp. The engine drops comments and processing instructions, reads CDATA as text
and takes names in lower case, so the dump does the same and joins neighbouring texts.

Case file: cases separated by lines "=== <name>"; a case's text runs to the line before the next
separator, without its final line feed."""

import sys
import xml.dom.minidom
from xml.dom import Node


def quote(text):
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch in '\\"':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif code < 0x20 or code == 0x7F:
            out.append('\\x%02x' % code)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def children_of(node):
    """Child nodes with comments and instructions dropped and texts (CDATA too) joined."""
    result = []
    for child in node.childNodes:
        if child.nodeType in (Node.COMMENT_NODE, Node.PROCESSING_INSTRUCTION_NODE):
            continue
        if child.nodeType in (Node.TEXT_NODE, Node.CDATA_SECTION_NODE):
            if result and isinstance(result[-1], str):
                result[-1] += child.data
            else:
                result.append(child.data)
            continue
        result.append(child)
    return [c for c in result if not (isinstance(c, str) and c == '')]


def dump(node, depth, out):
    indent = '  ' * depth
    if isinstance(node, str):
        out.append(indent + quote(node))
        return
    out.append(indent + '<' + node.tagName.lower() + '>')
    attributes = sorted((name.lower(), value) for name, value in node.attributes.items())
    for name, value in attributes:
        out.append(indent + '  @' + name + '=' + quote(value))
    for child in children_of(node):
        dump(child, depth + 1, out)


def read_cases(path):
    cases = []
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8')
    name = None
    lines = []
    all_lines = text.split('\n')
    if all_lines and all_lines[-1] == '':
        all_lines.pop()
    for line in all_lines:
        if line.startswith('=== '):
            if name is not None:
                cases.append((name, '\n'.join(lines)))
            name = line[4:]
            lines = []
        elif name is not None:
            lines.append(line)
    if name is not None:
        cases.append((name, '\n'.join(lines)))
    return cases


def main():
    out = []
    for name, markup in read_cases(sys.argv[1]):
        document = xml.dom.minidom.parseString(('<root>' + markup + '</root>').encode('utf-8'))
        out.append('=== ' + name)
        for child in children_of(document.documentElement):
            dump(child, 0, out)
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


if __name__ == '__main__':
    main()
