#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader reads of one program through AT-SPI: one line per object of its tree that is showing, as
# "DEPTH<TAB>ROLE<TAB>NAME<TAB>DESCRIPTION", with tabs and line breaks in texts made blanks. With --press NAME, first
# presses the showing push button of that name through its action, as a screen reader's user does.
# Usage: atspi-tree.py PID [--press NAME]   Exit 3 while the program is not on the accessibility bus yet.
import sys

import pyatspi


def flat(text):
    return " ".join((text or "").split())


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node, depth, found):
    if depth > 0 and not showing(node):
        return
    found.append((depth, node))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, found)


def main():
    pid = int(sys.argv[1])
    press = sys.argv[3] if len(sys.argv) == 4 and sys.argv[2] == "--press" else None
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [app for app in apps if app is not None and app.get_process_id() == pid]
    if not apps:
        return 3
    found = []
    walk(apps[0], 0, found)
    if press is not None:
        buttons = [node for _, node in found if node.getRoleName() == "push button" and node.name == press]
        if not buttons:
            print(f"no showing push button named {press}", file=sys.stderr)
            return 1
        actions = buttons[0].queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if "Press" not in names:
            print(f"{press} has no Press action: {names}", file=sys.stderr)
            return 1
        actions.doAction(names.index("Press"))
        return 0
    for depth, node in found:
        print(f"{depth}\t{node.getRoleName()}\t{flat(node.name)}\t{flat(node.description)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
