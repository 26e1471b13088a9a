#!/usr/bin/env python3
"""Fails when the project's own headers and sources include each other in a circle.

A header and its .cpp are one unit: a.cpp including b.h and b.cpp including a.h is a circle too,
which is how dialogs that open each other used to be joined. Usage: include_cycles.py SRC_DIR
"""
import os
import re
import sys

root = sys.argv[1]
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges = {}
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.join(folder, name)
        unit = os.path.splitext(os.path.relpath(path, root))[0]
        with open(path, encoding='utf-8') as f:
            for target in include.findall(f.read()):
                other = os.path.splitext(target)[0]
                if other != unit and os.path.exists(os.path.join(root, target)):
                    edges.setdefault(unit, set()).add(other)

state, stack, cycles = {}, [], []


def visit(u):
    state[u] = 1
    stack.append(u)
    for v in sorted(edges.get(u, ())):
        if state.get(v) == 1:
            cycles.append(stack[stack.index(v):] + [v])
        elif v not in state:
            visit(v)
    stack.pop()
    state[u] = 2


sys.setrecursionlimit(10000)
for u in sorted(edges):
    if u not in state:
        visit(u)
for c in cycles:
    print('include circle: ' + ' -> '.join(c))
sys.exit(1 if cycles else 0)
