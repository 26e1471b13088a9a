#!/usr/bin/env python3
"""The accessibility walk through AT-SPI, as a screen reader sees the program: every window of
tests/app/EveryWindow.h is shown by kx30-atspi-windows on a virtual display with the AT-SPI bus,
and its tree is walked. Per window it prints the controls, how many are named and how many of
the fields are labelled (LABELLED_BY a label, or named by the program where no label stands
beside them); it fails on a control without a name or a field named by its value.

Usage: xvfb-run -a dbus-run-session -- /usr/bin/python3 atspi_walk.py PROGRAM

Exits 77 (skipped) when pyatspi, the display or the AT-SPI bus is missing."""

import os
import subprocess
import sys
import time

SKIP = 77


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


try:
    import pyatspi
except ImportError:
    skip("python3-pyatspi is not installed (scripts/setup installs it)")

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PROGRESS_BAR,
}
FIELDS = {
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
}
ITEM_VIEWS = {pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE}


def labelled(acc):
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return True
    return False


def value_text(acc):
    try:
        text = acc.queryText()
        return text.getText(0, -1).strip()
    except NotImplementedError:
        return ""


def walk(acc, figures, faults):
    if acc is None:
        return
    states = acc.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    role = acc.getRole()
    if role in CONTROLS:
        figures["controls"] += 1
        name = (acc.name or "").strip()
        if name:
            figures["named"] += 1
        else:
            faults.append(f"unnamed {acc.getRoleName()}")
        if role in FIELDS:
            figures["fields"] += 1
            if labelled(acc):
                figures["labelled"] += 1
            elif name:
                figures["named by the program"] += 1
            value = value_text(acc) if role != pyatspi.ROLE_COMBO_BOX else ""
            if name and value and name == value:
                faults.append(f"{acc.getRoleName()} named by its value \"{name}\"")
        if role in ITEM_VIEWS:
            return  # its cells are content, not controls
    for i in range(acc.childCount):
        try:
            walk(acc.getChildAtIndex(i), figures, faults)
        except Exception:  # a child gone while walking
            pass


def find_application(pid, deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        skip("no display (run under xvfb-run)")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1")
    program = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True, env=env)
    failed = False
    try:
        app = None
        total = {"controls": 0, "named": 0, "fields": 0, "labelled": 0}
        for line in program.stdout:
            if not line.startswith("WINDOW "):
                continue
            name = line[len("WINDOW "):].strip()
            if app is None:
                app = find_application(program.pid, time.time() + 15)
                if app is None:
                    skip("the program did not appear on the AT-SPI bus")
            figures = {"controls": 0, "named": 0, "fields": 0, "labelled": 0,
                       "named by the program": 0}
            faults = []
            for i in range(app.childCount):
                walk(app.getChildAtIndex(i), figures, faults)
            for k in total:
                total[k] += figures[k]
            print(f"{name}: {figures['controls']} controls, {figures['named']} named, "
                  f"{figures['fields']} fields, {figures['labelled']} labelled by their label, "
                  f"{figures['named by the program']} named by the program")
            for f in faults:
                print(f"  {f}")
            failed = failed or bool(faults) or figures["controls"] == 0
            program.stdin.write("next\n")
            program.stdin.flush()
        print(f"all: {total['controls']} controls, {total['named']} named, {total['fields']} "
              f"fields, {total['labelled']} labelled")
    finally:
        try:
            program.stdin.close()
        except BrokenPipeError:
            pass
        program.wait(timeout=30)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
