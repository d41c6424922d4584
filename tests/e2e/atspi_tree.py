#!/usr/bin/env python3
"""Prints what a screen reader finds of a running program through AT-SPI:
one line per accessible object, "ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>X Y W H"
(screen pixels), for the objects that are showing, walking every window of
the application.

Usage: atspi_tree.py APPLICATION [WINDOW-NAME-REGEX]
Waits up to 20 s for the application (and the window, when one is named)."""
import re
import sys
import time

import pyatspi


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def windows(app, pattern):
    found = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is None:
            continue
        if pattern is None or re.search(pattern, w.name or ""):
            if w.getState().contains(pyatspi.STATE_SHOWING):
                found.append(w)
    return found


def walk(node, out, depth=0):
    if node is None or depth > 40 or len(out) > 5000:
        return
    state = node.getState()
    if not state.contains(pyatspi.STATE_SHOWING):
        return
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = "%d %d %d %d" % (box.x, box.y, box.width, box.height)
    except NotImplementedError:
        extents = ""
    out.append("%s\t%s\t%s\t%s" % (node.getRoleName(), node.name or "", node.description or "",
                                   extents))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), out, depth + 1)


def main():
    name = sys.argv[1]
    pattern = sys.argv[2] if len(sys.argv) > 2 else None
    deadline = time.time() + 20
    found = []
    while time.time() < deadline:
        app = find_app(name)
        if app is not None:
            found = windows(app, pattern)
            if found:
                break
        time.sleep(0.3)
    if not found:
        print("no showing window%s of %s on the accessibility bus"
              % (" '" + pattern + "'" if pattern else "", name), file=sys.stderr)
        return 1
    out = []
    for w in found:
        walk(w, out)
    print("\n".join(out))
    return 0


sys.exit(main())
