#!/usr/bin/env python3
"""Checks docs/cli.md against `kx30ctl --help`, so the reference cannot drift from the program.

The Synopsis block must be the help text itself, and every command the help lists must be
shown in use (`kx30ctl COMMAND`) in a section below it.
Usage: cli_reference.py KX30CTL DOCS/CLI.MD
"""
import difflib
import re
import subprocess
import sys

ctl, doc_path = sys.argv[1], sys.argv[2]
help_text = subprocess.run([ctl, '--help'], capture_output=True, text=True, check=True).stdout
doc = open(doc_path, encoding='utf-8').read()
m = re.search(r'^## Synopsis\n.*?^```text\n(.*?)^```\n', doc, re.S | re.M)
if not m:
    sys.exit(f'{doc_path}: no "## Synopsis" section with a ```text block')
failed = False
if m.group(1) != help_text:
    failed = True
    print(f'{doc_path}: the Synopsis differs from `kx30ctl --help` (- document, + program):')
    sys.stdout.writelines(difflib.unified_diff(m.group(1).splitlines(True),
                                               help_text.splitlines(True)))
body = doc[m.end():]
commands = sorted(set(re.findall(r'^  ([a-z][a-z-]*)\b', help_text.split('commands:', 1)[1], re.M)))
for command in commands:
    if not re.search(r'kx30ctl (\[[^]]*\] )?' + re.escape(command) + r'\b', body):
        failed = True
        print(f'{doc_path}: the command "{command}" is not shown in use below the Synopsis')
sys.exit(1 if failed else 0)
