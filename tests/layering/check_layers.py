#!/usr/bin/env python3
"""The layers run one way: no source file of a subsystem includes a header of a
subsystem above it.

The order comes from the CMake link graph of the core libraries: a subsystem is
above another when its core library links the other's, directly or through
others (DEPS of sectrove_core_library in src/<subsystem>/CMakeLists.txt). A
file under src/<X>/ (its core or its ui/) may include headers of <Y> or <Y>/ui
unless <Y> is above <X>. Subsystems of which neither is above the other may
include each other's headers; the link graph keeps them from forming a cycle.

Usage: check_layers.py SOURCE_DIR
"""
import os
import re
import sys


def core_graph(src):
    """subsystem -> the subsystems its core library links directly."""
    libs = {}
    for sub in sorted(os.listdir(src)):
        cmake = os.path.join(src, sub, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        text = open(cmake, encoding="utf-8").read()
        for m in re.finditer(r"sectrove_core_library\(\s*(\w+)(.*?)\)", text, re.S):
            deps = re.search(r"DEPS(.*)", m.group(2), re.S)
            libs[m.group(1)] = (sub, deps.group(1).split() if deps else [])
    graph = {}
    for lib, (sub, deps) in libs.items():
        graph.setdefault(sub, set())
        for d in deps:
            if d in libs and libs[d][0] != sub:
                graph[sub].add(libs[d][0])
    return graph


def below(graph):
    """subsystem -> every subsystem it links, directly or not."""
    closure = {}

    def visit(sub, seen):
        if sub in closure:
            return closure[sub]
        if sub in seen:
            raise SystemExit("the core libraries link in a cycle through " + sub)
        out = set()
        for d in graph.get(sub, ()):
            out |= {d} | visit(d, seen | {sub})
        closure[sub] = out
        return out

    for sub in graph:
        visit(sub, frozenset())
    return closure


def main():
    src = os.path.join(sys.argv[1], "src")
    graph = core_graph(src)
    if len(graph) < 5:
        print("found too few subsystems under", src)
        return 1
    lower = below(graph)
    include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
    problems = []
    for sub in graph:
        for root, _, files in os.walk(os.path.join(src, sub)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                    m = include.match(line)
                    if not m or m.group(1) not in graph or m.group(1) == sub:
                        continue
                    if sub in lower[m.group(1)]:
                        problems.append("%s:%d: %s includes %s, which lies above it"
                                        % (os.path.relpath(path, sys.argv[1]), number, sub, m.group(1)))
    for p in problems:
        print(p)
    print("%d subsystems, %d includes running up the layers" % (len(graph), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
