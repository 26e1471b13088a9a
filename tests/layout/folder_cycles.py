#!/usr/bin/env python3
"""Fails when the folders of src/ include each other in a circle, directly or through others.

A file-level circle test misses folder circles (reports/ -> charts/ -> reports/ through different
files), which are what make a folder impossible to build, test or read without its neighbours.
Prints each circle with one include line of every step. Usage: folder_cycles.py SRC_DIR
"""
import os
import re
import sys

root = sys.argv[1]
include = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([a-z0-9_]+)/[^"]+', re.M)
edges = {}  # folder -> {folder: an example "file -> include"}
for folder in sorted(os.listdir(root)):
    top = os.path.join(root, folder)
    if not os.path.isdir(top):
        continue
    for sub, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(sub, name)
            with open(path, encoding='utf-8') as f:
                text = f.read()
            for m in include.finditer(text):
                target = m.group(1)
                if target != folder and os.path.isdir(os.path.join(root, target)):
                    line = m.group(0).strip() + '"'
                    edges.setdefault(folder, {}).setdefault(
                        target, os.path.relpath(path, root) + ': ' + line)

# Tarjan's strongly connected components: every component of more than one folder is a circle.
index, low, on_stack, stack, components = {}, {}, set(), [], []


def connect(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on_stack.add(v)
    for w in sorted(edges.get(v, {})):
        if w not in index:
            connect(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        component = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            component.append(w)
            if w == v:
                break
        if len(component) > 1:
            components.append(sorted(component))


for v in sorted(edges):
    if v not in index:
        connect(v)

for component in components:
    print('folder circle: ' + ', '.join(component))
    members = set(component)
    for a in component:
        for b, example in sorted(edges.get(a, {}).items()):
            if b in members:
                print('  %s -> %s  (%s)' % (a, b, example))
sys.exit(1 if components else 0)
