#!/usr/bin/env python3
"""Language-table ids in the code: every named id (kText... = N) has a built-in English text and
a line in each shipped language file, and no lookup passes a bare number.

Usage: text_ids.py SRC_DIR LANG_DIR

A bare number is a call such as text(132), t(132) or UiText::Of("MESSAGE", 132)."""

import pathlib
import re
import sys

# Ids the program looks up in its built-in table alone (LanguageTable::BuiltInText), so that no
# language file can change them: the About entry, whose words name the program.
BUILT_IN_ONLY = {101}

NAMED_ID = re.compile(r"\bkText\w*\s*=\s*(\d+)\s*[,;]")
BARE_LOOKUPS = [
    re.compile(r'\("[A-Z][A-Z_ ]*",\s*\d+\s*\)'),
    re.compile(r"\b(?:t|text|caseText|Message|SetTitle|BuiltInText|BuiltInTextOf)\(\d+\)"),
]
BUILT_IN = re.compile(r"^\s*\{(\d+),\s*\"", re.M)
FILE_LINE = re.compile(r"^(\d+)=", re.M)


def main():
    src, lang = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    built_in = set(map(int, BUILT_IN.findall((src / "base/BuiltInTexts.cpp").read_text("utf-8"))))
    shipped = {
        name: set(map(int, FILE_LINE.findall((lang / name).read_text("utf-8"))))
        for name in ("English.txt", "Chinese.txt")
    }
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.name == "BuiltInTexts.cpp":
            continue
        rel = path.relative_to(src).as_posix()
        for number, line in enumerate(path.read_text("utf-8").splitlines(), 1):
            code = line.split("//", 1)[0]
            for m in NAMED_ID.finditer(code):
                text_id = int(m.group(1))
                missing = [n for n, ids in shipped.items()
                           if text_id not in ids and text_id not in BUILT_IN_ONLY]
                if text_id not in built_in:
                    missing.insert(0, "BuiltInTexts.cpp")
                if missing:
                    faults.append(f"{rel}:{number}: id {text_id} is missing in {', '.join(missing)}")
            for pattern in BARE_LOOKUPS:
                for m in pattern.finditer(code):
                    faults.append(f"{rel}:{number}: a bare text id in {m.group(0)}; name it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
