#!/usr/bin/env python3
"""Checks the product's includes against its layers and for circles of units.

  check_layers.py [ROOT]

One ladder, lowest first: the platform core (platform/), common/, menukit/ and graphing/ side by
side, flow/, then the hosts (hosts/): their shared codec, the hosts themselves side by side, the
console display (which borrows the terminal session), and on top the native program's main and
the window helper, which speaks the window's protocol (the page's main lives with its host). A
file may include its own folder and the rungs below it, never one above or beside it. A unit is a header and
its .cpp; no unit may reach itself through the includes of others. Tests and benchmarks are not
checked. The core includes no system or library header and reads no environment (main hands it
what the user asked for). Prints each fault and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
PRODUCT = ["platform", "common", "menukit", "graphing", "flow", "hosts"]
RANK = {
    "platform": 0,
    "common": 1,
    "menukit": 2,
    "graphing": 2,
    "flow": 3,
    "hosts/codec": 4,
    "hosts/terminal": 5,
    "hosts/window": 5,
    "hosts/web": 5,
    # The console display borrows the terminal session, as the terminal's own display does.
    "hosts/console": 6,
    "hosts/window-helper": 7,
    "hosts/native": 7,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The core is standard C++ only: a system or library header (<unistd.h>, <xcb/xcb.h>) has no place.
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+\.h)>', re.M)
ENVIRONMENT = re.compile(r'\b(getenv|secure_getenv|environ)\b')


def folder(path):
    return os.path.dirname(path)


def allowed(src, dst):
    a, b = folder(src), folder(dst)
    if a == b:
        return True
    # A folder of the product not on the ladder is a fault of its own, reported by main().
    if a not in RANK or b not in RANK:
        return False
    # Side by side is not below.
    return RANK[b] < RANK[a]


def main():
    files = []
    for top in PRODUCT:
        for dirpath, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(dirpath, name), ROOT))
    faults = []
    edges = {}
    for src in sorted(files):
        with open(os.path.join(ROOT, src), encoding="utf-8") as f:
            text = f.read()
        unit = os.path.splitext(src)[0]
        if folder(src) not in RANK:
            faults.append(f"{src}: {folder(src)}/ has no rung on the ladder")
        if folder(src) == "platform":
            for header in SYSTEM_INCLUDE.findall(text):
                faults.append(f"{src}: the platform core includes <{header}>, not standard C++")
            if ENVIRONMENT.search(text):
                faults.append(f"{src}: the platform core reads the environment")
        for dst in INCLUDE.findall(text):
            if not os.path.exists(os.path.join(ROOT, dst)):
                continue
            if not allowed(src, dst):
                faults.append(f"{src}: includes {dst}, which is not below it")
            target = os.path.splitext(dst)[0]
            if target != unit:
                edges.setdefault(unit, set()).add(target)
    # Circles of units: a depth-first search that meets a unit still on its path.
    state = {}
    path = []

    def visit(unit):
        state[unit] = "open"
        path.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                circle = path[path.index(nxt):] + [nxt]
                faults.append("circle of units: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit)
    for fault in faults:
        print(fault)
    units = len({os.path.splitext(f)[0] for f in files})
    if faults:
        print(f"layers: {len(faults)} fault(s) in {units} units")
        return 1
    print(f"layers: {units} units, {sum(len(v) for v in edges.values())} includes, no upward include, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
