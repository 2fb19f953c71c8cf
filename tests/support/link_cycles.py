#!/usr/bin/env python3
"""Fails when the project's own libraries link one another in a circle.

Reads the link graph the configure writes (one "<library> <library>" line a link) and prints every
group of libraries that reach one another. One group may still be named below while it is being
taken apart; the check also fails once that group has changed, so the list only ever shrinks.
"""
import sys

# Groups still to be broken (none today).
KNOWN = []


def groups(edges):
    """The strongly connected groups of more than one library (Tarjan, iterative)."""
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    parent = work[-1][0]
                    low[parent] = min(low[parent], low[node])
                if low[node] == index[node]:
                    group = set()
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        group.add(member)
                        if member == node:
                            break
                    if len(group) > 1:
                        found.append(frozenset(group))
            elif child not in index:
                index[child] = low[child] = counter
                counter += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(graph[child]))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    return found


def main(path):
    with open(path, encoding="utf-8") as graph_file:
        edges = [tuple(line.split()) for line in graph_file if line.strip()]
    if not edges:
        print(f"{path}: no links read")
        return 1
    found = groups(edges)
    failed = False
    for group in found:
        if group not in KNOWN:
            print("link cycle: " + " <-> ".join(sorted(group)))
            failed = True
    for group in KNOWN:
        if group not in found:
            print("the known cycle " + " <-> ".join(sorted(group)) + " is gone or changed: update the list")
            failed = True
    print(f"{len(edges)} links read, {len(found)} cycle group(s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
