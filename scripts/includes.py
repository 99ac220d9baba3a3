#!/usr/bin/env python3
"""Lists the modules of the project that include each other.

A module is a .h/.cpp pair (or a header alone) of one folder. Two modules include
each other when a.h or a.cpp includes b.h while b.h or b.cpp includes a.h; the
check fails on every such pair that is not allowed below with its reason. Tests
(NAME_test.cpp) and their fixtures are not modules.

usage: includes.py [ROOT]
"""
import os
import re
import sys
from collections import defaultdict

FOLDERS = ["platform", "services", "engine", "fernel2", "kyr4_1", "menu", "uninstall", "saver", "tools", "bench", "fuzz"]

# Pairs whose modules call each other by their design: the one calls the other's
# functions and is called back from them, so neither can stand below the other.
ALLOWED = {
    ("fernel2/enemies/enmblob", "fernel2/enemies/enmspawn"):
        "the spawner makes the blobs, and a dying large or medium blob spawns its two children through it",
    ("fernel2/gfx/actblend", "fernel2/gfx/utl"):
        "the blended draws fill through the utilities, which take an actor's destination rectangle",
    ("fernel2/gfx/actdraw", "fernel2/gfx/bg"):
        "an actor's draw marks the background cells under it; the background's tile objects draw with ACTdrawFast",
    ("fernel2/gfx/actsys", "fernel2/gfx/bg"):
        "the background's tile objects are actors; the checkered draw reads the background's draw counter",
    ("fernel2/gfx/bg", "fernel2/gfx/scr"):
        "the screen layer calls the background mode of each frame, which reads the screen layer's mode flags",
    ("fernel2/gfx/msq", "fernel2/gfx/utl"):
        "the messages draw their text with UTLdrawText, which selects the messages' fonts",
    ("kyr4_1/tactics/btl", "kyr4_1/tactics/btleffect"):
        "a step's effect runs through the effect table, whose effects apply their amounts and states as the battle does",
    ("kyr4_1/tactics/btlevent", "kyr4_1/tactics/btlturn"):
        "the actions and states of a turn spawn the battle events, which stand at the combatants' display tasks",
    ("kyr4_1/tactics/dunauto", "kyr4_1/tactics/dunwalk"):
        "the walker marks the rooms it enters on the automap, which follows the current walker",
    ("kyr4_1/tactics/dunexpgoal", "kyr4_1/tactics/dunmap"):
        "the map commands reset and re-plan the automatic walk, whose goals are the map's triggers",
    ("menu/grp", "menu/grpblt"):
        "the drawing surface blits through the blitter, which draws on the surface's bitmap",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def modules(root):
    files = defaultdict(list)
    for folder in FOLDERS:
        for d, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for n in sorted(names):
                if not n.endswith((".h", ".cpp")) or n.endswith("_test.cpp") or "_fixture" in n:
                    continue
                path = os.path.relpath(os.path.join(d, n), root)
                files[path.rsplit(".", 1)[0]].append(path)
    return files


def includes(root, files):
    uses = defaultdict(set)
    for module, paths in files.items():
        for path in paths:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m:
                        other = m.group(1).rsplit(".", 1)[0]
                        if other in files and other != module:
                            uses[module].add(other)
    return uses


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = modules(root)
    uses = includes(root, files)
    pairs = sorted({tuple(sorted((a, b))) for a in uses for b in uses[a] if a in uses.get(b, ())})
    faults = [p for p in pairs if p not in ALLOWED]
    for a, b in faults:
        print(f"{a} and {b} include each other")
    for p in sorted(set(ALLOWED) - set(pairs)):
        print(f"{p[0]} and {p[1]} no longer include each other: take them off the list")
        faults.append(p)
    if faults:
        return 1
    print(f"{len(files)} modules; {len(pairs)} pair(s) include each other, each by design")
    return 0


if __name__ == "__main__":
    sys.exit(main())
