#!/usr/bin/env python3
"""Checks with nm that the project's libraries link only downward.

Every symbol a library leaves undefined and another library of the project
defines must come from a library it links (directly or through the libraries it
links), and no library may link, directly or not, one that links it back. A
lower library that needs a higher one fails here with the symbols it takes.

usage: layers.py LIBRARIES [NM]
LIBRARIES is the list the build writes (build/layers.txt): a line a library,
"name|archive|its link libraries separated by ;".
"""
import subprocess
import sys
from collections import defaultdict

STRONG = set("TDBRGSC")
WEAK = set("WVuiv")


def read_list(path):
    libs = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, archive, links = line.split("|", 2)
            libs[name] = (archive, [l for l in links.split(";") if l])
    for name, (archive, links) in libs.items():
        libs[name] = (archive, [l for l in links if l in libs and l != name])
    return libs


def symbols(nm, archive):
    """(strong definitions, weak definitions, undefined) of an archive."""
    out = subprocess.run([nm, "-g", "-P", archive], check=True, capture_output=True, text=True).stdout
    strong, weak, undefined = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":") or parts[0].endswith("]:"):
            continue
        sym, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(sym)
        elif kind in STRONG:
            strong.add(sym)
        elif kind in WEAK:
            weak.add(sym)
    return strong, weak, undefined - strong - weak


def closure(libs, name):
    seen, todo = set(), list(libs[name][1])
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(libs[n][1])
    return seen


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True)
        return out.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    libs = read_list(sys.argv[1])
    nm = sys.argv[2] if len(sys.argv) > 2 else "nm"
    table = {name: symbols(nm, archive) for name, (archive, _) in libs.items()}
    strong_owner = defaultdict(set)
    weak_owner = defaultdict(set)
    for name, (strong, weak, _) in table.items():
        for s in strong:
            strong_owner[s].add(name)
        for s in weak:
            weak_owner[s].add(name)

    faults = 0
    for name in sorted(libs):
        below = closure(libs, name)
        if name in below:
            print(f"{name} links itself back through the libraries it links")
            faults += 1
        taken = defaultdict(list)
        for s in table[name][2]:
            owners = strong_owner.get(s) or weak_owner.get(s) or set()
            if owners and not owners & below:
                for o in owners:
                    taken[o].append(s)
        for other in sorted(taken):
            names = sorted(demangle(sorted(taken[other])))
            print(f"{name} needs {len(names)} symbol(s) of {other}, which it does not stand above:")
            for n in names:
                print(f"  {n}")
            faults += 1
    if faults:
        return 1
    print(f"{len(libs)} libraries, each needing only libraries below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
